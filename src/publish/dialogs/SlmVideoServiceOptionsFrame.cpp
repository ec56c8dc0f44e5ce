/*
 * Runs a two-page dialog that collects a login, video format, output file and video details, then
 * starts an encoder process with them. Build fills the controls from the presets and stored
 * settings before page 1 is shown; events arrive in HandleEvent, which sends each to a small
 * handler. Next has to log in successfully before page 2 opens, and OK packs the controls into
 * encoder parameters, handing over the password separately. Two flags are shared by the handlers:
 * mBuilt, which is true between Build and Dispose, and mFilling, which marks text the code itself
 * is setting. Dispose stores the settings however the dialog was closed.
 */
#include "publish/dialogs/SlmVideoServiceOptionsFrame.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/controls/edits/kvSpinHelper.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/kvImage.h"
#include "platform/secrets/PlatformSecrets.h"
#include "publish/dialogs/SlmVideoOptionsForm.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {

// Loading, saving and deleting all use this section name, so changing it makes the settings
// already stored by users unreachable.
const char16_t kServiceSettingsSection[] = u"EncoderOptions_VideoService";

namespace {

// The design, in design pixels.
constexpr int32_t kDesignWidth = 600;
// The layout works in design pixels and converts them with Scale across and ScaleY down, so a new
// coordinate has to pass through one of these too.
constexpr int32_t kDesignHeight = 460;
constexpr int32_t kTopHeight = 410;
constexpr int32_t kEdgeMargin = 12;
constexpr int32_t kIndent = 24;
constexpr int32_t kRow = 25;
// The group constants are the tops of the headings, and a group's first row starts 22 below. Login
// rows thus start at 107 and 138 and end at 163, just above the video heading at 170; a taller row
// has to fit that gap.
constexpr int32_t kGroupLogin = 85;
constexpr int32_t kGroupVideo = 170;
constexpr int32_t kGroupFile = 350;
constexpr int32_t kLabelEnd = 108;
constexpr int32_t kFieldStart = 120;
constexpr int32_t kAccountWidth = 200;
constexpr int32_t kMemoHeight = 75;
// These are the limits of the custom size boxes: width 320 to 99999 and height 240 to 99999.
constexpr int32_t kLeastWidth = 320, kLeastHeight = 240, kMostSide = 99999;
constexpr TArgbColor kTopColor = 0xFFFAFAFA;
constexpr TArgbColor kHighlightColor = 0xFFFFF8BE;
constexpr char16_t kPasswordCircle = u'\u25CF';
// Store, lookup and clear must agree on this name. A different value would leave the passwords
// already kept under it unfound and uncleared.
constexpr char kSecretName[] = "video-service";
constexpr char kNextName[] = "btn_next";
constexpr char kBackName[] = "btn_back";
constexpr char kOkName[] = "btn_ok";

std::u16string ServiceText(const char16_t* key, const char16_t* def = u"") { return GetLangText(u"VideoOutput", key, def); }

// Reads "1" and "true" in any letter case as on; other text, including an empty value, is off.
// Flag writes just "1" or "0".
bool IsOn(const std::u16string& text) { return text == u"1" || LowerCaseW(text) == u"true"; }
std::u16string Flag(bool on) { return on ? u"1" : u"0"; }

std::u16string EditText(TFrameEdit* edit) { return edit ? edit->GetText() : std::u16string(); }

// A missing section or key is simply left alone. The item is freed only after it was detached, so
// the section never keeps a pointer to freed memory.
void DeleteSetting(TIniFile* settings, const char16_t* key) {
  TIniSection* section = settings->FindSection(kServiceSettingsSection);
  TIniItem* item = section ? section->FindKey(key) : nullptr;
  if (item != nullptr && item->Detach()) item->Free();
}

}  // namespace

// --- the remembered account -----------------------------------------------------------------------

std::u16string ServicePasswordFile() { return IncludeTrailingBackslashW(GetSlmProgram()->UserFolder) + u"video-service.secret"; }

// Login and password are returned only if the user chose to be remembered; otherwise the account
// is blank. When the secret lookup fails, the login still comes back with an empty password, so
// the user has just that one field to type.
TServiceAccount RememberedServiceAccount(TIniFile* settings) {
  TServiceAccount account;
  if (!settings) return account;
  account.Remember = IsOn(settings->ReadString(kServiceSettingsSection, u"RememberPass", u"0"));
  if (!account.Remember) return account;
  account.Login = settings->ReadString(kServiceSettingsSection, u"ServiceLogin", u"");
  std::string password;
  if (platform::LookupUserSecret(kSecretName, WideToUTF8(ServicePasswordFile()), password))
    account.Password = UTF8ToWide(password);
  return account;
}

// Splits the account between two stores: flag and login go to the settings, the password to the
// platform's secret store. Both must change together, or a later start could combine a login with
// another account's password.
void RememberServiceAccount(TIniFile* settings, const TServiceAccount& account) {
  if (!settings) return;
  // The settings never hold the password, also not in a form an older version wrote.
  DeleteSetting(settings, u"ServicePass");
  // Written before the early return below, so that switching the option off is itself remembered.
  settings->WriteString(kServiceSettingsSection, u"RememberPass", Flag(account.Remember));
  const std::string file = WideToUTF8(ServicePasswordFile());
  if (!account.Remember) {
    // Forgetting removes the login and the secret as well as the flag; nothing of the account
    // stays behind for a later dialog to load.
    DeleteSetting(settings, u"ServiceLogin");
    platform::ClearUserSecret(kSecretName, file);
    return;
  }
  settings->WriteString(kServiceSettingsSection, u"ServiceLogin", account.Login);
  // An emptied password field clears the old secret; otherwise the former password would return
  // beside the login just written. If storing fails, the login stays and the failure is only
  // logged, so closing the dialog is not held up.
  if (account.Password.empty()) {
    platform::ClearUserSecret(kSecretName, file);
  } else if (platform::StoreUserSecret(kSecretName, WideToUTF8(account.Password), file) == platform::TSecretPlace::None) {
    LogWrite("TSlmVideoServiceOptionsFrame: the password could not be kept");
  }
}

