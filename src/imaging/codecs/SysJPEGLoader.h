// The JPEG bitmap store and loader: each of the first four mip levels is decoded directly at 1/1,
// 1/2, 1/4 and 1/8 scale from the compressed file the store keeps in memory; deeper levels are the
// store's downsampling of level 3. Registered for ".jpg", ".jpeg", ".jpe" and ".jfif", together
// with the ICC profile reader for the same extensions.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/kxExceptions.h"  // before SysImage.h, which uses its classes
#include "imaging/pixels/SysImage.h"

namespace slm {

class TJpegLoader;
class TDibBitmap;

class TJpegBitmapStore : public TSysBitmapStore {
 public:
  // Takes over the loader (asserted) and hooks its progress to the store. Size from the loader;
  // native format "B8G8R8" ("Y8" for 8-bit output).
  TJpegBitmapStore(const std::u16string& name, TLevelProcessorFactory factory, void* factoryData, TJpegLoader* loader);
  void Dispose() override;

  TJpegLoader* Loader() const { return mLoader; }
  // A 24-bit DIB bitmap of the picture at 1/2^scale (8-bit output widened through the loader's
  // colour table); nil when decoding fails.
  TDibBitmap* DecodeLevel(int32_t scale);

 protected:
  ~TJpegBitmapStore() override = default;
  // Levels 0 to 3 are decoded at their scale (owned by the level); deeper levels give nil. A
  // failing decode gives nil, or raises when the loader says so.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  void ReportProgress(float fraction);
  TJpegLoader* mLoader;
};

// The loader routine: a store over all bytes from the stream's position to its end, or nil (the
// position restored) when they are no JPEG.
TBitmapStore* OpenJpegStore(TStream* stream, const std::u16string& name, bool ownsStream,
                            TLevelProcessorFactory factory, void* factoryData);

// How a store decodes: the fast settings (integer DCT, one-pass ordered dithering), whether
// decoding failures reach the caller of a level instead of giving no bitmap, and block smoothing of
// progressive pictures.
struct TJpegStoreOptions {
  bool FastMode = true;
  bool RaiseDecodeErrors = false;
  bool BlockSmoothing = true;
};
// OpenJpegStore with other decoding settings.
TBitmapStore* OpenJpegStoreWith(TStream* stream, const std::u16string& name, bool ownsStream,
                                TLevelProcessorFactory factory, void* factoryData, const TJpegStoreOptions& options);

}  // namespace slm
