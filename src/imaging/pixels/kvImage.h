// The image-loader registry, the decoded picture (TBitmapStore) with its mip levels cached per pixel
// format and class, and the picture handle TImage.
//
// Loaders are tried in registration order, chosen by file extension. A loader reads the picture's
// header and returns a store that knows the size and native format; pixels are decoded only when a
// level is first asked for. A loader that declines returns nil and leaves the stream where it found
// it; one that accepts a stream handed over to it (owns set) takes over the caller's reference.
//
// Loader units register from their static initialisers. The order of those across source files is
// not fixed, so each registration carries its unit's rank (TLoaderRank): the registry keeps the
// loaders sorted by rank, and loaders of one rank in the order they were registered.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

class TStream;
class TList;
class TColorProfile;
class TBitmapStore;
class TImage;

struct TImageParams {
  std::u16string Name;  // the file name the picture was opened with
  TPoint Size;          // width and height of level 0 as shown
  TPixelFormat* PixelFormat = nullptr;  // native format of the decoded picture
  bool Placeholder = false;  // stands in for a picture that could not be loaded
};

// The out argument of LoadMipLevel and LoadLevel.
struct TLoadRecord {
  TBitmap* Bitmap = nullptr;
  bool Owned = false;  // the store becomes the bitmap's owner
  int32_t Level = 0;   // the level the bitmap belongs to
};

// One mip level: bitmap 0 was decoded or derived first, the others are conversions of it.
struct TLevelCache {
  std::vector<TBitmap*> Bitmaps;
  int32_t NotOwned = 0;  // leading bitmaps the level does not own (0 or 1)
};

// May replace the record's bitmap (the orientation processors turn it).
using TLevelProcessor = void (*)(TBitmapStore* store, TLoadRecord& record);
// (data, params) -> level processor or nil; may change the params (a quarter turn exchanges the sides).
using TLevelProcessorFactory = TLevelProcessor (*)(void* data, TImageParams& params);

// (stream, file name, owns stream, level-processor factory, its data) -> store or nil.
using TImageLoaderProc = TBitmapStore* (*)(TStream* stream, const std::u16string& name, bool ownsStream,
                                          TLevelProcessorFactory factory, void* factoryData);

struct TImageLoader {
  TImageLoaderProc Loader = nullptr;
  std::vector<std::u16string> Extensions;  // each begins with "." (or is empty)
  int32_t Rank = 0;
};

// The start-up order of the loader units, which is the order their loaders are tried.
enum class TLoaderRank : int32_t {
  Gfx = 10,           // SysGFXLoader: the image container (by its magic)
  Jpeg = 20,          // SysJPEGLoader
  Bitmap = 30,        // SysBitmapLoader
  Png = 40,           // winPNGLoader
  MusIco = 50,        // SysMusIcoLoader
  VideoPreview = 60,  // SysVideoPreviewLoader
  Gif = 70,           // the GIF unit's three loaders
  Other = 1000,
};

// Appends a loader (after every loader of its rank). Each extension is normalised: leading
// characters below 33 dropped, then one leading "*", and a "." put in front unless the rest is
// empty or already begins with one.
void RegisterImageLoader(TImageLoaderProc loader, const std::vector<std::u16string>& extensions,
                         TLoaderRank rank = TLoaderRank::Other);
// The registry itself, in trial order (tests save and restore it).
std::vector<TImageLoader>& ImageLoaders();

// Offers the stream to the loaders that match the name's extension (all of them for an empty
// name); a ".bmp" name over PNG bytes counts as ".png". A loader's exception passes through.
TBitmapStore* OpenImageStore(TStream* stream, const std::u16string& name, bool ownsStream,
                             TLevelProcessorFactory factory, void* factoryData);
// OpenImageStore with the LevelProcessorFactory hook; the store goes into a new TImage.
TImage* LoadImageFromStream(TStream* stream, const std::u16string& name, bool ownsStream);
TImage* LoadImageFromStreamKept(TStream* stream, const std::u16string& name);
// Through the ReadFile hook ("RES:" names open program resources); nil on any failure.
TImage* LoadImageFile(const std::u16string& name);
// Over a copy of the bytes; the name supplies the extension; nil on any failure.
TImage* LoadImageFromBytes(const std::string& bytes, const std::u16string& name);

// --- stores ------------------------------------------------------------------------------------

// A decoded picture: mip levels made on demand, each cached in every format and class asked for.
class TBitmapStore : public TRefObject {
 public:
  TBitmapStore();
  void Dispose() override;

