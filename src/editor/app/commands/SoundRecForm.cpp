/*
 * Joins the voice recorder's controls to a TSoundRecFrame, the logic that does the recording.
 * HandleEvent passes clicks and option changes to that logic, which is given the form as its view
 * and answers through the ISoundRecView methods. ShowVoiceRecorder sets the order: the form is
 * made, Build creates the controls and then the logic, the size is set, the modal loop runs, and
 * the file name is read back before the logic is closed. The view methods that touch controls test
 * them for null first, because the pointers are empty before Build and again after Dispose.
 */
#include "editor/app/commands/SoundRecForm.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/controls/kvThemedButton.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

std::function<bool(TSoundRecForm* form, TFormServices* services, TFormServices* owner)> VoiceRecorderModalHook;

namespace {

namespace p = platform;

// The dialog's client size and its rows, design pixels.
constexpr int32_t kRecWidth = 446;
constexpr int32_t kRecHeight = 250;
constexpr int32_t kRecMargin = 15;
constexpr int32_t kRecButtonWidth = 90;
constexpr int32_t kRecRowHeight = 26;
// The meters' refresh, ms.
constexpr int32_t kRecRefreshMs = 50;

// The options view: a label column, then the choices.
constexpr int32_t kRecOptionsFormat = 1;
constexpr int32_t kRecLabelWidth = 150;

// Build hands these names to AddButton, and HandleEvent compares them with the clicked button's
// Name. Save and Cancel are told apart by name, the form's other buttons by pointer.
const char kRecSaveName[] = "btn_save";
const char kRecCancelName[] = "btn_cancel";

std::u16string RecText(const char16_t* key, const char16_t* def) { return GetLangText(u"SoundRecForm", key, def); }

// The numbers each followed by the unit, "|"-joined.
std::u16string RecChoices(const std::vector<std::u16string>& numbers, const std::u16string& unit) {
  // The numbers 8 and 16 with the unit "bits" give "8 bits|16 bits". A choice is stored as its
  // position in this list, so the order of the numbers must stay that of the settings' own lists.
  std::u16string items;
  for (const std::u16string& n : numbers) items += (items.empty() ? u"" : u"|") + n + u" " + unit;
  return items;
}

// Milliseconds as minutes and seconds, part seconds dropped: 75400 gives "01:15". Negative input
// counts as 0, and minutes run on past the hour, so 3600000 gives "60:00".
std::u16string RecSecondsText(int32_t ms) {
  ms = std::max(ms, 0);
  const int32_t seconds = ms / 1000;
  std::u16string s = IntToStrW(seconds % 60);
  if (s.size() < 2) s.insert(0, 1, u'0');
  std::u16string m = IntToStrW(seconds / 60);
  if (m.size() < 2) m.insert(0, 1, u'0');
  return m + u":" + s;
}

}  // namespace

// The form is the click handler of every button made here, and HandleEvent finds out which one it
// was by comparing the sender with the member pointers. The caller must therefore keep the
// returned pointer in a member that HandleEvent tests.
TFrameButton* TSoundRecForm::MakeButton(const std::u16string& caption) {
  TFrameButton* button = CreateThemedButton(ClientPanel()->CreateChildFrame(), GetStyles());
  button->Caption()->SetCaption(caption);
  button->Events()->AddHandler(kCtlClick, this);
  return button;
}

