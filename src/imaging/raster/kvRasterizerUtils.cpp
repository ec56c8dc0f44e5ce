/*
 * Paints filled and stroked paths onto a 32-bit bitmap. BeginPaint attaches a bitmap, the draw
 * calls use it, and EndPaint gives it back. DrawPath transforms and clamps the points, flattens
 * curves and passes the lines through StepMoveTo and StepLineTo, either straight into the outline
 * or, in stroke mode, into a point buffer that FlushStroke turns into contours. The rasterizer
 * then scans the outline and calls BlendSpan for the covered runs. The outline, stroke buffer and
 * stroke mode are shared by the draw calls, so a helper draws one path at a time.
 */
#include "imaging/raster/kvRasterizerUtils.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizer.h"
#include "imaging/raster/kvSvgUtils.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr char kNotClosed[] = "Previous TRasterHelper.BeginPaint not Closed";
constexpr char kNotPainting[] = "No Previous Call of TRasterHelper.BeginPaint";
// Device coordinates are kept within +-2^26 so that the 28.4 form never overflows.
constexpr float kCoordLimit = 67108863.0f;
constexpr float kCoordClamp = 67108864.0f;
// Recursion limit of curve flattening: pieces outside the view are not split, so with clamped
// coordinates the flatness test ends long before; a piece at the limit is drawn as its chord.
constexpr int kFlattenDepth = 32;

float ClampCoordinate(float v) {
  if (std::isnan(v)) return 0;
  if (v > kCoordLimit) return kCoordClamp;
  if (v < -kCoordLimit) return -kCoordClamp;
  return v;
}

struct TPointD {
  double X;
  double Y;
};

}  // namespace

// A piece whose control points all lie beyond one side of the view is drawn as its chord: the
// piece and its chord enclose no point outside their hull, so no pixel of the view changes, and
// far-off curves are never split down to pixel size.
struct TViewD {
  double Left, Top, Right, Bottom;
  // True when one single side has all n points strictly beyond it. Points spread over different
  // sides, say one left and one above, do not count as a miss, since the piece may still cross the
  // view.
  bool Misses(const TPointD* p, int n) const {
    bool left = true, top = true, right = true, bottom = true;
    for (int i = 0; i < n; ++i) {
      left = left && p[i].X < Left;
      top = top && p[i].Y < Top;
      right = right && p[i].X > Right;
      bottom = bottom && p[i].Y > Bottom;
    }
    return left || top || right || bottom;
  }
};

namespace {

TPointD ToD(const TFloatPoint& p) { return {p.X, p.Y}; }
TPointD Mid(const TPointD& a, const TPointD& b) { return {(a.X + b.X) * 0.5, (a.Y + b.Y) * 0.5}; }

// The chord of a curve piece is short when its ends are within 2 device pixels in both directions.
bool ShortChord(const TPointD& a, const TPointD& b) { return std::fabs(b.X - a.X) < 2 && std::fabs(b.Y - a.Y) < 2; }

// A control point this close to the chord keeps the piece within 0.075 pixels of it.
constexpr double kControlTolerance = 0.1;

// The control point lies within the tolerance of the chord a-b (of a itself when a = b).
bool NearChord(const TPointD& c, const TPointD& a, const TPointD& b) {
  const double dx = b.X - a.X, dy = b.Y - a.Y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((c.X - a.X) * dx + (c.Y - a.Y) * dy) / len2 : 0;
  // Clamping measures to the chord itself and not to the endless line: with a = (0, 0), b = (1, 0)
  // and c = (3, 0), t falls from 3 to 1 and the distance is 2, so the piece is not flat.
  t = std::clamp(t, 0.0, 1.0);
  const double ex = c.X - (a.X + t * dx), ey = c.Y - (a.Y + t * dy);
  return ex * ex + ey * ey <= kControlTolerance * kControlTolerance;
}

}  // namespace

// --- TRasterHelper -------------------------------------------------------------------------------

TRasterHelper::TRasterHelper() {
  mRasterizer = New<TRasterizer>();
  mOutline = New<TOutline>();
  // The callback captures this, so the outline must not be rendered after the helper is gone.
  mOutline->SetSpanCallback([this](TOutline* outline, int32_t row, int32_t first, int32_t last,
                                   const uint16_t* coverage) { BlendSpan(outline, row, first, last, coverage); });
  // StrokeLineTo grows this by doubling, so it must not start empty.
  mStrokePoints.resize(64);
  ResetTransform();
}

