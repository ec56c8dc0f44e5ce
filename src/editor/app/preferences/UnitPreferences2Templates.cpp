// The Templates page of the program settings dialog.
#include <algorithm>
#include <filesystem>

#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/preferences/UnitPreferences2.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/timeline/forms/ProgressForm.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

namespace {

constexpr char16_t kTemplatesSection[] = u"FormProgramSettings";
// The options dialog's answers.
constexpr int32_t kEditSave = 1;
constexpr int32_t kEditReset = 789;

// Indexed like mFolderEdits and the button names in AddFolderLine: 0 templates, 1 slide styles, 2
// transitions. The three orders must stay the same, because StoreTemplates uses one index for both
// the edit and the setting.
constexpr const char16_t* kFolderPaths[3] = {u":Main:TemplatesFolder:", u":Main:SlideStylesFolder:", u":Main:EffectsFolder:"};

std::u16string DefaultProjectFile() { return GetSlmProgram()->UserFolder + u"/DefaultProject.slm"; }

// Trailing separators of both kinds go, so "a/b//" gives "a/b" and folders can be compared as
// plain text. The size check keeps a lone "/" from becoming empty.
std::u16string WithoutSlash(std::u16string folder) {
  while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\')) folder.pop_back();
  return folder;
}

// File system errors land in the error code and are dropped, so a tree that can't be removed does
// not stop the caller.
void DeleteTree(const std::u16string& folder) {
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(WideToUTF8(folder)), error);
}

}  // namespace

// With Names {"Default project", "A", "B"} and DefaultName "B", the third entry becomes "B - "
// plus the marker. The suffix goes on a copy, as Names must keep the bare names that folder paths
// are built from.
std::vector<std::u16string> TTemplatesPageState::ChooserItems() const {
  std::vector<std::u16string> items = Names;
  int32_t marked = 0;
  if (!DefaultName.empty()) {
    // Stays -1 when the default's name is not in the list, and then no entry gets the marker. The
    // search starts at 1 because entry 0 is a caption, not a template name.
    marked = -1;
    for (size_t i = 1; i < Names.size(); ++i)
      if (Names[i] == DefaultName) marked = static_cast<int32_t>(i);
  }
  if (marked >= 0 && marked < static_cast<int32_t>(items.size())) items[marked] += u" - " + Marker;
  return items;
}

// Nothing on disk changes here: the name only joins ToDelete, and StoreTemplates removes the
// folder later. CanDelete keeps entry 0 out of that list.
void TTemplatesPageState::DeleteSelected() {
  if (!CanDelete()) return;
  ToDelete.push_back(Names[Selected]);
  Names.erase(Names.begin() + Selected);
  // With three names and Selected 2, two names are left and the selection moves to 1. With
  // Selected 1 it stays, and now stands on the entry that followed the deleted one.
  if (Selected >= static_cast<int32_t>(Names.size())) Selected = static_cast<int32_t>(Names.size()) - 1;
}

void TTemplatesPageState::UseSelectedByDefault(const std::u16string& templatesFolder) {
  if (!ValidSelection()) return;
  if (Selected == 0) {
    DefaultName.clear();
    return;
  }
  // When the template's project file is missing, the previous default stays in place.
  if (!ResolveTemplatePath(templatesFolder, Names[Selected]).empty()) DefaultName = Names[Selected];
}

// For the name "Trip" the path is the folder plus "/Trip.zt/Trip.slm". Callers read an empty
// result as "no such file", so the check happens anew with each call.
std::u16string ResolveTemplatePath(const std::u16string& templatesFolder, const std::u16string& name) {
  const std::u16string path =
      name.empty() ? DefaultProjectFile() : templatesFolder + u"/" + name + u".zt/" + name + u".slm";
  return FileExistsW(path) ? path : std::u16string();
}

std::u16string CurrentFolderSetting(int32_t index) {
  if (index == 0) return CurrentTemplatesFolder();
  const std::u16string folder = WithoutSlash(GetSlmProgram()->GetString(kFolderPaths[index]));
  // The names below are appended without a separator, so the documents folder has to come back
  // ending in one.
  if (!folder.empty()) return folder;
  // The main window's defaults while nothing is stored.
  return GetDocumentsFolder(false, true) + (index == 1 ? u"Photavia/Slide Styles" : u"Photavia/Transitions");
}

std::u16string CurrentTemplatesFolder() { return GetTemplatesFolder(); }

