/*
 * Holds the question form for videos that are to be converted or swapped for a converted copy.
 * AddVideo sorts each file into one of two sets of lists, and the wording, the OK caption and the
 * enabled controls follow from what those lists hold. The radios and the browse button write their
 * choice to the project's options and show the resulting folder in EditFolder. BtnOkClick then
 * reads that field, not the options, to build the targets and start the conversions. The lists
 * stay filled after closing, so the caller must read its results before Dispose clears them.
 */
#include "editor/objecteditor/dialogs/UnitConvertVideo.h"

#include <algorithm>
#include <utility>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/controls/forms/SimpleDialog.h"
#include "editor/filebrowser/dialogs/OpenFolderDialog.h"
#include "foundation/app/kvEvents.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "media/tasks/kvConvertUtils.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

namespace {

constexpr uint16_t kKeyEscape = 27;
constexpr char16_t kSection[] = u"FormConvertVideo";
constexpr char16_t kUserFolderOption[] = u"::opt_videoconvert_userfolder:0";
constexpr char16_t kFolderOption[] = u"::opt_videoconvertfolder:";

// Tags of the clicks the form handles.
enum : int32_t { kTagOk = 1, kTagCancel, kTagBrowse, kTagNear, kTagFolder };

std::u16string Text(const char16_t* key, const char16_t* fallback) { return GetLangText(kSection, key, fallback); }

// One handler object serves every control of the form: the tag given at registration, not the
// sender, tells which control fired. It borrows the form pointer; the form creates it in its
// constructor and frees it in Dispose.
class TConvertVideoClicks : public TEventHandler {
 public:
  explicit TConvertVideoClicks(TFormAskConvertVideo* form) : mForm(form) {}
  void HandleEvent(TObject*, int32_t tag, void*) override {
    switch (tag) {
      case kTagOk: mForm->BtnOkClick(); break;
      case kTagCancel: mForm->ModalResult = mrCancel; break;
      case kTagBrowse: mForm->BtnBrowseClick(); break;
      // A radio that becomes checked (by click, key or focus); the one cleared beside it is not.
      case kTagNear:
        if (mForm->RadioButtonNear->Checked) mForm->RadioClick(mForm->RadioButtonNear);
        break;
      case kTagFolder:
        if (mForm->RadioButtonFolder->Checked) mForm->RadioClick(mForm->RadioButtonFolder);
        break;
      default: break;
    }
  }

 protected:
  ~TConvertVideoClicks() override = default;

 private:
  TFormAskConvertVideo* mForm;
};

// Auto size goes off before the bounds are set, so that the designed rectangle holds however long
// the translated caption is.
TFrameRadioButton* AddRadio(TRootControl* root, const std::u16string& caption, const TRect& bounds) {
  TFrameRadioButton* radio = _AllocFrameRadioButton(root->CreateChildFrame(), nullptr);
  radio->CaptionControl()->SetCaption(caption);
  radio->SetAutoSize(false);
  radio->SetTabStop(true);
  radio->SetBounds(bounds);
  return radio;
}

// The folder of a file without its trailing separator.
std::u16string FolderOf(const std::u16string& fileName) { return ExtractFilePathW(fileName, false); }

}  // namespace

