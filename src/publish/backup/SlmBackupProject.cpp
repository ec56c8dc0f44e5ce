/*
 * Gathers a project's files, checks that they can lie side by side in one zip and packs them with
 * a template copy of the project. The constructor runs the whole sequence, so the object already
 * holds the outcome when the caller gets it. A cancelled dialog or failed check returns early and
 * leaves Written false and ZipFile empty. The project and program are changed only while the copy
 * is written, under a guard that puts them back before packing starts. The environment's callbacks
 * can replace the message box and the save dialog.
 */
#include "publish/backup/SlmBackupProject.h"

#include <algorithm>

#include "document/archives/kvSlmFileChecks.h"
#include "document/files/GetProjFiles.h"
#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/timeline/forms/ProgressForm.h"
#include "editor/timeline/templates/UnitNewProject2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "publish/backup/ZipPackEx.h"
#include "toolkit/dialogs/kvFileDialogs.h"

namespace slm {

namespace {

constexpr char16_t kCR = u'\r';

std::u16string Lang(const char16_t* section, const char16_t* key, const char16_t* def) {
  return GetLangText(section, key, def);
}

std::u16string ProgramCaption() {
  TSlmProgram* program = GetSlmProgram();
  return program && !program->ProductName.empty() ? program->ProductName : u"Photavia";
}

// Each character a file name may not hold becomes a blank.
std::u16string BlankForbidden(std::u16string name) {
  // Blanks keep the name's length: "a:b" becomes "a b". A name made only of forbidden characters
  // ends up all blanks, which Run catches for the copy's name.
  for (char16_t& c : name)
    if (c < 32 || std::u16string_view(u":?\"\\/|*><").find(c) != std::u16string_view::npos) c = u' ';
  return name;
}

// The part of a listed name that names a file: before the first "|", path macros expanded.
std::u16string ListedFile(const std::u16string& name) {
  // "C:\a.jpg|x" gives "C:\a.jpg". Without a "|" the find returns npos and the whole name is kept.
  std::u16string file = name.substr(0, name.find(u'|'));
  std::u16string expanded;
  ExpandPathModifiers(file, expanded);
  // An empty expansion falls back to the name as listed.
  return expanded.empty() ? file : expanded;
}

// A character the player's 8-bit code page may not show as it is.
bool HasNonLatin(const std::u16string& text) {
  // The limit is 7-bit ASCII, so an accented Latin letter such as é (233) counts too.
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 128; });
}

// Puts an option and the program's project file back however the copy's writing ends.
class TCopyStateGuard {
 public:
  // While the guard lives the program's project file is the copy's path, so code that asks for the
  // open project during the writing sees the copy. The destructor runs on an exception as well.
  TCopyStateGuard(TSlmProject* project, TSlmProgram* program, const std::u16string& copy)
      : mProject(project), mProgram(program) {
    mProject->SetString(u"::IsTemplate:0", u"1");
    if (mProgram) {
      mSavedFile = mProgram->OpenProjectFile;
      mProgram->OpenProjectFile = copy;
    }
  }
  ~TCopyStateGuard() {
    mProject->SetString(u"::IsTemplate:0", u"0");
    if (mProgram) mProgram->OpenProjectFile = mSavedFile;
  }
  // A copied guard would restore the state a second time, perhaps after it had changed again.
  TCopyStateGuard(const TCopyStateGuard&) = delete;
  TCopyStateGuard& operator=(const TCopyStateGuard&) = delete;

 private:
  TSlmProject* mProject;
  TSlmProgram* mProgram;
  std::u16string mSavedFile;
};

}  // namespace

// Only the project name is cleaned; date and time must already suit a file name. "a:b",
// "Mar5-2024" and "9-05-07" give "a b_Mar5-2024_9-05-07". The extension is not added here.
std::u16string BackupZipName(const std::u16string& projectName, const std::u16string& date, const std::u16string& time) {
  return BlankForbidden(projectName) + u"_" + date + u"_" + time;
}

