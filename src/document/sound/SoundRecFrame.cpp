/*
 * Records a take into the temporary folder, plays it back and copies it to the file the user
 * chose. The click methods move the dialog between recording, paused and playing, and tell the
 * view what to show. The recorder's and the channel's callbacks only store levels and an end flag;
 * RefreshTick picks these up and does the work on the view. Settings are loaded on construction
 * and saved in Dispose, which also deletes the take.
 */
#include "document/sound/SoundRecFrame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/playback/MusicClasses.h"
#include "media/recording/DSRecorder.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

namespace {

constexpr int32_t kPlayFadeMs = 30;

// The number at the start of a choice's text; def when there is none.
int32_t LeadingNumber(const std::u16string& text, int32_t def) {
  // Counts the leading digits: "128 x" gives 128, while an empty text has none and gives def.
  size_t n = 0;
  while (n < text.size() && text[n] >= u'0' && text[n] <= u'9') ++n;
  return n == 0 ? def : StrToIntDefW(text.substr(0, n), def);
}

// A stored index may lie outside the list; the empty text returned then makes LeadingNumber use
// its default.
std::u16string Choice(const std::vector<std::u16string>& list, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[size_t(index)] : std::u16string();
}

// The GUID's text form is what the settings store and what devices are compared by.
std::u16string GuidText(const TRecordGuid& guid) {
  TGUID g;
  static_assert(sizeof(g) == sizeof(guid));
  std::memcpy(&g, guid.data(), sizeof g);
  return GUIDToStrW(g);
}

void DeleteQuietly(const std::u16string& path) {
  try {
    if (FileExistsW(path)) ForceDeleteFile(path);
  } catch (const std::exception&) {
    // A take that cannot go now stays in the temporary folder.
  }
}

}  // namespace

// --- settings -----------------------------------------------------------------------------------

const std::vector<std::u16string>& TSoundRecSettings::Bitrates() {
  static const std::vector<std::u16string> list = {u"32", u"48", u"64", u"96", u"128", u"160", u"192", u"256", u"320"};
  return list;
}

const std::vector<std::u16string>& TSoundRecSettings::SampleRates() {
  static const std::vector<std::u16string> list = {u"22050", u"24000", u"44100", u"48000"};
  return list;
}

const std::vector<std::u16string>& TSoundRecSettings::BitCounts() {
  static const std::vector<std::u16string> list = {u"8", u"16"};
  return list;
}

// The settings hold positions in the lists above, not values, so reordering a list changes what
// saved settings mean. The 4, 2 and 1 ending the keys are the positions of "128", "44100" and
// "16", the same values BitsPerSecond and WaveFormat fall back to.
TSoundRecSettings TSoundRecSettings::Load() {
  TSlmProgram* program = GetSlmProgram();
  TSoundRecSettings s;
  s.Format = program->GetInt(u":SoundRecForm:FormatCB:0");
  s.Channels = program->GetInt(u":SoundRecForm:ChannelsCB:0");
  s.Bitrate = program->GetInt(u":SoundRecForm:BitrateCB:4");
  s.SampleRate = program->GetInt(u":SoundRecForm:SampleRateCB:2");
  s.BitCount = program->GetInt(u":SoundRecForm:BitCountCB:1");
  s.DeviceGuid = program->GetString(u":SoundRecForm:DeviceGUID:");
  return s;
}

// Uses the same key texts as Load; the two must be changed together.
void TSoundRecSettings::Save() const {
  TSlmProgram* program = GetSlmProgram();
  program->SetInt(u":SoundRecForm:FormatCB:0", Format);
  program->SetInt(u":SoundRecForm:ChannelsCB:0", Channels);
  program->SetInt(u":SoundRecForm:BitrateCB:4", Bitrate);
  program->SetInt(u":SoundRecForm:SampleRateCB:2", SampleRate);
  program->SetInt(u":SoundRecForm:BitCountCB:1", BitCount);
  program->SetString(u":SoundRecForm:DeviceGUID:", DeviceGuid);
}

// Position 4 is "128", which gives 128000.
int32_t TSoundRecSettings::BitsPerSecond() const { return LeadingNumber(Choice(Bitrates(), Bitrate), 128) * 1000; }

