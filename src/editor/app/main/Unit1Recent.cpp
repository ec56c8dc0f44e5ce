// The main window's recent projects (the File menu's "Reopen1" and the pop-up under the tool item
// "openproject") and its project templates ("Templates1"): the list the program settings keep,
// the menus built from it, and opening a template as a new untitled project.
#include "editor/app/main/Unit1.h"

#include <algorithm>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmRecoveryProject.h"
#include "editor/app/localize/SlmLngConsts.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {

namespace {

// Command numbers of the recent menus' own rows; an entry's number is its 1-based position.
constexpr int32_t kRecentSeparatorTag = -1;
// Negative, as the separator's -1 is, so neither can collide with an entry's position, which
// starts at 1. HandleEvent tests for this number first and then takes only positive ones, so the
// separator does nothing.
constexpr int32_t kClearRecentTag = -77;
// The command number of a template row.
constexpr int32_t kTemplateCommand = 1;
// "Managetemplates1", "Addcurrentprojectastemplate1" and their separator stay.
constexpr int32_t kFixedTemplateItems = 3;

// Reports the rows chosen in the recent menus and the templates menu to the window.
class TRecentChoices : public TEventHandler {
 public:
  TRecentChoices(TForm1* form, bool templates) : mForm(form), mTemplates(templates) {}
  // One class serves both kinds of menu, and the sender tells which menu was used. A recent row is
  // found again by its command number, a template row by its caption, since all template rows
  // share one command.
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    TEventHandler::HandleEvent(sender, tag, param);
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    // FreeRecentMenus sets mForm to null, so an event that still arrives after that ends here.
    if (!menu || !mForm) return;
    const int32_t index = menu->ChosenIndex();
    if (index < 0 || index >= menu->Count()) return;
    // A copy, because the action may empty the menu the row lives in: ClearRecentList clears both
    // recent menus while this handler is still running.
    const TMenuItemDesc item = menu->Item(index);
    if (mTemplates) {
      if (item.Command == kTemplateCommand) mForm->None1Click(item.Caption);
    } else if (item.Command == kClearRecentTag) {
      mForm->ClearRecentList();
    } else if (item.Command > 0) {
      mForm->ReOpenLstItemClick(item.Command);
    }
  }
  TForm1* mForm;

 protected:
  ~TRecentChoices() override = default;

 private:
  bool mTemplates;
};

// For example "/shows/Trip.slm" becomes "Trip".
std::u16string FileNameWithoutFolder(const std::u16string& file) { return ChangeFileExtW(ExtractFileNameW(file), u""); }

}  // namespace

// Rebuilds the whole menu from the program's list. An empty list leaves no rows at all, not even
// the separator, and ShowRecentPopup relies on that count of 0 to show nothing.
void TForm1::FillRecentMenu(TMenuDesc* menu) {
  if (!menu) return;
  menu->Clear();
  menu->MarkedIndex = -1;
  const std::vector<std::u16string>& list = GetSlmProgram()->RecentProjects;
  if (list.empty()) return;
  const std::u16string& current = GetSlmProgram()->OpenProjectFile;
  for (size_t i = 0; i < list.size(); ++i) {
    // The number is both the key shown after "&" and the command that ReOpenLstItemClick turns
    // back into an index, so the menu has to be filled again whenever the order of the list
    // changes. The second entry, "/shows/Trip.slm", starts with "&2. Trip" and has command 2.
    const int32_t number = static_cast<int32_t>(i) + 1;
    const std::u16string& file = list[i];
    const std::u16string caption = u"&" + IntToStrW(number) + u". " + FileNameWithoutFolder(file) + u"  (" +
                                   ExtractFilePathW(file, false) + u")";
    menu->AddCommand(caption, number, true);
    // The row was just added, so it is the last one. Without an open project file no row is
    // marked.
    if (!current.empty() && SameTextW(file, current)) menu->MarkedIndex = menu->Count() - 1;
  }
  menu->AddCommand(u"-", kRecentSeparatorTag, true);
  menu->AddCommand(GetLangText(u"Main menu", u"File_ClearRecent", u""), kClearRecentTag, true);
}

