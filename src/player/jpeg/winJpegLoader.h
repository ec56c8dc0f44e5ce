// The player's JPEG loader: the imaging library's JPEG store with the player's settings (best
// quality, no block smoothing) whose level loader passes decoding errors (EJPEG) to its caller
// instead of giving no bitmap. Levels 0 to 3 are decoded at 1/1 to 1/8; grayscale pictures are
// quantised to 236 grey levels and widened to 24 bits through the palette.
#pragma once
#include <string>

#include "imaging/pixels/kvImage.h"

namespace slm {

class TStream;

namespace winjpeg {

// The loader function: a store of the picture from the stream's position, or nil (the position
// restored) when the bytes are no JPEG.
TBitmapStore* OpenPlayerJpegStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                  TLevelProcessorFactory factory, void* factoryData);

// Puts the player's loader in the place of the imaging library's for ".jpg", ".jpeg", ".jpe" and
// ".jfif" (registering it there when that loader is absent); the colour-profile reader of those
// extensions is the imaging library's already. Start-up, main thread.
void InstallPlayerJpegLoader();

}  // namespace winjpeg
}  // namespace slm
