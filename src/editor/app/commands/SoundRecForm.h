// The voice recorder dialog of the editor: the controls over the recording logic of
// TSoundRecFrame (Record or Pause, Stop, the time, two level meters, listening to the take, the
// file name with a save dialog, the options view's six choices, Save and Cancel). Main thread only.
#pragma once
#include <functional>
#include <string>

#include "document/sound/SoundRecFrame.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TCustomTimer;
class TFrameEdit;
class TFrameOptionsList;

// The rows of the options view; each choice is stored as its index.
enum TSoundRecRow : int32_t {
  kSoundRecFormatRow,
  kSoundRecChannelsRow,
  kSoundRecBitrateRow,
  kSoundRecBitCountRow,
  kSoundRecSampleRateRow,
  kSoundRecDeviceRow,
  kSoundRecRows
};

class TSoundRecForm : public TFrameDialogForm, public ISoundRecView {
 public:
  TSoundRecForm(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // Stops the timer and frees the recording logic (its take goes with it).
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // The controls, then the logic over them for the file name (its capture starts at once).
  void Build(const std::u16string& fileName);

  // ISoundRecView
  void ShowRecordingState(bool recording, bool stopEnabled, bool takeEnabled) override;
  void SetTimeText(const std::u16string& text) override;
  void SetMeters(int32_t left, int32_t right) override;
  int32_t MeterWidth() override;
  void SetRightMeterVisible(bool visible) override;
  void SetPanel(int32_t position, int32_t length) override;
  void SetPlayGlyph(bool play) override;
  std::u16string GetFileName() override;
  void SetFileName(const std::u16string& name) override;
  void SetSaveFilter(const std::u16string& filter, const std::u16string& extension) override;
  void ShowOptions(bool options, bool bitRateRow, bool sampleSizeRow) override;
  bool ConfirmReplace(const std::u16string& text, const std::u16string& caption) override;
  void ShowSaveFailed(const std::u16string& target) override;
  void EndDialog(bool ok) override;

  TSoundRecFrame* Logic() const { return mLogic; }
  TFrameButton* RecordButton() const { return mRecord; }
  TFrameButton* PauseButton() const { return mPause; }
  TFrameButton* StopButton() const { return mStop; }
  TFrameButton* SaveButton() const { return mSave; }
  TFrameEdit* FileEdit() const { return mFileEdit; }
  TFrameCaption* TimeCaption() const { return mTime; }
  // The options view's choices, in the order of TSoundRecRow.
  TComboProp* OptionChoice(int32_t row) const { return row >= 0 && row < kSoundRecRows ? mChoices[row] : nullptr; }
  // The meters' green bars.
  TFramePanel* LeftBar() const { return mBars[0]; }
  TFramePanel* RightBar() const { return mBars[1]; }

 protected:
  ~TSoundRecForm() override = default;

 private:
  void Place();
  // A choice of the options view changed: the logic or its settings take the index.
  void ChoiceChanged(int32_t row);
  TFrameButton* MakeButton(const std::u16string& caption);
  TSoundRecFrame* mLogic = nullptr;
  TCustomTimer* mTimer = nullptr;
  TFrameButton* mRecord = nullptr;
  TFrameButton* mPause = nullptr;
  TFrameButton* mStop = nullptr;
  TFrameButton* mPlay = nullptr;
  TFrameButton* mRewind = nullptr;
  TFrameButton* mBrowse = nullptr;
  TFrameButton* mSave = nullptr;
  TFrameButton* mCancel = nullptr;
  TFrameCaption* mTime = nullptr;
  TFrameCaption* mPanelText = nullptr;
  TFrameCaption* mOptionsLink = nullptr;
  TFramePanel* mMeters[2] = {nullptr, nullptr};
  TFramePanel* mBars[2] = {nullptr, nullptr};
  TFrameEdit* mFileEdit = nullptr;
  TFrameOptionsList* mOptions = nullptr;
  TComboProp* mChoices[kSoundRecRows] = {};
  bool mOptionsShown = false;
  bool mRightVisible = false;
  bool mLoading = false;
};

// The modal voice recorder for the file name over the owner; true on OK with the recorded file.
bool ShowVoiceRecorder(TFormServices* owner, std::u16string& fileName);
// Runs the modal loop in place of the host's own (tests); empty: ShowModal.
extern std::function<bool(TSoundRecForm* form, TFormServices* services, TFormServices* owner)> VoiceRecorderModalHook;

}  // namespace slm
