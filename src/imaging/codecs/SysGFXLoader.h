// The image container (".kvgfx"): the suite's own picture file, a short key/value header followed
// by a deflated BMP, and its loader.
//
// Format (integers little-endian, offsets from the container's start):
//   "KVGF"; a 16-bit entry count N; N pairs of strings key, value; the payload to the stream's end.
//   A string is a 16-bit byte count and that many bytes of UTF-8. The reader needs "File", "Width",
//   "Height" and "OriginalSize" (keys compared exactly; the first of repeated keys counts) and
//   keeps others. The payload is raw deflate data of a BMP file of OriginalSize bytes.
//
// Opening parses the header and keeps the compressed payload; the picture is inflated and decoded
// on the first request of level 0. The loader is registered first of all, for ".kvgfx", ".bmp",
// ".dib", ".png" and ".gif|framesatlas": the extension only routes the call, the magic decides.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/SysImage.h"

namespace slm {

class TStream;
class THashList;
class TDirectBitmap;

// One header value.
class TFieldValue : public TObject {
 public:
  explicit TFieldValue(std::u16string value) : Value(std::move(value)) {}
  std::u16string Value;
};

// Limits checked before anything is allocated: payloads and inflated pictures larger than this are
// refused, and a payload cannot claim more than deflate's best ratio allows.
constexpr int64_t kGfxMaxPayload = 536870910;
constexpr int64_t kGfxMaxInflateRatio = 1032;

// The size of the green placeholder of a damaged container: the header's, as long as the payload
// could have held that many pixels; else the header's shape scaled down to what it could hold, so a
// damaged header never sizes a large allocation.
TPoint PlaceholderSize(const TPoint& header, int64_t payloadBytes);

class TGfxImage : public TRefObject {
 public:
  TGfxImage();
  void Dispose() override;

  // Parses a container at the stream's position. Header only: the payload is neither copied nor
  // kept, and the stream stays right after the last entry. False (position restored) for a missing
  // magic, an unreadable or non-UTF-8 string, a missing required key or a value that is no integer;
  // a stream that ends inside the entry count raises EStreamReadError (position restored).
  bool LoadFromStream(TStream* stream, const std::u16string& name, bool headerOnly);
  // The decoded picture (the image keeps it); nil for header-only images. A payload that does not
  // inflate to exactly OriginalSize bytes, or is no readable BMP, gives an opaque green picture of
  // PlaceholderSize (nil when the header's size is not a sane positive one).
  TDirectBitmap* GetBitmap();

  TFieldValue* FindField(const std::u16string& key);
  bool GetText(const std::u16string& key, std::u16string& text);
  // True only when the key is present and its whole text is a 32-bit integer.
  bool GetInteger(const std::u16string& key, int32_t& value);

  THashList* Header() const { return mHeader; }
  const TPoint& Size() const { return mSize; }
  const std::u16string& FileName() const { return mFileName; }
  int32_t OriginalSize() const { return mOriginalSize; }
  TStream* Payload() const { return mPayload; }
  TPixelFormat* PixelFormat() const { return mPixelFormat; }
  const std::u16string& Name() const { return mName; }

 protected:
  ~TGfxImage() override = default;

 private:
  THashList* mHeader;
  TPoint mSize;
  std::u16string mFileName;
  int32_t mOriginalSize = 0;
  TStream* mPayload = nullptr;
  TDirectBitmap* mBitmap = nullptr;
  TPixelFormat* mPixelFormat = nullptr;
  std::u16string mName;

  TDirectBitmap* DecodePayload();
};

class TGfxBitmapStore : public TSysBitmapStore {
 public:
  // Asserts the image; takes over the caller's reference.
  TGfxBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData, TGfxImage* image);
  void Dispose() override;
  TGfxImage* Image() const { return mImage; }

 protected:
  ~TGfxBitmapStore() override = default;
  // Level 0 is the image's bitmap (not owned); other levels are derived.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  TGfxImage* mImage;
};

// Reads 4 bytes and compares them with "KVGF"; the position stays after what was read.
bool IsGfxSignature(TStream* stream);
// One header string; false at the end of the stream, for a length running past it and for bytes
// that are not UTF-8.
bool ReadGfxString(TStream* stream, std::u16string& text);
// The loader: nil (position restored) unless the stream holds a container; a stream handed over is
// released once the store exists.
TBitmapStore* OpenGfxStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData);

// Named by the loader registry so that static linking keeps the unit and its registration.
void LinkGfxLoaderUnit();

}  // namespace slm
