/*
 * Holds the list of missing files, pairs them with the files the user picks, and shows both in a
 * modal dialog. ShowMissingFilesDialog creates the state and hands it to the dialog hook, which by
 * default builds the frame and runs it. A click on Find posts an application event; its handler
 * asks for a file, lets the state match it and redraws the rows. State and frame share one index
 * per file, so a row's cells and its entry in the state are found by the same number. The result
 * document is made from the state only after the dialog has closed with OK.
 */
#include "document/files/SlmMissingFiles.h"

#include <algorithm>

#include "document/options/SlmDialogHosts.h"
#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

// The local services reference keeps the host form's services alive until the modal run returns. A
// dialog that could not be made gives 0, which the caller treats like Cancel.
TMissingFilesDialog MissingFilesDialogHook = [](TSlmMissingFiles* state) {
  TRef<TFormServices> services;
  TSlmMissingFilesFrame* dialog = NewMissingFilesDialog(state, services);
  return dialog != nullptr ? RunMissingFilesDialog(nullptr, dialog, services.Get()) : 0;
};
TAskForNewFile AskForNewFileHook;
TAskQuestion MissingFilesQuestionHook;
std::function<std::u16string()> EffectFilesFilterHook;

namespace {

std::u16string LastComponent(const std::u16string& path) { return ExtractFileNameW(DocumentPathW(path)); }

std::u16string Text(const char16_t* key, const char16_t* def) { return GetLangText(u"MissingFiles", key, def); }

}  // namespace

// Sorts each name into a kind by running every test in turn, so a name that both the sound and the
// video test accept ends as a video. A group opens as soon as one file is assigned to it.
TSlmMissingFiles::TSlmMissingFiles(const std::vector<std::u16string>& files, bool replaceAllowed)
    : mReplaceAllowed(replaceAllowed) {
  for (const std::u16string& name : files) {
    TMissingFile file;
    file.OldFileName = name;
    // Later tests override earlier ones; a file no test accepts stays a picture without opening
    // the picture group.
    int group = -1;
    if (IsAudioFileName(name)) group = kMissingSound;
    if (IsVideoFileName(name)) group = kMissingVideo;
    if (IsEffectFileName(name)) group = kMissingTransition;
    if (IsPictureFileName(name) || IsIcoFile(name)) group = kMissingPicture;
    file.Kind = group < 0 ? kMissingPicture : static_cast<uint8_t>(group);
    if (group >= 0) mGroups[group] = true;
    mFiles.push_back(file);
  }
}

// The range test comes first because mGroups has just four entries. The results are indexes into
// mFiles, not positions within the group, so they can be passed on to NameCell, FolderCell and
// Locate.
std::vector<int32_t> TSlmMissingFiles::GroupFiles(uint8_t kind) const {
  std::vector<int32_t> result;
  if (kind > kMissingSound || !mGroups[kind]) return result;
  for (size_t i = 0; i < mFiles.size(); ++i)
    if (mFiles[i].Kind == kind) result.push_back(static_cast<int32_t>(i));
  return result;
}

std::u16string TSlmMissingFiles::NameCell(int32_t index) const {
  // A negative index becomes a huge size_t in the cast, so at() throws for it as it does for one
  // past the end.
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  return LastComponent(file.NewFileName.empty() ? file.OldFileName : file.NewFileName);
}

std::u16string TSlmMissingFiles::FolderCell(int32_t index) const {
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  return ExtractFilePathW(DocumentPathW(file.NewFileName.empty() ? file.OldFileName : file.NewFileName), false);
}

int32_t TSlmMissingFiles::NotFoundCount() const {
  int32_t count = 0;
  for (const TMissingFile& file : mFiles) count += file.NewFileName.empty() ? 1 : 0;
  return count;
}

std::u16string TSlmMissingFiles::Caption() const {
  const int32_t count = NotFoundCount();
  // With five files of which two are still unfound, the caption ends in " (2)"; once the count is
  // 0 the suffix goes.
  return Text(u"Caption", u"Missing files") + (count > 0 ? u" (" + IntToStrW(count) + u")" : u"");
}

std::u16string TSlmMissingFiles::Description() const {
  return NotFoundCount() == 0 ? Text(u"Descr2", u"All files were found.")
                              : Text(u"Descr1", u"These files of the project cannot be found.");
}