TFormAskConvertVideo::TFormAskConvertVideo(TSlmProject* project) : TProjectForm(project) {
  SetCaption(u"ConvertVideo");
  SetBorderStyle(kFormBorderDialog);
  SetClientSize(TPoint{kConvertVideoClientWidth, kConvertVideoClientHeight});
  TRootControl* root = RootControl();
  mClicks = New<TConvertVideoClicks>(this);
  Label1 = CreateFramePanel(root->CreateChildFrame(), nullptr);
  Label1->Name = "Label1";
  // Bounds are written as left, top, left + width, top + height: here 297 by 33 at (16, 11), which
  // gives the rectangle 16, 11, 313, 44.
  Label1->SetBounds(TRect{16, 11, 16 + 297, 11 + 33});
  BtnOk = AddDesignedButton(root, u"OK", TRect{52, 137, 52 + 125, 137 + 25});
  BtnOk->Name = "BtnOk";
  BtnOk->SetDefault(true);
  BtnCancel = AddDesignedButton(root, u"Cancel", TRect{185, 137, 185 + 125, 137 + 25});
  BtnCancel->Name = "BtnCancel";
  BtnCancel->SetCancel(true);
  RadioButtonNear = AddRadio(root, u"Near", TRect{16, 56, 16 + 216, 56 + 17});
  RadioButtonNear->Name = "RadioButtonNear";
  RadioButtonFolder = AddRadio(root, u"Folder", TRect{16, 79, 16 + 216, 79 + 17});
  RadioButtonFolder->Name = "RadioButtonFolder";
  EditFolder = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  EditFolder->Name = "EditFolder";
  // Read-only, so the path changes only through code: AddVideo, RadioClick or a folder picked in
  // BtnBrowseClick.
  EditFolder->TextControl()->SetReadOnly(true);
  EditFolder->SetBounds(TRect{16, 101, 16 + 250, 101 + 21});
  BtnBrowse = AddDesignedButton(root, u"...", TRect{272, 100, 272 + 38, 100 + 25});
  BtnBrowse->Name = "BtnBrowse";
  BtnOk->Events()->AddTaggedHandler(kCtlClick, kTagOk, mClicks);
  BtnCancel->Events()->AddTaggedHandler(kCtlClick, kTagCancel, mClicks);
  BtnBrowse->Events()->AddTaggedHandler(kCtlClick, kTagBrowse, mClicks);

  // FormCreate: the texts, the radios as the option says (both disabled until a file is to be
  // converted), the folder.
  SetCaption(Text(u"Caption", u"Convert video"));
  SetLabelText(Text(u"LabelReplace", u"This video was converted already. Use the converted copy in the project?"));
  BtnOk->Caption()->SetCaption(Text(u"BtnReplace", u"Replace"));
  BtnCancel->Caption()->SetCaption(Text(u"BtnDecline", u"Not now"));
  RadioButtonNear->CaptionControl()->SetCaption(Text(u"RadBtnNear", u"Next to the original files"));
  RadioButtonFolder->CaptionControl()->SetCaption(Text(u"RadBtnBrowse", u"Into this folder:"));
  const bool userFolder = UserFolderOption();
  RadioButtonFolder->SetChecked(userFolder);
  RadioButtonNear->SetChecked(!userFolder);
  RadioButtonNear->SetEnabled(false);
  RadioButtonFolder->SetEnabled(false);
  // The change handlers are attached only after the first SetChecked calls above. Attached
  // earlier, setting up the radios could run RadioClick, which writes the option back to the
  // project and changes the folder field.
  RadioButtonNear->Events()->AddTaggedHandler(kCtlChange, kTagNear, mClicks);
  RadioButtonFolder->Events()->AddTaggedHandler(kCtlChange, kTagFolder, mClicks);
  SetFolderEnabled(false);
  // The first folder that is not empty wins: the stored option, then the folder of the project's
  // file, then the home folder. The home folder loses its trailing backslash to match the form
  // FolderOf gives.
  std::u16string folder = FolderOption();
  if (folder.empty()) folder = ProjectFolder();
  if (folder.empty()) folder = ExcludeTrailingBackslashW(GetHomeFolder());
  EditFolder->SetText(folder);

  // The parameter goes both ways: it brings the starting folder and is overwritten only after the
  // dialog was confirmed, so a cancelled dialog leaves the caller's string as it was.
  ChooseFolder = [this](std::u16string& chosen) {
    TOpenFolderDialog dialog(true);
    dialog.Folder = chosen;
    dialog.Title = Caption();
    TRef<TKvFormServices> owner = MakeRef<TKvFormServices>(this);
    if (!dialog.Execute(owner.Get())) return false;
    chosen = dialog.Folder;
    return true;
  };
  StartConversions = [](const std::vector<std::u16string>& sources, std::vector<std::u16string>& targets) {
    return RestartConversionTasks(sources, targets, false, true);
  };
}

// The lists hold either strings or borrowed pointers: clearing mLabelLines frees no caption, as
// those are children of Label1.
void TFormAskConvertVideo::Dispose() {
  ChooseFolder = nullptr;
  StartConversions = nullptr;
  mToConvert.clear();
  mConverted.clear();
  mConvertedOutputs.clear();
  mTargets.clear();
  mLabelLines.clear();
  TProjectForm::Dispose();
  // Freed last, after the base class is done, because the controls were given this object as their
  // handler.
  FreeAndNil(mClicks);
}

// Label1 is a panel, and each wrapped line is a caption of its own inside it. The old lines are
// freed first, or they would stay visible under the new text. The plain text is kept even when
// there is no panel, so LabelText still answers.
void TFormAskConvertVideo::SetLabelText(const std::u16string& text) {
  mLabelText = text;
  if (!Label1) return;
  for (TFrameCaption* line : mLabelLines) line->Free();
  mLabelLines.clear();
  const int32_t width = Label1->Width();
  // A hidden caption does the measuring for WrapTextLine, so widths come from the same kind of
  // control that shows the text. It must live until wrapping is done and is freed after the loop.
  TFrameCaption* measure = CreateFrameCaption(Label1->CreateChildFrame());
  measure->SetVisible(false);
  const auto widthOf = [measure](const std::u16string& piece) {
    measure->SetCaption(piece);
    return measure->GetPreferredWidth();
  };
  int32_t y = 0;
  for (const std::u16string& piece : WrapTextLine(text, width, width, widthOf)) {
    TFrameCaption* line = CreateFrameCaption(Label1->CreateChildFrame());
    line->Alignment = kCaptionAlignLeft;
    line->SetCaption(piece);
    const int32_t height = line->GetPreferredHeight(width);
    line->SetBounds(TRect{0, y, width, y + height});
    y += height;
    mLabelLines.push_back(line);
  }
  measure->Free();
}

bool TFormAskConvertVideo::UserFolderOption() {
  TSlmProject* project = GetProject();
  return project != nullptr && project->GetBool(kUserFolderOption);
}

void TFormAskConvertVideo::SetUserFolderOption(bool on) {
  if (TSlmProject* project = GetProject()) project->SetBool(kUserFolderOption, on);
}

