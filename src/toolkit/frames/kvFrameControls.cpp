/*
 * Implements a tree of windowless controls whose structure lives in the draw frames: parent, child
 * and sibling lookups go through the frame, so they answer null once a control has lost it. State
 * changes run through virtual hooks whose base versions fire a numbered event, so an override that
 * skips the base silences subscribers. Keys travel down the chain of focused children and, if
 * unhandled, climb back to the root, which turns some into focus navigation. Disposal has two
 * passes: the first tears the control down, the second, from FreeDeferredControls, releases its
 * memory.
 */
#include "toolkit/frames/kvFrameControls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Allocated once and not deleted, so objects queued while static destructors run still find a live
// list.
std::vector<TRefObject*>& DeferredList() {
  static auto* list = new std::vector<TRefObject*>;
  return *list;
}

// Restores a mouse record's local point when the scope ends, also on exceptions.
class TLocalPointGuard {
 public:
  // Nested dispatches hold one guard each, so a control that forwards a record to its parent gets
  // its own local point back afterwards.
  explicit TLocalPointGuard(TMouseData* mouse) : mMouse(mouse), mSaved(mouse->LocalPt) {}
  ~TLocalPointGuard() { mMouse->LocalPt = mSaved; }

 private:
  TMouseData* mMouse;
  TPoint mSaved;
};

// Null for a missing frame, a frame without handler, or a handler that is not a control.
TFrameControl* ControlOf(TDrawFrame* frame) {
  return frame ? dynamic_cast<TFrameControl*>(frame->Handler()) : nullptr;
}

}  // namespace

// --- events with tags ----------------------------------------------------------------------------

void TEventsWithTags::Dispose() {
  if (mTags) {
    mTags->FreeItems();
    FreeAndNil(mTags);
  }
  TEvents::Dispose();
}

// Made on first use; Tags() stays null until then, which lets FindTagIf search without creating a
// list.
TList* TEventsWithTags::TagList() {
  if (!mTags) mTags = New<TList>();
  return mTags;
}

// --- construction and destruction ---------------------------------------------------------------

bool& TFrameControl::DefaultTakesWheel() {
  static bool value = true;
  return value;
}

TFrameControl::TFrameControl(TDrawFrame* frame) {
  SLM_ASSERT(frame != nullptr && frame->Handler() == nullptr, "TFrameControl.Create: frame missing or taken");
  TakesWheel = DefaultTakesWheel();
  // Attaching fires the parent's ChildAdded from here, before any derived constructor body has
  // run, so a handler sees only the base part of the new child.
  TFrameControl::SetFrame(frame);
}

void TFrameControl::Dispose() {
  if (mReleased) {
    // The deferred release of the memory: everything else went at the first disposal.
    TRefObject::Dispose();
    return;
  }
  // Set before the event goes out, so a TRememberedControl assigned by a handler already refuses
  // this control.
  mDestroying = true;
  try {
    // Fired while the children, the frame and the subscriber list still exist, so handlers can
    // read the tree and detach.
    Notify(kCtlDestroying, nullptr);
    mFocusedChild = nullptr;
    DestroyChildren();
    if (TDrawFrame* frame = Frame()) {
      // Detaching first lets the parent drop its focused-child pointer and receive ChildRemoved
      // before the frame goes.
      SetFrame(nullptr);
      frame->Free();
    }
    // The events go last because each destroyed child still reports kCtlChildRemoved through them.
    FreeAndNil(mEvents);
  } catch (const std::exception&) {
    SLM_REPORT_FAILURE(ClassName());
  }
  TFrameHandler::Dispose();
  mReleased = true;
  // This reference belongs to the deferred list. Giving it back calls Dispose again, and mReleased
  // then sends that call straight to the base release.
  AddRef();
  DeferRelease(this);
}

// Adds no reference of its own: the caller hands over one it already holds. Null is ignored.
void DeferRelease(TRefObject* object) {
  if (object) DeferredList().push_back(object);
}

void FreeDeferredControls() {
  auto& list = DeferredList();
  // Index and size are read anew each round because a release may queue further objects and move
  // the vector's storage; those entries are freed in this same pass.
  for (size_t i = 0; i < list.size(); ++i) {
    TRefObject* c = list[i];
    // Emptied before the release, so a nested call cannot free the same entry twice.
    list[i] = nullptr;
    if (!c) continue;
    try {
      c->Free();
    } catch (...) {
      // One failing release must not keep the others.
    }
  }
  list.clear();
}