// Builds label and pattern from the old file's extension in lower case: a video with extension
// .avi and the default text gives "Video files (*.avi) |*.avi".
std::u16string TSlmMissingFiles::DialogFilter(int32_t index) const {
  const TMissingFile& file = mFiles.at(static_cast<size_t>(index));
  const std::u16string ext = LowerCaseW(ExtractFileExtW(DocumentPathW(file.OldFileName)));
  const char16_t* key = nullptr;
  const char16_t* def = nullptr;
  switch (file.Kind) {
    case kMissingVideo: key = u"OpenDialogVideo", def = u"Video files"; break;
    case kMissingSound: key = u"OpenDialogAudio", def = u"Audio files"; break;
    // The hook's text is returned as it is, with no label or extension added, so it has to be a
    // complete filter.
    case kMissingTransition: return EffectFilesFilterHook ? EffectFilesFilterHook() : u"*" + ext;
    default: key = u"OpenDialogImages", def = u"Picture files"; break;
  }
  return GetLangText(u"Messages", key, def) + u" (*" + ext + u") |*" + ext;
}

std::u16string TSlmMissingFiles::OtherNameQuestion(const std::u16string& oldName, const std::u16string& newName) {
  // A carriage return alone breaks the line: the message box cuts at it and would show a line feed.
  return Text(u"QuestionAnother", u"The chosen file has another name. Use it?") + u"\r\r" + Text(u"OldFile", u"Old file") +
         u" - " + oldName + u"\r" + Text(u"NewFile", u"New file") + u" - " + newName;
}

// Setting NewFileName is what marks a file as found, so a path that does not exist leaves the
// entry untouched.
bool TSlmMissingFiles::TakeFile(TMissingFile& file, const std::u16string& path) {
  if (!FileExistsW(path)) return false;
  file.NewFileName = path;
  return true;
}

// Checks run from cheap to final: index, name question, then existence, and nothing is changed
// until all have passed. Example: C:\old\a.jpg and C:\old\b.jpg are missing and the user picks
// D:\new\a.jpg; b.jpg is then taken too if D:\new\b.jpg exists. A file found earlier may be
// located again, and the new choice replaces the old one.
bool TSlmMissingFiles::Locate(int32_t index, const std::u16string& chosen, const TConfirmOtherName& confirm) {
  if (index < 0 || static_cast<size_t>(index) >= mFiles.size() || chosen.empty()) return false;
  TMissingFile& file = mFiles[static_cast<size_t>(index)];
  if (file.OldFileName.empty()) return false;
  const std::u16string oldName = LastComponent(file.OldFileName), newName = ExtractFileNameW(chosen);
  // Without a confirm function a differing name is refused.
  if (!SameFileNameW(oldName, newName) && (!confirm || !confirm(oldName, newName)))
    return false;
  if (!TakeFile(file, chosen)) return false;
  const std::u16string folder = ExtractFilePathW(chosen, true);
  for (TMissingFile& other : mFiles) {
    // Files that already have a new name are passed over, so a later pick cannot overwrite an
    // earlier one.
    if (&other == &file || !other.NewFileName.empty() || other.OldFileName.empty()) continue;
    std::u16string found;
    // No question is needed here, because the search uses the other file's own old name.
    if (FindExistingPathW(folder + LastComponent(other.OldFileName), found)) TakeFile(other, found);
  }
  return true;
}

TIniFile* TSlmMissingFiles::ResultDocument() const {
  TRef<TIniFile> document = MakeRef<TIniFile>();
  TIniSection* section = document->FindOrAddSection(u"Files");
  for (const TMissingFile& file : mFiles)
    if (!file.NewFileName.empty()) section->WriteString(file.OldFileName, file.NewFileName);
  // Detach gives up the local reference without releasing it, so the document outlives this
  // function and the caller must release it.
  return document.Detach();
}

TIniFile* ShowMissingFilesDialog(const std::vector<std::u16string>& files, bool replaceAllowed) {
  if (files.empty() || !MissingFilesDialogHook) return nullptr;
  // This reference keeps the state alive past the end of the dialog, as ResultDocument reads it
  // afterwards.
  TRef<TSlmMissingFiles> state = MakeRef<TSlmMissingFiles>(files, replaceAllowed);
  const int32_t result = MissingFilesDialogHook(state.Get());
  return result == 1 && replaceAllowed ? state->ResultDocument() : nullptr;
}

// --- the dialog ----------------------------------------------------------------------------------

namespace {

const char kFindButtonName[] = "find";

// Headings of the groups, in group order.
const char16_t* const kGroupHeadings[] = {u"MissingImages", u"MissingVideo", u"MissingTrans", u"MissingAudio"};
// Parallel to kGroupHeadings and likewise indexed by kind: a new kind needs an entry in both, and
// in mGroups.
const char16_t* const kGroupDefaults[] = {u"Pictures", u"Videos", u"Transitions", u"Sounds"};

}  // namespace

// The locate handler is bound to this frame, so it is taken off the application before the base
// class disposes of the rest. Setting the id to 0 makes a second call skip the removal and stops
// FindClicked from posting.
void TSlmMissingFilesFrame::Dispose() {
  if (mEventId != 0) {
    if (TApplication* app = GetApplication()) app->RemoveHandler(mEventId, EventMethod<&TSlmMissingFilesFrame::OnLocateEvent>(this));
    mEventId = 0;
  }
  mFoundMark.Reset();
  TFrameDialogForm::Dispose();
}

void TSlmMissingFilesFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  // mFind exists only when replacing is allowed, and Build places it once itself; the test covers
  // resizes without the button.
  if (code == kCtlAfterResize && mFind != nullptr && sender == ButtonsPanel()) PlaceFindButton();
  // Find, or any caption that reports its clicks here.
  if (code == kCtlClick && mState && mState->ReplaceAllowed() &&
      (sender == mFind || dynamic_cast<TFrameCaption*>(sender) != nullptr))
    FindClicked();
  TFrameDialogForm::HandleEvent(sender, code, param);
}

// Creates the list, one row per file of each shown group, the buttons and the event handler, in
// that order. ShowFiles comes last because it writes into the description and the cells made
// before it; until then the cells are empty.
void TSlmMissingFilesFrame::Build(TSlmMissingFiles* state) {
  mState = TRef<TSlmMissingFiles>::Share(state);
  const bool replace = state->ReplaceAllowed();
  mList = CreateFormComponent<TFrameOptionsList>(ClientPanel(), true, true);
  mList->MarginLeft = mList->MarginTop = mList->MarginRight = mList->MarginBottom = Scale(15);
  mList->BackgroundColor = ClientPanel()->GetColor();
  mList->Content->SetColor(mList->BackgroundColor);
  // Formats 2 and 3 are format 0 with stops added.
  for (int32_t format : {2, 3}) mList->GetLineFormat(format)->Columns = mList->GetLineFormat(0)->Columns;
  mList->GetLineFormat(2)->AddColumn(Scale(200));
  for (int32_t x : {200, 410, 450}) mList->GetLineFormat(3)->AddColumn(Scale(x));
  mDescription = mList->AddLine(0)->AddProp(AllocLinkCaptionProp, {}, {});
  mFoundMark = TRef<TImage>::Adopt(LoadImageFile(u"RES:DATAITEM2X3.bmp"));
  // Sized for all files, including those whose group is not shown, so that a file's index
  // addresses its cells directly.
  mCells.assign(state->Files().size(), TFileCells());
  bool first = true;
  const uint32_t section = mList->NewSection();
  for (uint8_t kind = kMissingPicture; kind <= kMissingSound; ++kind) {
    const std::vector<int32_t> files = state->GroupFiles(kind);
    if (files.empty()) continue;
    mList->AddSectionHeader(GetLangText(u"MissingFiles", kGroupHeadings[kind], kGroupDefaults[kind]), 0);
    for (int32_t index : files) {
      TOptionsLine* line = mList->AddLine(3);
      line->Section = section;
      TFileCells& cells = mCells[static_cast<size_t>(index)];
      cells.Name = line->AddProp(replace ? AllocRadioButtonProp : AllocLinkCaptionProp, {}, {});
      cells.Name->Section = section;
      // One radio button starts checked, so Find has a target before the user selects anything.
      if (replace && first) cells.Name->SetValueText(u"1");
      first = false;
      cells.Folder = line->AddProp(AllocEditProp, {}, {});
      // The folder is for display; a path changes only through Locate.
      static_cast<TFrameEdit*>(cells.Folder->Control())->TextControl()->SetReadOnly(true);
      line->AddProp(AllocSpacerProp, {}, {});
      cells.Found = line->AddProp(AllocLinkCaptionProp, {}, {});
      if (mFoundMark) cells.Found->Caption->AddImage(mFoundMark.Get(), false);
    }
  }
  mOk = AddOkButton(GetLangText(u"Common", u"BtnOk", u"OK"));
  if (replace) {
    mCancel = AddCancelButton(GetLangText(u"Common", u"BtnCancel", u"Cancel"));
    mFind = AllocFrameButton(ButtonsPanel()->CreateChildFrame(), GetStyles());
    mFind->Name = kFindButtonName;
    mFind->Caption()->SetCaption(GetLangText(u"MissingFiles", u"BtnFind", u"Find..."));
    // The frame listens to the button's clicks and, below, to the panel's resizes; both arrive in
    // HandleEvent.
    mFind->Events()->AddHandler(kCtlClick, this);
    ButtonsPanel()->Events()->AddHandler(kCtlAfterResize, this);
    PlaceFindButton();
  }
  // Without an application mEventId stays 0, and FindClicked then posts nothing.
  if (TApplication* app = GetApplication())
    mEventId = app->AddNewHandler(EventMethod<&TSlmMissingFilesFrame::OnLocateEvent>(this));
  ShowFiles();
}

