/*
 * Opens JPEG stores with accurate decoding and raised errors, and makes that opener the registered
 * one for JPEG files.
 */
#include "player/jpeg/winJpegLoader.h"

#include "imaging/codecs/SysJPEGLoader.h"

namespace slm::winjpeg {

TBitmapStore* OpenPlayerJpegStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                  TLevelProcessorFactory factory, void* factoryData) {
  TJpegStoreOptions options;
  options.FastMode = false;
  options.RaiseDecodeErrors = true;
  options.BlockSmoothing = false;
  return OpenJpegStoreWith(stream, name, ownsStream, factory, factoryData, options);
}

void InstallPlayerJpegLoader() {
  bool replaced = false;
  // The player's own loader matches too, so a second call finds it and does not register it twice.
  for (TImageLoader& loader : ImageLoaders())
    if (loader.Loader == &OpenJpegStore || loader.Loader == &OpenPlayerJpegStore) {
      loader.Loader = &OpenPlayerJpegStore;
      replaced = true;
    }
  if (!replaced) RegisterImageLoader(&OpenPlayerJpegStore, {u".jpg", u".jpeg", u".jpe", u".jfif"}, TLoaderRank::Jpeg);
}

}  // namespace slm::winjpeg
