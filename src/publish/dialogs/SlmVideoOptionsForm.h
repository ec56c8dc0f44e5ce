// What the two video options dialogs share (TSlmEncoderOptionsFrame for HD, AVI and mobile video,
// THTML5OptionsFrame for a video on a web page): an option list of the kind's presets, quality
// levels, frame rates and pan and scan, the custom size, quality and audio that "Custom" shows,
// the output file, and OK, which writes the encoder string and starts the editor's encoder process
// with it. The choices are remembered in the program settings, section "EncoderOptions_" + kind.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/video/SlmEncoderPresets.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboProp;
class TFrameEdit;
class TFrameOptionsList;
class TMenuDesc;
class TOptionsLine;
class TOptionsProp;

// Starts the editor's own program with "-encoder" and the string (an argument vector: no shell
// sees the names), after logging "paramsstr=" and the string; false when it did not start. Tests
// put their own runner in place.
bool StartEncoderProcess(const std::u16string& encoderString);
extern std::function<bool(const std::vector<std::u16string>& args)> RunEncoderProgramHook;

// The same for the video service's string, logged as "cmdlineservice=" and the string: the
// password goes to the process on its input (RunProgramWithInput), never on its command line.
bool StartEncoderProcessWithPassword(const std::u16string& encoderString, const std::u16string& password);
extern std::function<bool(const std::vector<std::u16string>& args, const std::string& input)>
    RunEncoderProgramWithInputHook;

// The settings section of the kind.
std::u16string EncoderSettingsSection(int32_t kind);

// A save dialog for the output (filter, extension, proposed name): true with the chosen name.
using TVideoSaveDialog =
    std::function<bool(const std::u16string& filter, const std::u16string& ext, std::u16string& name)>;
// Asks for the video's name with the filter of the extension ("OpenDialogVideo" and all files),
// starting at the name: through the hook, or the toolkit's save dialog over the form.
bool AskVideoOutputName(TFrameDialogForm* form, const std::u16string& ext, std::u16string& name,
                        const TVideoSaveDialog& hook);

// Deletes the dialogs' copy of the project (and its own folder, when empty) when it lies in the
// program's temporary folder: what a dialog leaves when no encoding took the copy over.
void DeleteUnusedProjectCopy(const std::u16string& projectFile);

// Opens the pan-and-scan menu ("PanScanYes", "PanScanNo"; made on first use, its choice reported to
// the listener as kMenuChosen) below the button, the current choice marked.
void PopupPanScanMenu(TMenuDesc*& menu, TEventHandler* listener, TFrameControl* button, bool panScan);
// The button's caption for the choice.
std::u16string PanScanCaption(bool panScan);