// --- drop-downs -------------------------------------------------------------------------------------

int32_t TDropDown::Index() const {
  const std::u16string shown = Text();
  if (shown.empty()) return -1;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == shown) return static_cast<int32_t>(i);
  return -1;
}

std::u16string TDropDown::Text() const { return Button ? Button->Caption()->Text : std::u16string(); }

// An index outside the list, such as -1, empties the caption, which Index then reports as -1
// again.
void TDropDown::SetIndex(int32_t index) {
  if (!Button) return;
  Button->Caption()->SetCaption(index >= 0 && index < static_cast<int32_t>(Items.size()) ? Items[static_cast<size_t>(index)]
                                                                                         : std::u16string());
}

// --- the dialog ------------------------------------------------------------------------------------

TFrameCaption* TSlmVideoServiceOptionsFrame::AddCaption(const std::u16string& text, bool bold) {
  TFrameCaption* caption = CreateFrameCaption(mTop->CreateChildFrame());
  caption->SetCaption(text);
  // Only the style part of the font is overridden here.
  if (bold) {
    TFontParams font;
    font.Style = kFontBold;
    caption->SetFontOverride(font, kFontPartStyle);
  }
  return caption;
}

TFrameEdit* TSlmVideoServiceOptionsFrame::AddEdit() {
  TFrameEdit* edit = CreateFrameEdit(mTop->CreateChildFrame(), nullptr);
  edit->SetAutoHeight(false);
  return edit;
}

// Width is not taken from the caption: AfterResize gives the box its bounds. The dialog also
// registers itself as click handler.
TFrameCheckBox* TSlmVideoServiceOptionsFrame::AddCheckBox(const std::u16string& text) {
  TFrameCheckBox* box = _AllocFrameCheckBox(mTop->CreateChildFrame(), nullptr);
  box->SetAutoSize(false);
  box->CaptionControl()->SetCaption(text);
  box->CaptionControl()->SetAlignment(kCaptionAlignLeft);
  box->Events()->AddHandler(kCtlClick, this);
  return box;
}

void TSlmVideoServiceOptionsFrame::AddDropDown(TDropDown& list, const std::vector<std::u16string>& items) {
  list.Button = AllocFrameButton(mTop->CreateChildFrame(), nullptr);
  list.Button->SetWidthFlags(0);
  list.Button->Caption()->SetAlignment(kCaptionAlignLeft);
  // The combo is attached to the root control, with the dialog itself as fallback when there is no
  // root.
  TFrameControl* root = GetRootControl(this);
  list.Combo = AttachComboToButton(root != nullptr ? root : static_cast<TFrameControl*>(this), list.Button, true);
  list.Items = items;
  list.Combo->AddItems(items);
  // The first item is chosen at the start, or nothing in an empty list. The change handler is
  // added afterwards, so this first choice does not reach HandleEvent.
  list.SetIndex(items.empty() ? -1 : 0);
  list.Button->Events()->AddHandler(kCtlChange, this);
}

TFrameButton* TSlmVideoServiceOptionsFrame::AddButton(const std::u16string& caption, const char* name) {
  return ButtonsPanel()->AddButton(caption, name, this);
}

// The order matters. Presets and service data come first because the controls take their items and
// link texts from them; the settings need finished controls; mBuilt is set last, so changes made
// while loading are ignored by HandleEvent and ShowPage runs once, at the end.
void TSlmVideoServiceOptionsFrame::Build(const std::u16string& projectFile, const std::u16string& projectFolder,
                                    const TEncoderPresets& presets) {
  // A presets file without its main section is broken data of the program itself.
  SLM_ASSERT(!presets.Loaded || presets.HasMain, "encoder-service.ini has no section main");
  mProjectFile = projectFile;
  mProjectFolder = projectFolder;
  mPresets = presets;
  mService = ProgramVideoServiceSettings();
  CreateControls();
  Localize();
  LoadSettings();
  mBuilt = true;
  ShowPage(1);
}

