/*
 * Decodes PNG streams into plain pixel planes and turns those into DIBs.
 * TPNGObject::LoadFromStream walks the chunks itself, checks their CRCs and collects header,
 * palette, transparency and gamma; libpng then sees only a rebuilt stream of signature, IHDR,
 * PLTE, image data and IEND. Its rows pass through ConvertRow into separate colour, alpha and
 * colour key planes, which PngToDib later merges into one bottom-up DIB. The tables must be
 * complete when the first IDAT arrives, because the rows are converted with them right there. A
 * failed load leaves the object cleared.
 */
#include "imaging/codecs/winPNGUtils.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

// --- errors -------------------------------------------------------------------------------------

EPngError::EPngError() : TCommonException("There is no such palette entry.") {}
EPNGInvalidFileHeader::EPNGInvalidFileHeader()
    : EPngError(
          "The file being readed is not a valid \"Portable Network Graphics\" image because it contains an invalid "
          "header. This file may be corruped, try obtaining it again.") {}
EPNGIHDRNotFirst::EPNGIHDRNotFirst()
    : EPngError(
          "This \"Portable Network Graphics\" image is not supported or it might be invalid.\r\n(IHDR chunk is not "
          "the first)") {}
EPngInvalidIHDR::EPngInvalidIHDR()
    : EPngError(
          "The \"Portable Network Graphics\" image could not be loaded because one of its main piece of data (ihdr) "
          "might be corrupted") {}
EPNGSizeExceeds::EPNGSizeExceeds()
    : EPngError(
          "This \"Portable Network Graphics\" image is not supported because either it's width or height exceeds "
          "the maximum size, which is 65535 pixels length.") {}
EPNGUnknownCompression::EPNGUnknownCompression()
    : EPngError(
          "This \"Portable Network Graphics\" image is encoded with an unknown compression scheme which could not be "
          "decoded.") {}
EPNGUnknownInterlace::EPNGUnknownInterlace()
    : EPngError(
          "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could not be decoded.") {}
EPngInvalidCRC::EPngInvalidCRC()
    : EPngError(
          "This \"Portable Network Graphics\" image is not valid because it contains invalid pieces of data (crc "
          "error)") {}
EPngUnexpectedEnd::EPngUnexpectedEnd()
    : EPngError(
          "This \"Portable Network Graphics\" image is invalid because the decoder found an unexpected end of the "
          "file.") {}
EPNGUnknownCriticalChunk::EPNGUnknownCriticalChunk()
    : EPngError(
          "This \"Portable Network Graphics\" image contains an unknown critical part which could not be decoded.") {}
EPNGInvalidPalette::EPNGInvalidPalette()
    : EPngError("The \"Portable Network Graphics\" image contains an invalid palette.") {}
EPNGMissingMultipleIDAT::EPNGMissingMultipleIDAT()
    : EPngError("This \"Portable Network Graphics\" image is invalid because it has missing image parts.") {}
EPNGNoImageData::EPNGNoImageData() : EPngError("This \"Portable Network Graphics\" image contains no data.") {}
EPNGHeaderNotPresent::EPNGHeaderNotPresent()
    : EPngError("This operation is not valid because the current image contains no valid header.") {}
EPNGZLIBError::EPNGZLIBError(const std::string& zlibMessage)
    : EPngError("Could not decompress the image because it contains invalid compressed data.\r\n Description: " +
                zlibMessage) {}

namespace {

// Serves both the header check and libpng's own limit, so the two agree on the sides they accept.
// The area is bounded separately: 65535 by 65535 passes this test but fails kMaxPixels.
constexpr int32_t kMaxSide = 65535;
// Decoded pictures are held twice for a moment (rows and DIB); this keeps damaged headers from
// sizing allocations no picture of the suite needs.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
// Deflate expands at most about 1032:1.
constexpr uint64_t kMaxInflateRatio = 1032;
// Chunks other than image data never need more than this.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A chunk as it appears in the file: length, type, data, CRC.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, uint32_t length) {
  size_t at = out.size();
  // The 12 extra bytes are length, type and CRC. The pointer is taken after the resize, since
  // growing the vector can move its storage.
  out.resize(at + 12 + length);
  uint8_t* p = out.data() + at;
  PutBE32(p, length);
  std::memcpy(p + 4, type, 4);
  if (length) std::memcpy(p + 8, data, length);
  // A PNG CRC covers the type and the data but not the length field, hence the start at p + 4.
  uLong crc = crc32(0, p + 4, 4 + length);
  PutBE32(p + 8 + length, static_cast<uint32_t>(crc));
}

