// The pixel size of a picture file, read cheaply from its header and chosen by its extension.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TStream;

// Width and height as 16-bit values (the low halves of larger sizes); 0 x 0 when the file does not
// exist, its type is not one of ".jpg", ".jpeg", ".jpe", ".png", ".gif", ".bmp", ".kvgfx" (the
// container's header, without its picture), or reading fails.
void GetImageFileSize(const std::u16string& name, uint16_t& width, uint16_t& height);
// Two bytes, the first the high one (EStreamReadError when fewer remain).
uint16_t ReadBigEndianWord(TStream* stream);

}  // namespace slm
