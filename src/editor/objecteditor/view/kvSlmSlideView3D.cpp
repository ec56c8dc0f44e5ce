#include "editor/objecteditor/view/kvSlmSlideView3D.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "editor/objecteditor/geometry/kvExpValueUtils.h"
#include "foundation/core/kxRounding.h"

namespace slm {

namespace {

constexpr double kMinScalePercent = 5;
constexpr double kMaxScalePercent = 10000;

}  // namespace

std::u16string FormatScalePercent(double value) {
  // A NaN reads as the smallest zoom rather than as an undefined conversion.
  if (!(value >= kMinScalePercent)) value = kMinScalePercent;
  value = std::min(value, kMaxScalePercent);
  std::u16string text = FormatFixed(RoundHalfEven(value * 100), 0, u'.');
  text.insert(text.size() - 2, 1, u',');
  while (text.back() == u'0') text.pop_back();
  if (text.back() == u',') text.pop_back();
  return text;
}

double ParseScalePercent(const std::u16string& text) {
  std::u16string number = text;
  if (!number.empty() && number.back() == u'%') number.pop_back();
  // Only the first comma is a separator: "1,5,0" is no number.
  const size_t comma = number.find(u',');
  if (comma != std::u16string::npos) number[comma] = u'.';
  double value = 0;
  if (number.find(u',') != std::u16string::npos || !ParseLocalNumber(number, value) || value < 0.00001) return 0;
  return std::clamp(value, kMinScalePercent, kMaxScalePercent);
}

}  // namespace slm
