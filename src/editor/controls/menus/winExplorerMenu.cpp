/*
 * Builds a context menu of file commands, follows it while it is open and runs the chosen one. A
 * shell menu numbers its commands from a first identifier, and the explorer menu turns an
 * identifier back into an offset by subtracting it. During an opening the popup menu and its
 * TMenuParams hold references to each other, a cycle that Finish breaks. The close only posts that
 * end through the application, so that a choice reported just after it still finds its owner. The
 * hooks and the posted event's number are shared by the whole process.
 */
#include "editor/controls/menus/winExplorerMenu.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "foundation/app/kvApplication.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/desktop/winShellOpen.h"
#include "foundation/desktop/winTrash.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm {

namespace {

struct TShellCommand {
  const char16_t* Caption;
  const char16_t* Verb;
  const char16_t* Help;
};
// Indexed by the kShell offsets, so the order here must match those constants and the number of
// rows kShellCommandCount.
const TShellCommand kShellCommands[kShellCommandCount] = {
    {u"Open", u"open", u"Opens the selected items with their programs."},
    {u"Show in Folder", u"showfolder", u"Shows the folder that holds the selected items."},
    {u"Copy Path", u"copypath", u"Copies the paths of the selected items."},
    {u"Move to Trash", u"delete", u"Moves the selected items to the trash."},
    {u"Properties", u"properties", u"Shows the properties of the selected items."},
};

// "/a/b" gives "/a", "/a" gives "/", and a bare name gives "." for the current folder.
std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string::npos) return u".";
  return slash == 0 ? u"/" : path.substr(0, slash);
}

std::string TimeText(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  // The format yields 19 characters for a four-digit year, which fits with the terminator.
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void ShowPropertiesBox(TFrameControl* owner, const std::vector<std::u16string>& items) {
  (void)owner;
  std::string text;
  for (const std::u16string& item : items) {
    struct stat st {};
    const std::string path = SysPath(item);
    if (!text.empty()) text += "\n\n";
    text += path;
    // An item whose attributes cannot be read is listed by its path alone. lstat does not follow
    // links, so a link is described as itself and not as its target.
    if (lstat(path.c_str(), &st) != 0) continue;
    std::string size;
    ByteSizeText(size, static_cast<int64_t>(st.st_size));
    // The + binds tighter than the ?:, so the size follows only "File".
    text += S_ISDIR(st.st_mode) ? "\nFolder" : S_ISLNK(st.st_mode) ? "\nLink" : "\nFile, " + size;
    text += "\nModified " + TimeText(st.st_mtime);
  }
  ShowMessageBoxA(nullptr, text, "Properties", 0);
}

TShellPropertiesHook& PropertiesHook() {
  // A local static is made at first use, so the setter works even when called during the start-up
  // of other statics.
  static TShellPropertiesHook hook = &ShowPropertiesBox;
  return hook;
}

TMenuHintHook& HintHook() {
  static TMenuHintHook hook;
  return hook;
}

// The event number is valid for one application object. The serial beside it tells when another
// application has taken its place and a new number and handler are needed.
int32_t gFinishEvent = 0;
uint64_t gFinishEventApp = 0;

}  // namespace

TShellPropertiesHook SetShellPropertiesHook(TShellPropertiesHook hook) {
  // An empty hook puts the message box back, so the stored hook is never empty and InvokeCommand
  // can call it without a test.
  return std::exchange(PropertiesHook(), hook ? std::move(hook) : TShellPropertiesHook(&ShowPropertiesBox));
}

// An empty hook is allowed here and turns the hints off, as ShowMenuHint tests before it calls.
TMenuHintHook SetMenuHintHook(TMenuHintHook hook) { return std::exchange(HintHook(), std::move(hook)); }

void ShowMenuHint(const std::u16string& hint) {
  if (HintHook()) HintHook()(hint);
}

std::u16string ShellCommandHint(const TShellMenu* menu, int32_t offset) {
  std::u16string verb, help;
  // Offset 3 gives "delete|Moves the selected items to the trash."
  if (!menu || !menu->GetCommandString(offset, false, verb) || !menu->GetCommandString(offset, true, help)) return {};
  return verb + u"|" + help;
}