std::u16string EqualFileNamesText(const std::u16string& path) {
  return u"Slidemill can't create backup for project which contains files with equal file names in different "
         u"folders. " +
         path + kCR + kCR + u"For example (when it doesn't work):" + kCR + u"C:\\MyPictures\\Image1.jpg" + kCR +
         u"C:\\Photos\\Image1.jpg";
}

// The environment and owner are set before Run, because Message uses both. Without a project
// nothing runs and Written stays false.
TSlmBackupProject::TSlmBackupProject(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter,
                                     const TBackupEnvironment& environment)
    : mEnvironment(environment), mOwner(owner) {
  if (project) Run(owner, project, converter);
}

// Returns the index of the pressed button, or cancelIndex for a box closed otherwise. Callers with
// a choice must therefore pass the index of the button that does no harm.
int32_t TSlmBackupProject::Message(const std::u16string& text, const std::vector<std::u16string>& buttons, uint8_t icon,
                                   int32_t cancelIndex) {
  if (mEnvironment.MessageBox) return mEnvironment.MessageBox(text, ProgramCaption(), buttons, icon, cancelIndex);
  return FrameMessageDlg(mOwner, text, ProgramCaption(), buttons, GetDialogIconImage(icon), 0, cancelIndex);
}

void TSlmBackupProject::Run(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter) {
  TSlmProgram* program = GetSlmProgram();
  // 1. The zip's name.
  const std::u16string projectName = project->GetString(u"::projectname:Project1");
  const std::u16string filter = Lang(u"Messages", u"SaveDialogZip", u"Zip archives") + u" (*.zip)|*.zip";
  std::u16string folder;
  // The dialog starts in the project's folder only if its file still exists; otherwise the folder
  // stays empty.
  if (program && !program->OpenProjectFile.empty() && FileExistsW(program->OpenProjectFile))
    folder = ExtractFilePathW(program->OpenProjectFile, false);
  std::u16string zip = BackupZipName(projectName, DateText(false), TimeText());
  // The variable zip goes in as the proposed name and comes back as the chosen one. A refusal here
  // ends the run before files are collected.
  if (mEnvironment.AskZipFile) {
    if (!mEnvironment.AskZipFile(filter, folder, zip)) return;
  } else {
    TRef<TFrameFormSaveDialog> dialog = CreateSaveFileDialog(owner, nullptr);
    if (!dialog) return;
    dialog->Filter = filter;
    dialog->FilterIndex = 1;
    dialog->DefaultExt = u"zip";
    dialog->InitialDir = folder;
    dialog->FileName = zip;
    if (!dialog->Execute() || dialog->FileName.empty()) return;
    zip = dialog->FileName;
  }
  // 2.
  const bool wasModified = EditorProgramState().Modified;
  // 3. Every file must be there.
  TRef<TGetProjFiles> collected = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, converter, false, false));
  if (!collected) return;
  // The list of missing files is shown and the run ends whatever the user does there. The returned
  // document is adopted only so that it is released.
  if (!collected->MissingFiles.empty()) {
    TRef<TIniFile> ignored = TRef<TIniFile>::Adopt(ShowMissingFilesDialog(collected->MissingFiles, false));
    return;
  }
  // 4. Each file once, whatever the case of its path.
  std::vector<std::u16string> files;
  // Keys hold the case-folded paths and files the original ones, in step. "C:\Pics\A.JPG" followed
  // by "c:\pics\a.jpg" leaves one entry, in the first spelling. Entries that differ only after the
  // "|" fall together as well.
  std::vector<std::u16string> keys;
  for (const std::u16string& listed : collected->AllFiles) {
    const std::u16string file = ListedFile(listed);
    const std::u16string key = FoldCaseAllW(file);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    keys.push_back(key);
    files.push_back(file);
  }
  // 5.
  if (CheckDuplicateFileNames(owner, files)) return;
  // 6. Names the player's code page cannot hold.
  bool onlyLatin = mEnvironment.OnlyLatin != 0;
  // With -1 the flag starts as true and the program's setting decides; if there is no program the
  // check stays on. A 0 or 1 from the environment is taken as it is.
  if (mEnvironment.OnlyLatin < 0 && program) onlyLatin = program->GetBool(u":Main:OnlyLatinForBackup:1");
  if (onlyLatin) {
    // Only bare names are tested, since the files go into the zip without their folders: a
    // non-Latin folder name does not matter.
    const auto found = std::find_if(files.begin(), files.end(),
                                    [](const std::u16string& f) { return HasNonLatin(ExtractFileNameW(f)); });
    if (found != files.end()) {
      const std::u16string text = ExtractFileNameW(*found) + kCR + kCR +
                                  Lang(u"Messages", u"nonlatinsymbolsinzip",
                                       u"Some programs that unpack zip files cannot read names with letters other "
                                       u"than Latin ones. Continue all the same?");
      // Continue is button 0 and the cancel index is 1, so closing the box ends the backup too.
      if (Message(text, {Lang(u"Common", u"BtnContinue", u"Continue"), Lang(u"Common", u"BtnCancel", u"Cancel")},
                  kDlgIconQuestion, 1) != 0)
        return;
    }
  }
  // 7. Navigation bars and styles come with the program.
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const std::u16string& f) {
                               const std::u16string lower = FoldCaseAllW(f);
                               return lower.find(u"navbar.ini") != std::u16string::npos ||
                                      lower.find(u"%styles%") != std::u16string::npos;
                             }),
              files.end());
  // 8.
  if (FoldCaseAllW(ExtractFileExtW(zip)) != u".zip") zip += u".zip";
  // 9. The copy goes into a folder of its own, so that its name (the project's) can never meet
  // another file's.
  std::u16string copyFolder;
  // From here on a temporary folder exists, and each later way out must release it.
  try {
    copyFolder = CreateTempFolder(true);
  } catch (const std::exception& e) {
    Message(UTF8ToWide(e.what()), {Lang(u"Common", u"BtnOK", u"OK")}, kDlgIconError, 0);
    return;
  }
  std::u16string copyName = BlankForbidden(projectName);
  if (copyName.find_first_not_of(u' ') == std::u16string::npos) copyName = u"Project1";
  // Folder and name are joined without a separator, so the folder's path must already end in one.
  const std::u16string copy = copyFolder + copyName + u".slm";
  // The copy joins the list before the name check, so a media file with the same name as the copy
  // is found too.
  files.push_back(copy);
  // 10. A zip keeps one file of each name at its root.
  std::vector<std::u16string> names;
  // Equal paths were merged in step 4, so two equal names here come from different folders, such
  // as "C:\A\1.jpg" and "D:\B\1.JPG".
  for (const std::u16string& f : files) {
    const std::u16string name = FoldCaseAllW(ExtractFileNameW(f));
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      Message(EqualFileNamesText(f), {Lang(u"Common", u"BtnOK", u"OK")}, kDlgIconQuestion, 0);
      ReleaseTempFolder(copyFolder);
      return;
    }
    names.push_back(name);
  }
  // 11. The copy is a template: it finds its media by their names beside it.
  {
    // The block ends the guard's life before packing, so the progress window and the zip work with
    // the project's real state.
    TCopyStateGuard guard(project, program, copy);
    auto document = MakeRef<TIniFile>();
    // If the copy cannot be built it is not saved; its path is still in the list, so Commit cannot
    // read it and returns false.
    if (BuildProjectIni(document.Get(), copy, u"Save", project, 5)) SaveIniViaTempFile(document.Get(), copy);
  }
  // 12.
  TRef<TFormServices> progressHost;
  // The host reference keeps the window alive, while progress is a plain pointer that may be null.
  // The host is reset only after the pack, whose callback uses that pointer.
  TProgressForm* progress = ShowProgressForm(owner, progressHost);
  if (progress) progress->SetProgress(u"", 0);
  // 13.
  auto pack = MakeRef<TZipPackEx>();
  pack->OnProgress = [progress](TZipPackEx*, const std::string& source, bool&, int32_t count, int32_t index) {
    // The index counts finished files from 0, so the third of four files shows (2 + 1) * 100 / 4 =
    // 75 percent.
    if (progress && count > 0)
      progress->SetProgress(ExtractFileNameW(UTF8ToWide(source)), (index + 1) * 100.0 / count);
  };
  bool written = pack->BeginArchive(zip);
  if (written) {
    // AddFile only notes the path and the data is read in Commit, so the temporary folder must
    // last until then. The empty folder name puts each file at the zip's root.
    for (const std::u16string& f : files) pack->AddFile(f, u"");
    const std::u16string resources = ExcludeTrailingBackslashW(project->GetResourceFolder(true));
    // The folder's own name leads its entries: for "C:\x\Res" they are named "Res\...".
    if (!resources.empty()) pack->AddFolder(resources, ExtractFileNameW(resources), true);
    written = pack->Commit();
  }
  // 14.
  const std::u16string failure = pack->ErrorText;
  // The pack goes before the temporary folder, and its error text was copied first because the
  // message below needs it.
  pack.Reset();
  ReleaseTempFolder(copyFolder);
  progressHost.Reset();
  if (!written)
    Message(Lang(u"Messages", u"BackupNotWritten", u"The backup could not be written:") + kCR + zip + kCR + kCR + failure,
            {Lang(u"Common", u"BtnOK", u"OK")}, kDlgIconError, 0);
  // ZipFile is set after a failed write too, so callers must look at Written first.
  Written = written;
  ZipFile = zip;
  // 15. The copy's marks leave the project as it was.
  EditorProgramState().Modified = wasModified;
  // Only a project that was modified before is announced here; the menu's hook handles the
  // unmodified case itself.
  if (wasModified && ProjectModifiedHook) ProjectModifiedHook();
}