// Creates the controls of both pages at once on one panel; ShowPage later switches their
// visibility and AfterResize places them. Going back and forth therefore keeps what the user
// typed.
void TSlmVideoServiceOptionsFrame::CreateControls() {
  mTop = CreateFramePanel(ClientPanel()->CreateChildFrame(), nullptr);
  mTop->SetColor(kTopColor);
  for (int32_t i = 0; i < 4; ++i) {
    static const char16_t* const keys[4] = {u"YoutubeText1", u"YoutubeText2", u"YoutubeText3", u"YoutubeText4"};
    mTexts[i] = AddCaption(ServiceText(keys[i]));
  }
  // Both links show the same site name, yet lead to different addresses: LinkClick tells them
  // apart by their position in mLinks.
  for (TFrameCaption*& link : mLinks) {
    link = AddCaption(mService.SiteName);
    GetHyperlinkHelper(link)->SetLinkColor(true);
    link->Events()->AddHandler(kCtlClick, this);
  }
  mGroupLogin = AddCaption(ServiceText(u"GroupLogin", u"Account"), true);
  mLoginLabel = AddCaption(ServiceText(u"Login", u"Login"));
  mPasswordLabel = AddCaption(ServiceText(u"Password", u"Password"));
  mLogin = AddEdit();
  mPassword = AddEdit();
  mPassword->TextControl()->SetPasswordChar(kPasswordCircle);
  mRemember = AddCheckBox(ServiceText(u"RememberYoutubePass", u"Remember"));

  mGroupVideo = AddCaption(ServiceText(u"GroupVideo", u"Video"), true);
  std::vector<std::u16string> presets;
  for (const TEncoderPreset& preset : mPresets.Presets) presets.push_back(preset.Size);
  // The custom entry must stay last: IsCustom recognises it by its position, and the entries
  // before it have the same indexes as mPresets.Presets.
  presets.push_back(ServiceText(u"Custom", u"Custom"));
  AddDropDown(mPreset, presets);
  std::vector<std::u16string> rates;
  // The shown rate carries a "p", so "30" becomes "30p". LoadSettings adds the same letter when it
  // looks for the default rate.
  for (const std::u16string& fps : mPresets.Fps) rates.push_back(fps + u"p");
  AddDropDown(mFps, rates);
  mPanScanButton = AllocFrameButton(mTop->CreateChildFrame(), nullptr);
  mPanScanButton->SetWidthFlags(0);
  mPanScanButton->Events()->AddHandler(kCtlClick, this);
  mKeepFile = AddCheckBox(ServiceText(u"SaveYoutubeasFile", u"Keep the video file"));
  mWidthLabel = AddCaption(ServiceText(u"Width", u"Width"));
  mHeightLabel = AddCaption(ServiceText(u"Height", u"Height"));
  mWidth = AddEdit();
  mHeight = AddEdit();
  GetSpinHelper(mWidth, 2)->SetRange(kLeastWidth, kMostSide, true);
  GetSpinHelper(mHeight, 2)->SetRange(kLeastHeight, kMostSide, true);
  // The handlers sit on the inner text controls, so HandleEvent compares the sender with
  // TextControl() and not with the edit.
  mWidth->TextControl()->Events()->AddHandler(kCtlChange, this);
  mHeight->TextControl()->Events()->AddHandler(kCtlChange, this);
  const auto pictureButton = [this](const char16_t* picture) {
    TFrameSpeedButton* button = _AllocFrameSpeedButton(mTop->CreateChildFrame(), nullptr);
    button->Events()->AddHandler(kCtlClick, this);
    if (TImage* image = LoadImageFile(picture)) {
      auto* glyph = New<TFrameImage>(button->CreateChildFrame());
      glyph->SetImage(image, true, kImageSizeToImage, 255);
      glyph->HitAlpha = 256;  // the clicks are the button's
    }
    return button;
  };
  mLock = pictureButton(u"RES:TRACKLOCK.png");
  // As a toggle the lock changes its Down state by itself on a click, before LockClicked looks at
  // the boxes.
  mLock->Toggle = true;

  mGroupFile = AddCaption(ServiceText(u"GroupFN", u"Output file"), true);
  mOutput = AddEdit();
  mBrowse = pictureButton(u"RES:SAVEFILE.png");

  mGroupService = AddCaption(ServiceText(u"GroupYoutube", u"Video"), true);
  static const char16_t* const labels[5] = {u"Title", u"Description", u"Category", u"Tags", u"Privacy"};
  for (int32_t i = 0; i < 5; ++i) {
    mFieldLabels[i] = AddCaption(ServiceText(labels[i], labels[i]) + u":");
    mFieldLabels[i]->SetAlignment(kCaptionAlignRight);
  }
  mTitle = AddEdit();
  mDescription = New<TFrameMemo>(mTop->CreateChildFrame());
  mDescription->SetWordWrap(true);
  mDescription->AcceptTab = false;
  // An empty memo takes clicks (and the focus) only on a paragraph.
  mDescription->GetParagraph(0);
  std::vector<std::u16string> categories;
  // Adopt takes over the reference returned by the call, so the list is released when this
  // function ends.
  TRef<TStringList> names = TRef<TStringList>::Adopt(TVideoUploadDll::GetCategoryNames());
  for (int32_t i = 0; i < names->Count(); ++i) categories.push_back(names->GetString(i));
  AddDropDown(mCategory, categories);
  // Preselects the fourth category; with fewer than four names the caption would be empty. The
  // category is not among the stored settings, so each new dialog starts from this choice.
  mCategory.SetIndex(3);
  mTags = AddEdit();
  // The order is fixed: EncoderParams treats index 1 as private, and the settings store the index,
  // not the text.
  AddDropDown(mPrivacy, {ServiceText(u"Privacy1", u"Public"), ServiceText(u"Privacy2", u"Private")});

  mBack = AddButton(ServiceText(u"BtnBk", u"< Back"), kBackName);
  mNext = AddButton(ServiceText(u"BtnFwd", u"Next >"), kNextName);
  mOk = AddButton(CommonLanguageText("BtnOk", u"OK"), kOkName);
  mCancel = AddButton(CommonLanguageText("BtnCancel", u"Cancel"), kCancelButtonName);
  mCancel->SetCancel(true);
}

void TSlmVideoServiceOptionsFrame::Localize() {
  if (Services()) Services()->SetCaption(ServiceText(u"YoutubeFormCaption", u"Video for a Video Service"));
}

// The default also serves when the program has no settings file, so callers need no check of their
// own.
std::u16string TSlmVideoServiceOptionsFrame::Setting(const std::u16string& key, const std::u16string& def) const {
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  return ini ? ini->ReadString(kServiceSettingsSection, key, def) : def;
}

