// The main window's commands on the selected slides and on the selected files of the file panel:
// blank slides, removing, clearing and shuffling slides, lossless rotation, outside editors and the
// files monitor that reloads what they saved, file information, renaming, the single-slide preview
// and slide styles made from the project.
#include <cstdlib>
#include <string>
#include <vector>

#include "document/files/ObjectUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/services/kvFilesMonitor.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/objecteditor/dialogs/FileInfoFrame.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/wizard/vclStyleWizard.h"
#include "editor/timeline/forms/SlmChooseEditorFrame.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/app/kvApplication.h"
#include "foundation/desktop/winExec.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "platform/window/WindowMessages.h"

namespace slm {

namespace {

// The picture, sound and video editors' settings, by kind.
constexpr const char16_t* kEditorPathKeys[] = {u":Main:GfxEditorPath2", u":Main:SndEditorPath2",
                                               u":Main:VideoEditorPath"};
// Both arrays are indexed by the kind that EditorKindOf returns, so their order has to follow the
// kEditor constants: picture, sound, video.
constexpr const char16_t* kEditorFirstKeys[] = {u":Main:GfxEditorFirst:1", u":Main:SndEditorFirst:1",
                                                u":Main:VideoEditorFirst:1"};

// Whatever is neither video nor sound counts as a picture, names with an unknown extension
// included.
int32_t EditorKindOf(const std::u16string& fileName) {
  if (IsVideoFileName(fileName)) return kEditorVideo;
  if (IsAudioFileName(fileName)) return kEditorSound;
  return kEditorPicture;
}

// The orientation after a quarter turn; 0 for orientations that are left alone (mirrored ones).
int32_t TurnedOrientation(int32_t code, int32_t direction) {
  struct TTurn {
    int32_t From, Clockwise, CounterClockwise;
  };
  // Clockwise turns run through 1, 6, 3, 8 and back to 1; the other column runs the same circle
  // backwards. A turn and its opposite therefore cancel out: 1 becomes 6, and 6 turned back
  // becomes 1.
  constexpr TTurn kTurns[] = {{1, 6, 8}, {3, 8, 6}, {6, 3, 1}, {8, 1, 3}};
  for (const TTurn& turn : kTurns)
    if (turn.From == code) return direction > 0 ? turn.Clockwise : turn.CounterClockwise;
  // RotateFiles takes 0 as the sign to leave the file alone.
  return 0;
}

// Accepts a null project, so the commands need only one check, on the slides.
TSlides* SlidesOf(TSlmProject* project) { return project ? project->GetSlides() : nullptr; }

// Does nothing without a project or an undo object. Callers first tell the undo object what
// changed and then commit.
void CommitProject(TSlmProject* project) {
  if (TAbstractSlmUndo* undo = project ? project->GetUndo() : nullptr) undo->Commit();
}

// The file panel's list, or the full-screen view's while that is open.
TFrameFileListHelper* CurrentFileList(TForm1* form) {
  // The hook may be set and still return null, in which case the main window's own list is used.
  if (form->MenuPanels.FileList)
    if (TFrameFileListHelper* list = form->MenuPanels.FileList()) return list;
  return form->FileTree() ? form->FileTree()->FileList() : nullptr;
}

// The paths of the list's selected files (no folders, no parent entry).
std::vector<std::u16string> SelectedFiles(TFrameFileListHelper* list) {
  std::vector<std::u16string> files;
  // The null check sits in the loop's condition, so a missing list gives an empty result.
  for (int32_t i = 0; list && i < list->ItemCount(); ++i) {
    const TFileItemData* item = list->GetItem(i);
    if (list->IsSelected(i) && !item->IsUpEntry() && !item->IsFolder) files.push_back(item->Path);
  }
  return files;
}

// The single selected file of the list; empty unless exactly one entry is selected and it is a file.
std::u16string SingleSelectedFile(TFrameFileListHelper* list) {
  // The count is tested first because SelectedFiles leaves folders out: a file selected together
  // with a folder would otherwise pass for a single file. The size test below then catches a
  // single selected folder.
  if (!list || list->SelectedCount() != 1) return {};
  const std::vector<std::u16string> files = SelectedFiles(list);
  return files.size() == 1 ? files.front() : std::u16string();
}

// The current slide's main file while the project has slides and some are selected; else empty.
std::u16string CurrentSlideFile(TSlmProject* project) {
  TSlides* slides = SlidesOf(project);
  // An empty selection counts as no slide, even though the list may still have a current index.
  if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() == 0) return {};
  TSlide* slide = slides->GetItem(slides->GetCurrentIndex());
  return slide ? slide->GetMainFileName() : std::u16string();
}

// The running menu item's tag: 1 clockwise, -1 counter-clockwise.
int32_t RunningDirection(TForm1* form) {
  const TMenuCommand* command = form->RunningMenuCommand();
  // Clockwise is also the answer when no menu item is running, as when RunSlideCommand calls the
  // handler by name.
  return command && command->Tag < 0 ? -1 : 1;
}

}  // namespace

