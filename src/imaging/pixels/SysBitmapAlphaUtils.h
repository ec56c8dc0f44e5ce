// 32-bit alpha routines: alpha recovered from a rendering on black and the same rendering on white
// (theme parts drawn by the platform), un-premultiplying, the all-zero scan the themes use, and the
// row blend the bilinear resizer calls through BlendRows.
#pragma once
#include <cstdint>

#include "imaging/pixels/SysBitmap.h"

namespace slm {

// target = second + floor((first - second) * weight / 256) byte by byte, weight 0..256 (256 gives
// the first row, 0 the second).
using TBlendRowsProc = void (*)(uint8_t* target, const uint8_t* first, const uint8_t* second, int32_t weight,
                                int32_t byteCount);
extern TBlendRowsProc BlendRows;
// The one form of it (whatever the processor: the results never differ).
void BlendRowsPlain(uint8_t* target, const uint8_t* first, const uint8_t* second, int32_t weight, int32_t byteCount);

// c * (65280 div a) shr 8, at most 255: a colour channel un-premultiplied by alpha a (1..255).
uint8_t UnpremultiplyChannel(uint32_t c, uint32_t a);

// The black picture ("A8R8G8B8", 4 bytes) holds a rendering on black, the white picture
// ("R8G8B8", 3 bytes) the same on white; the black one becomes a straight-alpha picture, pixels
// that are fully transparent taking the transparent value. The area form works on the top-left
// width x height pixels (cut to both bitmaps).
void RecoverAlphaFromWhite(TSysBitmap* black, TSysBitmap* white, uint32_t transparent);
void RecoverAlphaFromWhiteArea(TSysBitmap* black, TSysBitmap* white, int32_t width, uint32_t transparent,
                               int32_t height);
// The same for a black picture in "A8R8G8B8" or "A8r8g8b8": only the alpha is set, the colours
// stay premultiplied; a transparent pixel becomes 0.
void RecoverPremultipliedAlpha(TSysBitmap* black, TSysBitmap* white);
void RecoverPremultipliedAlphaArea(TSysBitmap* black, TSysBitmap* white, int32_t width, int32_t height);
// Straight alpha from premultiplied colours of a 4-byte bitmap: alpha 0 gives the transparent
// value, 255 leaves the pixel.
void UnpremultiplyBitmap(TSysBitmap* bitmap, uint32_t transparent);
// True as soon as a pixel with alpha above 0 is found; allZero stays true while every pixel seen is 0.
bool ScanAlpha(TSysBitmap* bitmap, bool& allZero);
// The themes' entry: all zero -> filled with the transparent value; some alpha -> un-premultiplied;
// colour without alpha -> left alone. Returns whether alpha was found or the bitmap was all zero.
bool PrepareAlphaBitmap(TSysBitmap* bitmap, uint32_t transparent);

}  // namespace slm