void TRasterHelper::Dispose() {
  if (mBitmap != nullptr) {
    // Reported, not raised: Dispose also runs from destructors, where an exception cannot pass.
    SLM_REPORT_FAILURE(kNotClosed);
    // A canvas BeginPaint made is nobody else's: it goes with the helper.
    if (mOwnsBitmap) mBitmap->Free();
    mBitmap = nullptr;
  }
  FreeAndNil(mOutline);
  FreeAndNil(mRasterizer);
  TRefObject::Dispose();
}

void TRasterHelper::ResetTransform() {
  PointTransform = [](TRasterHelper*, const TFloatPoint& p) { return p; };
  // mMatrix keeps its old values; clearing the flag makes MultiplyTransform start from the
  // identity again.
  mHasMatrix = false;
}

void TRasterHelper::SetTransform(const TAffineMatrix& matrix) {
  mMatrix = matrix;
  PointTransform = [](TRasterHelper* helper, const TFloatPoint& p) { return helper->MatrixPointTransform(p); };
  mHasMatrix = true;
}

// The new matrix acts after those already set: scaling by 2 and then multiplying by a move of 5
// takes x = 3 to 11.
void TRasterHelper::MultiplyTransform(const TAffineMatrix& matrix) {
  if (!mHasMatrix) SetTransform(IdentityMatrix());
  SetTransform(MultiplyMatrix(mMatrix, matrix));
}

TFloatPoint TRasterHelper::MatrixPointTransform(const TFloatPoint& point) const {
  const auto& m = mMatrix.M;
  return {point.X * m[0][0] + point.Y * m[1][0] + m[2][0], point.X * m[0][1] + point.Y * m[1][1] + m[2][1]};
}

void TRasterHelper::BeginPaint(int32_t width, int32_t height) {
  BeginPaint(width, height, RGB24ToColor32(0, Color32ToRGB24(Color)));
}

void TRasterHelper::BeginPaint(int32_t width, int32_t height, TArgbColor fill) {
  SLM_ASSERT(mBitmap == nullptr, kNotClosed);
  if (width <= 0 || height <= 0) SLM_FAIL("TRasterHelper.BeginPaint: W or H = 0");
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, fill);
  mBitmap = bitmap;
  // While this is set, Dispose frees the bitmap; EndPaint clears it and passes the bitmap to the
  // caller.
  mOwnsBitmap = true;
}

void TRasterHelper::BeginPaint(TDirectBitmap* bitmap) {
  SLM_ASSERT(mBitmap == nullptr, kNotClosed);
  SLM_ASSERT(bitmap != nullptr, "ABitmap Parameter Not Assigned");
  EnsurePixelFormats();
  SLM_ASSERT(bitmap->PixelFormat() == FormatA8R8G8B8 || bitmap->PixelFormat() == FormatA8B8G8R8,
             "Ivalid ABitmap PixelFormat");
  mBitmap = bitmap;
  mOwnsBitmap = false;
}

TDirectBitmap* TRasterHelper::EndPaint() {
  SLM_ASSERT(mBitmap != nullptr, kNotPainting);
  mOwnsBitmap = false;
  return std::exchange(mBitmap, nullptr);
}

TFloatPoint TRasterHelper::PreparePoint(float x, float y) {
  const TFloatPoint p = PointTransform(this, TFloatPoint{x, y});
  return {ClampCoordinate(p.X), ClampCoordinate(p.Y)};
}

void TRasterHelper::StepMoveTo(const TFloatPoint& q) {
  if (mStrokeMode == 0) mOutline->MoveTo(q);
  else StrokeMoveTo(q);
}

void TRasterHelper::StepLineTo(const TFloatPoint& q) {
  if (mStrokeMode == 0) mOutline->AddPoint(q);
  else StrokeLineTo(q);
}