// Unknown colour types fail here as well, so once the header is accepted the later switches meet
// only the five types listed.
bool ValidDepth(uint8_t colorType, uint8_t depth) {
  switch (colorType) {
    case COLOR_GRAYSCALE:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case COLOR_PALETTE:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case COLOR_RGB:
    case COLOR_GRAYSCALEALPHA:
    case COLOR_RGBALPHA:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

int Channels(uint8_t colorType) {
  switch (colorType) {
    case COLOR_RGB:
      return 3;
    case COLOR_GRAYSCALEALPHA:
      return 2;
    case COLOR_RGBALPHA:
      return 4;
    default:
      return 1;
  }
}

// Reads exactly count bytes or raises EPngUnexpectedEnd.
void ReadPngBytes(TStream* stream, uint8_t* buffer, uint32_t count) {
  // Read may deliver less than asked, so the loop goes on until count is reached; zero or a
  // negative result means the stream has ended. Each request is capped at 2^30 because Read takes
  // a signed 32-bit count.
  uint32_t done = 0;
  while (done < count) {
    int32_t part = static_cast<int32_t>(std::min<uint32_t>(count - done, 1u << 30));
    int32_t got = stream->Read(std::span<uint8_t>(buffer + done, static_cast<size_t>(part)), 0, part);
    if (got <= 0) throw EPngUnexpectedEnd();
    done += static_cast<uint32_t>(got);
  }
}

// One object is reused for the whole walk, so anything kept from a chunk must be copied before the
// next ReadChunk. The fifth byte of Type stays zero and ends the string.
struct TChunk {
  uint32_t Length = 0;
  char Type[5] = {0, 0, 0, 0, 0};
  std::vector<uint8_t> Data;
};

// Reads one chunk with its CRC checked; the length is checked against the bytes left.
void ReadChunk(TStream* stream, TChunk& chunk) {
  uint8_t head[8];
  ReadPngBytes(stream, head, 8);
  chunk.Length = ReadBEUInt32(head, 0);
  std::memcpy(chunk.Type, head + 4, 4);
  int64_t size = stream->GetSize();
  if (chunk.Length > kMaxChunkLength) throw EPngUnexpectedEnd();
  // The check comes before the resize, so a damaged length raises instead of sizing a huge buffer.
  // The 4 is the CRC: with 100 bytes left, a length of 96 passes and 97 raises. A stream reporting
  // a negative size skips the check and fails in ReadPngBytes if it runs short.
  if (size >= 0 && int64_t(chunk.Length) + 4 > size - stream->GetPosition()) throw EPngUnexpectedEnd();
  chunk.Data.resize(chunk.Length);
  if (chunk.Length) ReadPngBytes(stream, chunk.Data.data(), chunk.Length);
  uint8_t crcBytes[4];
  ReadPngBytes(stream, crcBytes, 4);
  uLong crc = crc32(0, head + 4, 4);
  // The CRC continues from the type into the data. An empty chunk must skip this call: data() may
  // be null then, and crc32 answers a null buffer with its initial value, which would lose the CRC
  // of the type.
  if (chunk.Length) crc = crc32(crc, chunk.Data.data(), chunk.Length);
  if (static_cast<uint32_t>(crc) != ReadBEUInt32(crcBytes, 0)) throw EPngInvalidCRC();
}

bool IsType(const TChunk& chunk, const char* type) { return std::memcmp(chunk.Type, type, 4) == 0; }

// --- libpng over the checked chunks ---------------------------------------------------------------

struct TPngReadState {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  // The bytes libpng reads: a synthetic prefix (signature, IHDR, PLTE), the image data chunks as
  // they were, then IEND.
  const std::vector<uint8_t>* Prefix = nullptr;
  const std::vector<std::vector<uint8_t>>* Idat = nullptr;
  size_t Part = 0;      // 0 prefix, 1..n image data chunks, n + 1 the end
  size_t Offset = 0;    // within the part
  char Message[256] = {0};
  bool Failed = false;
  // Rows.
  int32_t Height = 0;
  bool Interlaced = false;
  bool Strip16 = false;  // libpng gives 8-bit samples (the rows then read as 8-bit ones)
  uint8_t* Raw = nullptr;  // one raw row, or the whole raw picture when interlaced
  size_t RawRowBytes = 0;
  TPNGObject* Object = nullptr;
  void (*Convert)(TPNGObject*, const uint8_t*, int32_t) = nullptr;
};

const uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// Presents the separate buffers to libpng as one continuous stream, and a single request may span
// several of them. With two image data chunks, Part 0 is the prefix, 1 and 2 are the chunks, 3 is
// IEND, and asking for more at 4 is an error.
extern "C" void PngReadData(png_structp png, png_bytep data, size_t length) {
  auto* s = static_cast<TPngReadState*>(png_get_io_ptr(png));
  while (length > 0) {
    const uint8_t* src;
    size_t avail;
    size_t n = s->Idat->size();
    if (s->Part == 0) {
      src = s->Prefix->data();
      avail = s->Prefix->size();
    } else if (s->Part <= n) {
      src = (*s->Idat)[s->Part - 1].data();
      avail = (*s->Idat)[s->Part - 1].size();
    } else if (s->Part == n + 1) {
      src = kIend;
      avail = sizeof(kIend);
    } else {
      // png_error does not return here; it ends in PngErrorFn. ReadImageData compares this exact
      // text to choose the exception, so both places must change together.
      png_error(png, "Not enough image data");
    }
    if (s->Offset >= avail) {
      // Exhausted parts and empty ones are both stepped over here, without copying anything.
      ++s->Part;
      s->Offset = 0;
      continue;
    }
    size_t take = std::min(avail - s->Offset, length);
    std::memcpy(data, src + s->Offset, take);
    s->Offset += take;
    data += take;
    length -= take;
  }
}

extern "C" void PngErrorFn(png_structp png, png_const_charp message) {
  auto* s = static_cast<TPngReadState*>(png_get_error_ptr(png));
  // Copying one byte less than the array holds keeps its last byte zero, so the text stays
  // terminated even when it is cut.
  std::strncpy(s->Message, message ? message : "", sizeof(s->Message) - 1);
  s->Failed = true;
  // libpng requires that an error handler never returns, so control jumps back to the setjmp in
  // PngGuarded.
  png_longjmp(png, 1);
}
// Drops warnings, which libpng's default handler can print to stderr.
extern "C" void PngWarningFn(png_structp, png_const_charp) {}

using TPngStep = void (*)(TPngReadState&);

// Runs one step so that a libpng error comes back as false instead of a C++ exception thrown
// through C frames. The step is called from inside this function because the jump target is valid
// only while this frame is alive. The jump skips destructors, so a step must not hold local
// objects that need one; buffers belong to the caller.
bool PngGuarded(TPngReadState& s, TPngStep step) {
  if (setjmp(png_jmpbuf(s.Png)) != 0) return false;
  step(s);
  return true;
}

void StepPngInfo(TPngReadState& s) {
  png_set_read_fn(s.Png, &s, PngReadData);
  // Lets libpng treat errors it regards as harmless as warnings, so they do not end the decoding.
  png_set_benign_errors(s.Png, 1);
  png_set_user_limits(s.Png, kMaxSide, kMaxSide);
  png_read_info(s.Png, s.Info);
  // The transformations have to be requested after png_read_info, which supplies the header, and
  // before png_read_update_info, which works them into the row size. ReadImageData checks that row
  // size against its own buffer.
  png_set_packing(s.Png);
  if (s.Strip16) png_set_strip_16(s.Png);
  if (s.Interlaced) png_set_interlace_handling(s.Png);
  png_read_update_info(s.Png, s.Info);
}

void StepPngRows(TPngReadState& s) {
  if (s.Interlaced) {
    // libpng combines the seven passes into the whole picture.
    int passes = png_set_interlace_handling(s.Png);
    // Each pass fills in only its own pixels and leaves the others as they are, so all passes must
    // go over the same buffer. A row is complete only after the last pass, which is why conversion
    // waits for a second loop.
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t y = 0; y < s.Height; ++y) png_read_row(s.Png, s.Raw + size_t(y) * s.RawRowBytes, nullptr);
    for (int32_t y = 0; y < s.Height; ++y) s.Convert(s.Object, s.Raw + size_t(y) * s.RawRowBytes, y);
  } else {
    for (int32_t y = 0; y < s.Height; ++y) {
      // Without interlacing a row is final as soon as it is read, so one row buffer is reused for
      // the whole picture.
      png_read_row(s.Png, s.Raw, nullptr);
      s.Convert(s.Object, s.Raw, y);
    }
  }
}

// Frees the libpng structures however ReadImageData is left, including by exceptions. It is set up
// before they are created, so it must cope with either pointer still being null.
struct TPngReadGuard {
  TPngReadState& State;
  ~TPngReadGuard() {
    if (State.Png) png_destroy_read_struct(&State.Png, State.Info ? &State.Info : nullptr, nullptr);
  }
};

}  // namespace