// May be called again at any time: the handler and the pop-up are made once, and only the rows are
// filled anew. Both menus share one handler.
void TForm1::BuildRecentProjectsMenu() {
  if (!mRecentChoices) {
    mRecentChoices = New<TRecentChoices>(this, false);
    if (TMenuDesc* reopen = mMenus ? mMenus->Menu("Reopen1") : nullptr)
      reopen->AddHandler(mRecentChoices, false, 0);
  }
  if (!mRecentPopup) {
    mRecentPopup = New<TMenuDesc>(u"RecentPopup");
    mRecentPopup->AddHandler(mRecentChoices, false, 0);
  }
  FillRecentMenu(mMenus ? mMenus->Menu("Reopen1") : nullptr);
  FillRecentMenu(mRecentPopup);
}

// Empties the menus and the list together, so no row is left whose number points past the end of
// the list.
void TForm1::ClearRecentList() {
  if (TMenuDesc* reopen = mMenus ? mMenus->Menu("Reopen1") : nullptr) reopen->Clear();
  if (mRecentPopup) mRecentPopup->Clear();
  GetSlmProgram()->RecentProjects.clear();
}

// Puts the file at the front and drops its earlier entry, so a project appears once. With a limit
// of 3, adding B to A, B, C gives B, A, C, and adding D then gives D, B, A. The menus are not
// touched here; BuildRecentProjectsMenu brings them up to date.
void TForm1::AddItemToRecentLst(const std::u16string& fileName) {
  if (fileName.empty()) return;
  std::vector<std::u16string>& list = GetSlmProgram()->RecentProjects;
  list.erase(std::remove_if(list.begin(), list.end(), [&](const std::u16string& entry) { return SameTextW(entry, fileName); }),
             list.end());
  list.insert(list.begin(), fileName);
  // A negative limit has to become 0 before the cast, or it would turn into a huge unsigned number
  // and nothing would be trimmed. A limit of 0 empties the list, the new entry included.
  const auto limit = static_cast<size_t>(std::max(mSettings.RecentLimit, 0));
  while (list.size() > limit) list.pop_back();
}

// The tag is the 1-based position from the menu row. Everything that can stop the command, from a
// bad number or a missing file to the answer to the save question, comes before the first change
// to the project's state.
void TForm1::ReOpenLstItemClick(int32_t tag) {
  StopPreviewPane();
  const std::vector<std::u16string>& list = GetSlmProgram()->RecentProjects;
  if (tag < 1 || tag > static_cast<int32_t>(list.size())) return;
  // A copy: loading rebuilds the list.
  const std::u16string file = list[static_cast<size_t>(tag) - 1];
  if (!FileExistsW(file)) return;
  if (!SaveQuestionGoesOn()) return;
  // Only after the save question, which needs to know whether there are changes.
  ClearModified();
  StoreFileListFolder();
  GetSlmProgram()->SetString(u":Options:opt_lastop:", file);
  LoadProject(file);
  SetStatusText(u"mediafilename", SlmLngConsts().Loaded + u" " + file);
  if (Recovery() != nullptr) Recovery()->Discard();
}

void TForm1::ShowRecentPopup(TFrameControl* control, const TRect& screen) {
  if (!mRecentPopup || mRecentPopup->Count() == 0) return;
  // The pop-up's corner goes to the lower left corner of the given screen rectangle, right below
  // the tool item.
  mRecentPopup->PopupPoint = TPoint{screen.Left, screen.Bottom};
  auto* button = dynamic_cast<TFrameSpeedButton*>(control);
  if (button) button->SetDown(true);
  TMenuPopup* popup = ShowMenuPopup(PopupOwner(), mRecentPopup);
  if (!button) return;
  // Without a pop-up there will be no close event to release the button, so it is released here.
  if (!popup) {
    button->SetDown(false);
    return;
  }
  // The window going takes the pop-up's close event with it; a tool bar rebuilt meanwhile has
  // freed the button.
  popup->OnClose = [this, button](TObject*) {
    if (mToolbarStore && mToolbarStore->FindItem(u"openproject") == button) button->SetDown(false);
  };
}