// Flattening splits a curve in halves until each piece is flat: its chord is short and its control
// points lie near the chord. The chord alone is not enough: a piece whose ends meet (a loop, a
// closed curve) or whose control points reach far out would collapse into a single line.
void TRasterHelper::FlattenQuadratic(const TFloatPoint& p, const TFloatPoint& c, const TFloatPoint& e) {
  struct Local {
    TRasterHelper* self;
    TViewD view;
    // Splits at t = 0.5 by midpoints: (0, 0), (4, 8), (8, 0) gives a = (2, 4), b = (6, 4) and the
    // shared point m = (4, 4). The first half runs before the second, so points come out in curve
    // order.
    void Run(const TPointD& p0, const TPointD& p1, const TPointD& p2, int depth) {
      const TPointD pts[] = {p0, p1, p2};
      if (depth > 1 && !(ShortChord(p0, p2) && NearChord(p1, p0, p2)) && !view.Misses(pts, 3)) {
        const TPointD a = Mid(p0, p1), b = Mid(p1, p2), m = Mid(a, b);
        Run(p0, a, m, depth - 1);
        Run(m, b, p2, depth - 1);
        return;
      }
      // The start point is already in the outline or stroke buffer, so a piece adds its end alone.
      self->StepLineTo(TFloatPoint{static_cast<float>(p2.X), static_cast<float>(p2.Y)});
    }
  } local{this, FlattenView()};
  local.Run(ToD(p), ToD(c), ToD(e), kFlattenDepth);
}

void TRasterHelper::FlattenCubic(const TFloatPoint& p, const TFloatPoint& c1, const TFloatPoint& c2,
                                 const TFloatPoint& e) {
  struct Local {
    TRasterHelper* self;
    TViewD view;
    void Run(const TPointD& p0, const TPointD& p1, const TPointD& p2, const TPointD& p3, int depth) {
      const TPointD pts[] = {p0, p1, p2, p3};
      if (depth > 1 && !(ShortChord(p0, p3) && NearChord(p1, p0, p3) && NearChord(p2, p0, p3)) &&
          !view.Misses(pts, 4)) {
        const TPointD a = Mid(p0, p1), b = Mid(p1, p2), c = Mid(p2, p3);
        const TPointD ab = Mid(a, b), bc = Mid(b, c), m = Mid(ab, bc);
        Run(p0, a, ab, m, depth - 1);
        Run(m, bc, c, p3, depth - 1);
        return;
      }
      self->StepLineTo(TFloatPoint{static_cast<float>(p3.X), static_cast<float>(p3.Y)});
    }
  } local{this, FlattenView()};
  local.Run(ToD(p), ToD(c1), ToD(c2), ToD(e), kFlattenDepth);
}

// The area a flattened piece can change: the visible part of the bitmap, widened by a pixel, and in
// stroke mode by the pen's reach (joins included).
TViewD TRasterHelper::FlattenView() const {
  // A pen of width 3 gives a margin of 13. Without it, a curve just outside the view whose stroke
  // reaches in would be reduced to its chord.
  const double margin = 1.0 + (mStrokeMode != 0 ? 4.0 * mStrokeWidth : 0.0);
  const double right = mBitmap ? std::min(mBitmap->Width(), ClipRight) : 0;
  const double bottom = mBitmap ? std::min(mBitmap->Height(), ClipBottom) : 0;
  return TViewD{std::max(0, ClipLeft) - margin, std::max(0, ClipTop) - margin, right + margin, bottom + margin};
}

