/*
 * Works out which part of a picture or video frame is shown and how wide its border is. The steps
 * build on each other: aspect fit, zoom, pan, border width, crop, then clipping to the content.
 * Horizontal values are stretched by the pixel aspect until the crop is done, then divided back
 * into content pixels.
 */
#include "slide/objects/kvSlmBorderParams.h"

#include <algorithm>
#include <cmath>

namespace slm {

bool SameBorderParams(const TBorderParams& a, const TBorderParams& b) {
  // Floats compare exactly, so a NaN zoom or pan makes a record differ even from itself.
  return a.BorderWidth == b.BorderWidth && SameColor32(a.BorderColor, b.BorderColor, false) && a.Crop == b.Crop &&
         a.BorderEnabled == b.BorderEnabled && a.CropEnabled == b.CropEnabled && a.AspectEnabled == b.AspectEnabled &&
         a.Aspect == b.Aspect && a.Zoom == b.Zoom && a.PanX == b.PanX && a.PanY == b.PanY;
}

namespace {
// Pan limited to -100..100; a value that is no number counts as -100.
double LimitPan(float pan) { return std::isnan(pan) ? -100.0 : std::clamp(static_cast<double>(pan), -100.0, 100.0); }

// Widens a side narrower than 0.001 to one pixel (leftwards near the far edge), then clips.
void FitSide(double& lo, double& hi, double extent) {
  // Crops of 60 percent on both sides of a 100 wide content give 60 and 40, which become 60 and
  // 61. At the far edge 100 and 100 become 99 and 100, since widening rightwards would be clipped
  // away again.
  if (hi - lo < 0.001) {
    if (std::fabs(extent - hi) <= 1.01) {
      lo = hi - 1;
    } else {
      hi = lo + 1;
    }
  }
  lo = std::max(lo, 0.0);
  hi = std::min(hi, extent);
}
}  // namespace

void ComputeFramePlacement(const TBorderParams& params, const TPoint& contentSize, float& borderWidth,
                           TFloatRect& visible, double pixelAspect) {
  const double w = contentSize.X;
  const double h = contentSize.Y;
  borderWidth = 0;
  // The whole content is the answer for each early return below.
  visible = TFloatRect{0, 0, static_cast<float>(std::max(w, 0.0)), static_cast<float>(std::max(h, 0.0))};
  if (w <= 0 || h <= 0) return;
  const double a = pixelAspect <= 0.001 || std::isnan(pixelAspect) ? 1.0 : pixelAspect;
  const double p = w * a;
  double left = 0, top = 0, right = p, bottom = h;
  if (params.AspectEnabled) {
    const double b = p / h;
    const double aspect = params.Aspect <= 0.001 || std::isnan(params.Aspect) ? b : params.Aspect;
    // A 1600 x 900 content with aspect 1 keeps the full height and shows 350 to 1250 across; with
    // aspect 2 it keeps the full width and shows 50 to 850 down.
    if (aspect > b) {
      const double d = p / aspect;
      top = (h - d) / 2;
      bottom = (h + d) / 2;
    } else {
      const double d = aspect * h;
      left = (p - d) / 2;
      right = (p + d) / 2;
    }
    const double zoom = params.Zoom < 0.001 || params.Zoom > 100 || std::isnan(params.Zoom) ? 100.0 : params.Zoom;
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double zw = (right - left) * zoom / 100, zh = (bottom - top) * zoom / 100;
    left = cx - zw / 2;
    right = cx + zw / 2;
    top = cy - zh / 2;
    bottom = cy + zh / 2;
    // Pan moves within the free space, so 100 touches the edge: a 450 wide area in 1600 moves by
    // 575, from 575..1025 to 1150..1600.
    const double dx = (p - zw) / 2 * LimitPan(params.PanX) / 100;
    const double dy = (h - zh) / 2 * LimitPan(params.PanY) / 100;
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Taken before the crop, so cropping leaves the border width alone: 1.5 percent of a 450 high
  // area is 6.75.
  if (params.BorderEnabled) borderWidth = static_cast<float>((bottom - top) * params.BorderWidth / 100);
  if (params.CropEnabled) {
    // Both sides are measured against the uncropped extent, so the order of the cuts does not
    // matter.
    const double zw = right - left, zh = bottom - top;
    left += zw * params.Crop.Left / 100;
    right -= zw * params.Crop.Right / 100;
    top += zh * params.Crop.Top / 100;
    bottom -= zh * params.Crop.Bottom / 100;
  }
  left /= a;
  right /= a;
  FitSide(left, right, w);
  FitSide(top, bottom, h);
  // The negated form also catches NaN, for instance from a crop value; the border width set above
  // stays.
  if (!(right > left) || !(bottom > top)) return;  // nothing remains: the whole content
  visible = TFloatRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                       static_cast<float>(bottom)};
}

}  // namespace slm
