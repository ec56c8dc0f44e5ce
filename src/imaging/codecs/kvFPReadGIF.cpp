#include "imaging/codecs/kvFPReadGIF.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <exception>

#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/winDebug.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

constexpr uint8_t kImageSeparator = ',';
constexpr uint8_t kExtensionIntroducer = '!';
constexpr uint8_t kTrailer = ';';

constexpr int32_t kLzwTableSize = 4096;
constexpr int32_t kLookAheadSize = 4096;

// A GIF image needs no bytes of its own to be declared, so a damaged header must not make us
// allocate gigabytes: an image larger than this is made only when the remaining data could fill
// it and, once decoded, did; no image is made beyond the maximum.
constexpr int64_t kPixelsWithoutProof = 1 << 20;
constexpr int64_t kMaxImagePixels = int64_t(1) << 26;

// The decoder's warnings go to the log (the debugger output until the log unit exists).
void LogWarning(const char* text) { DebugOutput(std::string(text)); }


void ReadGifBytes(TStream* stream, uint8_t* buffer, int32_t count) {
  if (count > 0 && stream->ReadBuf(buffer, count) != count) throw EStreamReadError();
}

// Reads one byte; False at the end of the stream.
bool TryReadByte(TStream* stream, uint8_t& b) { return stream->ReadBuf(&b, 1) == 1; }

void SkipBytes(TStream* stream, int32_t count) {
  uint8_t buffer[256];
  while (count > 0) {
    const int32_t n = std::min<int32_t>(count, sizeof(buffer));
    const int32_t got = stream->ReadBuf(buffer, n);
    if (got <= 0) return;
    count -= got;
  }
}

// Skips data sub-blocks up to and including their terminator (or the end of the stream).
void SkipSubBlocks(TStream* stream) {
  uint8_t size;
  while (TryReadByte(stream, size) && size != 0) SkipBytes(stream, size);
}

// Upper bound of the pixels LZW codes in so many bytes can produce: each code after a clear gives
// at most one pixel more than the one before, and no string is longer than the table.
int64_t MaxPixelsOfData(int64_t bytes, int32_t minCodeSize) {
  const double codes = static_cast<double>(bytes) * 8.0 / (minCodeSize + 1) + 1.0;
  const double longest = kLzwTableSize;
  const double pixels = codes <= longest ? codes * (codes + 1) / 2
                                         : longest * (longest + 1) / 2 + (codes - longest) * longest;
  return pixels > 9e18 ? INT64_MAX : static_cast<int64_t>(pixels);
}

bool Intersects(const TRect& r, int32_t x, int32_t y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

}  // namespace

// --- TFPPalette ----------------------------------------------------------------------------------

void TFPPalette::Dispose() {
  mColors.clear();
  mCount = 0;
  TRefObject::Dispose();
}

void TFPPalette::Clear() {
  mColors.clear();
  mColors.shrink_to_fit();
  mCount = 0;
}

int32_t TFPPalette::Add(TArgbColor colour) {
  if (mCount >= Capacity()) mColors.resize(mColors.empty() ? 16 : mColors.size() * 2, 0);
  mColors[static_cast<size_t>(mCount)] = colour;
  return mCount++;
}

void TFPPalette::SetCount(int32_t n) {
  if (n < 0) n = 0;
  if (n > Capacity()) mColors.resize(static_cast<size_t>(n), 0);
  mCount = n;
}

void TFPPalette::SetColor(int32_t index, TArgbColor colour) {
  if (index >= 0 && index < Capacity()) mColors[static_cast<size_t>(index)] = colour;
}

void TFPPalette::Extend(int32_t n) {
  if (n > Capacity()) mColors.resize(static_cast<size_t>(n), 0);
}

// --- TFPCustomImageReader ------------------------------------------------------------------------

void TFPCustomImageReader::Dispose() {
  mOnProgress = nullptr;
  TRefObject::Dispose();
}

