/*
 * Keeps pictures of 1 to 32 bits per pixel in rows stored from the bottom up, loads them from BMP
 * data, fills and copies them, and lends them out as bitmaps. Sizing runs through Resize, which
 * derives the channel layout, the row size and the table of row pointers that the pixel code
 * reads. Colours pass between layouts as words with blue in the low byte: ReadColor unpacks one,
 * WriteColor packs one, and their callers check bounds first. Drawing calls count rows from the
 * top, so they convert to stored rows. A resize replaces the row table, so earlier row pointers
 * must not be kept.
 */
#include "imaging/pixels/FastDIB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/core/kxSysUtils.h"
#include "platform/display/PlatformDisplay.h"

namespace slm {

TDibTextOutHook DibTextOut = nullptr;

namespace {

// Bits from a mask's lowest to its highest set bit.
int32_t MaskBits(uint32_t mask) {
  // An empty mask has to leave here, because the two scans below stop only at a set bit.
  if (mask == 0) return 0;
  int lo = 0;
  while (!(mask & (1u << lo))) ++lo;
  int hi = 31;
  while (!(mask & (1u << hi))) --hi;
  // The mask 0x07E0 has its lowest set bit at 5 and its highest at 10, giving 10 - 5 + 1 = 6.
  // Clear bits between the two would be counted as well.
  return hi - lo + 1;
}

// Shifting a 32-bit value by 32 is undefined in C++, so the full word is answered apart.
// LowBits(5) is 0x1F and LowBits(0) is 0.
uint32_t LowBits(int32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }
// Shifts that give 0 for a whole word.
uint32_t Shl(uint32_t v, int32_t n) { return n >= 32 ? 0 : v << n; }
uint32_t Shr(uint32_t v, int32_t n) { return n >= 32 ? 0 : v >> n; }

// A Windows colour value (red low) as a DIB colour (blue low).
uint32_t RefToColor(TColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// The creator found in BitmapFactory before this unit's own; DibBitmapFactory passes on to it what
// it does not serve itself.
TBitmap* (*gPreviousDibFactory)(int32_t, int32_t, TPixelFormat*, TBitmapClass, TBitmap*, const TProgressMethod&) =
    nullptr;

// Chains the DIB creator into the bitmap factory for the life of the program.
struct TDibFactoryLink {
  TDibFactoryLink() {
    // Saved before it is replaced; the other way round the pointer would lead back to
    // DibBitmapFactory, which would then call itself without end.
    gPreviousDibFactory = BitmapFactory;
    BitmapFactory = DibBitmapFactory;
  }
  ~TDibFactoryLink() {
    // Unhooks only while this creator is still at the head. If another was chained on top later,
    // putting the old pointer back would cut that one out too.
    if (BitmapFactory == DibBitmapFactory) BitmapFactory = gPreviousDibFactory;
  }
};
const TDibFactoryLink gDibFactoryLink;

}  // namespace

uint32_t TDibInfo::Mask(int i) const {
  uint32_t m;
  // A byte copy, since reading a struct of four bytes through a uint32_t pointer would break the
  // aliasing rules. The masks share their storage with the first three palette entries.
  std::memcpy(&m, &Colors[i], 4);
  return m;
}

void TDibInfo::SetMask(int i, uint32_t mask) { std::memcpy(static_cast<void*>(&Colors[i]), &mask, 4); }

int32_t ScreenBitsPerPixel() {
  // Without an X11 screen the windows are the offscreen driver's, which are 32-bit.
  const int32_t bits = platform::DisplayBitsPerPixel();
  return bits > 0 ? bits : 32;
}

// The display here is always 32-bit, where green 100 reads back as 100.
int32_t Probe16BitGreen() { return 6; }

// Repeats the channel's own bits in the empty low places, so that 0 stays 0 and the largest value
// becomes 255. With 5 bits, 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132; a plain shift would
// stop at 248. Bits above the channel width are masked off for widths below 8.
uint8_t ExpandBits(uint32_t v, int32_t bits) {
  switch (bits) {
    case 1:
      return (v & 1) ? 255 : 0;
    case 2:
      v &= 3;
      return static_cast<uint8_t>(v << 6 | v << 4 | v << 2 | v);
    case 3:
      v &= 7;
      return static_cast<uint8_t>(v << 5 | v << 2 | v >> 1);
    case 4:
      v &= 15;
      return static_cast<uint8_t>(v << 4 | v);
    case 5:
      v &= 31;
      return static_cast<uint8_t>(v << 3 | v >> 2);
    case 6:
      v &= 63;
      return static_cast<uint8_t>(v << 2 | v >> 4);
    case 7:
      v &= 127;
      return static_cast<uint8_t>(v << 1 | v >> 6);
    case 8:
      return static_cast<uint8_t>(v);
    default:
      // Wider channels keep their top 8 bits; a width of 0, a channel the layout lacks, reads as
      // 0.
      return bits > 8 ? static_cast<uint8_t>(v >> (bits - 8)) : 0;
  }
}

// A linear search over the sum of absolute channel differences. For grey 0x808080 black is 3 * 128
// = 384 away and white 3 * 127 = 381, so white is chosen. The palette's reserved byte plays no
// part.
int32_t ClosestColor(const TRGBQuad* palette, int32_t lastIndex, uint32_t colour) {
  const int b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
  int32_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (int32_t i = 0; i <= lastIndex; ++i) {
    const int d = std::abs(palette[i].Blue - b) + std::abs(palette[i].Green - g) + std::abs(palette[i].Red - r);
    // The strict comparison is what lets the first of several equally near entries win.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  return (uint32_t(alpha) << 24) | (uint32_t(red) << 16) | (uint32_t(green) << 8) | blue;
}

// --- TFastDIB ------------------------------------------------------------------------------------

TFastDIB::TFastDIB() { mInfo.Header = TDibInfoHeader{}; }

void TFastDIB::Dispose() {
  FreeMemory();
  TRefObject::Dispose();
}

// External memory is only forgotten here, not freed. The header keeps its size, so pixel code has
// to test mBits and not rely on the width and height alone.
void TFastDIB::FreeMemory() {
  mOwnedBits.Release();
  mBits = nullptr;
  mScanLines.clear();
}

void TFastDIB::SetSize(int32_t width, int32_t height, int32_t bitCount) {
  SetSizeEx(nullptr, width, height, bitCount, 0, 0, 0);
}

void TFastDIB::SetSizeForWriting(int32_t width, int32_t height, int32_t bitCount) {
  Resize(nullptr, width, height, bitCount, 0, 0, 0, false);
}

void TFastDIB::SetSizeEx(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount, int32_t redBits,
                         int32_t greenBits, int32_t blueBits) {
  Resize(memory, width, height, bitCount, redBits, greenBits, blueBits, true);
}

// Works in a fixed order: settle the bit count and channel widths, leave early when nothing
// changes, check the byte count, write the header and derived fields, then replace the memory and
// its row table. External memory stays the caller's, is not cleared, and must hold the row size
// times the height for as long as this DIB uses it.
void TFastDIB::Resize(uint8_t* memory, int32_t width, int32_t height, int32_t bitCount, int32_t redBits,
                      int32_t greenBits, int32_t blueBits, bool clear) {
  // The smallest int32_t has no positive counterpart, so it is refused before the height is
  // negated below.
  SLM_ASSERT(width >= 0 && height != std::numeric_limits<int32_t>::min(), "Assertion failure");
  // Channels must fit the pixel: the shifts below stay inside 32 bits.
  SLM_ASSERT(redBits >= 0 && greenBits >= 0 && blueBits >= 0 && redBits + greenBits + blueBits <= 32,
             "Assertion failure");
  // The screen's depth comes with explicit channel widths, which makes the result a bit-field DIB.
  // On a 32-bit screen, bit count 0 therefore gives BitFields() true, while an explicit 32 without
  // widths gives false, and GetPixel and SetPixel treat the two differently.
  if (bitCount == 0) {
    bitCount = ScreenBitsPerPixel();
    if (bitCount == 16) {
      redBits = 5;
      greenBits = Probe16BitGreen();
      blueBits = 5;
    } else if (bitCount == 32) {
      redBits = greenBits = blueBits = 8;
    }
  }
  // Compression 3 marks a bit-field DIB and is set as soon as one channel width is given. Without
  // widths, 16 bits mean 5-5-5 and 32 bits mean 8-8-8, both with compression 0.
  uint32_t compression = 0;
  if (redBits != 0 || greenBits != 0 || blueBits != 0) {
    compression = 3;
  } else if (bitCount == 16) {
    redBits = greenBits = blueBits = 5;
  } else if (bitCount == 32) {
    redBits = greenBits = blueBits = 8;
  }
  const int32_t absHeight = height < 0 ? -height : height;
  // Equal parameters keep the memory, the pixels in it and the row pointers, and do not call
  // OnChange. A DIB with an area must also still have its pixels, or the call goes on to allocate.
  if (memory == nullptr && width == mInfo.Header.Width && absHeight == mAbsHeight &&
      bitCount == mInfo.Header.BitCount && redBits == mRedBits && greenBits == mGreenBits && blueBits == mBlueBits &&
      compression == mInfo.Header.Compression && (mBits != nullptr || width == 0 || absHeight == 0))
    return;

  const int64_t rowSize = BmpRowSize(bitCount, width);
  // Computed in 64 bits, because the product can pass the 32-bit range. The check comes before any
  // field is written, so a size that is too large throws and leaves the DIB as it was.
  const int64_t imageSize = rowSize * absHeight;
  if (imageSize > std::numeric_limits<int32_t>::max()) throw EOutOfMemory("Out of memory");

  mInfo.Header.Size = 40;
  mInfo.Header.Planes = 1;
  mInfo.Header.Width = width;
  mInfo.Header.Height = absHeight;
  mInfo.Header.BitCount = static_cast<uint16_t>(bitCount);
  mInfo.Header.Compression = compression;
  mInfo.Header.SizeImage = static_cast<uint32_t>(imageSize);
  mAbsHeight = absHeight;
  mRowSize = static_cast<int32_t>(rowSize);
  // Padding bytes at the end of a row. A 24-bit row 3 pixels wide uses 9 bytes of 12, so the gap
  // is 3.
  mGap = static_cast<int32_t>(rowSize - (int64_t(bitCount) * width + 7) / 8);
  mRedBits = redBits;
  mGreenBits = greenBits;
  mBlueBits = blueBits;
  // The shifts tell how many low bits an 8-bit channel loses when packed; the left positions below
  // tell where it lands. Blue sits lowest, then green, then red, without gaps: 5-6-5 gives shifts
  // of 3, 2 and 3, green at bit 5 and red at bit 11.
  mRedShift = redBits >= 8 ? 0 : 8 - redBits;
  mGreenShift = greenBits >= 8 ? 0 : 8 - greenBits;
  mBlueShift = blueBits >= 8 ? 0 : 8 - blueBits;
  mGreenLeft = blueBits;
  mRedLeft = blueBits + greenBits;
  // Only these depths get masks, because the masks overwrite palette entries 0 to 2, which a DIB
  // of 8 bits or fewer needs for its colours. For 5-6-5 they are 0xF800, 0x07E0 and 0x001F.
  if (bitCount == 16 || bitCount == 32) {
    mInfo.SetMask(2, LowBits(blueBits));
    mInfo.SetMask(1, Shl(LowBits(greenBits), blueBits));
    mInfo.SetMask(0, blueBits + greenBits + redBits == 32 ? ~LowBits(blueBits + greenBits)
                                                          : Shl(LowBits(redBits), blueBits + greenBits));
  }

  FreeMemory();
  if (memory != nullptr) {
    mBits = memory;
  } else if (imageSize > 0) {
    mOwnedBits = TPixelBuffer(static_cast<size_t>(imageSize), clear);
    mBits = mOwnedBits.Data();
  }
  // One pointer for each stored row, and no rows when there is no pixel memory, so the length of
  // the table also tells whether there are pixels.
  mScanLines.resize(mBits != nullptr ? static_cast<size_t>(absHeight) : 0);
  for (size_t i = 0; i < mScanLines.size(); ++i) mScanLines[i] = mBits + i * static_cast<size_t>(rowSize);
  // Unclear memory still gets clear row padding: files written from the rows carry no stale bytes.
  if (!clear && memory == nullptr && mGap > 0)
    for (uint8_t* row : mScanLines) std::memset(row + (rowSize - mGap), 0, static_cast<size_t>(mGap));
  // Comes last, so the callback sees the new size, memory and row table together.
  if (OnChange) OnChange(this);
}

void TFastDIB::SetSizeIndirect(const TDibInfo& info) {
  const TDibInfoHeader& h = info.Header;
  int32_t r = 0, g = 0, b = 0;
  if ((h.BitCount == 16 || h.BitCount == 32) && h.Compression == 3) {
    r = MaskBits(info.Mask(0));
    g = MaskBits(info.Mask(1));
    b = MaskBits(info.Mask(2));
  }
  // The palette goes in before the resize, so an OnChange callback already finds the new colours.
  if (h.BitCount <= 8) std::memcpy(mInfo.Colors, info.Colors, sizeof mInfo.Colors);
  SetSizeEx(nullptr, h.Width, h.Height, h.BitCount, r, g, b);
}

// Used when a load fails. Wiping the header and channel widths keeps the size and layout of a
// half-loaded picture from surviving; the palette entries are not touched.
void TFastDIB::Reset24() {
  FreeMemory();
  mInfo.Header = TDibInfoHeader{};
  mAbsHeight = mRowSize = mGap = 0;
  mRedBits = mGreenBits = mBlueBits = 0;
  SetSizeEx(nullptr, 0, 0, 24);
}

bool TFastDIB::LoadFromStream(TStream* stream, bool makeOpaque) {
  const int64_t start = stream->GetPosition();
  try {
    // Room for the 14-byte file header, a 40-byte information header and 256 colour entries of 4
    // bytes: 14 + 40 + 1024 = 1078. The zero fill gives fields beyond a short read a defined
    // value.
    uint8_t buf[1078] = {};
    const int32_t n = stream->ReadBuf(buf, sizeof buf);
    // 26 bytes are the 14 of the file header and the 12 of the shortest information header; the
    // word compared is the "BM" signature.
    bool ok = n >= 26 && ReadLEUInt16(buf) == 0x4D42;
    TDibInfo info;
    uint32_t offBits = 0, fileSize = 0;
    if (ok) {
      fileSize = ReadLEUInt32(buf + 2);
      offBits = ReadLEUInt32(buf + 10);
      const uint32_t headerSize = ReadLEUInt32(buf + 14);
      TDibInfoHeader& h = info.Header;
      int32_t tableStart = 0, entrySize = 4;
      if (headerSize == 12) {
        // The core header: 16-bit sides, 3-byte colour entries.
        h.Width = ReadLEUInt16(buf + 18);
        h.Height = ReadLEUInt16(buf + 20);
        h.Planes = ReadLEUInt16(buf + 22);
        h.BitCount = ReadLEUInt16(buf + 24);
        tableStart = 26;
        entrySize = 3;
      } else if (headerSize >= 40 && n >= 54) {
        h.Width = static_cast<int32_t>(ReadLEUInt32(buf + 18));
        h.Height = static_cast<int32_t>(ReadLEUInt32(buf + 22));
        h.Planes = ReadLEUInt16(buf + 26);
        h.BitCount = ReadLEUInt16(buf + 28);
        h.Compression = ReadLEUInt32(buf + 30);
        h.SizeImage = ReadLEUInt32(buf + 34);
        h.ClrUsed = ReadLEUInt32(buf + 46);
        // The colour table follows the header; bit-field masks lie at byte 40 of the header
        // either way (inside a long header, right after a short one).
        tableStart = headerSize <= 1078 - 14 ? 14 + static_cast<int32_t>(headerSize) : 1078;
        for (int i = 0; i < 3; ++i) info.SetMask(i, ReadLEUInt32(buf + 54 + 4 * i));
      } else {
        ok = false;
      }
      if (ok && h.BitCount <= 8) {
        const int32_t full = 1 << h.BitCount;
        // A colour count of 0, or one above what the depth can address, means the full table: a
        // 4-bit file that declares 0 or 20 colours gets 16. The next line cuts this to the entries
        // actually read; the others are not filled from the file.
        int32_t count = h.ClrUsed == 0 || h.ClrUsed > uint32_t(full) ? full : static_cast<int32_t>(h.ClrUsed);
        count = std::min(count, std::max(0, (n - tableStart) / entrySize));
        for (int32_t i = 0; i < count; ++i) {
          const uint8_t* e = buf + tableStart + i * entrySize;
          info.Colors[i] = TRGBQuad{e[0], e[1], e[2], entrySize == 4 ? e[3] : uint8_t(0)};
        }
      }
      const uint16_t bits = h.BitCount;
      const uint32_t c = h.Compression;
      // Masks that together span more bits than a pixel has are refused; sums above 32 would
      // otherwise run into the assertion in Resize.
      if (c == 3 && MaskBits(info.Mask(0)) + MaskBits(info.Mask(1)) + MaskBits(info.Mask(2)) > bits) ok = false;
      ok = ok && h.Width > 0 && h.Height != 0 && h.Height != std::numeric_limits<int32_t>::min() &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
           (c == 0 || (c == 3 && (bits == 16 || bits == 32)) || (c == 1 && bits == 8) || (c == 2 && bits == 4));
    }
    if (ok) {
      const TDibInfoHeader& h = info.Header;
      const int64_t width = h.Width;
      const int64_t height = h.Height < 0 ? -int64_t(h.Height) : h.Height;
      const int64_t size = stream->GetSize();
      const int64_t available = size < 0 ? std::numeric_limits<int32_t>::max() : std::max<int64_t>(0, size - start - offBits);
      const int64_t rowSize = BmpRowSize(h.BitCount, h.Width);
      // Checks the claimed size against the bytes at hand before memory is allocated, so a short
      // file with a huge header fails here. Uncompressed pictures may lack up to half their data:
      // 100 x 100 at 24 bits needs 30000 bytes and passes with 15000. A stream of unknown size
      // counts as having the largest int32_t.
      ok = width * height <= kBmpMaxPixels &&
           (h.Compression == 1 || h.Compression == 2 ? width * height <= available * kBmpMaxRleExpansion + kBmpRleSlack
                                                     : rowSize * height <= available * 2);
    }
    if (!ok) {
      Reset24();
      stream->SetPosition(start);
      return false;
    }
    const bool topDown = info.Header.Height < 0;
    // Channel widths are passed on only for compression 3, so a run-length file gets plain 8- or
    // 4-bit rows for the decoder to write into.
    SetSizeIndirect(info);
    stream->SetPosition(start + offBits);
    const int64_t size = stream->GetSize();
    const int64_t available =
        size < 0 ? std::numeric_limits<int32_t>::max() : std::max<int64_t>(0, size - stream->GetPosition());
    const uint32_t c = info.Header.Compression;
    if (c == 0 || c == 3) {
      // SizeImage is the value Resize computed, not the one in the file, so the read cannot run
      // past the pixel memory. A file that ends early leaves the remaining rows as they were.
      const int64_t count = std::min<int64_t>(mInfo.Header.SizeImage, available);
      if (count > 0) stream->ReadBuf(mBits, static_cast<int32_t>(count));
      if (topDown) {
        // The file held the top row first while storage begins with the bottom one, so rows trade
        // places from both ends. With 5 rows, 0 and 4 then 1 and 3 are swapped, and row 2 stays.
        for (int32_t i = 0, j = mAbsHeight - 1; i < j; ++i, --j)
          std::swap_ranges(mScanLines[i], mScanLines[i] + mRowSize, mScanLines[j]);
      }
    } else {
      int64_t count = available;
      // Where the file header gives a size beyond the pixel offset, data that follows the picture
      // in the same stream is left out.
      if (fileSize > offBits) count = std::min<int64_t>(count, fileSize - offBits);
      std::vector<uint8_t> data(static_cast<size_t>(std::max<int64_t>(count, 0)));
      // Cut to the bytes really read, so the decoder does not take the zero filling for codes.
      data.resize(static_cast<size_t>(stream->ReadBuf(data.data(), static_cast<int32_t>(data.size()))));
      if (c == 1) DecodeRLE8(data.data(), data.size());
      else DecodeRLE4(data.data(), data.size());
    }
    // The depth is tested first because MakeOpaque asserts 32 bits.
    if (mInfo.Header.BitCount == 32 && makeOpaque) MakeOpaque();
    return true;
  } catch (...) {
    // Read errors and failed allocations are turned into the same result as a bad header. A seek
    // that fails as well is swallowed, so the caller still gets false and not that exception.
    Reset24();
    try {
      stream->SetPosition(start);
    } catch (...) {
    }
    return false;
  }
}

void TFastDIB::LoadFromRes(void* /*instance*/, const std::u16string& name, int type) {
  // No result is returned: a resource that does not load leaves an empty 24-bit DIB, and a missing
  // one leaves the DIB as it was.
  TResourceStream* stream = OpenResourceStream(name, type);
  if (stream == nullptr) return;
  LoadFromStream(stream, false);
  stream->Free();
}

namespace {

// The run-length codes both forms share; put(x, y, index) stores one pixel. Runs and absolute
// blocks hold bytes (RLE8) or nibbles, high one first (RLE4); blocks are padded to whole words.
template <class Put>
void DecodeDibRle(const uint8_t* data, size_t size, int64_t height, bool nibbles, Put put) {
  // Pixel k of a run or block whose byte is b.
  auto pixel = [nibbles](uint8_t b, int k) -> uint8_t { return !nibbles ? b : (k & 1) ? (b & 15) : (b >> 4); };
  // Positions are 64-bit, so long runs and repeated jumps cannot overflow them. Nothing here
  // limits x to the width; that is the task of put.
  size_t i = 0;
  int64_t x = 0, y = 0;
  while (y < height && i < size) {
    const uint8_t count = data[i++];
    // A count above 0 repeats the next byte. In RLE8 the bytes 3, 5 give three pixels of index 5;
    // in RLE4 the bytes 5, 0x12 give the five indices 1, 2, 1, 2, 1.
    if (count > 0) {
      if (i >= size) break;
      const uint8_t v = data[i++];
      for (int k = 0; k < count; ++k) put(x++, y, pixel(v, k));
      continue;
    }
    // After a zero count the next byte is a code: 0 ends the row, 1 ends the picture, 2 jumps
    // right and towards higher stored rows, and 3 to 255 give the length of an absolute block.
    if (i >= size) break;
    const uint8_t code = data[i++];
    if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (i + 2 > size) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      // An RLE4 block of 5 pixels takes 3 bytes, and a padding byte makes it 4. A block cut off by
      // the end of the data draws nothing and ends the decoding.
      const size_t bytes = nibbles ? (static_cast<size_t>(code) + 1) / 2 : code;
      if (size - i < bytes) break;
      for (int k = 0; k < code; ++k) put(x++, y, pixel(data[i + static_cast<size_t>(nibbles ? k / 2 : k)], k));
      // A missing padding byte at the very end is tolerated by stopping at the size.
      i = std::min(size, i + bytes + (bytes & 1));
    }
  }
}

}  // namespace

// Pixels outside the picture are dropped.
void TFastDIB::DecodeRLE8(const uint8_t* data, size_t size) {
  // Row 0 of the codes is the bottom of the picture, as in storage, so y indexes the row table
  // directly.
  DecodeDibRle(data, size, mAbsHeight, false, [&](int64_t x, int64_t y, uint8_t v) {
    if (x >= 0 && x < Width() && y < mAbsHeight) mScanLines[static_cast<size_t>(y)][x] = v;
  });
}

void TFastDIB::DecodeRLE4(const uint8_t* data, size_t size) {
  DecodeDibRle(data, size, mAbsHeight, true, [&](int64_t x, int64_t y, uint8_t v) {
    // The range is tested on the 64-bit values before they are narrowed for SetIndex.
    if (x >= 0 && x < Width() && y < mAbsHeight) SetIndex(static_cast<int32_t>(y), static_cast<int32_t>(x), v);
  });
}

void TFastDIB::Draw(TFastDIB* target, int32_t x, int32_t y) {
  if (target != nullptr) target->CopyRect(this, x, y, Width(), Height(), 0, 0);
}

void TFastDIB::SetBrush(uint32_t style, uint32_t hatch, TColorRef colour) {
  mBrushStyle = style;
  mBrushHatch = hatch;
  mBrushColor = colour;
}

void TFastDIB::FillRect(const TRect& rect) {
  if (mBrushStyle == BS_NULL || mBits == nullptr) return;
  const int32_t left = std::max(rect.Left, 0), right = std::min(rect.Right, Width());
  const int32_t top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, Height());
  if (left >= right || top >= bottom) return;
  const uint32_t colour = RefToColor(mBrushColor);
  for (int32_t py = top; py < bottom; ++py) {
    // Picture row 0 is the last stored row: with a height of 10, row 0 becomes 9 and row 9 becomes
    // 0.
    const int32_t row = mAbsHeight - 1 - py;
    if (BitCount() == 32 && !BitFields()) {
      // A device-context fill leaves the alpha byte 0.
      uint32_t* p = reinterpret_cast<uint32_t*>(mScanLines[static_cast<size_t>(row)]);
      std::fill(p + left, p + right, colour & 0xFFFFFF);
    } else {
      for (int32_t x = left; x < right; ++x) WriteColor(row, x, colour);
    }
  }
}

void TFastDIB::SetFont(const std::string& faceName, int32_t width, int32_t height, int32_t weight, bool italic,
                       bool underline, bool strikeOut) {
  mFont.FaceName = faceName.substr(0, 31);
  mFont.Width = width;
  mFont.Height = height;
  mFont.Weight = weight;
  mFont.Italic = italic;
  mFont.Underline = underline;
  mFont.StrikeOut = strikeOut;
}

void TFastDIB::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (DibTextOut != nullptr) DibTextOut(this, x, y, text);
}

