/*
 * Opens a container in two steps, so that a picture costs only its compressed size until it is
 * needed. OpenGfxStore checks the magic, lets a TGfxImage parse the header and copy the payload,
 * and hands that image to a store. The first request for level 0 reaches GetBitmap, which inflates
 * and decodes the payload, then drops it and keeps only the bitmap. Sizes stated by the header are
 * checked against the payload's real size before they decide an allocation. A payload that fails
 * to decode is replaced by a placeholder picture, not by an error.
 */
#include "imaging/codecs/SysGFXLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "foundation/core/kvHashLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/kvZStreams.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

namespace {

const uint8_t kMagic[4] = {'K', 'V', 'G', 'F'};

// A memory stream that takes at most a limit of bytes: inflating into it stops with zlib's
// "buffer error" as soon as the data would grow past the size the header stated.
class TCappedMemoryStream : public TMemoryStream {
 public:
  explicit TCappedMemoryStream(int64_t limit) : mLimit(limit) {}
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // Room counts from the current position: with a limit of 100 and position 90, a write of 20
    // stores 10 bytes, and the next one stores none and returns 0.
    const int64_t room = mLimit - GetPosition();
    if (room <= 0) return 0;
    if (count > room) count = static_cast<int32_t>(room);
    return TMemoryStream::Write(buffer, offset, count);
  }

 protected:
  ~TCappedMemoryStream() override = default;

 private:
  int64_t mLimit;
};

// Releases its stream on early returns and exceptions alike. It must not be copied, since both
// copies would release the same reference.
struct TStreamRef {
  TStream* Stream = nullptr;
  ~TStreamRef() { Free(Stream); }
};

}  // namespace

TPoint PlaceholderSize(const TPoint& header, int64_t payloadBytes) {
  // What the payload could have inflated to, as DecodePayload bounds it.
  const int64_t bytes = std::max<int64_t>(payloadBytes, 0) * kGfxMaxInflateRatio + 1024;
  // Multiplied in 64 bits, because two 32-bit sides can overflow a 32-bit product.
  const int64_t pixels = int64_t(header.X) * header.Y;
  if (pixels * 4 <= bytes) return header;
  // The header's shape, scaled down until four bytes a pixel fit.
  const int64_t allowed = bytes / 4;
  // The area shrinks with the square of the side, hence the root. A 100x50 header with an empty
  // payload has 1024 bytes, so 256 pixels, allowed; the scale is about 0.226 and the result 22x11.
  const double scale = std::sqrt(double(allowed) / double(pixels));
  // A thin shape keeps at least one pixel across and loses length instead.
  const int64_t y = std::max<int64_t>(1, static_cast<int64_t>(header.Y * scale));
  // For a 1000x1 header and 256 allowed pixels, y stays 1 and x is cut from 505 to 256. For
  // 1x1000, x is raised from 0 to 1 and the next line cuts y from 505 to 256.
  const int64_t x = std::clamp<int64_t>(static_cast<int64_t>(header.X * scale), 1, std::max<int64_t>(1, allowed / y));
  return TPoint{static_cast<int32_t>(x), static_cast<int32_t>(std::min<int64_t>(y, allowed))};
}

// --- free routines -------------------------------------------------------------------------------

bool IsGfxSignature(TStream* stream) {
  uint8_t bytes[4] = {};
  const int32_t got = stream->ReadBuf(bytes, 4);
  return got == 4 && std::memcmp(bytes, kMagic, 4) == 0;
}

bool ReadGfxString(TStream* stream, std::u16string& text) {
  text.clear();
  // A negative count skips both length checks below; the byte counts returned by ReadBuf then have
  // to reveal the end of the stream.
  const int64_t remaining = stream->GetRemaining();
  if (remaining >= 0 && remaining < 2) return false;
  uint8_t lengthBytes[2];
  if (stream->ReadBuf(lengthBytes, 2) != 2) return false;
  // Low byte first: the bytes 05 01 give 5 + 256 = 261. A zero length is a valid empty string, and
  // text is already cleared for it.
  const int32_t length = lengthBytes[0] | (lengthBytes[1] << 8);
  if (length == 0) return true;
  // A length running past the end rejects the header (nothing is allocated for it).
  if (remaining >= 0 && length > remaining - 2) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (stream->ReadBuf(bytes.data(), length) != length) return false;
  if (!IsDecodableUTF8(bytes.data(), bytes.size())) return false;
  text = UTF8BufferToWide(bytes.data(), length - 1, 0, length);
  return true;
}

