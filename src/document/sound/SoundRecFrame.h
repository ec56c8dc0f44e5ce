// The voice-recording dialog's logic: recording options kept in the program settings, a take
// recorded into a temporary file, live levels, listening to the take, and Save copying it to the
// chosen name. The controls are the editor's: the dialog drives them through ISoundRecView.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TChannel;
class TFormServices;
class TDSRecorder;
class TMusicPlayer;
class TRecordDeviceList;

// What the dialog shows: its buttons, caption, meters, media panel, file-name edit, options.
class ISoundRecView {
 public:
  virtual ~ISoundRecView() = default;
  // Recording: Pause shown in place of Record, Stop enabled; the take's controls (media panel,
  // options link, Save) disabled. Not recording: the other way round; Stop as given.
  virtual void ShowRecordingState(bool recording, bool stopEnabled, bool takeEnabled) = 0;
  virtual void SetTimeText(const std::u16string& text) = 0;
  // Green bar widths of the two meters, in pixels of meters the given width.
  virtual void SetMeters(int32_t left, int32_t right) = 0;
  virtual int32_t MeterWidth() = 0;
  virtual void SetRightMeterVisible(bool visible) = 0;
  virtual void SetPanel(int32_t position, int32_t length) = 0;
  // The play glyph (true) or the pause glyph on the play button.
  virtual void SetPlayGlyph(bool play) = 0;
  virtual std::u16string GetFileName() = 0;
  virtual void SetFileName(const std::u16string& name) = 0;
  virtual void SetSaveFilter(const std::u16string& filter, const std::u16string& extension) = 0;
  virtual void ShowOptions(bool options, bool bitRateRow, bool sampleSizeRow) = 0;
  // The Yes/No warning before a new take replaces the old one; true for Yes.
  virtual bool ConfirmReplace(const std::u16string& text, const std::u16string& caption) = 0;
  // The take could not be copied to the target: the dialog stays open and keeps the take.
  virtual void ShowSaveFailed(const std::u16string& target) = 0;
  virtual void EndDialog(bool ok) = 0;
};

// The six stored choices.
struct TSoundRecSettings {
  int32_t Format = 0;      // 0 MP3, 1 WAV
  int32_t Channels = 0;    // 0 one, 1 two
  int32_t Bitrate = 4;     // index into 32 .. 320 kbit/s
  int32_t SampleRate = 2;  // index into 22050 .. 48000 Hz
  int32_t BitCount = 1;    // 0 8 bits, 1 16 bits (WAV only)
  std::u16string DeviceGuid;

  static TSoundRecSettings Load();
  void Save() const;
  static const std::vector<std::u16string>& Bitrates();
  static const std::vector<std::u16string>& SampleRates();
  static const std::vector<std::u16string>& BitCounts();
  int32_t BitsPerSecond() const;
  TWaveFormatEx WaveFormat() const;
};

// ".wav" when the stored format is WAV, else ".mp3".
std::u16string DefaultRecordingExtension();
// minutes (2 digits or more) ":" seconds "." milliseconds.
std::u16string FormatRecordedTime(int32_t ms);
// The first of folder + "Comment." + ext, "Comment2." + ext, ... that does not exist.
std::u16string NewTakePath(const std::u16string& folder, const std::u16string& extension);

class TSoundRecFrame : public TRefObject {
 public:
  // The capture starts at once (the meters move before recording).
  TSoundRecFrame(ISoundRecView* view, const std::u16string& fileName);
  void Dispose() override;

  void RecordClick();
  void PauseClick();
  void StopClick();
  // Copies the take to the edit's name; the dialog ends with OK only when the copy is complete.
  void SaveClick();
  // The save dialog on the edit's name with the format's filter, owned by the owner's form; on OK
  // the edit takes the chosen name (replaced without asking: Save overwrites).
  void BrowseClick(TFormServices* owner);
  void CancelClick();
  void OptionsClick();
  void FormatChanged(int32_t format);
  void ChannelsChanged(int32_t channels);
  // The input devices' descriptions in the order of the device choice, and the chosen one.
  std::vector<std::u16string> DeviceNames() const;
  int32_t DeviceIndex() const { return mDeviceIndex; }
  // The chosen device feeds the meters at once and the next take; an index out of the list
  // means the default device.
  void DeviceChanged(int32_t index);
  void RefreshTick();
  // From the capture thread: stored, shown at the next tick.
  void Levels(int32_t left, int32_t right);
  void PlayPauseClick();
  void RewindClick();
  // Stops recording and playback, frees the channel.
  void Close();

  TSoundRecSettings Settings;
  std::u16string FileName;   // the target, in and out
  std::u16string TakePath;   // the temporary recording ("" before the first)
  bool OptionsShown = false;

 protected:
  ~TSoundRecFrame() override = default;

 private:
  void UpdateFilter();
  void EndOfTake();

  ISoundRecView* mView;
  std::u16string mSaveFilter;
  std::u16string mSaveExtension;
  TRecordDeviceList* mDevices = nullptr;
  int32_t mDeviceIndex = 0;
  TDSRecorder* mRecorder = nullptr;
  TMusicPlayer* mPlayer = nullptr;
  TChannel* mChannel = nullptr;
  bool mRecording = false;
  bool mPaused = false;
  bool mPlaying = false;
  std::atomic<int32_t> mLeft{0}, mRight{0};
  std::atomic<bool> mEnded{false};
};

}  // namespace slm
