/*
 * Turns a stream, file or byte string into a picture and serves its pixels on demand. The loading
 * functions all end in OpenImageStore, which walks a rank-sorted registry until a matching loader
 * returns a store; LoadImageFromStream then wraps that store in a TImage. Bitmaps come later
 * through GetMipLevel, which loads the first bitmap of a level and converts it for other formats
 * and classes. Clones share one store, whose recursive lock covers the level cache and the making
 * of its tag list. References are counted by hand, so each path must settle who releases what.
 */
#include "imaging/pixels/kvImage.h"

#include <algorithm>
#include <cmath>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "foundation/text/kvCaseFolding.h"
#include "imaging/colour/kvColorProfile.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/winFileAPI.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {

// SysImage provides the routine; filled at constant initialisation so no start-up order matters.
TImageFromBitmapHook ImageFromBitmap = SysImageFromBitmap;
// LoadImageFromStream reads both variables at each call, so a change affects only pictures opened
// afterwards.
TLevelProcessorFactory LevelProcessorFactory = nullptr;
void* LevelProcessorFactoryData = nullptr;
TLevelProcessor Rotate180Processor = SysRotate180Processor;
TLevelProcessor RotateRightProcessor = SysRotateRightProcessor;
TLevelProcessor RotateLeftProcessor = SysRotateLeftProcessor;
TLevelProcessor MirrorProcessor = SysMirrorProcessor;

// --- registry ----------------------------------------------------------------------------------

std::vector<TImageLoader>& ImageLoaders() {
  // Made on first use: loader units register from their own static initialisers.
  static std::vector<TImageLoader> loaders;
  return loaders;
}

// The loader units register themselves at start-up; naming them here links them (and so their
// registrations) into every program that uses the registry, whatever else it references.
void LinkGfxLoaderUnit();
void LinkBitmapLoaderUnit();
void LinkJpegLoaderUnit();
void LinkPngLoaderUnit();
void LinkMusIcoLoaderUnit();
void LinkGifLoaderUnit();

namespace {

// Nothing reads this array; the attributes keep it from being dropped or warned about, and the
// addresses in it are what tie the six units to the program.
[[maybe_unused]] __attribute__((used)) void (*const kLoaderUnits[])() = {LinkGfxLoaderUnit, LinkBitmapLoaderUnit,
                                                                          LinkJpegLoaderUnit, LinkPngLoaderUnit,
                                                                          LinkMusIcoLoaderUnit, LinkGifLoaderUnit};

// For example " *.png" and "png" both become ".png", while "*" alone becomes empty.
std::u16string NormaliseExtension(const std::u16string& extension) {
  size_t i = 0;
  while (i < extension.size() && extension[i] < 33) ++i;
  std::u16string e = extension.substr(i);
  if (!e.empty() && e[0] == u'*') e.erase(0, 1);
  if (!e.empty() && e[0] != u'.') e.insert(e.begin(), u'.');
  return e;
}

// An empty extension matches even a loader that lists none, so a nameless stream is offered down
// the whole list until one loader accepts it.
bool LoaderMatches(const TImageLoader& loader, const std::u16string& extension) {
  if (extension.empty()) return true;
  for (const std::u16string& e : loader.Extensions)
    if (SameTextW(e, extension)) return true;
  return false;
}

// The next 8 bytes are the PNG signature; the stream goes back by what was read.
bool NextBytesArePng(TStream* stream) {
    uint8_t buffer[8] = {};
  int32_t got = stream->Read(std::span<uint8_t>(buffer, 8), 0, 8);
  // Steps back by the count actually read, so a stream with fewer than 8 bytes left is also
  // restored before the length test rejects it.
  if (got > 0) stream->SetPosition(stream->GetPosition() - got);
  return got == 8 && std::equal(buffer, buffer + 8, kPngSignature);
}

}  // namespace

void RegisterImageLoader(TImageLoaderProc loader, const std::vector<std::u16string>& extensions, TLoaderRank rank) {
  TImageLoader entry;
  entry.Loader = loader;
  entry.Rank = static_cast<int32_t>(rank);
  for (const std::u16string& e : extensions) entry.Extensions.push_back(NormaliseExtension(e));
  std::vector<TImageLoader>& loaders = ImageLoaders();
  // The first entry of a higher rank is the insertion point, which keeps equal ranks in
  // registration order: adding rank 20 to 10, 20, 40 puts it just before 40.
  auto at = std::upper_bound(loaders.begin(), loaders.end(), entry.Rank,
                             [](int32_t r, const TImageLoader& l) { return r < l.Rank; });
  loaders.insert(at, std::move(entry));
}