// Nested scopes are destroyed in reverse order, so each puts back the cursor that it found.
TWaitCursorScope::TWaitCursorScope() : mPrevious(platform::SetCursor(platform::LoadCursor(platform::IDC_WAIT))) {}

TWaitCursorScope::~TWaitCursorScope() { platform::SetCursor(mPrevious); }

// --- TShellMenu ----------------------------------------------------------------------------------

TShellMenu::TShellMenu(TFrameControl* owner, std::vector<std::u16string> items) : mItems(std::move(items)) {
  mOwner = owner;
}

int32_t TShellMenu::QueryContextMenu(TMenuDesc* menu, int32_t index, int32_t first, int32_t last, uint32_t flags) {
  (void)flags;  // the extended verbs are the same commands
  // Identifiers start at 1 because HandleEvent treats 0 and below as no choice. The range is
  // inclusive: 1 to 5 just fits the five commands, while 1 to 4 inserts nothing.
  if (!menu || mItems.empty() || first < 1 || last - first + 1 < kShellCommandCount) return 0;
  index = std::clamp(index, 0, menu->Count());
  std::vector<TMenuItemDesc> rows;
  for (int32_t offset = 0; offset < kShellCommandCount; ++offset) {
    // Separators are given no identifier and are not counted: seven rows go in, but the answer is
    // five.
    if (offset == kShellTrash || offset == kShellProperties) {
      TMenuItemDesc separator;
      separator.Caption = u"-";
      rows.push_back(separator);
    }
    TMenuItemDesc row;
    row.Caption = kShellCommands[offset].Caption;
    row.Command = first + offset;
    rows.push_back(std::move(row));
  }
  menu->Items.insert(menu->Items.begin() + index, rows.begin(), rows.end());
  return kShellCommandCount;
}

bool TShellMenu::InvokeCommand(int32_t offset) {
  if (mItems.empty()) return false;
  bool ok = true;
  switch (offset) {
    case kShellOpen:
      // One target per call, handed over whole: the allow-list decides, no command line is built.
      for (const std::u16string& item : mItems)
        ok = ShellExec(nullptr, u"open", item, std::u16string(), std::u16string(), platform::SW_SHOWNORMAL) == kShellExecOpened &&
             ok;
      return ok;
    case kShellShowInFolder: {
      std::vector<std::u16string> folders;
      for (const std::u16string& item : mItems) {
        const std::u16string folder = item == u"/" ? item : FolderOf(item);
        // Several items in one folder open that folder once, in the order of first appearance.
        if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
        folders.push_back(folder);
        ok = ShellExec(nullptr, u"open", folder, std::u16string(), std::u16string(), platform::SW_SHOWNORMAL) ==
                 kShellExecOpened &&
             ok;
      }
      return ok;
    }
    case kShellCopyPaths: {
      TClipbrd* clipboard = Clipbrd();
      if (!clipboard) return false;
      std::u16string text;
      // The line break goes before each path but the first, so the text has no trailing one.
      for (const std::u16string& item : mItems) text += (text.empty() ? u"" : u"\n") + item;
      clipboard->SetText(text);
      return true;
    }
    case kShellTrash:
      for (const std::u16string& item : mItems) ok = MoveToTrash(item).Ok && ok;
      return ok;
    case kShellProperties:
      PropertiesHook()(mOwner, mItems);
      return true;
    default:
      return false;
  }
}

bool TShellMenu::GetCommandString(int32_t offset, bool helpText, std::u16string& text) const {
  if (offset < 0 || offset >= kShellCommandCount) return false;
  text = helpText ? kShellCommands[offset].Help : kShellCommands[offset].Verb;
  return true;
}

bool CreateShellMenu(TFrameControl* owner, const std::vector<std::u16string>& items, TRef<TShellMenu>& menu) {
  // Cleared before the test, so a failed call cannot leave the caller with an earlier menu.
  menu = nullptr;
  if (items.empty()) return false;
  menu = MakeRef<TShellMenu>(owner, items);
  return true;
}

