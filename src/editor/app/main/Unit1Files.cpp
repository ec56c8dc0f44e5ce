/*
 * Carries a project through its life in the main window: created blank or from a template, loaded,
 * saved, replaced and closed. New and open first ask about unsaved changes, store the old
 * project's panel folder, and then swap the project and refresh undo, caption and listeners. The
 * program's OpenProjectFile names the file a save writes to; while it is empty, a save asks for a
 * name. Closing may keep the window hidden until worker threads finish. SaveNotCancelled in the
 * shared editor state tells the closing code whether a save was called off.
 */
#include "editor/app/main/Unit1.h"

#include "document/convert/OpenSlmProject.h"
#include "document/files/GetProjFiles.h"
#include "document/files/ObjectUtils.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmPrjEffectManager.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/winApplication.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/kvFrameForms.h"

namespace slm {

namespace {

// The close timer's period and the longest wait for the thread runner's workers.
constexpr int32_t kCloseTickMs = 60;
constexpr int32_t kCloseWaitMs = 8000;
// The project file filter's mask.
constexpr char16_t kSlmMask[] = u" (*.slm)|*.slm";

std::u16string Msg(const char16_t* key, const char16_t* def) { return GetLangText(u"Messages", key, def); }

std::u16string ProjectName(TSlmProject* project) {
  return project == nullptr ? std::u16string() : project->GetString(u"::projectname:Project1");
}

// A system box of the commands: OK alone unless flags say otherwise.
int32_t SystemBox(TFormServices* owner, const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  TProjectBox box;
  box.Kind = TProjectBox::System;
  box.Text = text;
  box.Caption = caption;
  box.Flags = flags;
  return ProjectBoxHook(owner, box);
}

// The flags are combined by or: a question with OK and Cancel is 0x01 | 0x20, which is 0x21.
constexpr uint32_t kBoxOkCancel = 0x01;
constexpr uint32_t kBoxError = 0x10;
constexpr uint32_t kBoxQuestion = 0x20;
constexpr uint32_t kBoxInformation = 0x40;

// The project name as a proposed file name: characters a file name may not hold are dropped.
std::u16string CleanFileName(const std::u16string& name) {
  std::u16string clean;
  for (char16_t c : name) {
    // Drops the characters without a replacement, so "Trip: A/B?" is proposed as "Trip AB". A name
    // made of nothing else comes out empty.
    if (std::u16string_view(u":?\"\\/|*><").find(c) == std::u16string_view::npos) clean += c;
  }
  return clean;
}

std::u16string FolderOf(const std::u16string& fileName) { return ExtractFilePathW(fileName, false); }

// The file accessor resolves relative names against the last project folder.
void SetAccessorBase(const std::u16string& folder) {
  // Without a shared accessor the call does nothing.
  if (TFileAccessor* accessor = SharedFileAccessor()) accessor->SetBaseFolder(folder);
}

// The folder the file panel shows (its list's, else its tree's); empty when it shows none.
std::u16string FilePanelFolder(TFrameFileTreeHelper* pane) {
  if (TFrameFileListHelper* list = pane->FileList(); list != nullptr && !list->CurrentFolder().empty())
    return list->CurrentFolder();
  return ExcludeTrailingBackslashW(UTF8ToWide(pane->CurrentTreePath()));
}

bool IsReadOnlyFile(const std::u16string& fileName) {
  const int32_t attributes = FileAPI->GetAttributes(fileName);
  // -1 means the attributes could not be read, as for a file not written yet. It counts as
  // writable, otherwise a first save would be refused.
  return attributes != -1 && (static_cast<uint32_t>(attributes) & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

void TForm1::SetStatusText(const std::u16string& item, const std::u16string& text) {
  // The text is kept in the shared state as well, where it can be read when no hook is set.
  EditorProgramState().StatusItems[item] = text;
  if (StatusItemHook) StatusItemHook(this, item, text);
}

// --- the save question ------------------------------------------------------------------------

// Asked while the project is modified: Save goes on when the file was written, Don't Save goes on,
// Cancel stops.
bool TForm1::SaveQuestionGoesOn() {
  if (!IsModified()) return true;
  // The answer is 0 for Save, 1 for Don't Save and something else for Cancel. A save that fails or
  // is called off also returns false, so the caller keeps the modified project open.
  switch (AskSaveQuestion(true)) {
    case 0: return SaveProject();
    case 1: return true;
    default: return false;
  }
}

// --- new, open and the sample project ---------------------------------------------------------

void TForm1::New1Click(TObject* /*sender*/) {
  StopPreviewPane();
  if (!SaveQuestionGoesOn()) return;
  // Must run while the old project is still the current one, since the folder is stored under that
  // project's file name.
  StoreFileListFolder();
  TSlmProgram* program = GetSlmProgram();
  // With a default template the dialog asks only for the name: the template brings its size.
  const std::u16string defTemplate = MainSettings().DefTemplate;
  // A template that is set but whose project file cannot be found does not count, and the dialog
  // then asks for the size too.
  const bool templateMode = !defTemplate.empty() && !GetTemplateProjectPath(defTemplate).empty();
  int32_t width = 0;
  int32_t height = 0;
  std::u16string name = Msg(u"DefaultProjectName", u"Project1");
  // Cancelling leaves the open project in place; it is replaced only further down.
  if (!NewProjectDialogHook(Services(), templateMode, width, height, name)) return;

  const std::u16string templateFile = GetTemplateProjectPath(defTemplate);
  // If the template cannot be opened, the code falls through and builds a blank project with the
  // name already entered.
  if (!templateFile.empty() && OpenTemplateAsNewProjectHook && OpenTemplateAsNewProjectHook(templateFile)) {
    struct TAspect {
      int32_t Width, Height;
      const char16_t* Ratio;
    };
    static constexpr TAspect kAspects[] = {
        {1024, 768, u"4-3"}, {1920, 1280, u"3-2"}, {1920, 1536, u"5-4"}, {1920, 1200, u"16-10"}};
    TSlmProject* project = GetProject();
    for (const TAspect& a : kAspects) {
      // Exact sizes pick the ratio: 1024 by 768 sets "4-3" and 1920 by 1200 sets "16-10". A size
      // outside the table, such as 1920 by 1080, leaves the template's ratio alone.
      if (project != nullptr && width == a.Width && height == a.Height) project->SetString(u"::AspectRatio:", a.Ratio);
    }
    // A project made from a template counts as modified from the start, unlike the blank one
    // below, so leaving it raises the save question.
    MarkModified();
    if (project != nullptr) project->SetString(u"::projectname:Project1", name);
    RunMainCommand(this, "UpdateWindowCaption");
    return;
  }

  mProject = NewProjectObject(mProject);
  SetActiveProject(mProject);
  // The defaults go in before the size and name, which would otherwise be overwritten by them.
  SetNewProjectDefaults(mProject, true);
  // Both values still at their starting zero mean that the dialog gave no size, and 1920 by 1080
  // is taken.
  if (width == 0 && height == 0) {
    width = 1920;
    height = 1080;
  }
  mProject->SetInt(u"::opt_scr_width:1920", width);
  mProject->SetInt(u"::opt_scr_height:1080", height);
  mProject->SetString(u"::projectname:Project1", name);
  // With no file name, the first save of the new project opens the save dialog.
  program->OpenProjectFile.clear();
  RunMainCommand(this, "UpdateWindowCaption");
  RunMainCommand(this, "Show_IndOfSlide");
  CreateNewUndoSystem();
  // Comes after the settings above, so that filling in a new project does not count as a change by
  // the user.
  ClearModified();
  if (Recovery() != nullptr) Recovery()->Discard();
  RestartAutoSaveTimer();
  // Listeners are told last, when the project, its undo system and the modified mark are all
  // settled.
  NotifyProjectChange(mProject, kProjectReplaced, nullptr);
}

void TForm1::Open1Click(TObject* /*sender*/) { DoOpenProject(u""); }

void TForm1::SampleProject1Click(TObject* /*sender*/) { DoOpenProject(GetSlmProgram()->SampleProject); }

// An empty name brings up the file dialog, a given one skips it. False means the user backed out;
// true means that loading was started, not that it succeeded, because LoadProject reports its own
// errors and returns nothing.
bool TForm1::DoOpenProject(const std::u16string& fileName) {
  StopPreviewPane();
  if (!SaveQuestionGoesOn()) return false;
  std::u16string file = fileName;
  if (file.empty()) {
    TRef<TFrameFormOpenDialog> dialog = CreateOpenFileDialog(Services(), nullptr);
    dialog->Filter = Msg(u"SaveDialogSlm", u"Slide-show projects") + kSlmMask;
    dialog->InitialDir = MainSettings().DialogPath;
    if (!dialog->Execute() || dialog->FileName.empty()) return false;
    file = dialog->FileName;
  }
  // Stored before loading, while the old project still supplies the file name it is kept under.
  StoreFileListFolder();
  LoadProject(file);
  if (Recovery() != nullptr) Recovery()->Discard();
  return true;
}

// --- loading ----------------------------------------------------------------------------------

void TForm1::LoadProject(const std::u16string& fileName) { LoadProjectEx(fileName, nullptr); }

// Loads in up to two passes. The first gets no renames; if files are missing and the user picks
// replacements, the method calls itself with them. The second pass has renames and skips that
// question, so it goes no deeper. A return before mProject is replaced leaves the previous project
// open.
void TForm1::LoadProjectEx(const std::u16string& fileName, TIniFile* renamesGiven) {
  // Takes ownership at once, so the renames are released on each of the early returns.
  auto renames = TRef<TIniFile>::Adopt(renamesGiven);
  // Whatever way loading ends, the auto-save timer runs again as the option says.
  struct TRestore {
    TForm1* Form;
    ~TRestore() { Form->RestartAutoSaveTimer(); }
  } restore{this};
  TSlmProgram* program = GetSlmProgram();
  if (!FileExistsW(fileName)) {
    SystemBox(Services(), Msg(u"NoProjectFile", u"The project file does not exist:") + u"\r" + fileName,
              Msg(u"Caption_Info", u"Information"), kBoxInformation);
    return;
  }
  // The file keeps its mode: a read-only project stays read-only, and saving over it fails.
  bool converted = false;
  bool newer = false;
  TRef<TIniFile> document;
  // Both kinds of read error leave document empty, so an unreadable file gets the same message as
  // an unknown format.
  try {
    document = TRef<TIniFile>::Adopt(OpenProjectFile(fileName, program->ButtonsFolderSlash,
                                                     program->Version + program->Release, true, converted, newer, false));
  } catch (const EFileError&) {
  } catch (const EStreamError&) {
  }
  if (!document) {
    SystemBox(Services(), Msg(u"UnknownSlmFormat", u"The file is not a project of a known format."),
              Msg(u"Caption_Info", u"Information"), kBoxInformation);
    return;
  }
  if (newer && SystemBox(Services(),
                         Msg(u"UnknownSlmFormat2",
                             u"The project was made by a newer version of the program. Open it anyway?"),
                         Msg(u"Caption_Confirm", u"Confirm"), kBoxOkCancel | kBoxQuestion) != kIdOk) {
    return;
  }
  // Passes the path recorded in the document together with the one it was opened from; the two
  // differ once a project has been moved.
  CarryProjectResources(document->ReadString(u"Main", u"ProjectFilePath", u""), fileName);
  // The renames are worked into the document before the project is built from it, so the slides
  // are created with the chosen files.
  if (renames) {
    auto files = MakeRef<TGetProjFiles>(document.Get());
    files->Collect(false, document.Get(), renames.Get());
    // The document is still read below and belongs to this method, so the collector lets go of it
    // before it ends.
    files->ForgetDocument();
  }
  // The file list is about to follow the project: the keys go to the slides.
  if (FileListFocused() && SlidePanel() != nullptr && SlidePanel()->Handle() != nullptr)
    platform::SetFocus(SlidePanel()->Handle());
  MainSettings().DialogPath = FolderOf(fileName);
  // Set before the project is built, because relative names in it are resolved against this
  // folder.
  SetAccessorBase(MainSettings().DialogPath);

  std::u16string current = fileName;
  std::u16string name = ProjectNameFromFile(fileName);
  // A recovery copy must not become the save target. The project takes the name and path of the
  // original, and if there was none the path stays empty, so the next save asks for a name.
  if (document->ReadBool(u"RecoveryData", u"IsRecoveredProject", false)) {
    current = document->ReadString(u"RecoveryData", u"OriginalFN", u"");
    name = current.empty() ? Msg(u"DefaultProjectName", u"Project1") : ProjectNameFromFile(current);
  }
  program->OpenProjectFile = current;

  mProject = NewProjectObject(mProject);
  SetActiveProject(mProject);
  ClearModified();
  // Remembered for saving: AskResaveOldProject warns before a project from an older format is
  // written over.
  mProject->Converted = converted;
  if (!LoadProjectFromIni(document.Get(), mProject)) {
    // The reason went to the error report. The window keeps an empty, unnamed project, so that no
    // save can put it over the file it could not take.
    mProject = NewProjectObject(mProject);
    SetActiveProject(mProject);
    SetNewProjectDefaults(mProject, true);
    mProject->SetString(u"::projectname:Project1", Msg(u"DefaultProjectName", u"Project1"));
    program->OpenProjectFile.clear();
    CreateNewUndoSystem();
    ClearModified();
    RunMainCommand(this, "UpdateWindowCaption");
    NotifyProjectChange(mProject, kProjectReplaced, nullptr);
    return;
  }
  mProject->FileName = current;
  mProject->SetString(u"::projectname:Project1", name);

  TSlides* slides = mProject->GetSlides();
  const int32_t count = slides != nullptr ? slides->GetCount() : 0;
  std::vector<int64_t> sizes;
  for (int32_t i = 0; i < count; ++i) {
    TSlide* slide = slides->GetItem(i);
    // Finished conversions are applied before the main file is read below, so its size is taken
    // from the file the slide uses from now on.
    ApplyFinishedConversions(mProject, slide->GetSection());
    // -1 stands for no size: the slide has no main file, or the file is missing or cannot be
    // opened.
    int64_t size = -1;
    const std::u16string main = slide->GetMainFileName();
    if (!main.empty() && FileExistsW(main)) {
      try {
        auto stream = MakeRef<TFileStream>(main, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
        size = stream->GetSize() & 0xFFFFFFFFLL;
      } catch (const EFileError&) {
      }
    }
    // One entry is added for each slide, whatever happened above, so that an index into sizes is
    // also the slide's index.
    sizes.push_back(size);
  }
  if (SlideFileSizesHook) SlideFileSizesHook(sizes);
  CreateNewUndoSystem();

  // Asked in the first pass only, when no renames were given.
  if (!renames) {
    auto files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(mProject, ConvertCache(), false, false));
    if (files && !files->MissingFiles.empty()) {
      // Without a choice, loading goes on with the files missing.
      if (TIniFile* chosen = ShowMissingFiles(files->MissingFiles, true)) {
        // Releases the document before the same file is opened again for the second pass.
        document.Reset();
        LoadProjectEx(fileName, chosen);
        // The inner call has done the whole load, including the closing steps below, so they are
        // not repeated here.
        return;
      }
    }
  }
  renames.Reset();
  RunMainCommand(this, "UpdateWindowCaption");
  if (count > 0 && FileMarks() != nullptr) CurList_AddAll();
  RunMainCommand(this, "UpdateSlideMenuStates");
  if (slides != nullptr) {
    if (count == 0) {
      slides->SetCurrentIndex(0, false);
    } else {
      TSlide* first = slides->GetItem(0);
      int32_t position = first->GetTransitionDuration();
      // Starts the view just after the first slide's transition. With a transition of 2000 and a
      // duration of 5000 the position is 2000. When both are 3000 that would be the slide's very
      // end, so it steps back to 2999.
      if (position == first->GetDuration() && position > 1) --position;
      slides->SetTimePosition(position, true);
    }
  }
  document.Reset();
  RunMainCommand(this, "Show_IndOfSlide");

  if (FileTree() != nullptr) {
    // Remembers the earlier value, so that tracking which was already off stays off after the
    // panel has moved to the project's stored folder.
    const bool tracking = Tracking();
    SetTracking(false);
    try {
      const std::u16string folder = ExtraData()->ReadFileListPath(mProject->FileName);
      const std::u16string shown = FilePanelFolder(FileTree());
      // The panel moves only to a folder that exists and is not already shown. Both sides get a
      // trailing separator first, so "/Photos" and "/Photos/" count as the same folder.
      if (!folder.empty() && DirectoryExistsW(folder) &&
          !SameTextW(IncludeTrailingBackslashW(folder), IncludeTrailingBackslashW(shown))) {
        FileTree()->NavigateTo(folder);
      }
    } catch (...) {
      // Tracking comes back whatever the file panel did; the error goes on to the message loop.
      SetTracking(tracking);
      throw;
    }
    SetTracking(tracking);
  }
  SetStatusText(u"mediafilename", Msg(u"loaded", u"Loaded") + u" " + fileName);
  if (count > 0) RunMainCommand(this, "UpdateSelectionInfo");
  // Templates are kept out of the recent projects.
  if (!mProject->GetBool(u"::IsTemplate:0") && AddRecentProjectHook) AddRecentProjectHook(fileName);
  // Cleared once more, as positioning and the other steps since the load may have marked the
  // project.
  ClearModified();
  mProject->CollectEffectResources();
  NotifyProjectChange(mProject, kProjectReplaced, nullptr);
}

// --- saving -----------------------------------------------------------------------------------

bool TForm1::SaveProject() { return SaveProjectEx(false); }

// True means the user refused and the save must stop. False covers both consent and the cases
// without a question: a project not converted, a template, or a target that does not exist yet and
// so has nothing to lose.
bool TForm1::AskResaveOldProject(const std::u16string& fileName) {
  TSlmProject* project = GetProject();
  if (project == nullptr || !project->Converted || project->GetBool(u"::IsTemplate:0") || !FileExistsW(fileName))
    return false;
  TProjectBox box;
  box.Kind = TProjectBox::Checked;
  box.Text = Msg(u"ReSaveOldProject",
                 u"The project was made by an earlier version. Once saved, earlier versions cannot open it. Save it?");
  box.Caption = Msg(u"Caption_Confirm", u"Confirm");
  box.Flags = kBoxOkCancel | kBoxQuestion;
  box.Name = "ReSaveOldProjectFile";
  return ProjectBoxHook(Services(), box) != kIdOk;
}

// Settles the target name first, by dialog if needed, then brings the resources to the target's
// folder, writes the file and tidies up. False comes back for no project, a cancelled dialog, a
// refused re-save and a failed write; all but the first and last also clear SaveNotCancelled.
bool TForm1::SaveProjectEx(bool saveAs) {
  TSlmProject* project = GetProject();
  if (project == nullptr) return false;
  TSlmProgram* program = GetSlmProgram();
  TEditorProgramState& state = EditorProgramState();
  // One save asks the re-save question at most once, however often the dialog comes back.
  const bool outer = !mResaveAsked;
  // Resets the flag on each way out, but only in the call that found it clear, so a nested call
  // cannot make its caller ask again.
  struct TResetAsked {
    bool& Flag;
    bool Outer;
    ~TResetAsked() {
      if (Outer) Flag = false;
    }
  } resetAsked{mResaveAsked, outer};
  // Returns true on a refusal. The flag is set before the question, so a second call within the
  // same save passes without asking.
  auto resaveRefused = [this](const std::u16string& file) {
    if (mResaveAsked) return false;
    mResaveAsked = true;
    return AskResaveOldProject(file);
  };

  // Read before the target changes, to be compared with the folder that applies afterwards.
  const std::u16string oldResources = project->GetResourceFolder(false);
  const std::u16string& sample = program->SampleProject;
  if (!sample.empty() && SameFileNameW(program->OpenProjectFile, sample)) {
    // The sample stays as shipped: its save is a Save As into the documents folder.
    saveAs = true;
    program->OpenProjectFile.clear();
    MainSettings().DialogPath = ExcludeTrailingBackslashW(program->DocumentsFolder);
    project->SetString(u"::projectname:Project1", Msg(u"DefaultProjectName", u"Project1"));
  }
  // Keeps the dialog from starting in the folder of the sample project.
  if (!sample.empty() && SameFileNameW(MainSettings().DialogPath, FolderOf(sample))) MainSettings().DialogPath.clear();

  if (saveAs || program->OpenProjectFile.empty()) {
    TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(Services(), nullptr);
    dialog->Flags = kSaveOverwritePrompt;
    dialog->InitialDir = MainSettings().DialogPath;
    dialog->Filter = Msg(u"SaveDialogSlm", u"Slide-show projects") + kSlmMask;
    dialog->DefaultExt = u"slm";
    dialog->FileName = CleanFileName(ProjectName(project));
    if (!dialog->Execute() || dialog->FileName.empty()) {
      // FormCloseQuery reads this mark and keeps the window open, which it does not do after a
      // failed write.
      state.SaveNotCancelled = false;
      return false;
    }
    program->OpenProjectFile = dialog->FileName;
    // Choosing the sample itself starts over: OpenProjectFile now names it, so the nested call
    // enters the sample branch above and shows the dialog again.
    if (!sample.empty() && SameFileNameW(dialog->FileName, sample)) return SaveProjectEx(true);
    if (resaveRefused(dialog->FileName)) {
      state.SaveNotCancelled = false;
      return false;
    }
    if (saveAs) {
      project->SetString(u"::opt_exefn:", u"");
      project->SetString(u"::opt_macfolder:", u"");
    }
    MainSettings().DialogPath = FolderOf(dialog->FileName);
    project->SetString(u"::projectname:Project1", ProjectNameFromFile(dialog->FileName));
    RunMainCommand(this, "UpdateWindowCaption");
  } else if (resaveRefused(program->OpenProjectFile)) {
    SetAccessorBase(MainSettings().DialogPath);
    state.SaveNotCancelled = false;
    return false;
  }
  SetAccessorBase(MainSettings().DialogPath);
  const std::u16string fileName = program->OpenProjectFile;
  project->FileName = fileName;

  const std::u16string newResources = project->GetResourceFolder(true);
  TSLMResourceManager* resources = project->GetResourceManager();
  // Resources are copied only when the folder really changed and there are entries to take along;
  // an ordinary save to the same file skips this.
  if (!oldResources.empty() && !SameFileNameW(oldResources, newResources) && resources != nullptr &&
      resources->GetEntryCount() > 0) {
    CopyFolderTree(oldResources, newResources, false, true, false);
    // Follows the copy, so that the files are in the new folder when the cache is pointed there.
    resources->MoveCacheFolder(oldResources, newResources);
  }
  if (TSLMPrjEffectManager* effects = project->GetEffectManager()) {
    if (TIniObject* node = effects->GetEffectsNode(); node != nullptr && node->Objects() != nullptr) {
      const std::u16string transitions = JoinPathW(newResources, u"Transitions");
      for (int32_t i = 0; i < node->Objects()->Count(); ++i) {
        // Children of the node that are not objects of this class are passed over.
        if (auto* effect = dynamic_cast<TIniObject*>(node->Objects()->Get(i)))
          ReplaceEffectPathPrefix(project->GetIniFile(), effect, transitions, u"%effects%");
      }
    }
  }
  // Runs before the project is written, as does the path work above, so the saved file and the
  // resource folder belong together.
  CopyReferencedResources(newResources, project->GetIniFile());
  project->Converted = false;

  // The file keeps the mode its owner gave it: a read-only project is not replaced.
  const bool written = !IsReadOnlyFile(fileName) && SaveProjectFile(fileName, u"Save", u"", project, 0);
  if (!written) {
    SystemBox(Services(), Msg(u"CanNotSaveProject", u"The project could not be saved.") + u"\r" + fileName,
              program->ProductName, kBoxError);
    return false;
  }

  // Checked after the write: missing files are reported, but the save stands and the method still
  // returns true.
  auto files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, ConvertCache(), false, false));
  if (files && !files->MissingFiles.empty()) {
    SystemBox(Services(), Msg(u"ErrorOnSave1", u"Some files the project uses are missing."),
              Msg(u"Caption_Info", u"Information"), kBoxInformation);
    // The returned choice is not used here; adopting it releases it.
    auto ignored = TRef<TIniFile>::Adopt(ShowMissingFiles(files->MissingFiles, false));
  }
  if (!project->GetBool(u"::IsTemplate:0") && AddRecentProjectHook) AddRecentProjectHook(fileName);
  // Once saved, a template is an ordinary project. The recent list above tests the mark before it
  // is cleared, so this first save is not listed while later ones are.
  project->SetBool(u"::IsTemplate:0", false);
  ClearModified();
  RunMainCommand(this, "UpdateWindowCaption");
  SetStatusText(u"mediafilesize", u"");
  SetStatusText(u"mediafilename", Msg(u"saved", u"Saved") + u" " + fileName);
  if (Recovery() != nullptr) Recovery()->Discard();
  // The copy is gone: the settings name the saved project at once, so that a crash from here on
  // opens it again as the last project rather than an empty one.
  Save_ProgramSettings();
  return true;
}

void TForm1::Saveproject1Click(TObject* /*sender*/) { SaveProject(); }

void TForm1::SaveprojectAs1Click(TObject* /*sender*/) { SaveProjectEx(true); }

// --- leaving a project ------------------------------------------------------------------------

void TForm1::StoreFileListFolder() {
  TSlmProject* project = GetProject();
  // Works on the project still open, so callers run it before they replace it.
  if (project == nullptr) return;
  if (FileTree() != nullptr)
    ExtraData()->WriteFileListPath(project->FileName, FilePanelFolder(FileTree()));
  PruneProjectResources(project->GetResourceFolder(true), project->GetIniFile());
}

// --- closing ----------------------------------------------------------------------------------

TSlmProjectExtraData* TForm1::ExtraData() {
  // Created on first use and kept for the life of the form.
  if (!mExtraData) mExtraData = MakeRef<TSlmProjectExtraData>(GetSlmProgram()->AllUsersFolder + u"/ProjectsExtraData");
  return mExtraData.Get();
}

void TForm1::CloseQuery(uint8_t& answer) {
  bool canClose = true;
  // The save question comes first and can end the closing. After the base class has answered,
  // FormClose may still change the answer to keep the window while workers run.
  FormCloseQuery(this, canClose);
  if (!canClose) {
    answer = kCloseKeep;
    return;
  }
  TProjectForm::CloseQuery(answer);
  FormClose(this, answer);
}

void TForm1::FormCloseQuery(TObject* /*sender*/, bool& canClose) {
  // The second close, started by the timer, finds the closing mark set and does not ask again.
  if (MainWindowClosing() || !IsModified()) return;
  // Stopped so that no automatic save starts while the question is open; Cancel starts it again
  // below.
  if (TimerAutoSave() != nullptr) TimerAutoSave()->SetEnabled(false);
  TEditorProgramState& state = EditorProgramState();
  // A failed write lets the window close; a cancelled dialog or re-save question does not.
  switch (AskSaveQuestion(true)) {
    case 0:
      // Set before the save, which turns it to false only when the user calls it off. A value left
      // by an earlier save would be misread otherwise.
      state.SaveNotCancelled = true;
      SaveProject();
      if (!state.SaveNotCancelled) canClose = false;
      break;
    case 1: break;
    default:
      canClose = false;
      RestartAutoSaveTimer();
      break;
  }
}

void TForm1::FormClose(TObject* /*sender*/, uint8_t& action) {
  if (MainWindowClosing()) return;
  // Set before the wait, since it is what lets the timer's later Close pass through both form
  // handlers at once.
  SetMainWindowClosing(true);
  // Lookups from here on no longer go through the closing window.
  LanguageHook = nullptr;
  // Workers still run: wait for them with the window hidden, then close again. Without an
  // application there is no loop to wait in, and the close goes on.
  if (ThreadExecuterCount() > 0 && GetWinApplication() != nullptr) {
    // Overrides the base class's answer: the window has to stay alive, though hidden, for its
    // timer to run.
    action = kCloseKeep;
    SetVisible(false);
    mCloseTicks = 0;
    if (TimerClose() != nullptr) {
      TimerClose()->SetOnTimer([this](TObject* sender) { TimerCloseTimer(sender); });
      TimerClose()->SetEnabled(true);
    }
  }
}

void TForm1::TimerCloseTimer(TObject* /*sender*/) {
  ++mCloseTicks;
  // Waits while workers are left and the time is not up. At 60 a tick, tick 133 makes 7980 and
  // still waits, while tick 134 makes 8040 and closes even with workers running.
  if (ThreadExecuterCount() > 0 && kCloseTickMs * mCloseTicks <= kCloseWaitMs) return;
  // Switched off before Close, so that a further tick cannot start the closing again.
  if (TimerClose() != nullptr) TimerClose()->SetEnabled(false);
  Close();
}

}  // namespace slm
