/*
 * Runs a publish command from the menu click to the finished output. PublishProgram pauses the
 * preview, has the project checked and its files collected, obtains an output path from the dialog
 * for the kind and stores it in the project, then calls the matching entry point of the builder.
 * During the build a TPublishWindowState keeps the main window disabled and routes progress to a
 * window of its own; its destructor undoes that. The two dialog hooks and ProgressWindowHook are
 * global state, and an empty path from either dialog function ends the command quietly.
 */
#include "publish/commands/PublishProgram.h"

#include <vector>

#include "document/files/GetProjFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/timeline/forms/ProgressForm.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/cache/CacheConvertor.h"
#include "publish/builder/BuildExecutable.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/winForms.h"

namespace slm {

std::function<bool(TFormServices* services, const std::u16string& filter, const std::u16string& extension,
                   const std::u16string& initialFolder, std::u16string& fileName)>
    PublishSaveDialogHook;
// Starts empty; InstallMacTargetDialog puts the real dialog here, and FinalizeMacTargetDialog puts
// back what was there before.
std::function<bool(TFormServices* owner, const TMacTargetRequest& request, std::u16string& target)> MacTargetDialogHook;

namespace {

constexpr int32_t kHourGlassCursor = -11;

std::u16string PublishText(const char16_t* key, const char16_t* def) { return GetLangText(u"Messages", key, def); }

// The status bar item as the window's own status texts set it.
void SetPublishStatus(TForm1* form, const std::u16string& item, const std::u16string& text) {
  // The text is stored before the hook runs, so the hook finds the program state already up to
  // date.
  EditorProgramState().StatusItems[item] = text;
  if (StatusItemHook) StatusItemHook(form, item, text);
}

void PublishBox(TForm1* form, const std::u16string& text, const std::u16string& caption, uint8_t icon) {
  // The form's own MessageDlg takes precedence and receives the icon's number; the common box
  // below needs the picture for it.
  if (form->MessageDlg) {
    form->MessageDlg(text, caption, {}, icon, 0, 0);
    return;
  }
  FrameMessageDlg(form->Services(), text, caption, {}, GetDialogIconImage(icon), 0, 0);
}

// The project option that remembers the output of the kind.
const char16_t* OutputOption(int32_t kind) {
  // Each of these kinds remembers its own path, so publishing a zip does not change the name
  // proposed for the program. The Mac target is kept apart, under "::opt_macfolder:", and does not
  // come through here.
  switch (kind) {
    case kPublishScreenSaver:
      return u"::opt_scrfn:";
    case kPublishZip:
      return u"::opt_exezipfn:";
    default:
      return u"::opt_exefn:";
  }
}

// The chosen name with the kind's extension: ".scr", ".zip", or none for a program (whose name
// loses a ".exe" but keeps any other point it holds).
std::u16string OutputName(int32_t kind, const std::u16string& answer) {
  if (kind == kPublishScreenSaver) return ChangeFileExtW(answer, u".scr");
  if (kind == kPublishZip) return ChangeFileExtW(answer, u".zip");
  // "Show.EXE" becomes "Show", while "Show.v2" stays as it is; cutting every extension would lose
  // the "v2".
  return LowerCaseW(ExtractFileExtW(answer)) == u".exe" ? ChangeFileExtW(answer, u"") : answer;
}

// Everything the build changes about the window, undone however the build ends.
class TPublishWindowState {
 public:
  // The previous progress hook is saved in the initializer list, before the body replaces it, so
  // that the destructor can put it back.
  explicit TPublishWindowState(TForm1* form) : mForm(form), mPreviousProgress(ProgressWindowHook) {
    form->SetPublishEnabled(false);
    SetPublishStatus(form, u"mediafilename", u"");
    SetPublishStatus(form, u"mediafilename", PublishText(u"creating", u"Creating") + u"...");
    SetCursorByKind(kHourGlassCursor);
    form->EnableMainWindow(false);
    // mProgressHost receives the reference belonging to the progress window; the returned pointer
    // is a bare one and is usable only while that reference is held.
    TProgressForm* progress = ShowProgressForm(form->Services(), mProgressHost);
    ProgressWindowHook = [progress](const std::u16string& text, int32_t percent) {
      // Without a progress form the hook answers false, which tells its caller that nothing was
      // shown.
      if (progress == nullptr) return false;
      progress->SetProgress(text, percent);
      return true;
    };
  }
  ~TPublishWindowState() {
    // Runs on every way out of the block in PublishProgram, exceptions included, so the window
    // cannot stay disabled after a build.
    SetCursorByKind(0);
    mForm->EnableMainWindow(true);
    // The hook being replaced holds a bare pointer to the progress form, so it has to go before
    // mProgressHost releases its reference in the next step.
    ProgressWindowHook = mPreviousProgress;
    mProgressHost.Reset();
    mForm->SetTaskbarProgress(0, 0);
    mForm->SetPublishEnabled(true);
  }
  // A copy would undo the window's state twice, so copying is ruled out.
  TPublishWindowState(const TPublishWindowState&) = delete;
  TPublishWindowState& operator=(const TPublishWindowState&) = delete;