  // The bitmap of a level in the format and class asked for (nil: any), made on first request
  // and cached; it stays the store's. The whole call holds the store's lock.
  TBitmap* GetMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls);
  // The bitmap when it matches the request, else nil.
  virtual TBitmap* MatchBitmap(TBitmap* bitmap, TBitmapClass cls, TPixelFormat* format);
  // Objects attached by other subsystems, released with the store; made on first use.
  TList* GetTags();

  const TImageParams& Params() const { return mParams; }
  TImageParams& Params() { return mParams; }
  const TPoint& Size() const { return mParams.Size; }
  TPixelFormat* PixelFormat() const { return mParams.PixelFormat; }
  const std::u16string& Name() const { return mParams.Name; }

  // The picture's embedded profile or nil; the store holds one reference.
  TColorProfile* ColorProfile() const { return mColorProfile; }
  // Takes over the caller's reference (releases the one held before).
  void SetColorProfile(TColorProfile* profile);

  const TProgressMethod& Progress() const { return mProgress; }
  void SetProgress(const TProgressMethod& progress) { mProgress = progress; }

  // Levels cached so far (for inspection).
  int32_t LevelCount() const { return static_cast<int32_t>(mLevels.size()); }
  const TLevelCache& LevelAt(int32_t level) const { return mLevels[static_cast<size_t>(level)]; }

 protected:
  ~TBitmapStore() override = default;
  // Makes the first bitmap of a level.
  virtual void LoadMipLevel(int32_t level, TPixelFormat* format, TBitmapClass cls, TLoadRecord& record) = 0;

  std::recursive_mutex mLock;  // stands in for the re-entrant safe critical section
  std::vector<TLevelCache> mLevels;
  TList* mTags = nullptr;
  TImageParams mParams;
  TColorProfile* mColorProfile = nullptr;
  TProgressMethod mProgress;
};

// The picture handle: one reference on its store and a copy of the store's params.
class TImage : public TRefObject {
 public:
  // Asserts the store; adds a reference to it.
  explicit TImage(TBitmapStore* store);
  void Dispose() override;
  // A new image on the same store.
  virtual TImage* Clone();

  TBitmapStore* Store() const { return mStore; }
  const TImageParams& Params() const { return mParams; }
  const TPoint& Size() const { return mParams.Size; }
  int32_t Width() const { return mParams.Size.X; }
  int32_t Height() const { return mParams.Size.Y; }
  TPixelFormat* PixelFormat() const { return mParams.PixelFormat; }
  const std::u16string& Name() const { return mParams.Name; }
  // The image's own tag list (made on first use, released by the image).
  TList* GetTags();
  // Level 0 in its first form.
  TBitmap* GetBitmap();

 protected:
  ~TImage() override = default;

 private:
  TBitmapStore* mStore;
  TImageParams mParams;
  TList* mTags = nullptr;
};

class TDirectBitmap;
class TSysBitmap;

// Level 0 as a TDirectBitmap, "A8R8G8B8" when the image's format has alpha, else "R8G8B8".
TDirectBitmap* GetImageDirectBitmap(TImage* image);
// Level 0 as a TSysBitmap: "R8G8B8" unless the format has alpha and want alpha is set; then
// "A8r8g8b8" for a premultiplied image when accepted, else "A8R8G8B8".
TSysBitmap* GetImageSysBitmap(TImage* image, bool wantAlpha, bool acceptPremultiplied);
// The deepest level whose both sides are still larger than the request (at least 0); asserts
// positive sizes.
int32_t MipLevelForSize(const TPoint& size, int32_t width, int32_t height);
// Releases and clears; true when a reference was held.
bool ReleaseImageRef(TImage*& image);
// Releases and clears the first min(count, length) entries; returns that number.
int32_t ReleaseImageRefs(TImage** images, int32_t length, int32_t count);
// The index of the first percentage not below round(factor * 100), or the last index.
int32_t SelectScaleIndex(const std::vector<int32_t>& percentages, double factor);

// --- hooks -------------------------------------------------------------------------------------

// Wraps a bitmap as an image (taking it over when owns is set); nil for nil. Filled by SysImage.
using TImageFromBitmapHook = TImage* (*)(TBitmap* bitmap, bool owns, const std::u16string& name);
extern TImageFromBitmapHook ImageFromBitmap;

// Filled by the rotation unit; LoadImageFromStream hands it to the loaders.
extern TLevelProcessorFactory LevelProcessorFactory;
extern void* LevelProcessorFactoryData;

// The orientation processors SysImage provides: half turn, quarter turn clockwise and counter-clockwise,
// and the mirror (left and right exchanged).
extern TLevelProcessor Rotate180Processor;
extern TLevelProcessor RotateRightProcessor;
extern TLevelProcessor RotateLeftProcessor;
extern TLevelProcessor MirrorProcessor;

}  // namespace slm