TWaveFormatEx TSoundRecSettings::WaveFormat() const {
  // The stored choice counts from 0: 0 is mono, 1 is stereo.
  const int32_t channels = Channels + 1;
  const int32_t rate = LeadingNumber(Choice(SampleRates(), SampleRate), 44100);
  // The bit count applies to WAV only; an MP3 take is recorded with 16 bits whatever was chosen.
  const int32_t bits = Format == 0 ? 16 : LeadingNumber(Choice(BitCounts(), BitCount), 16);
  return PcmWaveFormat(channels, rate, bits);
}

std::u16string DefaultRecordingExtension() {
  // Reads the stored setting, so a format changed in an open dialog shows here only after that
  // dialog's Dispose has saved it.
  return GetSlmProgram()->GetInt(u":SoundRecForm:FormatCB:0") == 1 ? u".wav" : u".mp3";
}

std::u16string FormatRecordedTime(int32_t ms) {
  // A negative time shows as 00:00.000; 83456 ms becomes 01:23.456. Minutes are not wrapped into
  // hours.
  ms = std::max(ms, 0);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
  std::u16string text;
  for (const char* c = buffer; *c != 0; ++c) text.push_back(char16_t(*c));
  return text;
}

// Gives the first free name: Comment.mp3, then Comment2.mp3, Comment3.mp3 and so on. The number
// starts at 2 because the plain name counts as the first.
std::u16string NewTakePath(const std::u16string& folder, const std::u16string& extension) {
  const std::u16string base = IncludeTrailingBackslashW(folder) + u"Comment";
  std::u16string path = base + u"." + extension;
  for (int32_t n = 2; FileExistsW(path); ++n) path = base + IntToStrW(n) + u"." + extension;
  return path;
}

// --- the dialog ---------------------------------------------------------------------------------

TSoundRecFrame::TSoundRecFrame(ISoundRecView* view, const std::u16string& fileName)
    : Settings(TSoundRecSettings::Load()), FileName(fileName), mView(view), mDevices(New<TRecordDeviceList>()) {
  mView->SetFileName(fileName);
  mView->SetRightMeterVisible(Settings.Channels == 1);
  // The stored device, else the first.
  for (int32_t i = 0; i < mDevices->GetCount(); ++i)
    if (const TRecordGuid* guid = mDevices->GetGuid(i); guid != nullptr && GuidText(*guid) == Settings.DeviceGuid)
      mDeviceIndex = i;
  const TRecordGuid* device = mDevices->GetGuid(mDeviceIndex);
  // The setting is replaced by the device really taken, so a stored device that is gone is
  // forgotten once the settings are saved. With no device at all it becomes empty.
  Settings.DeviceGuid = device != nullptr ? GuidText(*device) : std::u16string();
  const TWaveFormatEx format = Settings.WaveFormat();
  // The callback holds a plain pointer to this frame, so the recorder must not outlive it; Dispose
  // frees the recorder first.
  mRecorder = New<TDSRecorder>(device, &format, [this](TDSRecorderThread*, int32_t left, int32_t right) {
    Levels(left, right);
  });
  // Without a player, takes can still be recorded and saved, but StopClick opens no channel to
  // hear them.
  mPlayer = MusicPlayerFactory != nullptr ? MusicPlayerFactory() : nullptr;
  mView->ShowRecordingState(false, false, false);
  UpdateFilter();
}

void TSoundRecFrame::Dispose() {
  // Recorder and channel must let go of the take before its file is deleted.
  Close();
  DeleteQuietly(TakePath);
  FreeAndNil(mRecorder);
  FreeAndNil(mPlayer);
  FreeAndNil(mDevices);
  // Saved however the dialog ended, so changed options are kept after Cancel too.
  Settings.Save();
  TRefObject::Dispose();
}

// Ends recording and playback and may be called repeatedly: RecordClick uses it before a new take,
// Dispose at the end.
void TSoundRecFrame::Close() {
  if (mRecorder != nullptr && mRecorder->IsRecording()) mRecorder->StopRecording();
  mRecording = false;
  mPaused = false;
  if (mChannel != nullptr) {
    // The callback is taken off first, so that stopping and freeing the channel cannot raise the
    // end flag.
    mChannel->SetOnEndOfSource(nullptr);
    mChannel->Stop(kPlayFadeMs);
    FreeAndNil(mChannel);
  }
  mPlaying = false;
}