// --- TGfxImage -------------------------------------------------------------------------------------

TGfxImage::TGfxImage() : mHeader(New<THashList>(251)) {}

void TGfxImage::Dispose() {
  if (mHeader != nullptr) {
    mHeader->Clear(true);
    FreeAndNil(mHeader);
  }
  FreeAndNil(mBitmap);
  FreeAndNil(mPayload);
  TRefObject::Dispose();
}

TFieldValue* TGfxImage::FindField(const std::u16string& key) {
  TKeyItem* item = nullptr;
  // Repeated keys gather in one item in reading order, so entry 0 is the value that came first in
  // the file.
  if (!mHeader->Find(key, item) || item == nullptr || item->Count() == 0) return nullptr;
  return static_cast<TFieldValue*>(item->GetItem(0));
}

bool TGfxImage::GetText(const std::u16string& key, std::u16string& text) {
  TFieldValue* field = FindField(key);
  if (field == nullptr) return false;
  text = field->Value;
  return true;
}

// On failure the caller's value stays as it was. Only a conversion error counts as "no integer";
// other exceptions pass through.
bool TGfxImage::GetInteger(const std::u16string& key, int32_t& value) {
  std::u16string text;
  if (!GetText(key, text)) return false;
  try {
    value = StrToIntW(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Expects a fresh image: entries are appended to mHeader, which is not cleared, and FindField
// would keep returning values from an earlier load. Failures rewind to start, but entries read up
// to then stay in the header.
bool TGfxImage::LoadFromStream(TStream* stream, const std::u16string& name, bool headerOnly) {
  const int64_t start = stream->GetPosition();
  auto fail = [&] {
    stream->SetPosition(start);
    return false;
  };
  if (!IsGfxSignature(stream)) return fail();
  uint16_t count = 0;
  try {
    count = stream->ReadWord();
  } catch (...) {
    stream->SetPosition(start);
    throw;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string key, value;
    if (!ReadGfxString(stream, key) || !ReadGfxString(stream, value)) return fail();
    mHeader->GetOrAdd(key)->Add(new TFieldValue(std::move(value)));
  }
  int32_t width = 0, height = 0, originalSize = 0;
  if (!GetText(u"File", mFileName)) return fail();
  if (!GetInteger(u"Width", width) || !GetInteger(u"Height", height) || !GetInteger(u"OriginalSize", originalSize))
    return fail();
  mSize = TPoint{width, height};
  mOriginalSize = originalSize;

  if (!headerOnly) {
    const int64_t size = stream->GetSize();
    const int64_t position = stream->GetPosition();
    // The payload has no length of its own and runs to the end, so a stream that reports a
    // negative size cannot be used here.
    if (size < 0 || size < position || size - position > kGfxMaxPayload) return fail();
    const int64_t c = size - position;
    TMemoryStream* copy = New<TMemoryStream>();
    try {
      if (c > 0) copy->CopyFrom(stream, c);
    } catch (...) {
      copy->Free();
      stream->SetPosition(start);
      throw;
    }
    if (copy->GetSize() != c) {
      copy->Free();
      return fail();
    }
    // A source that is a window passes its chunk size and callback on to a window over the copy;
    // DecodePayload finds them there and passes them on once more to the inflated data.
    if (auto* window = dynamic_cast<TPartialStream*>(stream)) {
      TPartialStream* wrapper = nullptr;
      try {
        wrapper = New<TPartialStream>(copy, 0, c, true);
      } catch (...) {
        copy->Free();
        throw;
      }
      wrapper->SetChunkCallback(window->ChunkSize(), window->ChunkCallback());
      FreeAndNil(mPayload);
      mPayload = wrapper;
    } else {
      FreeAndNil(mPayload);
      mPayload = copy;
    }
  }
  EnsurePixelFormats();
  mPixelFormat = FormatA8R8G8B8;
  mName = name;
  return true;
}

TDirectBitmap* TGfxImage::DecodePayload() {
  // The stated size bounds the inflate: a payload cannot inflate to more than deflate's best ratio
  // of its own size, and nothing beyond OriginalSize is ever written.
  const int64_t compressed = mPayload->GetSize();
  const int64_t declared = mOriginalSize;
  // A 10-byte payload may claim at most 10 * 1032 + 1024 = 11344 bytes. The check comes before the
  // output stream and the inflator are created.
  if (declared <= 0 || declared > kGfxMaxPayload || declared > compressed * kGfxMaxInflateRatio + 1024) return nullptr;
  TStreamRef output{New<TCappedMemoryStream>(declared)};
  auto inflator = MakeRef<TInflator>();
  mPayload->SetPosition(0);
  inflator->Inflate(mPayload, output.Stream);
  // The capped stream cannot exceed the declared size, so this catches data that inflated to less.
  if (output.Stream->GetSize() != declared) return nullptr;
  output.Stream->SetPosition(0);
  // Declared after output and therefore destroyed first, while the stream it reads from still
  // exists.
  TStreamRef window{New<TPartialStream>(output.Stream, 0, declared, false)};
  if (auto* source = dynamic_cast<TPartialStream*>(mPayload))
    static_cast<TPartialStream*>(window.Stream)->SetChunkCallback(source->ChunkSize(), source->ChunkCallback());
  return ReadBmpFile(window.Stream);
}

// Decoding is tried once. The payload is dropped whatever the outcome, so later calls return the
// same bitmap, or nil again if not even a placeholder could be made.
TDirectBitmap* TGfxImage::GetBitmap() {
  if (mPayload != nullptr && mBitmap == nullptr) {
    TDirectBitmap* bitmap = nullptr;
    try {
      bitmap = DecodePayload();
    } catch (...) {
      bitmap = nullptr;
    }
    // Read before the payload is freed, as PlaceholderSize needs it afterwards.
    const int64_t compressed = mPayload->GetSize();
    FreeAndNil(mPayload);
    if (bitmap == nullptr && mSize.X > 0 && mSize.Y > 0 && int64_t(mSize.X) * mSize.Y <= kBmpMaxPixels) {
      const TPoint size = PlaceholderSize(mSize, compressed);
      EnsurePixelFormats();
      bitmap = New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8);
      bitmap->FillRect(TRect{0, 0, size.X, size.Y}, 0xFF00FF00u);
    }
    mBitmap = bitmap;
  }
  return mBitmap;
}

// --- TGfxBitmapStore ---------------------------------------------------------------------------------

namespace {

// Called inside the base-class arguments, because Size() is read from the image before the store's
// constructor body could check it.
TGfxImage* CheckedImage(TGfxImage* image) {
  SLM_ASSERT(image != nullptr, "Assertion failure");
  EnsurePixelFormats();
  return image;
}

}  // namespace

TGfxBitmapStore::TGfxBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData,
                                 TGfxImage* image)
    : TSysBitmapStore(name, CheckedImage(image)->Size(), FormatA8R8G8B8, factory, factoryData), mImage(image) {}

void TGfxBitmapStore::Dispose() {
  FreeAndNil(mImage);
  TSysBitmapStore::Dispose();
}

void TGfxBitmapStore::LoadLevel(int32_t level, TLoadRecord& record) {
  if (level != 0) return;
  record.Bitmap = mImage->GetBitmap();
  // The image keeps the bitmap and returns it again on later requests, so the level must not free
  // it.
  record.Owned = false;
  record.Level = 0;
}

// --- the loader ----------------------------------------------------------------------------------

TBitmapStore* OpenGfxStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData) {
  if (stream == nullptr) return nullptr;
  const int64_t start = stream->GetPosition();
  const bool magic = IsGfxSignature(stream);
  // Needed on both paths: a refused stream goes back untouched, and LoadFromStream reads the magic
  // again from the same place.
  stream->SetPosition(start);
  if (!magic) return nullptr;
  TGfxImage* image = New<TGfxImage>();
  try {
    if (!image->LoadFromStream(stream, name, false)) {
      image->Free();
      return nullptr;
    }
  } catch (...) {
    image->Free();
    throw;
  }
  TGfxBitmapStore* store = nullptr;
  try {
    store = New<TGfxBitmapStore>(name, factory, factoryData, image);
  } catch (...) {
    image->Free();
    throw;
  }
  // The image holds its own copy of the payload, so the store no longer needs the stream.
  if (ownsStream) stream->Free();
  return store;
}

namespace {

struct TRegisterGfxLoader {
  TRegisterGfxLoader() {
    RegisterImageLoader(OpenGfxStore, {u".kvgfx", u".bmp", u".dib", u".png", u".gif|framesatlas"}, TLoaderRank::Gfx);
  }
};
// Constructing this object during static initialisation performs the registration.
const TRegisterGfxLoader gRegisterGfxLoader;

}  // namespace

void LinkGfxLoaderUnit() {}

}  // namespace slm