bool TFastDIB::HasPixel(int32_t row, int32_t column) const {
  return row >= 0 && row < mAbsHeight && column >= 0 && column < Width() && mBits != nullptr;
}

uint8_t TFastDIB::GetIndex(int32_t row, int32_t column) const {
  SLM_ASSERT(BitCount() <= 8, "Assertion failure");
  if (!HasPixel(row, column)) return 0;
  const uint8_t* p = mScanLines[static_cast<size_t>(row)];
  switch (BitCount()) {
    case 1:
      // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1, shifted down by
      // 7 - 2 = 5.
      return (p[column >> 3] >> (7 - (column & 7))) & 1;
    case 4:
      return (column & 1) ? (p[column >> 1] & 15) : (p[column >> 1] >> 4);
    default:
      return p[column];
  }
}

void TFastDIB::SetIndex(int32_t row, int32_t column, uint8_t index) {
  SLM_ASSERT(BitCount() <= 8, "Assertion failure");
  if (!HasPixel(row, column)) return;
  uint8_t* p = mScanLines[static_cast<size_t>(row)];
  switch (BitCount()) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (column & 7));
      p[column >> 3] = (index & 1) ? (p[column >> 3] | bit) : (p[column >> 3] & ~bit);
      break;
    }
    case 4:
      // Each byte holds two pixels, the even column in the high half, so the neighbour's half has
      // to be kept.
      if (column & 1) p[column >> 1] = (p[column >> 1] & 0xF0) | (index & 15);
      else p[column >> 1] = static_cast<uint8_t>((p[column >> 1] & 0x0F) | (index << 4));
      break;
    default:
      p[column] = index;
  }
}

