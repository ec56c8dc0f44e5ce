// The video-service options dialog: on its first page the user signs in to the video service and
// chooses the video's size, frame rate and pan and scan, whether the local file stays after the
// upload, and the file's name; Next tests the sign-in before the second page, where the video's
// title, description, category, tags and privacy are given. OK starts the editor's encoder process
// with the encoder string of kind 3 and hands it the password through its input, never on its
// command line; the encoder uploads the video after encoding it.
//
// The choices are remembered in the program settings, section "EncoderOptions_VideoService",
// whatever closes the dialog. With "RememberPass" the login is kept there and the password in the
// user's secret store (the desktop's Secret Service, or a file only the user may read): never in
// the settings or the log. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "publish/upload/VideoUploadDll.h"
#include "publish/video/SlmEncoderPresets.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"

namespace slm {

class TComboHelper;
class TFrameButton;
class TFrameCheckBox;
class TFrameEdit;
class TFrameImage;
class TFrameMemo;
class TFrameSpeedButton;
class TIniFile;
class TMenuDesc;

// The settings section.
extern const char16_t kServiceSettingsSection[];

// The remembered account: the login in the settings, the password in the user's secret store.
struct TServiceAccount {
  bool Remember = false;
  std::u16string Login;
  std::u16string Password;
};
// The file that keeps the password when no Secret Service runs ("video-service.secret" in the
// user's data folder).
std::u16string ServicePasswordFile();
// Reads the account: login and password only while "RememberPass" is on.
TServiceAccount RememberedServiceAccount(TIniFile* settings);
// Writes "RememberPass" and, with it on, the login and the password (to the secret store); with it
// off neither is kept and a password stored earlier is removed. A password an older version left
// in the settings goes in either case.
void RememberServiceAccount(TIniFile* settings, const TServiceAccount& account);

// Keeps the background panel of a highlighted edit.
class TBgTag : public TRefObject {
 public:
  explicit TBgTag(TFrameImage* panel) : Panel(panel) {}
  TFrameImage* Panel;

 protected:
  ~TBgTag() override = default;
};

// A push button showing one of its items, chosen from the list that drops from it.
struct TDropDown {
  TFrameButton* Button = nullptr;
  TComboHelper* Combo = nullptr;
  std::vector<std::u16string> Items;
  // -1 when the caption is no item.
  int32_t Index() const;
  std::u16string Text() const;
  // An index outside the items empties the caption.
  void SetIndex(int32_t index);
};

class TSlmVideoServiceOptionsFrame : public TFrameDialogForm {
 public:
  TSlmVideoServiceOptionsFrame(TFrameControl* host, bool fitToHost) : TFrameDialogForm(host, fitToHost) {}
  // Saves the settings, stops and releases the sign-in client, and deletes the project copy when
  // no encoding took it over.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;

  // Makes the controls and fills them from the presets and the settings; page 1 shows.
  void Build(const std::u16string& projectFile, const std::u16string& projectFolder, const TEncoderPresets& presets);

  // The buttons and reactions (also for tests).
  void NextClick();
  void BackClick();
  void OkClick();
  void PresetChanged();
  void SizeChanged(bool widthChanged);
  void LockClicked();
  void ChoosePanScan(bool on);
  void OpenPanScanMenu();
  void Browse();
  // 0 the service's home page, 1 its sign-up page.
  void LinkClick(int32_t link);
  void SaveSettings();

  // The encoder string's fields of the current choice (the password field stays empty).
  TEncoderParams EncoderParams();
  bool IsCustom() const;
  int32_t Page() const { return mPage; }
  double Aspect() const { return mAspect; }
  bool PanScan() const { return mPanScan; }
  bool EncodingStarted() const { return mStarted; }
  // The edit's or memo's highlight is on.
  bool Highlighted(TFrameControl* control);

  TFrameEdit* LoginEdit() const { return mLogin; }
  TFrameEdit* PasswordEdit() const { return mPassword; }
  TFrameCheckBox* RememberBox() const { return mRemember; }
  TDropDown& Presets() { return mPreset; }
  TDropDown& FpsList() { return mFps; }
  TDropDown& Categories() { return mCategory; }
  TDropDown& PrivacyList() { return mPrivacy; }
  TFrameButton* PanScanButton() const { return mPanScanButton; }
  TFrameCheckBox* KeepFileBox() const { return mKeepFile; }
  TFrameEdit* WidthEdit() const { return mWidth; }
  TFrameEdit* HeightEdit() const { return mHeight; }
  TFrameSpeedButton* LockButton() const { return mLock; }
  TFrameEdit* OutputEdit() const { return mOutput; }
  TFrameEdit* TitleEdit() const { return mTitle; }
  TFrameMemo* DescriptionMemo() const { return mDescription; }
  TFrameEdit* TagsEdit() const { return mTags; }
  TFrameButton* BackButton() const { return mBack; }
  TFrameButton* NextButton() const { return mNext; }
  TFrameButton* OkButton() const { return mOk; }
  TFrameButton* CancelButton() const { return mCancel; }
  TFrameCaption* Link(int32_t link) const { return mLinks[link]; }
  TMenuDesc* PanScanMenu() const { return mPanScanMenu; }
  TVideoUploadDll* Client() const { return mClient.Get(); }

