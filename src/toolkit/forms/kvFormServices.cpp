/*
 * Holds the platform-independent side of forms: the link between form services and their root
 * control, placement on monitors, menu descriptions, saved positions, child components and word
 * scans for edits. A TRootTag in the root's tag list leads from a control back to its services,
 * and either side can go first. Placement works in outer bounds against work areas supplied by a
 * replaceable source. A TMenuDesc owns its submenus and reports choices through events, during
 * which the chosen item can be read. Host forms come from a factory that has to be registered
 * before one is requested.
 */
#include "toolkit/forms/kvFormServices.h"

#include <algorithm>
#include <atomic>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// --- services ------------------------------------------------------------------------------------

void TFormServices::Dispose() {
  // Detaches the tag while this object is still whole, so that a control's lookup can't reach
  // services that are gone.
  SetRootControl(nullptr);
  TRefObject::Dispose();
}

// The tag has one reference: the tag list's while it is in one, the services' in between.
void TFormServices::SetRootControl(TRootControl* root) {
  // The old root has to give up the tag before mRoot changes, because its tag list is reached
  // through mRoot.
  if (mRootTag && mRoot) mRoot->TagList()->Remove(mRootTag);
  mRoot = root;
  if (root) {
    if (!mRootTag) mRootTag = New<TRootTag>(this);
    root->TagList()->Add(mRootTag);
  } else if (mRootTag) {
    TRootTag* tag = mRootTag;
    mRootTag = nullptr;
    // With Services cleared first, TRootTag::Dispose doesn't write back into this object while the
    // tag is being freed.
    tag->Services = nullptr;
    tag->Free();
  }
}

bool TFormServices::ShowModal(TFormServices* owner) {
  // The owner is known just for the length of DoShowModal. Both exits clear it, the exception path
  // too, so no pointer to a closed owner's services stays behind.
  mModalOwner = owner;
  try {
    const bool ok = DoShowModal(owner);
    mModalOwner = nullptr;
    return ok;
  } catch (...) {
    mModalOwner = nullptr;
    throw;
  }
}

void TFormServices::SetMaximized(bool maximized) {
  if (maximized != IsMaximized()) SetState(kFormStateMaximized, maximized);
}

void TFormServices::MoveTo(int32_t x, int32_t y) {
  TRect r;
  GetBounds(r);
  SetBounds(TRect{x, y, x + r.Right - r.Left, y + r.Bottom - r.Top});
}

void TFormServices::Resize(int32_t width, int32_t height) {
  TRect r;
  GetBounds(r);
  SetBounds(TRect{r.Left, r.Top, r.Left + width, r.Top + height});
}

void TFormServices::SetClientSize(int32_t width, int32_t height) {
  TRect r;
  GetBounds(r);
  const int32_t currentWidth = mRoot ? mRoot->Width() : 0;
  const int32_t currentHeight = mRoot ? mRoot->Height() : 0;
  // Grows the outer bounds by the difference in client size, which leaves the frame as it is. With
  // a root 400 wide inside bounds 416 wide, asking for 500 adds 100 and gives bounds of 516.
  r.Right += width - currentWidth;
  r.Bottom += height - currentHeight;
  SetBounds(r);
}

void TFormServices::CenterOn(const TRect& rect) {
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) {
    CenterOnScreen();
    return;
  }
  TRect r;
  GetBounds(r);
  const int32_t width = r.Right - r.Left, height = r.Bottom - r.Top;
  // Half of the sum of the edges less the width: for a rectangle from 100 to 1100 and a form 400
  // wide, (1200 - 400) / 2 puts the left edge at 400, with 300 free on either side. A form larger
  // than the rectangle overhangs it on both sides.
  const int32_t left = (rect.Left + rect.Right - width) / 2;
  const int32_t top = (rect.Top + rect.Bottom - height) / 2;
  SetBounds(TRect{left, top, left + width, top + height});
}

void TFormServices::CenterOnScreen() {
  const TRect work = PrimaryWorkArea();
  // An empty work area would send CenterOn straight back here.
  if (work.Right <= work.Left || work.Bottom <= work.Top) return;
  CenterOn(work);
}

