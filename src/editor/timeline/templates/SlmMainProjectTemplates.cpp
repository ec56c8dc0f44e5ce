/*
 * Saves the open project as a template folder and finds and lists the templates already there.
 * SaveAsTemplate drives the work: it collects the project's files, stops on missing files or
 * clashing names, settles a name with the user, writes the project document and then copies the
 * files next to it. Questions to the user go through the callbacks of the host structure, so the
 * steps themselves open no dialog. A typed name is cleaned by TemplateNameFromText and checked by
 * IsValidTemplateName before it becomes part of a path.
 */
#include "editor/timeline/templates/SlmMainProjectTemplates.h"

#include <algorithm>

#include "document/archives/kvSlmFileChecks.h"
#include "document/files/GetProjFiles.h"
#include "document/files/SlmMissingFiles.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "editor/controls/dialogs/kvFrameInputBox.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/cache/RotationsLib2.h"

namespace slm {

namespace {

constexpr char16_t kTemplateExtension[] = u".zt";

// Joins the path without checking the name, so callers pass only names that IsValidTemplateName
// accepted. "Trip" gives the templates folder plus "/Trip.zt".
std::u16string TemplateFolder(const std::u16string& name) {
  return GetTemplatesFolder() + u"/" + name + kTemplateExtension;
}

// The part of a reported file name that names the file (a "|" suffix dropped).
std::u16string FilePart(const std::u16string& reported) { return reported.substr(0, reported.find(u'|')); }

// Asks until the user gives a usable name or cancels; empty on cancel.
std::u16string AskTemplateName(const TTemplateSaveHost& host, TSlmProject* project) {
  // The project's own name is proposed first, cleaned like typed text, so a ":" in it does not
  // reach the input box.
  std::u16string name = TemplateNameFromText(project->GetString(u"::projectname:Project1"));
  for (;;) {
    // name goes in as the proposal and comes back as the answer, so after a refusal the next round
    // starts from the refused text. A host without AskName counts as a cancel.
    if (!host.AskName || !host.AskName(name)) return {};
    name = TemplateNameFromText(name);
    if (!IsValidTemplateName(name)) {
      // Without a way to tell the user about the bad name, asking again would give no reason for
      // it, so the loop ends as a cancel.
      if (host.RefuseName) host.RefuseName(name);
      else return {};
      continue;
    }
    if (!DirectoryExistsW(TemplateFolder(name))) return name;
    // A "no" falls through both tests and asks for another name. A host without ConfirmReplace
    // ends as a cancel, so an existing template is not replaced without a question.
    if (host.ConfirmReplace && host.ConfirmReplace(name)) return name;
    if (!host.ConfirmReplace) return {};
  }
}

// The project document written with the template flag on; the flag is put back afterwards.
bool WriteTemplateProject(TSlmProject* project, const std::u16string& path) {
  // BuildProjectIni gets the project itself, so the flag has to be on in the live project while
  // the document is built. The earlier value is kept because the project may itself have been
  // opened as a template.
  const bool wasTemplate = project->GetBool(u"::IsTemplate:0");
  project->SetBool(u"::IsTemplate:0", true);
  bool written = false;
  try {
    auto document = MakeRef<TIniFile>();
    // The file is written only when the document was built; a failure of either step gives false.
    written = BuildProjectIni(document.Get(), path, u"Save", project, 0) && SaveIniViaTempFile(document.Get(), path);
  } catch (...) {
    // An exception must not leave the open project marked as a template, so the flag is put back
    // before it travels on.
    project->SetBool(u"::IsTemplate:0", wasTemplate);
    throw;
  }
  project->SetBool(u"::IsTemplate:0", wasTemplate);
  return written;
}

// Puts each collected file directly into the folder under its bare name, whatever directory it
// came from. Two sources with one name would overwrite each other here, which is why
// SaveAsTemplate has names checked first.
void CopyTemplateFiles(TSlmProject* project, TCacheConvertor* converter, const std::u16string& folder) {
  TRef<TGetProjFiles> files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, converter, false, false));
  // With opt_fcp on this starts false, and the first "navbar.ini" met is left out while later ones
  // are copied. With the option off it starts true and none is left out.
  bool navBarLeft = !project->GetBool(u"::opt_fcp:1");
  for (const std::u16string& reported : files->UniqueFiles) {
    const std::u16string source = FilePart(reported);
    const std::u16string name = ExtractFileNameW(source);
    if (!navBarLeft && SameTextW(name, u"navbar.ini")) {
      navBarLeft = true;
      continue;
    }
    const std::u16string target = folder + u"/" + name;
    // When a template is saved over itself, its files already lie in the target folder and must
    // not be copied onto themselves.
    if (SameFileNameW(source, target)) continue;
    CopyOneFile(source, target, true, true, true);
    // 1 is the value for which nothing is written to the copy; only another stored value is
    // carried over.
    int32_t stored = 1;
    if (IsRotatablePicture(source)) {
      ReadRotationAngle(source, stored);
      if (stored != 1) WriteRotationAngle(target, stored);
    }
  }
  // The resource folder is copied as a subfolder under its own last name. The trailing separator
  // goes first because the name after it would be empty.
  const std::u16string resources = project->GetResourceFolder(false);
  if (!resources.empty() && DirectoryExistsW(resources))
    CopyFolderTree(resources, folder + u"/" + ExtractFileNameW(ExcludeTrailingBackslashW(resources)), true, true, true);
}

}  // namespace