int32_t DeferredControlCount() { return static_cast<int32_t>(DeferredList().size()); }

// Asks for the first child anew each round: disposal takes a child out of the tree and its
// handlers may remove siblings, so a saved next pointer could be stale.
void TFrameControl::DestroyChildren() {
  while (TFrameControl* child = FirstChild()) child->Free();
}

// --- handler slots -------------------------------------------------------------------------------

void TFrameControl::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kRefreshEvent) RefreshTick();
  TFrameHandler::HandleEvent(sender, code, param);
}

void TFrameControl::SetFrame(TDrawFrame* frame) {
  if (frame == Frame()) return;
  // Read before the base call, because Parent() is derived from the current frame and would
  // afterwards name the new parent.
  TFrameControl* oldParent = Parent();
  // Cleared directly, so the old parent fires no focused-child events and this control gets no
  // SetActive(false).
  if (oldParent && oldParent->mFocusedChild == this) oldParent->mFocusedChild = nullptr;
  TFrameHandler::SetFrame(frame);
  if (oldParent) oldParent->ChildRemoved(this);
  if (frame)
    if (TFrameControl* p = Parent()) p->ChildAdded(this);
}

void TFrameControl::BeforeMove() { Notify(kCtlBeforeMove, nullptr); }
void TFrameControl::AfterMove() { Notify(kCtlAfterMove, nullptr); }

void TFrameControl::GetDirtyRect(TRect& rect) {
  rect = mDirty;
  // Only the count is reset. mDirty keeps its old value, which the next InvalidateRect overwrites
  // because it finds a count of 0.
  mDirtyCount = 0;
}

// A wheel record misses a control whose TakesWheel is off, even when the point lies inside it.
int32_t TFrameControl::HitTestMouse(TMouseData* mouse) {
  if (mouse->Kind == kMouseWheel && !TakesWheel) return 0;
  return PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y);
}

void TFrameControl::MouseEvent(TMouseData* mouse) { Notify(kCtlMouse, mouse); }
void TFrameControl::MouseLeave() { Notify(kCtlMouseLeave, nullptr); }

TFrameControl* TFrameControl::NextSiblingControl() { return NextSibling(); }

void TFrameControl::FocusedChildChanging() { Notify(kCtlFocusedChildChanging, nullptr); }
void TFrameControl::FocusedChildChanged() { Notify(kCtlFocusedChildChanged, nullptr); }
void TFrameControl::ChildAdded(TFrameControl* child) { Notify(kCtlChildAdded, child); }
void TFrameControl::ChildRemoved(TFrameControl* child) { Notify(kCtlChildRemoved, child); }

void TFrameControl::ConstrainSize(int32_t& width, int32_t& height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
}

void TFrameControl::BeforeResize() {
  // Runs before the new size is stored and so marks the old area; AfterResize marks the new one.
  // Shrinking from 100 to 60 wide thus still repaints the strip from 60 to 100.
  Invalidate();
  Notify(kCtlBeforeResize, nullptr);
}

void TFrameControl::AfterResize() {
  Invalidate();
  Notify(kCtlAfterResize, nullptr);
}

void TFrameControl::Invalidate() { InvalidateRect(TRect{0, 0, mWidth, mHeight}); }

void TFrameControl::EnabledChanged() {
  Notify(kCtlEnabledChanged, nullptr);
  // Only children in state 0 inherit the change. A child with state 1 or 2 keeps its own answer,
  // so its subtree is not told.
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling())
    if (c->mEnabledState == 0) c->EnabledChanged();
}

void TFrameControl::VisibleChanged() { Notify(kCtlVisibleChanged, nullptr); }
void TFrameControl::FocusChanged() { Notify(kCtlFocusChanged, nullptr); }
void TFrameControl::ActiveChanged(bool active) { Notify(active ? kCtlActivated : kCtlDeactivated, nullptr); }
void TFrameControl::KeyEvent(TKeyboardData* key) { Notify(kCtlKey, key); }
void TFrameControl::UnhandledKey(TKeyboardData* key) { Notify(kCtlUnhandledKey, key); }
void TFrameControl::Change(void* param) { Notify(kCtlChange, param); }
void TFrameControl::Click() { Notify(kCtlClick, nullptr); }
void TFrameControl::RefreshTick() { Notify(kCtlRefreshTick, nullptr); }