// The copier runs twice over the same folders: first only counting bytes for the progress total,
// then copying. The old tree is deleted only after a complete copy, so a failure at either stage
// leaves it whole.
bool MoveFolderWithProgress(TFormServices* owner, const std::u16string& newFolder, const std::u16string& oldFolder) {
  if (!DirectoryExistsW(oldFolder)) return false;
  TRef<TFormServices> host;
  TProgressForm* progress = ShowProgressForm(owner, host);
  auto copier = MakeRef<TFileCopier>();
  copier->SetKeepAttributes(true);
  copier->SetKeepTimes(true);
  copier->SetOverwrite(true);
  bool copied = false;
  try {
    copier->SetCountOnly(true);
    copier->CopyFolder(oldFolder + u"/", newFolder + u"/");
    const int64_t total = copier->ByteCount();
    int64_t done = 0;
    copier->SetCountOnly(false);
    copier->OnProgress = [&](TFileCopier*, const std::u16string& source, bool&, int64_t size, int64_t position,
                             const std::u16string&) {
      if (!progress) return;
      // done holds the bytes of finished files and position those of the current one. With total
      // 400, done 100 and position 50 the form shows 37.5; once that file reaches its size of 200,
      // done becomes 300. A total of 0 shows 0 instead of dividing by it.
      const double percent = total > 0 ? static_cast<double>(done + position) * 100.0 / static_cast<double>(total) : 0;
      progress->SetProgress(ExtractFileNameW(source), percent);
      if (position >= size) done += size;
    };
    copied = copier->CopyFolder(oldFolder + u"/", newFolder + u"/");
  } catch (...) {
    // An exception from counting or copying counts as a failed copy, which keeps the old folder
    // from being deleted below.
    copied = false;
  }
  host.Reset();
  if (copied) DeleteTree(oldFolder);
  return copied;
}

// ---- the page -----------------------------------------------------------------------------

TOptionsProp* TSlmPreferencesFrame::AddFolderLine(TFrameOptionsList* list, const std::u16string& folder,
                                                  const std::u16string& button, int32_t index) {
  static const char16_t* const kNames[] = {u"btn_template_change", u"btn_styles_change", u"btn_transitions_change"};
  TOptionsLine* line = list->AddLine(9);
  TOptionsProp* edit = line->AddProp(AllocEditProp, {}, folder);
  mFolderEdits[index] = dynamic_cast<TFrameEdit*>(edit->Control());
  line->AddProp(AllocButtonProp, button, {})->SetControlName(kNames[index]);
  return edit;
}

void TSlmPreferencesFrame::BuildTemplatesPage() {
  TFrameOptionsList* list = NewPageList(kPreferencesTemplatesPage);
  TSlmProgram* program = GetSlmProgram();
  // Entry 0 is a translated caption standing for the default project. The code tells it by its
  // index, never by its text, so it has to stay first.
  mTemplates.Names = {GetLangText(kTemplatesSection, u"LabelDefProject", u"Default project")};
  std::vector<std::u16string> found;
  ListTemplates(&found, CurrentTemplatesFolder());
  mTemplates.Names.insert(mTemplates.Names.end(), found.begin(), found.end());
  mTemplates.DefaultName = program->GetString(u":Main:DefTemplate:");
  mTemplates.Marker = GetLangText(kTemplatesSection, u"LabelNewProject", u"for new projects");
  mTemplates.Selected = 0;

  list->AddSectionHeader(GetLangText(kTemplatesSection, u"GroupTemplates", u"Templates"), 0);
  TOptionsLine* line = list->AddLine(8);
  line->AddProp(AllocButtonProp, GetLangText(u"CustTemplates", u"ButtonEdit", u"Edit..."), {})
      ->SetControlName(u"btn_templates_cust");
  line->AddProp(AllocButtonProp, GetLangText(u"CustTemplates", u"ButtonUseByDefault", u"Use by default"), {})
      ->SetControlName(u"btn_templates_def");
  line->AddProp(AllocSpacerProp, {}, {})->SetSize(Scale(8), 1);
  line->AddProp(AllocButtonProp, u"\u2715", {})->SetControlName(u"btn_templates_del");
  mTemplateChooser = static_cast<TComboProp*>(list->AddLine(0)->AddProp(AllocComboProp, {}, {}));
  list->AddLine(0);
  // Runs only now because it looks up the three buttons by name to enable them, and needs the
  // chooser as well.
  RefillTemplateChooser();

  const std::u16string change = GetLangText(u"Common", u"BtnChange", u"Change...");
  list->AddLine(0)->AddProp(AllocLinkCaptionProp, GetLangText(u"CustTemplates", u"Label1", u"Templates folder:"), {});
  AddFolderLine(list, CurrentTemplatesFolder(), change, 0);
  list->AddSectionHeader(GetLangText(kTemplatesSection, u"GroupSlideStyles", u"Slide styles"), 0);
  list->AddLine(0)->AddProp(AllocLinkCaptionProp, GetLangText(kTemplatesSection, u"LabelFolderStyles", u"Styles folder:"), {});
  // The edit shows the folder in effect, even when that is the built-in default. Left untouched,
  // it equals the same call's result in StoreTemplates, and nothing is moved or stored.
  AddFolderLine(list, CurrentFolderSetting(1), change, 1);
  list->AddSectionHeader(GetLangText(kTemplatesSection, u"GroupSlideTransitions", u"Slide transitions"), 0);
  list->AddLine(0)->AddProp(AllocLinkCaptionProp, GetLangText(kTemplatesSection, u"LabelFolderTransitions", u"Transitions folder:"), {});
  AddFolderLine(list, CurrentFolderSetting(2), change, 2);
}