namespace {

TRect Intersection(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  // Rectangles that are apart or only touch would give crossed or zero-width edges. They become
  // the empty rectangle, so that two negative sides can't multiply into a positive area.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect{};
  return r;
}

// The new low edge of a span of the given size kept inside [low, high).
int32_t KeepInside(int32_t edge, int32_t size, int32_t low, int32_t high) {
  // A span that doesn't fit is centred and overhangs equally: size 300 in [0, 200) gives -50,
  // which leaves 50 outside at each end.
  if (size >= high - low) return (low + high - size) / 2;
  if (edge < low) return low;
  if (edge + size > high) return high - size;
  return edge;
}

}  // namespace

// Finds the work area that shares the most with the form. A form wholly inside one area stays put,
// one that meets none is centred on the primary area, and one partly outside is centred or pushed
// in by the shortest way. A form spread over two monitors counts as partly outside and moves to
// the one with the larger share.
TFormServices* TFormServices::EnsureOnScreen(bool centre) {
  TRect r;
  SafeGetBounds(this, r);
  const int64_t area = RectArea(r);
  const std::vector<TRect> works = MonitorWorkAreas();
  int64_t best = 0;
  const TRect* target = nullptr;
  for (const TRect& work : works) {
    const TRect common = Intersection(r, work);
    const int64_t shared = RectArea(common);
    // The strict gain lets the earlier monitor win a tie, and areas that share nothing never
    // become the target.
    if (shared <= best) continue;
    if (shared == area) return this;
    best = shared;
    target = &work;
  }
  if (!target) {
    CenterOnScreen();
    return this;
  }
  const TRect w = *target;
  if (centre) {
    CenterOn(w);
    return this;
  }
  const int32_t width = r.Right - r.Left, height = r.Bottom - r.Top;
  // For example, a form 800 wide at 1700 on an area from 0 to 1920 would end at 2500, so its left
  // edge moves to 1120.
  const int32_t left = KeepInside(r.Left, width, w.Left, w.Right);
  const int32_t top = KeepInside(r.Top, height, w.Top, w.Bottom);
  if (left != r.Left || top != r.Top) SetBounds(TRect{left, top, left + width, top + height});
  return this;
}

void TRootTag::Dispose() {
  // Reached with Services still set when the tag is disposed of before the services let go of it.
  // The services then forget the root as well, as they would otherwise keep a pointer to it with
  // no tag to tell them it is gone.
  if (Services && Services->mRootTag == this) {
    Services->mRootTag = nullptr;
    Services->mRoot = nullptr;
  }
  Services = nullptr;
  TRefObject::Dispose();
}

TFormServices* GetControlFormServices(TFrameControl* control) {
  TRootControl* root = control ? GetRootControl(control) : nullptr;
  if (!root) return nullptr;
  auto* tag = root->FindTag<TRootTag>();
  return tag ? tag->Services : nullptr;
}

void SafeGetBounds(TFormServices* services, TRect& rect) {
  rect = TRect{};
  if (services) services->GetBounds(rect);
}

bool PopupMenuAt(TFormServices* services, TMenuDesc* menu, int32_t x, int32_t y, bool takeOver) {
  if (!services || !menu) {
    // With takeOver the menu belongs to this call even when it can't be shown, so it is freed here
    // and the caller must not use it afterwards.
    if (menu && takeOver) menu->Free();
    return false;
  }
  menu->PopupPoint = TPoint{x, y};
  return services->PopupMenu(menu, takeOver);
}

// --- menu descriptions ---------------------------------------------------------------------------

TMenuDesc::TMenuDesc(const std::u16string& name) : TEvents(nullptr, 16), mName(name) {
  SetSender(this);
  Items.reserve(16);
}

void TMenuDesc::Dispose() {
  Clear();
  TEvents::Dispose();
}

TMenuDesc* TMenuDesc::AddItem(const std::u16string& caption, const std::string& key, bool enabled) {
  TMenuItemDesc item;
  item.Caption = caption;
  item.Key = key;
  item.Disabled = !enabled;
  Items.push_back(std::move(item));
  return this;
}

