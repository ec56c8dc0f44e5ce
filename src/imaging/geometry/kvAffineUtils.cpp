/*
 * Supports drawing of transformed images: it turns an affine frame into four edges, finds the
 * pixels each row or band touches, converts to 16.16 fixed point and makes resized image copies.
 * InitAffineQuad has to succeed before the span functions are used, since they read the edges and
 * bounds it fills in. Edge limits are half-open, with the maximum one past the last pixel, while
 * the spans handed out include their right end. The resizing part is separate and relies on mip
 * levels and StretchBilinear.
 */
#include "imaging/geometry/kvAffineUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "imaging/geometry/SysBilinearUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// --- quads ------------------------------------------------------------------------------------

namespace {

// Floor and ceiling of a float as 32-bit integers, saturating far outside the range.
int32_t FloorInt(double value) {
  // The negated comparison also catches NaN, which yields the minimum. The range must be checked
  // before the cast, because converting an out-of-range double to an integer is undefined.
  const double f = std::floor(value);
  if (!(f > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (f >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

int32_t CeilInt(double value) {
  const double c = std::ceil(value);
  if (!(c > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (c >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(c);
}

}  // namespace

// Stores the upper end as the starting point, whichever order the points come in; the slope is the
// same both ways. From (2, 1) to (6, 9) InvSlope is 4 / 8 = 0.5, with rows 1 to 9 and columns 2 to
// 6. A level edge gets slope 0 to avoid dividing by zero.
void MakeEdge(TEdge& edge, const TFloatPoint& p1, const TFloatPoint& p2) {
  const TFloatPoint& upper = p1.Y < p2.Y ? p1 : p2;
  const TFloatPoint& lower = p1.Y < p2.Y ? p2 : p1;
  edge.X0 = upper.X;
  edge.Y0 = upper.Y;
  edge.InvSlope = p1.Y == p2.Y ? 0.0f : (p2.X - p1.X) / (p2.Y - p1.Y);
  edge.MinY = FloorInt(upper.Y);
  edge.MaxY = CeilInt(lower.Y);
  edge.MinX = FloorInt(std::min(p1.X, p2.X));
  edge.MaxX = CeilInt(std::max(p1.X, p2.X));
}

bool InitAffineQuad(TAffineQuad& quad, int32_t width, int32_t height, const TFloatPoint& origin,
                    const TFloatPoint& axisX, const TFloatPoint& axisY) {
  quad.Width = width;
  quad.Height = height;
  // On failure the width, height and possibly the frame have changed, but edges and bounds have
  // not, so the quad must not be used for spans.
  if (!InitAffineFrame2D(quad.Frame, origin, axisX, axisY)) return false;
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The corners run around the outline, so each neighbouring pair is a side and the modulo closes
  // the shape.
  const TFloatPoint corners[4] = {
      AffineFrame2DToWorld(quad.Frame, {0, 0}), AffineFrame2DToWorld(quad.Frame, {w, 0}),
      AffineFrame2DToWorld(quad.Frame, {w, h}), AffineFrame2DToWorld(quad.Frame, {0, h})};
  for (int i = 0; i < 4; ++i) MakeEdge(quad.Edges[i], corners[i], corners[(i + 1) % 4]);
  TRect box{quad.Edges[0].MinX, quad.Edges[0].MinY, quad.Edges[0].MaxX, quad.Edges[0].MaxY};
  for (int i = 1; i < 4; ++i) {
    box.Left = std::min(box.Left, quad.Edges[i].MinX);
    box.Top = std::min(box.Top, quad.Edges[i].MinY);
    box.Right = std::max(box.Right, quad.Edges[i].MaxX);
    box.Bottom = std::max(box.Bottom, quad.Edges[i].MaxY);
  }
  quad.Bounds = box;
  return true;
}

// Gives the columns the edge crosses between y0 and y1, y1 excluded. For the edge from (2, 1) to
// (6, 9), row 3 runs from x = 3 to 3.5, so left and right are both 3.
bool EdgeSpan(const TEdge& edge, int32_t y0, int32_t y1, int32_t& left, int32_t& right) {
  if (y0 >= edge.MaxY || edge.MinY >= y1) return false;
  const float xa = edge.X0 + (static_cast<float>(y0) - edge.Y0) * edge.InvSlope;
  const float xb = edge.X0 + (static_cast<float>(y1) - edge.Y0) * edge.InvSlope;
  // The line is extended past its ends when the band is only partly covered, so the result is cut
  // back to the edge's own columns.
  left = std::max(edge.MinX, FloorInt(std::min(xa, xb)));
  right = std::min(edge.MaxX - 1, CeilInt(std::max(xa, xb)) - 1);
  return true;
}

// Joins the spans of all edges that meet the band. One edge alone may give right < left: for an
// upright rectangle from 0 to 10 the sides yield 0..-1 and 10..9, and together 0..9. The outputs
// are written only when some edge was found.
bool QuadBandSpan(const TAffineQuad& quad, int32_t y0, int32_t y1, int32_t& left, int32_t& right) {
  if (y1 <= quad.Bounds.Top || y0 >= quad.Bounds.Bottom) return false;
  bool found = false;
  for (const TEdge& edge : quad.Edges) {
    int32_t l = 0, r = 0;
    if (!EdgeSpan(edge, y0, y1, l, r)) continue;
    if (!found) {
      left = l;
      right = r;
      found = true;
    } else {
      left = std::min(left, l);
      right = std::max(right, r);
    }
  }
  // A band inside the bounds should always meet an edge, so finding none is reported instead of
  // being treated as an empty row.
  if (!found)
    SLM_REPORT_FAILURE("Line not Found for interval: " + std::to_string(y0) + " - " + std::to_string(y1));
  return found;
}

bool QuadRowSpan(const TAffineQuad& quad, int32_t y, int32_t& left, int32_t& right) {
  return QuadBandSpan(quad, y, y + 1, left, right);
}

// --- 16.16 fixed point ------------------------------------------------------------------------

float FixedToFloat(int32_t value) { return static_cast<float>(value / 65536.0); }

int32_t FloatToFixed(float value) {
  // Subtracting 0.5 first makes fractions cut downward: 0.1 gives 6553.6 - 0.5 = 6553.1 and so
  // 6553, where plain rounding would give 6554. Out-of-range values saturate and NaN becomes the
  // minimum.
  const double r = std::nearbyint(double(value) * 65536.0 - 0.5);
  if (!(r > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

TFixedPoint PointToFixed(const TFloatPoint& point) { return TFixedPoint{FloatToFixed(point.X), FloatToFixed(point.Y)}; }

// --- resized images ---------------------------------------------------------------------------

TImage* ResizeImage(TImage* image, int32_t width, int32_t height, bool releaseSource) {
  // The same object comes back only when the caller gives it up; otherwise an equal size still
  // produces a new image.
  if (releaseSource && image->Width() == width && image->Height() == height) return image;
  const int32_t level = MipLevelForSize(image->Size(), width, height);
  TPixelFormat* format = image->PixelFormat();
  // StretchBilinear accepts just these depths and needs one format object on both sides, so other
  // formats are replaced before the level and the target are created.
  if (format == nullptr || (format->BitsPerPixel() != 8 && format->BitsPerPixel() != 24 &&
                            format->BitsPerPixel() != 32)) {
    format = format != nullptr && format->HasAlpha() ? FormatA8R8G8B8 : FormatR8G8B8;
  }
  TBitmap* source = image->Store()->GetMipLevel(level, format, TSysBitmap::Class());
  TDirectBitmap* target = New<TDirectBitmap>(width, height, format);
  try {
    StretchBilinear(target, source);
  } catch (...) {
    // After a throw only the new bitmap is released; the image stays with the caller even when
    // releaseSource is set.
    target->Free();
    throw;
  }
  if (releaseSource) image->Free();
  return ImageFromBitmap(target, true, u"");
}

TImage* ScaleImage(TImage* image, bool releaseSource, double factor) {
  if (releaseSource && std::fabs(factor) <= 0.0001) return image;
  const double w = std::nearbyint(image->Width() * factor);
  const double h = std::nearbyint(image->Height() * factor);
  // Written as a negation so that NaN fails as well. It also keeps the casts below in range, and a
  // side that rounds to 0, such as 40 * 0.01 = 0.4, gives no image.
  if (!(w >= 1 && h >= 1 && w <= 2147483647.0 && h <= 2147483647.0)) {
    if (releaseSource) image->Free();
    return nullptr;
  }
  return ResizeImage(image, static_cast<int32_t>(w), static_cast<int32_t>(h), releaseSource);
}

}  // namespace slm