// Does not check the row or column itself for depths above 8, so callers must have clipped them.
// Alpha is left out of the result.
uint32_t TFastDIB::ReadColor(int32_t row, int32_t column) const {
  const uint8_t* p = mScanLines[static_cast<size_t>(row)];
  switch (BitCount()) {
    case 1:
    case 4:
    case 8: {
      const TRGBQuad& q = mInfo.Colors[GetIndex(row, column)];
      return (uint32_t(q.Red) << 16) | (uint32_t(q.Green) << 8) | q.Blue;
    }
    case 24:
      p += 3 * column;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    case 16:
    case 32: {
      uint32_t v;
      if (BitCount() == 16) {
        v = ReadLEUInt16(p + 2 * column);
      } else {
        v = ReadLEUInt32(p + 4 * column);
        if (!BitFields()) return v & 0xFFFFFF;
      }
      // Takes each channel from its place and widens it: 0xF800 in 5-6-5 gives red 31, which
      // becomes 255, and the result 0xFF0000.
      const uint32_t b = v & LowBits(mBlueBits);
      const uint32_t g = Shr(v, mGreenLeft) & LowBits(mGreenBits);
      const uint32_t r = Shr(v, mRedLeft) & LowBits(mRedBits);
      return (uint32_t(ExpandBits(r, mRedBits)) << 16) | (uint32_t(ExpandBits(g, mGreenBits)) << 8) |
             ExpandBits(b, mBlueBits);
    }
    default:
      return 0;
  }
}