bool TRasterHelper::DrawPath(const TPath& path, bool evenOdd) {
  SLM_ASSERT(static_cast<bool>(PointTransform), "TRasterHelper.PointTransform Not Assigned");
  SLM_ASSERT(mBitmap != nullptr, kNotPainting);
  mOutline->Reset();
  if (mStrokeMode == 0) {
    mOutline->SetEvenOdd(evenOdd);
  } else {
    // Too thin a pen counts as drawn: the result is true and nothing is painted.
    if (mStrokeWidth < 0.0001f) return true;
    mStrokeCount = 0;
    mOutline->SetEvenOdd(false);
  }

  const int32_t count = std::min<int32_t>(path.Count, static_cast<int32_t>(path.Elements.size()));
  const TPathElement* el = path.Elements.data();
  bool expectMove = true;
  TFloatPoint p{};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t command = el[i].Command;
    // The returns of false come before Render, so none of the path is painted, including sub-paths
    // already collected. A close marker at the start or right after another one ends here too.
    if (expectMove && command != kPathMoveTo) return false;
    if (command == kPathClose) {
      expectMove = true;
      continue;
    }
    TFloatPoint q = PreparePoint(el[i].X, el[i].Y);
    switch (command) {
      case kPathMoveTo:
        expectMove = false;
        StepMoveTo(q);
        break;
      case kPathLineTo:
        StepLineTo(q);
        break;
      case kPathQuadratic: {
        if (i + 1 >= count) return false;
        const TFloatPoint e = PreparePoint(el[i + 1].X, el[i + 1].Y);
        FlattenQuadratic(p, q, e);
        // The end point is used up here, and its own command is never looked at.
        ++i;
        q = e;
        break;
      }
      case kPathCubic: {
        if (i + 2 >= count) return false;
        const TFloatPoint c2 = PreparePoint(el[i + 1].X, el[i + 1].Y);
        const TFloatPoint e = PreparePoint(el[i + 2].X, el[i + 2].Y);
        FlattenCubic(p, q, c2, e);
        i += 2;
        q = e;
        break;
      }
      default:
        SLM_FAIL("Unknown Path Command");
    }
    p = q;
  }
  // StrokeMoveTo flushes earlier sub-paths; the last one has no successor to do it.
  if (mStrokeMode != 0) FlushStroke();

  // Right and bottom clipping happens here by narrowing the scan; BlendSpan handles the left and
  // the top.
  const int32_t width = std::min(mBitmap->Width(), ClipRight);
  const int32_t height = std::min(mBitmap->Height(), ClipBottom);
  if (width > 0 && height > 0) mRasterizer->Render(mOutline, width, height);
  return true;
}

void TRasterHelper::DrawPolygon(const TFloatPoint* points, int32_t count, bool evenOdd) {
  SLM_ASSERT(mBitmap != nullptr, kNotPainting);
  if (points == nullptr || count < 2) return;
  mOutline->Reset();
  mOutline->SetEvenOdd(evenOdd);
  mOutline->MoveTo(PreparePoint(points[0].X, points[0].Y));
  for (int32_t i = 1; i < count; ++i) mOutline->AddPoint(PreparePoint(points[i].X, points[i].Y));
  mRasterizer->Render(mOutline, mBitmap->Width(), mBitmap->Height());
}

// The width is in device pixels, since the points are transformed before FlushStroke offsets them.
// Mode 1 is a closed stroke, 2 an open one, and 0 means filling.
bool TRasterHelper::StrokePath(const TPath& path, bool closed, float width) {
  mStrokeWidth = width;
  mStrokeMode = closed ? 1 : 2;
  // Resets the mode on every way out, exceptions included; otherwise the next DrawPath would
  // stroke instead of fill.
  struct Restore {
    int32_t& mode;
    ~Restore() { mode = 0; }
  } restore{mStrokeMode};
  return DrawPath(path, false);
}

void TRasterHelper::StrokeMoveTo(const TFloatPoint& q) {
  FlushStroke();
  StrokeLineTo(q);
}

void TRasterHelper::StrokeLineTo(const TFloatPoint& q) {
  if (mStrokeCount >= static_cast<int32_t>(mStrokePoints.size())) mStrokePoints.resize(mStrokePoints.size() * 2);
  mStrokePoints[static_cast<size_t>(mStrokeCount++)] = q;
}

void TRasterHelper::FlushStroke() {
  const int32_t n = mStrokeCount;
  // Emptied before the early return, so a sub-path of a single point does not run into the next
  // one.
  mStrokeCount = 0;
  if (n < 2 || !(mStrokeWidth > 0.0001f)) return;
  const TFloatPoint* pts = mStrokePoints.data();
  // The first pass follows the line on one side and the second comes back on the other, so in a
  // ring the two run in opposite directions and the non-zero rule leaves the hole open.
  for (int pass = 1; pass <= 2; ++pass) {
    for (int32_t s = 0; s + 1 < n; ++s) {
      const TFloatPoint& a = pass == 1 ? pts[s] : pts[n - 1 - s];
      const TFloatPoint& b = pass == 1 ? pts[s + 1] : pts[n - 2 - s];
      // For a = (0, 0), b = (10, 0) and width 4 the offset is (0, -10), divided by 10 * 2 / 4 = 5
      // to (0, -2), half the width; the way back gives (0, 2).
      TFloatPoint offset{b.Y - a.Y, a.X - b.X};
      offset = DivideFloatPoint(offset, FloatPointLength(offset) * 2 / mStrokeWidth);
      const TFloatPoint start{a.X + offset.X, a.Y + offset.Y};
      // A closed stroke gets a contour per pass; an open one stays in a single contour, whose link
      // between the passes forms the flat end. Between segments, the line from one offset end to
      // the next offset start forms the join.
      if (s == 0 && (pass == 1 || mStrokeMode == 1)) mOutline->MoveTo(start);
      else mOutline->AddPoint(start);
      mOutline->AddPoint(TFloatPoint{b.X + offset.X, b.Y + offset.Y});
    }
  }
}

