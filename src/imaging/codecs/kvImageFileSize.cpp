/*
 * Probes a picture file for its width and height with a reader chosen by the case-folded
 * extension. PNG, GIF and BMP sizes come from header fields at known or computed offsets, read
 * from a freshly opened stream; JPEG and ".kvgfx" sizes are asked of an image object. The probes
 * fill local values, which reach the caller only once a probe has succeeded, so a failure part way
 * leaves 0 x 0.
 */
#include "imaging/codecs/kvImageFileSize.h"

#include <cstring>

#include "imaging/codecs/SysGFXLoader.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {

namespace {

// Releases the stream however the probe ends.
struct TStreamHolder {
  TStream* Stream;
  ~TStreamHolder() { Free(Stream); }
};

// A short read counts as failure, so a probe looks at its buffer only when it is completely
// filled.
bool ReadHeaderBytes(TStream* stream, uint8_t* buffer, int32_t count) { return stream->ReadBuf(buffer, count) == count; }

bool PngSize(TStream* stream, uint16_t& width, uint16_t& height) {
    uint8_t signature[8];
  if (!ReadHeaderBytes(stream, signature, 8) || std::memcmp(signature, kPngSignature, 8) != 0) return false;
  // The low halves of the IHDR width and height.
  stream->SetPosition(18);
  // IHDR data starts at 16 (signature 8, chunk length 4, chunk type 4), so the 32-bit width's low
  // half is at 18 and the height's at 22. A width of 70000 is reported as 4464.
  const uint16_t w = ReadBigEndianWord(stream);
  stream->SetPosition(22);
  const uint16_t h = ReadBigEndianWord(stream);
  width = w;
  height = h;
  return true;
}

bool GifSize(TStream* stream, uint16_t& width, uint16_t& height) {
  uint8_t header[13];
  if (!ReadHeaderBytes(stream, header, 13) || std::memcmp(header, "GIF", 3) != 0) return false;
  int64_t position = 13;
  // With bit 7 set, a global colour table follows the 13 bytes and must be skipped, as its colours
  // may contain 0x2C. Low bits of 7 mean 256 colours of 3 bytes, so position becomes 781.
  if (header[10] & 0x80) position += 3 * (int64_t(2) << (header[10] & 7));
  stream->SetPosition(position);
  // The first image descriptor: the first "," from here on.
  uint8_t chunk[4096];
  for (;;) {
    const int32_t got = stream->ReadBuf(chunk, sizeof chunk);
    if (got <= 0) return false;
    const void* comma = std::memchr(chunk, 0x2C, static_cast<size_t>(got));
    if (comma != nullptr) {
      // position is the file offset of this chunk's start: a comma at index 10 of a chunk read
      // from 781 gives 792, the byte after it.
      position += static_cast<const uint8_t*>(comma) - chunk + 1;
      break;
    }
    position += got;
  }
  // The chunk read has usually run past the comma, so the stream must be moved back.
  stream->SetPosition(position);
  uint8_t descriptor[9];
  if (!ReadHeaderBytes(stream, descriptor, 9)) return false;
  width = static_cast<uint16_t>(descriptor[4] | (descriptor[5] << 8));
  height = static_cast<uint16_t>(descriptor[6] | (descriptor[7] << 8));
  return true;
}

// The 26 bytes end exactly with the 32-bit height at 22; the width is at 18, both low byte first.
bool BmpSize(TStream* stream, uint16_t& width, uint16_t& height) {
  uint8_t bytes[26];
  if (!ReadHeaderBytes(stream, bytes, 26)) return false;
  width = static_cast<uint16_t>(bytes[18] | (bytes[19] << 8));
  height = static_cast<uint16_t>(bytes[22] | (bytes[23] << 8));
  return true;
}

}  // namespace

uint16_t ReadBigEndianWord(TStream* stream) { return stream->ReadWordBE(); }

void GetImageFileSize(const std::u16string& name, uint16_t& width, uint16_t& height) {
  width = 0;
  height = 0;
  try {
    if (!FileExistsW(name)) return;
    const std::u16string found = ExtractFileExtW(name);
    const std::u16string ext = FoldCaseW(found, 1, static_cast<int>(found.size()));
    uint16_t w = 0, h = 0;
    if (ext == u".jpg" || ext == u".jpeg" || ext == u".jpe") {
      TImage* image = LoadImageFile(name);
      if (image == nullptr) return;
      w = static_cast<uint16_t>(image->Width());
      h = static_cast<uint16_t>(image->Height());
      image->Free();
    } else if (ext == u".png" || ext == u".gif" || ext == u".bmp") {
      TStreamHolder holder{OpenFileForRead(name)};
      if (holder.Stream == nullptr) return;
      bool ok = ext == u".png"   ? PngSize(holder.Stream, w, h)
                : ext == u".gif" ? GifSize(holder.Stream, w, h)
                                 : BmpSize(holder.Stream, w, h);
      if (!ok) return;
    } else if (ext == u".kvgfx") {
      TStreamHolder holder{OpenFileForRead(name)};
      if (holder.Stream == nullptr) return;
      auto image = MakeRef<TGfxImage>();
      if (!image->LoadFromStream(holder.Stream, name, true)) return;
      w = static_cast<uint16_t>(image->Size().X);
      h = static_cast<uint16_t>(image->Size().Y);
    } else {
      return;
    }
    // Assigned last, after every step that can fail or raise.
    width = w;
    height = h;
  } catch (...) {
    width = 0;
    height = 0;
  }
}

}  // namespace slm
