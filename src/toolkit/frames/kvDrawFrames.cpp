/*
 * Builds a tree of frames linked by parent and sibling pointers and pairs each frame with at most
 * one handler, which does the painting and takes the mouse. A child's screen position is found by
 * adding positions up to the root, and mouse records go to a handler only after its hit test.
 * Styles are looked up by climbing from a frame to the nearest control, ending at a shared default
 * object. Animation runs through notifiers, one per root plus a global one, whose timers follow
 * their listener counts. Handlers and frames point at each other, so pairing and parting must go
 * through the handler's SetFrame.
 */
#include "toolkit/frames/kvDrawFrames.h"

#include "foundation/app/kvTimer2.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvFontUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

namespace {
// Holds one reference. Null until GlobalDefaultStyles is first called, and again after
// SetGlobalDefaultStyles(nullptr), so the next lookup builds a fresh object.
TControlStyles* gDefaultStyles = nullptr;
// Serves handlers subscribed without a root. AddRefreshHandler creates it and FinalizeDrawFrames
// frees it.
TTimeRefreshNotifier* gGlobalNotifier = nullptr;
}  // namespace

// --- rectangles ----------------------------------------------------------------------------------

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return TRect{left, top, right, bottom}; }
bool SameRect(const TRect& a, const TRect& b) { return a == b; }
bool IsEmptyRect(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// Disjoint inputs give an inverted rectangle, not zeros: (0, 0, 10, 10) with (20, 0, 30, 10)
// yields (20, 0, 10, 10). Test the result with IsEmptyRect before using its width or height.
TRect IntersectRects(const TRect& a, const TRect& b) {
  return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

TRect UniteRects(const TRect& a, const TRect& b) {
  // Empty sides are dropped before the min and max, since an empty rectangle far away would
  // otherwise stretch the union out to its position.
  if (IsEmptyRect(a)) return IsEmptyRect(b) ? TRect{} : b;
  if (IsEmptyRect(b)) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

TRect OffsetRectBy(const TRect& r, int32_t dx, int32_t dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Right and bottom are exclusive, so two rectangles sharing an edge never both contain a point on
// it.
bool PointInRect(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

int32_t MarginsHorz(const TMargins& m) { return m.Left + m.Right; }
int32_t MarginsVert(const TMargins& m) { return m.Top + m.Bottom; }

// --- records -------------------------------------------------------------------------------------

void TMouseData::Assign(const TMouseData* other) {
  if (!other) return;
  Kind = other->Kind;
  Shift = other->Shift;
  Button = other->Button;
  WheelSteps = other->WheelSteps;
  ScreenPt = other->ScreenPt;
  HitCode = other->HitCode;
  Captured = other->Captured;
  CapturedButton = other->CapturedButton;
  CaptureHitCode = other->CaptureHitCode;
}

bool TKeyboardData::IsKeyDown(uint16_t virtualKey) {
  bool down = false;
  GetKeyStates(virtualKey, 1, &down);
  return down;
}

// --- surface and brushes -------------------------------------------------------------------------

void TDrawSurface::TileBitmap(const TRect& clip, TImage* image, const TPoint& origin) {
  // The size test also protects the divisions below from a zero divisor.
  if (!image || image->Width() <= 0 || image->Height() <= 0) return;
  const int32_t w = image->Width(), h = image->Height();
  // Truncation toward zero, as the grid is defined.
  int32_t column = (clip.Left - origin.X) / w;
  // With the origin at 0, a height of 10 and a clip top of 25, the row is 2 and drawing starts at
  // y = 20. That tile begins above the clip, and DrawBitmap trims it.
  int32_t row = (clip.Top - origin.Y) / h;
  for (int32_t y = origin.Y + row * h; y < clip.Bottom; y += h)
    for (int32_t x = origin.X + column * w; x < clip.Right; x += w) DrawBitmap(image, clip, x, y);
}

void TFrameBrush::Fill(TDrawSurface* surface, const TRect& rect) { FillClipped(surface, rect, rect); }

void TColorBrush::Fill(TDrawSurface* surface, const TRect& rect) {
  if (surface) surface->FillRect(rect, Color);
}

void TColorBrush::FillClipped(TDrawSurface* surface, const TRect& rect, const TRect& clip) {
  // The overlap is computed here, so the surface receives one plain fill and no call at all when
  // nothing overlaps.
  TRect r = IntersectRects(rect, clip);
  if (surface && !IsEmptyRect(r)) surface->FillRect(r, Color);
}

TArgbColor BrushColor(TFrameBrush* brush) { return brush ? brush->GetColor() : 0; }

TColorBrush* CreateColorBrush(TArgbColor colour) { return New<TColorBrush>(colour); }

// --- styles --------------------------------------------------------------------------------------

TControlStyles::TControlStyles() = default;

void TControlStyles::Dispose() {
  ReleaseRef(FaceBrush);
  ReleaseRef(DotPattern);
  if (Themes) {
    Themes->FreeItems();
    ReleaseRef(Themes);
  }
  TRefObject::Dispose();
}

void TControlStyles::Assign(TControlStyles* other) {
  if (!other || other == this) return;
  WindowFont = other->WindowFont;
  SelectionFont = other->SelectionFont;
  DefaultFont = other->DefaultFont;
  WindowColor = other->WindowColor;
  FrameColor = other->FrameColor;
  InfoColor = other->InfoColor;
  HighlightColor = other->HighlightColor;
  FaceColor = other->FaceColor;
  WindowFrameColor = other->WindowFrameColor;
  LightColor = other->LightColor;
  HighlightEdgeColor = other->HighlightEdgeColor;
  ShadowColor = other->ShadowColor;
  DarkShadowColor = other->DarkShadowColor;
  AssignRef(FaceBrush, other->FaceBrush);
  // The clone is made before the old pattern is released, so if Clone throws, this object still
  // has its pattern. The face brush above is shared by reference instead.
  TImage* clone = other->DotPattern ? other->DotPattern->Clone() : nullptr;
  ReleaseRef(DotPattern);
  DotPattern = clone;
}

TList* TControlStyles::ThemeList() {
  if (!Themes) Themes = New<TList>();
  return Themes;
}

void TControlStyles::SetFaceBrush(TFrameBrush* brush) { AssignRef(FaceBrush, brush); }
// Shares the given image and adds a reference, unlike Assign, which clones it.
void TControlStyles::SetDotPattern(TImage* image) { AssignRef(DotPattern, image); }

TControlStyles* GlobalDefaultStyles() {
  if (!gDefaultStyles) gDefaultStyles = New<TControlStyles>();
  return gDefaultStyles;
}

void SetGlobalDefaultStyles(TControlStyles* styles) {
  TControlStyles* old = gDefaultStyles;
  // The global is switched before the old object is freed, so code that runs during the release
  // already sees the new styles.
  gDefaultStyles = styles;
  if (old && old != styles) old->Free();
}

// --- handlers ------------------------------------------------------------------------------------

void TFrameHandler::Dispose() {
  SetFrame(nullptr);
  TEventHandler::Dispose();
}

// The order satisfies the assertions in TDrawFrame::SetHandler. Detaching needs mFrame to still
// name the old frame, and attaching needs it to name the new one already. The new frame must have
// no handler when this is called.
void TFrameHandler::SetFrame(TDrawFrame* frame) {
  if (frame == mFrame) return;
  if (mFrame) mFrame->SetHandler(nullptr);
  mFrame = frame;
  if (frame) frame->SetHandler(this);
}

// --- frames --------------------------------------------------------------------------------------

void TDrawFrame::Dispose() {
  // Detaching through the handler clears both pointers, because its SetFrame calls back into
  // SetHandler(nullptr). The handler itself is not freed here.
  if (mHandler) mHandler->SetFrame(nullptr);
  if (mParent) Unlink();
  DestroyChildren();
  TRefObject::Dispose();
}

// Sets only the frame's half of the link. Call TFrameHandler::SetFrame to attach or detach, as
// calling this directly fails the assertions or leaves the halves unequal.
void TDrawFrame::SetHandler(TFrameHandler* handler) {
  if (handler == nullptr) {
    SLM_ASSERT(mHandler != nullptr && mHandler->mFrame == this, "TDrawFrame.SetHandler: no handler to detach");
  } else {
    SLM_ASSERT(mHandler == nullptr && handler->mFrame == this, "TDrawFrame.SetHandler: handler mismatch");
  }
  mHandler = handler;
}

void TDrawFrame::SetPosition(const TPoint& point) {
  // BeforeMove runs while mPos still holds the old position, so the handler can work out the area
  // being left.
  if (mHandler) mHandler->BeforeMove();
  mPos = point;
  if (mHandler) mHandler->AfterMove();
}

// Climbs to the root, where this version answers null, so a device is found only if a frame on the
// way overrides the method.
TFrameDevice* TDrawFrame::GetDevice() { return mParent ? mParent->GetDevice() : nullptr; }

void TDrawFrame::GetAbsolutePos(TPoint& point) {
  TPoint base;
  if (mParent) mParent->GetAbsolutePos(base);
  // A root at (100, 50) with a child at (10, 20) puts the child at (110, 70).
  point = {base.X + mPos.X, base.Y + mPos.Y};
}

// The two neighbours must be adjacent children of the parent, as they are not checked. A null
// below makes the new frame the first child (bottom), a null above the last (top).
TDrawFrame* TDrawFrame::LinkChild(TDrawFrame* parent, TDrawFrame* below, TDrawFrame* above) {
  SLM_ASSERT(parent != nullptr, "TDrawFrame.LinkChild: no parent");
  TDrawFrame* f = parent->NewChildFrame();
  f->mParent = parent;
  f->mPrev = below;
  f->mNext = above;
  if (below) below->mNext = f;
  else parent->mFirst = f;
  if (above) above->mPrev = f;
  else parent->mLast = f;
  return f;
}

TDrawFrame* TDrawFrame::InsertFrameAfter(TDrawFrame* frame) {
  // Null means on top of this frame's own children. Otherwise the new frame becomes a sibling of
  // the given one, under that frame's parent, which need not be this frame.
  if (!frame) return LinkChild(this, mLast, nullptr);
  return LinkChild(frame->mParent, frame, frame->mNext);
}

TDrawFrame* TDrawFrame::InsertFrameBefore(TDrawFrame* frame) {
  if (!frame) return LinkChild(this, nullptr, mFirst);
  return LinkChild(frame->mParent, frame->mPrev, frame);
}

void TDrawFrame::GetScaledFontMetrics(const TFontParams& font, TTextFontMetrics& metrics, double factor) {
  TFontParams copy = font;
  TFrameDevice* device = GetDevice();
  // Size 12 with factor 96 stays 12 at 96 DPI and becomes 6 at 192 DPI. Without a device or a
  // positive DpiY the factor is not applied.
  if (device && device->DpiY > 0) copy.Size = static_cast<float>(copy.Size * factor / device->DpiY);
  GetFontMetrics(copy, metrics);
}

void TDrawFrame::OffsetToAbsolute(const TPoint& offset, TPoint& point) {
  GetAbsolutePos(point);
  point.X += offset.X;
  point.Y += offset.Y;
}

// Mends the sibling chain but leaves mParent set and does not drop the parent's reference. A
// caller that keeps the frame alive must deal with both.
void TDrawFrame::Unlink() {
  SLM_ASSERT(mParent != nullptr, "TDrawFrame.Unlink: no parent");
  if (mPrev) mPrev->mNext = mNext;
  else mParent->mFirst = mNext;
  if (mNext) mNext->mPrev = mPrev;
  else mParent->mLast = mPrev;
  mPrev = mNext = nullptr;
}

void TDrawFrame::DestroyChildren() {
  while (TDrawFrame* child = mFirst) {
    child->Unlink();
    // Clearing the parent stops the child's Dispose from unlinking again. With children A and B, a
    // second unlink of A, whose links are now null, would set the parent's first and last to null
    // and lose B.
    child->mParent = nullptr;
    child->Free();
  }
}

void TDrawFrame::SetClipRect(const TRect& rect) {
  // Any two empty rectangles count as equal, so the stored one may keep its older coordinates.
  if (rect == mClip || (IsEmptyRect(rect) && IsEmptyRect(mClip))) return;
  mClip = rect;
  UpdateClip();
}

void TDrawFrame::SetClipped(bool clipped) {
  if (clipped == mClipped) return;
  mClipped = clipped;
  UpdateClip();
}

void TDrawFrame::SetVisible(bool visible) {
  if (visible == mVisible) return;
  mVisible = visible;
  UpdateClip();
}

void TDrawFrame::AbsoluteToLocal(const TPoint& point, TPoint& local) {
  TPoint origin;
  // Goes through the virtual OffsetToAbsolute with a zero offset, so a subclass that changes that
  // mapping changes this one too.
  OffsetToAbsolute(TPoint{}, origin);
  local = {point.X - origin.X, point.Y - origin.Y};
}

void TDrawFrame::TakeDirtyRect(TRect& rect) {
  if (mHandler) mHandler->GetDirtyRect(rect);
  else rect = TRect{};
}

int32_t TDrawFrame::SendMouse(TMouseData* mouse, bool force) {
  if (!mHandler) return 0;
  int32_t hit = mHandler->HitTestMouse(mouse);
  // With force, a miss is still delivered with HitCode 0, and the return value of 0 lets the
  // caller tell it from a hit.
  if (hit != 0 || force) {
    mouse->HitCode = hit;
    mHandler->MouseEvent(mouse);
  }
  return hit;
}

int32_t TDrawFrame::SendMouseTrackHover(TMouseData* mouse, TDrawFrame*& hovered) {
  if (!mHandler) return 0;
  int32_t hit = mHandler->HitTestMouse(mouse);
  if (hit == 0) return 0;
  // The old frame is told of the leave before the new one gets the event. A miss returns earlier
  // and leaves hovered as it was, so the caller decides when the pointer has left every frame.
  if (hovered != this) {
    if (hovered) hovered->SendMouseLeave();
    hovered = this;
  }
  mouse->HitCode = hit;
  mHandler->MouseEvent(mouse);
  return hit;
}

void TDrawFrame::SendMouseLeave() {
  if (mHandler) mHandler->MouseLeave();
}

void TDrawFrame::PaintHandler(TDrawSurface* surface) {
  if (mHandler) mHandler->Paint(surface);
}

void TDrawFrame::BroadcastSettings() {
  if (mHandler) mHandler->SettingsChanged();
  // The next sibling is read after the child's whole subtree has been told, so a handler must not
  // free its own frame from SettingsChanged.
  for (TDrawFrame* c = mFirst; c; c = c->mNext) c->BroadcastSettings();
}

// --- tree helpers --------------------------------------------------------------------------------

TControlStyles* GetFrameStyles(TDrawFrame* frame) {
  for (TDrawFrame* f = frame; f; f = f->Parent())
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler())) return c->GetStyles();
  return GlobalDefaultStyles();
}

TRootControl* GetRootControl(TFrameControl* control) {
  if (!control) return nullptr;
  TDrawFrame* f = control->Frame();
  // A control without a frame can only be its own root.
  if (!f) return dynamic_cast<TRootControl*>(control);
  while (f->Parent()) f = f->Parent();
  return dynamic_cast<TRootControl*>(f->Handler());
}

bool ScreenToControl(TFrameControl* control, const TPoint& screen, TPoint& local) {
  local = screen;
  if (!control) return false;
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  local.X -= origin.X;
  local.Y -= origin.Y;
  return true;
}

TFrameControl* FindControlByName(TFrameControl* control, const std::string& name) {
  if (!control) return nullptr;
  if (control->Name == name) return control;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    if (TFrameControl* found = FindControlByName(c, name)) return found;
  return nullptr;
}

TFrameControl* FirstControlFrom(TDrawFrame* frame) {
  for (TDrawFrame* f = frame; f; f = f->NextSibling())
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler())) return c;
  return nullptr;
}

TFrameControl* LastControlFrom(TDrawFrame* frame) {
  for (TDrawFrame* f = frame; f; f = f->PrevSibling())
    if (auto* c = dynamic_cast<TFrameControl*>(f->Handler())) return c;
  return nullptr;
}

// --- refresh -------------------------------------------------------------------------------------

TRefreshNotifier::TRefreshNotifier(TRootControl* root) : TEvents(nullptr, 16), mRoot(root) {
  SetSender(root ? static_cast<TObject*>(root) : static_cast<TObject*>(this));
}

int32_t RefreshPeriodForRate(int32_t hertz) { return hertz > 0 ? 1000 / hertz : 16; }

void TTimeRefreshNotifier::Dispose() {
  StopTimer();
  TRefreshNotifier::Dispose();
}

void TTimeRefreshNotifier::StopTimer() { RemoveTimerEvent(mTimer); }

void TTimeRefreshNotifier::UpdateTimer() {
  // Only code 2 is ever registered here.
  bool listeners = RegistrationCount() > 0;
  // A non-null mTimer means running. Nothing is done when that already agrees with having
  // listeners, so repeated calls neither restart the timer nor add a second one.
  if (listeners == (mTimer != nullptr)) return;
  if (!listeners) {
    StopTimer();
    return;
  }
  // The display rate is read only when the timer starts, so a later change counts from the next
  // start. At 60 Hz the period is 16 ms, at 144 Hz it is 6.
  int32_t period = RefreshPeriodForRate(platform::GetDisplayRefreshRate());
  mTimer = AddTimerEvent(period, 0, [this](TObject*) { Tick(); });
}

void TTimeRefreshNotifier::Tick() {
  // The tick may free the last listener (and with it, through its root, this notifier).
  TRef<TTimeRefreshNotifier> hold = TRef<TTimeRefreshNotifier>::Share(this);
  if (Fire(kRefreshEvent, nullptr)) {
    if (mRoot) mRoot->RefreshTicked();
  } else {
    StopTimer();
  }
}

TTimeRefreshNotifier* GlobalRefreshNotifier() { return gGlobalNotifier; }

void AddRefreshHandler(TRootControl* root, TEventHandler* handler) {
  TRefreshNotifier* n;
  if (root) {
    n = root->EnsureNotifier();
  } else {
    if (!gGlobalNotifier) gGlobalNotifier = New<TTimeRefreshNotifier>(nullptr);
    n = gGlobalNotifier;
  }
  n->AddHandler(kRefreshEvent, handler);
  // Must follow AddHandler, because UpdateTimer decides from the registration count.
  n->UpdateTimer();
}

void RemoveRefreshHandler(TRootControl* root, TEventHandler* handler) {
  // Looks up an existing notifier and never creates one. The timer is reconsidered only if the
  // handler was really registered.
  TRefreshNotifier* n = root ? root->mNotifier : gGlobalNotifier;
  if (n && n->RemoveHandler(kRefreshEvent, handler)) n->UpdateTimer();
}

// A control whose tree has no root control uses the global notifier. The root is looked up at each
// call, so stop a control before moving it to another tree, or the removal goes to a different
// notifier.
void StartRefreshTimer(TFrameControl* control) { AddRefreshHandler(GetRootControl(control), control); }
void StopRefreshTimer(TFrameControl* control) { RemoveRefreshHandler(GetRootControl(control), control); }

void FinalizeDrawFrames() {
  // Runs while the global notifier still exists, so controls released here can still unsubscribe.
  // It is outside the try, so its exceptions reach the caller.
  FreeDeferredControls();
  try {
    if (gGlobalNotifier) {
      // Stopped explicitly because FreeAndNil gives up only this reference, and another holder
      // could keep the notifier alive.
      gGlobalNotifier->StopTimer();
      FreeAndNil(gGlobalNotifier);
    }
  } catch (...) {
    // The unit's end swallows what the notifier's release raises.
  }
}

}  // namespace slm