 private:
  TForm1* mForm;
  std::function<bool(const std::u16string& text, int32_t percent)> mPreviousProgress;
  TRef<TFormServices> mProgressHost;
};

}  // namespace

bool CheckProjectBeforePublish(TForm1* form, int32_t kind, TRef<TGetProjFiles>& files) {
  // Cleared first, so that the early refusals leave the caller with no list from a previous call.
  // After a refusal for missing files the list is still set.
  files.Reset();
  TSlmProject* project = form->GetProject();
  // No box here: without a project or slides the command simply does nothing.
  if (project == nullptr || project->GetSlides()->GetCount() == 0) return false;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string temp = program->GetTempFolder();
  // The folder is checked before the files are collected, so a missing one is reported before any
  // of that work.
  if (!DirectoryExistsW(temp)) {
    PublishBox(form, PublishText(u"NoTempFolder", u"The temporary folder is missing:") + u"\r" + temp,
               program->ProductName, kDlgIconError);
    return false;
  }
  files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, form->ConvertCache(), true, true));
  if (!files->MissingFiles.empty()) {
    // The list of renames that the missing files window may return is only freed. The answer is
    // false in either case, so the user has to start the command again.
    if (TIniFile* renames = form->ShowMissingFiles(files->MissingFiles, false)) renames->Free();
    return false;
  }
  // Only a notice: the answer stays true and publishing goes on. It is left out when the project
  // exports its audio tracks. Ogg use is reported by the same call but has no effect here.
  if (kind == kPublishMac && !project->GetBool(u"::opt_exportaudiotracks:0")) {
    bool usesWma = false, usesOgg = false;
    ProjectUsesWmaOgg(project, usesWma, usesOgg);
    if (usesWma)
      PublishBox(form, PublishText(u"WMAOnMacDoesNotWork", u"WMA sound files do not play on the Mac."),
                 PublishText(u"Caption_Info", u"Information"), kDlgIconInformation);
  }
  return true;
}