// Brings the save filter, the extension of the entered name and the options panel in line with the
// format. The constructor calls it too, so a file name passed in also gets the current format's
// extension.
void TSoundRecFrame::UpdateFilter() {
  const bool wav = Settings.Format == 1;
  const std::u16string ext = wav ? u"wav" : u"mp3";
  mSaveFilter = GetLangText(u"Messages", wav ? u"SaveDialogWAV" : u"SaveDialogMP3", u"") +
                (wav ? u" (*.wav) |*.wav" : u" (*.mp3) |*.mp3");
  mSaveExtension = ext;
  mView->SetSaveFilter(mSaveFilter, ext);
  const std::u16string name = mView->GetFileName();
  if (!name.empty()) mView->SetFileName(ChangeFileExtW(name, u"." + ext));
  mView->ShowOptions(OptionsShown, !wav, wav);
}

void TSoundRecFrame::RecordClick() {
  // Tested before mRecording, which stays true during a pause; the other order would make resuming
  // impossible.
  if (mPaused) {
    mView->ShowRecordingState(true, true, false);
    mRecorder->SetPaused(false);
    mPaused = false;
    return;
  }
  if (mRecording) return;
  if (!TakePath.empty() && FileExistsW(TakePath)) {
    if (!mView->ConfirmReplace(GetLangText(u"SoundRecForm", u"21", u""), GetLangText(u"CommonDialogs", u"Warning", u"")))
      return;  // the take stays as it is
    // The channel lets go of the old take before it is deleted.
    Close();
    DeleteQuietly(TakePath);
  }
  mView->ShowRecordingState(true, true, false);
  // Chosen after the old take is deleted, so its name can be used again.
  TakePath = NewTakePath(GetTempFolder(false), Settings.Format == 1 ? u"wav" : u"mp3");
  // The format and bit rate are handed over at each start, so options changed since the last take
  // apply to the new one.
  mRecorder->SetFormat(Settings.WaveFormat());
  mRecorder->SetBitrate(Settings.BitsPerSecond());
  mRecorder->StartRecording(TakePath, Settings.Format == 0);
  mRecording = true;
}

void TSoundRecFrame::PauseClick() {
  if (!mRecording || mPaused) return;
  mView->ShowRecordingState(false, true, false);
  mRecorder->SetPaused(true);
  // Recording still counts as running, which lets StopClick end a paused take.
  mPaused = true;
}

// Ends the recording and, if a file was written, opens a channel on it for playback. Otherwise the
// view is told there is no take and nothing is opened.
void TSoundRecFrame::StopClick() {
  if (!mRecording) return;
  const bool written = mRecorder->StopRecording();
  mRecording = false;
  mPaused = false;
  // A writer that failed (no file, no encoder) leaves no take to play or save.
  const bool take = written && FileExistsW(TakePath);
  mView->ShowRecordingState(false, false, take);
  if (!take) return;
  mView->SetPanel(0, GetAudioDurationMs(TakePath));
  SLM_ASSERT(mChannel == nullptr, "Assertion failure");
  mChannel = mPlayer != nullptr ? mPlayer->OpenChannel(TakePath, 0) : nullptr;
  if (mChannel != nullptr) {
    mChannel->SetVolume(1.0f);
    // Only a flag is set here; RefreshTick sees it and calls EndOfTake.
    mChannel->SetOnEndOfSource([this](TChannel*) { mEnded = true; });
  }
}

// Copies the take to the name now in the view. A failed copy leaves the dialog open and the take
// in place, so another name can be tried; FileName changes only on success.
void TSoundRecFrame::SaveClick() {
  const std::u16string target = mView->GetFileName();
  if (TakePath.empty() || target.empty()) return;
  if (mChannel != nullptr && mPlaying) {
    mChannel->Stop(kPlayFadeMs);
    mPlaying = false;
  }
  const int32_t result = CopyOneFile(TakePath, target, false, false, true);
  // The take is deleted with the dialog: only a complete copy may end it.
  if (result != kCopyDone || GetFileSize64(target) != GetFileSize64(TakePath)) {
    mView->ShowSaveFailed(target);
    return;
  }
  FileName = target;
  mView->EndDialog(true);
}