void TSlmPreferencesFrame::RefillTemplateChooser() {
  if (!mTemplateChooser) return;
  std::u16string items;
  for (const std::u16string& item : mTemplates.ChooserItems()) items += (items.empty() ? u"" : u"|") + item;
  // The former value is put back rather than false, so a caller that had already raised the flag
  // still has it raised afterwards.
  const bool filling = mFilling;
  mFilling = true;
  mTemplateChooser->Setup(items);
  mTemplateChooser->SetValueInt(mTemplates.Selected);
  mFilling = filling;
  const auto enable = [this](const char16_t* name, bool on) {
    if (TFrameControl* button = FindControl(name)) button->SetEnabled(on);
  };
  enable(u"btn_templates_cust", mTemplates.CanEdit());
  enable(u"btn_templates_def", mTemplates.CanEdit());
  enable(u"btn_templates_del", mTemplates.CanDelete());
}

// The refill is needed for the buttons: choosing entry 0 disables deletion, and choosing a
// template enables it again.
void TSlmPreferencesFrame::TemplateChosen() {
  if (!mTemplateChooser) return;
  mTemplates.Selected = mTemplateChooser->GetValueInt();
  RefillTemplateChooser();
}

void TSlmPreferencesFrame::TemplatesButton(const std::string& name) {
  if (name == "btn_templates_del") {
    mTemplates.DeleteSelected();
  } else if (name == "btn_templates_def") {
    mTemplates.UseSelectedByDefault(CurrentTemplatesFolder());
  } else if (name == "btn_templates_cust" && mTemplates.CanEdit()) {
    if (mTemplates.Selected == 0) {
      // The default project's file may be missing; editing then starts from the new project
      // defaults instead of failing.
      EditTemplateProject(DefaultProjectFile(), false);
    } else {
      // A missing template file gives an empty path, which EditTemplateProject refuses, and so the
      // message below appears.
      const std::u16string path = ResolveTemplatePath(CurrentTemplatesFolder(), mTemplates.Names[mTemplates.Selected]);
      if (!EditTemplateProject(path, true)) {
        const std::u16string text = GetLangText(u"Messages", u"UnknownSlmFormat", u"The file is not a project of a known format.");
        if (ErrorBox) ErrorBox(text);
        else
          FrameMessageDlg(Services(), text, GetLangText(u"Messages", u"Caption_Info", u"Information"),
                          {GetLangText(u"Common", u"BtnOK", u"OK")}, GetDialogIconImage(kDlgIconInformation), 0, 0);
      }
    }
  }
  // Deleting or changing the default alters the entries, the marker and the enabled buttons, so
  // the chooser is rebuilt after every button.
  RefillTemplateChooser();
}