void TFPCustomImageReader::Progress(int32_t stage, uint8_t percent, bool redrawNow, const TRect& rect,
                                    const std::string& message, bool& continueReading) {
  if (mOnProgress) mOnProgress(this, stage, percent, redrawNow, rect, message, continueReading);
}

// --- TFPReaderGif --------------------------------------------------------------------------------

TFPReaderGif::TFPReaderGif() : mLookAhead(kLookAheadSize) {}

void TFPReaderGif::Dispose() {
  FreeAndNil(mLocalPalette);
  FreeAndNil(mGlobalPalette);
  mCurrentPalette = nullptr;
  mTransparentPalette = nullptr;
  mIndices.clear();
  TFPCustomImageReader::Dispose();
}

bool TFPReaderGif::IsGifStream(TStream* stream) {
  if (!stream) return false;
  int64_t start = 0;
  bool ok = false;
  try {
    start = stream->GetPosition();
    uint8_t b[13];
    if (stream->ReadBuf(b, 13) == 13)
      ok = std::memcmp(b, "GIF", 3) == 0 && (std::memcmp(b + 3, "87a", 3) == 0 || std::memcmp(b + 3, "89a", 3) == 0);
    stream->SetPosition(start);
  } catch (const std::exception&) {
    return false;
  }
  return ok;
}

uint8_t TFPReaderGif::ReadBlockIntroducer(TStream* stream, bool& realTrailer) {
  realTrailer = false;
  uint8_t b;
  do {
    if (!TryReadByte(stream, b)) return kTrailer;
  } while (b == 0);
  if (b == kTrailer) realTrailer = true;
  if (b != kExtensionIntroducer) return b;

  uint8_t label;
  if (!TryReadByte(stream, label)) return kTrailer;
  switch (label) {
    case 0x01: {  // plain text: its header block, then the text
      uint8_t size;
      if (TryReadByte(stream, size)) SkipBytes(stream, size);
      SkipSubBlocks(stream);
      break;
    }
    case 0xF9: {  // graphic control
      uint8_t c[6];
      ReadGifBytes(stream, c, 6);
      mControl.BlockSize = c[0];
      mControl.Packedbit = c[1];
      mControl.Delay = ReadLEUInt16(c + 2);
      mControl.TransparentIndex = c[4];
      mControl.Terminator = c[5];
      mHasControl = true;
      break;
    }
    case 0xFF: {  // application
      uint8_t size;
      while (TryReadByte(stream, size) && size != 0) {
        if (size != 11) {
          SkipBytes(stream, size);
          continue;
        }
        uint8_t id[11];
        ReadGifBytes(stream, id, 11);
        if (std::memcmp(id, "NETSCAPE2.0", 11) != 0) continue;
        mHasLoopExtension = true;
        if (!TryReadByte(stream, size) || size == 0) break;
        if (size != 3) {
          SkipBytes(stream, size);
          continue;
        }
        uint8_t sub[3];
        ReadGifBytes(stream, sub, 3);
        if (sub[0] == 1) {
          mAnimated = true;
          const uint16_t count = ReadLEUInt16(sub + 1);
          mLoopCount = count == 65535 ? 0 : count;
        }
      }
      break;
    }
    default:  // comments and any other extension: their sub-blocks carry nothing for us
      SkipSubBlocks(stream);
      break;
  }
  return kExtensionIntroducer;
}

bool TFPReaderGif::SeekImageSeparator(TStream* stream) {
  for (;;) {
    bool realTrailer;
    const uint8_t b = ReadBlockIntroducer(stream, realTrailer);
    if (b == kImageSeparator) return true;
    if (b == kTrailer) {
      if (realTrailer) stream->SetPosition(stream->GetPosition() - 1);
      return false;
    }
  }
}