// --- TPNGObject ---------------------------------------------------------------------------------

struct TPNGObjectAccess {
  // Gives the row steps, which are plain functions working on TPngReadState, a function pointer
  // through which they reach ConvertRow.
  static void Convert(TPNGObject* png, const uint8_t* raw, int32_t y) { png->ConvertRow(raw, y); }
};

// Resets to the state of a picture without gamma or transparency. The gamma table becomes the
// identity and the alphas become opaque, so later lookups need no special case when gAMA or tRNS
// is absent, and a tRNS shorter than the palette leaves the remaining entries at 255.
void TPNGObject::Clear() {
  mHasHeader = false;
  mHeader = TPNGHeader();
  mRowBytes = 0;
  mPixels.Release();
  mAlpha.Release();
  mKeyMask.Release();
  for (int i = 0; i < 256; ++i) {
    mGamma[i] = static_cast<uint8_t>(i);
    mTRNSAlpha[i] = 255;
  }
  mHasGamma = false;
  std::memset(mPalette, 0, sizeof(mPalette));
  mPaletteCount = 0;
  mHasTRNS = false;
  mTRNSCount = 0;
  mTransparentColor = 0;
  mKey[0] = mKey[1] = mKey[2] = 0;
}

const TPNGHeader& TPNGObject::Header() const {
  // PngPixelFormat and PngToDib call this inside their try blocks, so for them an object without a
  // picture ends in null or false.
  if (!mHasHeader) throw EPNGHeaderNotPresent();
  return mHeader;
}

// Rows lie top-down without padding, mRowBytes apart: one byte per pixel for grey and palette
// pictures, three for RGB. The row number is not checked, so callers keep it within the height.
// The two functions below return null when the picture has no such plane, and PngToDib relies on
// that for the colour key.
const uint8_t* TPNGObject::Scanline(int32_t y) const {
  return !mPixels ? nullptr : mPixels.Data() + size_t(y) * size_t(mRowBytes);
}
const uint8_t* TPNGObject::AlphaScanline(int32_t y) const {
  return !mAlpha ? nullptr : mAlpha.Data() + size_t(y) * size_t(mHeader.Width);
}
const uint8_t* TPNGObject::KeyScanline(int32_t y) const {
  return !mKeyMask ? nullptr : mKeyMask.Data() + size_t(y) * size_t(mHeader.Width);
}

