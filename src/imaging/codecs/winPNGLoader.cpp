/*
 * Opens a PNG from a stream as a bitmap store and picks up its embedded colour profile.
 * OpenPngStore decodes the whole picture at once, then goes back to the start for a second pass
 * over the chunks that looks for the profile alone. The decoded picture is handed to the store,
 * which turns it into a DIB when level 0 is asked for and then drops it. Both routines are
 * registered for ".png" by a global object during static initialisation.
 */
#include "imaging/codecs/winPNGLoader.h"

#include <zlib.h>

#include <cstring>
#include <memory>

#include "imaging/pixels/FastDIB.h"
#include "imaging/colour/kvColorProfile.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {

// The base class arguments are evaluated before the body runs, so their null checks let the
// assertion below report a missing picture.
TPngBitmapStore::TPngBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData,
                                 TPNGObject* png)
    : TSysBitmapStore(name, TPoint{png ? png->Width() : 0, png ? png->Height() : 0},
                      png ? PngPixelFormat(png) : nullptr, factory, factoryData),
      mPng(png) {
  SLM_ASSERT(png != nullptr, "TPngBitmapStore.Create - Png not Assigned");
}

void TPngBitmapStore::Dispose() {
  delete mPng;
  mPng = nullptr;
  TSysBitmapStore::Dispose();
}

void TPngBitmapStore::LoadLevel(int32_t level, TLoadRecord& record) {
  // After the first conversion mPng is null, so a second request for level 0 leaves the record
  // untouched.
  if (level != 0 || mPng == nullptr) return;
  TFastDIB* dib = New<TFastDIB>();
  // Passing true gives opaque pictures 24 bits, which agrees with the format PngPixelFormat
  // reported to the base class.
  bool converted = PngToDib(mPng, dib, true);
  delete mPng;
  mPng = nullptr;
  if (!converted) {
    // What was converted stays; a DIB not sized yet comes out blank.
    int32_t bits = PixelFormat() && PixelFormat()->BitsPerPixel() == 32 ? 32 : 24;
    if (dib->Width() != Size().X || dib->Height() != Size().Y || dib->BitCount() != bits)
      dib->SetSize(Size().X, Size().Y, bits);
  }
  record.Bitmap = dib->CreateBitmap(true);
  record.Owned = true;
  record.Level = 0;
}

TBitmapStore* OpenPngStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData) {
  const int64_t start = stream->GetPosition();
  auto png = std::make_unique<TPNGObject>();
  try {
    png->LoadFromStream(stream);
  } catch (...) {
    stream->SetPosition(start);
    return nullptr;
  }
  // LoadFromStream accepts a width or height of 0 and then holds no pixels, so such pictures are
  // turned away here.
  if (png->Width() == 0 || png->Height() == 0 || PngPixelFormat(png.get()) == nullptr) {
    stream->SetPosition(start);
    return nullptr;
  }
  TPngBitmapStore* store = New<TPngBitmapStore>(name, factory, factoryData, png.release());
  // The profile search expects the signature at the current position, so the stream goes back to
  // start and afterwards returns to just behind IEND. The null returns above leave the stream
  // unfreed even when ownsStream is set.
  const int64_t reached = stream->GetPosition();
  stream->SetPosition(start);
  store->SetColorProfile(ReadPngIccProfile(stream, name));
  stream->SetPosition(reached);
  if (ownsStream) stream->Free();
  return store;
}

namespace {

// No colour profile comes near this; it bounds what a damaged chunk can make us inflate.
constexpr size_t kMaxProfileSize = 64u << 20;

// Inflates a zlib stream gathering the output in 256-byte steps; false on any error.
bool InflateProfile(const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  output.clear();
  int ret = Z_OK;
  while (ret == Z_OK) {
    if (output.size() >= kMaxProfileSize) {
      ret = Z_MEM_ERROR;
      break;
    }
    size_t at = output.size();
    output.resize(at + 256);
    z.next_out = output.data() + at;
    z.avail_out = 256;
    ret = inflate(&z, Z_NO_FLUSH);
    // Cuts the step down to what inflate really wrote: a 600-byte profile grows through 256 and
    // 512 to 600.
    output.resize(at + 256 - z.avail_out);
    if (ret == Z_BUF_ERROR && z.avail_in == 0) break;  // input ended before the stream did
    if (ret == Z_BUF_ERROR) ret = Z_OK;
  }
  inflateEnd(&z);
  if (ret != Z_STREAM_END) output.clear();
  return ret == Z_STREAM_END;
}

int32_t ReadSome(TStream* stream, uint8_t* buffer, int32_t count) {
  return stream->Read(std::span<uint8_t>(buffer, static_cast<size_t>(count)), 0, count);
}

}  // namespace

void FindPngIccData(TStream* stream, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (stream == nullptr) return;
  try {
    uint8_t signature[8];
    if (ReadSome(stream, signature, 8) != 8 || std::memcmp(signature, kPngSignature, 8) != 0) return;
    const int64_t size = stream->GetSize();
    // The smallest chunk takes 12 bytes: length, type and CRC without data.
    while (size - stream->GetPosition() > 11) {
      uint8_t head[8];
      if (ReadSome(stream, head, 8) != 8) return;
      const int64_t length = ReadBEUInt32(head, 0) & 0x7FFFFFFF;
      const int64_t dataStart = stream->GetPosition();
      if (std::memcmp(head + 4, "iCCP", 4) != 0) {
        stream->SetPosition(dataStart + length + 4);
        continue;
      }
      uint8_t name[81];
      const int32_t got = ReadSome(stream, name, static_cast<int32_t>(std::min<int64_t>(81, length)));
      if (got < 2) return;
      // Tries each zero byte as the end of the profile name until the data behind it inflates.
      // With a three-letter name, zero is 3, the method byte is at 4 and the compressed data
      // starts at offset 5.
      for (int32_t zero = 0; zero < got - 1; ++zero) {
        if (name[zero] != 0) continue;
        const uint8_t method = name[zero + 1];
        const int64_t compressed = length - (zero + 2);
        // The size is held against the bytes left before the vector is allocated, so a damaged
        // length cannot size it.
        if (method != 0 || compressed <= 0 || compressed > size - (dataStart + zero + 2)) continue;
        std::vector<uint8_t> input(static_cast<size_t>(compressed));
        stream->SetPosition(dataStart + zero + 2);
        if (ReadSome(stream, input.data(), static_cast<int32_t>(compressed)) != compressed) continue;
        if (InflateProfile(input, bytes)) return;
      }
      bytes.clear();
      return;
    }
  } catch (...) {
    bytes.clear();
  }
}

TColorProfile* ReadPngIccProfile(TStream* stream, const std::u16string& name) {
  std::vector<uint8_t> bytes;
  FindPngIccData(stream, bytes);
  try {
    return CreateColorProfile(MakeDynByteArray(std::move(bytes)), name);
  } catch (...) {
    return nullptr;
  }
}

namespace {

struct TPngRegistration {
  TPngRegistration() {
    const std::vector<std::u16string> extensions{u".png"};
    RegisterImageLoader(OpenPngStore, extensions, TLoaderRank::Png);
    RegisterProfileReader(ReadPngIccProfile, extensions);
  }
} gPngRegistration;

}  // namespace

// Named by the loader registry so that this unit, and its registration, is always linked.
void LinkPngLoaderUnit() {}

}  // namespace slm