  // Seams (tests): the error boxes (the text shown), the save dialog of Browse (filter, extension,
  // proposed name: true with the chosen name) and the links' opener. Empty: the frame message
  // box, the toolkit's save dialog and the desktop's allow-listed opener.
  std::function<void(const std::u16string& text)> ErrorBoxHook;
  std::function<bool(const std::u16string& filter, const std::u16string& ext, std::u16string& name)> SaveDialog;
  std::function<void(const std::u16string& address)> OpenLinkHook;

 protected:
  ~TSlmVideoServiceOptionsFrame() override = default;

 private:
  void CreateControls();
  void Localize();
  void LoadSettings();
  void ShowPage(int32_t page);
  void ShowError(const char16_t* key);
  // Renews the highlights of the fields when one is empty; true when all are filled.
  bool CheckRequired(const std::vector<TFrameControl*>& fields);
  void SetHighlight(TFrameControl* field, bool on);
  void SetSizeBoxes(int32_t width, int32_t height);
  void ChosenSize(int32_t& width, int32_t& height);
  std::u16string OutputName();
  std::u16string Setting(const std::u16string& key, const std::u16string& def) const;
  TFrameCaption* AddCaption(const std::u16string& text, bool bold = false);
  TFrameEdit* AddEdit();
  TFrameCheckBox* AddCheckBox(const std::u16string& text);
  void AddDropDown(TDropDown& list, const std::vector<std::u16string>& items);
  TFrameButton* AddButton(const std::u16string& caption, const char* name);
  void PlaceButtons();

  std::u16string mProjectFile;
  std::u16string mProjectFolder;
  TEncoderPresets mPresets;
  TVideoServiceSettings mService;
  TRef<TVideoUploadDll> mClient;
  bool mPanScan = true;
  double mAspect = 16.0 / 9.0;
  int32_t mPage = 1;
  bool mFilling = false;  // the dialog itself fills the size boxes
  bool mStarted = false;
  bool mBuilt = false;

  TFramePanel* mTop = nullptr;
  TFrameCaption* mTexts[4] = {nullptr, nullptr, nullptr, nullptr};
  TFrameCaption* mLinks[2] = {nullptr, nullptr};
  TFrameCaption* mGroupLogin = nullptr;
  TFrameCaption* mGroupVideo = nullptr;
  TFrameCaption* mGroupFile = nullptr;
  TFrameCaption* mGroupService = nullptr;
  TFrameCaption* mLoginLabel = nullptr;
  TFrameCaption* mPasswordLabel = nullptr;
  TFrameEdit* mLogin = nullptr;
  TFrameEdit* mPassword = nullptr;
  TFrameCheckBox* mRemember = nullptr;
  TDropDown mPreset;
  TDropDown mFps;
  TFrameButton* mPanScanButton = nullptr;
  TMenuDesc* mPanScanMenu = nullptr;
  TFrameCheckBox* mKeepFile = nullptr;
  TFrameCaption* mWidthLabel = nullptr;
  TFrameCaption* mHeightLabel = nullptr;
  TFrameEdit* mWidth = nullptr;
  TFrameEdit* mHeight = nullptr;
  TFrameSpeedButton* mLock = nullptr;
  TFrameEdit* mOutput = nullptr;
  TFrameSpeedButton* mBrowse = nullptr;
  TFrameCaption* mFieldLabels[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  TFrameEdit* mTitle = nullptr;
  TFrameMemo* mDescription = nullptr;
  TDropDown mCategory;
  TFrameEdit* mTags = nullptr;
  TDropDown mPrivacy;
  TFrameButton* mBack = nullptr;
  TFrameButton* mNext = nullptr;
  TFrameButton* mOk = nullptr;
  TFrameButton* mCancel = nullptr;
};

// Creates the dialog in a host window whose client area is 600 x 460 design pixels, centred on the
// screen; nil without a host-form factory. The caller holds the services.
TSlmVideoServiceOptionsFrame* NewVideoServiceOptionsDialog(const std::u16string& projectFile,
                                                           const std::u16string& projectFolder,
                                                           TRef<TFormServices>& services);
// Runs it modally over the owner and frees it; OK starts the encoder process.
void ShowVideoServiceOptions(TFormServices* owner, const std::u16string& projectFile, const std::u16string& projectFolder);

}  // namespace slm
