// What a control reaches of the form that hosts its tree: TFormServices, found from any control
// through the tag it keeps on the root control; TMenuDesc, a toolkit-neutral popup-menu
// description the host turns into a native menu; TFormComponent, the base of dialog bodies and
// other content living in a host control; the factory hook through which code gets a new host
// form; and the word scans and edit factory the edit controls share. The host side implements the
// services and installs the hook. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvEvents.h"
#include "platform/base/WinTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TControlStyles;
class TDrawFrame;
class TFrameControl;
class TFrameEditText;
class TMenuDesc;
class TRootControl;
class TRootTag;

// State kinds of GetState and SetState.
constexpr int32_t kFormStateVisible = 0;
constexpr int32_t kFormStateMinimized = 1;
constexpr int32_t kFormStateMaximized = 2;

// Taskbar progress kinds.
constexpr int32_t kProgressNone = 0;
constexpr int32_t kProgressNormal = 1;
constexpr int32_t kProgressError = 2;
constexpr int32_t kProgressPaused = 3;

class TFormServices : public TRefObject {
 public:
  TFormServices() = default;
  // SetRootControl(nil), then the inherited clean-up.
  void Dispose() override;
  // Moves the root tag from the old root's tag list to the new one's (none without a root).
  virtual void SetRootControl(TRootControl* root);
  // The native host form object.
  virtual TObject* GetForm() = 0;
  // Kind 0 visible, 1 minimized, 2 maximized; other kinds assert.
  virtual bool GetState(int32_t kind) = 0;
  // Kind 0 shows or hides, 1 minimizes, 2 maximizes or restores; other kinds assert.
  virtual void SetState(int32_t kind, bool flag) = 0;
  virtual void GetCaption(std::u16string& caption) = 0;
  virtual void SetCaption(const std::u16string& caption) = 0;
  // The outer rectangle in screen coordinates; all 0 without a form.
  virtual void GetBounds(TRect& rect) = 0;
  virtual void SetBounds(const TRect& rect) = 0;
  virtual void GetMinSize(TPoint& size) = 0;
  virtual void SetMinSize(const TPoint& size) = 0;
  // Shows the menu as a popup at its popup point after the current message; the choice comes
  // back as the menu's code 13. takeOver: the host keeps the caller's reference, else adds one.
  virtual bool PopupMenu(TMenuDesc* menu, bool takeOver) = 0;
  // Runs the form modally, owned by the owner's form when given; true when ended with OK.
  virtual bool DoShowModal(TFormServices* owner) = 0;
  // A modal form ends with OK or Cancel; one that is not modal is hidden and closed.
  virtual void CloseForm(bool ok) = 0;
  // Keeps the size.
  virtual void MoveTo(int32_t x, int32_t y);
  // Keeps the top-left corner.
  virtual void Resize(int32_t width, int32_t height);
  // Grows the outer rectangle by the difference between the wanted and the root control's size.
  virtual void SetClientSize(int32_t width, int32_t height);
  // Centres on the rectangle; an empty one means CenterOnScreen.
  virtual void CenterOn(const TRect& rect);
  // Centres on the primary work area.
  virtual void CenterOnScreen();
  // Moves a form that is not wholly on one work area onto the monitor it overlaps most (centred
  // there with centre), or centres it on the primary one when it overlaps none. Returns this.
  virtual TFormServices* EnsureOnScreen(bool centre);
  // The restored outer rectangle; GetBounds in the base.
  virtual void GetNormalBounds(TRect& rect) { GetBounds(rect); }
  // Kind kProgress*, fraction 0..1; nothing in the base.
  virtual void SetTaskbarProgress(int32_t kind, double fraction) {
    (void)kind;
    (void)fraction;
  }
  // Paints the invalid parts of a visible form at once; nothing in the base.
  virtual void PaintPending() {}
  // A screen point (or none) for the host's drawing surface; nothing in the base.
  virtual void SetPointerPosition(bool show, const TPoint& screen) {
    (void)show;
    (void)screen;
  }