// Needs a row and column inside the picture, like ReadColor.
void TFastDIB::WriteColor(int32_t row, int32_t column, uint32_t colour) {
  uint8_t* p = mScanLines[static_cast<size_t>(row)];
  const uint32_t b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
  switch (BitCount()) {
    case 1:
    case 4:
    case 8:
      // Searches the whole palette of 2, 16 or 256 entries for each pixel, so large fills and
      // conversions into palette DIBs are slow.
      SetIndex(row, column, static_cast<uint8_t>(ClosestColor(mInfo.Colors, (1 << BitCount()) - 1, colour)));
      break;
    case 24:
      p += 3 * column;
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      break;
    case 16:
    case 32: {
      if (BitCount() == 32 && !BitFields()) {
        p += 4 * column;
        // Three bytes are written and the fourth is skipped, which keeps the alpha already there.
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        break;
      }
      // Drops the low bits of each channel and moves the rest into place. In 5-6-5, green 255
      // becomes 63 and then 63 << 5 = 0x07E0.
      const uint32_t v = ((b >> mBlueShift) & LowBits(mBlueBits)) |
                         Shl((g >> mGreenShift) & LowBits(mGreenBits), mGreenLeft) |
                         Shl((r >> mRedShift) & LowBits(mRedBits), mRedLeft);
      if (BitCount() == 16) {
        p[2 * column] = static_cast<uint8_t>(v);
        p[2 * column + 1] = static_cast<uint8_t>(v >> 8);
      } else {
        std::memcpy(p + 4 * column, &v, 4);
      }
      break;
    }
    default:
      break;
  }
}

