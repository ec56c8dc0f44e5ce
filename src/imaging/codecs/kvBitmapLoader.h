// Reading Windows device-independent bitmaps: whole BMP files and the headerless DIBs of icon
// entries (colour rows followed by a transparency mask), into TDirectBitmap objects.
//
// The readers return nil for bad data and put the stream back where they found it; only a palette
// or bit-field mask cut short by the end of the stream raises the stream's read error (after the
// position is put back). Sizes read from a file are checked against the bytes that remain before
// anything is allocated.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace slm {

class TStream;
class TDirectBitmap;

// The 14-byte file header.
struct TBmpFileHeader {
  uint16_t Type = 0;  // "BM"
  uint32_t Size = 0;
  uint16_t Reserved1 = 0;
  uint16_t Reserved2 = 0;
  uint32_t OffBits = 0;  // pixel data, from the start of the file header
};

// The information header (its first 40 bytes).
struct TBmpInfoHeader {
  uint32_t Size = 40;
  int32_t Width = 0;
  int32_t Height = 0;  // negative: rows stored top-down
  uint16_t Planes = 1;
  uint16_t BitCount = 0;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  int32_t XPelsPerMeter = 0;
  int32_t YPelsPerMeter = 0;
  uint32_t ClrUsed = 0;
  uint32_t ClrImportant = 0;
};

// Limits of every BMP reader of the suite, checked before anything is allocated: pictures of more
// pixels are refused (4 bytes each: 1 GiB). Run-length data decodes to at most 255 pixels for two
// bytes; moves and the end codes skip more, but a picture this much larger than its data is refused.
constexpr int64_t kBmpMaxPixels = int64_t(1) << 28;
constexpr int64_t kBmpMaxRleExpansion = 1024;
constexpr int64_t kBmpRleSlack = 65536;

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// Palette entries as colour values: blue, green, red and the reserved byte (bits 24-31).
using TBmpPalette = std::array<uint32_t, 256>;

// False when fewer than 14 bytes remain or the type is not "BM".
bool ReadBmpFileHeader(TStream* stream, TBmpFileHeader& header);
// False when fewer than 40 bytes remain, or unless width > 0, height != 0, planes = 1,
// compression < 6 and (bits per pixel != 0 or compression is 4 or 5).
bool ReadBmpInfoHeader(TStream* stream, TBmpInfoHeader& header);
// Bytes per stored row: ((bits * width + 31) div 32) * 4.
int64_t BmpRowSize(int32_t bitCount, int32_t width);
// Reads min(colours used, 2^bits) entries (2^bits when colours used is 0 or larger); the rest of
// the 2^bits entries are black. EStreamReadError when the stream ends inside. Returns the count read.
int32_t ReadBmpPalette(TStream* stream, TBmpPalette& palette, uint32_t coloursUsed, int32_t fullCount);

// Read one stored row of indices ((width + 7) div 8, (width + 1) div 2 or width bytes) and unpack
// exactly width indices into the buffer; false on a short read.
bool Read1BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width);
bool Read4BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width);
bool Read8BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width);
// Palette look-up of width indices from first: the low three bytes of each entry (3-byte target
// pixels), or whole entries (4-byte target pixels).
void MapIndicesToRGB(const uint8_t* indices, int32_t first, int32_t width, uint8_t* target, const TBmpPalette& palette);
void MapIndicesToARGB(const uint8_t* indices, int32_t first, int32_t width, uint8_t* target,
                      const TBmpPalette& palette);

// Run-length decoding into a zeroed buffer of rowCount * rowSize palette indices, one per pixel,
// addressed row * rowSize + column. Every write stays inside the buffer; a run, block or move
// that would leave it fails the decode. Reaching the end of the picture or the last row succeeds.
bool DecodeRle8(TStream* stream, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize);
bool DecodeRle4(TStream* stream, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize);

// Every alpha byte of a 4-byte bitmap is 0.
bool IsAlphaAllZero(TDirectBitmap* bitmap);

// A BMP file at the stream's position: "R8G8B8" for palette pictures and 24 bits, "B5G5R5X1" or
// "B5G6R5" for 16 bits, "A8R8G8B8" for 32 bits (opaque when every alpha byte is 0). On success the
// stream is left after the last row read; nil (position restored) for bad data.
TDirectBitmap* ReadBmpFile(TStream* stream);
// An icon entry's DIB at the stream's position, in "A8R8G8B8" with the mask applied; nil for bad data.
TDirectBitmap* ReadIconDib(TStream* stream);

}  // namespace slm
