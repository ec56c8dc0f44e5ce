// The objects editor's 3D slide view: the text form of its zoom percentage.
#pragma once
#include <string>

namespace slm {

// value held to 5 .. 10000, written with up to two decimals after a "," and no trailing zeros:
// 150 gives "150", 12.5 gives "12,5".
std::u16string FormatScalePercent(double value);
// A typed zoom: one trailing "%" dropped, the first "," read as the decimal point. No number, or
// a value below 0.00001, gives 0; otherwise the value held to 5 .. 10000.
double ParseScalePercent(const std::u16string& text);

}  // namespace slm