// A stored value wins over the presets file's default, which wins over the fixed fallback. The
// login page's values come from the remembered account, while title and tags are set anew each
// time and are not stored.
void TSlmVideoServiceOptionsFrame::LoadSettings() {
  const TEncoderPresets& p = mPresets;
  mOutput->SetText(DefaultVideoOutputName(mProjectFolder, mProjectFile, p.Ext, ProgramOutputPlaces()));
  const int32_t count = static_cast<int32_t>(mPreset.Items.size());
  const int32_t defPreset = EncoderNumber(p.Default(u"SzPres"), 0);
  int32_t preset = EncoderNumber(Setting(u"PresetIdx", u""), defPreset);
  // The preset list can be shorter than when the index was stored. With three presets and the
  // custom entry the valid range is 0 to 3, so a stored 5 falls back to the default.
  if (preset < 0 || preset >= count) preset = defPreset;
  // Stays -1, an empty caption, if the list does not contain the default rate.
  int32_t defFps = -1;
  for (size_t i = 0; i < mFps.Items.size(); ++i)
    if (mFps.Items[i] == p.Default(u"FPS") + u"p") defFps = static_cast<int32_t>(i);
  // A stored index outside its list leaves the caption empty.
  mFps.SetIndex(EncoderNumber(Setting(u"FPSIdx", u""), defFps));
  mPrivacy.SetIndex(EncoderNumber(Setting(u"PrivacyIdx", u""), EncoderNumber(p.Default(u"PrivacyIdx"), 0)));
  mPanScan = IsOn(Setting(u"PanScan", p.Default(u"PanScan", u"1")));
  ChoosePanScan(mPanScan);
  // The lock has to be set before PresetChanged below, which takes over the preset's ratio only
  // while the lock is down.
  mLock->SetDown(IsOn(Setting(u"SizeLock", p.Default(u"SizeLock", u"1"))));
  mKeepFile->SetChecked(IsOn(Setting(u"DoNotDeleteFileAfterUpload", u"0")));
  std::u16string w, h;
  SplitSizeText(p.Default(u"Sz"), w, h);
  mFilling = true;
  // The stored numbers matter only for a custom size: for a named preset, PresetChanged soon
  // replaces them with the preset's own.
  mWidth->SetText(Setting(u"Width", w));
  mHeight->SetText(Setting(u"Height", h));
  mPreset.SetIndex(preset);
  mFilling = false;
  const TServiceAccount account = RememberedServiceAccount(GetSlmProgram()->GetIniFile());
  mRemember->SetChecked(account.Remember);
  if (account.Remember) {
    mLogin->SetText(account.Login);
    mPassword->SetText(account.Password);
  }
  mTitle->SetText(ChangeFileExtW(ExtractFileNameW(mProjectFile), u""));
  mTags->SetText(u"slideshow slidemill");
  PresetChanged();
  // PresetChanged sets no ratio for a custom size, so it is taken from the restored boxes. A
  // height of 0 or unreadable text is skipped to avoid dividing by zero.
  if (IsCustom()) {
    const int32_t bh = EncoderNumber(mHeight->GetText(), 0);
    if (bh > 0) mAspect = double(EncoderNumber(mWidth->GetText(), 0)) / bh;
  }
}

void TSlmVideoServiceOptionsFrame::SaveSettings() {
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  // Before Build has finished, the controls do not yet hold the user's values, and saving them
  // would overwrite good settings.
  if (!ini || !mBuilt) return;
  const auto put = [&](const char16_t* key, const std::u16string& value) { ini->WriteString(kServiceSettingsSection, key, value); };
  put(u"PresetIdx", IntToStrW(mPreset.Index()));
  put(u"FPSIdx", IntToStrW(mFps.Index()));
  put(u"PanScan", Flag(mPanScan));
  put(u"SizeLock", Flag(mLock->Down));
  put(u"Width", mWidth->GetText());
  put(u"Height", mHeight->GetText());
  put(u"PrivacyIdx", IntToStrW(mPrivacy.Index()));
  put(u"DoNotDeleteFileAfterUpload", Flag(mKeepFile->IsChecked()));
  RememberServiceAccount(ini, TServiceAccount{mRemember->IsChecked(), EditText(mLogin), EditText(mPassword)});
}

// Runs on Cancel as well as OK, so choices and the account are kept in both cases. Saving comes
// first, while the controls still exist; clearing mBuilt then stops a second save and further
// change handling.
void TSlmVideoServiceOptionsFrame::Dispose() {
  if (mBuilt) SaveSettings();
  mBuilt = false;
  if (mClient) {
    // The upload client is told to stop before the dialog drops its reference.
    mClient->Stop();
    mClient = nullptr;
  }
  if (mPanScanMenu) {
    mPanScanMenu->Free();
    mPanScanMenu = nullptr;
  }
  // After a successful start the encoder process works from the project file, so it is deleted
  // only when none was started.
  if (!mStarted) DeleteUnusedProjectCopy(mProjectFile);
  TFrameDialogForm::Dispose();
}

// With three presets the list has four items and custom is index 3. An empty caption gives -1 and
// counts as not custom.
bool TSlmVideoServiceOptionsFrame::IsCustom() const {
  return mPreset.Index() == static_cast<int32_t>(mPreset.Items.size()) - 1;
}

void TSlmVideoServiceOptionsFrame::SetSizeBoxes(int32_t width, int32_t height) {
  // The former flag is put back instead of false, so a caller that is itself filling the boxes
  // stays protected.
  const bool filling = mFilling;
  mFilling = true;
  mWidth->SetText(IntToStrW(width));
  mHeight->SetText(IntToStrW(height));
  mFilling = filling;
}