// Refreshes every row rather than the located one, since a single Locate can find several files.
void TSlmMissingFilesFrame::ShowFiles() {
  for (size_t i = 0; i < mCells.size(); ++i) {
    const TFileCells& cells = mCells[i];
    // A file whose group is not shown has no row, and its cell pointers are null.
    if (cells.Name == nullptr) continue;
    const int32_t index = static_cast<int32_t>(i);
    // The name as it stands: a setup text would lose its ampersands.
    if (cells.Name->Caption != nullptr) cells.Name->Caption->SetCaption(mState->NameCell(index));
    cells.Folder->SetValueText(mState->FolderCell(index));
    cells.Found->Control()->SetVisible(!mState->Files()[i].NewFileName.empty());
  }
  mDescription->Caption->SetCaption(mState->Description());
  // The services may be absent while the frame is being built; NewMissingFilesDialog sets the
  // caption once it holds them.
  if (Services() != nullptr) Services()->SetCaption(mState->Caption());
  mList->UpdateLayout(0);
}

void TSlmMissingFilesFrame::PlaceFindButton() {
  TButtonsPanel* panel = ButtonsPanel();
  // As high as the other buttons, at least as wide.
  TFrameButton* reference = panel->GetButton(0);
  // Centred vertically: in a panel 40 high with a reference button 24 high, top is 8 and the
  // button ends at 32. With no reference button, Find keeps its own height and preferred width.
  const int32_t height = reference != nullptr ? reference->Height() : mFind->Height();
  const int32_t width = std::max(mFind->GetPreferredWidth(), reference != nullptr ? reference->Width() : 0);
  const int32_t top = (panel->Height() - height) / 2;
  mFind->SetBounds(TRect{Scale(14), top, Scale(14) + width, top + height});
}

void TSlmMissingFilesFrame::FindClicked() {
  // Reset first, so that with no radio button checked the event carries -1, which LocateFile
  // rejects.
  mSelected = -1;
  for (size_t i = 0; i < mCells.size(); ++i) {
    if (mCells[i].Name != nullptr && mCells[i].Name->GetValueText() == u"1") {
      mSelected = static_cast<int32_t>(i);
      break;
    }
  }
  // The file dialog opens once the click is over.
  if (TApplication* app = GetApplication(); app != nullptr && mEventId != 0) app->Post(mEventId, nullptr);
}

// The event brings no data of its own; the index travels in mSelected.
void TSlmMissingFilesFrame::OnLocateEvent(TObject*, int32_t, void*) { LocateFile(mSelected); }

void TSlmMissingFilesFrame::LocateFile(int32_t index) {
  if (!mState || index < 0 || static_cast<size_t>(index) >= mState->Files().size()) return;
  const std::u16string oldName = mState->Files()[static_cast<size_t>(index)].OldFileName;
  std::u16string chosen;
  // An empty hook, a cancelled file dialog or an empty old name ends here with the state
  // unchanged.
  if (oldName.empty() || !AskForNewFileHook || !AskForNewFileHook(Services(), oldName, mState->DialogFilter(index), chosen))
    return;
  TFormServices* owner = Services();
  // The lambda runs only inside Locate, and only when the names differ. An empty question hook
  // makes it return false, so the pick is dropped.
  const bool found = mState->Locate(index, chosen, [owner](const std::u16string& oldFile, const std::u16string& newFile) {
    return MissingFilesQuestionHook && MissingFilesQuestionHook(owner, TSlmMissingFiles::OtherNameQuestion(oldFile, newFile));
  });
  if (found) ShowFiles();
}

// The frame is created and filled inside the host form's factory callback, before the services are
// adopted. Size and caption follow, as both need the finished services.
TSlmMissingFilesFrame* NewMissingFilesDialog(TSlmMissingFiles* state, TRef<TFormServices>& services) {
  if (state == nullptr) return nullptr;
  TFormServices* made = nullptr;
  TObject* dialog = AllocHostForm(
      made,
      [&](TRootControl* root, TFormServices*) -> TObject* {
        auto* frame = CreateFormComponent<TSlmMissingFilesFrame>(root, true, true);
        frame->Build(state);
        return frame;
      },
      kHostDialog);
  services = TRef<TFormServices>::Adopt(made);
  auto* frame = static_cast<TSlmMissingFilesFrame*>(dialog);
  if (frame == nullptr || !services) return nullptr;
  services->SetCaption(state->Caption());
  SetDialogClientSize(frame, services.Get(), frame->Scale(500), frame->Scale(360));
  return frame;
}

int32_t RunMissingFilesDialog(TFormServices* owner, TSlmMissingFilesFrame* dialog, TFormServices* services) {
  if (dialog == nullptr || services == nullptr) return 0;
  TRect area;
  SafeGetBounds(owner, area);
  // Centring comes before the screen check, because an owner near the screen's edge could
  // otherwise leave the dialog partly outside.
  services->CenterOn(area);
  services->EnsureOnScreen(false);
  return services->ShowModal(owner) ? 1 : 0;
}

}  // namespace slm
