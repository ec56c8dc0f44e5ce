#include "imaging/codecs/kvBitmapLoader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "imaging/pixels/kvBitmap.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

// Uncompressed pixel data may be cut short (the missing rows stay black), but a file holding less
// than half of the rows it announces is damaged, not short.
constexpr int64_t kMaxMissingFactor = 2;

// Bytes from the position to the end (unbounded when the stream cannot tell its size).
int64_t RemainingBytes(TStream* stream) {
  int64_t size = stream->GetSize();
  if (size < 0) return std::numeric_limits<int64_t>::max() / 4;
  return std::max<int64_t>(0, size - stream->GetPosition());
}

bool ReadExactly(TStream* stream, uint8_t* buffer, int64_t count) {
  if (count <= 0) return true;
  if (count > std::numeric_limits<int32_t>::max()) return false;
  return stream->ReadBuf(buffer, static_cast<int32_t>(count)) == count;
}

// The three masks (red, green, blue) stored at the position.
void ReadMasks(TStream* stream, int64_t position, uint32_t masks[3]) {
  stream->SetPosition(position);
  uint8_t bytes[12];
  if (!ReadExactly(stream, bytes, 12)) throw EStreamReadError();
  for (int i = 0; i < 3; ++i) masks[i] = ReadLEUInt32(bytes + 4 * i);
}

// Reads from a block of memory (run-length data is read whole, then decoded).
class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool Get(uint8_t& b) {
    if (mPos >= mSize) return false;
    b = mData[mPos++];
    return true;
  }
  bool Take(size_t n, const uint8_t*& p) {
    if (mSize - mPos < n) return false;
    p = mData + mPos;
    mPos += n;
    return true;
  }
  size_t Position() const { return mPos; }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// The run-length data from the position to the end of the stream.
std::vector<uint8_t> ReadRest(TStream* stream) {
  int64_t n = RemainingBytes(stream);
  std::vector<uint8_t> data;
  if (stream->GetSize() >= 0) {
    data.resize(static_cast<size_t>(std::min<int64_t>(n, std::numeric_limits<int32_t>::max())));
    data.resize(static_cast<size_t>(stream->ReadBuf(data.data(), static_cast<int32_t>(data.size()))));
  } else {
    uint8_t chunk[65536];
    int32_t got;
    while ((got = stream->ReadBuf(chunk, sizeof chunk)) > 0) {
      data.insert(data.end(), chunk, chunk + got);
      if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) break;
    }
  }
  return data;
}

// Both decoders share the control flow; Rle4 unpacks nibbles.
template <bool Rle4>
bool DecodeRle(TByteReader& in, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize) {
  const int64_t size = int64_t(rowCount) * rowSize;
  buffer.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), 0);
  int64_t row = 0;
  int64_t column = 0;
  while (row < rowCount) {
    uint8_t count;
    if (!in.Get(count)) return false;
    if (count > 0) {
      const int64_t pos = row * rowSize + column;
      if (pos < 0 || pos + count > size) return false;
      uint8_t value;
      if (!in.Get(value)) return false;
      uint8_t* p = buffer.data() + pos;
      if (Rle4) {
        for (int i = 0; i < count; ++i) p[i] = (i & 1) ? (value & 15) : (value >> 4);
      } else {
        std::memset(p, value, count);
      }
      column += count;
      continue;
    }
    uint8_t code;
    if (!in.Get(code)) return false;
    if (code == 0) {
      column = 0;
      ++row;
    } else if (code == 1) {
      return true;
    } else if (code == 2) {
      uint8_t dx, dy;
      if (!in.Get(dx) || !in.Get(dy)) return false;
      column += dx;
      row += dy;
    } else {
      // An absolute block of code pixels, stored padded to an even byte count; the pad is skipped.
      const size_t stored = Rle4 ? (static_cast<size_t>(code) + 1) / 2 : code;
      const int64_t pos = row * rowSize + column;
      if (pos < 0 || pos + code > size) return false;
      const uint8_t* src;
      if (!in.Take(stored + (stored & 1), src)) return false;
      uint8_t* p = buffer.data() + pos;
      if (Rle4) {
        for (int i = 0; i < code; ++i) p[i] = (i & 1) ? (src[i / 2] & 15) : (src[i / 2] >> 4);
      } else {
        std::memcpy(p, src, code);
      }
      column += code;
    }
  }
  return true;
}