TMenuDesc* TMenuDesc::AddCommand(const std::u16string& caption, int32_t command, bool enabled) {
  AddItem(caption, std::string(), enabled);
  // AddItem has just appended the item, so the last one is the new one.
  Items.back().Command = command;
  return this;
}

// The recursive form reaches the submenus that are attached at this moment. One attached later
// does not get the handler, so build the menu first and add handlers last.
TMenuDesc* TMenuDesc::AddHandler(TEventHandler* handler, bool recursive, int32_t tag) {
  AddTaggedHandler(kMenuChosen, tag, handler);
  if (recursive)
    for (TMenuItemDesc& item : Items)
      if (item.SubMenu) item.SubMenu->AddHandler(handler, true, tag);
  return this;
}

TMenuDesc* TMenuDesc::AddHighlightHandler(TEventHandler* handler) {
  TEvents::AddHandler(kMenuHighlighted, handler);
  for (TMenuItemDesc& item : Items)
    if (item.SubMenu) item.SubMenu->AddHighlightHandler(handler);
  return this;
}

void TMenuDesc::HighlightItem(int32_t index) {
  // A handler may release the menu, so this reference keeps it alive until Fire returns. The event
  // carries the address of a local index, which a handler must not keep.
  TRef<TMenuDesc> keep = TRef<TMenuDesc>::Share(this);
  Fire(kMenuHighlighted, &index);
}

// The items hold plain pointers to submenus they own, so each submenu is freed before the vector
// drops its item.
void TMenuDesc::Clear() {
  for (TMenuItemDesc& item : Items)
    if (item.SubMenu) FreeAndNil(item.SubMenu);
  Items.clear();
}

void TMenuDesc::Assign(TMenuDesc* other) {
  Clear();
  if (!other || other == this) return;
  for (const TMenuItemDesc& source : other->Items) {
    // The copy still points to the source's submenu. It is replaced by a new deep copy before the
    // item is stored, because two menus owning the same submenu would free it twice.
    TMenuItemDesc item = source;
    if (source.SubMenu) {
      item.SubMenu = New<TMenuDesc>(source.SubMenu->Name());
      item.SubMenu->Assign(source.SubMenu);
    }
    Items.push_back(std::move(item));
  }
}

// The chosen index is set just while the handlers run, and they read it through GetSelectedKey or
// GetSelectedCommand. The previous value comes back afterwards, also on an exception, so a choice
// made from inside a handler doesn't disturb the outer one.
void TMenuDesc::ChooseItem(int32_t index) {
  TRef<TMenuDesc> keep = TRef<TMenuDesc>::Share(this);
  const int32_t previous = mChosen;
  mChosen = index;
  try {
    Fire(kMenuChosen, nullptr);
  } catch (...) {
    mChosen = previous;
    throw;
  }
  mChosen = previous;
}

std::string TMenuDesc::GetSelectedKey() const {
  // The index is tested against the present items because a handler may have changed or cleared
  // them since the choice.
  if (mChosen < 0 || mChosen >= Count()) return std::string();
  return Items[static_cast<size_t>(mChosen)].Key;
}

int32_t TMenuDesc::GetSelectedCommand() const {
  if (mChosen < 0 || mChosen >= Count()) return -1;
  return Items[static_cast<size_t>(mChosen)].Command;
}

namespace {

// Index clamped to the items: -1 when the index is negative or there are none.
int32_t ItemIndex(const TMenuDesc* menu, int32_t index) {
  // With three items, index 9 gives 2. The setters that use this therefore act on the last item
  // when the index is too large.
  if (index < 0 || menu->Items.empty()) return -1;
  return std::min(index, static_cast<int32_t>(menu->Items.size()) - 1);
}

bool SameKey(const std::string& key, const std::u16string& text, bool ignoreCase) {
  const std::u16string wide = UTF8ToWide(key);
  return ignoreCase ? SameTextW(wide, text) : wide == text;
}

}  // namespace