void TRasterHelper::BlendSpan(TOutline*, int32_t row, int32_t first, int32_t last, const uint16_t* coverage) {
  if (row < ClipTop || mBitmap == nullptr) return;
  first = std::max(first, ClipLeft);
  uint32_t* pixels = mBitmap->Row32(row);
  const TArgbColor colour = Color;
  const uint32_t alpha = AlphaOf(colour);
  for (int32_t x = first; x <= last; ++x) {
    // Coverage scales the colour's alpha: alpha 128 with coverage 64 blends at 128 * 64 / 256 =
    // 32.
    const uint32_t c = coverage[x];
    if (c == 256) BlendColor32Over(&pixels[x], colour);
    else if (c > 0) BlendColor32Over(&pixels[x], (colour & 0x00FFFFFFu) | (((alpha * c) >> 8) << 24));
  }
}

// --- free routines -------------------------------------------------------------------------------

double CubicBezierValue(double p0, double p1, double p2, double p3, double t) {
  const double u = 1 - t;
  return u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3;
}

bool RenderSvgPath(TDirectBitmap* bitmap, const std::string& pathText, const TRect& rect, TArgbColor colour) {
  if (bitmap == nullptr) return false;
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return false;
  if (rect.Left < 0 || rect.Top < 0 || rect.Right > bitmap->Width() || rect.Bottom > bitmap->Height()) return false;
  TPath path;
  if (ParseSvgPath(pathText, path) != 0) return false;
  const TFloatRect bounds = GetPathBounds(path);
  const float bw = bounds.Right - bounds.Left;
  const float bh = bounds.Bottom - bounds.Top;
  // A box without width or height would divide by zero below; the negated tests also catch NaN.
  if (!(bw > 0) || !(bh > 0)) return false;
  const float rw = static_cast<float>(rect.Right - rect.Left);
  const float rh = static_cast<float>(rect.Bottom - rect.Top);
  // Moves the box corner to the origin, scales, then moves to the rectangle. A box (10, 10)-(30,
  // 50) in the rectangle (5, 5)-(45, 45) scales by 2 and 1, so (30, 50) goes to (20, 40), (40, 40)
  // and (45, 45).
  const TAffineMatrix matrix = MultiplyMatrix(
      MultiplyMatrix(TranslationMatrix(-bounds.Left, -bounds.Top), ScaleMatrix(rw / bw, rh / bh)),
      TranslationMatrix(static_cast<float>(rect.Left), static_cast<float>(rect.Top)));
  TRef<TRasterHelper> helper = MakeRef<TRasterHelper>();
  helper->Color = colour;
  helper->BeginPaint(bitmap);
  helper->SetTransform(matrix);
  try {
    helper->DrawPath(path, false);
  } catch (...) {
    // Detaches the caller's bitmap, or Dispose would report an unfinished paint.
    helper->EndPaint();
    throw;
  }
  helper->EndPaint();
  return true;
}

TImage* RenderSvgPathImage(const std::string& pathText, int32_t width, int32_t height, TArgbColor colour) {
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, width, height}, 0);
  try {
    RenderSvgPath(bitmap, pathText, TRect{0, 0, width, height}, colour);
  } catch (...) {
    // The bitmap has not been handed on yet, so it is freed before the exception goes further.
    bitmap->Free();
    throw;
  }
  return ImageFromBitmap(bitmap, true, std::u16string());
}

}  // namespace slm