// --- slides --------------------------------------------------------------------------------------

void TForm1::InsertBlancSlide1Click(TObject* /*sender*/) {
  // The place depends on the panel's mode: on the timeline it follows the time position, otherwise
  // the selection.
  TSlmProject* project = GetProject();
  TSlides* slides = SlidesOf(project);
  if (!slides) return;
  TSlide* slide = New<TSlide>();
  slide->SetSlideName(GetLangText(u"Messages", u"BlankSlide", u"Blank slide"));
  RenewSlideObjectGuids(slide);
  const int32_t count = slides->GetCount();
  int32_t inserted = count;
  if (mSlidePanel && mSlidePanel->GetMode() == kPanelModeTimeline) {
    const int32_t position = slides->GetTimePosition();
    // A position behind the start of the last slide appends. With slides starting at 0, 5000 and
    // 10000, position 12000 puts the new one at index 3, while 7000 goes through
    // InsertSlidesAtTime, and so does exactly 10000. An empty project also takes the second way,
    // since there is no last slide to ask.
    if (count > 0 && slides->GetStartTime(count - 1) < position) {
      slides->InsertSlides({slide}, count, true, true);
    } else {
      slides->InsertSlidesAtTime({slide}, position);
      inserted = slide->GetIndex();
    }
  } else {
    const int32_t current = slides->GetCurrentIndex();
    // Only a single selected slide sets the place; with none or several selected the new slide
    // goes to the end.
    if (slides->GetSelectedCount() == 1 && current >= 0 && current < count) inserted = current;
    slides->InsertSlides({slide}, inserted, false, true);
  }
  // The inserted-slides handler commits; without one the command does it itself.
  if (!SlidesInsertedHook) {
    if (TAbstractSlmUndo* undo = project->GetUndo()) undo->AllSlidesChanged();
    CommitProject(project);
    MarkModified();
    RunMainCommand(this, "UpdateSelectionInfo");
  }
  (void)inserted;
}

void TForm1::ButtonRemoveClick(TObject* /*sender*/) {
  TSlmProject* project = GetProject();
  TSlides* slides = SlidesOf(project);
  if (!slides || slides->GetCount() == 0) return;
  // The preview stops before the slides it may be showing are deleted.
  StopPreviewPane();
  const bool timeline = mSlidePanel && mSlidePanel->GetMode() == kPanelModeTimeline;
  // False means that nothing was deleted, so no undo step is made and the project is not marked as
  // changed.
  if (!slides->DeleteSelected(timeline, true)) return;
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->AllSlidesChanged();
  CommitProject(project);
  MarkModified();
  RunMainCommand(this, "UpdateSelectionInfo");
}

void TForm1::ButtonClearClick(TObject* /*sender*/) {
  TSlmProject* project = GetProject();
  TSlides* slides = SlidesOf(project);
  if (!slides || slides->GetCount() == 0) return;
  StopPreviewPane();
  TProjectBox box;
  box.Kind = TProjectBox::Checked;
  box.Text = GetLangText(u"Messages", u"ClearImageList", u"");
  box.Caption = GetLangText(u"Messages", u"Caption_Confirm", u"");
  box.Flags = platform::MB_OKCANCEL | platform::MB_ICONQUESTION;
  box.Name = "ClearAllSlides";
  // The hook, where set, answers in place of the real box and has to use the same result numbers.
  const int32_t answer = ProjectBoxHook ? ProjectBoxHook(Services(), box) : ShowProjectBox(Services(), box);
  // 1 is the OK button of an OK/Cancel box; every other answer keeps the slides.
  if (answer != 1) return;
  // The slides' own sounds stay in the sound tracks as plain items.
  std::vector<int32_t> all;
  for (int32_t i = 0; i < slides->GetCount(); ++i) all.push_back(i);
  // Has to run before Clear, while the slides and their links to the sounds still exist.
  slides->RemoveLinkedAudio(all, true, false, false);
  slides->Clear(false, false);
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->AllSlidesChanged();
  CommitProject(project);
  MarkModified();
}

