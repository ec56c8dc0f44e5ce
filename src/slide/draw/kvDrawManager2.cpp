/*
 * Supplies the parts of drawing that need no device: the frame protocol around an item, the
 * viewport and view fallbacks, and the fitting and camera arithmetic. DrawItem is the centre: its
 * outermost call opens a scene, lets the item draw itself through the drawer, ends the scene and
 * tells the item, while calls made from inside that drawing join the open frame. The stored
 * viewport, view rectangle and view size are read through getters that fall back to OutputRect
 * while they are empty. Filling and capturing go through virtual calls such as ClearRect, DrawBox
 * and CaptureToBitmap.
 */
#include "slide/draw/kvDrawManager2.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

// The drawing lock: one per process, re-entrant for its owner.
std::recursive_mutex& DrawingLock() {
  static std::recursive_mutex lock;
  return lock;
}

bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// A divisor below 1e-6 in size counts as 1e-6 of its sign.
double SafeDivisor(double d) {
  // Zero itself counts as +1e-6.
  if (std::fabs(d) < 1e-6) return d < 0 ? -1e-6 : 1e-6;
  return d;
}

}  // namespace

// --- draw items -----------------------------------------------------------------------------------

uint64_t TDrawItem::NewIdentity() {
  // Relaxed order is enough because only the uniqueness of the number matters. Counting starts at
  // 1, which leaves 0 free to mean no item.
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

bool TDrawItem::IsChanged() { return ContentChanged != 0 || StateChanged != 0; }
float TDrawItem::GetBlur() { return 0; }
void TDrawItem::FrameDone(TDeviceDrawer*) {}

// --- drawer ---------------------------------------------------------------------------------------

void TDeviceDrawer::SetViewport(const TRect& rect) { Viewport = rect; }
bool TDeviceDrawer::IsEffectPass() { return false; }
TRenderTargetTexture* TDeviceDrawer::BeginLayer() { return nullptr; }
void TDeviceDrawer::EndLayer() {}
void TDeviceDrawer::DrawLayer(TRenderTargetTexture*, uint8_t) {}

void TDeviceDrawer::SetShift(const TFloatPoint& shift) {
  Shift = shift;
  ShiftActive = shift.X != 0 || shift.Y != 0 ? 1 : 0;
}

bool TDeviceDrawer::DrawItem(TDrawItem* item) {
  // Restores the depth on every way out, exceptions included; a depth left raised would make the
  // next outermost call look nested and skip its scene.
  struct TDepth {
    int32_t& Depth;
    explicit TDepth(int32_t& depth) : Depth(depth) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(DrawDepth);
  // The outer call already owns the scene, so a nested item neither begins nor ends one and gets
  // no FrameDone.
  if (DrawDepth > 1) {
    if (!IsReady()) return false;
    item->Draw(this);
    return true;
  }
  // The lock has to be re-entrant: DrawDepth belongs to one drawer, so an item that draws through
  // a second drawer arrives here again on the same thread.
  std::lock_guard<std::recursive_mutex> lock(DrawingLock());
  BeginScene();
  // Readiness is asked only once the scene has begun; a drawer that is not ready still ends the
  // scene and calls FrameDone, just without the item's Draw.
  if (IsReady()) item->Draw(this);
  bool result = false;
  try {
    result = EndScene();
  } catch (...) {
    // FrameDone runs whatever EndScene did; its exception goes on to the caller.
    item->FrameDone(this);
    throw;
  }
  item->FrameDone(this);
  return result;
}

TImage* TDeviceDrawer::CaptureImage() {
  const TPoint size{OutputRect.Right - OutputRect.Left, OutputRect.Bottom - OutputRect.Top};
  if (size.X <= 0 || size.Y <= 0 || ImageFromBitmap == nullptr) return nullptr;
  // The reference owns the bitmap until Detach hands it to the factory, so a failed capture
  // releases it on return.
  TRef<TBitmap> bitmap = TRef<TBitmap>::Adopt(CreateSysBitmap(size.X, size.Y, FormatR8G8B8));
  if (!bitmap || !CaptureToBitmap(bitmap.Get())) return nullptr;
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

void TDeviceDrawer::SetViewParams(const TFloatRect& viewRect, const TFloatPoint& viewSize, const TVec3& eye, bool) {
  ViewRect = viewRect;
  ViewSize = viewSize;
  Eye = eye;
}

TRect TDeviceDrawer::GetViewportRect() const { return IsEmptyRect(Viewport) ? OutputRect : Viewport; }

TFloatRect TDeviceDrawer::GetViewRect() const {
  // Rectangle and size fall back independently: an empty ViewRect does not affect what GetViewSize
  // answers.
  if (ViewRect.Right > ViewRect.Left && ViewRect.Bottom > ViewRect.Top) return ViewRect;
  return IntRectToFloatRect(OutputRect);
}

TFloatPoint TDeviceDrawer::GetViewSize() const {
  if (ViewSize.X > 0 && ViewSize.Y > 0) return ViewSize;
  return TFloatPoint{static_cast<float>(OutputRect.Right - OutputRect.Left),
                     static_cast<float>(OutputRect.Bottom - OutputRect.Top)};
}

void TDeviceDrawer::ResetViewParams(bool fullViewport) {
  const float w = static_cast<float>(OutputRect.Right - OutputRect.Left);
  const float h = static_cast<float>(OutputRect.Bottom - OutputRect.Top);
  // For an output of 1920 x 1080 the eye is (960, 540, -1080): centred, one output height in front
  // of the picture plane.
  SetViewParams(IntRectToFloatRect(OutputRect), TFloatPoint{w, h}, TVec3{w / 2, h / 2, -h}, fullViewport);
}

void TDeviceDrawer::FillOutsideView(TArgbColor colour) {
  colour |= 0xFF000000u;
  const TRect v = GetViewportRect();
  const TRect o{OutputRect.Left - 1, OutputRect.Top - 1, OutputRect.Right + 1, OutputRect.Bottom + 1};
  // The bands do not overlap: above and below span the full width, left and right only the
  // viewport's height. With output 0..1920 by 0..1080 and viewport 240..1680 by 0..1080, left is
  // (-1, 0, 240, 1080) and above is the one-pixel strip (-1, -1, 1921, 0).
  const TRect bands[4] = {
      {o.Left, o.Top, o.Right, v.Top},      // above
      {o.Left, v.Top, v.Left, v.Bottom},    // left
      {v.Right, v.Top, o.Right, v.Bottom},  // right
      {o.Left, v.Bottom, o.Right, o.Bottom},  // below
  };
  for (const TRect& band : bands)
    if (!IsEmptyRect(band)) ClearRect(colour, band);
}

void TDeviceDrawer::DrawLine(const TFloatPoint& start, const TFloatPoint& end, const TFloatPoint& side,
                             TArgbColor colour) {
  // The colour carries the line's alpha; DrawBox scales it by the opacity, so that stays 100 and
  // the alpha is applied once.
  TBoxDrawParams params;
  params.Color1 = colour;
  // Width and Height stay 1 in the parameters, so the two axes are the full edges of the box.
  // Start (10, 10), end (110, 10) and side (10, 14) give axes (100, 0) and (0, 4).
  DrawBox(TVec3{start.X, start.Y, 0}, TFloatPoint{0, 0}, TVec3{end.X - start.X, end.Y - start.Y, 0},
          TVec3{side.X - start.X, side.Y - start.Y, 0}, params);
}

// --- fit helpers ----------------------------------------------------------------------------------

TPoint FitSizeNoEnlarge(const TPoint& size, const TPoint& box) {
  if (size.X <= 0 || size.Y <= 0 || box.X <= 0 || box.Y <= 0) return TPoint{0, 0};
  // A box relatively wider than the picture makes height the limit, otherwise width is. 1600 x
  // 1200 in 1000 x 600 gives h = 600 and width 800; 400 x 300 keeps its size.
  if (static_cast<double>(box.X) / box.Y >= static_cast<double>(size.X) / size.Y) {
    const int32_t h = std::min(size.Y, box.Y);
    return TPoint{RoundHalfEven(static_cast<double>(h) * size.X / size.Y), h};
  }
  const int32_t w = std::min(size.X, box.X);
  return TPoint{w, RoundHalfEven(static_cast<double>(w) * size.Y / size.X)};
}

TPoint FitSizeInside(const TPoint& size, const TPoint& box) {
  if (size.X <= 0 || size.Y <= 0 || box.X <= 0 || box.Y <= 0) return TPoint{0, 0};
  // Same choice of limiting side, but enlarging too: 400 x 300 in 1000 x 600 becomes 800 x 600.
  if (static_cast<double>(box.X) / box.Y >= static_cast<double>(size.X) / size.Y) {
    return TPoint{RoundHalfEven(static_cast<double>(box.Y) * size.X / size.Y), box.Y};
  }
  return TPoint{box.X, RoundHalfEven(static_cast<double>(box.X) * size.Y / size.X)};
}

TPoint FitSizeCover(const TPoint& size, const TPoint& box) {
  if (size.X <= 0 || size.Y <= 0 || box.X <= 0 || box.Y <= 0) return TPoint{0, 0};
  // The opposite side is taken, so the result covers the box and may overhang it: 400 x 300 over
  // 1000 x 600 becomes 1000 x 750.
  if (static_cast<double>(box.X) / box.Y >= static_cast<double>(size.X) / size.Y) {
    return TPoint{box.X, RoundHalfEven(static_cast<double>(box.X) * size.Y / size.X)};
  }
  return TPoint{RoundHalfEven(static_cast<double>(box.Y) * size.X / size.Y), box.Y};
}

// --- camera geometry ------------------------------------------------------------------------------

TFloatPoint ProjectToScreenPlane(const TVec3& point, const TVec3& eye) {
  // With the eye at (0, 0, -100), the point (50, 0, 100) has d = 200 and lands at x = 25. A point
  // already at z = 0 maps to itself.
  const double d = SafeDivisor(static_cast<double>(point.Z) - eye.Z);
  return TFloatPoint{static_cast<float>(eye.X + eye.Z * (static_cast<double>(eye.X) - point.X) / d),
                     static_cast<float>(eye.Y + eye.Z * (static_cast<double>(eye.Y) - point.Y) / d)};
}

TVec3 IntersectScreenRay(const TFloatPoint& screenPoint, const TAffineFrame3D& frame, const TVec3& eye) {
  SLM_ASSERT(eye.Z != 0, "  Camera.Z = 0  ");
  // Scaled so that t = 1 is the screen point itself; larger t lies behind the picture plane.
  const TVec3 dir{screenPoint.X - eye.X, screenPoint.Y - eye.Y, -eye.Z};
  // The normal need not have unit length, as its length cancels in num / denom.
  const TVec3 normal = CrossVec3(frame.Axis1, frame.Axis2);
  const double denom = static_cast<double>(normal.X) * dir.X + static_cast<double>(normal.Y) * dir.Y +
                       static_cast<double>(normal.Z) * dir.Z;
  const double num = static_cast<double>(normal.X) * (frame.Origin.X - eye.X) +
                     static_cast<double>(normal.Y) * (frame.Origin.Y - eye.Y) +
                     static_cast<double>(normal.Z) * (frame.Origin.Z - eye.Z);
  // A negative t, a plane behind the eye, is not rejected. Parallel axes give a zero normal, hence
  // t = 0 and the eye itself as the result.
  const double t = num / SafeDivisor(denom);
  return TVec3{static_cast<float>(eye.X + dir.X * t), static_cast<float>(eye.Y + dir.Y * t),
               static_cast<float>(eye.Z + dir.Z * t)};
}

}  // namespace slm
