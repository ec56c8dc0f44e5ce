#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/menus/MenuRules.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/winHooks.h"
#include "foundation/streams/winFileAPI.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {

namespace p = platform;

namespace {

// Reports the item chosen in any of the window's menus.
class TMenuChoices : public TEventHandler {
 public:
  explicit TMenuChoices(TForm1* form) : mForm(form) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    TEventHandler::HandleEvent(sender, tag, param);
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (menu && mForm) mForm->RunMenuCommand(menu->GetSelectedKey());
  }
  TForm1* mForm;

 protected:
  ~TMenuChoices() override = default;
};

// The handlers this window carries itself; every other one is installed by the issue that builds it.
using TOwnHandler = void (TForm1::*)(TObject*);
struct TOwnCommand {
  std::string_view Handler;
  TOwnHandler Run;
};

constexpr TOwnCommand kOwnCommands[] = {
    {"New1Click", &TForm1::New1Click},
    {"Open1Click", &TForm1::Open1Click},
    {"Saveproject1Click", &TForm1::Saveproject1Click},
    {"SaveprojectAs1Click", &TForm1::SaveprojectAs1Click},
    {"SampleProject1Click", &TForm1::SampleProject1Click},
    {"Exit1Click", &TForm1::Exit1Click},
    {"Undo1Click", &TForm1::Undo1Click},
    {"Redo1Click", &TForm1::Redo1Click},
    {"English1Click", &TForm1::English1Click},
    {"Name1Click", &TForm1::Name1Click},
    {"Enablebacksorting1Click", &TForm1::Enablebacksorting1Click},
    {"SelectAll1Click", &TForm1::SelectAll1Click},
    {"CreateBackupBtn1Click", &TForm1::CreateBackupBtn1Click},
    {"Index1Click", &TForm1::Index1Click},
    {"Whatsnew1Click", &TForm1::Whatsnew1Click},
};

TOwnHandler OwnHandler(std::string_view handler) {
  for (const TOwnCommand& own : kOwnCommands)
    if (own.Handler == handler) return own.Run;
  return nullptr;
}

bool CommandAvailable(std::string_view handler) {
  return !handler.empty() && (OwnHandler(handler) || MenuCommandHook(handler));
}

// Items whose command nobody provides are disabled, in the menu and its sub-menus.
void DisableMissingCommands(TMenuDesc* menu) {
  for (int32_t i = 0; menu && i < menu->Count(); ++i) {
    TMenuItemDesc& item = menu->Item(i);
    const std::string_view handler = MenuHandlerOf(item.Key);
    if (!handler.empty() && !CommandAvailable(handler)) item.Disabled = true;
    DisableMissingCommands(item.SubMenu);
  }
}

bool Asked(const std::function<bool()>& question) { return question && question(); }

// The first item of the menu or its sub-menus (hidden ones too) with the shortcut word.
std::string FindShortcut(TMenuDesc* menu, uint16_t word) {
  for (int32_t i = 0; menu && i < menu->Count(); ++i) {
    const TMenuItemDesc& item = menu->Item(i);
    if (item.Shortcut == word && !item.Key.empty()) return item.Key;
    std::string inner = FindShortcut(item.SubMenu, word);
    if (!inner.empty()) return inner;
  }
  return {};
}

TShiftState KeyboardShift() {
  TShiftState shift = 0;
  if (p::GetKeyState(p::VK_SHIFT) < 0) shift |= ssShift;
  if (p::GetKeyState(p::VK_CONTROL) < 0) shift |= ssCtrl;
  if (p::GetKeyState(p::VK_MENU) < 0) shift |= ssAlt;
  return shift;
}

}  // namespace

void TForm1::CreateMenus() {
  if (mMenus) return;
  mMenus = std::make_shared<TMainMenus>();
  auto* choices = New<TMenuChoices>(this);
  mMenuChoices = choices;
  mMenus->MainMenu()->AddHandler(choices, true, 0);
  for (const std::string& name : TMainMenus::PopupNames()) {
    TMenuDesc* popup = mMenus->Menu(name);
    popup->AddHandler(choices, true, 0);
    DisableMissingCommands(popup);
  }
  DisableMissingCommands(mMenus->MainMenu());
  if (TWinRootControl* root = RootControl()) {
    mMenuBar = CreateMainMenuBar(root, mMenus->MainMenu());
    if (mMenuBar) mMenuBar->OnBeforeOpen = [this](const std::string& menu) { PrepareMenu(menu); };
  }
  // The window sees every key before its controls do.
  HookManager()->AddAnyMessageHook(WinController(), MsgHookMethod<&TForm1::MenuKeyPreview>(this));
  mKeyPreview = true;
}