bool IsDirectoryA(const std::u16string& path) {
  struct stat st {};
  // stat follows links, so a link to a folder counts as a folder, unlike in the properties text.
  return !path.empty() && stat(SysPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// --- TKvPopupMenu --------------------------------------------------------------------------------

void TKvPopupMenu::Dispose() {
  // The loop relies on RemoveItem lowering Count: a derived class that overrides one must override
  // the other to match, or the loop does not end. Items that are not reference counted are only
  // removed, not freed.
  while (Count() > 0) {
    TObject* item = GetItem(0);
    RemoveItem(item);
    if (auto* counted = dynamic_cast<TRefObject*>(item)) counted->Free();
  }
  TRefObject::Dispose();
}

// --- tracking ------------------------------------------------------------------------------------

// The state of one opening: the menu, the popup and a hold on the popup menu object until the
// menu closed. The toolkit reports a choice right after the popup's close, in the same call, so
// the end is posted behind it.
class TMenuParams : public TEventHandler {
 public:
  explicit TMenuParams(TCommonWinPopupMenu* owner)
      : Menu(MakeRef<TMenuDesc>(u"popup")), mOwner(TRef<TCommonWinPopupMenu>::Share(owner)) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    auto* menu = dynamic_cast<TMenuDesc*>(sender);
    // One opening runs at most one command, and nothing is passed on once Finish has given up the
    // owner.
    if (!menu || !mOwner || mChosen) return;
    if (code == kMenuHighlighted) {
      const int32_t index = *static_cast<int32_t*>(param);
      if (index < 0 || index >= menu->Count()) return;
      const TMenuItemDesc& item = menu->Item(index);
      // Sub-menu rows and separators are reported as 0, so a handler does not take them for
      // commands.
      mOwner->MenuSelect(item.SubMenu || item.Caption == u"-" ? 0 : item.Command);
      return;
    }
    const int32_t command = menu->GetSelectedCommand();
    if (command <= 0) return;
    // Set before the command runs, so a further report that arrives during it is dropped.
    mChosen = true;
    // The extra reference keeps the menu object alive to the end of the command, even if Finish
    // runs meanwhile and releases mOwner.
    TRef<TCommonWinPopupMenu> owner = mOwner;
    TWaitCursorScope wait;
    owner->InvokeCommand(command);
  }
  // The popup closed: end after the choice it may still report.
  void Closed() {
    // From here on CancelMenu finds no popup and does nothing, though tracking lasts until Finish.
    Popup = nullptr;
    ShowMenuHint(std::u16string());
    TApplication* app = GetApplication();
    if (!app) {
      Finish();
      return;
    }
    if (gFinishEvent == 0 || gFinishEventApp != app->Serial()) {
      gFinishEvent = app->NewEventID();
      gFinishEventApp = app->Serial();
      app->AddHandler(gFinishEvent, TEventMethod{&FinishPosted, nullptr});
    }
    AddRef();  // the post's
    app->Post(gFinishEvent, this);
  }
  void Finish() {
    if (!mOwner) return;
    // Moving the reference out breaks the cycle and makes a second call return at once.
    TRef<TCommonWinPopupMenu> owner = std::move(mOwner);
    // Clearing the owner's mParams below may drop the last other reference to this object, so one
    // is held until the method returns. MenuClosed runs before that, while Tracking still answers
    // true.
    TRef<TMenuParams> self = TRef<TMenuParams>::Share(this);
    owner->MenuClosed();
    if (owner->mParams.Get() == this) owner->mParams = nullptr;
  }
  static void FinishPosted(void*, TObject*, int32_t, void* param) {
    if (auto* params = dynamic_cast<TMenuParams*>(static_cast<TObject*>(param))) params->Finish();
  }

  TRef<TMenuDesc> Menu;
  TMenuPopup* Popup = nullptr;

 protected:
  ~TMenuParams() override = default;

 private:
  TRef<TCommonWinPopupMenu> mOwner;
  bool mChosen = false;
};

TMenuDesc* TCommonWinPopupMenu::Menu() const { return mParams ? mParams->Menu.Get() : nullptr; }

TObject* TCommonWinPopupMenu::Popup(int32_t x, int32_t y) {
  // A second opening is refused until Finish has cleared mParams, which may be a little after the
  // popup has vanished from the screen.
  if (mParams || !mOwner) return nullptr;
  TRef<TMenuParams> params = MakeRef<TMenuParams>(this);
  // Must be set before BuildMenu, which reaches the menu through Menu() and would otherwise get
  // nil.
  mParams = params;
  int32_t next = kLastMenuCommand;
  BuildMenu(1, next);
  params->Menu->PopupPoint = TPoint{x, y};
  params->Menu->AddHandler(params.Get(), true, 0);
  params->Menu->AddHighlightHandler(params.Get());
  TMenuPopup* popup = ShowMenuPopup(mOwner, params->Menu.Get());
  if (!popup) {
    // Without a popup no close will be reported, so the opening is ended here. MenuClosed still
    // runs.
    params->Finish();
    return nullptr;
  }
  params->Popup = popup;
  TMenuParams* raw = params.Get();
  // The raw pointer is enough: the menu object and its params keep each other alive until Finish,
  // and Finish waits for Closed.
  popup->OnClose = [raw](TObject*) { raw->Closed(); };
  return nullptr;
}

void TCommonWinPopupMenu::CancelMenu() {
  if (!mParams || !mParams->Popup) return;
  // Marked before the close is requested, so that the closing popup already carries the flag.
  // mParams is left for Finish to clear.
  mParams->Popup->Cancelled = true;
  mParams->Popup->RequestClose();
}

void TCommonWinPopupMenu::MenuClosed() {}

TCommonWinPopupMenu::TCommonWinPopupMenu(TFrameControl* owner) { mOwner = owner; }

TCommonWinPopupMenu::~TCommonWinPopupMenu() = default;

// --- TExplorerMenu -------------------------------------------------------------------------------

TExplorerMenu::TExplorerMenu(TFrameControl* owner, const std::u16string& path) : TCommonWinPopupMenu(owner) {
  // A folder comes with its trailing "/" (the tree's paths): the item is the folder itself.
  std::u16string item = path;
  while (item.size() > 1 && item.back() == u'/') item.pop_back();
  struct stat st {};
  // lstat accepts a link whose target is missing, so such a link still gets its menu.
  if (!item.empty() && lstat(SysPath(item).c_str(), &st) == 0) CreateShellMenu(owner, {item}, mShellMenu);
}

void TExplorerMenu::BuildMenu(int32_t first, int32_t& last) {
  TMenuDesc* menu = Menu();
  if (!menu || menu->Count() > 0 || !mShellMenu) return;
  const bool shift = (platform::GetKeyState(platform::VK_SHIFT) & 0x8000) != 0;
  const int32_t used = mShellMenu->QueryContextMenu(menu, 0, first, last, CMF_EXPLORE | (shift ? CMF_EXTENDEDVERBS : 0));
  mFirst = first;
  // With first = 1 and five commands used, mNext is 6 and the range is 1 to 5. When nothing was
  // inserted the two are equal, so MenuSelect and InvokeCommand accept no identifier.
  mNext = first + (used & 0xFFFF);
  last = mNext;
}

void TExplorerMenu::MenuSelect(int32_t command) {
  // An identifier outside the range, 0 included, leaves the present hint as it is.
  if (mShellMenu && command >= mFirst && command < mNext) ShowMenuHint(ShellCommandHint(mShellMenu.Get(), command - mFirst));
}

bool TExplorerMenu::InvokeCommand(int32_t command) {
  if (!mShellMenu || command < mFirst || command >= mNext) return false;
  // Every command of the range runs, the first (offset 0) included.
  return mShellMenu->InvokeCommand(command - mFirst);
}

}  // namespace slm