void TFPReaderGif::ReadColorTable(TStream* stream, uint8_t flags, TFPPalette* palette) {
  const int32_t entries = 2 << (flags & 7);
  uint8_t rgb[768];
  ReadGifBytes(stream, rgb, entries * 3);
  palette->Clear();
  for (int32_t i = 0; i < entries; ++i)
    palette->Add(RGBAToColor32(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255));
  palette->Extend(256);
}

void TFPReaderGif::ReadDescriptorAndTable(TStream* stream) {
  uint8_t d[9];
  ReadGifBytes(stream, d, 9);
  mDescriptor.Left = ReadLEUInt16(d);
  mDescriptor.Top = ReadLEUInt16(d + 2);
  mDescriptor.Width = ReadLEUInt16(d + 4);
  mDescriptor.Height = ReadLEUInt16(d + 6);
  mDescriptor.Packedbit = d[8];
  if (mDescriptor.Packedbit & 0x80) {
    ReadColorTable(stream, mDescriptor.Packedbit, mLocalPalette);
    mCurrentPalette = mLocalPalette;
  } else {
    mCurrentPalette = mGlobalPalette;
  }
  // Indexes beyond a short table (or any index without a table) read transparent black.
  mCurrentPalette->Extend(256);
}

void TFPReaderGif::SetupImage(TStream* stream) {
  const bool gif = std::memcmp(mHeader.Signature, "GIF", 3) == 0 &&
                   (std::memcmp(mHeader.Version, "87a", 3) == 0 || std::memcmp(mHeader.Version, "89a", 3) == 0);
  SLM_ASSERT(gif, "Unknown/Unsupported GIF image type");
  mWidth = mDescriptor.Width;
  mHeight = mDescriptor.Height;
  mInterlaced = (mDescriptor.Packedbit & 0x40) != 0;
  // Only a graphic control extension makes an image transparent.
  mTransparent = mHasControl && (mControl.Packedbit & 1) != 0;
  mTransparentIndex = mHasControl ? mControl.TransparentIndex : 0;

  const int64_t pixels = int64_t(mWidth) * mHeight;
  if (pixels > kPixelsWithoutProof) {
    // The stream stands at the image data's minimum code size.
    const int64_t position = stream->GetPosition();
    uint8_t minCodeSize = 0;
    if (TryReadByte(stream, minCodeSize)) stream->SetPosition(position);
    const int64_t remaining = stream->GetRemaining();
    if (pixels > kMaxImagePixels ||
        (remaining >= 0 && pixels > MaxPixelsOfData(remaining, std::min<int32_t>(minCodeSize, 11))))
      throw EGifError("GIF image larger than its data");
  }
  // Filled as the codes come: a declared size costs no memory the data does not fill.
  mIndices.clear();
  mIndices.reserve(static_cast<size_t>(pixels));
  if (mTransparent) {
    mSavedColour = mCurrentPalette->Color(mTransparentIndex);
    mCurrentPalette->SetColor(mTransparentIndex, mSavedColour & 0x00FFFFFF);
    mTransparentPalette = mCurrentPalette;
  }
}

void TFPReaderGif::RestoreTransparentColour() {
  if (mTransparent && mTransparentPalette) mTransparentPalette->SetColor(mTransparentIndex, mSavedColour);
  mTransparent = false;
  mTransparentPalette = nullptr;
}