void TSoundRecFrame::BrowseClick(TFormServices* owner) {
  std::u16string name = mView->GetFileName();
  // Only the name is changed; nothing is copied until SaveClick.
  if (RunSaveFileDialog(owner, name, mSaveExtension, mSaveFilter, false)) mView->SetFileName(name);
}

void TSoundRecFrame::CancelClick() { mView->EndDialog(false); }

void TSoundRecFrame::OptionsClick() {
  if (mRecording) return;
  OptionsShown = !OptionsShown;
  mView->ShowOptions(OptionsShown, Settings.Format == 0, Settings.Format == 1);
  // ChannelsChanged leaves the right meter alone while the options are shown, so its visibility is
  // caught up when they close.
  if (!OptionsShown) mView->SetRightMeterVisible(Settings.Channels == 1);
}

void TSoundRecFrame::FormatChanged(int32_t format) {
  // A value other than 1 counts as MP3.
  Settings.Format = format == 1 ? 1 : 0;
  UpdateFilter();
}

void TSoundRecFrame::ChannelsChanged(int32_t channels) {
  Settings.Channels = channels == 1 ? 1 : 0;
  if (!OptionsShown) mView->SetRightMeterVisible(Settings.Channels == 1);
}

std::vector<std::u16string> TSoundRecFrame::DeviceNames() const { return mDevices->GetNames(); }

void TSoundRecFrame::DeviceChanged(int32_t index) {
  if (mRecording) return;
  mDeviceIndex = index;
  const TRecordGuid* guid = mDevices->GetGuid(index);
  // An index without a GUID stores an empty text and passes a null device to the recorder.
  Settings.DeviceGuid = guid != nullptr ? GuidText(*guid) : std::u16string();
  mRecorder->SetDevice(guid);
}

// Called from the recorder's callback, so it only stores the values; RefreshTick draws them.
void TSoundRecFrame::Levels(int32_t left, int32_t right) {
  mLeft = left;
  mRight = right;
}

void TSoundRecFrame::RefreshTick() {
  // The exchange reads and clears the flag in one step, so one end of the take is handled once.
  if (mEnded.exchange(false)) EndOfTake();
  if (!OptionsShown) {
    const int32_t width = mView->MeterWidth();
    // Levels are scaled against 32768: with a meter 200 wide, a level of 16384 fills 100. The
    // product is formed as a double, so it cannot overflow an integer.
    mView->SetMeters(int32_t(std::nearbyint(double(width) * mLeft / 32768.0)),
                     int32_t(std::nearbyint(double(width) * mRight / 32768.0)));
  }
  if (mRecording) {
    mView->SetTimeText(FormatRecordedTime(mRecorder->GetRecordedMs()));
  } else if (mPlaying && mChannel != nullptr) {
    mView->SetPanel(mChannel->GetPosition(), mChannel->GetDuration());
  }
}

void TSoundRecFrame::PlayPauseClick() {
  if (mChannel == nullptr) return;
  if (mPlaying) {
    mChannel->Stop(kPlayFadeMs);
    mPlaying = false;
  } else {
    // Play's result decides the state, so a channel that did not start keeps the play glyph.
    mPlaying = mChannel->Play(kPlayFadeMs);
  }
  mView->SetPlayGlyph(!mPlaying);
}

void TSoundRecFrame::RewindClick() {
  mView->SetPlayGlyph(true);
  mView->SetPanel(0, mChannel != nullptr ? mChannel->GetDuration() : 0);
  if (mChannel != nullptr) {
    // Stopped before the position is set, so that playback does not run on from the start.
    mChannel->Stop(kPlayFadeMs);
    mChannel->SetPosition(0);
  }
  mPlaying = false;
}

// Called from RefreshTick rather than the channel's own callback, so the view and the channel are
// not touched from inside that callback.
void TSoundRecFrame::EndOfTake() {
  // The take has ended by itself: back to its start without a stop.
  mPlaying = false;
  mView->SetPlayGlyph(true);
  mView->SetPanel(0, mChannel != nullptr ? mChannel->GetDuration() : 0);
  if (mChannel != nullptr) mChannel->SetPosition(0);
}

}  // namespace slm
