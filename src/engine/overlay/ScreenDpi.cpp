/*
 * Keeps one process-wide set of screen resolution values, filled on first use or by an explicit
 * call and read by the scaling code.
 */
#include "engine/overlay/ScreenDpi.h"

#include <cmath>
#include <mutex>

#include "render/device/kxScreen.h"

namespace slm {
namespace {

TScreenDpi gScreenDpi;
std::once_flag gDpiRead;

void StoreDpi(int32_t horizontal, int32_t vertical) {
  TScreenDpi dpi;
  dpi.X = horizontal > 0 ? horizontal : 96;
  dpi.Y = vertical > 0 ? vertical : 96;
  dpi.YTo72 = dpi.Y / 72.0;
  dpi.From72 = 72.0 / dpi.Y;
  dpi.YTo96 = dpi.Y / 96.0;
  dpi.From96 = 96.0 / dpi.Y;
  gScreenDpi = dpi;
}

void ReadScreenDpi() {
  const TPoint dpi = kxscreen::GetScreen()->GetPixelsPerInch();
  StoreDpi(dpi.X, dpi.Y);
}

}  // namespace

void SetScreenDpi(int32_t horizontal, int32_t vertical) {
  // Spending the once-flag on an empty call keeps a later first ScreenDpi() from overwriting the
  // values set here with the screen's own.
  std::call_once(gDpiRead, [] {});
  StoreDpi(horizontal, vertical);
}

void InitScreenDpi() {
  std::call_once(gDpiRead, [] {});
  ReadScreenDpi();
}

const TScreenDpi& ScreenDpi() {
  std::call_once(gDpiRead, ReadScreenDpi);
  return gScreenDpi;
}

int16_t ScaleByScreenDpi(int16_t value) {
  return static_cast<int16_t>(std::nearbyint(value * static_cast<double>(ScreenDpi().Y) / 96.0));
}

}  // namespace slm