uint32_t TFastDIB::GetPixel(int32_t row, int32_t column) const {
  if (!HasPixel(row, column)) return 0;
  // A plain 32-bit pixel comes back with its alpha, which ReadColor would strip.
  if (BitCount() == 32 && !BitFields()) return ReadLEUInt32(mScanLines[static_cast<size_t>(row)] + 4 * column);
  return ReadColor(row, column);
}

void TFastDIB::SetPixel(int32_t row, int32_t column, uint32_t colour) {
  if (!HasPixel(row, column)) return;
  if (BitCount() == 32 && !BitFields()) {
    std::memcpy(mScanLines[static_cast<size_t>(row)] + 4 * column, &colour, 4);
    return;
  }
  WriteColor(row, column, colour);
}

void TFastDIB::CopyRect(TFastDIB* source, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                        int32_t sourceY) {
  if (source == nullptr || mBits == nullptr || source->mBits == nullptr) return;
  // Clipping is done in 64 bits so the sums cannot overflow. Cutting at one side moves the other
  // along: x = -3 with width 10 becomes x = 0, width 7 and a source start 3 further right.
  int64_t dx = x, dy = y, sx = sourceX, sy = sourceY, w = width, h = height;
  if (dx < 0) { sx -= dx; w += dx; dx = 0; }
  if (dy < 0) { sy -= dy; h += dy; dy = 0; }
  if (sx < 0) { dx -= sx; w += sx; sx = 0; }
  if (sy < 0) { dy -= sy; h += sy; sy = 0; }
  w = std::min({w, int64_t(Width()) - dx, int64_t(source->Width()) - sx});
  h = std::min({h, int64_t(Height()) - dy, int64_t(source->Height()) - sy});
  if (w <= 0 || h <= 0) return;

  // A copy within one DIB reads from a snapshot of the source rows.
  TFastDIB* from = source;
  std::unique_ptr<uint8_t[]> snapshot;
  std::vector<uint8_t*> snapshotRows;
  if (source == this) {
    // Without the copy, overlapping rectangles would read pixels that this call has already
    // written.
    snapshot.reset(new uint8_t[mInfo.Header.SizeImage]);
    std::memcpy(snapshot.get(), mBits, mInfo.Header.SizeImage);
    snapshotRows.resize(mScanLines.size());
    for (size_t i = 0; i < snapshotRows.size(); ++i) snapshotRows[i] = snapshot.get() + i * static_cast<size_t>(mRowSize);
  }
  auto sourceRow = [&](int64_t row) { return source == this ? snapshotRows[static_cast<size_t>(row)] : from->mScanLines[static_cast<size_t>(row)]; };

  // Equal depths from 8 bits up copy raw bytes, so 32-bit alpha goes along and 8-bit indices are
  // not matched to the target palette. Pixels of 1 and 4 bits share bytes and take the slow path.
  const bool sameDepth = BitCount() == source->BitCount() && BitCount() >= 8;
  for (int64_t j = 0; j < h; ++j) {
    const int32_t targetRow = static_cast<int32_t>(mAbsHeight - 1 - (dy + j));
    const int32_t fromRow = static_cast<int32_t>(source->mAbsHeight - 1 - (sy + j));
    if (sameDepth) {
      const int64_t bpp = BitCount() / 8;
      std::memcpy(mScanLines[static_cast<size_t>(targetRow)] + dx * bpp, sourceRow(fromRow) + sx * bpp,
                  static_cast<size_t>(w * bpp));
      continue;
    }
    for (int64_t i = 0; i < w; ++i) {
      uint32_t colour;
      if (source == this) {
        // Read the snapshot through a temporary view of the same layout.
        uint8_t* saved = mScanLines[static_cast<size_t>(fromRow)];
        // ReadColor finds its row through mScanLines, so the pointer is swapped for one read. It
        // must be back before WriteColor, which may write to this same row.
        mScanLines[static_cast<size_t>(fromRow)] = sourceRow(fromRow);
        colour = ReadColor(fromRow, static_cast<int32_t>(sx + i));
        mScanLines[static_cast<size_t>(fromRow)] = saved;
      } else {
        colour = source->ReadColor(fromRow, static_cast<int32_t>(sx + i));
      }
      WriteColor(targetRow, static_cast<int32_t>(dx + i), colour);
    }
  }
}