bool TFPReaderGif::DecodeStream(TStream* stream) {
  uint8_t minCodeSize;
  const size_t total = static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight);
  if (!TryReadByte(stream, minCodeSize)) return total == 0;
  if (minCodeSize > 11) {
    SkipSubBlocks(stream);
    throw EGifError("ClearCode too large");
  }
  const int32_t clearCode = 1 << minCodeSize;
  const int32_t endCode = clearCode + 1;

  // Sub-block input and the bit accumulator (codes run across sub-blocks).
  uint8_t block[256];
  int32_t blockLength = 0, blockPos = 0;
  bool dataEnded = false;  // the terminator or the end of the stream was met
  uint32_t bits = 0;
  int32_t bitCount = 0;
  auto readCode = [&](int32_t codeSize) -> int32_t {
    while (bitCount < codeSize) {
      if (blockPos >= blockLength) {
        if (dataEnded) {
          if (bitCount == 0) LogWarning("GIFWarning: DecodeTooFewBits! ");
          return -1;
        }
        uint8_t size;
        if (!TryReadByte(stream, size)) {
          dataEnded = true;
          continue;
        }
        if (size == 0) {
          dataEnded = true;
          continue;
        }
        blockLength = stream->ReadBuf(block, size);
        if (blockLength < size) {
          LogWarning("GIFWarning: OutOfData! ");
          dataEnded = true;
          if (blockLength < 0) blockLength = 0;
        }
        blockPos = 0;
        continue;
      }
      bits |= uint32_t(block[blockPos++]) << bitCount;
      bitCount += 8;
    }
    const int32_t code = static_cast<int32_t>(bits & ((1u << codeSize) - 1));
    bits >>= codeSize;
    bitCount -= codeSize;
    return code;
  };

  std::array<uint16_t, kLzwTableSize> prefix{};
  std::array<uint8_t, kLzwTableSize> suffix{};
  // A string is assembled backwards from the end of the stack.
  std::array<uint8_t, kLzwTableSize + 1> stack{};
  int32_t codeSize = minCodeSize + 1;
  int32_t nextCode = clearCode + 2;
  int32_t oldCode = -1;  // none since the last clear code
  uint8_t firstChar = 0;

  while (mIndices.size() < total) {
    const int32_t code = readCode(codeSize);
    if (code < 0) break;
    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      nextCode = clearCode + 2;
      oldCode = -1;
      continue;
    }
    if (code == endCode) break;
    if (oldCode < 0) {
      if (code > endCode) {
        // Refers to a table entry that does not exist yet.
        LogWarning("GIF Warning: DecodeCircular! ");
        break;
      }
      firstChar = static_cast<uint8_t>(code);
      mIndices.push_back(firstChar);
      oldCode = code;
      continue;
    }
    // A code may name an entry of the table or the one about to be made, never one beyond: such
    // a code (damaged data) would make an entry its own prefix.
    if (code > nextCode || (code == nextCode && nextCode >= kLzwTableSize)) {
      LogWarning("GIF Warning: DecodeCircular! ");
      break;
    }
    size_t top = stack.size();
    int32_t c = code;
    if (code == nextCode) {
      stack[--top] = firstChar;
      c = oldCode;
    }
    // Entries only name earlier entries as prefix, so the walk ends at a literal.
    while (c > endCode) {
      stack[--top] = suffix[static_cast<size_t>(c)];
      c = prefix[static_cast<size_t>(c)];
    }
    firstChar = static_cast<uint8_t>(c);
    stack[--top] = firstChar;
    const size_t n = std::min(stack.size() - top, total - mIndices.size());
    mIndices.insert(mIndices.end(), stack.begin() + static_cast<ptrdiff_t>(top),
                    stack.begin() + static_cast<ptrdiff_t>(top + n));

    if (nextCode < kLzwTableSize) {
      prefix[static_cast<size_t>(nextCode)] = static_cast<uint16_t>(oldCode);
      suffix[static_cast<size_t>(nextCode)] = firstChar;
      ++nextCode;
      if (nextCode >= (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    oldCode = code;
  }
  // The rest of the image's data, up to its terminator.
  if (!dataEnded) SkipSubBlocks(stream);
  return mIndices.size() == total;
}

bool TFPReaderGif::StoreImage(TDirectBitmap* bitmap) {
  if (!bitmap || bitmap->Width() != mWidth || bitmap->Height() != mHeight ||
      mIndices.size() != static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight))
    return false;
  std::array<TArgbColor, 256> colours{};
  for (int32_t i = 0; i < 256; ++i) colours[static_cast<size_t>(i)] = mCurrentPalette->Color(i);
  auto storeRow = [&](int32_t y, const uint8_t* indexes) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < mWidth; ++x) row[x] = colours[indexes[x]];
  };
  const uint8_t* indexes = mIndices.data();
  if (!mInterlaced) {
    for (int32_t y = 0; y < mHeight; ++y) storeRow(y, indexes + static_cast<size_t>(y) * mWidth);
    return true;
  }
  static constexpr int32_t kStart[4] = {0, 4, 2, 1};
  static constexpr int32_t kStep[4] = {8, 8, 4, 2};
  size_t row = 0;
  for (int32_t pass = 0; pass < 4; ++pass)
    for (int32_t y = kStart[pass]; y < mHeight; y += kStep[pass]) storeRow(y, indexes + (row++) * mWidth);
  return true;
}

