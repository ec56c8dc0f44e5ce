/*
 * Keeps a tree of control frames painted and fed with mouse records inside a 3D screen. A change
 * to a frame paints nothing: it sets the root's Dirty byte, which RefreshTicked turns into a call
 * of the refresh hook. PaintTo sets the surface's clip and origin and walks down from the root,
 * each frame adding its position and narrowing the clip for its subtree. DispatchMouse walks the
 * same tree with the children reversed, so that what was painted last is asked first, and keeps
 * the frame found in MouseFrame, where button gestures are then sent.
 */
#include "editor/objecteditor/view/kv3DFrames.h"

#include "editor/objecteditor/view/kv3DDrawSurface.h"
#include "editor/objecteditor/view/kvImageTextElement.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/text/kvFontUtils.h"

namespace slm {

namespace {

constexpr const char* kFramesUnit = "SlmLib2\\ObjectEditor\\kv3DFrames";

bool SameOrBothEmpty(const TRect& a, const TRect& b) { return a == b || (IsEmptyRect(a) && IsEmptyRect(b)); }

// Restores a record's local point when the scope ends, also on exceptions.
struct TPointKeeper {
  TMouseData* Mouse;
  TPoint Saved;
  explicit TPointKeeper(TMouseData* mouse) : Mouse(mouse), Saved(mouse->LocalPt) {}
  ~TPointKeeper() { Mouse->LocalPt = Saved; }
};

}  // namespace

// --- T3DFrame --------------------------------------------------------------------------------------

void T3DFrame::Dispose() {
  // Runs twice in a frame's life. The first pass takes the frame apart and hands a new reference
  // to DeferRelease; when that one goes, mDisposed sends the second pass straight to the base, so
  // the teardown is not repeated.
  if (mDisposed) {
    TRefObject::Dispose();
    return;
  }
  // MouseFrame is a bare pointer, so it must be cleared here or the next record would go to a
  // disposed frame.
  if (Root && Root->MouseFrame == this) Root->MouseFrame = nullptr;
  MarkDirty();
  TDrawFrame::Dispose();
  mDisposed = true;
  AddRef();
  DeferRelease(this);
}

void T3DFrame::MarkDirty() {
  if (Root) Root->Dirty = 1;
}

void T3DFrame::UpdateClip() {
  TRect clip = k3DUnboundedClip;
  // Being hidden outweighs any clip rectangle, and a clipped frame with an empty rectangle is
  // treated as hidden.
  if (!Visible() || (Clipped() && IsEmptyRect(ClipRect()))) clip = k3DFarAwayClip;
  else if (Clipped()) clip = ClipRect();
  if (SameOrBothEmpty(clip, EffectiveClip)) return;
  EffectiveClip = clip;
  MarkDirty();
}

TDrawFrame* T3DFrame::NewChildFrame() {
  if (Root == nullptr) AssertFailed("Assertion failure", kFramesUnit, __LINE__);
  T3DFrame* frame = New<T3DFrame>(Root);
  // The constructor sets only Root; without this the frame would keep TRect's default clip until
  // its first UpdateClip.
  frame->EffectiveClip = k3DUnboundedClip;
  return frame;
}

void T3DFrame::SetPosition(const TPoint& point) {
  TDrawFrame::SetPosition(point);
  MarkDirty();
}

void T3DFrame::GetAbsolutePos(TPoint& point) {
  TPoint sum;
  // The sum ends at the first ancestor that is no T3DFrame. A frame at (10, 5) in one at (100, 20)
  // gives (110, 25).
  for (TDrawFrame* f = this; f != nullptr && dynamic_cast<T3DFrame*>(f) != nullptr; f = f->Parent())
    sum = TPoint{sum.X + f->Position().X, sum.Y + f->Position().Y};
  if (Root && Root->CoordinateHook) Root->CoordinateHook(sum.X, sum.Y, point);
  else point = sum;
}

TTextElement* T3DFrame::CreateTextElement(const TFontParams& font, uint8_t flags, const std::u16string& text) {
  return New<TImageTextElement>(text, flags, font, static_cast<int32_t>(text.size()), 1);
}

void T3DFrame::GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) {
  metrics = TTextFontMetrics{};
  if (TFontUtils* utils = FontUtils()) utils->GetFontMetrics(font, metrics);
}

void T3DFrame::Paint(T3DDrawSurface* surface) {
  if (surface == nullptr || !Visible()) return;
  TPoint origin;
  surface->PushOrigin(Position().X, Position().Y, origin);
  const TRect clip = surface->Clip();
  struct TRestore {
    T3DDrawSurface* Surface;
    TPoint Origin;
    TRect Clip;
    ~TRestore() {
      Surface->SetOrigin(Origin);
      Surface->SetClip(Clip, false);
    }
  } restore{surface, origin, clip};
  if (Clipped()) {
    TRect previous;
    // Must follow PushOrigin: the clip is in the frame's own coordinates and IntersectClip moves
    // it by the origin. When nothing is left, the children are skipped too.
    surface->IntersectClip(EffectiveClip, previous);
    if (!surface->IsReady()) return;
  }
  if (TFrameHandler* handler = Handler()) {
    // A handler that is no TFrameControl has no known size, so it is painted wherever any clip is
    // left.
    TRect bounds = k3DUnboundedClip;
    if (auto* control = dynamic_cast<TFrameControl*>(handler)) bounds = TRect{0, 0, control->Width(), control->Height()};
    if (!IsEmptyRect(IntersectRects(bounds, surface->GetLocalClip()))) PaintHandler(surface);
  }
  for (TDrawFrame* child = FirstChild(); child != nullptr; child = child->NextSibling())
    if (auto* frame = dynamic_cast<T3DFrame*>(child)) frame->Paint(surface);
}