const uint8_t* TPNGObject::PaletteEntry(int32_t index) const {
  // The limit is the number of entries in use, not the 256 the table can hold. The entry returned
  // is in blue, green, red order.
  if (index < 0 || index >= mPaletteCount) throw EPngError();
  return mPalette[index];
}

TPNGTransparencyMode TPNGObject::TransparencyMode() const {
  if (!mHasHeader) return TPNGTransparencyMode::ptmNone;
  switch (mHeader.ColorType) {
    case COLOR_GRAYSCALE:
    case COLOR_RGB:
      return mHasTRNS ? TPNGTransparencyMode::ptmBit : TPNGTransparencyMode::ptmNone;
    case COLOR_PALETTE: {
      if (!mHasTRNS) return TPNGTransparencyMode::ptmNone;
      // Counts over the full table, where entries without a stored alpha are 255. Alphas of 255
      // and 0 give one such entry and so ptmBit; 0 and 128 give two and so ptmPartial.
      int notOpaque = 0;
      for (int i = 0; i < 256; ++i)
        if (mTRNSAlpha[i] != 255) ++notOpaque;
      return notOpaque == 1 ? TPNGTransparencyMode::ptmBit : TPNGTransparencyMode::ptmPartial;
    }
    default:
      return TPNGTransparencyMode::ptmPartial;
  }
}

// Takes one row as libpng delivers it, a byte per sample or two with the high byte first when
// mRawWide is set, and splits it into the planes. RGB colours pass through mGamma here, while grey
// and palette values stay plain indices because their correction sits in the palette.
void TPNGObject::ConvertRow(const uint8_t* raw, int32_t y) {
  const int32_t w = mHeader.Width;
  const bool wide = mRawWide;
  uint8_t* out = mPixels.Data() + size_t(y) * size_t(mRowBytes);
  uint8_t* alpha = !mAlpha ? nullptr : mAlpha.Data() + size_t(y) * size_t(w);
  uint8_t* key = !mKeyMask ? nullptr : mKeyMask.Data() + size_t(y) * size_t(w);
  switch (mHeader.ColorType) {
    case COLOR_GRAYSCALE:
      for (int32_t x = 0; x < w; ++x) {
        // The colour key is compared with the full sample although only the high byte is kept.
        // Bytes 0x12 and 0x34 are compared as 0x1234 and stored as 0x12, so a pixel differing only
        // in the low byte is not made transparent.
        uint16_t sample = wide ? uint16_t((raw[2 * x] << 8) | raw[2 * x + 1]) : raw[x];
        out[x] = wide ? raw[2 * x] : raw[x];
        if (key) key[x] = sample == mKey[0];
      }
      break;
    case COLOR_PALETTE:
      std::memcpy(out, raw, size_t(w));
      break;
    case COLOR_GRAYSCALEALPHA:
      for (int32_t x = 0; x < w; ++x) {
        out[x] = wide ? raw[4 * x] : raw[2 * x];
        // The alpha pointer needs no check, since ReadImageData allocates the plane for both
        // colour types that carry alpha.
        alpha[x] = wide ? raw[4 * x + 2] : raw[2 * x + 1];
      }
      break;
    case COLOR_RGB:
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = raw + (wide ? 6 : 3) * size_t(x);
        if (wide) {
          // Wide samples sit at offsets 0, 2 and 4 with the high byte first, so p[4] is the high
          // byte of blue. The output order is blue, green, red.
          out[3 * x] = mGamma[p[4]];
          out[3 * x + 1] = mGamma[p[2]];
          out[3 * x + 2] = mGamma[p[0]];
          if (key)
            key[x] = ((p[0] << 8) | p[1]) == mKey[0] && ((p[2] << 8) | p[3]) == mKey[1] &&
                     ((p[4] << 8) | p[5]) == mKey[2];
        } else {
          out[3 * x] = mGamma[p[2]];
          out[3 * x + 1] = mGamma[p[1]];
          out[3 * x + 2] = mGamma[p[0]];
          if (key) key[x] = p[0] == mKey[0] && p[1] == mKey[1] && p[2] == mKey[2];
        }
      }
      break;
    case COLOR_RGBALPHA:
      for (int32_t x = 0; x < w; ++x) {
        const uint8_t* p = raw + (wide ? 8 : 4) * size_t(x);
        // The distance between samples, which also makes each index hit the high byte: wide alpha
        // is read at p[6], narrow alpha at p[3]. Alpha is not gamma-corrected.
        int step = wide ? 2 : 1;
        out[3 * x] = mGamma[p[2 * step]];
        out[3 * x + 1] = mGamma[p[step]];
        out[3 * x + 2] = mGamma[p[0]];
        alpha[x] = p[3 * step];
      }
      break;
  }
}

