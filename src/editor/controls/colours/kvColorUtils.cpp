/*
 * Converts colours between RGB and the two hue-based models. Both directions share one core:
 * RGB2Hue supplies hue and chroma for the forward conversions, and ChromaToRGB turns hue, chroma
 * and an offset back into channels.
 */
#include "editor/controls/colours/kvColorUtils.h"

#include <algorithm>
#include <cmath>

namespace slm {

namespace {

// Chroma c and offset m to channels, the hue choosing the sixth of the circle.
bool ChromaToRGB(double hue, double chroma, double m, TRgbColor& colour) {
  if (hue >= 360) hue = 0;
  double x = 0;
  if (hue >= 0) {
    const double h = hue / 60;
    // The middle channel, rising and falling once per 120 degrees: hue 90 gives h = 1.5 and x =
    // chroma / 2, so red is half of green before the offset.
    x = chroma * (1 - std::fabs(h - 2 * std::trunc(h / 2) - 1));
  }
  double r = 0, g = 0, b = 0;
  // Without a hue all three components stay 0, so each channel becomes the offset m alone.
  if (hue < 0) {
  } else if (hue < 60) {
    r = chroma, g = x;
  } else if (hue < 120) {
    r = x, g = chroma;
  } else if (hue < 180) {
    g = chroma, b = x;
  } else if (hue < 240) {
    g = x, b = chroma;
  } else if (hue < 300) {
    r = x, b = chroma;
  } else {
    r = chroma, b = x;
  }
  // nearbyint rounds half to even under the default rounding mode.
  auto channel = [m](double component) {
    return static_cast<uint8_t>(std::clamp(std::nearbyint((component + m) * 255), 0.0, 255.0));
  };
  colour = MakeRGB24(channel(r), channel(g), channel(b));
  return hue >= 0;
}

}  // namespace

double RGB2Hue(TArgbColor colour, double& chroma) {
  const int32_t r = RedOf(colour), g = GreenOf(colour), b = BlueOf(colour);
  const int32_t max = std::max({r, g, b});
  const int32_t min = std::min({r, g, b});
  chroma = (max - min) / 255.0;
  // Compared as integers, so a grey is found exactly and the divisions by chroma below never meet
  // 0.
  if (max == min) return -1;
  const double rf = r / 255.0, gf = g / 255.0, bf = b / 255.0;
  if (r == max) {
    const double h = (gf - bf) / chroma;
    double hue = (h - 6 * std::trunc(h / 6)) * 60;
    // Reds leaning to blue come out negative: 255, 0, 128 gives about -30, which becomes 330.
    if (hue < 0) hue += 360;
    return hue;
  }
  if (g == max) return ((bf - rf) / chroma + 2) * 60;
  return ((rf - gf) / chroma + 4) * 60;
}

void RGB2HSL(TArgbColor colour, double& hue, double& saturation, double& lightness) {
  double chroma = 0;
  hue = RGB2Hue(colour, chroma);
  const int32_t max = std::max({RedOf(colour), GreenOf(colour), BlueOf(colour)});
  const int32_t min = std::min({RedOf(colour), GreenOf(colour), BlueOf(colour)});
  lightness = (max + min) / 255.0 * 0.5;
  // A chroma above 0 means lightness is neither 0 nor 1, so neither divisor below can be 0.
  if (chroma == 0)
    saturation = 0;
  else if (lightness <= 0.5)
    saturation = chroma / (2 * lightness);
  else
    saturation = chroma / ((1 - lightness) * 2);
}

void RGB2HSV(TArgbColor colour, double& hue, double& saturation, double& value) {
  double chroma = 0;
  hue = RGB2Hue(colour, chroma);
  value = std::max({RedOf(colour), GreenOf(colour), BlueOf(colour)}) / 255.0;
  saturation = chroma == 0 ? 0 : chroma / value;
}

bool HSL2RGB(double hue, double saturation, double lightness, TRgbColor& colour) {
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  // Chroma is widest at lightness 0.5. For lightness 0.75 and saturation 1 it is 0.5 with offset
  // 0.5, so channels span 0.5 to 1.
  return ChromaToRGB(hue, chroma, lightness - chroma / 2, colour);
}

bool HSV2RGB(double hue, double saturation, double value, TRgbColor& colour) {
  const double chroma = value * saturation;
  return ChromaToRGB(hue, chroma, value - chroma, colour);
}

}  // namespace slm