void TFastDIB::MakeOpaque() {
  SLM_ASSERT(BitCount() == 32, "Assertion failure");
  if (mBits == nullptr) return;
  // The whole picture is scanned before a byte is changed, since a single non-zero alpha means
  // that the zeros are real transparency.
  for (int32_t y = 0; y < mAbsHeight; ++y) {
    const uint8_t* p = mScanLines[static_cast<size_t>(y)];
    for (int32_t x = 0; x < Width(); ++x)
      if (p[4 * x + 3] != 0) return;
  }
  for (int32_t y = 0; y < mAbsHeight; ++y) {
    uint8_t* p = mScanLines[static_cast<size_t>(y)];
    for (int32_t x = 0; x < Width(); ++x) p[4 * x + 3] = 255;
  }
}

// With owns set, disposing of the bitmap frees this DIB, so the caller must not free it as well.
TDibBitmap* TFastDIB::CreateBitmap(bool owns) { return New<TDibBitmap>(this, DibFormatForDib(this), owns); }

// --- TDibBitmap ------------------------------------------------------------------------------------

namespace {

TScanLines PictureRows(TFastDIB* dib, TPixelFormat* format) {
  SLM_ASSERT(dib != nullptr && format != nullptr && format->BitsPerPixel() == dib->BitCount(),
             "Pixel Formats Not Compatible");
  // Reversing the table gives picture order without moving pixels. The pointers lead into the
  // DIB's own memory, so a later resize of the DIB would leave them dangling.
  std::vector<uint8_t*> rows(dib->ScanLines().rbegin(), dib->ScanLines().rend());
  return MakeScanLines(std::move(rows));
}

}  // namespace