template <bool Rle4>
bool DecodeRleStream(TStream* stream, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize) {
  const int64_t start = stream->GetPosition();
  std::vector<uint8_t> data = ReadRest(stream);
  TByteReader in(data.data(), data.size());
  bool ok = DecodeRle<Rle4>(in, buffer, rowCount, rowSize);
  stream->SetPosition(start + static_cast<int64_t>(in.Position()));
  return ok;
}

// Sides the readers accept before allocating anything.
bool SizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width * height <= kBmpMaxPixels;
}

// Sets every alpha byte of a 4-byte bitmap to 255.
void SetOpaque(TDirectBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint8_t* p = bitmap->RowBytes(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x) p[4 * x + 3] = 255;
  }
}

// What step 2 of both readers decides: the output format and how rows are read.
struct TBmpLayout {
  TPixelFormat* Format = nullptr;
  bool Indexed = false;  // 1, 4, 8 bits through the palette
  bool Rle = false;
  TBmpPalette Palette{};
};

// Chooses the layout by the format table and reads the palette or masks; false when the
// combination is outside the table. Palette and masks start at tableStart (masks of a long
// header are read inside it).
bool ChooseLayout(TStream* stream, int64_t headerStart, int64_t tableStart, const TBmpInfoHeader& info, bool icon,
                  TBmpLayout& layout) {
  const uint32_t c = info.Compression;
  switch (info.BitCount) {
    case 1:
    case 4:
    case 8:
      if (!icon && (c == BI_RLE8 || c == BI_RLE4)) {
        if ((c == BI_RLE8) != (info.BitCount == 8) || (c == BI_RLE4) != (info.BitCount == 4)) return false;
        layout.Rle = true;
      }
      layout.Indexed = true;
      layout.Format = icon ? FormatA8R8G8B8 : FormatR8G8B8;
      stream->SetPosition(tableStart);
      ReadBmpPalette(stream, layout.Palette, info.ClrUsed, 1 << info.BitCount);
      return true;
    case 16:
      if (c == BI_RGB) {
        layout.Format = FormatB5G5R5X1;
        return true;
      }
      if (c == BI_BITFIELDS) {
        // An icon's masks follow its header; a file's lie inside a header of 52 bytes or more,
        // else after the header.
        uint32_t masks[3];
        ReadMasks(stream, icon ? tableStart : headerStart + (info.Size >= 52 ? 40 : info.Size), masks);
        if (masks[1] == 0x3E0) layout.Format = FormatB5G5R5X1;
        else if (masks[1] == 0x7E0) layout.Format = FormatB5G6R5;
        else return false;
        return true;
      }
      return false;
    case 24:
      if (!icon && (c == BI_RLE8 || c == BI_RLE4)) return false;
      layout.Format = FormatR8G8B8;
      return true;
    case 32:
      if (c != BI_RGB && c != BI_BITFIELDS) return false;
      layout.Format = FormatA8R8G8B8;
      return true;
    default:
      return false;
  }
}

// Reads the uncompressed rows stored from rowsStart into the bitmap; false on a short index row.
bool ReadPlainRows(TStream* stream, TDirectBitmap* bitmap, const TBmpInfoHeader& info, const TBmpLayout& layout,
                   int64_t rowsStart, bool topDown) {
  const int32_t width = bitmap->Width();
  const int32_t height = bitmap->Height();
  const int64_t rowSize = BmpRowSize(info.BitCount, width);
  const int64_t streamSize = stream->GetSize();
  std::vector<uint8_t> indices(static_cast<size_t>(width));
  for (int32_t r = 0; r < height; ++r) {
    const int64_t at = rowsStart + r * rowSize;
    const int32_t y = topDown ? r : height - 1 - r;
    uint8_t* target = bitmap->RowBytes(y);
    if (layout.Indexed) {
      if (streamSize >= 0 && at > streamSize) return false;
      stream->SetPosition(at);
      bool ok = info.BitCount == 1 ? Read1BitRow(stream, indices, width)
                : info.BitCount == 4 ? Read4BitRow(stream, indices, width)
                                     : Read8BitRow(stream, indices, width);
      if (!ok) return false;
      if (layout.Format->BytesPerPixel() == 4) MapIndicesToARGB(indices.data(), 0, width, target, layout.Palette);
      else MapIndicesToRGB(indices.data(), 0, width, target, layout.Palette);
    } else {
      // A short read is no error: the rest stays black.
      if (streamSize >= 0 && at >= streamSize) break;
      stream->SetPosition(at);
      const int32_t bytes = width * (info.BitCount / 8);
      if (stream->ReadBuf(target, bytes) < bytes) break;
    }
  }
  return true;
}

