// The BMP file reader as the image loader for ".bmp" and ".dib" files (registered at start-up).
#pragma once
#include <string>

#include "imaging/pixels/kvImage.h"

namespace slm {

// Reads the stream with ReadBmpFile and wraps the bitmap in a TWrapperBitmapStore (through a
// TSysDirectWrapper that owns it); releases a stream handed over. Nil, with the position restored,
// for anything it cannot read, exceptions included.
TBitmapStore* OpenBmpStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData);

}  // namespace slm