// Climbs to the topmost control before using the global default, so an override in one ancestor
// sets the font for its whole subtree. GetStyles works the same way.
void TFrameControl::GetFont(TFontParams& font) {
  if (TFrameControl* p = Parent()) p->GetFont(font);
  else font = GlobalDefaultStyles()->DefaultFont;
}

TControlStyles* TFrameControl::GetStyles() {
  if (TFrameControl* p = Parent()) return p->GetStyles();
  return GlobalDefaultStyles();
}

TDrawFrame* TFrameControl::CreateChildFrame() { return Frame() ? Frame()->InsertFrameAfter(nullptr) : nullptr; }

int32_t TFrameControl::PtInControl(int32_t x, int32_t y) {
  // Right and bottom edges are outside: a width of 10 accepts x from 0 to 9. The result doubles as
  // the hit code, where 0 is a miss and an override may return other non-zero values.
  return (x >= 0 && x < mWidth && y >= 0 && y < mHeight) ? 1 : 0;
}

void TFrameControl::UpdateHover() {
  TFrameControl* top = TopControl();
  // The comparison with this keeps a topmost control that is not a root from calling itself
  // forever.
  if (top && top != this) top->UpdateHover();
}

// Adds the position of this control and of each ancestor. Point (1, 1) in a child at (5, 7)
// becomes (6, 8), and with a top control at (10, 20) it ends as (16, 28).
void TFrameControl::ClientToScreen(int32_t x, int32_t y, TPoint& point) {
  TPoint pos;
  GetPosition(pos);
  x += pos.X;
  y += pos.Y;
  if (TFrameControl* p = Parent()) p->ClientToScreen(x, y, point);
  else point = {x, y};
}

// --- scaling, events, tags -----------------------------------------------------------------------

int32_t TFrameControl::Scale(double value) {
  // With ScaleX 1.25, a value of 2 gives 2.5 and rounds to 2, while 6 gives 7.5 and rounds to 8;
  // ScaleDown turns that 7.5 into 7.
  return static_cast<int32_t>(std::nearbyint(value * GetStyles()->ScaleX));
}

int32_t TFrameControl::ScaleDown(double value) { return static_cast<int32_t>(value * GetStyles()->ScaleX); }

int32_t TFrameControl::ScaleY(double value) {
  return static_cast<int32_t>(std::nearbyint(value * GetStyles()->ScaleY));
}

TEventsWithTags* TFrameControl::Events() {
  if (!mEvents) mEvents = New<TEventsWithTags>(this);
  return mEvents;
}

void TFrameControl::Notify(int32_t code, void* param) {
  // Does not create the events object, so a control nobody subscribed to pays nothing for its
  // notifications.
  if (mEvents) mEvents->Fire(code, param);
}

TList* TFrameControl::TagList() { return Events()->TagList(); }

TObject* TFrameControl::FindTagIf(bool (*match)(TObject*)) {
  if (!mEvents || !mEvents->Tags()) return nullptr;
  TList* tags = mEvents->Tags();
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (match(tags->GetItem(i))) return tags->GetItem(i);
  return nullptr;
}

// --- state ---------------------------------------------------------------------------------------

bool TFrameControl::IsVisible() const { return Frame() != nullptr && Frame()->Visible(); }

void TFrameControl::SetVisible(bool visible) {
  if (!Frame() || Frame()->Visible() == visible) return;
  // The frame is switched first, so VisibleChanged handlers already read the new state.
  Frame()->SetVisible(visible);
  VisibleChanged();
  Invalidate();
}

void TFrameControl::SetEnabledState(uint8_t state) {
  if (state == mEnabledState) return;
  // Compares the effective state, not the stored one: going from 0 to 1 under an enabled parent
  // stores the value but fires nothing.
  bool before = IsEnabled();
  mEnabledState = state;
  if (IsEnabled() != before) EnabledChanged();
}

// State 1 is enabled whatever the parent says, 2 is disabled, and 0 asks the parent, with true at
// the top. SetEnabled(true) stores 0, so it cannot enable a control under a disabled parent.
bool TFrameControl::IsEnabled() {
  if (mEnabledState == 1) return true;
  if (mEnabledState == 2) return false;
  TFrameControl* p = Parent();
  return p ? p->IsEnabled() : true;
}