// The size expressions allow for a null DIB because C++ does not fix the order of constructor
// arguments: they may be evaluated before PictureRows asserts.
TDibBitmap::TDibBitmap(TFastDIB* dib, TPixelFormat* format, bool owns)
    : TSysBitmap(TPoint{dib != nullptr && !dib->ScanLines().empty() ? dib->Width() : 0,
                        dib != nullptr ? static_cast<int32_t>(dib->ScanLines().size()) : 0},
                 format, PictureRows(dib, format)),
      mDib(dib),
      mOwns(owns) {}

void TDibBitmap::Dispose() {
  // A DIB that is not owned is only let go and stays with its holder.
  if (mOwns) FreeAndNil(mDib);
  mDib = nullptr;
  TSysBitmap::Dispose();
}

TPixelFormat* DibFormatForBits(int32_t bitCount) {
  EnsurePixelFormats();
  switch (bitCount) {
    case 8:
      return FormatY8;
    case 15:
      return FormatB5G5R5X1;
    case 16:
      return FormatB5G6R5;
    case 24:
      return FormatR8G8B8;
    case 32:
      return FormatA8R8G8B8;
    default:
      SLM_FAIL("Assertion failure");
  }
}

TPixelFormat* DibFormatForDib(const TFastDIB* dib) {
  // Both 16-bit layouts report a bit count of 16, so the green width has to tell them apart.
  if (dib->BitCount() == 16 && dib->GreenBits() != 6) return DibFormatForBits(15);
  return DibFormatForBits(dib->BitCount());
}