std::u16string TFormAskConvertVideo::FolderOption() {
  TSlmProject* project = GetProject();
  return project != nullptr ? project->GetString(kFolderOption) : std::u16string();
}

// A project that was never saved, or whose file is gone, gives an empty string, which callers take
// as the sign to try the next folder or keep the one shown.
std::u16string TFormAskConvertVideo::ProjectFolder() {
  TSlmProject* project = GetProject();
  if (project == nullptr || project->FileName.empty() || !FileExistsW(project->FileName)) return {};
  return FolderOf(project->FileName);
}

void TFormAskConvertVideo::SetFolderEnabled(bool on) {
  EditFolder->SetEnabled(on);
  BtnBrowse->SetEnabled(on);
}

// One file to convert is enough to turn the whole question to converting, whatever else was added.
// Two converted files give the plural replace text; a third, unconverted one gives the singular
// convert text and the Convert button; a fourth, unconverted too, gives the plural.
void TFormAskConvertVideo::AddVideo(const std::u16string& fileName) {
  std::u16string output;
  // Without a lookup function every file counts as one to convert. The two pushes below belong
  // together: index i of one list answers index i of the other.
  if (ConvertedFileLookup && ConvertedFileLookup(fileName, output)) {
    mConverted.push_back(fileName);
    mConvertedOutputs.push_back(output);
  } else {
    mToConvert.push_back(fileName);
  }
  const bool userFolder = UserFolderOption();
  // With a single converted file nothing is set here, since the constructor's singular replace
  // text still fits.
  if (mToConvert.empty()) {
    if (mConverted.size() > 1) SetLabelText(Text(u"LabelReplacePl", u"These videos were converted already. Use the converted copies in the project?"));
  } else {
    SetLabelText(mToConvert.size() == 1
                     ? Text(u"LabelConvert", u"This video may not play smoothly. Convert it in the background?")
                     : Text(u"LabelConvertPl", u"These videos may not play smoothly. Convert them in the background?"));
    RadioButtonNear->SetEnabled(true);
    RadioButtonFolder->SetEnabled(true);
    BtnOk->Caption()->SetCaption(Text(u"BtnConfirm", u"Convert"));
    if (userFolder) SetFolderEnabled(true);
  }
  if (!userFolder) EditFolder->SetText(FolderOf(fileName));
}

// Any radio other than RadioButtonFolder counts as Near. The choice is stored in the project at
// once, so it stays even if the form is cancelled afterwards.
void TFormAskConvertVideo::RadioClick(TFrameRadioButton* radio) {
  // The pair is one group: checking one clears the other.
  const bool folder = radio == RadioButtonFolder;
  RadioButtonFolder->SetChecked(folder);
  RadioButtonNear->SetChecked(!folder);
  SetFolderEnabled(folder);
  SetUserFolderOption(folder);
  if (!folder) {
    if (!mToConvert.empty()) EditFolder->SetText(FolderOf(mToConvert.back()));
    return;
  }
  // If neither the option nor the project gives a folder, the field keeps what it shows.
  std::u16string shown = FolderOption();
  if (shown.empty()) shown = ProjectFolder();
  if (!shown.empty()) EditFolder->SetText(shown);
}

void TFormAskConvertVideo::BtnBrowseClick() {
  std::u16string folder = EditFolder->GetText();
  // A folder that no longer exists is not offered as the starting point; the dialog then gets an
  // empty string. The chosen folder is tested again before it is stored.
  if (!DirectoryExistsW(folder)) folder.clear();
  if (!ChooseFolder || !ChooseFolder(folder) || !DirectoryExistsW(folder)) return;
  if (TSlmProject* project = GetProject()) project->SetString(kFolderOption, folder);
  EditFolder->SetText(folder);
}

void TFormAskConvertVideo::BtnOkClick() {
  if (!mToConvert.empty()) {
    // A folder that takes no new file sends the outputs to the user's video folder. The test makes
    // a file of a fresh name there: a file of the user's is never touched.
    std::u16string folder = EditFolder->GetText();
    if (!CanCreateFileIn(folder)) folder = GetMediaFolder(3, false);
    // Cleared first, so a repeated call does not append to earlier targets and the list stays in
    // step with mToConvert.
    mTargets.clear();
    // With the folder D:\out, the source C:\clips\a.mp4 becomes D:\out\a.converted.avi.
    for (const std::u16string& source : mToConvert)
      mTargets.push_back(IncludeTrailingBackslashW(folder) + ChangeFileExtW(ExtractFileNameW(source), u".converted.avi"));
    // StartConversions may change the list it is given, so it gets a copy and Targets() keeps the
    // names chosen here. Its result is not looked at: the form closes with mrOk either way.
    std::vector<std::u16string> targets = mTargets;
    if (StartConversions) StartConversions(mToConvert, targets);
  }
  ModalResult = mrOk;
}

bool TFormAskConvertVideo::FormKeyDown(uint16_t key) {
  if (key != kKeyEscape) return false;
  ModalResult = mrCancel;
  return true;
}

}  // namespace slm