// --- tree ----------------------------------------------------------------------------------------

TFrameControl* TFrameControl::Parent() const {
  return Frame() ? ControlOf(Frame()->Parent()) : nullptr;
}

TFrameControl* TFrameControl::FirstChild() const {
  return Frame() ? FirstControlFrom(Frame()->FirstChild()) : nullptr;
}

TFrameControl* TFrameControl::LastChild() const {
  return Frame() ? LastControlFrom(Frame()->LastChild()) : nullptr;
}

TFrameControl* TFrameControl::NextSibling() const {
  return Frame() ? FirstControlFrom(Frame()->NextSibling()) : nullptr;
}

TFrameControl* TFrameControl::PrevSibling() const {
  return Frame() ? LastControlFrom(Frame()->PrevSibling()) : nullptr;
}

// Returns this control when it has no frame, and null when the topmost frame's handler is not a
// control.
TFrameControl* TFrameControl::TopControl() {
  TDrawFrame* f = Frame();
  if (!f) return this;
  while (f->Parent()) f = f->Parent();
  return ControlOf(f);
}

void TFrameControl::GetPosition(TPoint& point) const { point = Frame() ? Frame()->Position() : TPoint{}; }

void TFrameControl::SetPosition(int32_t x, int32_t y) {
  if (Frame()) Frame()->SetPositionXY(x, y);
}

void TFrameControl::SetSize(int32_t width, int32_t height) {
  // Constraining comes before the comparison, so asking a 0 by 10 control for (-5, 10) changes
  // nothing and fires no events.
  ConstrainSize(width, height);
  if (width == mWidth && height == mHeight) return;
  BeforeResize();
  mWidth = width;
  mHeight = height;
  AfterResize();
}

void TFrameControl::SetBounds(const TRect& rect) {
  SetPosition(rect.Left, rect.Top);
  SetSize(rect.Right - rect.Left, rect.Bottom - rect.Top);
}

void TFrameControl::GetBoundsRect(TRect& rect) const {
  TPoint p;
  GetPosition(p);
  rect = {p.X, p.Y, p.X + mWidth, p.Y + mHeight};
}

// Returns the height that was asked for; Height() can differ if ConstrainSize altered it.
int32_t TFrameControl::SetWidthFitHeight(int32_t width) {
  int32_t h = GetPreferredHeight(width);
  SetSize(width, h);
  return h;
}

// --- invalidation and hit testing ---------------------------------------------------------------

void TFrameControl::InvalidateRect(const TRect& rect) {
  // The first rectangle since the last GetDirtyRect replaces the stale one, and later ones widen
  // it.
  if (mDirtyCount == 0) mDirty = rect;
  else mDirty = UniteRects(mDirty, rect);
  ++mDirtyCount;
  if (Frame()) Frame()->CollectDirtyRect();
}

TFrameControl* TFrameControl::ControlAt(int32_t x, int32_t y, int32_t& hitCode, TPoint& local) {
  TDrawFrame* f = Frame();
  if (!f) return nullptr;
  if (f->Clipped() && !PointInRect(f->ClipRect(), x, y)) return nullptr;
  // Goes from last to first because later siblings lie on top. Children are asked before this
  // control's own bounds, so one that sticks out can still be hit unless the clip rectangle cuts
  // it off. Point (30, 12) reaches a child at (25, 10) as (5, 2).
  for (TFrameControl* c = LastChild(); c; c = c->PrevSibling()) {
    TPoint pos;
    c->GetPosition(pos);
    if (TFrameControl* found = c->ControlAt(x - pos.X, y - pos.Y, hitCode, local)) return found;
  }
  if (int32_t hit = PtInControl(x, y)) {
    hitCode = hit;
    local = {x, y};
    return this;
  }
  return nullptr;
}

void TFrameControl::DispatchMouse(TMouseData* mouse) {
  TLocalPointGuard guard(mouse);
  TPoint origin;
  if (Frame()) Frame()->GetAbsolutePos(origin);
  // Computed from the screen point, so it is right whichever control handled the record before. An
  // origin of (100, 50) and a screen point of (130, 60) give (30, 10).
  mouse->LocalPt = {mouse->ScreenPt.X - origin.X, mouse->ScreenPt.Y - origin.Y};
  MouseEvent(mouse);
}