// Trailing separators are stripped so that callers can add "/" themselves: "/data/tpl//" gives
// "/data/tpl". Stripping stops at one character, so a lone "/" stays.
std::u16string GetTemplatesFolder() {
  // The folder the program settings name (the main window fills it in at start, the settings
  // dialog moves it); the per-user data folder's "templates" while none is named.
  std::u16string folder = GetSlmProgram()->GetString(u":Main:TemplatesFolder:");
  while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  return folder.empty() ? GetSlmProgram()->UserFolder + u"/templates" : folder;
}

std::u16string TemplateNameFromText(const std::u16string& text) {
  std::u16string name = text;
  std::replace(name.begin(), name.end(), u':', u' ');
  const size_t first = name.find_first_not_of(u' ');
  // Text of nothing but blanks and colons gives an empty name, which IsValidTemplateName refuses.
  if (first == std::u16string::npos) return {};
  // For " A:b " the first and last non-blanks are at 1 and 3, so three characters are taken: "A
  // b".
  return name.substr(first, name.find_last_not_of(u' ') - first + 1);
}

// ".." is refused anywhere, even inside "a..b". The ranges cover the control characters below 0x20
// and from 0x7F to 0x9F. A ":" passes here, since TemplateNameFromText has to replace it
// beforehand.
bool IsValidTemplateName(const std::u16string& name) {
  if (name.empty() || name.find(u"..") != std::u16string::npos) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char16_t c) { return c == u'/' || c == u'\\' || c < 0x20 || (c >= 0x7F && c < 0xA0); });
}

std::u16string GetTemplateProjectPath(const std::u16string& name) {
  std::u16string path;
  if (name.empty()) path = GetSlmProgram()->DefaultProject;
  else if (IsValidTemplateName(name)) path = TemplateFolder(name) + u"/" + name + u".slm";
  return !path.empty() && FileExistsW(path) ? path : std::u16string();
}