  // Keeps the owner as the modal owner while DoShowModal runs.
  bool ShowModal(TFormServices* owner);
  void SetVisible(bool visible) { SetState(kFormStateVisible, visible); }
  bool IsMaximized() { return GetState(kFormStateMaximized); }
  // Only when the flag differs from IsMaximized.
  void SetMaximized(bool maximized);

  TRootControl* RootControl() const { return mRoot; }
  TFormServices* ModalOwner() const { return mModalOwner; }

  // Read by the host when the form closes: true hides the form only, false frees it.
  bool HideOnClose = false;
  // Asked by the host before the form closes; empty: it may close.
  std::function<bool(TFormServices* services)> OnCloseQuery;

 protected:
  ~TFormServices() override = default;

 private:
  friend class TRootTag;
  TRootControl* mRoot = nullptr;
  TRootTag* mRootTag = nullptr;
  TFormServices* mModalOwner = nullptr;
};

// The link from a root control back to its services, kept in the root's tag list.
class TRootTag : public TRefObject {
 public:
  explicit TRootTag(TFormServices* services) : Services(services) {}
  // Clears the services' root tag.
  void Dispose() override;
  TFormServices* Services;

 protected:
  ~TRootTag() override = default;
};

// The services of the form hosting the control's tree; nil when any link is missing.
TFormServices* GetControlFormServices(TFrameControl* control);
// GetBounds; nil services give the empty rectangle.
void SafeGetBounds(TFormServices* services, TRect& rect);
// False when services or menu are nil; otherwise stores (x, y) as the menu's popup point and
// answers PopupMenu. With takeOver the menu's reference is the host's even when this fails.
bool PopupMenuAt(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool takeOver);

// Check kinds of menu items.
constexpr uint8_t kMenuCheckNone = 0;
constexpr uint8_t kMenuCheckMark = 1;
constexpr uint8_t kMenuCheckRadio = 2;
constexpr uint8_t kMenuCheckedRadio = 3;

// The event code of a menu choice.
constexpr int32_t kMenuChosen = 13;
// The event code of a change of the highlighted item of a shown menu; the parameter points to the
// item's index (int32_t), -1 when no item is highlighted.
constexpr int32_t kMenuHighlighted = 14;

struct TMenuItemDesc {
  std::u16string Caption;  // "-" is a separator
  std::string Key;
  int32_t Command = 0;
  bool Disabled = false;
  uint16_t Shortcut = 0;
  uint8_t CheckKind = kMenuCheckNone;
  bool Hidden = false;  // left out of a shown menu; its shortcut still works
  TMenuDesc* SubMenu = nullptr;  // owned
};

class TMenuDesc : public TEvents {
 public:
  explicit TMenuDesc(const std::u16string& name);
  // Clear, then the inherited clean-up.
  void Dispose() override;

  TMenuDesc* AddItem(const std::u16string& caption, const std::string& key, bool enabled);
  TMenuDesc* AddCommand(const std::u16string& caption, int32_t command, bool enabled);
  TMenuDesc* AddSeparator() { return AddItem(u"-", std::string(), true); }
  // Registers the handler for code 13 with the tag (on every sub-menu too when recursive).
  TMenuDesc* AddHandler(TEventHandler* handler, bool recursive, int32_t tag);
  // Registers the handler for kMenuHighlighted, on every sub-menu too.
  TMenuDesc* AddHighlightHandler(TEventHandler* handler);
  // Reports the highlighted item (kMenuHighlighted, this menu as sender); -1 for none.
  void HighlightItem(int32_t index);
  // Frees the sub-menus and empties the items.
  void Clear();
  // Clear, then a deep copy of the other's items.
  void Assign(TMenuDesc* other);
  // Reports the item as chosen (code 13, this menu as sender); the chosen index is restored
  // afterwards, also when a handler raises.
  void ChooseItem(int32_t index);
  // The chosen item's key (empty) and command (-1) while a choice is reported.
  std::string GetSelectedKey() const;
  int32_t GetSelectedCommand() const;
  // The first item whose key equals the text by code points (case folded when asked); -1 none.
  int32_t FindItemByKey(const std::u16string& key, bool ignoreCase) const;