bool TFPReaderGif::ReadImage(TStream* stream, TDirectBitmap*& bitmap) {
  ReadDescriptorAndTable(stream);
  SetupImage(stream);
  // A damaged image stays a transparent picture of its size; a large one must first prove complete.
  const bool large = int64_t(mWidth) * mHeight > kPixelsWithoutProof;
  if (!large && mWidth > 0 && mHeight > 0) bitmap = New<TDirectBitmap>(mWidth, mHeight, FormatA8R8G8B8);
  const bool complete = DecodeStream(stream);
  if (large) {
    if (!complete) throw EGifError("GIF image data incomplete");
    bitmap = New<TDirectBitmap>(mWidth, mHeight, FormatA8R8G8B8);
  }
  if (complete && bitmap) StoreImage(bitmap);
  return complete;
}

void TFPReaderGif::ReadFirstImage(TStream* stream, TDirectBitmap*& bitmap) {
  bitmap = nullptr;
  mAnimated = false;
  mLoopCount = 1;
  mHasLoopExtension = false;
  mHasControl = false;
  mTransparent = false;
  mTransparentPalette = nullptr;
  mControl = TGifControlBytes();
  if (!mGlobalPalette) mGlobalPalette = New<TFPPalette>();
  if (!mLocalPalette) mLocalPalette = New<TFPPalette>();
  mGlobalPalette->Clear();
  mLocalPalette->Clear();
  mCurrentPalette = mGlobalPalette;
  mIndices.clear();
  mLookAheadLength = 0;
  bool goOn = true;
  Progress(kProgressStarting, 0, false, TRect(), std::string(), goOn);

  stream->SetPosition(0);
  uint8_t h[13];
  ReadGifBytes(stream, h, 13);
  std::memcpy(mHeader.Signature, h, 3);
  std::memcpy(mHeader.Version, h + 3, 3);
  mHeader.ScreenWidth = ReadLEUInt16(h + 6);
  mHeader.ScreenHeight = ReadLEUInt16(h + 8);
  mHeader.Packedbit = h[10];
  mHeader.BackgroundColor = h[11];
  mHeader.AspectRatio = h[12];
  const int64_t size = stream->GetSize();
  const uint8_t percent = size > 0 ? static_cast<uint8_t>(std::min<int64_t>(100, stream->GetPosition() * 100 / size)) : 0;
  Progress(kProgressRunning, percent, false, TRect(), std::string(), goOn);
  if (mHeader.Packedbit & 0x80) ReadColorTable(stream, mHeader.Packedbit, mGlobalPalette);

  if (!SeekImageSeparator(stream)) return;
  const bool complete = ReadImage(stream, bitmap);
  if (complete && !mAnimated) {
    // Look for a second image. What lies between belongs to that image (its graphic control
    // extension above all), so the stream goes back to where this image ended and the control
    // state is kept for ReadNextImage to read again.
    const int64_t behindImage = stream->GetPosition();
    const TGifControlBytes control = mControl;
    const bool hasControl = mHasControl;
    bool found = false;
    try {
      found = SeekImageSeparator(stream);
    } catch (const EStreamReadError&) {
      // The file ends inside an extension: the first image stands alone.
      stream->SetPosition(behindImage);
    }
    if (found) {
      mAnimated = true;
      stream->SetPosition(behindImage);
    }
    mControl = control;
    mHasControl = hasControl;
  }
  Progress(kProgressEnding, 100, false, TRect{0, 0, mWidth, mHeight}, std::string(), goOn);
}