class TVideoOptionsForm : public TFrameDialogForm {
 public:
  TVideoOptionsForm(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // Writes the settings, and deletes the project copy when no encoding took it over.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // The lines of the kind (4: the page's), filled from the settings and the presets.
  void Build(int32_t kind, const std::u16string& projectFile, const std::u16string& outputFolder,
             const TEncoderPresets& presets);
  // What the controls hold.
  TEncoderChoice Choice();
  // The encoder string of the choice, logged.
  std::u16string BuildEncoderString(bool preview);
  // OK and Preview: build the string and start the encoder process; OK then closes.
  void StartEncoding(bool preview);
  void SaveSettings();

  // The reactions, also for tests.
  void PresetChanged();
  void QualityLevelChanged();
  void ModeChanged();
  void LockClicked();
  void SizeChanged(bool widthChanged);
  void ChoosePanScan(bool on);
  void OpenPanScanMenu();
  void Browse();

  int32_t Kind() const { return mKind; }
  bool IsPage() const { return mKind == kVideoHtml5; }
  bool EncodingStarted() const { return mStarted; }
  bool PanScan() const { return mPanScan; }
  double Aspect() const { return mAspect; }
  bool IsCustom();
  const TEncoderPresets& Presets() const { return mPresets; }
  TFrameOptionsList* OptionsList() const { return mList; }
  TOptionsProp* OutputProp() const { return mOutput; }
  TComboProp* PresetProp() const { return mPreset; }
  TComboProp* QualityProp() const { return mQuality; }
  TComboProp* FpsProp() const { return mFps; }
  TOptionsProp* PanScanProp() const { return mPanScanButton; }
  TOptionsProp* WidthProp() const { return mWidth; }
  TOptionsProp* HeightProp() const { return mHeight; }
  TOptionsProp* LockProp() const { return mLock; }
  TComboProp* CustomFpsProp() const { return mCustomFps; }
  TComboProp* ModeProp() const { return mMode; }
  TOptionsProp* QualityBoxProp() const { return mQualityBox; }
  TOptionsProp* BitRateProp() const { return mBitRate; }
  TOptionsProp* TwoPassProp() const { return mTwoPass; }
  TComboProp* AudioRateProp() const { return mAudioRate; }
  TComboProp* SampleRateProp() const { return mSampleRate; }
  TOptionsProp* PlayerWidthProp() const { return mPlayerWidth; }
  TOptionsProp* PlayerHeightProp() const { return mPlayerHeight; }
  TOptionsProp* ControlsProp() const { return mControls; }
  TOptionsProp* AutoPlayProp() const { return mAutoPlay; }
  TOptionsProp* LoopProp() const { return mLoop; }
  TOptionsProp* PreviewButtonProp() const { return mPreviewButton; }
  TOptionsProp* PreviewSecondsProp() const { return mPreviewSeconds; }
  TMenuDesc* PanScanMenu() const { return mPanScanMenu; }

  // The save dialog of Browse (filter, extension, proposed name): true with the chosen name.
  // Empty: the toolkit's save dialog.
  TVideoSaveDialog SaveDialog;

 protected:
  ~TVideoOptionsForm() override = default;

 private:
  void Localize();
  void BuildLines();
  void LoadSettings();
  void ShowCustomLines(bool custom);
  void UpdateModeControls();
  void SetSizeBoxes(int32_t width, int32_t height);
  std::u16string Setting(const std::u16string& key, const std::u16string& def) const;
  TOptionsProp* AddNumberEdit(TOptionsLine* line, const std::u16string& name, int32_t min, int32_t max);
  TOptionsProp* AddLabel(TOptionsLine* line, const std::u16string& text);
  void Listen(TOptionsProp* prop);
  int32_t BoxValue(TOptionsProp* prop, int32_t def);

  int32_t mKind = kVideoHD;
  std::u16string mProjectFile;
  std::u16string mOutputFolder;
  TEncoderPresets mPresets;
  bool mStarted = false;
  bool mPanScan = true;
  bool mFilling = false;  // the dialog itself fills the size boxes
  double mAspect = 16.0 / 9.0;

  TFrameOptionsList* mList = nullptr;
  TMenuDesc* mPanScanMenu = nullptr;
  std::vector<TOptionsLine*> mCustomLines;
  std::vector<TFrameControl*> mListened;
  TOptionsProp* mOutput = nullptr;
  TOptionsProp* mBrowse = nullptr;
  TComboProp* mPreset = nullptr;
  TComboProp* mQuality = nullptr;
  TComboProp* mFps = nullptr;
  TOptionsProp* mPanScanButton = nullptr;
  TOptionsProp* mWidth = nullptr;
  TOptionsProp* mHeight = nullptr;
  TOptionsProp* mLock = nullptr;
  TComboProp* mCustomFps = nullptr;
  TComboProp* mMode = nullptr;
  TOptionsProp* mQualityLabel = nullptr;
  TOptionsProp* mQualityBox = nullptr;
  TOptionsProp* mBitRateLabel = nullptr;
  TOptionsProp* mBitRate = nullptr;
  TOptionsProp* mTwoPass = nullptr;
  TComboProp* mAudioRate = nullptr;
  TComboProp* mSampleRate = nullptr;
  TOptionsProp* mPlayerWidth = nullptr;
  TOptionsProp* mPlayerHeight = nullptr;
  TOptionsProp* mControls = nullptr;
  TOptionsProp* mAutoPlay = nullptr;
  TOptionsProp* mLoop = nullptr;
  TOptionsProp* mPreviewButton = nullptr;
  TOptionsProp* mPreviewSeconds = nullptr;
};

// Makes the dialog's component in the host's root.
using TVideoOptionsCreator = std::function<TVideoOptionsForm*(TRootControl* root)>;
// Creates the dialog of the kind in a host window whose client area is the design size (at
// 96 dpi, scaled), centred on the screen; nil without a host-form factory. The caller holds the
// services.
TVideoOptionsForm* NewVideoOptionsDialog(const TVideoOptionsCreator& create, int32_t kind,
                                        const std::u16string& projectFile, const std::u16string& outputFolder,
                                        int32_t designWidth, int32_t designHeight, TRef<TFormServices>& services);
// Runs it modally over the owner and frees it.
void RunVideoOptionsDialog(TFormServices* owner, const TVideoOptionsCreator& create, int32_t kind,
                           const std::u16string& projectFile, const std::u16string& outputFolder, int32_t designWidth,
                           int32_t designHeight);

}  // namespace slm
