/*
 * Turns a BMP stream into a bitmap store by passing the decoded bitmap to a wrapper and the
 * wrapper to the store, and registers that routine through the constructor of a static object.
 */
#include "imaging/codecs/SysBitmapLoader.h"

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

TBitmapStore* OpenBmpStore(TStream* stream, const std::u16string& name, bool ownsStream,
                           TLevelProcessorFactory factory, void* factoryData) {
  if (stream == nullptr) return nullptr;
  const int64_t start = stream->GetPosition();
  TDirectBitmap* bitmap = nullptr;
  TSysDirectWrapper* wrapper = nullptr;
  try {
    bitmap = ReadBmpFile(stream);
    if (bitmap == nullptr) return nullptr;
    SLM_ASSERT(bitmap->IsClass(TDirectBitmap::Class()), "Assertion failure");
    wrapper = New<TSysDirectWrapper>(bitmap, true);
    // The wrapper owns the bitmap now; clearing the pointer keeps the handler below from freeing
    // it a second time.
    bitmap = nullptr;
    TBitmapStore* store = New<TWrapperBitmapStore>(name, wrapper, true, factory, factoryData);
    if (ownsStream) stream->Free();
    return store;
  } catch (...) {
    FreeAndNil(wrapper);
    FreeAndNil(bitmap);
    // The rewind may throw as well; swallowing that still lets the caller get nil instead of an
    // exception.
    try {
      stream->SetPosition(start);
    } catch (...) {
    }
    return nullptr;
  }
}

namespace {

struct TRegisterBitmapLoader {
  TRegisterBitmapLoader() { RegisterImageLoader(OpenBmpStore, {u".bmp", u".dib"}, TLoaderRank::Bitmap); }
};
const TRegisterBitmapLoader gRegisterBitmapLoader;

}  // namespace

// Named by the loader registry so that this unit, and its registration, is always linked.
void LinkBitmapLoaderUnit() {}

}  // namespace slm