TBitmapStore* OpenImageStore(TStream* stream, const std::u16string& name, bool ownsStream,
                             TLevelProcessorFactory factory, void* factoryData) {
  std::u16string extension;
  if (!name.empty()) {
    extension = ExtractFileExtW(name);
    if (extension == u".bmp" && stream != nullptr && NextBytesArePng(stream)) extension = u".png";
  }
  // This extra reference keeps the stream alive across the whole walk, whatever a loader does with
  // the caller's reference. Every way out below must drop it exactly once.
  AddRef(stream);
  try {
    // A copy: a loader may (unwisely) register another while we walk the list.
    const std::vector<TImageLoader> loaders = ImageLoaders();
    for (const TImageLoader& loader : loaders) {
      if (!LoaderMatches(loader, extension)) continue;
      TBitmapStore* store = loader.Loader(stream, name, ownsStream, factory, factoryData);
      if (store != nullptr) {
        // Drops only the extra reference. With ownsStream set, the caller's reference now belongs
        // to the loader that accepted.
        Free(stream);
        return store;
      }
    }
  } catch (...) {
    // The loader that raised did not accept: the stream is still the caller's to give back.
    Free(stream);
    if (ownsStream) Free(stream);
    throw;
  }
  Free(stream);
  // No loader accepted, so a reference handed over by the caller is released here; the caller must
  // not release it again, even though the result is nil.
  if (ownsStream) Free(stream);
  return nullptr;
}

TImage* LoadImageFromStream(TStream* stream, const std::u16string& name, bool ownsStream) {
  TBitmapStore* store = OpenImageStore(stream, name, ownsStream, LevelProcessorFactory, LevelProcessorFactoryData);
  if (store == nullptr) return nullptr;
  TImage* image = New<TImage>(store);
  // The image took its own reference in its constructor; dropping the one from OpenImageStore
  // leaves the image as the holder that decides the store's lifetime.
  store->Free();
  return image;
}

TImage* LoadImageFromStreamKept(TStream* stream, const std::u16string& name) {
  return LoadImageFromStream(stream, name, false);
}

TImage* LoadImageFile(const std::u16string& name) {
  TStream* stream = nullptr;
  try {
    stream = ReadFile(name);
  } catch (...) {
    return nullptr;
  }
  if (stream == nullptr) return nullptr;
  // When opening throws, OpenImageStore has already released the stream, so the handler must not
  // free it a second time.
  try {
    return LoadImageFromStream(stream, name, true);
  } catch (...) {
    return nullptr;
  }
}

TImage* LoadImageFromBytes(const std::string& bytes, const std::u16string& name) {
  try {
    TStringStream* stream = New<TStringStream>(bytes);
    return LoadImageFromStream(stream, name, true);
  } catch (...) {
    return nullptr;
  }
}

// --- TBitmapStore --------------------------------------------------------------------------------

TBitmapStore::TBitmapStore() = default;

void TBitmapStore::Dispose() {
  for (TLevelCache& level : mLevels) {
    // Starts after the bitmaps the level does not own: with NotOwned 1 and three bitmaps, only
    // indices 1 and 2 are freed.
    for (size_t i = static_cast<size_t>(level.NotOwned); i < level.Bitmaps.size(); ++i) slm::Free(level.Bitmaps[i]);
    level.Bitmaps.clear();
  }
  mLevels.clear();
  if (mTags != nullptr) {
    mTags->FreeItems();
    FreeAndNil(mTags);
  }
  FreeAndNil(mColorProfile);
  TRefObject::Dispose();
}

void TBitmapStore::SetColorProfile(TColorProfile* profile) {
  TColorProfile* old = mColorProfile;
  mColorProfile = profile;
  slm::Free(old);
}

TList* TBitmapStore::GetTags() {
  // Without the lock two threads could each see nil and make a list, and one list would be lost
  // with its tags.
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (mTags == nullptr) mTags = New<TList>();
  return mTags;
}

TBitmap* TBitmapStore::MatchBitmap(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format) {
  return BitmapMatches(bitmap, format, cls) ? bitmap : nullptr;
}

// Looks for a cached match first, then loads the level if it is empty, then converts bitmap 0. The
// lock is held throughout and must be recursive, because loading one level may call back for
// another. Callers must not free the result.
TBitmap* TBitmapStore::GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  if (level < 0) {
    // No level to cache: the store's own loader decides (the system store asserts).
    TLoadRecord record;
    LoadMipLevel(level, format, cls, record);
    SLM_FAIL("\"" + ClassName() + ".GetMipLevel(" + std::to_string(level) + ")\" Not Assigned");
  }
  if (static_cast<size_t>(level) >= mLevels.size()) {
    // Doubles from at least 4 until the index fits, so level 5 on an empty store gives 8 slots.
    // Slots may therefore be empty, and LevelCount counts them too.
    size_t n = std::max<size_t>(mLevels.size(), 4);
    while (n <= static_cast<size_t>(level)) n *= 2;
    mLevels.resize(n);
  }
  for (TBitmap* bitmap : mLevels[static_cast<size_t>(level)].Bitmaps)
    if (TBitmap* match = MatchBitmap(bitmap, cls, format)) return match;

  if (mLevels[static_cast<size_t>(level)].Bitmaps.empty()) {
    TLoadRecord record;
    LoadMipLevel(level, format, cls, record);
    if (record.Bitmap == nullptr)
      SLM_FAIL("\"" + ClassName() + ".GetMipLevel(" + std::to_string(level) + ")\" Not Assigned");
    // A bitmap filed under the wrong level would be served at the wrong size from then on. The
    // record starts at level 0, so a loader must set Level for any other.
    if (record.Level != level) {
      if (record.Owned) slm::Free(record.Bitmap);
      SLM_FAIL("Incorrect MipLevelIndex");
    }
    // Deriving a level fills the levels above it, which may have moved the array.
    TLevelCache& cache = mLevels[static_cast<size_t>(level)];
    cache.Bitmaps.push_back(record.Bitmap);
    // Only bitmap 0 can belong to someone else; the conversions appended after it are the store's
    // own.
    cache.NotOwned = record.Owned ? 0 : 1;
    if (TBitmap* match = MatchBitmap(record.Bitmap, cls, format)) return match;
  }

  TLevelCache& cache = mLevels[static_cast<size_t>(level)];
  // Conversions start from bitmap 0, not from an earlier conversion, so losses do not add up. If
  // the conversion fails, bitmap 0 stays cached and the next request need not load it again.
  TBitmap* source = cache.Bitmaps[0];
  if (format == nullptr) format = source->PixelFormat();
  if (format == nullptr) SLM_FAIL("kvBitmap.DefBitmapClass Not Assigned");
  TBitmap* bitmap = CreateBitmapAs(source, format, cls, mProgress);
  if (bitmap == nullptr) SLM_FAIL("Invalid Combination Of Bitmap Parameters");
  cache.Bitmaps.push_back(bitmap);
  return bitmap;
}