void TFPReaderGif::ReadNextImage(TStream* stream, TDirectBitmap*& bitmap) {
  bitmap = nullptr;
  mIndices.clear();
  RestoreTransparentColour();
  mHasControl = false;
  if (!mGlobalPalette) mGlobalPalette = New<TFPPalette>();
  if (!mLocalPalette) mLocalPalette = New<TFPPalette>();
  if (!SeekImageSeparator(stream)) return;
  ReadImage(stream, bitmap);
}

bool TFPReaderGif::SkipImage(TStream* stream) {
  if (!SeekImageSeparator(stream)) return false;
  uint8_t d[9];
  ReadGifBytes(stream, d, 9);
  int64_t position = stream->GetPosition();
  if (d[8] & 0x80) position += 3 * (2 << (d[8] & 7));
  ++position;  // the minimum code size
  // Walks the sub-blocks by their size bytes through 4096-byte chunks of the stream.
  auto byteAt = [&](int64_t at, uint8_t& b) -> bool {
    if (at < mLookAheadPosition || at >= mLookAheadPosition + mLookAheadLength) {
      stream->SetPosition(at);
      mLookAheadPosition = at;
      mLookAheadLength = std::max<int32_t>(0, stream->ReadBuf(mLookAhead.data(), kLookAheadSize));
      if (mLookAheadLength == 0) return false;
    }
    b = mLookAhead[static_cast<size_t>(at - mLookAheadPosition)];
    return true;
  };
  for (;;) {
    uint8_t size;
    if (!byteAt(position, size)) {
      mLookAheadLength = 0;
      return false;
    }
    ++position;
    if (size == 0) {
      stream->SetPosition(position);
      return true;
    }
    position += size;
  }
}

// --- TImgStore -----------------------------------------------------------------------------------

void TImgStore::Dispose() {
  FreeAndNil(Bitmap);
  TRefObject::Dispose();
}

// --- the loader ----------------------------------------------------------------------------------

