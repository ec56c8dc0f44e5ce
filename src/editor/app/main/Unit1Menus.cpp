#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/menus/MenuRules.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/vcl/vclControls.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/clipboard/SlmCopyPasteSlides.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/winHooks.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {

namespace p = platform;

// Reports the item chosen in any of the window's menus.
class TMainMenuChoices : public TEventHandler {
 public:
  explicit TMainMenuChoices(TForm1* form) : mForm(form) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    TEventHandler::HandleEvent(sender, tag, param);
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    if (menu && mForm) mForm->RunMenuCommand(menu->GetSelectedKey());
  }
  TForm1* mForm;

 protected:
  ~TMainMenuChoices() override = default;
};

// What the menus hold: freed together, the bar's window first.
struct TMenuParts {
  std::unique_ptr<TMainMenus> Menus = std::make_unique<TMainMenus>();
  TMainMenuChoices* Choices = nullptr;
  TPanel* Panel = nullptr;
  TVirtDrawBox* Box = nullptr;
  void FreeBar() {
    FreeAndNil(Box);
    FreeAndNil(Panel);
  }
  ~TMenuParts() {
    FreeBar();
    Menus.reset();
    if (Choices) {
      Choices->mForm = nullptr;
      slm::Free(Choices);
    }
  }
};

