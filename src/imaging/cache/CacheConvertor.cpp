/*
 * Packs one picture into a compressed container in memory. Convert loads the picture named by the
 * part before "|", takes its bitmap and passes it to WriteContainer, which writes a signature,
 * some name and value strings and then the deflated BMP form of the bitmap. A picture that fails
 * to open or load ends in an assertion, not in an empty result. IsConvertibleToCache is a separate
 * test of whether a name qualifies.
 */
#include "imaging/cache/CacheConvertor.h"

#include <zlib.h>

#include <vector>

#include "imaging/cache/CacheFilesUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvBitmapSaver.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/sysCorrectInvisiblePixels.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// The container's deflate settings: raw data (no zlib header or trailer), level 5, window bits 15,
// memory level 8, default strategy, through a 1 MiB output buffer.
void RawDeflate(const uint8_t* data, size_t size, TStream* target) {
  z_stream z{};
  if (deflateInit2(&z, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw EStreamWriteError("deflate");
  std::vector<uint8_t> out(1 << 20);
  z.next_in = const_cast<Bytef*>(data);
  int result = Z_OK;
  size_t left = size;
  do {
    // zlib counts input in a uInt, so the data goes in pieces of at most 1 GiB: 2.5 GiB becomes 1,
    // 1 and 0.5. Only the last piece carries Z_FINISH. With size 0 the loop still runs once and
    // writes a complete empty stream.
    const uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
    z.avail_in = chunk;
    left -= chunk;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      result = deflate(&z, flush);
      const int32_t produced = static_cast<int32_t>(out.size() - z.avail_out);
      // Z_BUF_ERROR only means that a call could make no progress, as after output that exactly
      // filled the buffer, so it does not count as a failure here.
      if (result == Z_STREAM_ERROR || target->WriteBuf(out.data(), produced) != produced) {
        deflateEnd(&z);
        throw EStreamWriteError();
      }
    } while (z.avail_out == 0);
  } while (left > 0);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw EStreamWriteError();
}

void WriteString(TStream* stream, const std::u16string& text) {
  const std::string bytes = WideToUTF8(text);
  // A string holds at most 65535 bytes; a longer name is cut at a character boundary.
  size_t n = bytes.size();
  // bytes[n] is the first byte left out. If a three-byte character starts at 65534, bytes[65535]
  // is a continuation byte, so n steps back to 65534 and the whole character is dropped.
  if (n > 65535) {
    n = 65535;
    while (n > 0 && (static_cast<uint8_t>(bytes[n]) & 0xC0) == 0x80) --n;
  }
  stream->WriteWord(static_cast<uint16_t>(n));
  if (n > 0 && stream->WriteBuf(bytes.data(), static_cast<int32_t>(n)) != static_cast<int32_t>(n))
    throw EStreamWriteError();
}

}  // namespace

// GetCachedFile asserts that all four values are set, so a derived cache must fill them before its
// first look-up.
TCacheConvertor::TCacheConvertor(const std::u16string& folder) : TFilesCache(folder) {
  mSoftLimit = 12000000;
  mHardLimit = 190000000;
  mExtension = u".kvgfx";
  mInfix = u"_slmconv_";
}

TMemoryStream* TCacheConvertor::Convert(const std::u16string& name) {
  TStream* stream = nullptr;
  try {
    stream = ReadFile(FilePart(name));
  } catch (...) {
    stream = nullptr;
  }
  TImage* image = nullptr;
  if (stream != nullptr) {
    try {
      image = LoadImageFromStream(stream, ExtractFileExtW(name), true);
    } catch (...) {
      image = nullptr;
    }
  }
  if (image == nullptr) SLM_FAIL("Assertion failure");
  // The holder releases the image on every way out, so the bitmap taken from it may be used only
  // inside this method.
  auto holder = TRef<TImage>::Adopt(image);
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  SLM_ASSERT(bitmap != nullptr, "Assertion failure");
  return WriteContainer(bitmap, name);
}

TMemoryStream* TCacheConvertor::WriteContainer(TDirectBitmap* bitmap, const std::u16string& name) {
  SLM_ASSERT(bitmap != nullptr, "Assertion failure");
  if (bitmap->PixelFormat() != nullptr && bitmap->PixelFormat()->HasAlpha()) CorrectInvisiblePixels(bitmap);
  // The BMP is built first because its size is written as "OriginalSize" ahead of the compressed
  // data.
  auto bmp = MakeRef<TMemoryStream>();
  if (!SaveBitmapAsBMP(bitmap, bmp.Get())) SLM_FAIL("Assertion failure");
  auto output = MakeRef<TMemoryStream>();
  output->WriteBuf("KVGF", 4);
  output->WriteWord(4);
  WriteString(output.Get(), u"File");
  WriteString(output.Get(), name);
  WriteString(output.Get(), u"Width");
  WriteString(output.Get(), IntToStrW(bitmap->Width()));
  WriteString(output.Get(), u"Height");
  WriteString(output.Get(), IntToStrW(bitmap->Height()));
  WriteString(output.Get(), u"OriginalSize");
  WriteString(output.Get(), Int64ToStrW(bmp->GetSize()));
  RawDeflate(bmp->Memory(), static_cast<size_t>(bmp->GetSize()), output.Get());
  return output.Detach();
}

bool IsConvertibleToCache(const std::u16string& name, bool allowBMP) {
  const size_t bar = name.find(u'|');
  const std::u16string path = ExpandedPath(bar == std::u16string::npos ? name : name.substr(0, bar));
  if (!FileExistsW(path)) return false;
  if (bar == std::u16string::npos) {
    const std::u16string ext = LowerCaseW(ExtractFileExtW(path));
    return ext == u".png" || (allowBMP && ext == u".bmp");
  }
  // With a selector the existence test used the file part, but the extension comes from the whole
  // name; allowBMP plays no part here.
  return LowerCaseW(ExtractFileExtW(name)) == u".gif|framesatlas";
}

}  // namespace slm