void TForm1::Randomize1Click(TObject* /*sender*/) {
  TSlmProject* project = GetProject();
  TSlides* slides = SlidesOf(project);
  if (!slides || slides->GetCount() < 2) return;
  // Shuffling is for the slide list only; on the timeline the command does nothing.
  if (!mSlidePanel || mSlidePanel->GetMode() == kPanelModeTimeline) return;
  // The function gets n and must return a number from 0 to n - 1. The built-in one returns 0 when
  // n is not positive, which also avoids a division by zero in the remainder.
  slides->ShuffleSelected(ShuffleRandom ? ShuffleRandom : [](int32_t n) { return n > 0 ? std::rand() % n : 0; });
  // The flags are read after the shuffle, so they belong to the new positions. They are kept aside
  // because setting the current index may change the selection, and they are put back right after
  // it.
  std::vector<bool> selected;
  slides->GetSelection(&selected);
  const int32_t first = slides->FirstSelected();
  if (first >= 0) slides->SetCurrentIndex(first, false);
  for (int32_t i = 0; i < slides->GetCount() && i < static_cast<int32_t>(selected.size()); ++i)
    slides->GetItem(i)->SetSelected(selected[static_cast<size_t>(i)]);
  RunMainCommand(this, "UpdateSelectionInfo");
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->AllSlidesChanged();
  CommitProject(project);
  MarkModified();
}

// --- lossless rotation -----------------------------------------------------------------------

void TForm1::RotateFiles(const std::vector<std::u16string>& files, int32_t direction) {
  // Each entry is turned once, so a file listed twice would be turned twice; the caller has to
  // pass every file only once. Only files whose orientation was really written go into this list
  // and have their thumbnails reloaded.
  std::vector<std::u16string> turned;
  for (const std::u16string& file : files) {
    int32_t stored = 0;
    const int32_t code = TurnedOrientation(ReadRotationAngle(file, stored), direction);
    // A mirrored file is skipped: nothing is written and no view is told.
    if (code == 0) continue;
    WriteRotationAngle(file, code);
    turned.push_back(file);
    if (mSlidePanel)
      if (TSlmSlideView* view = mSlidePanel->SlideView()) view->FileChanged(file);
  }
  // The file panel's thumbnails of those files are drawn again.
  if (TFrameFileListHelper* list = CurrentFileList(this))
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      for (const std::u16string& file : turned)
        if (SameFileNameW(list->GetItem(i)->Path, file)) list->ReloadThumb(i);
}

void TForm1::RotateInFileList(int32_t direction) {
  TFrameFileListHelper* list = CurrentFileList(this);
  if (!list || list->ItemCount() == 0 || list->SelectedCount() == 0) return;
  RotateFiles(SelectedFiles(list), direction);
  // The preview shows one file, so it is loaded again only when exactly one is selected.
  const std::u16string single = SingleSelectedFile(list);
  if (!single.empty() && FileExistsW(single) && mPreview) mPreview->ShowFileAsync(single);
}

void TForm1::RotateInSlideList(int32_t direction) {
  TSlides* slides = SlidesOf(GetProject());
  if (!slides || slides->GetSelectedCount() == 0) return;
  std::vector<int32_t> indices;
  slides->GetSelectedIndices(indices);
  std::vector<std::u16string> files;
  for (int32_t index : indices) {
    const std::u16string file = slides->GetItem(index)->GetMainFileName();
    // Starting as seen drops slides without a main file. Several slides may show the same picture:
    // a.jpg, b.jpg and a.jpg give two files, so a.jpg is turned by a quarter and not by a half.
    bool seen = file.empty();
    for (const std::u16string& other : files) seen = seen || SameFileNameW(other, file);
    if (!seen) files.push_back(file);
  }
  RotateFiles(files, direction);
}

void TForm1::Rotate1Click(TObject* /*sender*/) { RotateInFileList(RunningDirection(this)); }

void TForm1::Rotateclockwiselossless2Click(TObject* /*sender*/) { RotateInSlideList(RunningDirection(this)); }

// --- outside editors -------------------------------------------------------------------------