namespace {

// The part of a frame inside the logical screen, as a new frame record (its bitmap nil when
// nothing is inside). Takes over the bitmap.
TImgStore* ClippedFrame(TFPReaderGif* reader, TDirectBitmap* decoded) {
  auto owned = TRef<TDirectBitmap>::Adopt(decoded);
  auto frame = MakeRef<TImgStore>();
  const TGifImageDescriptor& d = reader->Descriptor();
  const TGifControlBytes& c = reader->ControlBytes();
  frame->ImageFlags = d.Packedbit;
  frame->ControlBlockSize = c.BlockSize;
  frame->ControlFlags = c.Packedbit;
  frame->Delay = c.Delay;
  frame->TransparentIndex = c.TransparentIndex;
  const int32_t left = std::min<int32_t>(d.Left, reader->ScreenWidth());
  const int32_t top = std::min<int32_t>(d.Top, reader->ScreenHeight());
  const int32_t right = std::min<int32_t>(d.Left + d.Width, reader->ScreenWidth());
  const int32_t bottom = std::min<int32_t>(d.Top + d.Height, reader->ScreenHeight());
  frame->ImageLeft = left;
  frame->ImageTop = top;
  frame->ImageWidth = std::max(0, right - left);
  frame->ImageHeight = std::max(0, bottom - top);
  if (!owned || frame->ImageWidth == 0 || frame->ImageHeight == 0) return frame.Detach();
  TDirectBitmap* bitmap = owned.Get();
  if (frame->ImageWidth == bitmap->Width() && frame->ImageHeight == bitmap->Height()) {
    frame->Bitmap = owned.Detach();
    return frame.Detach();
  }
  TDirectBitmap* clipped = New<TDirectBitmap>(frame->ImageWidth, frame->ImageHeight, FormatA8R8G8B8);
  frame->Bitmap = clipped;
  for (int32_t y = 0; y < frame->ImageHeight; ++y)
    std::memcpy(clipped->Row32(y), bitmap->Row32(y), static_cast<size_t>(frame->ImageWidth) * 4);
  return frame.Detach();
}

// What the canvas holds before a frame is drawn: a composed tile (or nothing) with one rectangle
// cleared to transparent.
struct TCanvasSource {
  int32_t Tile = -1;
  TRect Cleared;
};

TDirectBitmap* ComposeAtlas(const std::vector<TImgStore*>& frames, int32_t tileWidth, int32_t tileHeight) {
  const int32_t count = static_cast<int32_t>(frames.size());
  TDirectBitmap* atlas = New<TDirectBitmap>(count * tileWidth, tileHeight, FormatA8R8G8B8);
  TCanvasSource before;
  for (int32_t i = 0; i < count; ++i) {
    TImgStore* frame = frames[static_cast<size_t>(i)];
    const TRect rect{frame->ImageLeft, frame->ImageTop, frame->ImageLeft + frame->ImageWidth,
                     frame->ImageTop + frame->ImageHeight};
    const int32_t tileLeft = i * tileWidth;
    for (int32_t y = 0; y < tileHeight; ++y) {
      uint32_t* row = atlas->Row32(y) + tileLeft;
      const uint32_t* under = before.Tile >= 0 ? atlas->Row32(y) + before.Tile * tileWidth : nullptr;
      const uint32_t* drawn =
          frame->Bitmap && y >= rect.Top && y < rect.Bottom ? frame->Bitmap->Row32(y - rect.Top) : nullptr;
      for (int32_t x = 0; x < tileWidth; ++x) {
        uint32_t pixel = drawn && x >= rect.Left && x < rect.Right ? drawn[x - rect.Left] : 0;
        if (AlphaOf(pixel) == 0) pixel = under && !Intersects(before.Cleared, x, y) ? under[x] : 0;
        row[x] = pixel;
      }
    }
    // The canvas the next frame is drawn on, by this frame's disposal.
    switch ((frame->ControlFlags >> 2) & 7) {
      case 2:  // restore to background: this frame's rectangle becomes transparent
        before = TCanvasSource{i, rect};
        break;
      case 3:  // restore to previous: the canvas this frame was drawn on
        break;
      default:  // none, unspecified and undefined values: leave the frame in place
        before = TCanvasSource{i, TRect()};
        break;
    }
    FreeAndNil(frame->Bitmap);
  }
  return atlas;
}

TBitmapStore* OpenGifStoreImpl(TStream* stream, const std::u16string& name, bool ownsStream, bool wantAtlas,
                               TLevelProcessorFactory factory, void* factoryData) {
  auto reader = MakeRef<TFPReaderGif>();
  if (!stream || !reader->IsGifStream(stream)) return nullptr;
  const int64_t start = stream->GetPosition();
  // The reader reads from the start of the stream: a GIF header met further on is not one.
  if (start != 0) {
    stream->SetPosition(0);
    const bool fromStart = reader->IsGifStream(stream);
    stream->SetPosition(start);
    if (!fromStart) return nullptr;
  }
  TDirectBitmap* first = nullptr;
  try {
    reader->ReadFirstImage(stream, first);
  } catch (const std::exception&) {
    // The picture is what was made until then.
  }
  TRef<TDirectBitmap> firstRef = TRef<TDirectBitmap>::Adopt(first);

  const int64_t tileWidth = reader->ScreenWidth(), tileHeight = reader->ScreenHeight();
  const int64_t tilePixels = tileWidth * tileHeight;
  const bool atlas = wantAtlas && reader->Animated() && firstRef && tilePixels > 0 && tilePixels <= kMaxAtlasPixels;

  TBitmap* picture = nullptr;
  TTilesTag* tag = nullptr;
  if (!atlas) {
    picture = firstRef.Detach();
  } else {
    std::vector<TImgStore*> frames;
    TByteStringBuilder delays;
    int64_t duration = 0;  // thousands of frames of 655 s each overflow 32 bits
    auto release = [&] {
      for (TImgStore* f : frames) f->Free();
      frames.clear();
    };
    try {
      TDirectBitmap* next = firstRef.Detach();
      for (;;) {
        TImgStore* frame = ClippedFrame(reader.Get(), next);
        frames.push_back(frame);
        const int32_t delay = frame->Delay == 0 ? 50 : frame->Delay * 10;
        duration += delay;
        if (delays.Length() > 0) delays.AddByte(',');
        delays.AddInt(-1, delay);
        if (static_cast<int64_t>(frames.size() + 1) * tilePixels > kMaxAtlasPixels) break;
        next = nullptr;
        try {
          reader->ReadNextImage(stream, next);
        } catch (const std::exception&) {
          Free(next);
          break;
        }
        if (!next) break;
      }
      picture = ComposeAtlas(frames, static_cast<int32_t>(tileWidth), static_cast<int32_t>(tileHeight));
    } catch (...) {
      release();
      throw;
    }
    const int32_t count = static_cast<int32_t>(frames.size());
    release();
    tag = New<TTilesTag>();
    tag->FrameCount = count;
    tag->Columns = count;
    tag->Rows = 1;
    tag->TileWidth = static_cast<int32_t>(tileWidth);
    tag->TileHeight = static_cast<int32_t>(tileHeight);
    tag->Duration = static_cast<int32_t>(std::min<int64_t>(duration, INT32_MAX));
    tag->AverageDelay = static_cast<int32_t>(duration / count);
    tag->Delays = delays.ToByteString();
    tag->LoopCount = reader->LoopCount();
  }
  if (!picture) {
    stream->SetPosition(start);
    return nullptr;
  }
  TWrapperBitmapStore* store = New<TWrapperBitmapStore>(name, picture, true, factory, factoryData);
  if (tag) store->GetTags()->Add(tag);
  if (ownsStream) stream->Free();
  return store;
}

TBitmapStore* LoadGif(TStream* stream, const std::u16string& name, bool ownsStream, TLevelProcessorFactory factory,
                      void* factoryData) {
  return OpenGifStore(stream, name, ownsStream, false, factory, factoryData);
}

TBitmapStore* LoadGifAtlas(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData) {
  return OpenGifStore(stream, name, ownsStream, true, factory, factoryData);
}

struct TGifLoaderRegistration {
  TGifLoaderRegistration() {
    RegisterImageLoader(LoadGif, {u".gif"}, TLoaderRank::Gif);
    RegisterImageLoader(LoadGif, {u".gif_first_frame"}, TLoaderRank::Gif);
    RegisterImageLoader(LoadGifAtlas, {u".gif|framesatlas"}, TLoaderRank::Gif);
  }
} gGifLoaderRegistration;

}  // namespace

// Named by the loader registry so that this unit, and its registration, is always linked.
void LinkGifLoaderUnit() {}

TBitmapStore* OpenGifStore(TStream* stream, const std::u16string& name, bool ownsStream, bool wantAtlas,
                           TLevelProcessorFactory factory, void* factoryData) {
  return OpenGifStoreImpl(stream, name, ownsStream, wantAtlas, factory, factoryData);
}

TTilesTag* FindTilesTag(TImage* image) {
  if (!image || !image->Store()) return nullptr;
  TList* tags = image->Store()->GetTags();
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* tag = dynamic_cast<TTilesTag*>(tags->GetItem(i))) return tag;
  return nullptr;
}

}  // namespace slm
