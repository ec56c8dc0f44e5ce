/*
 * Converts between slider positions and values along an exponential curve, as numbers and as the
 * texts shown for them. Init must run first, since it computes the factors both directions use;
 * the text methods parse, convert and format with the helpers at the end.
 */
#include "editor/objecteditor/geometry/kvExpValueUtils.h"

#include <charconv>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "foundation/locale/kvLocal.h"

namespace slm {

namespace {

constexpr double kMinSpan = 0.0000001;

}  // namespace

void TExpValueScale::Init(double range, double maxValue, double minValue, double k) {
  SLM_ASSERT(range > kMinSpan, "Exponential scale with an empty range");
  SLM_ASSERT(std::fabs(k) > kMinSpan, "Exponential scale with a zero exponent");
  SLM_ASSERT(std::fabs(maxValue - minValue) > kMinSpan, "Exponential scale with equal bounds");
  // expm1 here and log1p in ToPosition stay exact for small exponents, where e^k - 1 would lose
  // digits.
  const double ek = std::expm1(k);
  MinValue = minValue;
  ValueFactor = (maxValue - minValue) / ek;
  PositionFactor = ek / (maxValue - minValue);
  KPerRange = k / range;
  RangePerK = range / k;
  // Init resets both counts, so SetDecimals has to come after it.
  PositionDecimals = 1;
  ValueDecimals = 7;
}

// With range 100, values 0 .. 100 and k = 2, position 50 gives (e - 1) / (e^2 - 1) * 100, about
// 26.9. Positions outside the range are not clamped.
double TExpValueScale::ToValue(double position) const { return std::expm1(position * KPerRange) * ValueFactor + MinValue; }

// Undoes ToValue. The product inside log1p must stay above -1, which values between the two bounds
// ensure.
double TExpValueScale::ToPosition(double value) const { return std::log1p((value - MinValue) * PositionFactor) * RangePerK; }

void TExpValueScale::SetDecimals(int32_t positionDecimals, int32_t valueDecimals) {
  PositionDecimals = positionDecimals;
  ValueDecimals = valueDecimals;
}

void TExpValueScale::PositionTextToValueText(const std::u16string& text, std::u16string& out) const {
  double position = 0;
  if (!ParseLocalNumber(text, position)) position = 0;
  out = FormatFixed(ToValue(position), PositionDecimals, LocalFormats().DecimalSeparator);
}

void TExpValueScale::ValueTextToPositionText(const std::u16string& text, std::u16string& out) const {
  double value = MinValue;
  if (!ParseLocalNumber(text, value)) value = MinValue;
  out = FormatFixed(ToPosition(value), ValueDecimals, u'.');
}

// Leaves value untouched on failure.
bool ParseLocalNumber(const std::u16string& text, double& value) {
  std::string bytes;
  for (char16_t c : text) {
    if (c > 0x7F) return false;
    // Both separators become a point, so "1,5" is 1.5, while "1.234,5" turns into "1.234.5" and is
    // refused.
    bytes.push_back(c == u',' ? '.' : static_cast<char>(c));
  }
  const size_t first = bytes.find_first_not_of(" \t");
  const size_t last = bytes.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  const char* begin = bytes.data() + first;
  const char* end = bytes.data() + last + 1;
  // from_chars takes no leading plus sign, so it is skipped here.
  if (*begin == '+') ++begin;
  double parsed = 0;
  const auto result = std::from_chars(begin, end, parsed);
  // The whole text must be used up, which refuses "12px"; isfinite refuses "inf" and "nan", which
  // from_chars reads.
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::u16string FormatFixed(double value, int32_t decimals, char16_t separator) {
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  std::u16string out;
  // A number too long for the buffer gives an empty text.
  if (result.ec != std::errc()) return out;
  for (const char* c = buffer; c != result.ptr; ++c) out.push_back(*c == '.' ? separator : static_cast<char16_t>(*c));
  return out;
}

}  // namespace slm