  // Index setters: a negative index changes nothing, one past the end means the last item.
  void SetItemCommand(int32_t command, int32_t index);
  void SetItemChecked(uint8_t checkKind, int32_t index);
  // Takes over the sub-menu (the previous one is freed); freed itself when there is no item.
  void SetSubMenu(TMenuDesc* subMenu, int32_t index);
  // Case-sensitive key search; freed when no item has the key.
  void SetSubMenuByKey(const std::u16string& key, TMenuDesc* subMenu);
  void ClearShortcut(int32_t index);
  // Modifiers as the shortcut parser gives them (Cmd 1, Shift 2, Alt 4, Ctrl 8).
  void SetShortcut(uint16_t keyCode, uint8_t modifiers, int32_t index);
  // Negative: -1; past the end: the last item.
  void SetMarkedIndex(int32_t index);

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TMenuItemDesc& Item(int32_t index) { return Items[static_cast<size_t>(index)]; }
  const std::u16string& Name() const { return mName; }
  int32_t ChosenIndex() const { return mChosen; }

  std::vector<TMenuItemDesc> Items;
  TPoint PopupPoint;
  int32_t MarkedIndex = -1;

 protected:
  ~TMenuDesc() override = default;

 private:
  std::u16string mName;
  int32_t mChosen = -1;
};

// The shortcut word of a menu item: key code mod 256 plus 0x1000 Cmd, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt.
uint16_t MenuShortcutWord(uint16_t keyCode, uint8_t modifiers);
// The text a menu shows for a shortcut word: "Shift+", "Ctrl+", "Alt+", "Cmd+" in this order, then
// the key's short name where it has one ("Del", "PgUp"), else its name ("C", "F5", "Home"). Empty
// for 0 or a key without a name. ParseShortCutText reads it back.
std::u16string MenuShortcutText(uint16_t word);

// Items split at ',' and each at '|' into caption, key and shortcut text; all enabled. A
// shortcut the parser rejects is left out. The caller holds the one reference.
TMenuDesc* MenuDescFromText(const std::u16string& menuName, const std::u16string& text);
// Replaces the captions of items first..last (clamped) that are not "-" with the callback's
// answer; recursive translates every sub-menu whole. Returns the menu (nil for nil).
using TMenuTranslator = std::function<std::u16string(const std::u16string& caption)>;
TMenuDesc* TranslateMenuDesc(TMenuDesc* menu, bool recursive, int32_t first, int32_t last,
                             const TMenuTranslator& translate);

// --- host forms ----------------------------------------------------------------------------------

// Host form kinds.
constexpr int32_t kHostSizeable = 0;            // own taskbar button
constexpr int32_t kHostSizeableOwned = 1;
constexpr int32_t kHostSingle = 2;              // no minimize or maximize, own taskbar button
constexpr int32_t kHostDialog = 3;
constexpr int32_t kHostSizeableNoIcons = 4;
constexpr int32_t kHostPopup = 5;               // no border, stays on top

// Called while the host form is made, with its root control and services; its object is the
// result of AllocHostForm.
using THostFormCreator = std::function<TObject*(TRootControl* root, TFormServices* services)>;
// Makes a host form of the kind and hands over a reference to its services; answers what the
// creator made (nil without creator).
using THostFormFactory = TObject* (*)(TFormServices*& services, int32_t kind, const THostFormCreator& creator);
// Installs the host's factory; returns the previous one (nil at start).
THostFormFactory SetHostFormFactory(THostFormFactory factory);
THostFormFactory GetHostFormFactory();

// The window of the services' form, for the system's own dialogs that want an owner window. The
// host fills it at start-up; nil there when the form has no window (yet).
using TServicesWindowHandleHook = HWND (*)(TFormServices* services);
// Returns the previous hook.
TServicesWindowHandleHook SetServicesWindowHandleHook(TServicesWindowHandleHook hook);
// The hook's answer; nil without hook or services.
HWND ServicesWindowHandle(TFormServices* services);