// The first match wins when keys repeat. Item keys are stored as UTF-8 and widened for the
// comparison.
int32_t TMenuDesc::FindItemByKey(const std::u16string& key, bool ignoreCase) const {
  for (size_t i = 0; i < Items.size(); ++i)
    if (SameKey(Items[i].Key, key, ignoreCase)) return static_cast<int32_t>(i);
  return -1;
}

void TMenuDesc::SetItemCommand(int32_t command, int32_t index) {
  const int32_t i = ItemIndex(this, index);
  if (i >= 0) Items[static_cast<size_t>(i)].Command = command;
}

void TMenuDesc::SetItemChecked(uint8_t checkKind, int32_t index) {
  const int32_t i = ItemIndex(this, index);
  if (i >= 0) Items[static_cast<size_t>(i)].CheckKind = checkKind;
}

// Takes ownership of subMenu in each case: it is stored in the item, or freed at once when the
// menu has no item to hold it.
void TMenuDesc::SetSubMenu(TMenuDesc* subMenu, int32_t index) {
  const int32_t i = ItemIndex(this, index);
  if (i < 0) {
    slm::Free(subMenu);
    return;
  }
  TMenuDesc*& slot = Items[static_cast<size_t>(i)].SubMenu;
  // Setting the submenu that is already there must stop here, or the code below would free the one
  // it has just stored.
  if (slot == subMenu) return;
  TMenuDesc* previous = slot;
  slot = subMenu;
  slm::Free(previous);
}

void TMenuDesc::SetSubMenuByKey(const std::u16string& key, TMenuDesc* subMenu) {
  const int32_t i = FindItemByKey(key, false);
  if (i < 0) {
    slm::Free(subMenu);
    return;
  }
  SetSubMenu(subMenu, i);
}

void TMenuDesc::ClearShortcut(int32_t index) {
  const int32_t i = ItemIndex(this, index);
  if (i >= 0) Items[static_cast<size_t>(i)].Shortcut = 0;
}

void TMenuDesc::SetShortcut(uint16_t keyCode, uint8_t modifiers, int32_t index) {
  const int32_t i = ItemIndex(this, index);
  if (i >= 0) Items[static_cast<size_t>(i)].Shortcut = MenuShortcutWord(keyCode, modifiers);
}

void TMenuDesc::SetMarkedIndex(int32_t index) { MarkedIndex = index < 0 ? -1 : ItemIndex(this, index); }

uint16_t MenuShortcutWord(uint16_t keyCode, uint8_t modifiers) {
  // The low byte holds the key and the top four bits the modifiers: key 0x41 with Shift and Ctrl
  // gives 0x6041. Key codes above 0xFF lose their high byte.
  uint16_t word = keyCode & 0xFF;
  if (modifiers & ssCmd) word |= 0x1000;
  if (modifiers & ssShift) word |= 0x2000;
  if (modifiers & ssCtrl) word |= 0x4000;
  if (modifiers & ssAlt) word |= 0x8000;
  return word;
}

std::u16string MenuShortcutText(uint16_t word) {
  const uint16_t key = word & 0xFF;
  std::u16string name = KeyShortNameOf(key);
  if (name.empty()) name = KeyNameOf(key);
  // A word without a key, or with a key that has no name, gives empty text rather than bare
  // modifiers.
  if (key == 0 || name.empty()) return {};
  std::u16string text;
  if (word & 0x2000) text += u"Shift+";
  if (word & 0x4000) text += u"Ctrl+";
  if (word & 0x8000) text += u"Alt+";
  if (word & 0x1000) text += u"Cmd+";
  return text + name;
}