namespace {

// The handlers this window carries itself; every other one is installed by the issue that builds it.
using TOwnHandler = void (TForm1::*)(TObject*);
struct TOwnCommand {
  std::string_view Handler;
  TOwnHandler Run;
};

bool Asked(const std::function<bool()>& question) { return question && question(); }

// The slide clipboard over the window's project and bottom panel.
TSlideClipboardHost SlideClipboardHost(TForm1* form) {
  TSlideClipboardHost host;
  host.Project = form->GetProject();
  host.TimelineShown = Asked(form->MenuPanels.TimelineView);
  host.OnWarning = [form](const std::u16string& text) {
    const std::u16string caption = GetLangText(u"Messages", u"Caption_Warning", u"Warning");
    if (form->MessageDlg)
      form->MessageDlg(text, caption, {}, kDlgIconWarning, 0, 0);
    else
      FrameMessageDlg(form->Services(), text, caption, {}, GetDialogIconImage(kDlgIconWarning), 0, 0);
  };
  return host;
}

void CopySlidesCommand(TForm1* form, const TMenuCommand&) {
  // What was copied can be pasted at once, before the clipboard's own notice comes.
  if (CopySlides(SlideClipboardHost(form))) EditorProgramState().PasteSlidesEnabled = true;
}

void PasteSlidesCommand(TForm1* form, const TMenuCommand&) {
  TSlmProject* project = form->GetProject();
  TSlides* slides = project ? project->GetSlides() : nullptr;
  if (!slides) return;
  const int32_t before = slides->GetCount();
  if (!PasteSlides(SlideClipboardHost(form)) || slides->GetCount() == before) return;
  // The inserted-slides handler commits; without one the command does it itself.
  if (SlidesInsertedHook) return;
  if (TAbstractSlmUndo* undo = project->GetUndo()) {
    undo->AllSlidesChanged();
    undo->Commit();
  }
  form->MarkModified();
}

// The window's commands that live outside the window's own members.
struct TOwnFreeCommand {
  std::string_view Handler;
  void (*Run)(TForm1* form, const TMenuCommand& command);
};

constexpr TOwnFreeCommand kOwnFreeCommands[] = {
    {"Copy1Click", &CopySlidesCommand},
    {"Paste1Click", &PasteSlidesCommand},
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
    {"ButtonAddClick", &TForm1::ButtonAddClick},
    {"Addallpictures1Click", &TForm1::Addallpictures1Click},
    {"ChangeImageFile1Click", &TForm1::ChangeImageFile1Click},
    {"English1Click", &TForm1::English1Click},
    {"Name1Click", &TForm1::Name1Click},
    {"Enablebacksorting1Click", &TForm1::Enablebacksorting1Click},
    {"SelectAll1Click", &TForm1::SelectAll1Click},
    {"CreateBackupBtn1Click", &TForm1::CreateBackupBtn1Click},
    {"Index1Click", &TForm1::Index1Click},
    {"Whatsnew1Click", &TForm1::Whatsnew1Click},
    {"Customizetoolbar1Click", &TForm1::Customizetoolbar1Click},
    {"ProgramSettings1Click", &TForm1::ProgramSettings1Click},
    {"CreateDVDdisc1Click", &TForm1::CreateDVDdisc1Click},
};

TOwnHandler OwnHandler(std::string_view handler) {
  for (const TOwnCommand& own : kOwnCommands)
    if (own.Handler == handler) return own.Run;
  return nullptr;
}

using TOwnFreeHandler = void (*)(TForm1* form, const TMenuCommand& command);

TOwnFreeHandler OwnFreeHandler(std::string_view handler) {
  for (const TOwnFreeCommand& own : kOwnFreeCommands)
    if (own.Handler == handler) return own.Run;
  return nullptr;
}

bool CommandAvailable(std::string_view handler) {
  return !handler.empty() && (OwnHandler(handler) || OwnFreeHandler(handler) || MenuCommandHook(handler));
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
  // The menus, their choices' handler and the bar's window go together, also when the window
  // goes without DestroyMenus.
  auto parts = std::make_shared<TMenuParts>();
  auto* choices = New<TMainMenuChoices>(this);
  parts->Choices = choices;
  mMenuParts = parts.get();
  mMenus = std::shared_ptr<TMainMenus>(parts, parts->Menus.get());
  mMenus->MainMenu()->AddHandler(choices, true, 0);
  for (const std::string& name : TMainMenus::PopupNames()) {
    TMenuDesc* popup = mMenus->Menu(name);
    popup->AddHandler(choices, true, 0);
    DisableMissingCommands(popup);
  }
  DisableMissingCommands(mMenus->MainMenu());
  LinkMenuPanels();
  BuildMenuBar();
  // The panels open the pop-up menus by name and merge the file menu into a file's shell menu.
  if (!PopupMenuHook)
    PopupMenuHook = [](TForm1* form, const std::u16string& menu, const TPoint& at) { form->PopupMenuAt(WideToUTF8(menu), at); };
  if (!MergeFileMenuHook)
    MergeFileMenuHook = [](TForm1* form, TMenuDesc* menu, int32_t& next, int32_t last) { form->MergeFileMenu(menu, next, last); };
  if (!MergedFileMenuCommandHook)
    MergedFileMenuCommandHook = [](TForm1* form, int32_t command) { return form->RunMergedFileMenuCommand(command); };
  // The window sees every key of its own before its controls do (its panels' keys come through
  // their own hooks).
  HookManager()->AddAnyMessageHook(WinController(), MsgHookMethod<&TForm1::MenuKeyPreview>(this));
  mKeyPreview = true;
}

namespace {

// The key-down message a menu shortcut stands for (a system key with Alt).
TMessage KeyDownMessage(uint16_t key, TShiftState shift) {
  TMessage message;
  message.Msg = (shift & ssAlt) ? p::WM_SYSKEYDOWN : p::WM_KEYDOWN;
  message.WParam = key;
  message.LParam = (shift & ssAlt) ? static_cast<p::LPARAM>(p::KF_ALTDOWN_BIT) : 0;
  return message;
}

}  // namespace

void TForm1::LinkMenuPanels() {
  // The window's own panels, where nothing else was linked; each is asked when a menu opens.
  TMenuPanels& links = MenuPanels;
  if (!links.FileList)
    links.FileList = [this]() -> TFrameFileListHelper* {
      if (TFrameFileListHelper* view = FullFileViewList()) return view;
      return mFileTree ? mFileTree->FileList() : nullptr;
    };
  if (!links.FilePanelFocused) links.FilePanelFocused = [this] { return FilePanelFocused(); };
  if (!links.SlidePanelFocused) links.SlidePanelFocused = [this] { return SlidePanelFocused(); };
  if (!links.SlidePanelKey)
    links.SlidePanelKey = [this](uint16_t key, TShiftState shift) {
      return mSlidePanel && mSlidePanel->HandleKeyMessage(KeyDownMessage(key, shift));
    };
  if (!links.TimelineToolBarFocused)
    links.TimelineToolBarFocused = [this] {
      const HWND bar = mTimelineToolbar ? mTimelineToolbar->WindowHandle() : nullptr;
      return bar && p::GetFocus() == bar;
    };
  if (!links.TimelineToolBarKey)
    links.TimelineToolBarKey = [this](uint16_t key, TShiftState shift) {
      return mTimelineToolbar && mTimelineToolbar->HandleKeyMessage(KeyDownMessage(key, shift));
    };
  if (!links.TimelineView) links.TimelineView = [this] { return mSlidePanel && mSlidePanel->GetMode() == kPanelModeTimeline; };
  if (!links.ShowTree) links.ShowTree = [this] { return ShowTreeChecked(); };
  if (!links.FileTableView)
    links.FileTableView = [this] {
      TFrameFileListHelper* list = mFileTree ? mFileTree->FileList() : nullptr;
      return list && list->ViewMode() == kFileViewDetails;
    };
  if (!links.SlideTrackLocked)
    links.SlideTrackLocked = [this] {
      TSlmTimeline* timeline = mSlidePanel ? mSlidePanel->Timeline() : nullptr;
      return timeline && timeline->SlideTrack && timeline->SlideTrack->IsLocked();
    };
  if (!links.FullSlideList) links.FullSlideList = [this] { return mSlidePanel && mSlidePanel->FullView(); };
  if (!links.CanUndo)
    links.CanUndo = [this] {
      TSlmProject* project = GetProject();
      TAbstractSlmUndo* store = project ? project->GetUndo() : nullptr;
      return store && store->CanUndo();
    };
  if (!links.CanRedo)
    links.CanRedo = [this] {
      TSlmProject* project = GetProject();
      TAbstractSlmUndo* store = project ? project->GetUndo() : nullptr;
      return store && store->CanRedo();
    };
}

void TForm1::BuildMenuBar() {
  TPanel* client = ClientPanel();
  if (!client) {
    // No client panel: the bar lies on the form itself.
    if (TWinRootControl* root = RootControl()) mMenuBar = CreateMainMenuBar(root, mMenus->MainMenu());
  } else {
    // The first panel at the top of the client area, above the window's own panels.
    TPanel* panel = mMenuParts->Panel = New<TPanel>();
    panel->SetBounds(0, 0, client->Width(), 24);
    panel->SetAlign(TAlign::alTop);
    panel->CreateIn(client);
    TVirtDrawBox* box = mMenuParts->Box = New<TVirtDrawBox>();
    box->CreateHandle(panel->Handle());
    mMenuBar = CreateMainMenuBar(box->RootControl(), mMenus->MainMenu());
    if (mMenuBar) panel->SetBounds(0, 0, client->Width(), mMenuBar->GetPreferredHeight(client->Width()));
    panel->OnResize = [this](TCustomControl* sender) {
      const TRect all{0, 0, sender->Width(), sender->Height()};
      if (mMenuParts && mMenuParts->Box) mMenuParts->Box->SetBounds(all);
      if (mMenuBar) mMenuBar->SetBounds(all);
    };
    panel->OnResize(panel);
    client->Realign();
    HookKeys(box->Handle());
  }
  if (!mMenuBar) return;
  mMenuBar->OnBeforeOpen = [this](const std::string& menu) { PrepareMenu(menu); };
  mMenus->OnTitlesChanged = [this] {
    if (mMenuBar) mMenuBar->UpdateTitles();
  };
}

void TForm1::DestroyMenus() {
  if (mKeyPreview) {
    HookManager()->RemoveAnyMessageHook(WinController(), MsgHookMethod<&TForm1::MenuKeyPreview>(this));
    mKeyPreview = false;
  }
  for (const auto& [window, id] : mSwallowHooks)
    if (p::IsWindow(window)) p::RemoveWindowHook(window, id);
  mSwallowHooks.clear();
  if (TMainMenuBar* bar = mMenuBar) {
    mMenuBar = nullptr;
    bar->Free();
  }
  if (mMenuParts) mMenuParts->FreeBar();
  mMenuParts = nullptr;
  mMenus.reset();
}

bool TForm1::SwallowKeyMessage(uint32_t message, uintptr_t key) {
  if ((message == p::WM_CHAR || message == p::WM_SYSCHAR) && mSwallowChar) {
    mSwallowChar = false;
    return true;
  }
  if ((message == p::WM_KEYUP || message == p::WM_SYSKEYUP) && key == p::VK_MENU && mSwallowAltUp) {
    mSwallowAltUp = false;
    return true;
  }
  if (message == p::WM_KEYDOWN || message == p::WM_SYSKEYDOWN) {
    mSwallowChar = false;
    if (key == p::VK_MENU) mSwallowAltUp = false;
  }
  return false;
}

void TForm1::ShortcutTaken(TShiftState shift) {
  // The key's character, and after Alt with a key Alt's release (which would close a menu just
  // opened), go no further either: the window that has the keys learns to drop them.
  mSwallowChar = true;
  mSwallowAltUp = (shift & ssAlt) != 0;
  HWND focused = p::GetFocus();
  if (!focused || focused == Handle()) return;
  for (const auto& hooked : mSwallowHooks)
    if (hooked.first == focused) return;
  const uintptr_t id = p::AddWindowHook(focused, [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM, p::LRESULT& result) {
    if (!SwallowKeyMessage(message, wParam)) return false;
    result = 0;
    return true;
  });
  if (id) mSwallowHooks.emplace_back(focused, id);
}

void TForm1::MenuKeyPreview(HWND /*window*/, TMessage& message, bool& handled) {
  const p::UINT m = message.Msg;
  bool swallow = SwallowKeyMessage(m, message.WParam);
  if (!swallow && (m == p::WM_KEYDOWN || m == p::WM_SYSKEYDOWN)) {
    TShiftState shift = KeyboardShift();
    // A system key (F10 too) has Alt only when the message says so.
    if (static_cast<uint32_t>(message.LParam) & p::KF_ALTDOWN_BIT) shift |= ssAlt;
    swallow = HandleShortcut(static_cast<uint16_t>(message.WParam), shift);
  }
  if (!swallow) return;
  // Taken: the controls never see it.
  message.Msg = p::WM_NULL;
  message.Result = 0;
  handled = true;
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

namespace {

// The menu's openings, then those of its sub-menus.
void RunOpenings(TForm1* form, const std::string& name, TMenuDesc* menu) {
  if (!menu) return;
  if (const TMenuOpeningHandler opening = MenuOpeningHook(name)) opening(form, menu);
  for (int32_t i = 0; i < menu->Count(); ++i)
    if (menu->Item(i).SubMenu) RunOpenings(form, menu->Item(i).Key, menu->Item(i).SubMenu);
}

}  // namespace

void TForm1::PrepareMenu(const std::string& menu) {
  if (!mMenus) return;
  // Nobody lists recent projects yet: the design's placeholder is no entry.
  if (!MenuOpeningHook("Reopen1"))
    if (TMenuDesc* recent = mMenus->Menu("Reopen1"); recent && recent->Count() == 1 && recent->Item(0).Key.empty())
      recent->Clear();
  RunOpenings(this, menu, mMenus->Menu(menu));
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
  const TOwnFreeHandler outside = OwnFreeHandler(handler);
  if (!hook && !own && !outside) return false;
  const TMenuCommand command{std::string(handler), item, mMenus->Tag(item)};
  const TMenuCommand* outer = mRunningCommand;
  mRunningCommand = &command;
  try {
    if (hook) hook(this, command);
    else if (own) (this->*own)(ref.Menu);
    else outside(this, command);
  } catch (...) {
    mRunningCommand = outer;
    throw;
  }
  mRunningCommand = outer;
  return true;
}

bool TForm1::HasMenuCommand(std::string_view handler) { return CommandAvailable(handler); }

bool TForm1::RunCommandHandler(const std::string& handler) {
  if (handler.empty()) return false;
  if (const TMenuCommandHandler hook = MenuCommandHook(handler)) {
    hook(this, TMenuCommand{handler, std::string(), 0});
    return true;
  }
  if (const TOwnHandler own = OwnHandler(handler)) {
    (this->*own)(nullptr);
    return true;
  }
  if (const TOwnFreeHandler outside = OwnFreeHandler(handler)) {
    outside(this, TMenuCommand{handler, std::string(), 0});
    return true;
  }
  return RunMainCommand(this, handler);
}

bool TForm1::HandleShortcut(uint16_t key, TShiftState shift) {
  if (!mMenus) return false;
  // An open menu takes the keys itself.
  if (OpenMenuPopupOver(RootControl()) || (mMenuBar && OpenMenuPopupOver(mMenuBar))) return false;
  shift = ShiftStateKeys(shift);
  if (!RouteShortcut(key, shift)) return false;
  ShortcutTaken(shift);
  return true;
}

bool TForm1::RouteShortcut(uint16_t key, TShiftState shift) {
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
    // Said in the log before the command runs (it may hold a dialog open): a shortcut that does
    // nothing is otherwise silent.
    const TMenuItemRef ref = mMenus->Find(item);
    const bool enabled = ref && !ref.Menu->Item(ref.Index).Disabled && CommandAvailable(MenuHandlerOf(item));
    LogWrite("Photavia: the shortcut of " + item + (enabled ? " runs " + std::string(MenuHandlerOf(item)) : " finds it disabled"));
    if (RunMenuCommand(item)) return true;
  }
  for (const TActionDesc& action : mMenus->Actions())
    if (action.Shortcut == word && RunMenuCommand(action.Name)) return true;
  return mMenuBar && mMenuBar->HandleKey(key, shift);
}

bool TForm1::PopupMenuAt(const std::string& name, const TPoint& screen) {
  TMenuDesc* menu = mMenus ? mMenus->Menu(name) : nullptr;
  if (!menu) return false;
  PrepareMenu(name);
  menu->PopupPoint = screen;
  return ShowMenuPopup(PopupOwner(), menu) != nullptr;
}

std::string TForm1::FindMenuShortcut(TMenuDesc* menu, uint16_t word) { return FindShortcut(menu, word); }

TFrameControl* TForm1::PopupOwner() {
  // The panel that has the keys: they reach the menu while it is open.
  if (FilePanelFocused() && mFileBox) return mFileBox->RootControl();
  if (SlidePanelFocused() && mSlidePanel) return mSlidePanel->RootControl();
  if (mMenuBar) return mMenuBar;
  return RootControl();
}

namespace {

// Copies the shown items of the source with new command numbers from next on (at most last),
// noting which item each number stands for.
void CopyShownItems(TMenuDesc* source, TMenuDesc* target, int32_t& next, int32_t last,
                    std::vector<std::pair<int32_t, std::string>>& numbers) {
  for (const TMenuItemDesc& item : source->Items) {
    if (item.Hidden) continue;
    if (item.Caption == u"-") {
      target->AddSeparator();
      continue;
    }
    if (next > last) return;
    const int32_t command = next++;
    target->AddCommand(item.Caption, command, !item.Disabled);
    TMenuItemDesc& copy = target->Item(target->Count() - 1);
    copy.Shortcut = item.Shortcut;
    copy.CheckKind = item.CheckKind;
    numbers.emplace_back(command, item.Key);
    if (item.SubMenu) {
      auto* sub = New<TMenuDesc>(item.SubMenu->Name());
      CopyShownItems(item.SubMenu, sub, next, last, numbers);
      target->SetSubMenu(sub, target->Count() - 1);
    }
  }
}

}  // namespace

void TForm1::MergeFileMenu(TMenuDesc* menu, int32_t& next, int32_t last) {
  mMergedCommands.clear();
  TMenuDesc* files = mMenus ? mMenus->Menu("PopupMenu1") : nullptr;
  if (!menu || !files) return;
  PrepareMenu("PopupMenu1");
  if (menu->Count() > 0) menu->AddSeparator();
  CopyShownItems(files, menu, next, last, mMergedCommands);
}

bool TForm1::RunMergedFileMenuCommand(int32_t command) {
  for (const auto& [number, item] : mMergedCommands)
    if (number == command) return RunMenuCommand(item);
  return false;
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