// A new host form without creator: its services (the caller holds the reference), nil when no
// factory is installed.
TFormServices* CreateHostForm(int32_t kind);
// A new host form whose content the creator makes; services as in CreateHostForm. Answers the
// creator's object; nil (and no form) without a factory.
TObject* AllocHostForm(TFormServices*& services, const THostFormCreator& creator, int32_t kind);

// --- placement -----------------------------------------------------------------------------------

// The work areas of the monitors, the primary one first.
using TMonitorWorkAreas = std::vector<TRect> (*)();
// Installs the source of the monitor list (tests put in their own desktop); returns the previous
// one. nil restores the window layer's work area.
TMonitorWorkAreas SetMonitorWorkAreas(TMonitorWorkAreas source);
std::vector<TRect> MonitorWorkAreas();
// The first monitor's work area.
TRect PrimaryWorkArea();
// The work area sharing the largest part with the rectangle; the primary one when none does.
TRect WorkAreaOf(const TRect& rect);

inline int32_t RectCenterX(const TRect& r) { return (r.Left + r.Right) / 2; }
inline int32_t RectCenterY(const TRect& r) { return (r.Top + r.Bottom) / 2; }
inline int64_t RectArea(const TRect& r) { return int64_t(r.Right - r.Left) * (r.Bottom - r.Top); }

// "dx,dy,width,height[,1]": the restored rectangle's centre relative to the monitor's, and 1 when
// maximized. An empty monitor rectangle means the primary work area.
std::u16string FormPlacementToString(TFormServices* services, const TRect& monitor);
// Places the form from such a text: missing fields are 0, 0, the default size and not maximized;
// a size not above 0 is the default too. The size is at least the form's minimum and the system's
// smallest window, at most the monitor's; the form is then kept on screen (offsets of any size).
void ApplyFormPlacement(TFormServices* services, const std::u16string& text, const TRect& monitor,
                        int32_t defaultWidth, int32_t defaultHeight);

// --- form components -----------------------------------------------------------------------------

// Content living in a host control: dialog bodies and panels. Made on a new child frame of the
// host; with fit-to-host it keeps the host's size minus its margins.
class TFormComponent : public TFrameControl {
 public:
  TFormComponent(TFrameControl* host, bool fitToHost);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Fills the component; nothing in the base.
  virtual void CreateContent() {}
  void SetFitToHost(bool fit);
  // Sets the bounds from the host's size and the margins.
  void FitToHost();

  TFrameControl* HostControl() const { return mHost; }
  TFormServices* Services() const { return mServices; }
  bool FitsToHost() const { return mFitToHost; }
  int32_t MarginLeft = 0;
  int32_t MarginTop = 0;
  int32_t MarginRight = 0;
  int32_t MarginBottom = 0;

 protected:
  ~TFormComponent() override = default;

 private:
  TFrameControl* mHost;
  TFormServices* mServices;
  bool mFitToHost = false;
};

// Makes a component of type T on the host and, when asked, its content (a virtual call the
// constructor cannot make).
template <class T, class... Args>
T* CreateFormComponent(TFrameControl* host, bool fitToHost, bool createContent, Args&&... args) {
  T* component = New<T>(host, fitToHost, std::forward<Args>(args)...);
  if (createContent) component->CreateContent();
  return component;
}

// Word scans on 1-based character positions. Word characters are letters, digits and everything
// from 128 up; all other codes below 128 separate words.
bool IsWordDelimiter(char16_t c);
// From the position (at least 1) over separators, word characters, then separators: the index of
// the character reached (length + 1 at the end).
int32_t NextWordStart(const std::u16string& text, int32_t position);
// From the position backwards over separators, then word characters: the index of the separator
// before that word (0 at the start), which as a caret offset is the word's start.
int32_t PrevWordStart(const std::u16string& text, int32_t position);

// A new single-line edit on the frame, with the global default styles when none are given.
TFrameEditText* CreateFrameEditText(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