// --- TImage --------------------------------------------------------------------------------------

TImage::TImage(TBitmapStore* store) : mStore(store) {
  SLM_ASSERT(store != nullptr, "Assertion failure");
  store->AddRef();
  // A snapshot: later changes to the store's params do not reach images that already exist.
  mParams = store->Params();
}

void TImage::Dispose() {
  FreeAndNil(mStore);
  if (mTags != nullptr) {
    mTags->FreeItems();
    FreeAndNil(mTags);
  }
  TRefObject::Dispose();
}

// The clone shares pixels and store tags but starts with no image tags, and takes its params
// afresh from the store.
TImage* TImage::Clone() { return New<TImage>(mStore); }

TList* TImage::GetTags() {
  if (mTags == nullptr) mTags = New<TList>();
  return mTags;
}

TBitmap* TImage::GetBitmap() { return mStore->GetMipLevel(0, nullptr, nullptr); }

// --- helpers -------------------------------------------------------------------------------------

TDirectBitmap* GetImageDirectBitmap(TImage* image) {
  TPixelFormat* format = image->PixelFormat() != nullptr && image->PixelFormat()->HasAlpha() ? FormatA8R8G8B8
                                                                                             : FormatR8G8B8;
  // The cast relies on the class passed in the request; the two must be changed together.
  return static_cast<TDirectBitmap*>(image->Store()->GetMipLevel(0, format, TDirectBitmap::Class()));
}

TSysBitmap* GetImageSysBitmap(TImage* image, bool wantAlpha, bool acceptPremultiplied) {
  TPixelFormat* native = image->PixelFormat();
  TPixelFormat* format = FormatR8G8B8;
  if (native != nullptr && native->HasAlpha() && wantAlpha)
    format = native->Premultiplied() && acceptPremultiplied ? FormatA8R8G8B8Premul : FormatA8R8G8B8;
  return static_cast<TSysBitmap*>(image->Store()->GetMipLevel(0, format, TSysBitmap::Class()));
}

// For a 1000 x 800 picture and a request of 200 x 200, levels 0 and 1 (500 x 400) are larger on
// both sides, but level 2 is 250 x 200 and its height only equals the request, so the result is 1.
int32_t MipLevelForSize(const TPoint& size, int32_t width, int32_t height) {
  // Halving with rounding up never goes below 1, so a request of 0 would keep the loop running
  // forever.
  SLM_ASSERT(width > 0 && height > 0, "Assertion failure");
  int32_t level = -1;
  int32_t w = size.X;
  int32_t h = size.Y;
  while (width < w && height < h) {
    ++level;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  // The count is still -1 when the picture itself is not larger than the request on both sides;
  // level 0 is used then.
  return std::max(level, 0);
}

bool ReleaseImageRef(TImage*& image) {
  if (image == nullptr) return false;
  FreeAndNil(image);
  return true;
}

int32_t ReleaseImageRefs(TImage** images, int32_t length, int32_t count) {
  int32_t n = std::min(count, length);
  if (n <= 0 || images == nullptr) return 0;
  // Entries that are already nil are counted in the result as well.
  for (int32_t i = 0; i < n; ++i) FreeAndNil(images[i]);
  return n;
}

// The list must ascend for the first hit to be the closest. With 25, 50, 100 a factor of 0.5 gives
// index 1 and a factor of 2 falls back to index 2; an empty list gives -1.
int32_t SelectScaleIndex(const std::vector<int32_t>& percentages, double factor) {
  // The platform's rounding: halves to even.
  const double wanted = std::nearbyint(factor * 100.0);
  for (size_t i = 0; i < percentages.size(); ++i)
    if (static_cast<double>(percentages[i]) >= wanted) return static_cast<int32_t>(i);
  return static_cast<int32_t>(percentages.size()) - 1;
}

}  // namespace slm