void TForm1::DestroyMenus() {
  if (mKeyPreview) {
    HookManager()->RemoveAnyMessageHook(WinController(), MsgHookMethod<&TForm1::MenuKeyPreview>(this));
    mKeyPreview = false;
  }
  if (TMainMenuBar* bar = mMenuBar) {
    mMenuBar = nullptr;
    bar->Free();
  }
  if (TObject* choices = mMenuChoices) {
    mMenuChoices = nullptr;
    static_cast<TMenuChoices*>(choices)->mForm = nullptr;
    slm::Free(static_cast<TMenuChoices*>(choices));
  }
  mMenus.reset();
}

void TForm1::MenuKeyPreview(HWND /*window*/, TMessage& message, bool& handled) {
  const p::UINT m = message.Msg;
  const auto swallow = [&] {
    message.Msg = p::WM_NULL;
    message.Result = 0;
    handled = true;
  };
  // A taken key's character and, after Alt with a key, Alt's release (which would close the menu
  // just opened) go no further either.
  if ((m == p::WM_CHAR || m == p::WM_SYSCHAR) && mSwallowChar) {
    mSwallowChar = false;
    swallow();
    return;
  }
  if ((m == p::WM_KEYUP || m == p::WM_SYSKEYUP) && message.WParam == p::VK_MENU && mSwallowAltUp) {
    mSwallowAltUp = false;
    swallow();
    return;
  }
  if (m != p::WM_KEYDOWN && m != p::WM_SYSKEYDOWN) return;
  mSwallowChar = false;
  if (message.WParam == p::VK_MENU) mSwallowAltUp = false;
  TShiftState shift = KeyboardShift();
  // A system key (F10 too) has Alt only when the message says so.
  if (static_cast<uint32_t>(message.LParam) & p::KF_ALTDOWN_BIT) shift |= ssAlt;
  if (!HandleShortcut(static_cast<uint16_t>(message.WParam), shift)) return;
  mSwallowChar = true;
  if (shift & ssAlt) mSwallowAltUp = true;
  swallow();
}

TMenuState TForm1::GatherMenuState() {
  TMenuState s;
  TSlmProject* project = GetProject();
  if (TSlides* slides = project ? project->GetSlides() : nullptr) {
    s.SlideCount = slides->GetCount();
    s.SelectedCount = slides->GetSelectedCount();
    for (int32_t i = 0; i < s.SlideCount; ++i) {
      TSlide* slide = slides->GetItem(i);
      if (!slide || !slide->IsSelected()) continue;
      const std::u16string file = slide->GetMainFileName();
      if (file.empty()) s.SelectionHasBlanks = true;
      else if (IsVideoFileName(file)) s.SelectionHasVideo = true;
    }
    s.CurrentIndex = slides->GetCurrentIndex();
    if (TSlide* current = s.CurrentIndex >= 0 ? slides->GetItem(s.CurrentIndex) : nullptr) {
      const std::u16string file = current->GetMainFileName();
      s.CurrentFileExists = !file.empty() && FileExistsW(file);
    }
  }
  if (TFrameFileListHelper* list = MenuPanels.FileList ? MenuPanels.FileList() : nullptr) {
    for (int32_t i = 0; i < list->ItemCount(); ++i) {
      if (!list->IsSelected(i)) continue;
      ++s.FileSelectedCount;
      const TFileItemData* item = list->GetItem(i);
      if (!item || item->IsFolder) continue;
      if (IsVideoFileName(item->Path)) s.FileSelectionHasVideo = true;
      if (IsAudioFileName(item->Path)) s.FileSelectionHasSound = true;
    }
    const int32_t focused = list->FocusedIndex();
    if (const TFileItemData* item = focused >= 0 ? list->GetItem(focused) : nullptr) {
      s.FileFocusedExists = true;
      s.FileFocusedIsFolder = item->IsFolder;
      s.FileFocusedIsMedia = IsVideoFileName(item->Path) || IsAudioFileName(item->Path) || IsPictureFileName(item->Path);
    }
    s.SortMode = static_cast<int32_t>(list->Entries().SortKey());
    s.SortAscending = list->Entries().SortAscending();
  }
  s.FilePanelFocused = Asked(MenuPanels.FilePanelFocused);
  s.FileTableView = Asked(MenuPanels.FileTableView);
  s.TimelineView = Asked(MenuPanels.TimelineView);
  s.SlideTrackLocked = Asked(MenuPanels.SlideTrackLocked);
  s.ShowTree = Asked(MenuPanels.ShowTree);
  s.FullSlideList = Asked(MenuPanels.FullSlideList);
  s.CanUndo = Asked(MenuPanels.CanUndo);
  s.CanRedo = Asked(MenuPanels.CanRedo);
  s.PublishEnabled = s.SlideCount > 0;
  s.Language = CurrentLanguageName();
  if (TSlmProgram* program = GetSlmProgram()) s.DoubleClickAction = program->GetString(u":Main:ActionOnSlideDoubleClick:0");
  s.FullSlideListCaption = GetLangText(u"Main menu", u"Opt_ToggleFullscreen", u"");
  return s;
}