void TSlmVideoServiceOptionsFrame::ChosenSize(int32_t& width, int32_t& height) {
  // Full HD is the starting value and remains the answer when no preset is chosen.
  width = 1920;
  height = 1080;
  if (IsCustom()) {
    ParseSize(mWidth->GetText(), mHeight->GetText(), width, height);
    return;
  }
  const int32_t index = mPreset.Index();
  if (index >= 0 && index < static_cast<int32_t>(mPresets.Presets.size()))
    SizeOfText(mPresets.Presets[static_cast<size_t>(index)].Size, width, height);
}

// A named preset overwrites the size boxes, so switching to custom afterwards starts from that
// size. Choosing custom leaves the boxes and the ratio as they are.
void TSlmVideoServiceOptionsFrame::PresetChanged() {
  if (!IsCustom()) {
    int32_t w = 1920, h = 1080;
    ChosenSize(w, h);
    if (mLock->Down && h > 0) mAspect = double(w) / h;
    SetSizeBoxes(w, h);
  }
  // The size boxes and lock are visible only for a custom size, so the page is shown again. While
  // loading this is left to Build.
  if (mBuilt) ShowPage(mPage);
}

// Keeps the locked ratio by computing the other box. With 1920 x 1080 the ratio is about 1.778, so
// a typed width of 1280 gives height 720, and a typed height of 500 gives width 889. An empty or
// zero box changes nothing, which lets the user clear it and type again.
void TSlmVideoServiceOptionsFrame::SizeChanged(bool widthChanged) {
  if (mFilling || !mLock->Down || mAspect <= 0) return;
  // Without the flag the new text would come back as a change of the other box. A width of 1281
  // gives height 721, which would in turn rewrite the width to 1282 while the user types.
  mFilling = true;
  if (widthChanged) {
    const int32_t w = EncoderNumber(mWidth->GetText(), 0);
    if (w > 0) mHeight->SetText(IntToStrW(RoundHalfEven(w / mAspect)));
  } else {
    const int32_t h = EncoderNumber(mHeight->GetText(), 0);
    if (h > 0) mWidth->SetText(IntToStrW(RoundHalfEven(h * mAspect)));
  }
  mFilling = false;
}

void TSlmVideoServiceOptionsFrame::LockClicked() {
  // The toggle changed itself: the ratio comes from the boxes.
  const int32_t h = EncoderNumber(mHeight->GetText(), 0);
  // Computed for both directions of the toggle. An unreadable width gives ratio 0, which
  // SizeChanged takes as no ratio.
  if (h > 0) mAspect = double(EncoderNumber(mWidth->GetText(), 0)) / h;
}

void TSlmVideoServiceOptionsFrame::ChoosePanScan(bool on) {
  mPanScan = on;
  // The choice lives in mPanScan; the caption only shows it, so both are changed together here.
  if (mPanScanButton) mPanScanButton->Caption()->SetCaption(PanScanCaption(on));
}

void TSlmVideoServiceOptionsFrame::OpenPanScanMenu() { PopupPanScanMenu(mPanScanMenu, this, mPanScanButton, mPanScan); }

std::u16string TSlmVideoServiceOptionsFrame::OutputName() {
  return CheckedVideoOutputName(EditText(mOutput), mProjectFolder, mProjectFile, mPresets.Ext, ProgramOutputPlaces());
}

void TSlmVideoServiceOptionsFrame::Browse() {
  std::u16string name = EditText(mOutput);
  // An emptied field opens the file dialog with the default name. The field is changed only if the
  // user confirms a name.
  if (name.empty()) name = DefaultVideoOutputName(mProjectFolder, mProjectFile, mPresets.Ext, ProgramOutputPlaces());
  if (AskVideoOutputName(this, mPresets.ExtOrMp4(), name, SaveDialog)) mOutput->SetText(name);
}

void TSlmVideoServiceOptionsFrame::LinkClick(int32_t link) {
  const std::u16string address = link == 0 ? mService.SiteAddress : mService.SignUpAddress;
  if (address.empty()) return;
  // A set hook replaces the shell call entirely, as ErrorBoxHook does for the message box.
  if (OpenLinkHook) {
    OpenLinkHook(address);
    return;
  }
  ShellExec(nullptr, u"open", address, u"", u"", 1);
}

void TSlmVideoServiceOptionsFrame::ShowError(const char16_t* key) {
  // The key doubles as default text, so a missing translation still shows something.
  const std::u16string text = ServiceText(key, key);
  if (ErrorBoxHook) {
    ErrorBoxHook(text);
    return;
  }
  FrameMessageDlg(Services(), text, GetLangText(u"Messages", u"Caption_Error", u"Error"),
                  {GetLangText(u"Messages", u"Button_OK", u"OK")}, GetDialogIconImage(kDlgIconError), 0, 0);
}

// Reads back the marks of SetHighlight, which differ by control: for a memo the tag's presence is
// the mark, while an edit keeps its tag and panel and only the panel's colour tells.
bool TSlmVideoServiceOptionsFrame::Highlighted(TFrameControl* control) {
  if (auto* memo = dynamic_cast<TFrameMemo*>(control)) {
    auto* tag = memo->FindTag<TBgTag>();
    return tag != nullptr && tag->Panel == nullptr;  // the memo's own background is the mark
  }
  auto* tag = control ? control->FindTag<TBgTag>() : nullptr;
  return tag != nullptr && tag->Panel != nullptr && tag->Panel->Background != 0;
}