// Each pass loads a fresh project and shows the options dialog once; only a reset of the default
// project starts another pass. True means the project could be offered for editing, not that it
// was saved.
bool TSlmPreferencesFrame::EditTemplateProject(const std::u16string& path, bool mustExist) {
  const bool defaultProject = path == DefaultProjectFile();
  for (;;) {
    TSlmProgram* program = GetSlmProgram();
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(New<TSlmProject>());
    bool loaded = false;
    if (!path.empty() && FileExistsW(path)) {
      bool converted = false, newer = false;
      TRef<TIniFile> document;
      try {
        document = TRef<TIniFile>::Adopt(OpenProjectFile(path, program->ButtonsFolderSlash,
                                                         program->Version + program->Release, true, converted, newer, false));
      } catch (...) {
      }
      // A document flagged as newer counts as not loaded, just like one whose opening threw.
      if (document && !newer) loaded = LoadProjectFromIni(document.Get(), project.Get());
    }
    if (!loaded) {
      if (mustExist) return false;
      SetNewProjectDefaults(project.Get(), true);
    }
    InstallSlmUndo(project.Get());
    if (defaultProject) project->SetBool(u"::opt_isblankproject:0", true);
    // Without a callback the answer is 0, so nothing is saved.
    const int32_t answer = EditTemplate ? EditTemplate(EditTemplateData, Services(), project.Get(), defaultProject ? 2 : 1) : 0;
    if (answer == kEditSave) SaveProjectFile(path, u"Save", {}, project.Get(), 0);
    if (answer == kEditReset && mTemplates.Selected == 0) {
      std::error_code error;
      // With the file gone, the next pass finds nothing to load and opens the dialog again on the
      // defaults.
      std::filesystem::remove(std::filesystem::path(WideToUTF8(DefaultProjectFile())), error);
      continue;
    }
    return true;
  }
}

void TSlmPreferencesFrame::FolderChangeClick(int32_t index) {
  TFrameEdit* edit = index >= 0 && index < 3 ? mFolderEdits[index] : nullptr;
  if (!edit) return;
  const std::u16string current = edit->TextControl()->GetText();
  // The chooser starts at the edit's folder only if that exists. The choice changes just the
  // edit's text; moving and storing wait for StoreTemplates.
  std::u16string folder = DirectoryExistsW(current) ? current : std::u16string();
  const bool chosen = ChooseFolder ? ChooseFolder(folder) : RunFolderDialog(Services(), folder);
  if (chosen && !folder.empty() && DirectoryExistsW(folder)) edit->TextControl()->SetText(WithoutSlash(folder));
}

// The order matters: the templates folder is settled before the deletions, since their paths are
// built from the folder setting in effect at that moment.
void TSlmPreferencesFrame::StoreTemplates() {
  TSlmProgram* program = GetSlmProgram();
  // 1.
  program->SetString(u":Main:DefTemplate:", mTemplates.DefaultName);
  // 2. The templates folder, then the deletions inside the folder that holds the templates.
  if (mFolderEdits[0]) {
    const std::u16string edit = WithoutSlash(mFolderEdits[0]->TextControl()->GetText());
    const std::u16string old = CurrentTemplatesFolder();
    bool folderReady = true;
    if (!edit.empty() && edit != old) {
      ForceDirectoriesW(edit);
      if (!DirectoryExistsW(edit)) {
        // The wanted folder could not be created, so the setting stays and the deletions are
        // skipped too.
        folderReady = false;
      } else if (!DirectoryExistsW(old)) {
        program->SetString(kFolderPaths[0], edit);
        // The names were picked from the old folder, which no longer exists. Clearing them
        // protects templates of the same name in the newly chosen folder.
        mTemplates.ToDelete.clear();
      } else if (MoveFolderWithProgress(Services(), edit, old)) {
        program->SetString(kFolderPaths[0], edit);
      }
    }
    if (folderReady)
      for (const std::u16string& name : mTemplates.ToDelete) {
        const std::u16string folder = CurrentTemplatesFolder() + u"/" + name + u".zt";
        // An empty name would point at a folder called just ".zt", so it is ruled out before the
        // tree is deleted.
        if (!name.empty() && IsValidTemplateName(name) && DirectoryExistsW(folder)) DeleteTree(folder);
      }
  }
  // 3. and 4.
  for (int32_t i = 1; i < 3; ++i) {
    if (!mFolderEdits[i]) continue;
    const std::u16string edit = WithoutSlash(mFolderEdits[i]->TextControl()->GetText());
    const std::u16string old = CurrentFolderSetting(i);
    if (edit == old || (i == 2 && edit.empty()) || edit.empty()) continue;
    ForceDirectoriesW(edit);
    if (!DirectoryExistsW(edit)) continue;
    // The new path is stored when there was nothing to move or the move succeeded. After a failed
    // move the old setting stays, and the loop goes on to the next folder.
    if (!DirectoryExistsW(old) || MoveFolderWithProgress(Services(), edit, old)) program->SetString(kFolderPaths[i], edit);
  }
}

}  // namespace slm
