// An exponential scale between slider positions 0..range and values minValue..maxValue: small
// values get most of the slider's travel.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

struct TExpValueScale {
  // range > 0.0000001, |k| > 0.0000001 and |maxValue - minValue| > 0.0000001 (assertions);
  // decimal counts 1 and 7.
  void Init(double range, double maxValue, double minValue, double k);
  // Position 0 gives minValue, position range gives maxValue.
  double ToValue(double position) const;
  double ToPosition(double value) const;
  void SetDecimals(int32_t positionDecimals, int32_t valueDecimals);
  // A position text ("." or "," as separator; 0 when no number) to its value, written with the
  // position decimal count and the interface's decimal separator.
  void PositionTextToValueText(const std::u16string& text, std::u16string& out) const;
  // A value text (minValue when no number) to its position, written with the value decimal count
  // and ".". The crossed decimal counts are the control's long-standing behaviour.
  void ValueTextToPositionText(const std::u16string& text, std::u16string& out) const;

  double MinValue = 0;
  double ValueFactor = 0;     // (max - min) / (e^k - 1)
  double PositionFactor = 0;  // (e^k - 1) / (max - min)
  double KPerRange = 0;       // k / range
  double RangePerK = 0;       // range / k
  int32_t PositionDecimals = 1;
  int32_t ValueDecimals = 7;
};

// A decimal number with "." or "," as its separator, blanks around it allowed; false when the
// text is no number.
bool ParseLocalNumber(const std::u16string& text, double& value);
// value with exactly decimals digits after the separator.
std::u16string FormatFixed(double value, int32_t decimals, char16_t separator);

}  // namespace slm
