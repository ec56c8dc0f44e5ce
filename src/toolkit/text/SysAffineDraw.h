// Drawing a bitmap through an affine mapping (rotation, scale, shear, translation) into a 24-bit or
// 32-bit target, sampled by nearest neighbour or bilinearly in 16.16 fixed point.
//
// Each target row that the mapped quad covers is walked from its left end; the first pixel whose
// source position lies inside the source starts a span kernel (one per source format and opacity
// case) that runs until it would step outside. Bilinear drivers send the outermost source row and
// column (where a neighbour is missing) through a clamped edge sampler, so border pixels repeat.
// Pixels are blue, green, red(, alpha). A 32-bit target is a premultiplied canvas.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"
#include "imaging/geometry/kvAffineUtils.h"

namespace slm {

class TSysBitmap;

// The context every span kernel shares.
struct TAffineSpan {
  int32_t StepX = 0;  // source change for one target pixel to the right, 16.16
  int32_t StepY = 0;
  const uint8_t* const* Rows = nullptr;  // source row pointers
  int32_t LimitX = 0;  // source width and height (nearest) or width - 1 and height - 1 (bilinear)
  int32_t LimitY = 0;
  int32_t Opacity = 255;
};

// (span, target pixel, start source x and y in 16.16, count) -> pixels processed. The first pixel is
// always processed; the kernel stops after count pixels or when the next source position leaves
// [0, limit) on either axis.
using TAffineKernel = int32_t (*)(const TAffineSpan& span, uint8_t* target, int32_t sx, int32_t sy,
                                  int32_t count);

// The quad maps the source rectangle (0, 0, quad width, quad height) into the target. Opacity 0 or
// less draws nothing, above 255 counts as 255. Drawing is clipped to clip and to the target.
// Asserted: the target's bit depth (24 or 32 as named), a 24- or 32-bit source of at least the quad's
// size and at most 32767 pixels a side (the reach of 16.16 coordinates).
void DrawAffineNearest24(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                         const TRect& clip);
void DrawAffineBilinear24(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                          const TRect& clip);
void DrawAffineBilinear32(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                          const TRect& clip);

}  // namespace slm