// Runs one of the readers from the stream's position: read(start, bitmap) answers false for bad
// data. Then, or when it throws, the bitmap made so far goes and the stream is put back.
template <class Read>
TDirectBitmap* ReadRestoring(TStream* stream, Read read) {
  EnsurePixelFormats();
  const int64_t start = stream->GetPosition();
  TDirectBitmap* bitmap = nullptr;
  try {
    if (!read(start, bitmap)) {
      FreeAndNil(bitmap);
      stream->SetPosition(start);
    }
    return bitmap;
  } catch (...) {
    FreeAndNil(bitmap);
    stream->SetPosition(start);
    throw;
  }
}

// The checks both readers make before allocating: a sane size, and enough data for the rows.
bool DataSuffices(TStream* stream, const TBmpInfoHeader& info, int64_t width, int64_t height, int64_t dataStart,
                  bool rle, bool indexed) {
  if (!SizeAllowed(width, height)) return false;
  const int64_t streamSize = stream->GetSize();
  if (streamSize < 0) return true;
  const int64_t available = std::max<int64_t>(0, streamSize - dataStart);
  if (rle) return width * height <= available * kBmpMaxRleExpansion + kBmpRleSlack;
  const int64_t rowSize = BmpRowSize(info.BitCount, static_cast<int32_t>(width));
  if (indexed) {
    // Every index row must be there in full.
    const int64_t lastRow = (info.BitCount * width + 7) / 8;
    return (height - 1) * rowSize + lastRow <= available;
  }
  return rowSize * height <= available * kMaxMissingFactor;
}

}  // namespace

// --- building blocks -----------------------------------------------------------------------------

bool ReadBmpFileHeader(TStream* stream, TBmpFileHeader& header) {
  if (RemainingBytes(stream) < 14) return false;
  uint8_t b[14];
  if (!ReadExactly(stream, b, 14)) return false;
  header.Type = ReadLEUInt16(b);
  header.Size = ReadLEUInt32(b + 2);
  header.Reserved1 = ReadLEUInt16(b + 6);
  header.Reserved2 = ReadLEUInt16(b + 8);
  header.OffBits = ReadLEUInt32(b + 10);
  return header.Type == kBmpType;
}

bool ReadBmpInfoHeader(TStream* stream, TBmpInfoHeader& header) {
  if (RemainingBytes(stream) < 40) return false;
  uint8_t b[40];
  if (!ReadExactly(stream, b, 40)) return false;
  header.Size = ReadLEUInt32(b);
  header.Width = static_cast<int32_t>(ReadLEUInt32(b + 4));
  header.Height = static_cast<int32_t>(ReadLEUInt32(b + 8));
  header.Planes = ReadLEUInt16(b + 12);
  header.BitCount = ReadLEUInt16(b + 14);
  header.Compression = ReadLEUInt32(b + 16);
  header.SizeImage = ReadLEUInt32(b + 20);
  header.XPelsPerMeter = static_cast<int32_t>(ReadLEUInt32(b + 24));
  header.YPelsPerMeter = static_cast<int32_t>(ReadLEUInt32(b + 28));
  header.ClrUsed = ReadLEUInt32(b + 32);
  header.ClrImportant = ReadLEUInt32(b + 36);
  if (header.Width <= 0 || header.Height == 0 || header.Planes != 1 || header.Compression >= 6) return false;
  // The most negative height has no magnitude.
  if (header.Height == std::numeric_limits<int32_t>::min()) return false;
  if (header.BitCount == 0 && header.Compression != 4 && header.Compression != 5) return false;
  return true;
}