void TSlmVideoServiceOptionsFrame::SetHighlight(TFrameControl* field, bool on) {
  if (auto* memo = dynamic_cast<TFrameMemo*>(field)) {
    TControlStyles* styles = memo->GetStyles();
    // Switching off needs the normal window colour again, with white if there are no styles.
    memo->SetBackgroundColor(on ? kHighlightColor : (styles ? styles->WindowColor : 0xFFFFFFFF));
    auto* tag = memo->FindTag<TBgTag>();
    if (on && !tag) memo->TagList()->Add(New<TBgTag>(nullptr));
    if (!on && tag) {
      memo->TagList()->Remove(tag);
      tag->Free();
    }
    return;
  }
  auto* edit = dynamic_cast<TFrameEdit*>(field);
  if (!edit) return;
  auto* tag = edit->FindTag<TBgTag>();
  if (!tag) {
    // An edit that was never marked needs no panel just to be cleared.
    if (!on) return;
    // Behind the text, inside the box.
    auto* panel = New<TFrameImage>(edit->Frame()->InsertFrameBefore(edit->TextControl()->Frame()));
    // As with the button pictures, the panel must not take the clicks meant for the control around
    // it.
    panel->HitAlpha = 256;
    tag = New<TBgTag>(panel);
    edit->TagList()->Add(tag);
  }
  tag->Panel->SetBounds(edit->Layout().InnerRect);
  // Background 0 hides the panel but keeps it for the next failed check.
  tag->Panel->SetBackground(on ? kHighlightColor : 0);
}

// If at least one field is empty, all of them are updated, so a field filled since the last
// attempt loses its mark while the missing ones get theirs.
bool TSlmVideoServiceOptionsFrame::CheckRequired(const std::vector<TFrameControl*>& fields) {
  const auto empty = [](TFrameControl* field) {
    if (auto* memo = dynamic_cast<TFrameMemo*>(field)) return memo->GetText().empty();
    return EditText(dynamic_cast<TFrameEdit*>(field)).empty();
  };
  if (std::none_of(fields.begin(), fields.end(), empty)) return true;
  for (TFrameControl* field : fields) SetHighlight(field, empty(field));
  return false;
}

// Page 2 is reached only through a successful login. Empty fields are caught first, without
// contacting the service.
void TSlmVideoServiceOptionsFrame::NextClick() {
  if (!CheckRequired({mLogin, mPassword})) {
    ShowError(u"MessageBoxNoLogin");
    return;
  }
  // Created on the first attempt and used again for later ones; the job below is set each time, so
  // a corrected password takes effect.
  if (!mClient) {
    mClient = MakeRef<TVideoUploadDll>(mService);
    mClient->OpenInternet(false);
  }
  // Only login and password are filled in, since this job just tests the account. The real video
  // details go to the encoder process in OkClick.
  mClient->SetJob(EditText(mLogin), EditText(mPassword), 0, nullptr, u"", u"", u"", u"", u"");
  // The test blocks the dialog while it runs.
  if (!mClient->Login()) {
    ShowError(u"MessageBoxLoginWrong");
    return;
  }
  ShowPage(2);
}

void TSlmVideoServiceOptionsFrame::BackClick() { ShowPage(1); }

// Collects the controls and presets into one record. The password is deliberately absent from it,
// because the record becomes a string; OkClick passes the password as a separate argument.
TEncoderParams TSlmVideoServiceOptionsFrame::EncoderParams() {
  TEncoderParams p;
  p.ProjectFile = mProjectFile;
  p.Kind = kVideoService;
  p.OutputFile = OutputName();
  p.Login = EditText(mLogin);
  p.Title = EditText(mTitle);
  p.Description = mDescription->GetText();
  p.Keywords = EditText(mTags);
  p.Category = mCategory.Text();
  ChosenSize(p.Width, p.Height);
  p.AudioCodec = mPresets.CodecA;
  p.VideoCodec = mPresets.CodecV;
  p.VideoRate = QualityRateValue(EncoderNumber(mPresets.Default(u"Quality"), 100), mPresets.QualityLo, mPresets.QualityHi);
  p.Fps = FpsFromText(mFps.Text());
  // The first listed rate is used, or 192 for an empty list; the sample rate below falls back to
  // 44100 in the same way.
  p.AudioBitRate = EncoderNumber(mPresets.AudioRates.empty() ? u"" : mPresets.AudioRates.front(), 192);
  p.SampleRate = EncoderNumber(mPresets.SampleRates.empty() ? u"" : mPresets.SampleRates.front(), 44100);
  p.PreviewSeconds = 0;
  // Each choice sets its own bit, and quality mode is set in every case. Two of the flag names
  // have a double meaning: here they stand for a private video and for keeping the file.
  p.Flags = (mPresets.CorrRGB ? kEncColorCorrection : 0) | (mPanScan ? kEncPanScan : 0) | kEncQualityMode |
            (mPrivacy.Index() == 1 ? kEncPrivateOrControls : 0) | (mKeepFile->IsChecked() ? kEncKeepOrAutoPlay : 0);
  p.CmdLine = mPresets.CmdLine;
  // For a 1280 by 720 video this reads "[1280x720]".
  p.Summary = u"[" + IntToStrW(p.Width) + u"x" + IntToStrW(p.Height) + u"]";
  return p;
}

void TSlmVideoServiceOptionsFrame::OkClick() {
  if (!CheckRequired({mTitle, mDescription})) {
    ShowError(u"MessageBoxNoTitle");
    return;
  }
  const TEncoderParams params = EncoderParams();
  // mStarted is set only on success. The form closes either way, and after a failed start Dispose
  // deletes the unused project copy.
  if (StartEncoderProcessWithPassword(JoinEncoderString(params), EditText(mPassword))) mStarted = true;
  if (Services()) Services()->CloseForm(true);
}

