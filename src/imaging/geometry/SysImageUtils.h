// Pictures drawn into boxes: a picture stretched into a rectangle of a 24- or 32-bit bitmap from a
// smaller mip level when it is much larger (so that bilinear interpolation never reduces more than
// 2:1), the largest size of a shape that fits a box, and scaled copies of pictures that keep their
// aspect ratio.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

class TDirectBitmap;
class TImage;

// Level n with mip levels allowed: the number of times the source rectangle's sides can both be
// halved while both are at least twice the target rectangle's sides.
int32_t MipLevelForRects(const TRect& targetRect, const TRect& sourceRect);

// Draws the source rectangle of the image into the target rectangle of a 32-bit (respectively
// 24-bit, asserted) bitmap: the level is taken in the target's pixel format, the source rectangle
// scaled to the level and both rectangles clipped to their bitmaps.
void DrawImageRect32(TDirectBitmap* target, TImage* image, const TRect& targetRect, bool useMipLevels,
                     const TRect& sourceRect);
void DrawImageRect24(TDirectBitmap* target, TImage* image, const TRect& targetRect, bool useMipLevels,
                     const TRect& sourceRect);

// The largest size of the width:height shape within the box (rounded, halves to even); (0, 0) for
// a shape without area.
void FitSizeInBox(int32_t width, int32_t height, int32_t boxWidth, TPoint& size, int32_t boxHeight);

// A copy of the image fitted into the box, or nil (no image, or a box without area). A box that
// matches the image gives the image itself when taken over, else a clone; with noEnlarging a
// picture smaller than the fitted size in both directions keeps its own size. The result is
// "A8R8G8B8" when the image has alpha, else "R8G8B8". A taken-over image is released.
TImage* ScaleImageToBox(TImage* image, bool takeOver, int32_t boxWidth, const std::u16string& name, bool noEnlarging,
                        int32_t boxHeight);

}  // namespace slm
