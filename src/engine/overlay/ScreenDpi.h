// The screen's dots per inch and the factors derived from them; the editor's windows scale their
// design sizes by the vertical factor, the navigation bars their pictures.
#pragma once
#include <cstdint>

namespace slm {

struct TScreenDpi {
  int32_t X = 96;
  int32_t Y = 96;
  double YTo72 = 96.0 / 72;  // vertical / 72
  double From72 = 72.0 / 96;  // 72 / vertical
  double YTo96 = 1;           // vertical / 96
  double From96 = 1;          // 96 / vertical
};

// Reads the primary screen's dots per inch (96 when the display does not say).
void InitScreenDpi();
// Sets them directly (a display that reports none, tests); values below 1 count as 96.
void SetScreenDpi(int32_t horizontal, int32_t vertical);
// The values of the last InitScreenDpi or SetScreenDpi; InitScreenDpi runs on first use.
const TScreenDpi& ScreenDpi();
// round(value * vertical / 96), halves to even.
int16_t ScaleByScreenDpi(int16_t value);

}  // namespace slm
