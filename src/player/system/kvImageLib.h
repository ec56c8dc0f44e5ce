// Pictures decoded by image libraries the program registers at start-up (RegisterImageLibrary) and
// loads on first use. The libraries speak the C interface of kvImageLibAbi.h; their loader sits in
// the imaging loader registry for the extensions they were registered with.
//
// Only a library path the program itself registers is ever loaded: nothing a show or a picture
// names reaches RegisterImageLibrary. Whatever a library reports is checked before use: only 24
// and 32 bits per pixel, sizes within the imaging library's picture limit, and rows that are all
// there; anything else gives no picture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"  // before SysImage.h, which uses its classes
#include "foundation/desktop/kxLibUtils.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "imaging/pixels/SysImage.h"
#include "player/system/kvImageLibAbi.h"

namespace slm {

class TStream;

// The largest picture a library may report, in pixels: the suite's bitmap limit (1 GiB at 32 bits).
constexpr int64_t kImageLibMaxPixels = kBmpMaxPixels;

// A loaded library with its four entry points. Shared by its table entry and every store made with
// it; the last release unloads it.
class TImageLib : public TRefObject {
 public:
  TImageLib() = default;
  void Dispose() override;

  // Loads the library (with the program folder current) and looks up the four entry points; true
  // only when all exist, else everything is unloaded again.
  bool Load(const std::u16string& path);
  void Unload();
  bool Loaded() const { return mModule != nullptr; }

  TOpenImageProc OpenImage = nullptr;
  TOpenImageFileProc OpenImageFile = nullptr;
  TReadImageProc ReadImage = nullptr;
  TCloseImageProc CloseImage = nullptr;

 protected:
  ~TImageLib() override = default;

 private:
  HMODULE mModule = nullptr;
};

struct TImageLibStreamBridge;

// One picture a library opened. Level 0 is read once and copied into a bitmap of the store's own, so
// nothing refers to the library's rows once it closes the picture; other levels are derived.
class TImageLibStore : public TSysBitmapStore {
 public:
  // Takes a reference to the library and a copy of the record it filled (24 or 32 bits); the bridge
  // is kept so that a library holding on to the stream interface finds it (failing) until it closes.
  TImageLibStore(const std::u16string& name, TImageLib* library, const TImageData& data,
                 std::shared_ptr<TImageLibStreamBridge> bridge, TLevelProcessorFactory factory, void* factoryData);
  // CloseImage, then the library is released.
  void Dispose() override;

  const TImageData& ImageData() const { return mData; }
  TImageLib* Library() const { return mLibrary.Get(); }

 protected:
  ~TImageLibStore() override = default;
  // Level 0 only: ReadImage the first time; nothing when it fails, gives no rows or changes the
  // picture's size or depth.
  void LoadLevel(int32_t level, TLoadRecord& record) override;

 private:
  TRef<TImageLib> mLibrary;
  TImageData mData;
  std::shared_ptr<TImageLibStreamBridge> mBridge;
  bool mRead = false;
  bool mClosed = false;
};

// Registers the library for the extensions (with or without the point, any case) and its loader in
// the imaging registry for them. The path is taken from the program folder when relative. False,
// and nothing registered, when no such file exists. Start-up, main thread.
bool RegisterImageLibrary(const std::u16string& path, const std::vector<std::u16string>& extensions);

// The loader: the libraries registered for the name's extension, in registration order, each
// offered the stream; the first picture of 24 or 32 bits wins. Nil, the stream's position restored,
// when none opens it.
TBitmapStore* OpenImageLibStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                TLevelProcessorFactory factory, void* factoryData);

// Releases every registered library (stores still open keep theirs) and empties the table.
void FinalizeImageLibraries();

}  // namespace slm