void TSoundRecForm::Build(const std::u16string& fileName) {
  // While this is set HandleEvent leaves the logic alone, so the values put into the choices below
  // are not taken for changes made by the user.
  mLoading = true;
  TFramePanel* client = ClientPanel();
  mRecord = MakeButton(RecText(u"Record", u"Record"));
  mPause = MakeButton(RecText(u"Pause", u"Pause"));
  mStop = MakeButton(RecText(u"Stop", u"Stop"));
  mPlay = MakeButton(RecText(u"Play", u"Play"));
  mRewind = MakeButton(RecText(u"Rewind", u"Rewind"));
  mBrowse = MakeButton(RecText(u"15", u"Browse..."));
  mTime = CreateFrameCaption(client->CreateChildFrame());
  mTime->Truncate = false;
  mPanelText = CreateFrameCaption(client->CreateChildFrame());
  mPanelText->Truncate = false;
  mOptionsLink = CreateFrameCaption(client->CreateChildFrame());
  mOptionsLink->Truncate = false;
  mOptionsLink->SetCaption(RecText(u"2", u"Options"));
  GetHyperlinkHelper(mOptionsLink);
  mOptionsLink->Events()->AddHandler(kCtlClick, this);
  // Each bar is a child of its meter's panel, so SetMeters can place it from 0, 0 in the meter's
  // own coordinates.
  for (int32_t i = 0; i < 2; ++i) {
    mMeters[i] = CreateFramePanel(client->CreateChildFrame(), GetStyles());
    mMeters[i]->SetColor(TArgbColor{0xFF202020});
    mBars[i] = CreateFramePanel(mMeters[i]->CreateChildFrame(), GetStyles());
    mBars[i]->SetColor(TArgbColor{0xFF30C030});
  }
  mFileEdit = CreateFrameEdit(client->CreateChildFrame(), GetStyles());
  mOptions = CreateOptionsList(client);
  mOptions->BackgroundColor = client->GetColor();
  mOptions->Content->SetColor(mOptions->BackgroundColor);
  mOptions->MarginLeft = Scale(3);
  mOptions->MarginTop = ScaleY(15);
  mOptions->MarginRight = Scale(10);
  mOptions->MarginBottom = ScaleY(10);
  mOptions->SetClipped(true);
  mOptions->GetLineFormat(kRecOptionsFormat)->Columns = {0, Scale(kRecLabelWidth)};
  // The order must be that of TSoundRecRow: the index here is also the index into mChoices, the
  // case in ChoiceChanged and the line that ShowOptions shows or hides. Inside a row the position
  // between the bars is the stored value, so MP3 is format 0 and WAV is format 1.
  const std::u16string rows[kSoundRecRows][2] = {
      {RecText(u"10", u"Format:"), u"MP3|WAV"},
      {RecText(u"11", u"Channels:"), RecText(u"8", u"Mono") + u"|" + RecText(u"9", u"Stereo")},
      {RecText(u"12", u"Bit rate:"), RecChoices(TSoundRecSettings::Bitrates(), RecText(u"5", u"kbit/s"))},
      {RecText(u"13", u"Sample size:"), RecChoices(TSoundRecSettings::BitCounts(), RecText(u"6", u"bits"))},
      {RecText(u"14", u"Sample rate:"), RecChoices(TSoundRecSettings::SampleRates(), RecText(u"7", u"Hz"))},
      {RecText(u"3", u"Input device:"), {}},  // the descriptions once the logic has listed them
  };
  for (int32_t row = 0; row < kSoundRecRows; ++row) {
    TOptionsLine* line = mOptions->AddLine(kRecOptionsFormat);
    line->AddProp(AllocLinkCaptionProp, rows[row][0], {});
    mChoices[row] = static_cast<TComboProp*>(line->AddProp(AllocComboProp, rows[row][1], u"0"));
    if (mChoices[row]->Control()) mChoices[row]->Control()->Events()->AddHandler(kCtlChange, this);
  }
  mOptions->SetVisible(false);
  mSave = ButtonsPanel()->AddButton(RecText(u"Save", u"Save"), kRecSaveName, this);
  mSave->SetDefault(true);
  mCancel = ButtonsPanel()->AddButton(CommonLanguageText("BtnCancel", u"Cancel"), kRecCancelName, this);
  mCancel->SetCancel(true);
  Layout();
  // The logic comes after the controls because it takes the form as its view and may call it from
  // the start. The device list and the chosen values below are then read from it.
  mLogic = New<TSoundRecFrame>(this, fileName);
  std::u16string devices;
  for (const std::u16string& name : mLogic->DeviceNames()) {
    // A "|" in a description would split it into two choices and shift the indexes after it.
    std::u16string item = name;
    std::replace(item.begin(), item.end(), u'|', u'/');
    devices += (devices.empty() ? u"" : u"|") + item;
  }
  // The items go in before the loop below selects the device by its index among them.
  mChoices[kSoundRecDeviceRow]->Setup(devices);
  const TSoundRecSettings& settings = mLogic->Settings;
  // In the order of TSoundRecRow again. Five values come from the settings, while the device index
  // comes from the logic itself.
  const int32_t chosen[kSoundRecRows] = {settings.Format,     settings.Channels,   settings.Bitrate,
                                         settings.BitCount,   settings.SampleRate, mLogic->DeviceIndex()};
  for (int32_t row = 0; row < kSoundRecRows; ++row) mChoices[row]->SetValueInt(chosen[row]);
  // The rows the format leaves out.
  ShowOptions(mOptionsShown, settings.Format == 0, settings.Format == 1);
  SetTimeText(FormatRecordedTime(0));
  SetPanel(0, 0);
  // Without a timer creator the form still opens, but RefreshTick is then not called from here.
  if (TTimerCreator creator = GetTimerCreator()) {
    mTimer = creator();
    mTimer->SetInterval(kRecRefreshMs);
    // The handler holds a bare pointer to the form, so it must be taken off before the form goes;
    // Dispose does that first.
    mTimer->SetOnTimer([this](TObject*) {
      if (mLogic) mLogic->RefreshTick();
    });
    mTimer->SetEnabled(true);
  }
  mLoading = false;
  Place();
}