T3DFrame* T3DFrame::HitTest(TMouseData* mouse, TDrawFrame*& hovered) {
  if (!Visible()) return nullptr;
  TPointKeeper keep(mouse);
  // From the parent's coordinates to the frame's own: (50, 40) in a frame at (10, 15) becomes (40,
  // 25). The keeper undoes this on each return, so the next sibling starts from the parent's
  // point.
  mouse->LocalPt = TPoint{mouse->LocalPt.X - Position().X, mouse->LocalPt.Y - Position().Y};
  if (Clipped() && !PointInRect(EffectiveClip, mouse->LocalPt.X, mouse->LocalPt.Y)) return nullptr;
  for (TDrawFrame* child = LastChild(); child != nullptr; child = child->PrevSibling()) {
    auto* frame = dynamic_cast<T3DFrame*>(child);
    if (frame == nullptr || !frame->Visible()) continue;
    if (T3DFrame* found = frame->HitTest(mouse, hovered)) return found;
  }
  return SendMouseTrackHover(mouse, hovered) != 0 ? this : nullptr;
}

// --- T3DRootControl --------------------------------------------------------------------------------

T3DRootControl::T3DRootControl(T3DScreen* screen, bool ownsScreen) : TRootControl(New<T3DFrame>(nullptr)) {
  auto* frame = static_cast<T3DFrame*>(Frame());
  // The base constructor needs the frame before this object exists, so the frame is made without a
  // root and tied to it here.
  frame->Root = this;
  frame->EffectiveClip = k3DUnboundedClip;
  Surface = New<T3DDrawSurface>();
  Surface->SetScreen(screen, ownsScreen);
}

void T3DRootControl::Dispose() {
  if (!Released()) FreeAndNil(Surface);
  TRootControl::Dispose();
}

T3DFrame* T3DRootControl::RootFrame() const { return static_cast<T3DFrame*>(Frame()); }

void T3DRootControl::ClientToScreen(int32_t x, int32_t y, TPoint& point) {
  if (CoordinateHook) {
    CoordinateHook(x, y, point);
    return;
  }
  if (Frame() == nullptr) {
    point = TPoint{x, y};
    return;
  }
  Frame()->OffsetToAbsolute(TPoint{x, y}, point);
}

void T3DRootControl::RefreshTicked() {
  if (Dirty && RefreshHook) RefreshHook();
}

void T3DRootControl::PaintTo(const TRect& rect) {
  if (Frame() == nullptr) AssertFailed("Assertion failure", kFramesUnit, __LINE__);
  if (Surface == nullptr) return;
  // Forced, as the same rectangle as last time would otherwise change nothing.
  Surface->SetClip(rect, true);
  // The root frame adds its own position (the control's).
  Surface->SetOrigin(TPoint{});
  RootFrame()->Paint(Surface);
}

void T3DRootControl::DispatchMouse(TMouseData* mouse) {
  if (mouse == nullptr || Frame() == nullptr) return;
  // No reference is taken: a control freed during the call is freed once, and only members are
  // touched after the calls that may free it (the memory stays until the message ends).
  // The release of the gesture's button belongs to the gesture, though no button is held then.
  const bool held = mouse->Buttons() != 0 || (mouse->Kind == kMouseUp && GestureButton != 0);
  if (held) {
    // A gesture begun off the overlay's controls stays off them to its end.
    if (mouse->Kind == kMouseDown && GestureButton == 0) GestureButton = mouse->Button;
    if (TDrawFrame* target = MouseFrame) {
      TPointKeeper keep(mouse);
      for (TDrawFrame* f = target; f != nullptr; f = f->Parent())
        mouse->LocalPt = TPoint{mouse->LocalPt.X - f->Position().X, mouse->LocalPt.Y - f->Position().Y};
      target->SendMouse(mouse, true);
    }
    // Only the button that began the gesture ends it: left down, right down, right up leaves it
    // running until left up.
    if (mouse->Kind == kMouseUp && mouse->Button == GestureButton) GestureButton = 0;
    return;
  }
  GestureButton = 0;
  TDrawFrame* hovered = MouseFrame;
  T3DFrame* found = RootFrame()->HitTest(mouse, hovered);
  if (found == nullptr && MouseFrame != nullptr) {
    TDrawFrame* left = MouseFrame;
    // Cleared before the call, so a leave handler that frees frames or sends more mouse records
    // finds no stale mouse frame.
    MouseFrame = nullptr;
    left->SendMouseLeave();
  }
  MouseFrame = found;
}

void T3DRootControl::MouseLeft() {
  GestureButton = 0;
  if (TDrawFrame* left = MouseFrame) {
    MouseFrame = nullptr;
    left->SendMouseLeave();
  }
}

}  // namespace slm
