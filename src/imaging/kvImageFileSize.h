// The pixel size of a picture file, read cheaply from its header and chosen by its extension.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TStream;

// Width and height as 16-bit values (the low halves of larger sizes); 0 x 0 when the file does not
// exist, its type is not one of ".jpg", ".jpeg", ".jpe", ".png", ".gif", ".bmp", or reading fails.
// The image container (".kvgfx") is read by its own unit's header reader, which this build does
// not have yet: it reports 0 x 0.
void GetImageFileSize(const std::u16string& name, uint16_t& width, uint16_t& height);
// Two bytes, the first the high one (EStreamReadError when fewer remain).
uint16_t ReadBigEndianWord(TStream* stream);

}  // namespace slm