void TSoundRecForm::Dispose() {
  // The timer is stopped and loses its handler before the logic is freed, so no tick can reach a
  // freed object.
  if (mTimer) {
    mTimer->SetEnabled(false);
    mTimer->SetOnTimer(nullptr);
    FreeAndNil(mTimer);
  }
  FreeAndNil(mLogic);
  // The pointers are only cleared here, not freed. A resize or a view call that arrives during the
  // base class's Dispose then finds null and leaves the controls alone.
  mRecord = mPause = mStop = mPlay = mRewind = mBrowse = mSave = mCancel = nullptr;
  mTime = mPanelText = mOptionsLink = nullptr;
  mMeters[0] = mMeters[1] = mBars[0] = mBars[1] = nullptr;
  mFileEdit = nullptr;
  mOptions = nullptr;
  for (TComboProp*& choice : mChoices) choice = nullptr;
  TFrameDialogForm::Dispose();
}

void TSoundRecForm::Place() {
  // mRecord stands for the whole set of controls: it is null before Build and after Dispose, when
  // a resize can still arrive.
  if (mRecord == nullptr) return;
  const int32_t left = Scale(kRecMargin), width = ClientPanel()->Width() - 2 * left;
  const int32_t button = Scale(kRecButtonWidth), row = ScaleY(kRecRowHeight), gap = Scale(10);
  // y runs down the rows. At scale 1 they start at 15 (record), 51 (meters), 80 (play) and 116
  // (file name), and y ends at 152, the highest place the options link can take.
  int32_t y = ScaleY(kRecMargin);
  mRecord->SetBounds(TRect{left, y, left + button, y + row});
  // Pause has the same bounds as Record, since ShowRecordingState shows one or the other.
  mPause->SetBounds(TRect{left, y, left + button, y + row});
  mStop->SetBounds(TRect{left + button + gap, y, left + 2 * button + gap, y + row});
  mTime->SetBounds(TRect{left + 2 * (button + gap), y, left + width, y + row});
  y += row + gap;
  const int32_t meter = ScaleY(8);
  mMeters[0]->SetBounds(TRect{left, y, left + width, y + meter});
  // The second meter's room is set aside whether or not it is visible, so the rows below do not
  // move when it comes or goes.
  mMeters[1]->SetBounds(TRect{left, y + meter + ScaleY(3), left + width, y + 2 * meter + ScaleY(3)});
  mMeters[1]->SetVisible(mRightVisible);
  y += 2 * meter + ScaleY(3) + gap;
  mPlay->SetBounds(TRect{left, y, left + button, y + row});
  mRewind->SetBounds(TRect{left + button + gap, y, left + 2 * button + gap, y + row});
  mPanelText->SetBounds(TRect{left + 2 * (button + gap), y, left + width, y + row});
  y += row + gap;
  mFileEdit->SetBounds(TRect{left, y, left + width - button - gap, y + row});
  mBrowse->SetBounds(TRect{left + width - button, y, left + width, y + row});
  y += row + gap;
  // The link keeps its place at the foot of both views; the options view takes the recording
  // controls' place above it.
  y = std::max(y, ClientPanel()->Height() - row - gap);
  // The width follows the caption, so a new caption needs a new Place; ShowOptions calls it after
  // changing the text.
  mOptionsLink->SetBounds(TRect{left, y, left + mOptionsLink->GetPreferredWidth(), y + row});
  mOptions->SetBounds(TRect{0, 0, ClientPanel()->Width(), y});
}

void TSoundRecForm::AfterResize() {
  // The base class handles the resize first, because Place measures the client panel.
  TFrameDialogForm::AfterResize();
  Place();
}