bool TForm1::AskEditorPath(int32_t kind) {
  // The kind indexes the key arrays, so anything outside picture to video ends here.
  if (kind < kEditorPicture || kind > kEditorVideo) return false;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string current = program->GetString(kEditorPathKeys[kind]);
  bool ok = false;
  // Starts as the stored path, so a chooser that leaves it alone causes the same value to be
  // written back.
  std::u16string path = current;
  if (ChooseEditorHook) ChooseEditorHook(kind, current, ok, path);
  else ChooseEditor(Services(), kind, current, ok, path);
  program->SetString(kEditorPathKeys[kind], path);
  // Only an accepted choice ends the asking before first use. After a refusal the flag stays, and
  // the next EditFileOutside asks again.
  if (ok) program->SetInt(kEditorFirstKeys[kind], 0);
  return ok;
}

bool TForm1::EditFileOutside(const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return false;
  TSlmProgram* program = GetSlmProgram();
  const int32_t kind = EditorKindOf(fileName);
  // A refused question gives up opening the file altogether and does not fall back to the system's
  // program.
  if (program->GetInt(kEditorFirstKeys[kind]) == 1 && !AskEditorPath(kind)) return false;
  const std::u16string editor = program->GetString(kEditorPathKeys[kind]);
  // An empty path means no editor of one's own, and the file goes to the program that the system
  // has for it.
  if (!editor.empty()) {
    // The program and the file each go as one argument, whatever their names hold.
    const std::vector<std::u16string> args{editor, fileName};
    return RunOutsideProgram ? RunOutsideProgram(args) : RunProgramArgs(args, false);
  }
  if (OpenThroughShell) {
    // The replacement reports no result, so the call counts as a success.
    OpenThroughShell(fileName);
    return true;
  }
  return ShellExec(nullptr, u"open", u"\"" + fileName + u"\"", u"", u"", 1) == kShellExecOpened;
}

void TForm1::Filenameofgraphicaleditor1Click(TObject* /*sender*/) { AskEditorPath(kEditorPicture); }
void TForm1::Pathtosoundeditor1Click(TObject* /*sender*/) { AskEditorPath(kEditorSound); }
void TForm1::PathtovideoeditorClick(TObject* /*sender*/) { AskEditorPath(kEditorVideo); }

void TForm1::Openpicture1Click(TObject* /*sender*/) {
  TFrameFileListHelper* list = CurrentFileList(this);
  if (!list || list->ItemCount() == 0) return;
  const std::u16string file = SingleSelectedFile(list);
  if (!file.empty()) EditFileOutside(file);
}

// Works on the focused side: the focused entry of the file panel, or else the current slide's
// file. A folder or the parent entry leaves the name empty, and nothing opens.
void TForm1::Open2Click(TObject* /*sender*/) {
  std::u16string file;
  if (FilePanelFocused()) {
    TFrameFileListHelper* list = CurrentFileList(this);
    const TFileItemData* item = list ? list->GetItem(list->FocusedIndex()) : nullptr;
    if (item && !item->IsUpEntry() && !item->IsFolder) file = item->Path;
  } else {
    file = CurrentSlideFile(GetProject());
  }
  // The monitor is set up only once the file was really opened; a failed or refused start leaves
  // the earlier watch in place.
  if (file.empty() || !EditFileOutside(file)) return;
  // What the outside program saves comes back into the thumbnails.
  if (!mFilesMonitor) {
    TApplication* app = GetApplication();
    if (!app) return;
    mFilesMonitor = std::make_shared<kvfilesmonitor::TFilesMonitor>(app);
    // The callback holds a plain pointer to the window, so FreeFilesMonitor has to run before the
    // window goes.
    mFilesMonitor->OnFileChanged = [this](kvfilesmonitor::TFilesMonitor* monitor, int32_t index,
                                          const std::u16string& path) {
      // A file saved twice is reported again from its new state on (added before the old entry
      // goes, so that the folder stays watched).
      monitor->Add(path);
      monitor->Delete(index);
      SlideViewOnFileChange(path);
    };
  }
  // One file is watched at a time: opening another ends the watch on the one before.
  mFilesMonitor->Clear();
  mFilesMonitor->Add(file);
}

// The path of the file opened last through Open2Click, or an empty string while nothing is
// watched.
std::u16string TForm1::WatchedFile() const {
  return mFilesMonitor && mFilesMonitor->Count() > 0 ? mFilesMonitor->Path(0) : std::u16string();
}

