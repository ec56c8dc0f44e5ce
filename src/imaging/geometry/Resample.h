// Scaling one 8-bit channel (a drop shadow's alpha mask) with a reconstruction filter, in two
// separable passes through a 16-bit intermediate, keeping only non-zero weights. Filter values are
// computed in single precision.
#pragma once
#include <cstdint>

#include "foundation/core/kxExceptions.h"

namespace slm {

class TSysBitmap;

// A reconstruction filter: its value at x (0 beyond the support).
using TFilterProc = float (*)(float x);

float BoxFilter(float x);       // support 0.5
float TriangleFilter(float x);  // support 1
float HermiteFilter(float x);   // support 1
float BellFilter(float x);      // support 1.5
float SplineFilter(float x);    // "B-Spline", support 2
float Lanczos3Filter(float x);  // support 3
float MitchellFilter(float x);  // support 2

struct TResampleFilter {
  const char* Name;
  TFilterProc Filter;
  float Support;
};
constexpr int32_t kResampleFilterCount = 7;
// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell", in this order.
extern const TResampleFilter ResampleFilters[kResampleFilterCount];

// Asked once per column or row with the callback object; setting cancel stops the work (the
// target keeps what was written).
using TResampleCancelProc = void (*)(void* object, bool& cancel);

// A source of one pixel or less in either direction.
class EResampleError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

// Scales an 8-bit single-channel bitmap into another of the caller's size; the scale applies to
// both axes (target column j is centred on source column j / scale). levelTable, when given, holds
// 4096 bytes that the 16-bit results are mapped through. A source of 1 pixel or less in width or
// height raises EResampleError "Source bitmap too small"; bitmaps of more than one byte per pixel
// fail assertions. Source positions beyond an edge are mirrored, and clamped where the window is
// wider than the source.
void ResampleChannel(TSysBitmap* source, TSysBitmap* target, TFilterProc filter, TResampleCancelProc cancel,
                     void* callbackObject, const uint8_t* levelTable, float scale, float support);

}  // namespace slm
