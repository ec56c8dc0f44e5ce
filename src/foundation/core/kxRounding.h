// Rounding as the stored formats expect it.
#pragma once
#include <cmath>
#include <cstdint>

namespace slm {

// The nearest integer, halves to even (the rounding of stored times, placements and scaled sizes;
// the current rounding mode is the default one).
inline int32_t RoundHalfEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace slm