namespace {

TFastDIB* NewDib(int32_t width, int32_t height, int32_t bitCount) {
  TFastDIB* dib = New<TFastDIB>();
  try {
    // A bit count of 15 is a 16-bit DIB with 5 green bits. The widths are given outright because
    // SetSize with 16 would make a 5-5-5 DIB.
    if (bitCount == 16 || bitCount == 15) {
      dib->SetSizeEx(nullptr, width, height, 16, 5, bitCount == 16 ? 6 : 5, 5);
    } else {
      dib->SetSize(width, height, bitCount);
      if (bitCount == 8)
        for (int i = 0; i < 256; ++i) dib->Colors()[i] = TRGBQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    }
  } catch (...) {
    // The DIB has no other owner yet, so a failed resize must free it here.
    dib->Free();
    throw;
  }
  return dib;
}

}  // namespace

TDibBitmap* CreateDibBitmap(int32_t width, int32_t height, int32_t bitCount) {
  TFastDIB* dib = NewDib(width, height, bitCount);
  try {
    return New<TDibBitmap>(dib, DibFormatForDib(dib), true);
  } catch (...) {
    // Ownership passes to the bitmap only once it is constructed; until then the DIB is freed
    // here.
    dib->Free();
    throw;
  }
}

TBitmap* DibBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls, TBitmap* source,
                          const TProgressMethod& progress) {
  if (cls == TDibBitmap::Class() && format != nullptr) {
    const int32_t bits = format->BitsPerPixel();
    // The format has to be the very object DibFormatForBits returns, as another format of the same
    // depth may order its channels differently. The depths are listed first because that function
    // asserts on others.
    if ((bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32) && format == DibFormatForBits(bits)) {
      return FinishFactoryBitmap(CreateDibBitmap(width, height, bits), source, progress);
    }
  }
  // Requests for other classes or formats go down the chain, and nil comes back when there is no
  // earlier creator.
  return gPreviousDibFactory != nullptr ? gPreviousDibFactory(width, height, format, cls, source, progress) : nullptr;
}

}  // namespace slm