// Only the directory's extension is tested, not its content, so a listed name can still give an
// empty path from GetTemplateProjectPath.
void ListTemplates(std::vector<std::u16string>* list, const std::u16string& folder) {
  SLM_ASSERT(list != nullptr, "Assertion failure");
  list->clear();
  if (!DirectoryExistsW(folder)) ForceDirectoriesW(folder);
  auto entries = MakeRef<TList>();
  try {
    ListFolder(folder, entries.Get());
  } catch (const Exception&) {
    // What was listed before the error stays.
  }
  for (int32_t i = 0; i < entries->Count(); ++i) {
    auto* entry = static_cast<TFileInfo*>(entries->GetItem(i));
    if (entry == nullptr || !entry->Params.Folder) continue;
    const std::u16string& name = entry->Params.Name;
    const std::u16string extension = ExtractFileExtW(name);
    // The cut uses the length of the extension found: "Trip.zt" has 7 characters, less 3 leaves
    // "Trip".
    if (SameTextW(extension, kTemplateExtension)) list->push_back(name.substr(0, name.size() - extension.size()));
  }
  // The entries can go now because substr copied the names out of them.
  entries->FreeItems();
}

TTemplateSaveHost DefaultTemplateSaveHost() {
  TTemplateSaveHost host;
  host.ShowMissingFiles = [](const std::vector<std::u16string>& missing) {
    TRef<TIniFile> answer = TRef<TIniFile>::Adopt(ShowMissingFilesDialog(missing, false));
  };
  host.ReportDuplicateNames = [](const std::vector<std::u16string>& files) {
    return CheckDuplicateFileNames(nullptr, files);
  };
  host.AskName = [](std::u16string& name) {
    return FrameInputBox(nullptr, name, u"", GetLangText(u"CustTemplates", u"Message3", u"Name of the template:"),
                         GetLangText(u"CustTemplates", u"Message2", u"Save as template"),
                         GetLangText(u"Common", u"BtnOk", u"OK"), GetLangText(u"Common", u"BtnCancel", u"Cancel"),
                         false);
  };
  host.ConfirmReplace = [](const std::u16string& name) {
    const std::u16string text = GetLangText(u"CustTemplates", u"Message5", u"The template exists. Replace it?") +
                                u" \"" + name + u"\"";
    // The answer is the index of the button: 0 is OK and replaces, and any other result counts as
    // no.
    return FrameMessageDlg(nullptr, text, u"",
                           {GetLangText(u"Common", u"BtnOK", u"OK"), GetLangText(u"Common", u"BtnCancel", u"Cancel")},
                           GetDialogIconImage(kDlgIconQuestion), 0, 1) == 0;
  };
  host.RefuseName = [](const std::u16string& name) {
    FrameMessageDlg(nullptr, u"\"" + name + u"\": " +
                                 GetLangText(u"CustTemplates", u"BadName",
                                             u"A template name cannot hold \"/\", \"\\\", \"..\" or control characters."),
                    u"", {}, GetDialogIconImage(kDlgIconError), 0, 0);
  };
  return host;
}

std::u16string SaveAsTemplate(const TTemplateSaveHost& host, TSlmProject* project, TCacheConvertor* converter) {
  SLM_ASSERT(project != nullptr, "SaveAsTemplate without a project");
  {
    // This pass only checks; CopyTemplateFiles collects again for the copying. The block releases
    // the collection before the user is asked for a name.
    TRef<TGetProjFiles> files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project, converter, false, false));
    if (!files->MissingFiles.empty()) {
      if (host.ShowMissingFiles) host.ShowMissingFiles(files->MissingFiles);
      return {};
    }
    std::vector<std::u16string> names;
    for (const std::u16string& reported : files->UniqueFiles) names.push_back(FilePart(reported));
    if (host.ReportDuplicateNames && host.ReportDuplicateNames(names)) return {};
  }
  ForceDirectoriesW(GetTemplatesFolder());
  const std::u16string name = AskTemplateName(host, project);
  if (name.empty()) return {};
  const std::u16string folder = TemplateFolder(name);
  ForceDirectoriesW(folder);
  const std::u16string path = folder + u"/" + name + u".slm";
  // The document is written before the files are copied, so a failure here returns before any of
  // them is copied.
  if (!WriteTemplateProject(project, path)) return {};
  CopyTemplateFiles(project, converter, folder);
  return path;
}

}  // namespace slm