std::u16string AskPublishFileName(TFormServices* services, int32_t kind, const std::u16string& projectName,
                                  const std::u16string& projectFile, const std::u16string& lastOutput) {
  TSlmProgram* program = GetSlmProgram();
  // The project's name is free text, so it is made safe before it is proposed as a file name. For
  // kind 1 the proposal is then that name with ".zip" added.
  const std::u16string safe = MakeFileNameSafe(projectName);
  std::u16string filter, extension, name;
  switch (kind) {
    case kPublishScreenSaver:
      filter = PublishText(u"SaveDialogScr", u"ScreenSavers") + u" (*.scr)|*.scr";
      extension = u"scr";
      name = safe + u".scr";
      break;
    case kPublishZip:
      filter = PublishText(u"SaveDialogZip", u"Zip archives") + u" (*.zip)|*.zip";
      extension = u"zip";
      name = safe + u".zip";
      break;
    default:
      filter = PublishText(u"SaveDialogExe", u"Programs") + u" (*)|*";
      name = safe;
      break;
  }
  const std::u16string documents = ExcludeTrailingBackslashW(program->DocumentsFolder);
  std::u16string folder;
  // The folder is chosen in three steps: that of the last output while it still exists, then the
  // project file's own, then the documents folder. A last output on a removed drive therefore
  // falls through to the project's folder.
  if (!lastOutput.empty() && DirectoryExistsW(ExtractFilePathW(lastOutput, false))) {
    folder = ExtractFilePathW(lastOutput, false);
  } else if (!projectFile.empty()) {
    // The sample project's own folder is the program's: publishing goes to the documents instead.
    folder = SameFileNameW(projectFile, program->SampleProject) ? documents : ExtractFilePathW(projectFile, false);
  } else {
    folder = documents;
  }
  // While the last output still exists its full path is proposed, so publishing again replaces the
  // same file. Otherwise name stays a plain file name inside the chosen folder.
  if (!lastOutput.empty() && FileExistsW(lastOutput)) name = lastOutput;
  // name goes in as the proposal and comes back as the choice; a false answer becomes the empty
  // string that PublishProgram reads as cancelled.
  if (PublishSaveDialogHook) return PublishSaveDialogHook(services, filter, extension, folder, name) ? name : u"";
  TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(services, nullptr);
  // PublishProgram asks nothing itself before it replaces a file, so the question is left to the
  // dialog.
  dialog->Flags = kSaveOverwritePrompt;
  dialog->Filter = filter;
  dialog->DefaultExt = extension;
  dialog->InitialDir = folder;
  dialog->FileName = name;
  if (!dialog->Execute()) return std::u16string();
  return dialog->FileName;
}

std::u16string ChooseMacTarget(TFormServices* services, const std::u16string& projectName,
                               const std::u16string& lastTarget, const std::u16string& lastProgram,
                               const std::u16string& projectFile) {
  TMacTargetRequest request;
  request.DefaultFolder = ExcludeTrailingBackslashW(GetSlmProgram()->DocumentsFolder);
  request.AskBeforeOverwrite = true;
  request.FolderImage = u"MACFOLDER";
  request.ZipImage = u"MACFOLDERZIPPED";
  // The first candidate that still exists wins: the last Mac target, as a folder or a zip, then
  // the last program, then the project file. The latter two lose their extension, so
  // "/work/Show.slm" proposes "/work/Show". The final fallback is a bare name without a folder,
  // for which the dialog uses DefaultFolder.
  if (!lastTarget.empty() && (DirectoryExistsW(lastTarget) || FileExistsW(lastTarget)))
    request.InitialTarget = lastTarget;
  else if (!lastProgram.empty() && FileExistsW(lastProgram))
    request.InitialTarget = ChangeFileExtW(lastProgram, u"");
  else if (!projectFile.empty() && FileExistsW(projectFile))
    request.InitialTarget = ChangeFileExtW(projectFile, u"");
  else
    request.InitialTarget = MakeFileNameSafe(projectName);
  request.Caption = GetLangText(u"MainForm", u"TitleOpenFolderMac", u"");
  std::u16string target;
  // With no dialog installed the result is empty, the same as a cancel.
  if (!MacTargetDialogHook || !MacTargetDialogHook(services, request, target)) return std::u16string();
  return target;
}