// Allocates the planes and lets libpng decode the rebuilt stream into them row by row. Header,
// gamma and transparency must be final before the call. On failure it throws with the planes
// partly filled, and LoadFromStream clears them.
void TPNGObject::ReadImageData(const std::vector<uint8_t>& prefix, const std::vector<std::vector<uint8_t>>& idat) {
  const int32_t w = mHeader.Width;
  const int32_t h = mHeader.Height;
  // A picture without area succeeds with no planes at all.
  if (w == 0 || h == 0) return;
  const int channels = Channels(mHeader.ColorType);
  // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
  const uint64_t rawRowBytes = (uint64_t(w) * channels * mHeader.BitDepth + 7) / 8;
  uint64_t compressed = 0;
  // Each buffer is a whole chunk as AppendChunk built it, so its 12 framing bytes are taken off.
  for (const auto& chunk : idat) compressed += chunk.size() - 12;
  // Image data too short to fill the rows (as inflated at most) has parts missing.
  if (uint64_t(h) * (rawRowBytes + 1) > compressed * kMaxInflateRatio + 4096) throw EPNGMissingMultipleIDAT();

  const bool indexed = mHeader.ColorType == COLOR_GRAYSCALE || mHeader.ColorType == COLOR_PALETTE ||
                       mHeader.ColorType == COLOR_GRAYSCALEALPHA;
  mRowBytes = indexed ? w : w * 3;
  mPixels = TPixelBuffer(size_t(mRowBytes) * size_t(h), false);
  if (mHeader.ColorType == COLOR_GRAYSCALEALPHA || mHeader.ColorType == COLOR_RGBALPHA)
    mAlpha = TPixelBuffer(size_t(w) * size_t(h), false);
  // In palette pictures tRNS holds one alpha per entry rather than a key colour, so they get no
  // mask.
  const bool keyed = mHasTRNS && (mHeader.ColorType == COLOR_GRAYSCALE || mHeader.ColorType == COLOR_RGB);
  if (keyed) mKeyMask = TPixelBuffer(size_t(w) * size_t(h), false);

  const bool interlaced = mHeader.InterlaceMethod == 1;
  // An interlaced picture is gathered whole before its rows convert: its 16-bit samples are cut to
  // their high bytes on the way in (all the rows keep of them), halving that copy. A colour key
  // compares whole samples, so a keyed picture keeps them.
  const bool strip16 = interlaced && mHeader.BitDepth == 16 && !keyed;
  // Tells ConvertRow how wide the samples really arrive, which after stripping differs from the
  // depth in the header.
  mRawWide = mHeader.BitDepth == 16 && !strip16;
  const int sampleBytes = mHeader.BitDepth == 16 && !strip16 ? 2 : 1;
  // After png_set_packing every sample below 8 bits takes a byte.
  const size_t unpackedRowBytes = mHeader.BitDepth < 8 ? size_t(w) : size_t(w) * size_t(channels) * size_t(sampleBytes);
  TPixelBuffer raw(unpackedRowBytes * (interlaced ? size_t(h) : 1), false);

  auto state = std::make_unique<TPngReadState>();
  TPngReadState& s = *state;
  s.Prefix = &prefix;
  s.Idat = &idat;
  s.Height = h;
  s.Interlaced = interlaced;
  s.Raw = raw.Data();
  s.Strip16 = strip16;
  s.RawRowBytes = unpackedRowBytes;
  s.Object = this;
  s.Convert = TPNGObjectAccess::Convert;
  TPngReadGuard guard{s};
  s.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, PngErrorFn, PngWarningFn);
  if (s.Png == nullptr) throw EOutOfMemory("Out of memory");
  s.Info = png_create_info_struct(s.Png);
  if (s.Info == nullptr) throw EOutOfMemory("Out of memory");
  if (!PngGuarded(s, StepPngInfo)) throw EPngInvalidIHDR();
  // png_read_row writes as many bytes as libpng has worked out, so a size different from the
  // buffer's must stop the decoding before the first row.
  if (png_get_rowbytes(s.Png, s.Info) != unpackedRowBytes) throw EPngInvalidIHDR();
  if (!PngGuarded(s, StepPngRows)) {
    std::string message = s.Message;
    if (message == "Not enough image data") throw EPNGMissingMultipleIDAT();
    // libpng puts the chunk name in front of such messages; it is cut off so that the exception
    // shows only the description.
    if (message.rfind("IDAT: ", 0) == 0) message.erase(0, 6);
    throw EPNGZLIBError(message);
  }
}