void TFrameControl::ForwardMouseToParent(TMouseData* mouse) {
  if (TFrameControl* p = Parent()) p->DispatchMouse(mouse);
}

// --- focus and keys -----------------------------------------------------------------------------

void TFrameControl::SetFocused(bool focused) {
  if (focused == mFocused) return;
  mFocused = focused;
  FocusChanged();
  // Read after FocusChanged, since a handler may have chosen another focused child. The change
  // then runs down the chain and skips a child already in the wanted state.
  TFrameControl* child = mFocusedChild;
  if (focused && child && !child->mFocused) child->SetFocused(true);
  else if (!focused && child && child->mFocused) child->SetFocused(false);
}

// A control can be active without focus: it takes focus only if its parent has it, but
// deactivation drops it in any case.
void TFrameControl::SetActive(bool active) {
  ActiveChanged(active);
  TFrameControl* p = Parent();
  if (active && p && p->mFocused && !mFocused) SetFocused(true);
  else if (!active && mFocused) SetFocused(false);
}

void TFrameControl::SetFocusedChild(TFrameControl* child) {
  if (child == mFocusedChild || (child && child->Parent() != this)) return;
  FocusedChildChanging();
  try {
    if (TFrameControl* old = mFocusedChild) {
      // Cleared before the old child is deactivated, so its handlers do not find it still recorded
      // as the focused child.
      mFocusedChild = nullptr;
      old->SetActive(false);
    }
    mFocusedChild = child;
    if (child) child->SetActive(true);
  } catch (...) {
    // Pairs with FocusedChildChanging even when a handler throws.
    FocusedChildChanged();
    throw;
  }
  FocusedChildChanged();
}

// Climbs to the top, recording each control as its parent's focused child, and SetFocused(true)
// there runs back down that chain. If a parent already has focus, SetFocusedChild focuses this
// control at once and the climb ends at that parent.
void TFrameControl::SetFocus() {
  if (mFocused) return;
  if (TFrameControl* p = Parent()) {
    if (p->mFocusedChild != this) p->SetFocusedChild(this);
    p->SetFocus();
  } else {
    SetFocused(true);
  }
}

void TFrameControl::DispatchKey(TKeyboardData* key) {
  if (mFocusedChild) mFocusedChild->DispatchKey(key);
  else KeyEvent(key);
  // Runs at each level as the calls return, so an unhandled key climbs from the innermost focused
  // control to the root until one marks it handled.
  if (!key->Handled) UnhandledKey(key);
}

void TFrameControl::ApplyParentFont() {
  // An override of ParentFontChanged that sets this to false keeps the change from its
  // descendants.
  bool propagate = true;
  ParentFontChanged(propagate);
  if (propagate) NotifyFontChanged();
}

void TFrameControl::NotifyFontChanged() {
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling()) c->ApplyParentFont();
}

// --- root ----------------------------------------------------------------------------------------

namespace {
// Checked before the control attaches, so a refused root leaves the frame as it was.
TDrawFrame* CheckRootFrame(TDrawFrame* frame) {
  SLM_ASSERT(!frame || !ControlOf(frame->Parent()), "TRootControl.Create: a root has no parent control");
  return frame;
}
}  // namespace

TRootControl::TRootControl(TDrawFrame* frame) : TFrameControl(CheckRootFrame(frame)) {}

void TRootControl::Dispose() {
  // Skipped on the second pass. The timer stops before the tree is torn down, so it does not tick
  // into half-destroyed controls.
  if (!mReleased) {
    try {
      if (mNotifier) {
        mNotifier->StopTimer();
        FreeAndNil(mNotifier);
      }
    } catch (...) {
      // The root goes on being destroyed whatever its notifier raised.
    }
  }
  TFrameControl::Dispose();
}

TRefreshNotifier* TRootControl::CreateRefreshNotifier() { return New<TTimeRefreshNotifier>(this); }

TRefreshNotifier* TRootControl::EnsureNotifier() {
  if (!mNotifier) mNotifier = CreateRefreshNotifier();
  return mNotifier;
}

TFrameControl* TRootControl::ControlAtPoint(int32_t x, int32_t y, int32_t& hitCode, TPoint& local) {
  if (mWidth <= 0 || mHeight <= 0) return nullptr;
  TPoint origin;
  ClientToScreen(0, 0, origin);
  x -= origin.X;
  y -= origin.Y;
  // ControlAt alone would accept children that stick out of the root; this test refuses such
  // points first.
  if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return nullptr;
  return ControlAt(x, y, hitCode, local);
}

