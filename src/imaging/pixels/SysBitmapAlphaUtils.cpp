/*
 * Recovers, removes and checks alpha in 4-byte bitmaps, in place, and blends byte rows by weight.
 * Alpha is recovered by comparing a rendering on black with one on white: a shared loop works out
 * each pixel's alpha and a callback stores it, with the colours either divided by alpha or left
 * premultiplied. That division goes through a table of reciprocals, which has no entry for alpha
 * 0, so clear pixels are handled before it. PrepareAlphaBitmap scans the whole bitmap first,
 * because the scan decides whether it is changed at all.
 */
#include "imaging/pixels/SysBitmapAlphaUtils.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmapUtils.h"

namespace slm {

namespace {

// Entry a - 1 = 65280 div a.
constexpr std::array<uint32_t, 255> kReciprocals = [] {
  std::array<uint32_t, 255> t{};
  // 65280 is 255 * 256, so multiplying by an entry and shifting right by 8 approximates c * 255 /
  // a without a division per pixel.
  for (uint32_t a = 1; a <= 255; ++a) t[a - 1] = 65280 / a;
  return t;
}();


inline void StoreValue(uint8_t* p, uint32_t value) {
  // Written byte by byte, lowest first, so the layout does not depend on the machine's byte order
  // or on alignment.
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

// Calls recover(b, alpha) for each pixel of the top-left width x height pixels (cut to both
// bitmaps) of the black rendering ("A8R8G8B8") and the white one ("R8G8B8"), alpha being
// 255 + the largest (black - white) over blue, green and red: 255 or more opaque, below 1 clear.
template <class F>
void ForBlackWhitePixels(TSysBitmap* black, TSysBitmap* white, int32_t width, int32_t height, F recover) {
  AssertBytesPerPixel(black, 4);
  AssertBytesPerPixel(white, 3);
  width = std::min({width, black->Width(), white->Width()});
  height = std::min({height, black->Height(), white->Height()});
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* b = black->ScanLine(y);
    const uint8_t* w = white->ScanLine(y);
    // Where something covers the background, black and white differ less. A channel of 100 on
    // black and 227 on white gives 255 - 127 = 128.
    for (int32_t x = 0; x < width; ++x, b += 4, w += 3)
      recover(b, 255 + std::max({int32_t{b[0]} - w[0], int32_t{b[1]} - w[1], int32_t{b[2]} - w[2]}));
  }
}

}  // namespace

// Weight 256 yields first and 0 yields second. With first 200, second 100 and weight 64 the result
// is 100 + (6400 >> 8) = 125.
void BlendRowsPlain(uint8_t* target, const uint8_t* first, const uint8_t* second, int32_t weight, int32_t byteCount) {
  for (int32_t i = 0; i < byteCount; ++i)
    target[i] = static_cast<uint8_t>(second[i] + (((int32_t{first[i]} - second[i]) * weight) >> 8));
}

TBlendRowsProc BlendRows = BlendRowsPlain;

uint8_t UnpremultiplyChannel(uint32_t c, uint32_t a) {
  // Alpha must be 1 to 255, as it indexes the table. For c 64 and a 128 the entry is 510 and the
  // result 127. A colour above its alpha overshoots, 200 with alpha 100 giving 509, hence the cap.
  const uint32_t v = (c * kReciprocals[a - 1]) >> 8;
  return static_cast<uint8_t>(v > 255 ? 255 : v);
}

void RecoverAlphaFromWhiteArea(TSysBitmap* black, TSysBitmap* white, int32_t width, uint32_t transparent,
                               int32_t height) {
  ForBlackWhitePixels(black, white, width, height, [transparent](uint8_t* b, int32_t alpha) {
    if (alpha >= 255) {
      b[3] = 255;
    } else if (alpha < 1) {
      StoreValue(b, transparent);
    } else {
      // The rendering on black already holds colour times alpha, so dividing by alpha gives the
      // plain colour.
      for (int k = 0; k < 3; ++k) b[k] = UnpremultiplyChannel(b[k], static_cast<uint32_t>(alpha));
      b[3] = static_cast<uint8_t>(alpha);
    }
  });
}

void RecoverAlphaFromWhite(TSysBitmap* black, TSysBitmap* white, uint32_t transparent) {
  SLM_ASSERT(black && white, "Assertion failure");
  RecoverAlphaFromWhiteArea(black, white, black->Width(), transparent, black->Height());
}

// Keeps the colours of the black rendering, which are already premultiplied, and fills in only
// alpha; clear pixels become four zero bytes.
void RecoverPremultipliedAlphaArea(TSysBitmap* black, TSysBitmap* white, int32_t width, int32_t height) {
  ForBlackWhitePixels(black, white, width, height, [](uint8_t* b, int32_t alpha) {
    if (alpha >= 255) b[3] = 255;
    else if (alpha >= 1) b[3] = static_cast<uint8_t>(alpha);
    else std::memset(b, 0, 4);
  });
}

void RecoverPremultipliedAlpha(TSysBitmap* black, TSysBitmap* white) {
  SLM_ASSERT(black && white, "Assertion failure");
  RecoverPremultipliedAlphaArea(black, white, black->Width(), black->Height());
}

void UnpremultiplyBitmap(TSysBitmap* bitmap, uint32_t transparent) {
  AssertBytesPerPixel(bitmap, 4);
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint8_t* p = bitmap->ScanLine(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) {
      const uint32_t a = p[3];
      if (a == 255) continue;
      if (a == 0) {
        StoreValue(p, transparent);
        continue;
      }
      for (int k = 0; k < 3; ++k) p[k] = UnpremultiplyChannel(p[k], a);
    }
  }
}

bool ScanAlpha(TSysBitmap* bitmap, bool& allZero) {
  AssertBytesPerPixel(bitmap, 4);
  allZero = true;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    const uint8_t* p = bitmap->ScanLine(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) {
      // One pixel with alpha settles both answers, so the scan stops here.
      if (p[3] > 0) {
        allZero = false;
        return true;
      }
      // Colour under zero alpha means the bitmap is not blank. A bitmap without pixels leaves
      // allZero true.
      if (p[0] | p[1] | p[2]) allZero = false;
    }
  }
  return false;
}

// A bitmap with some alpha is unpremultiplied and a blank one is filled with the transparent
// value, both returning true. One with colours but no alpha is left untouched and returns false.
bool PrepareAlphaBitmap(TSysBitmap* bitmap, uint32_t transparent) {
  bool allZero = true;
  const bool hasAlpha = ScanAlpha(bitmap, allZero);
  if (hasAlpha) {
    UnpremultiplyBitmap(bitmap, transparent);
  } else if (allZero) {
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      uint8_t* p = bitmap->ScanLine(y);
      for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) StoreValue(p, transparent);
    }
  }
  return hasAlpha || allZero;
}

}  // namespace slm