// Switches between the pages by visibility alone. Headings, links and the output file are not
// listed, as they belong to both pages, and Back is only disabled on page 1 so that it keeps its
// place.
void TSlmVideoServiceOptionsFrame::ShowPage(int32_t page) {
  mPage = page;
  const bool first = page == 1;
  const bool custom = IsCustom();
  for (TFrameControl* c : std::initializer_list<TFrameControl*>{mGroupLogin, mLoginLabel, mPasswordLabel, mLogin, mPassword,
                                                                mRemember, mGroupVideo, mPreset.Button, mFps.Button,
                                                                mPanScanButton, mKeepFile})
    c->SetVisible(first);
  for (TFrameControl* c : std::initializer_list<TFrameControl*>{mWidthLabel, mHeightLabel, mWidth, mHeight, mLock})
    c->SetVisible(first && custom);
  for (TFrameControl* c : std::initializer_list<TFrameControl*>{mGroupService, mTitle, mDescription, mCategory.Button,
                                                                mTags, mPrivacy.Button})
    c->SetVisible(!first);
  for (TFrameCaption* label : mFieldLabels) label->SetVisible(!first);
  mBack->SetEnabled(!first);
  mNext->SetVisible(first);
  // Next and OK are never visible together, and the visible one is made the default button.
  mOk->SetVisible(!first);
  (first ? mNext : mOk)->SetDefault(true);
  // The layout must follow the visibility change, because PlaceButtons moves whichever of Next and
  // OK is visible.
  AfterResize();
}

void TSlmVideoServiceOptionsFrame::PlaceButtons() {
  // Cancel is created last, so its presence means that the other buttons exist too; a resize can
  // arrive earlier.
  if (!mCancel) return;
  ButtonsPanel()->LayoutButtons();
  // Cancel at the edge, OK or Next beside it, Back beside them.
  TRect slot;
  // The slot of OK is used for both pages: on page 1 Next is moved into it, so the main button
  // stays in the same spot when the page changes.
  mOk->GetBoundsRect(slot);
  (mOk->IsVisible() ? mOk : mNext)->SetBounds(slot);
  const int32_t spacing = ButtonsPanel()->Spacing;
  mBack->SetBounds(TRect{slot.Left - spacing - mBack->Width(), slot.Top, slot.Left - spacing, slot.Bottom});
}

void TSlmVideoServiceOptionsFrame::AfterResize() {
  TFrameDialogForm::AfterResize();
  PlaceButtons();
  TFramePanel* client = ClientPanel();
  if (!mTop || !client) return;
  const int32_t w = client->Width();
  mTop->SetBounds(TRect{0, 0, w, std::min(client->Height(), ScaleY(kTopHeight))});
  const int32_t m = Scale(kEdgeMargin), indent = Scale(kIndent), row = ScaleY(kRow), right = w - m;
  const auto at = [&](TFrameControl* c, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The right edge is never left of the left one, so a very narrow window gives empty controls
    // instead of reversed rectangles.
    c->SetBounds(TRect{x, y, std::max(x, x + width), y + height});
  };
  const auto line = [&](TFrameCaption* c) { return std::max(c->GetPreferredHeight(0), 1); };
  // The heading texts and the links, each line's pieces one after another.
  const TFrameCaption* rows[2][2] = {{mTexts[0], mTexts[1]}, {mTexts[2], mTexts[3]}};
  for (int32_t r = 0; r < 2; ++r) {
    const int32_t y = m + r * (row + ScaleY(6));
    int32_t x = m;
    TFrameCaption* pieces[3] = {const_cast<TFrameCaption*>(rows[r][0]), mLinks[r], const_cast<TFrameCaption*>(rows[r][1])};
    for (int32_t i = 0; i < 3; ++i) {
      TFrameCaption* piece = pieces[i];
      const int32_t width = piece->GetPreferredWidth();
      // A piece is cut off at the right margin, and one that starts beyond it gets width 0.
      at(piece, x, y, std::min(width, std::max(right - x, 0)), line(piece));
      // A blank between words; none before the punctuation that follows a link.
      const std::u16string& next = i < 2 ? pieces[i + 1]->Text : std::u16string();
      const bool word = !next.empty() && std::u16string(u".,:;!?)").find(next[0]) == std::u16string::npos;
      // The position advances by the full text width. A link followed by "." gets no gap, one
      // followed by a word gets 4 scaled pixels, and an empty piece adds nothing.
      x += width + (!piece->Text.empty() && word ? Scale(4) : 0);
    }
  }
  const auto group = [&](TFrameCaption* c, int32_t y) { at(c, m, ScaleY(y), right - m, line(c)); };
  const auto label = [&](TFrameCaption* c, int32_t x, int32_t y, int32_t width) {
    at(c, x, y + (row - line(c)) / 2, width, line(c));
  };
  group(mGroupLogin, kGroupLogin);
  // Shares its place with the login heading, as the two are never visible on the same page.
  group(mGroupService, kGroupLogin);
  group(mGroupVideo, kGroupVideo);
  group(mGroupFile, kGroupFile);
  const int32_t field = Scale(kFieldStart), account = Scale(kAccountWidth);
  // Page 1: the account.
  int32_t y = ScaleY(kGroupLogin + 22);
  label(mLoginLabel, indent, y, field - indent);
  at(mLogin, field, y, account, row);
  y += row + ScaleY(6);
  label(mPasswordLabel, indent, y, field - indent);
  at(mPassword, field, y, account, row);
  at(mRemember, field + account + Scale(16), y, right - (field + account + Scale(16)), row);
  // The video.
  y = ScaleY(kGroupVideo + 22);
  at(mPreset.Button, indent, y, Scale(200), row);
  at(mFps.Button, indent + Scale(210), y, Scale(90), row);
  at(mPanScanButton, indent + Scale(310), y, right - (indent + Scale(310)), row);
  // The size row keeps its space even while a named preset hides it, so the check box below does
  // not jump.
  y += row + ScaleY(8);
  label(mWidthLabel, indent, y, Scale(56));
  at(mWidth, indent + Scale(60), y, Scale(80), row);
  at(mLock, indent + Scale(148), y, row, row);
  label(mHeightLabel, indent + Scale(184), y, Scale(56));
  at(mHeight, indent + Scale(244), y, Scale(80), row);
  y += row + ScaleY(8);
  at(mKeepFile, indent, y, right - indent, row);
  // Page 2: labels end at 108, fields run from 120 to the margin.
  const int32_t labelEnd = Scale(kLabelEnd), gap = ScaleY(7);
  // In design pixels the fields start at 107, 139, 221, 253 and 285 and the last ends at 310,
  // clear of the file heading at 350. The tall memo accounts for the larger step.
  y = ScaleY(kGroupLogin + 22);
  TFrameControl* fields[5] = {mTitle, mDescription, mCategory.Button, mTags, mPrivacy.Button};
  for (int32_t i = 0; i < 5; ++i) {
    const int32_t height = i == 1 ? ScaleY(kMemoHeight) : row;
    // The memo's label stands at the top of its field; the others are centred on their row.
    at(mFieldLabels[i], indent, y + (i == 1 ? 0 : (row - line(mFieldLabels[i])) / 2), labelEnd - indent, line(mFieldLabels[i]));
    at(fields[i], field, y, right - field, height);
    y += height + gap;
  }
  // Both pages: the file.
  y = ScaleY(kGroupFile + 22);
  at(mOutput, indent, y, right - row - Scale(6) - indent, row);
  at(mBrowse, right - row, y, row, row);
  // The pictures in their buttons, and the highlights in their edits.
  for (TFrameSpeedButton* button : {mLock, mBrowse})
    for (TDrawFrame* frame = button->Frame()->FirstChild(); frame != nullptr; frame = frame->NextSibling())
      if (auto* glyph = dynamic_cast<TFrameImage*>(frame->Handler()))
        glyph->SetPosition((button->Width() - glyph->Width()) / 2, (button->Height() - glyph->Height()) / 2);
  // These are the edits that CheckRequired can mark. The memo needs no entry because it paints its
  // own background.
  for (TFrameEdit* edit : {mLogin, mPassword, mTitle})
    if (auto* tag = edit->FindTag<TBgTag>()) tag->Panel->SetBounds(edit->Layout().InnerRect);
}

void TSlmVideoServiceOptionsFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Changes are followed only when the user made them: mBuilt excludes loading, mFilling excludes
  // text set by the code. Other drop-downs need no reaction, as their captions are read when
  // needed.
  if (code == kCtlChange && mBuilt && !mFilling) {
    if (sender == mPreset.Button) PresetChanged();
    else if (mWidth && sender == mWidth->TextControl()) SizeChanged(true);
    else if (mHeight && sender == mHeight->TextControl()) SizeChanged(false);
  }
  if (code == kMenuChosen && mPanScanMenu && sender == mPanScanMenu) {
    // The menu's first entry means on; another result means off.
    ChoosePanScan(mPanScanMenu->ChosenIndex() == 0);
    return;
  }
  if (code == kCtlClick && sender != nullptr) {
    if (sender == mLinks[0]) LinkClick(0);
    else if (sender == mLinks[1]) LinkClick(1);
    else if (sender == mPanScanButton) OpenPanScanMenu();
    else if (sender == mLock) LockClicked();
    else if (sender == mBrowse) Browse();
    else if (sender == mNext) NextClick();
    else if (sender == mBack) BackClick();
    else if (sender == mOk) OkClick();
  }
  // Events without a branch above, such as a click on Cancel, are left to the base dialog.
  TFrameDialogForm::HandleEvent(sender, code, param);
}

TSlmVideoServiceOptionsFrame* NewVideoServiceOptionsDialog(const std::u16string& projectFile,
                                                           const std::u16string& projectFolder,
                                                           TRef<TFormServices>& services) {
  TFormServices* made = nullptr;
  TObject* object = AllocHostForm(
      made,
      [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmVideoServiceOptionsFrame>(root, true, true);
      },
      kHostDialog);
  // Adopted before the check, so the host is released by its reference even if the dialog could
  // not be created.
  services = TRef<TFormServices>::Adopt(made);
  auto* dialog = dynamic_cast<TSlmVideoServiceOptionsFrame*>(object);
  if (dialog == nullptr || !services) return nullptr;
  // Built before it is sized, so the controls exist when the size is set and the layout can place
  // them.
  dialog->Build(projectFile, projectFolder, LoadEncoderPresets(EncoderPresetsFile(kVideoService)));
  const int32_t width = dialog->Scale(kDesignWidth);
  dialog->SetSize(width, 1);
  SetDialogClientSize(dialog, services.Get(), width, dialog->ScaleY(kDesignHeight));
  services->CenterOn(TRect{});
  return dialog;
}

void ShowVideoServiceOptions(TFormServices* owner, const std::u16string& projectFile, const std::u16string& projectFolder) {
  TRef<TFormServices> services;
  TSlmVideoServiceOptionsFrame* dialog = NewVideoServiceOptionsDialog(projectFile, projectFolder, services);
  if (dialog == nullptr) {
    // No dialog exists whose Dispose could delete the project copy, so it is done here.
    DeleteUnusedProjectCopy(projectFile);
    return;
  }
  // The extra reference keeps the dialog object alive until ShowModal has returned. Declared after
  // services, it is released before them.
  TRef<TSlmVideoServiceOptionsFrame> keep = TRef<TSlmVideoServiceOptionsFrame>::Share(dialog);
  services->ShowModal(owner);
}

}  // namespace slm