int64_t BmpRowSize(int32_t bitCount, int32_t width) { return ((int64_t(bitCount) * width + 31) / 32) * 4; }

int32_t ReadBmpPalette(TStream* stream, TBmpPalette& palette, uint32_t coloursUsed, int32_t fullCount) {
  fullCount = std::clamp(fullCount, 0, 256);
  const int32_t n =
      coloursUsed == 0 || coloursUsed > static_cast<uint32_t>(fullCount) ? fullCount : static_cast<int32_t>(coloursUsed);
  palette.fill(0);
  uint8_t bytes[256 * 4];
  if (!ReadExactly(stream, bytes, int64_t(n) * 4)) throw EStreamReadError();
  for (int32_t i = 0; i < n; ++i) palette[static_cast<size_t>(i)] = ReadLEUInt32(bytes + 4 * i);
  return n;
}

namespace {

// A row of 1- or 4-bit indices, the first in the high bits of each byte.
template <int Bits>
bool ReadPackedRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width) {
  constexpr int32_t kPerByte = 8 / Bits;
  if (width <= 0) return true;
  std::vector<uint8_t> bytes(static_cast<size_t>((int64_t(width) + kPerByte - 1) / kPerByte));
  if (!ReadExactly(stream, bytes.data(), static_cast<int64_t>(bytes.size()))) return false;
  if (indices.size() < static_cast<size_t>(width)) indices.resize(static_cast<size_t>(width));
  for (int32_t i = 0; i < width; ++i) {
    const int32_t shift = 8 - Bits - (i % kPerByte) * Bits;
    indices[static_cast<size_t>(i)] = (bytes[static_cast<size_t>(i / kPerByte)] >> shift) & ((1 << Bits) - 1);
  }
  return true;
}

}  // namespace

bool Read1BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width) {
  return ReadPackedRow<1>(stream, indices, width);
}

bool Read4BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width) {
  return ReadPackedRow<4>(stream, indices, width);
}

bool Read8BitRow(TStream* stream, std::vector<uint8_t>& indices, int32_t width) {
  if (width <= 0) return true;
  if (indices.size() < static_cast<size_t>(width)) indices.resize(static_cast<size_t>(width));
  return ReadExactly(stream, indices.data(), width);
}

void MapIndicesToRGB(const uint8_t* indices, int32_t first, int32_t width, uint8_t* target, const TBmpPalette& palette) {
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t c = palette[indices[first + i]];
    target[3 * i] = static_cast<uint8_t>(c);
    target[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    target[3 * i + 2] = static_cast<uint8_t>(c >> 16);
  }
}

void MapIndicesToARGB(const uint8_t* indices, int32_t first, int32_t width, uint8_t* target,
                      const TBmpPalette& palette) {
  for (int32_t i = 0; i < width; ++i) {
    const uint32_t c = palette[indices[first + i]];
    std::memcpy(target + 4 * i, &c, 4);
  }
}

bool DecodeRle8(TStream* stream, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize) {
  return DecodeRleStream<false>(stream, buffer, rowCount, rowSize);
}

bool DecodeRle4(TStream* stream, std::vector<uint8_t>& buffer, int32_t rowCount, int32_t rowSize) {
  return DecodeRleStream<true>(stream, buffer, rowCount, rowSize);
}

bool IsAlphaAllZero(TDirectBitmap* bitmap) {
  if (bitmap->PixelFormat()->BytesPerPixel() != 4) return false;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    const uint8_t* p = bitmap->RowBytes(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x)
      if (p[4 * x + 3] != 0) return false;
  }
  return true;
}

// --- readers -------------------------------------------------------------------------------------