void TForm1::PrepareMenu(const std::string& menu) {
  if (!mMenus) return;
  ApplyMenuRules(*mMenus, menu, GatherMenuState());
  DisableMissingCommands(mMenus->Menu(menu));
}

bool TForm1::RunMenuCommand(const std::string& item) {
  if (!mMenus || item.empty()) return false;
  const TMenuItemRef ref = mMenus->Find(item);
  const TActionDesc* action = ref ? nullptr : mMenus->FindAction(item);
  if (ref ? ref.Menu->Item(ref.Index).Disabled : !(action && action->Enabled)) return false;
  const std::string_view handler = MenuHandlerOf(item);
  const TMenuCommandHandler hook = MenuCommandHook(handler);
  const TOwnHandler own = OwnHandler(handler);
  if (!hook && !own) return false;
  const TMenuCommand command{std::string(handler), item, mMenus->Tag(item)};
  const TMenuCommand* outer = mRunningCommand;
  mRunningCommand = &command;
  try {
    if (hook) hook(this, command);
    else (this->*own)(ref.Menu);
  } catch (...) {
    mRunningCommand = outer;
    throw;
  }
  mRunningCommand = outer;
  return true;
}

bool TForm1::HandleShortcut(uint16_t key, TShiftState shift) {
  if (!mMenus) return false;
  // An open menu takes the keys itself.
  if (OpenMenuPopupOver(RootControl())) return false;
  shift = ShiftStateKeys(shift);
  if (Asked(MenuPanels.SlidePanelFocused)) {
    if (MenuPanels.SlidePanelKey && MenuPanels.SlidePanelKey(key, shift)) return true;
  } else if (Asked(MenuPanels.TimelineToolBarFocused)) {
    if (MenuPanels.TimelineToolBarKey && MenuPanels.TimelineToolBarKey(key, shift)) return true;
  }
  // The comment field keeps its own editing keys.
  if (Asked(MenuPanels.CommentFieldFocused)) {
    const bool ctrl = (shift & ssCtrl) != 0;
    if (ctrl && (key == 'A' || key == 'C' || key == 'V')) return true;
    if (!ctrl && key == p::VK_DELETE) return true;
  }
  const uint16_t word = MenuShortcutWord(key, shift);
  const std::string item = FindShortcut(mMenus->MainMenu(), word);
  if (!item.empty()) {
    for (const std::string& menu : mMenus->MenusOf(item)) PrepareMenu(menu);
    if (RunMenuCommand(item)) return true;
  }
  for (const TActionDesc& action : mMenus->Actions())
    if (action.Shortcut == word && RunMenuCommand(action.Name)) return true;
  return mMenuBar && mMenuBar->HandleKey(key, shift);
}

void TForm1::Exit1Click(TObject* /*sender*/) { Close(); }

void TForm1::Name1Click(TObject* /*sender*/) {
  TFrameFileListHelper* list = MenuPanels.FileList ? MenuPanels.FileList() : nullptr;
  if (!list || !mRunningCommand) return;
  const std::string& item = mRunningCommand->Item;
  for (int32_t mode = 0; mode < 4; ++mode) {
    const std::string stem = SortItemName(mode, '1');
    if (item.compare(0, stem.size() - 1, stem, 0, stem.size() - 1) == 0) {
      list->SetSortKey(static_cast<TFileSortKey>(mode));
      return;
    }
  }
}

void TForm1::Enablebacksorting1Click(TObject* /*sender*/) {
  if (TFrameFileListHelper* list = MenuPanels.FileList ? MenuPanels.FileList() : nullptr)
    list->SetSortAscending(!list->Entries().SortAscending());
}

void TForm1::SelectAll1Click(TObject* /*sender*/) {
  TFrameFileListHelper* list = MenuPanels.FileList ? MenuPanels.FileList() : nullptr;
  if (list && list->ItemCount() > 0) list->SelectAll();
}

}  // namespace slm