namespace {

std::vector<std::u16string> SplitAt(const std::u16string& text, char16_t separator) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // There is one part more than there are separators, and empty parts are kept: "a,,b" gives
    // three, and empty text gives one empty part. Callers can thus read the first part without a
    // test.
    parts.push_back(text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start));
    if (end == std::u16string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

// Items are parted by commas and their fields by bars, in the order caption, key, shortcut:
// "Open|open|Ctrl+O,-,Close" makes three items. There is no escape, so a caption can't contain
// either sign. A shortcut that can't be parsed is left out and the item stays.
TMenuDesc* MenuDescFromText(const std::u16string& menuName, const std::u16string& text) {
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(menuName);
  for (const std::u16string& item : SplitAt(text, u',')) {
    const std::vector<std::u16string> fields = SplitAt(item, u'|');
    menu->AddItem(fields[0], fields.size() > 1 ? WideToUTF8(fields[1]) : std::string(), true);
    TShortCut shortcut;
    if (fields.size() > 2 && ParseShortCutText(fields[2], shortcut))
      menu->SetShortcut(shortcut.KeyCode, shortcut.Modifiers, menu->Count() - 1);
  }
  return menu.Detach();
}

TMenuDesc* TranslateMenuDesc(TMenuDesc* menu, bool recursive, int32_t first, int32_t last,
                             const TMenuTranslator& translate) {
  if (!menu) return nullptr;
  const int32_t from = std::max(first, 0);
  // The range includes both ends and is cut to the items that exist; for an empty menu the end is
  // -1 and the loop doesn't run. Submenus are translated whole, whatever range was asked for here.
  const int32_t to = std::min(last, menu->Count() - 1);
  for (int32_t i = from; i <= to; ++i) {
    TMenuItemDesc& item = menu->Item(i);
    // A caption of "-" is passed over, so the translator never sees it.
    if (item.Caption != u"-") item.Caption = translate(item.Caption);
    if (recursive && item.SubMenu) TranslateMenuDesc(item.SubMenu, true, 0, item.SubMenu->Count() - 1, translate);
  }
  return menu;
}

// --- host forms ----------------------------------------------------------------------------------

namespace {

THostFormFactory gHostFormFactory = nullptr;
TServicesWindowHandleHook gWindowHandleHook = nullptr;

// The window layer knows the desktop as one work area, which the host sets from the display.
std::vector<TRect> PlatformWorkAreas() { return {platform::GetWorkArea()}; }

// Never null, since SetMonitorWorkAreas turns null into the platform source; MonitorWorkAreas can
// call it without a test.
std::atomic<TMonitorWorkAreas> gWorkAreas{&PlatformWorkAreas};

}  // namespace

THostFormFactory SetHostFormFactory(THostFormFactory factory) {
  THostFormFactory previous = gHostFormFactory;
  gHostFormFactory = factory;
  return previous;
}

THostFormFactory GetHostFormFactory() { return gHostFormFactory; }

TServicesWindowHandleHook SetServicesWindowHandleHook(TServicesWindowHandleHook hook) {
  TServicesWindowHandleHook previous = gWindowHandleHook;
  gWindowHandleHook = hook;
  return previous;
}

HWND ServicesWindowHandle(TFormServices* services) {
  return services && gWindowHandleHook ? gWindowHandleHook(services) : nullptr;
}

TFormServices* CreateHostForm(int32_t kind) {
  TFormServices* services = nullptr;
  // The form is delivered through the services argument, which AllocHostForm sets to null first,
  // so the result is null when no factory is registered.
  AllocHostForm(services, THostFormCreator(), kind);
  return services;
}

TObject* AllocHostForm(TFormServices*& services, const THostFormCreator& creator, int32_t kind) {
  services = nullptr;
  if (!gHostFormFactory) return nullptr;
  return gHostFormFactory(services, kind, creator);
}

TMonitorWorkAreas SetMonitorWorkAreas(TMonitorWorkAreas source) {
  // Returns the source that was in force, so a caller can put it back later; null selects the
  // platform's own.
  return gWorkAreas.exchange(source ? source : &PlatformWorkAreas);
}

std::vector<TRect> MonitorWorkAreas() { return gWorkAreas.load()(); }

TRect PrimaryWorkArea() {
  const std::vector<TRect> areas = MonitorWorkAreas();
  // The first area in the list counts as the primary one, so a replacement source has to put it in
  // front.
  return areas.empty() ? TRect{} : areas.front();
}

TRect WorkAreaOf(const TRect& rect) {
  const std::vector<TRect> areas = MonitorWorkAreas();
  const TRect* best = nullptr;
  int64_t bestShared = 0;
  for (const TRect& area : areas) {
    const int64_t shared = RectArea(Intersection(rect, area));
    // A tie stays with the earlier area. A rectangle that meets none of them gets the first area,
    // and an empty list gives an empty rectangle.
    if (shared > bestShared) best = &area, bestShared = shared;
  }
  if (best) return *best;
  return areas.empty() ? TRect{} : areas.front();
}

namespace {

TRect MonitorOrPrimary(const TRect& monitor) {
  if (monitor.Right <= monitor.Left || monitor.Bottom <= monitor.Top) return PrimaryWorkArea();
  return monitor;
}

}  // namespace

// Stores the distance between the centres, then the size, then ",1" if maximized. A form 400 by
// 300 whose centre lies 100 right of and 50 above the monitor's gives "100,-50,400,300". Being
// relative to the monitor, the text also works on another one. The normal bounds are used so that
// a maximized form keeps its restored size.
std::u16string FormPlacementToString(TFormServices* services, const TRect& monitor) {
  const TRect m = MonitorOrPrimary(monitor);
  TRect r;
  services->GetNormalBounds(r);
  std::string text = std::to_string(RectCenterX(r) - RectCenterX(m)) + "," + std::to_string(RectCenterY(r) - RectCenterY(m)) +
                     "," + std::to_string(r.Right - r.Left) + "," + std::to_string(r.Bottom - r.Top);
  if (services->IsMaximized()) text += ",1";
  return UTF8ToWide(text);
}

namespace {

// A decimal field; the default when missing or not a number.
int32_t IntField(const std::vector<std::u16string>& fields, size_t index, int32_t def) {
  if (index >= fields.size()) return def;
  const std::string s = WideToUTF8(fields[index]);
  if (s.empty()) return def;
  size_t used = 0;
  try {
    const long value = std::stol(s, &used);
    // The whole field must be used up: "12x" converts to 12 but leaves a character over, so the
    // default is returned. The range test matters where long is wider than 32 bits; stol itself
    // throws for larger numbers or for text without digits, and that ends in the default too.
    if (used != s.size() || value < INT32_MIN || value > INT32_MAX) return def;
    return static_cast<int32_t>(value);
  } catch (const std::logic_error&) {
    return def;
  }
}

// A stored side: one not above 0 is the default; then at least the form's and the system's
// smallest, at most the monitor's (where there is one).
int32_t PlacedSide(int32_t stored, int32_t fallback, int32_t formLeast, int32_t systemLeast, int32_t monitor) {
  const int32_t side = std::max({stored > 0 ? stored : fallback, formLeast, systemLeast, 1});
  // The monitor limit comes last and so overrides the minimums: a stored 5000 on a monitor 1920
  // wide becomes 1920, even if the form asks for at least 2000.
  return monitor > 0 ? std::min(side, monitor) : side;
}

int32_t PlacedEdge(int64_t edge, int32_t side, int32_t low, int32_t high) {
  // Clamped in 64 bits before narrowing, so a huge stored offset can't overflow. With a side of
  // 400 on a monitor from 0 to 1920 the edge stays between -400 and 1920.
  return static_cast<int32_t>(std::clamp<int64_t>(edge, int64_t{low} - side, high));
}

}  // namespace

// Reads back what FormPlacementToString wrote. Missing or unreadable fields fall back one by one:
// offset 0, the default size, not maximized. Empty text thus centres a form of the default size on
// the monitor.
void ApplyFormPlacement(TFormServices* services, const std::u16string& text, const TRect& monitor,
                        int32_t defaultWidth, int32_t defaultHeight) {
  const TRect m = MonitorOrPrimary(monitor);
  const std::vector<std::u16string> fields = text.empty() ? std::vector<std::u16string>() : SplitAt(text, u',');
  const int32_t dx = IntField(fields, 0, 0), dy = IntField(fields, 1, 0);
  TPoint least;
  services->GetMinSize(least);
  const int32_t width = PlacedSide(IntField(fields, 2, defaultWidth), defaultWidth, least.X,
                                   platform::GetSystemMetrics(platform::SM_CXMINTRACK), m.Right - m.Left);
  const int32_t height = PlacedSide(IntField(fields, 3, defaultHeight), defaultHeight, least.Y,
                                    platform::GetSystemMetrics(platform::SM_CYMINTRACK), m.Bottom - m.Top);
  // Offsets of any size: a form placed wholly off the monitor only touches its edge (EnsureOnScreen
  // then centres it).
  const int32_t left = PlacedEdge(int64_t{dx} + RectCenterX(m) - width / 2, width, m.Left, m.Right);
  const int32_t top = PlacedEdge(int64_t{dy} + RectCenterY(m) - height / 2, height, m.Top, m.Bottom);
  services->SetBounds(TRect{left, top, left + width, top + height});
  services->EnsureOnScreen(false);
  // The maximized state follows the bounds, so the normal position is settled and corrected before
  // it is applied.
  services->SetMaximized(IntField(fields, 4, 0) != 0);
}

// --- form components -----------------------------------------------------------------------------

TFormComponent::TFormComponent(TFrameControl* host, bool fitToHost)
    : TFrameControl(host->CreateChildFrame()), mHost(host), mServices(GetControlFormServices(host)) {
  SetFitToHost(fitToHost);
}

// The handler base detaches the component from the host's events.
void TFormComponent::Dispose() {
  // Cleared directly, so that a host resize arriving during the teardown no longer moves the
  // component.
  mFitToHost = false;
  TFrameControl::Dispose();
}

void TFormComponent::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  // The sender is compared because other objects can send the same code; a resize of anything but
  // the host is ignored.
  if (code == kCtlAfterResize && sender == mHost && mFitToHost) FitToHost();
}