// An event that is handled here returns at once and does not reach the base class. Everything else
// goes on to it, including all events that come while Build is loading or when there is no logic.
void TSoundRecForm::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mLogic != nullptr && !mLoading && sender != nullptr) {
    if (code == kCtlClick) {
      if (sender == mRecord) return mLogic->RecordClick();
      if (sender == mPause) return mLogic->PauseClick();
      if (sender == mStop) return mLogic->StopClick();
      if (sender == mPlay) return mLogic->PlayPauseClick();
      if (sender == mRewind) return mLogic->RewindClick();
      if (sender == mBrowse) return mLogic->BrowseClick(Services());
      if (sender == mOptionsLink) return mLogic->OptionsClick();
      if (auto* button = dynamic_cast<TFrameButton*>(sender)) {
        if (button->Name == kRecSaveName) return mLogic->SaveClick();
        if (button->Name == kRecCancelName) return mLogic->CancelClick();
      }
    }
    // The sender is the control inside the combo property, not the property, so it is compared
    // with Control() to find the row.
    if (code == kCtlChange)
      for (int32_t row = 0; row < kSoundRecRows; ++row)
        if (mChoices[row] != nullptr && sender == mChoices[row]->Control()) return ChoiceChanged(row);
  }
  TFrameDialogForm::HandleEvent(sender, code, param);
}

// Play, Rewind and Save need a finished state, with no recording running and takeEnabled set. The
// options link needs only that no recording runs, so with recording false and takeEnabled false it
// is the one of the four left enabled.
void TSoundRecForm::ShowRecordingState(bool recording, bool stopEnabled, bool takeEnabled) {
  if (mRecord == nullptr) return;
  mRecord->SetVisible(!recording);
  mPause->SetVisible(recording);
  mStop->SetEnabled(stopEnabled);
  for (TFrameControl* control : {static_cast<TFrameControl*>(mPlay), static_cast<TFrameControl*>(mRewind),
                                 static_cast<TFrameControl*>(mSave), static_cast<TFrameControl*>(mOptionsLink)})
    control->SetEnabled(!recording && (takeEnabled || control == mOptionsLink));
}

void TSoundRecForm::SetTimeText(const std::u16string& text) {
  if (mTime) mTime->SetCaption(text);
}

// The values are bar widths in pixels, held between 0 and the left meter's width, which serves
// both bars as Place makes the meters equally wide. With meters 400 wide, 500 fills the bar and -3
// empties it.
void TSoundRecForm::SetMeters(int32_t left, int32_t right) {
  const int32_t values[2] = {left, right};
  for (int32_t i = 0; i < 2; ++i)
    if (mBars[i]) mBars[i]->SetBounds(TRect{0, 0, std::clamp(values[i], 0, MeterWidth()), mMeters[i]->Height()});
}

// At least 1, also when there is no meter yet. A panel narrower than its two margins could
// otherwise give the clamp in SetMeters an upper bound below 0, which std::clamp does not allow.
int32_t TSoundRecForm::MeterWidth() { return mMeters[0] ? std::max(1, mMeters[0]->Width()) : 1; }

void TSoundRecForm::SetRightMeterVisible(bool visible) {
  // The flag is kept because Place and ShowOptions set the meter's visibility from it again later.
  mRightVisible = visible;
  if (mMeters[1]) mMeters[1]->SetVisible(visible);
}

// Both values are milliseconds: 5000 and 65000 show "00:05 / 01:05".
void TSoundRecForm::SetPanel(int32_t position, int32_t length) {
  if (mPanelText) mPanelText->SetCaption(RecSecondsText(position) + u" / " + RecSecondsText(length));
}

// The caption names what the next click will do: "Play" when play is true, "Pause" otherwise. One
// button serves both through PlayPauseClick.
void TSoundRecForm::SetPlayGlyph(bool play) {
  if (mPlay) mPlay->Caption()->SetCaption(play ? RecText(u"Play", u"Play") : RecText(u"Pause", u"Pause"));
}

std::u16string TSoundRecForm::GetFileName() { return mFileEdit ? mFileEdit->GetText() : std::u16string(); }

void TSoundRecForm::SetFileName(const std::u16string& name) {
  if (mFileEdit) mFileEdit->SetText(name);
}

void TSoundRecForm::SetSaveFilter(const std::u16string&, const std::u16string&) {}

