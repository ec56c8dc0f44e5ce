// PNG pictures in two layers. TPNGObject is the codec: it checks the chunk structure (signature,
// IHDR first, CRCs, critical chunks, palette) with the PNG errors below and decodes the image data
// through libpng into top-down rows: blue, green, red for colour types 2 and 6, one palette or grey
// index per pixel for types 0, 3 and 4 (16-bit samples reduced to their high byte), with a separate
// alpha plane for types 4 and 6. PngToDib turns such a picture into a 24- or 32-bit DIB and decides
// how transparency is kept.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/PixelPool.h"
#include "platform/base/WinTypes.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// The eight bytes every PNG file starts with.
inline constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

class TStream;
class TFastDIB;
class TPixelFormat;

// --- codec errors ----------------------------------------------------------------------------------

class EPngError : public TCommonException {
 public:
  EPngError();  // "There is no such palette entry."
  explicit EPngError(std::string message) : TCommonException(std::move(message)) {}
};

#define SLM_PNG_ERROR(Name)                     \
  class Name : public EPngError {               \
   public:                                      \
    Name();                                     \
    explicit Name(std::string message) : EPngError(std::move(message)) {} \
  };
SLM_PNG_ERROR(EPNGInvalidFileHeader)
SLM_PNG_ERROR(EPNGIHDRNotFirst)
SLM_PNG_ERROR(EPngInvalidIHDR)
SLM_PNG_ERROR(EPNGSizeExceeds)
SLM_PNG_ERROR(EPNGUnknownCompression)
SLM_PNG_ERROR(EPNGUnknownInterlace)
SLM_PNG_ERROR(EPngInvalidCRC)
SLM_PNG_ERROR(EPngUnexpectedEnd)
SLM_PNG_ERROR(EPNGUnknownCriticalChunk)
SLM_PNG_ERROR(EPNGInvalidPalette)
SLM_PNG_ERROR(EPNGMissingMultipleIDAT)
SLM_PNG_ERROR(EPNGNoImageData)
SLM_PNG_ERROR(EPNGHeaderNotPresent)
#undef SLM_PNG_ERROR

// Invalid compressed image data: the fixed text followed by zlib's description.
class EPNGZLIBError : public EPngError {
 public:
  explicit EPNGZLIBError(const std::string& zlibMessage);
};

// --- the decoded picture -----------------------------------------------------------------------------

constexpr uint8_t COLOR_GRAYSCALE = 0;
constexpr uint8_t COLOR_RGB = 2;
constexpr uint8_t COLOR_PALETTE = 3;
constexpr uint8_t COLOR_GRAYSCALEALPHA = 4;
constexpr uint8_t COLOR_RGBALPHA = 6;

enum class TPNGTransparencyMode : uint8_t {
  ptmNone,     // opaque
  ptmBit,      // one transparent colour (grey and RGB) or one palette entry with alpha
  ptmPartial,  // an alpha value per pixel or per palette entry
};

struct TPNGHeader {
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t BitDepth = 0;
  uint8_t ColorType = 0;
  uint8_t CompressionMethod = 0;
  uint8_t FilterMethod = 0;
  uint8_t InterlaceMethod = 0;
};

class TPNGObject : public TObject {
 public:
  // Reads a whole PNG from the stream's position; raises the PNG errors (the picture is then empty).
  void LoadFromStream(TStream* stream);

  bool HasHeader() const { return mHasHeader; }
  // The header; EPNGHeaderNotPresent without one.
  const TPNGHeader& Header() const;
  int32_t Width() const { return mHeader.Width; }
  int32_t Height() const { return mHeader.Height; }

  // Row y from the top: 3 bytes (blue, green, red) per pixel for colour types 2 and 6, else one
  // index per pixel.
  const uint8_t* Scanline(int32_t y) const;
  // Alpha of row y (types 4 and 6), else nil.
  const uint8_t* AlphaScanline(int32_t y) const;
  // For colour-keyed grey and RGB pictures: 1 where the pixel's full sample equals the tRNS colour.
  const uint8_t* KeyScanline(int32_t y) const;

  TPNGTransparencyMode TransparencyMode() const;
  // Identity unless a gAMA chunk was read.
  const uint8_t* GammaTable() const { return mGamma; }
  // Palette entries (gamma applied), blue, green, red; types 0 and 4 hold the grey ramp.
  int32_t PaletteCount() const { return mPaletteCount; }
  const uint8_t* PaletteEntry(int32_t index) const;  // EPngError beyond the palette
  // The tRNS alpha of each index (255 where the chunk gives none), and whether there was one.
  bool HasTRNS() const { return mHasTRNS; }
  const uint8_t* TRNSAlpha() const { return mTRNSAlpha; }
  int32_t TRNSCount() const { return mTRNSCount; }
  // The transparent colour of the tRNS chunk as 0x00BBGGRR.
  uint32_t TransparentColor() const { return mTransparentColor; }
  // The raw tRNS key samples of grey (one) and RGB (three) pictures.
  const uint16_t* TRNSKey() const { return mKey; }

 private:
  friend struct TPNGObjectAccess;
  void Clear();
  void ReadImageData(const std::vector<uint8_t>& prefix, const std::vector<std::vector<uint8_t>>& idat);
  void ConvertRow(const uint8_t* raw, int32_t y);

  bool mHasHeader = false;
  TPNGHeader mHeader;
  int32_t mRowBytes = 0;
  bool mRawWide = false;  // the rows libpng gives hold 16-bit samples
  // Every row is written by the decode: the planes come uncleared, large ones from the pixel pool.
  TPixelBuffer mPixels;   // top-down rows of mRowBytes
  TPixelBuffer mAlpha;    // width x height
  TPixelBuffer mKeyMask;  // width x height, colour-keyed pictures only
  uint8_t mGamma[256];
  bool mHasGamma = false;
  uint8_t mPalette[256][3] = {};  // blue, green, red
  int32_t mPaletteCount = 0;
  bool mHasTRNS = false;
  uint8_t mTRNSAlpha[256];
  int32_t mTRNSCount = 0;
  uint32_t mTransparentColor = 0;
  uint16_t mKey[3] = {0, 0, 0};
};

// --- conversion to DIBs --------------------------------------------------------------------------------

// "A8R8G8B8" for grey with alpha, partial transparency, a palette with one transparent entry and
// colour-keyed grey and RGB pictures (the key colour's pixels are transparent black); "R8G8B8" for
// opaque pictures; nil without a header.
TPixelFormat* PngPixelFormat(TPNGObject* png);
// Fills the DIB (sized as needed) from the decoded picture; false on any exception.
bool PngToDib(TPNGObject* png, TFastDIB* dib, bool allow24Bit);
// Sets the alpha byte of the pixels of a 32-bit DIB inside the rectangle (rows from the top),
// clipped to the DIB; asserts 32 bits per pixel.
void SetDibAlpha(TFastDIB* dib, const TRect& rect, uint8_t alpha);
// Address of the 32-bit pixel (x, y) counting rows from the top, nil outside the DIB.
uint32_t* DibPixelAt(TFastDIB* dib, int32_t x, int32_t y);

}  // namespace slm
