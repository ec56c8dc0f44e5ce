// Fitted thumbnails of pictures in device-independent bitmaps, for picture views and image panels.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TFastDIB;
class TImage;

// The size of a source fitted into the box (round to nearest, halves to even).
TPoint FitSize(int32_t sourceWidth, int32_t sourceHeight, int32_t boxWidth, int32_t boxHeight);

// A thumbnail of the image fitted into width x height (both at least 1, asserted), nil for no image
// or when its level cannot be had. Pictures without alpha, or with force opaque, become 24-bit DIBs
// drawn by the bilinear drawer (a picture with alpha over the background colour); others 32-bit DIBs
// whose transparent pixels take the background colour with alpha 0. With no enlarging a level
// smaller than the fitted size in both directions keeps its own size.
TFastDIB* MakeThumbnail(TImage* image, int32_t width, int32_t height, bool forceOpaque, bool noEnlarging,
                        TArgbColor background);
// The same for a picture file (LoadImageFile); nil when it cannot be loaded.
TFastDIB* MakeThumbnailFromFile(const std::u16string& fileName, int32_t width, int32_t height, bool forceOpaque,
                                bool noEnlarging, TArgbColor background);

}  // namespace slm