void TForm1::FreeFilesMonitor() {
  if (!mFilesMonitor) return;
  // Cut first, so that no report can reach the window during the clean-up or through another
  // holder of the shared monitor.
  mFilesMonitor->OnFileChanged = nullptr;
  mFilesMonitor->Clear();
  mFilesMonitor.reset();
}

// A file that is no slide's main file is ignored. The search stops at the first match, since
// FileChanged gets the name and not an index.
void TForm1::SlideViewOnFileChange(const std::u16string& fileName) {
  TSlides* slides = SlidesOf(GetProject());
  if (!slides) return;
  bool used = false;
  for (int32_t i = 0; i < slides->GetCount() && !used; ++i) used = SameFileNameW(slides->GetItem(i)->GetMainFileName(), fileName);
  if (!used) return;
  if (mSlidePanel)
    if (TSlmSlideView* view = mSlidePanel->SlideView()) view->FileChanged(fileName);
  // The selection's details are refreshed only for a single selected slide, whichever slide the
  // file belongs to.
  if (slides->GetSelectedCount() == 1) RunMainCommand(this, "UpdateSelectionInfo");
}

void TForm1::FileViewOnFileChange(const std::u16string& fileName) {
  TSlides* slides = SlidesOf(GetProject());
  if (!slides || !mSlidePanel) return;
  for (int32_t i = 0; i < slides->GetCount(); ++i)
    if (SameFileNameW(slides->GetItem(i)->GetMainFileName(), fileName)) {
      // One redraw covers the whole panel, so the first slide that uses the file is enough. Unlike
      // SlideViewOnFileChange, this does not report the file to the slide view.
      if (TFrameControl* root = mSlidePanel->RootControl()) root->Invalidate();
      return;
    }
}

// --- file information, renaming, preview ---------------------------------------------------------

namespace {

// Shared by the slide and file panel commands. An empty name or a missing file ends it quietly, so
// callers can pass on the result of their lookup unchecked.
void ShowInformation(TForm1* form, const std::u16string& fileName) {
  if (fileName.empty() || !FileExistsW(fileName)) return;
  const uint8_t kind = FileInfoKindOf(fileName);
  if (form->FileInfoHook) form->FileInfoHook(fileName, kind);
  else ShowFileInfo(fileName, kind, form->Services());
}

}  // namespace

void TForm1::Properties2Click(TObject* /*sender*/) { ShowInformation(this, CurrentSlideFile(GetProject())); }

void TForm1::BtnVideoInfoClick(TObject* sender) {
  TFrameFileListHelper* list = CurrentFileList(this);
  // A list other than the main window's own means that the full-screen view is open. Its selection
  // then goes before the slide panel, even if that panel has the focus.
  const bool fullView = list && mFileTree && list != mFileTree->FileList();
  if (SlidePanelFocused() && !fullView) {
    Properties2Click(sender);
    return;
  }
  ShowInformation(this, SingleSelectedFile(list));
}

void TForm1::Rename1Click(TObject* /*sender*/) {
  TFrameFileListHelper* list = CurrentFileList(this);
  if (!list || list->SelectedCount() > 1) return;
  const int32_t focused = list->FocusedIndex();
  // The focused entry must itself be selected. With nothing selected, or the focus on another
  // entry, no renaming starts.
  if (focused >= 0 && list->IsSelected(focused)) list->BeginRename(focused);
}

void TForm1::ShowSlidePreview() {
  TSlides* slides = SlidesOf(GetProject());
  if (!slides || slides->GetCount() == 0 || slides->GetSelectedCount() != 1) return;
  if (SlidePreviewHook) SlidePreviewHook(slides->GetCurrentIndex());
  if (TFrameControl* root = RootControl()) root->Invalidate();
  if (mSlidePanel)
    if (TFrameControl* root = mSlidePanel->RootControl()) root->Invalidate();
}

// --- slide styles from the project ---------------------------------------------------------------