// The handlers lose their window first, then the pop-up goes while its handler still exists, and
// the handlers go last. The casts hold because both fields are only ever given a TRecentChoices
// here.
void TForm1::FreeRecentMenus() {
  if (mRecentChoices) static_cast<TRecentChoices*>(mRecentChoices)->mForm = nullptr;
  if (mTemplateChoices) static_cast<TRecentChoices*>(mTemplateChoices)->mForm = nullptr;
  if (mRecentPopup) {
    mRecentPopup->Free();
    mRecentPopup = nullptr;
  }
  FreeAndNil(mRecentChoices);
  FreeAndNil(mTemplateChoices);
}

// --- templates ------------------------------------------------------------------------------------

void TForm1::Templates1Click() {
  TMenuDesc* menu = mMenus ? mMenus->Menu("Templates1") : nullptr;
  if (!menu) return;
  if (!mTemplateChoices) {
    mTemplateChoices = New<TRecentChoices>(this, true);
    menu->AddHandler(mTemplateChoices, false, 0);
  }
  std::vector<std::u16string> names;
  ListTemplates(&names, GetTemplatesFolder());
  // Rows go from the end until the fixed ones remain, so those must stay the first three of the
  // menu.
  while (menu->Count() > kFixedTemplateItems) {
    TMenuItemDesc& last = menu->Item(menu->Count() - 1);
    if (last.SubMenu) last.SubMenu->Free();
    menu->Items.pop_back();
  }
  for (const std::u16string& name : names) menu->AddCommand(name, kTemplateCommand, true);
  // Command 0 differs from kTemplateCommand, so this row could not be taken for a template's name.
  if (names.empty()) menu->AddCommand(SlmLngConsts().ItemNone, 0, false);
}

// The row's caption is the template's name, and folder and file are both built from it: "Trip"
// gives "/Trip.zt/Trip.slm" below the templates folder.
void TForm1::None1Click(const std::u16string& templateName) {
  OpenTemplateProject(GetTemplatesFolder() + u"/" + templateName + u".zt/" + templateName + u".slm", false);
}

void TForm1::OpenTemplateProject(const std::u16string& fileName, bool noQuestion) {
  if (fileName.empty() || !FileExistsW(fileName)) return;
  // The question is asked only for a changed project and only when the caller has not ruled it
  // out; a refusal leaves the open project as it is.
  if (IsModified() && !noQuestion && !SaveQuestionGoesOn()) return;
  TSlmProgram* program = GetSlmProgram();
  ClearModified();
  StoreFileListFolder();
  // Kept before loading and put back at the end, together with the accessor's base folder, so that
  // the file dialogs do not move to the template's folder.
  const std::u16string lastFolder = mSettings.DialogPath;
  LoadProject(fileName);
  if (Recovery() != nullptr) Recovery()->Discard();
  SetStatusText(u"mediafilename", SlmLngConsts().TemplateIsLoaded + u" " + fileName);
  // The template's file is not the project's: saving asks for a name.
  if (mProject) {
    mProject->SetBool(u"::IsTemplate:0", false);
    mProject->SetString(u"::opt_exefn:", u"");
    mProject->FileName.clear();
  }
  // With no open file FillRecentMenu marks no row, and the settings store an empty last project.
  program->OpenProjectFile.clear();
  if (SaveProjectItemHook) SaveProjectItemHook(true);
  mSettings.DialogPath = lastFolder;
  if (TFileAccessor* accessor = SharedFileAccessor()) accessor->SetBaseFolder(lastFolder);
  UpdateWindowCaption();
}

// An empty name means that no template was saved, and the menu and the status text stay as they
// are. Otherwise the menu is listed again so that the new template appears in it.
void TForm1::AddTemplateEx() {
  const std::u16string file = SaveAsTemplate(DefaultTemplateSaveHost(), mProject, ConvertCache());
  if (file.empty()) return;
  Templates1Click();
  SetStatusText(u"mediafilename", SlmLngConsts().TemplateIsSaved + u" " + FileNameWithoutFolder(file));
}

}  // namespace slm
