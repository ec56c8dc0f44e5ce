/*
 * Draws greyscale masks, white inside and black outside, as an ellipse (shape 1) or a rounded
 * rectangle. ParsePresetMaskName turns a name into parameters, TMaskGenerator::Make gives each
 * pixel its distance from the shape's edge through MaskEdgeValue, and the picture is named by
 * BuildPresetMaskName.
 */
#include "slide/generated/MaskGenerator.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/generated/kvSlmTextParams.h"

namespace slm {

namespace {

// Two parabolas that meet at 0.5, flat at both ends, so the soft edge starts and finishes without
// a visible crease.
double Ease(double x) { return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }

std::u16string TrimLeading(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  return text.substr(i);
}

}  // namespace

void BuildPresetMaskName(const TPresetMaskParams& p, std::u16string& name) {
  name = std::u16string(kPresetMaskPrefix) + IntToStrW(p.Width) + u":" + IntToStrW(p.Height) + u":" +
         IntToStrW(p.Shape) + u":" + FloatToStrW(16, p.Softness) + u":" + FloatToStrW(16, p.CornerRadius);
}

void ParsePresetMaskName(const std::u16string& name, TPresetMaskParams& p) {
  const std::vector<std::u16string> f = SplitNameFields(name, 13, 5);
  auto field = [&](size_t i) { return i < f.size() ? TrimLeading(f[i]) : std::u16string(); };
  int32_t n = 0;
  double v = 0;
  p.Width = ParseNameInt(field(0), n) ? n : 512;
  p.Height = ParseNameInt(field(1), n) ? n : 512;
  CapGeneratedSize(p.Width, p.Height);
  p.Shape = ParseNameInt(field(2), n) && n == 1 ? 1 : 0;
  // Limited before the narrowing to float, so huge numbers in a name stay finite.
  p.Softness = ParseNameNumber(field(3), v) ? static_cast<float>(std::clamp(v, -1e6, 1e6)) : 0;
  p.CornerRadius = ParseNameNumber(field(4), v) ? static_cast<float>(std::clamp(v, -1e6, 1e6)) : 0;
}

bool SamePresetMaskParams(const TPresetMaskParams& a, const TPresetMaskParams& b) {
  // The corner radius does not count for an ellipse, because Make does not read it there.
  return a.Shape == b.Shape && a.Width == b.Width && a.Height == b.Height && a.Softness == b.Softness &&
         (a.Shape == 1 || a.CornerRadius == b.CornerRadius);
}

// Here d is the distance from the centre, r the outer edge and s the width of the soft band inside
// it. With s = 10, r = 50, d = 45 the fraction is 0.5, the eased value rounds to 128 and the
// result is 127.
uint8_t MaskEdgeValue(double s, double r, double d) {
  if (r - s > d) return 255;
  if (d > r) return 0;
  // Must precede the division by s below.
  if (!(s > 0)) return 255;
  const double g = std::nearbyint(Ease((s + d - r) / s) * 255);
  return static_cast<uint8_t>(255 - std::clamp(g, 0.0, 255.0));
}

TMaskGenerator::TMaskGenerator(TStopCheck stop) : mStop(std::move(stop)) {}

TImage* TMaskGenerator::Make(const TPresetMaskParams& params) {
  int32_t w = params.Width, h = params.Height;
  CapGeneratedSize(w, h);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatR8G8B8));
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  const int32_t m = std::min(w / 2, h / 2);
  auto put = [](TRgbColor* row, int32_t x, uint8_t v) { row[x] = TRgbColor{v, v, v}; };
  if (params.Shape == 1) {
    const double s = m * params.Softness / 100.0;
    for (int32_t y = 0; y < h; ++y) {
      TRgbColor* row = bitmap->Row24(y);
      for (int32_t x = 0; x < w; ++x) {
        // Stretching the vertical distance by w / h lets the ellipse be tested as a circle of
        // radius cx. For 200 x 100, row 0 lies 49.5 above the centre and counts as 99.
        const double dy = (y - cy) * w / h;
        put(row, x, MaskEdgeValue(s, cx, std::sqrt((x - cx) * (x - cx) + dy * dy)));
      }
      if (mStop && mStop()) break;
    }
  } else {
    const int32_t c = static_cast<int32_t>(std::clamp(std::trunc(m * params.CornerRadius / 100.0), 0.0, double(m)));
    // The added 1 leaves a one-pixel band at softness 0. With c = 10 and softness 50, s is 6.
    const double s = c * params.Softness / 100.0 + 1;
    for (int32_t y = 0; y < h; ++y) {
      TRgbColor* row = bitmap->Row24(y);
      const bool bandY = y < c || y >= h - c;
      for (int32_t x = 0; x < w; ++x) {
        const bool bandX = x < c || x >= w - c;
        uint8_t v = 255;
        if (bandX && bandY) {
          // Centre of the nearest corner's circle. Side bands measure from the middle of the
          // picture, yet both lose value equally per pixel from the border, so corners and sides
          // join.
          const double ox = x < c ? c : w - c - 1, oy = y < c ? c : h - c - 1;
          v = MaskEdgeValue(s, c, std::hypot(x - ox, y - oy));
        } else if (bandY) {
          v = MaskEdgeValue(s, cy, std::fabs(y - cy));
        } else if (bandX) {
          v = MaskEdgeValue(s, cx, std::fabs(x - cx));
        }
        put(row, x, v);
      }
      // After a stop the rows drawn so far are still returned as a named picture.
      if (mStop && mStop()) break;
    }
  }
  TPresetMaskParams named = params;
  // The name carries the capped size, so it describes the bitmap really made.
  named.Width = w;
  named.Height = h;
  std::u16string name;
  BuildPresetMaskName(named, name);
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

}  // namespace slm