void TForm1::EditStyle(int32_t mode) {
  // Runs the wizard on a request filled from the project, then writes the result back into the
  // project as the starting values for next time. Mode 0 makes a style from the slides, mode 1
  // asks for the single slide at index 1.
  TSlmProject* project = GetProject();
  TSlides* slides = SlidesOf(project);
  if (!slides) return;
  TStyleWizardRequest request;
  request.Project = project;
  request.Mode = mode;
  if (mode == 1) {
    request.First = 1;
    request.Count = 1;
  } else if (slides->GetSelectedCount() > 0) {
    request.First = slides->FirstSelected();
    request.Count = slides->GetSelectedCount();
  } else {
    // Without a selection the count covers all slides, and First keeps the default of the request.
    request.Count = slides->GetCount();
  }
  // The project remembers the values of its last style.
  request.Guid = project->GetString(u"::style_guid:");
  request.Name = project->GetString(u"::style_name:My style");
  request.Category = project->GetString(u"::style_category:User styles");
  request.UseAspect = project->GetString(u"::style_useaspect:0");
  request.Author = project->GetString(u"::style_author:");
  request.Comment = project->GetString(u"::style_comment:");
  // A cancelled wizard returns here, before anything in the project has changed.
  if (!(StyleWizardHook ? StyleWizardHook(request) : RunStyleWizard(request))) return;
  // The guid is kept even if the lookup below finds no style; the other values then stay as they
  // were.
  project->SetString(u"::style_guid:", request.Guid);
  TStyleFacts facts;
  if (FindStyleHook ? FindStyleHook(request.Guid, facts) : FindStoredStyle(request.Guid, facts)) {
    project->SetString(u"::style_name:", facts.Name);
    project->SetString(u"::style_category:", facts.Category);
    project->SetString(u"::style_author:", facts.Author);
    // A style made for the project's aspect keeps that choice for the next one.
    if (!facts.Aspect.empty()) project->SetString(u"::style_useaspect:", u"1");
    // The comment is stored in escaped form because it goes into an ini value; RunStyleWizard
    // undoes this before it shows the text. Both ends have to stay a pair.
    const TByteString escaped = EscapeIniValue(facts.Comment);
    project->SetString(u"::style_comment:",
                       UTF8ToWide(std::string(reinterpret_cast<const char*>(escaped.Data()), static_cast<size_t>(escaped.Length()))));
  }
  // Only project values changed, not slides, so this mark is used instead of AllSlidesChanged. It
  // has to come before the commit.
  if (TAbstractSlmUndo* undo = project->GetUndo()) undo->MarkMainChanged();
  CommitProject(project);
  MarkModified();
  if (SaveStyleIndexHook) SaveStyleIndexHook();
  else SaveStyleIndex();
}

// Hands the request to the wizard form and returns true only when the user accepted it. On false
// the request is unchanged.
bool TForm1::RunStyleWizard(TStyleWizardRequest& request) {
  TvclStyleWizardForm* form = GetStyleWizardForm();
  if (form == nullptr || request.Project == nullptr) return false;
  form->SetSourceProject(request.Project->GetIniFile(), request.First, request.Count);
  form->SetStyleKey(request.Guid);
  const std::u16string useAspect = request.UseAspect;
  // Both spellings of a true value are accepted, "1" as EditStyle writes it and "True" in any
  // case.
  const bool sameAspect = useAspect == u"1" || SameTextW(useAspect, u"True");
  form->SetStyleInfo(request.Name, request.Category, request.Author, UnescapeIniText(WideToByteString(request.Comment)),
                     sameAspect);
  form->SetMode(static_cast<uint8_t>(request.Mode));
  if (form->Execute(this) != mrOk) return false;
  // Only the guid comes back through the request. EditStyle looks up the name, category, author
  // and comment in the style storage by this guid.
  request.Guid = form->GetStyleKey();
  return true;
}

// Looks the style up by its guid. On false, be it for a missing form or storage, an empty guid or
// an unknown style, facts is left untouched.
bool TForm1::FindStoredStyle(const std::u16string& styleGuid, TStyleFacts& facts) {
  TvclStyleWizardForm* form = GetStyleWizardForm();
  TSLMStyleStorage* storage = form ? form->GetStyleStorage() : nullptr;
  TStyleInfo info;
  if (storage == nullptr || styleGuid.empty() || !storage->FindStyle(styleGuid, info, kStyleKeyGuid)) return false;
  // The values are matched by position, so their order has to follow the fields of TStyleFacts;
  // the category is taken from Subtype.
  facts = TStyleFacts{info.Name, info.Subtype, info.Author, info.Comment, info.Aspect};
  return true;
}