void TRootControl::UnhandledKey(TKeyboardData* key) {
  // Subscribers get the key first and can prevent navigation by marking it handled.
  TFrameControl::UnhandledKey(key);
  if (key->Handled) return;
  const uint8_t mods = key->Modifiers & 0x0F;
  bool backwards;
  // Tab arrives as character 9: without modifiers it goes forwards, with modifier value 2
  // backwards, and other combinations are left alone.
  if (key->Kind == kKeyRecordChar && key->Key == 9 && (mods == 0 || mods == 2)) {
    NavigationKind = kNavigateTab;
    backwards = mods == 2;
  } else if (key->Kind == kKeyRecordDown && key->Key >= 37 && key->Key <= 40) {
    NavigationKind = kNavigateArrows;
    // Left (37) and up (38) go backwards, right (39) and down (40) forwards.
    backwards = key->Key == 37 || key->Key == 38;
  } else {
    return;
  }
  FocusNext(backwards);
  // Marked handled even when no control could take the focus.
  key->Handled = true;
}

void TRootControl::FocusNext(bool backwards) {
  if (TFrameControl* target = FindNextFocusable(this, backwards)) {
    // Without this, SetFocus would pass the focus on to the child the target last remembered
    // instead of stopping at the target.
    target->SetFocusedChild(nullptr);
    target->SetFocus();
  }
}

namespace {

// The visible controls of the subtree in pre-order; hidden controls are skipped with their
// descendants.
std::vector<TFrameControl*> VisibleInPreOrder(TFrameControl* from) {
  std::vector<TFrameControl*> walk;
  auto visit = [&](auto&& self, TFrameControl* c) -> void {
    if (!c->IsVisible()) return;
    walk.push_back(c);
    for (TFrameControl* child = c->FirstChild(); child; child = child->NextSibling()) self(self, child);
  };
  visit(visit, from);
  return walk;
}

}  // namespace

TFrameControl* TRootControl::FindNextFocusable(TFrameControl* from, bool backwards) {
  TFrameControl* start = from;
  while (start->FocusedChild()) start = start->FocusedChild();
  const std::vector<TFrameControl*> walk = VisibleInPreOrder(from);
  const auto found = std::find(walk.begin(), walk.end(), start);
  const int32_t startIndex = found == walk.end() ? -1 : static_cast<int32_t>(found - walk.begin());
  auto candidate = [&](TFrameControl* c) { return CanNavigateTo(c); };
  const int32_t n = static_cast<int32_t>(walk.size());
  if (!backwards) {
    // For a walk of root, A, B, C with A focused, this tries B and C, then the second loop starts
    // over at root. The wrap includes the start, so a lone candidate finds itself.
    for (int32_t i = startIndex + 1; i < n; ++i)
      if (candidate(walk[i])) return walk[i];
    for (int32_t i = 0; i < n; ++i)
      if (candidate(walk[i])) return walk[i];
  } else {
    // A start that is not in the walk, for example a hidden one, counts as n, so the search begins
    // at the last control.
    for (int32_t i = (startIndex < 0 ? n : startIndex) - 1; i >= 0; --i)
      if (candidate(walk[i])) return walk[i];
    for (int32_t i = n - 1; i >= 0; --i)
      if (candidate(walk[i])) return walk[i];
  }
  return nullptr;
}

bool TRootControl::CanNavigateTo(TFrameControl* control) {
  // Tab navigation (0) tests bit value 1 and arrows (1) test 2, so the default FocusKinds of 3
  // accepts both.
  const uint8_t bit = static_cast<uint8_t>(1u << NavigationKind);
  return control->GetTabStop() && (control->FocusKinds() & bit) && control->IsEnabled() && control->IsVisible();
}

// Depends on the current NavigationKind, which keeps the value of the last navigation key.
std::vector<TFrameControl*> TRootControl::NavigationOrder(TFrameControl* from) {
  std::vector<TFrameControl*> order;
  for (TFrameControl* c : VisibleInPreOrder(from))
    if (CanNavigateTo(c)) order.push_back(c);
  return order;
}

}  // namespace slm