TDirectBitmap* ReadBmpFile(TStream* stream) {
  return ReadRestoring(stream, [stream](int64_t start, TDirectBitmap*& bitmap) {
    TBmpFileHeader file;
    if (!ReadBmpFileHeader(stream, file)) return false;
    const int64_t streamSize = stream->GetSize();
    if (streamSize >= 0 && int64_t(file.Size) > streamSize - start) return false;
    TBmpInfoHeader info;
    if (!ReadBmpInfoHeader(stream, info)) return false;
    const int64_t headerStart = start + 14;
    TBmpLayout layout;
    if (!ChooseLayout(stream, headerStart, headerStart + info.Size, info, false, layout)) return false;

    const int32_t width = info.Width;
    const int32_t height = info.Height < 0 ? -info.Height : info.Height;
    const bool topDown = info.Height < 0;
    const int64_t dataStart = start + file.OffBits;
    if (!DataSuffices(stream, info, width, height, dataStart, layout.Rle, layout.Indexed)) return false;

    if (!layout.Rle) {
      bitmap = New<TDirectBitmap>(width, height, layout.Format);
      if (!ReadPlainRows(stream, bitmap, info, layout, dataStart, topDown)) return false;
      if (info.BitCount == 32 && IsAlphaAllZero(bitmap)) SetOpaque(bitmap);
      return true;
    }

    // One index per pixel; a row holds at least width of them (the stored RLE4 row is narrower).
    const int64_t stride = std::max<int64_t>(BmpRowSize(info.BitCount, width), width);
    if (stride > std::numeric_limits<int32_t>::max()) return false;
    std::vector<uint8_t> indices;
    stream->SetPosition(dataStart);
    bool ok = info.Compression == BI_RLE8 ? DecodeRle8(stream, indices, height, static_cast<int32_t>(stride))
                                          : DecodeRle4(stream, indices, height, static_cast<int32_t>(stride));
    if (!ok) return false;
    bitmap = New<TDirectBitmap>(width, height, FormatR8G8B8);
    for (int32_t y = 0; y < height; ++y) {
      const int32_t decoded = topDown ? y : height - 1 - y;
      MapIndicesToRGB(indices.data() + int64_t(decoded) * stride, 0, width, bitmap->RowBytes(y), layout.Palette);
    }
    return true;
  });
}

TDirectBitmap* ReadIconDib(TStream* stream) {
  return ReadRestoring(stream, [stream](int64_t start, TDirectBitmap*& bitmap) {
    TBmpInfoHeader info;
    if (!ReadBmpInfoHeader(stream, info)) return false;
    const int32_t half = info.Height / 2;
    const int32_t width = info.Width;
    const int32_t height = half < 0 ? -half : half;
    if (height == 0) return false;
    TBmpLayout layout;
    if (!ChooseLayout(stream, start, start + 40, info, true, layout)) return false;
    const int64_t rowsStart = stream->GetPosition();
    if (!DataSuffices(stream, info, width, height, rowsStart, false, layout.Indexed)) return false;

    bitmap = New<TDirectBitmap>(width, height, layout.Format);
    if (!ReadPlainRows(stream, bitmap, info, layout, rowsStart, half < 0)) return false;
    if (layout.Format != FormatA8R8G8B8) {
      TDirectBitmap* argb = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
      argb->CopyFrom(bitmap);
      FreeAndNil(bitmap);
      bitmap = argb;
    }
    if (info.BitCount < 32 || IsAlphaAllZero(bitmap)) {
      const int64_t maskRow = BmpRowSize(1, width);
      const int64_t maskStart = rowsStart + BmpRowSize(info.BitCount, width) * height;
      std::vector<uint8_t> bits(static_cast<size_t>(maskRow));
      const int64_t streamSize = stream->GetSize();
      for (int32_t r = 0; r < height; ++r) {
        // Mask bytes the stream does not hold count as 0: opaque.
        std::fill(bits.begin(), bits.end(), 0);
        const int64_t at = maskStart + r * maskRow;
        if (streamSize < 0 || at < streamSize) {
          stream->SetPosition(at);
          stream->ReadBuf(bits.data(), static_cast<int32_t>(maskRow));
        }
        uint8_t* p = bitmap->RowBytes(height - 1 - r);
        for (int32_t x = 0; x < width; ++x)
          p[4 * x + 3] = (bits[static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
    }
    return true;
  });
}

}  // namespace slm