void PublishProgram(TForm1* form, int32_t kind) {
  TSlmProject* project = form->GetProject();
  if (project == nullptr) return;
  // The preview is paused before any check or dialog, and nothing here resumes it, even when the
  // command is given up.
  if (TFrameSlmPreview* preview = form->Preview()) preview->SetPaused(true);
  // This reference keeps the collected files alive until the build has ended; the builders get
  // only the bare pointer.
  TRef<TGetProjFiles> files;
  if (!CheckProjectBeforePublish(form, kind, files)) return;
  TSlmProgram* program = GetSlmProgram();
  const std::u16string projectName = project->GetString(u"::projectname:Project1");
  const std::u16string projectFile = program->OpenProjectFile;

  std::u16string output;
  if (kind == kPublishMac) {
    const std::u16string last = project->GetString(u"::opt_macfolder:");
    // The remembered program path is passed along as a second proposal, for a project that has not
    // been published for the Mac yet.
    output = ChooseMacTarget(form->Services(), projectName, last, project->GetString(u"::opt_exefn:"), projectFile);
    if (output.empty()) return;
    // The project is marked as modified only for a new target, so publishing to the same place
    // again does not by itself call for saving.
    if (output != last) {
      form->MarkModified();
      project->SetString(u"::opt_macfolder:", output);
    }
  } else {
    const char16_t* option = OutputOption(kind);
    // A folder that does not exist is asked about again.
    for (;;) {
      const std::u16string last = project->GetString(option);
      const std::u16string answer = AskPublishFileName(form->Services(), kind, projectName, projectFile, last);
      if (answer.empty()) return;
      if (answer != last) form->MarkModified();
      output = OutputName(kind, answer);
      // The output is stored before its folder is checked. If the folder turns out to be missing,
      // the next round reads this value as last, and AskPublishFileName falls back to the
      // project's or the documents folder.
      project->SetString(option, output);
      if (DirectoryExistsW(ExtractFilePathW(output, false))) break;
    }
    // The build replaces an old file only once the new one is complete; a read-only one is made
    // writable for it, a folder of that name cannot be replaced.
    if (FileExistsW(output)) {
      const int32_t attributes = FileAPI->GetAttributes(output);
      // -1 means the attributes could not be read. As a bit pattern it has every flag set, so
      // without the first test a failed query would pass for a read-only file.
      if (attributes != -1 && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM)) != 0)
        FileAPI->SetAttributes(output, FILE_ATTRIBUTE_NORMAL);
    }
    // Checked before the window is disabled, so leaving here has nothing to undo.
    if (DirectoryExistsW(output)) {
      PublishBox(form,
                 PublishText(u"CantCreatePreview1a", u"") + u"\r" + output + u"\r\r" +
                     PublishText(u"CantCreatePreview1b", u"") + u"\r" + PublishText(u"CantCreatePreview1c", u""),
                 PublishText(u"Caption_Error", u"Error"), kDlgIconError);
      return;
    }
  }

  bool built = false;
  {
    // The inner block sets the lifetime of busy: the window is enabled again at its closing brace,
    // after the final status texts are set.
    TPublishWindowState busy(form);
    TCacheConvertor* cache = form->ConvertCache();
    switch (kind) {
      case kPublishZip:
        built = PublishProgramZip(project, output, files.Get(), cache, form->Services());
        break;
      case kPublishMac:
        built = PublishMacApp(project, output, files.Get(), cache, form->Services());
        break;
      // Programs and screen savers share this build; they differ only in the name that OutputName
      // has given.
      default:
        built = PublishWindowsProgram(project, output, files.Get(), cache, form->Services());
        break;
    }
    // Released whether or not the build succeeded. The project may have no convertor, hence the
    // test.
    if (cache != nullptr) cache->Unlock();
    SetPublishStatus(form, u"mediafilesize", u"");
    // A build that failed has shown its error: the status does not claim the output.
    SetPublishStatus(form, u"mediafilename", built ? PublishText(u"created", u"Created") + u" " + output : u"");
  }
}

void InstallPublishProgramCommands() {
  struct TRow {
    const char* Handler;
    int32_t Kind;
  };
  // The handler names must match those of the menu exactly, odd spellings included. Two of the
  // entries start the same kind.
  static const TRow rows[] = {{"Makeexecutablepicture1Click", kPublishProgram},
                              {"CreateAs1Click", kPublishProgram},
                              {"SafeExecutablefileforInternet1Click", kPublishZip},
                              {"CreateScreenSaver2Click", kPublishScreenSaver},
                              {"CreateExectubableMac", kPublishMac}};
  for (const TRow& row : rows) {
    // The command captures a copy of the kind, so it does not depend on the loop's variables when
    // it runs later.
    const int32_t kind = row.Kind;
    InstallMenuCommand(row.Handler, [kind](TForm1* form, const TMenuCommand&) { PublishProgram(form, kind); });
  }
}

}  // namespace slm
