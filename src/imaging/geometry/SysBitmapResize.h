// Bilinear stretching of a rectangle of one bitmap onto a rectangle of another with 16-bit
// fractions. The first and the last target pixel of the rectangle sit on the first and the last
// source pixel of its rectangle; target pixels outside the target bitmap are skipped without
// moving the others.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TSysBitmap;
class TDibBitmap;

// Two "R8G8B8" TSysBitmap objects (asserted).
void StretchBitmap24Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect, const TRect& sourceRect);
// Two "A8R8G8B8" TSysBitmap objects (asserted); alpha is interpolated like the colours.
void StretchBitmap32Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect, const TRect& sourceRect);
// An "A8R8G8B8" source onto an "A8R8G8B8" DIB; a result whose alpha is 0 becomes the transparent
// colour.
void StretchToDibBilinear(TDibBitmap* target, TSysBitmap* source, const TRect& targetRect, TArgbColor transparent,
                          const TRect& sourceRect);
// An "A8R8G8B8" source blended over an "R8G8B8" target: alpha 255 copies, otherwise each target
// channel t moves toward the result s as t + trunc((s - t) * alpha / 256).
void StretchBlendOver24Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect,
                                const TRect& sourceRect);

}  // namespace slm