void TForm1::SaveStyleIndex() {
  TvclStyleWizardForm* form = GetStyleWizardForm();
  // Without a wizard form or its storage there is no index to save.
  if (TSLMStyleStorage* storage = form ? form->GetStyleStorage() : nullptr) storage->SaveIndex();
}

void TForm1::MenuStyleCreateClick(TObject* /*sender*/) { EditStyle(0); }

void TForm1::EditSlideStyle1Click(TObject* /*sender*/) { EditStyle(1); }

// --- the commands' entries -------------------------------------------------------------------

namespace {

using TSlideCommand = void (TForm1::*)(TObject*);
// One row serves two routes: RunSlideCommand finds the handler by this name, and
// InstallSlideCommands registers a menu command under it. Both call it with a null sender, so a
// handler listed here must not use its sender.
struct TSlideCommandEntry {
  const char* Handler;
  TSlideCommand Run;
};
constexpr TSlideCommandEntry kSlideCommands[] = {
    {"InsertBlancSlide1Click", &TForm1::InsertBlancSlide1Click},
    {"ButtonRemoveClick", &TForm1::ButtonRemoveClick},
    {"ButtonClearClick", &TForm1::ButtonClearClick},
    {"Randomize1Click", &TForm1::Randomize1Click},
    {"Rotate1Click", &TForm1::Rotate1Click},
    {"Rotateclockwiselossless2Click", &TForm1::Rotateclockwiselossless2Click},
    {"Openpicture1Click", &TForm1::Openpicture1Click},
    {"Open2Click", &TForm1::Open2Click},
    {"Filenameofgraphicaleditor1Click", &TForm1::Filenameofgraphicaleditor1Click},
    {"Pathtosoundeditor1Click", &TForm1::Pathtosoundeditor1Click},
    {"PathtovideoeditorClick", &TForm1::PathtovideoeditorClick},
    {"BtnVideoInfoClick", &TForm1::BtnVideoInfoClick},
    {"Properties2Click", &TForm1::Properties2Click},
    {"Rename1Click", &TForm1::Rename1Click},
    {"MenuStyleCreateClick", &TForm1::MenuStyleCreateClick},
    {"EditSlideStyle1Click", &TForm1::EditSlideStyle1Click},
};

// The window's commands by name that these handlers answer besides their own names.
bool RunSlideCommand(TForm1* form, const std::string& command) {
  // These names carry the direction themselves, so they call the rotation directly and do not
  // depend on a running menu item, as Rotate1Click does.
  if (command == "RotateFilesCW" || command == "RotateFilesCCW") {
    form->RotateInFileList(command == "RotateFilesCW" ? 1 : -1);
    return true;
  }
  if (command == "RotateSlidesCW" || command == "RotateSlidesCCW") {
    form->RotateInSlideList(command == "RotateSlidesCW" ? 1 : -1);
    return true;
  }
  // Three names lead to the same preview.
  if (command == "ShowSlidePreview" || command == "Button8Click" || command == "Obj1Click") {
    form->ShowSlidePreview();
    return true;
  }
  for (const TSlideCommandEntry& entry : kSlideCommands)
    if (command == entry.Handler) {
      (form->*entry.Run)(nullptr);
      return true;
    }
  // Tells the chain to pass the command on to the next hook.
  return false;
}

// The window's command hook with these commands in front of the one it found.
struct TSlideCommandChain {
  std::function<bool(TForm1* form, const std::string& command)> Next;
  // A command answered here never reaches Next. An empty Next, when no hook was set before, gives
  // false for unknown names.
  bool operator()(TForm1* form, const std::string& command) const {
    if (RunSlideCommand(form, command)) return true;
    return Next && Next(form, command);
  }
};

}  // namespace

void TForm1::InstallSlideCommands() {
  for (const TSlideCommandEntry& entry : kSlideCommands) {
    const TSlideCommand run = entry.Run;
    // A menu command already registered under the name is kept, so a second call adds nothing.
    if (!MenuCommandHook(entry.Handler))
      InstallMenuCommand(entry.Handler, [run](TForm1* form, const TMenuCommand&) { (form->*run)(nullptr); });
  }
  // The type test keeps a second call from wrapping the chain in itself. The previous hook is
  // copied into Next before the new chain takes its place, so its commands still work.
  if (MainCommandHook.target<TSlideCommandChain>() == nullptr) MainCommandHook = TSlideCommandChain{MainCommandHook};
}

}  // namespace slm