// Handles chunks in file order until IEND and leaves the stream just behind it. IHDR has to come
// first, so the colour type is known to all the other branches. Any exception clears the object
// and is passed on.
void TPNGObject::LoadFromStream(TStream* stream) {
  Clear();
  try {
    uint8_t signature[8];
    if (stream->Read(std::span<uint8_t>(signature, 8), 0, 8) != 8 || std::memcmp(signature, kPngSignature, 8) != 0)
      throw EPNGInvalidFileHeader();

    std::vector<uint8_t> rawPalette;  // red, green, blue as stored
    bool first = true;
    bool imageRead = false;
    bool haveNext = false;
    TChunk chunk;
    for (;;) {
      // The image data branch has to read one chunk too many to find the end of its run; haveNext
      // makes this round use that chunk instead of losing it.
      if (!haveNext) ReadChunk(stream, chunk);
      haveNext = false;
      if (first && !IsType(chunk, "IHDR")) throw EPNGIHDRNotFirst();
      first = false;
      if (IsType(chunk, "IHDR")) {
        if (mHasHeader) throw EPngInvalidIHDR();
        if (chunk.Length < 13) throw EPngInvalidIHDR();
        const uint8_t* d = chunk.Data.data();
        uint32_t width = ReadBEUInt32(d, 0), height = ReadBEUInt32(d + 4, 0);
        // Compared while still unsigned, so a value with the top bit set is refused rather than
        // turning negative in the cast below.
        if (width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)) throw EPNGSizeExceeds();
        mHeader.Width = static_cast<int32_t>(width);
        mHeader.Height = static_cast<int32_t>(height);
        mHeader.BitDepth = d[8];
        mHeader.ColorType = d[9];
        mHeader.CompressionMethod = d[10];
        mHeader.FilterMethod = d[11];
        mHeader.InterlaceMethod = d[12];
        if (mHeader.CompressionMethod != 0) throw EPNGUnknownCompression();
        if (mHeader.InterlaceMethod > 1) throw EPNGUnknownInterlace();
        if (mHeader.FilterMethod != 0 || !ValidDepth(mHeader.ColorType, mHeader.BitDepth)) throw EPngInvalidIHDR();
        if (uint64_t(width) * height > kMaxPixels) throw EPNGSizeExceeds();
        mHasHeader = true;
      } else if (IsType(chunk, "PLTE")) {
        if (chunk.Length % 3 != 0 || chunk.Length > 768 || chunk.Length == 0) throw EPNGInvalidPalette();
        // The file's own order is kept for libpng, while mPalette holds the same entries as blue,
        // green, red.
        rawPalette = chunk.Data;
        mPaletteCount = static_cast<int32_t>(chunk.Length / 3);
        for (int32_t i = 0; i < mPaletteCount; ++i) {
          mPalette[i][0] = rawPalette[3 * i + 2];
          mPalette[i][1] = rawPalette[3 * i + 1];
          mPalette[i][2] = rawPalette[3 * i];
        }
      } else if (IsType(chunk, "tRNS")) {
        if (chunk.Length > 256) throw EPNGInvalidPalette();
        const uint8_t* d = chunk.Data.data();
        switch (mHeader.ColorType) {
          case COLOR_GRAYSCALE:
            if (chunk.Length >= 2) {
              mHasTRNS = true;
              // The key keeps all 16 bits whatever the depth, because ConvertRow compares whole
              // samples.
              mKey[0] = uint16_t((d[0] << 8) | d[1]);
              mTransparentColor = d[0] | (d[0] << 8) | (d[0] << 16);
            }
            break;
          case COLOR_RGB:
            if (chunk.Length >= 6) {
              mHasTRNS = true;
              for (int c = 0; c < 3; ++c) mKey[c] = uint16_t((d[2 * c] << 8) | d[2 * c + 1]);
              mTransparentColor = d[1] | (d[3] << 8) | (d[5] << 16);
            }
            break;
          case COLOR_PALETTE:
            mHasTRNS = true;
            mTRNSCount = static_cast<int32_t>(chunk.Length);
            for (uint32_t i = 0; i < chunk.Length; ++i) mTRNSAlpha[i] = d[i];
            break;
          default:
            break;  // colour types with alpha carry no tRNS
        }
      } else if (IsType(chunk, "gAMA")) {
        if (chunk.Length >= 4) {
          uint32_t g = ReadBEUInt32(chunk.Data.data(), 0);
          // Zero would mean a division by zero in the exponent, so such a chunk leaves the
          // identity table in place.
          if (g != 0) {
            mHasGamma = true;
            // gAMA stores the value times 100000. For 45455 the exponent is very nearly 1 and the
            // table hardly changes anything; for 100000 it is 1 / 2.2, which lifts 128 to 186.
            double exponent = 1.0 / (double(g) / 100000.0 * 2.2);
            for (int i = 0; i < 256; ++i) {
              double v = std::nearbyint(255.0 * std::pow(i / 255.0, exponent));
              mGamma[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
          }
        }
      } else if (IsType(chunk, "IDAT")) {
        if (imageRead) continue;  // image data after the first sequence is not read
        if (!mHasHeader) throw EPNGHeaderNotPresent();
        // This chunk and all that follow it directly make up the image data.
        std::vector<std::vector<uint8_t>> idat;
        // Rebuilds the chunk with its framing, since libpng expects whole chunks, and copies the
        // data because the next ReadChunk overwrites it.
        auto keep = [&idat](const TChunk& c) {
          std::vector<uint8_t> bytes;
          AppendChunk(bytes, "IDAT", c.Data.data(), c.Length);
          idat.push_back(std::move(bytes));
        };
        keep(chunk);
        for (;;) {
          ReadChunk(stream, chunk);
          if (!IsType(chunk, "IDAT")) break;
          keep(chunk);
        }
        haveNext = true;
        // What libpng reads: signature, IHDR of 13 bytes, the palette (padded so every index
        // decodes; entries beyond the file's palette stay unknown to the picture).
        std::vector<uint8_t> prefix(kPngSignature, kPngSignature + 8);
        uint8_t ihdr[13];
        PutBE32(ihdr, uint32_t(mHeader.Width));
        PutBE32(ihdr + 4, uint32_t(mHeader.Height));
        ihdr[8] = mHeader.BitDepth;
        ihdr[9] = mHeader.ColorType;
        ihdr[10] = 0;
        ihdr[11] = 0;
        ihdr[12] = mHeader.InterlaceMethod;
        AppendChunk(prefix, "IHDR", ihdr, 13);
        if (mHeader.ColorType == COLOR_PALETTE) {
          std::vector<uint8_t> plte(rawPalette);
          // Gives the palette exactly as many entries as the depth can address: 48 bytes, or 16
          // entries, for 4 bits. A shorter palette is filled with black and a longer one is cut.
          plte.resize(size_t(3) << mHeader.BitDepth, 0);
          AppendChunk(prefix, "PLTE", plte.data(), static_cast<uint32_t>(plte.size()));
        }
        // Gamma goes to the palette now; grey pictures get their ramp through it.
        for (int32_t i = 0; i < mPaletteCount && mHeader.ColorType == COLOR_PALETTE; ++i)
          for (int c = 0; c < 3; ++c) mPalette[i][c] = mGamma[mPalette[i][c]];
        if (mHeader.ColorType == COLOR_GRAYSCALE || mHeader.ColorType == COLOR_GRAYSCALEALPHA) {
          // Samples below 8 bits stay unscaled indices, so the ramp spreads them over the full
          // range: 2 bits give 0, 85, 170 and 255. For 16 bits only the high byte is kept, so 256
          // entries are enough.
          int bits = mHeader.BitDepth > 8 ? 8 : mHeader.BitDepth;
          int top = (1 << bits) - 1;
          mPaletteCount = top + 1;
          for (int i = 0; i <= top; ++i) mPalette[i][0] = mPalette[i][1] = mPalette[i][2] = mGamma[i * 255 / top];
        }
        if (mHeader.ColorType == COLOR_PALETTE && mHasTRNS) {
          for (int32_t i = 0; i < mPaletteCount; ++i)
            if (mTRNSAlpha[i] == 0) {
              mTransparentColor = mPalette[i][2] | (mPalette[i][1] << 8) | (mPalette[i][0] << 16);
              break;
            }
        }
        ReadImageData(prefix, idat);
        imageRead = true;
      } else if (IsType(chunk, "IEND")) {
        if (!imageRead) throw EPNGNoImageData();
        break;
      } else if ((chunk.Type[0] & 0x20) == 0) {
        // Bit 0x20 of the first letter marks lower case, which in PNG means the chunk may be
        // ignored. 'P' is 0x50 and lacks the bit, 't' is 0x74 and has it.
        throw EPNGUnknownCriticalChunk();
      }
      // cHRM, tIME, tEXt, zTXt and other ancillary chunks carry nothing the picture needs.
    }
  } catch (...) {
    // Drops everything read so far, so a failed load never leaves half a picture behind.
    Clear();
    throw;
  }
}

// --- conversion to DIBs -------------------------------------------------------------------------

TPixelFormat* PngPixelFormat(TPNGObject* png) {
  // The choice has to match the depth PngToDib picks when 24 bits are allowed. RGB with alpha
  // reaches the 32-bit format through its mode, which is ptmPartial. A picture without a header
  // gives null.
  try {
    const TPNGHeader& h = png->Header();
    EnsurePixelFormats();
    TPNGTransparencyMode mode = png->TransparencyMode();
    // A colour key (grey and RGB) is transparency too: its pixels become clear, not white.
    if (h.ColorType == COLOR_GRAYSCALEALPHA || mode != TPNGTransparencyMode::ptmNone) return FormatA8R8G8B8;
    return FormatR8G8B8;
  } catch (...) {
    return nullptr;
  }
}

namespace {

void SizeDib(TFastDIB* dib, int32_t width, int32_t height, int32_t bits) {
  // Every row is written next (or cleared when the conversion fails).
  if (dib->Width() != width || dib->Height() != height || dib->BitCount() != bits)
    dib->SetSizeForWriting(width, height, bits);
}

// Row y from the top of a bottom-up DIB.
uint8_t* DibRow(TFastDIB* dib, int32_t y) { return dib->ScanLine(dib->Height() - 1 - y); }

}  // namespace

// Writes the picture into the DIB, taking one of four paths by colour type and transparency. A DIB
// that already has the right size and depth is reused. On failure the result is false, the
// finished rows stay and the rest is cleared.
bool PngToDib(TPNGObject* png, TFastDIB* dib, bool allow24Bit) {
  // The rows converted so far; the DIB's memory is not cleared first, so a failure clears the rest.
  int32_t row = 0;
  try {
    const TPNGHeader& h = png->Header();
    const int32_t w = h.Width;
    const int32_t ht = h.Height;
    const TPNGTransparencyMode mode = png->TransparencyMode();
    if (h.ColorType == COLOR_GRAYSCALEALPHA) {
      SizeDib(dib, w, ht, 32);
      // The loops count with the outer variable so that the handler at the end knows which row was
      // being written.
      for (row = 0; row < ht; ++row) {
        const int32_t y = row;
        const uint8_t* src = png->Scanline(y);
        const uint8_t* a = png->AlphaScanline(y);
        uint8_t* out = DibRow(dib, y);
        for (int32_t x = 0; x < w; ++x, out += 4) {
          out[0] = out[1] = out[2] = src[x];
          out[3] = a[x];
        }
      }
      return true;
    }
    if (h.ColorType == COLOR_RGBALPHA) {
      SizeDib(dib, w, ht, 32);
      for (row = 0; row < ht; ++row) {
        const int32_t y = row;
        const uint8_t* src = png->Scanline(y);
        const uint8_t* a = png->AlphaScanline(y);
        uint8_t* out = DibRow(dib, y);
        for (int32_t x = 0; x < w; ++x, out += 4, src += 3) {
          out[0] = src[0];
          out[1] = src[1];
          out[2] = src[2];
          out[3] = a[x];
        }
      }
      return true;
    }
    if (h.ColorType == COLOR_PALETTE && mode != TPNGTransparencyMode::ptmNone) {
      SizeDib(dib, w, ht, 32);
      const uint8_t* alpha = png->TRNSAlpha();
      int32_t cleared = -1;
      for (int32_t i = 0; i < png->PaletteCount(); ++i)
        if (alpha[i] == 0) cleared = i;
      const bool partial = mode == TPNGTransparencyMode::ptmPartial;
      for (row = 0; row < ht; ++row) {
        const int32_t y = row;
        const uint8_t* src = png->Scanline(y);
        uint8_t* out = DibRow(dib, y);
        for (int32_t x = 0; x < w; ++x, out += 4) {
          int32_t index = src[x];
          // Pixels of the cleared index become zero in all four bytes, so the colour stored in
          // that palette entry does not show up under zero alpha.
          if (index == cleared) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
          }
          // The palette was gamma-corrected when it was decoded.
          const uint8_t* c = png->PaletteEntry(index);
          out[0] = c[0];
          out[1] = c[1];
          out[2] = c[2];
          out[3] = partial ? alpha[index] : 255;
        }
      }
      return true;
    }
    // Opaque pictures, and grey or RGB pictures with one transparent colour, whose pixels become
    // transparent black as the cleared palette index does.
    const bool keyed = mode == TPNGTransparencyMode::ptmBit;
    // A keyed picture needs the alpha byte for its clear pixels, so it gets 32 bits even when 24
    // are allowed.
    const int32_t bits = allow24Bit && !keyed ? 24 : 32;
    const int32_t bpp = bits / 8;
    SizeDib(dib, w, ht, bits);
    const bool indexed = h.ColorType != COLOR_RGB;
    for (row = 0; row < ht; ++row) {
        const int32_t y = row;
      const uint8_t* src = png->Scanline(y);
      const uint8_t* key = png->KeyScanline(y);
      uint8_t* out = DibRow(dib, y);
      for (int32_t x = 0; x < w; ++x, out += bpp) {
        // Writing the fourth byte is within the pixel because a key mask exists only for keyed
        // pictures, and those were given 32 bits above.
        if (key && key[x]) {
          out[0] = out[1] = out[2] = out[3] = 0;
          continue;
        }
        if (indexed) {
          int32_t index = src[x];
          // Indices beyond the palette meet the colour table's empty (black) entries.
          if (index < png->PaletteCount()) {
            const uint8_t* c = png->PaletteEntry(index);
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
          } else {
            out[0] = out[1] = out[2] = 0;
          }
        } else {
          out[0] = src[3 * x];
          out[1] = src[3 * x + 1];
          out[2] = src[3 * x + 2];
        }
        if (bpp == 4) out[3] = 255;
      }
    }
    return true;
  } catch (...) {
    // Starts with the row in progress, which may be half written. If the failure came before the
    // loops, row is still 0 and the whole DIB is cleared; one without memory is left alone.
    for (int32_t y = std::max(row, 0); y < dib->Height() && dib->Bits() != nullptr; ++y)
      std::memset(DibRow(dib, y), 0, static_cast<size_t>(dib->RowSize()));
    return false;
  }
}

// Sets only the alpha byte of the pixels and leaves their colours alone. The rectangle counts from
// the top left and excludes its right and bottom edges. It is clipped to the DIB, so an empty one
// or one lying outside changes nothing.
void SetDibAlpha(TFastDIB* dib, const TRect& rect, uint8_t alpha) {
  SLM_ASSERT(dib->BitCount() == 32, "SetDibAlpha: 32 bits per pixel expected");
  int32_t left = std::max(rect.Left, 0);
  int32_t top = std::max(rect.Top, 0);
  int32_t right = std::min(rect.Right, dib->Width());
  int32_t bottom = std::min(rect.Bottom, dib->Height());
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* row = DibRow(dib, y);
    for (int32_t x = left; x < right; ++x) row[4 * x + 3] = alpha;
  }
}

// The pointer advances 4 bytes per pixel, so the DIB must have 32 bits; the depth is not checked
// here. Coordinates count from the top left, and a position outside the DIB gives null, which
// callers have to test for.
uint32_t* DibPixelAt(TFastDIB* dib, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= dib->Width() || y >= dib->Height()) return nullptr;
  return reinterpret_cast<uint32_t*>(DibRow(dib, y)) + x;
}

}  // namespace slm