// Format, channels and device go through the logic's own methods, while the other three only store
// their index in the settings. HandleEvent has already made sure that the logic and the row's
// choice exist.
void TSoundRecForm::ChoiceChanged(int32_t row) {
  const int32_t index = mChoices[row]->GetValueInt();
  TSoundRecSettings& settings = mLogic->Settings;
  switch (row) {
    case kSoundRecFormatRow: return mLogic->FormatChanged(index);
    case kSoundRecChannelsRow: return mLogic->ChannelsChanged(index);
    case kSoundRecBitrateRow: settings.Bitrate = index; return;
    case kSoundRecBitCountRow: settings.BitCount = index; return;
    case kSoundRecSampleRateRow: settings.SampleRate = index; return;
    case kSoundRecDeviceRow: return mLogic->DeviceChanged(index);
    default: return;
  }
}

// The two row flags follow the format: Build passes bitRateRow for format 0 (MP3) and
// sampleSizeRow for format 1 (WAV), so one of these two rows shows at a time.
void TSoundRecForm::ShowOptions(bool options, bool bitRateRow, bool sampleSizeRow) {
  mOptionsShown = options;
  if (mOptions == nullptr) return;
  SetLinesVisible(mOptions, kSoundRecBitrateRow, kSoundRecBitrateRow, bitRateRow);
  SetLinesVisible(mOptions, kSoundRecBitCountRow, kSoundRecBitCountRow, sampleSizeRow);
  mOptions->SetVisible(options);
  // The recording controls give the options view their place.
  for (TFrameControl* control :
       std::initializer_list<TFrameControl*>{mRecord, mStop, mTime, mMeters[0], mPlay, mRewind, mPanelText, mFileEdit,
                                             mBrowse, mSave})
    if (control != nullptr) control->SetVisible(!options);
  // Record has just been shown by the loop above and Pause lies on the same spot, so Pause has to
  // go.
  if (!options && mPause != nullptr) mPause->SetVisible(false);
  if (mMeters[1] != nullptr) mMeters[1]->SetVisible(!options && mRightVisible);
  if (mOptionsLink != nullptr) {
    mOptionsLink->SetCaption(options ? RecText(u"23", u"Back to recording") : RecText(u"2", u"Options"));
    Place();
  }
}

bool TSoundRecForm::ConfirmReplace(const std::u16string& text, const std::u16string& caption) {
  // Any answer other than Yes counts as a refusal.
  return WndAPI()->MessageBox(nullptr, text, caption, p::MB_YESNO | p::MB_ICONWARNING) == p::IDYES;
}

void TSoundRecForm::ShowSaveFailed(const std::u16string& target) {
  WndAPI()->MessageBox(nullptr, GetLangText(u"Messages", u"CannotWriteFile", u"The file cannot be written:") + u"\r" + target,
                       GetLangText(u"CommonDialogs", u"Warning", u"Warning"), p::MB_ICONWARNING);
}

void TSoundRecForm::EndDialog(bool ok) {
  if (Services()) Services()->CloseForm(ok);
}

// fileName goes in as the starting name and is changed only when the dialog ends with OK.
bool ShowVoiceRecorder(TFormServices* owner, std::u16string& fileName) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* { return CreateFormComponent<TSoundRecForm>(root, true, true); },
      kHostDialog);
  // Taken over before the null check, so the host is let go on the early return as well.
  TRef<TFormServices> services = TRef<TFormServices>::Adopt(made);
  auto* form = static_cast<TSoundRecForm*>(object);
  if (form == nullptr || !services) return false;
  // This reference keeps the form object alive past the modal loop, as its logic is still read
  // afterwards. If the form was disposed of meanwhile, Logic() gives null, which is why it is
  // tested below.
  TRef<TSoundRecForm> keep = TRef<TSoundRecForm>::Share(form);
  services->SetCaption(RecText(u"Caption", u"Record Voice"));
  form->Build(fileName);
  // The size is set after Build so that the resize it causes finds the controls to place. The host
  // then takes the form's size, and only after that can it be centred correctly.
  form->SetClientSize(form->Scale(kRecWidth), form->ScaleY(kRecHeight));
  services->Resize(form->Width(), form->Height());
  services->CenterOnScreen();
  const bool ok = VoiceRecorderModalHook ? VoiceRecorderModalHook(form, services.Get(), owner) : services->ShowModal(owner);
  TSoundRecFrame* logic = form->Logic();
  // The name is read before Close, and Close runs after Cancel too.
  if (ok && logic != nullptr) fileName = logic->FileName;
  if (logic != nullptr) logic->Close();
  return ok;
}

}  // namespace slm