// The backup object is dropped on return, so a cancelled or failed run looks the same to the
// caller as a finished one. Code that needs the outcome must make a TSlmBackupProject and read
// Written.
bool BackupProjectToZip(TFormServices* owner, TSlmProject* project, TCacheConvertor* converter) {
  TRef<TSlmBackupProject> backup = MakeRef<TSlmBackupProject>(owner, project, converter);
  return true;
}

void InstallBackupCommand() {
  InstallMenuCommand("CreateBackupBtn1Click", [](TForm1* form, const TMenuCommand&) {
    if (!form) return;
    // The hook is set on the first use of the command and kept; one that is already there is not
    // replaced. It must be in place before the click handler below runs.
    if (!form->BackupProjectHook)
      form->BackupProjectHook = [form] {
        // Built anew for each backup, so a changed setting counts the next time. Without the
        // form's MessageDlg the box stays empty and Message uses the standard dialog.
        TBackupEnvironment environment;
        environment.OnlyLatin = form->MainSettings().OnlyLatinForBackup ? 1 : 0;
        if (form->MessageDlg)
          environment.MessageBox = [form](const std::u16string& text, const std::u16string& caption,
                                          const std::vector<std::u16string>& buttons, uint8_t icon, int32_t cancel) {
            return form->MessageDlg(text, caption, buttons, icon, 0, cancel);
          };
        TRef<TSlmBackupProject> backup =
            MakeRef<TSlmBackupProject>(form->Services(), form->GetProject(), form->ConvertCache(), environment);
        // The copy's marks may have lit the save item: it follows the state put back.
        if (!TForm1::IsModified()) form->ClearModified();
      };
    form->CreateBackupBtn1Click(nullptr);
  });
}

}  // namespace slm