void TFormComponent::SetFitToHost(bool fit) {
  // An unchanged value stops here, which keeps the handler from being registered twice.
  if (fit == mFitToHost) return;
  mFitToHost = fit;
  if (fit) {
    mHost->Events()->AddHandler(kCtlAfterResize, this);
    // Fits once right away, as the handler would otherwise do nothing until the host's next
    // resize.
    FitToHost();
  } else {
    mHost->Events()->RemoveHandler(kCtlAfterResize, this);
  }
}

void TFormComponent::FitToHost() {
  SetBounds(TRect{MarginLeft, MarginTop, mHost->Width() - MarginRight, mHost->Height() - MarginBottom});
}

// --- word scans ----------------------------------------------------------------------------------

bool IsWordDelimiter(char16_t c) {
  // Everything in ASCII except letters and digits separates words, the underscore (95) included.
  // Characters above 127 count as part of a word, so accented letters don't split one.
  return c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 127);
}

// Positions count from 1. Skips delimiters, then a word, then the delimiters behind it: in "ab cd"
// position 1 gives 4, the "c". With no further word the result is the length plus 1.
int32_t NextWordStart(const std::u16string& text, int32_t position) {
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = std::max(position, 1);
  auto at = [&](int32_t index) { return text[static_cast<size_t>(index - 1)]; };
  while (i <= length && IsWordDelimiter(at(i))) ++i;
  while (i <= length && !IsWordDelimiter(at(i))) ++i;
  while (i <= length && IsWordDelimiter(at(i))) ++i;
  return std::min(i, length + 1);
}

// Looks at the character at position, counted from 1, and goes back over delimiters and then the
// word before them. The result is the number of characters in front of that word: in "ab cd"
// position 5 gives 3 and position 3 gives 0. A position beyond the text starts at its end.
int32_t PrevWordStart(const std::u16string& text, int32_t position) {
  int32_t i = std::min(position, static_cast<int32_t>(text.size()));
  auto at = [&](int32_t index) { return text[static_cast<size_t>(index - 1)]; };
  while (i >= 1 && IsWordDelimiter(at(i))) --i;
  while (i >= 1 && !IsWordDelimiter(at(i))) --i;
  return std::max(i, 0);
}

TFrameEditText* CreateFrameEditText(TDrawFrame* frame, TControlStyles* styles) {
  return New<TFrameEditText>(frame, styles ? styles : GlobalDefaultStyles());
}

}  // namespace slm
