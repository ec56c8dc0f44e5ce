/*
 * Builds the 54 header bytes in memory, then sends the picture one row at a time through a single
 * reused buffer. Both go through one helper that turns a short write into an exception. Arguments
 * and total size are checked before the first write, but a failure later leaves the bytes already
 * written in the stream.
 */
#include "imaging/codecs/kvBitmapSaver.h"

#include <cstring>
#include <vector>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

// Low byte first whatever the host's byte order, so 0x1234 is stored as 34 12.
void PutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutCardinal(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void WriteBmpBytes(TStream* stream, const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (stream->WriteBuf(data, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) throw EStreamWriteError();
}

}  // namespace

bool SaveBitmapAsBMP(TBitmap* bitmap, TStream* stream) {
  if (bitmap == nullptr || stream == nullptr || bitmap->PixelFormat() == nullptr) return false;
  const int32_t bits = bitmap->PixelFormat()->BitsPerPixel();
  if (bits != 16 && bits != 24 && bits != 32) return false;
  const int32_t width = bitmap->Width();
  const int32_t height = bitmap->Height();
  if (width <= 0 || height <= 0) return false;
  const int64_t pixelBytes = int64_t(width) * (bits / 8);
  // Rounds up to whole 4-byte units: 3 pixels at 24 bits take 9 bytes, stored as 12.
  const int64_t rowSize = (pixelBytes + 3) / 4 * 4;
  const int64_t dataSize = rowSize * height;
  // The file size field has 32 bits; a larger total would wrap there.
  if (54 + dataSize > int64_t(UINT32_MAX)) throw EStreamWriteError();

  // Fields not set below, compression among them, rely on this zero fill.
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutCardinal(header + 2, static_cast<uint32_t>(54 + dataSize));
  PutCardinal(header + 10, 54);
  PutCardinal(header + 14, 40);
  PutCardinal(header + 18, static_cast<uint32_t>(width));
  PutCardinal(header + 22, static_cast<uint32_t>(height));
  PutWord(header + 26, 1);
  PutWord(header + 28, static_cast<uint16_t>(bits));
  PutCardinal(header + 34, static_cast<uint32_t>(dataSize));
  WriteBmpBytes(stream, header, sizeof header);

  // Rows straight from memory where the class has it, else through the row reader.
  TDirectBitmap* direct = bitmap->IsClass(TDirectBitmap::Class()) ? static_cast<TDirectBitmap*>(bitmap) : nullptr;
  TSysBitmap* sys = bitmap->IsClass(TSysBitmap::Class()) ? static_cast<TSysBitmap*>(bitmap) : nullptr;
  // The memcpy calls replace only the first pixelBytes bytes, so the padding stays zero for each
  // row.
  std::vector<uint8_t> row(static_cast<size_t>(rowSize), 0);
  for (int32_t y = height - 1; y >= 0; --y) {
    if (direct != nullptr) std::memcpy(row.data(), direct->RowBytes(y), static_cast<size_t>(pixelBytes));
    else if (sys != nullptr) std::memcpy(row.data(), sys->ScanLine(y), static_cast<size_t>(pixelBytes));
    else bitmap->GetPixels(row.data(), static_cast<int32_t>(pixelBytes), 0, 0, y, width);
    WriteBmpBytes(stream, row.data(), row.size());
  }
  return true;
}

}  // namespace slm
