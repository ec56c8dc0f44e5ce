#include "player/system/kvImageLib.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <unordered_map>

#include "foundation/streams/kvFileUtils.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/FastDIB.h"

namespace slm {

// The stream interface a library receives. It outlives the loader call (a store keeps it) but its
// stream is cleared when the call ends: the stream may be freed then, and a library that kept the
// interface gets errors instead of a freed stream.
struct TImageLibStreamBridge {
  TImageStream Interface{};
  TStream* Stream = nullptr;
  int64_t Start = 0;
};

namespace {

struct TLibLoader {
  std::u16string Path;
  TRef<TImageLib> Library;  // made on first use
  bool Failed = false;      // tried once and could not be loaded
  std::unordered_map<std::string, int32_t> Extensions;  // upper-cased UTF-8 with its index
};

// The table is filled at start-up; loader threads make libraries on first use under the lock.
std::mutex gLibLock;
std::vector<TLibLoader> gLibLoaders;

// Extensions as the registry has them (with the point), upper-cased.
std::string ExtensionKey(const std::u16string& extension) { return WideToUTF8(UpperCaseW(extension)); }

TStream* BridgedStream(void* bridge) { return static_cast<TImageLibStreamBridge*>(bridge)->Stream; }

// The routines run inside the library's C frames: no exception may leave them.
int64_t BridgeGetSize(void* bridge) {
  TStream* stream = BridgedStream(bridge);
  if (stream == nullptr) return -1;
  try {
    return stream->GetSize() - static_cast<TImageLibStreamBridge*>(bridge)->Start;
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t BridgeSetPosition(void* bridge, int64_t position) {
  TStream* stream = BridgedStream(bridge);
  if (stream == nullptr || position < 0) return 0;
  try {
    stream->SetPosition(static_cast<TImageLibStreamBridge*>(bridge)->Start + position);
    return 1;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t BridgeRead(void* bridge, int64_t position, void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && buffer == nullptr) || BridgeSetPosition(bridge, position) == 0) return -1;
  if (count == 0) return 0;
  try {
    return BridgedStream(bridge)->Read(std::span<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<size_t>(count)),
                                       0, count);
  } catch (const std::exception&) {
    return -1;
  }
}

int32_t BridgeWrite(void* bridge, int64_t position, const void* buffer, int32_t count) {
  if (count < 0 || (count > 0 && buffer == nullptr) || BridgeSetPosition(bridge, position) == 0) return -1;
  if (count == 0) return 0;
  try {
    return BridgedStream(bridge)->Write(
        std::span<const uint8_t>(static_cast<const uint8_t*>(buffer), static_cast<size_t>(count)), 0, count);
  } catch (const std::exception&) {
    return -1;
  }
}

std::shared_ptr<TImageLibStreamBridge> MakeBridge(TStream* stream, int64_t start) {
  auto bridge = std::make_shared<TImageLibStreamBridge>();
  bridge->Stream = stream;
  bridge->Start = start;
  bridge->Interface.Stream = bridge.get();
  bridge->Interface.GetSize = &BridgeGetSize;
  bridge->Interface.SetPosition = &BridgeSetPosition;
  bridge->Interface.Read = &BridgeRead;
  bridge->Interface.Write = &BridgeWrite;
  return bridge;
}

// The library of entry index when it serves the extension and can be loaded; nil otherwise. Done
// says that the table has no such entry.
TRef<TImageLib> EntryLibrary(size_t index, const std::string& extension, bool& done) {
  std::lock_guard<std::mutex> lock(gLibLock);
  done = index >= gLibLoaders.size();
  if (done) return nullptr;
  TLibLoader& entry = gLibLoaders[index];
  if (entry.Failed || !entry.Extensions.contains(extension)) return nullptr;
  if (!entry.Library) {
    TRef<TImageLib> library = MakeRef<TImageLib>();
    if (!library->Load(entry.Path)) {
      entry.Failed = true;
      return nullptr;
    }
    entry.Library = library;
  }
  return entry.Library;
}

// What the library reported is a picture we can take.
bool AcceptableImage(const TImageData& data) {
  return (data.BitsPerPixel == 24 || data.BitsPerPixel == 32) && data.Width > 0 && data.Height > 0 &&
         int64_t(data.Width) * data.Height <= kImageLibMaxPixels;
}

// Whether a registry entry of ours other than except has the extension.
bool ServesExtension(const std::string& key, const TImageLoader* except) {
  for (const TImageLoader& loader : ImageLoaders())
    if (loader.Loader == &OpenImageLibStore && &loader != except)
      for (const std::u16string& e : loader.Extensions)
        if (ExtensionKey(e) == key) return true;
  return false;
}

}  // namespace

// --- TImageLib -----------------------------------------------------------------------------------

void TImageLib::Dispose() {
  Unload();
  TRefObject::Dispose();
}

bool TImageLib::Load(const std::u16string& path) {
  Unload();
  mModule = LoadDll(path);
  if (mModule == nullptr) return false;
  OpenImage = reinterpret_cast<TOpenImageProc>(GetDllProc(mModule, "OpenImage"));
  OpenImageFile = reinterpret_cast<TOpenImageFileProc>(GetDllProc(mModule, "OpenImageFile"));
  ReadImage = reinterpret_cast<TReadImageProc>(GetDllProc(mModule, "ReadImage"));
  CloseImage = reinterpret_cast<TCloseImageProc>(GetDllProc(mModule, "CloseImage"));
  if (OpenImage && OpenImageFile && ReadImage && CloseImage) return true;
  Unload();
  return false;
}

void TImageLib::Unload() {
  if (mModule != nullptr) FreeDll(mModule);
  mModule = nullptr;
  OpenImage = nullptr;
  OpenImageFile = nullptr;
  ReadImage = nullptr;
  CloseImage = nullptr;
}

// --- TImageLibStore ------------------------------------------------------------------------------

TImageLibStore::TImageLibStore(const std::u16string& name, TImageLib* library, const TImageData& data,
                               std::shared_ptr<TImageLibStreamBridge> bridge, TLevelProcessorFactory factory,
                               void* factoryData)
    : TSysBitmapStore(name, TPoint{data.Width, data.Height},
                      DibFormatForBits(data.BitsPerPixel == 32 ? 32 : 24), factory, factoryData),
      mLibrary(TRef<TImageLib>::Share(library)),
      mData(data),
      mBridge(std::move(bridge)) {
  SLM_ASSERT(library != nullptr && library->Loaded(), "TImageLibStore.Create - Library not Loaded");
}

void TImageLibStore::Dispose() {
  if (!mClosed && mLibrary) {
    mClosed = true;
    mLibrary->CloseImage(&mData);
  }
  mData.Rows = nullptr;
  mLibrary.Reset();
  mBridge.reset();
  TSysBitmapStore::Dispose();
}

void TImageLibStore::LoadLevel(int32_t level, TLoadRecord& record) {
  if (level != 0 || mRead || mClosed) return;
  mRead = true;
  const TPoint size = Size();
  const int32_t bits = PixelFormat()->BitsPerPixel();
  if (mLibrary->ReadImage(&mData) == 0 || mData.Rows == nullptr) return;
  // Rows of another size than the one announced may be shorter than we would copy.
  if (mData.Width != size.X || mData.Height != size.Y || mData.BitsPerPixel != bits) return;
  for (int32_t y = 0; y < size.Y; ++y)
    if (mData.Rows[y] == nullptr) return;
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  dib->SetSizeForWriting(size.X, size.Y, bits);
  const size_t rowBytes = static_cast<size_t>(size.X) * static_cast<size_t>(bits / 8);
  // The DIB is stored bottom-up; the library gives the top row first.
  for (int32_t y = 0; y < size.Y; ++y) std::memcpy(dib->ScanLine(size.Y - 1 - y), mData.Rows[y], rowBytes);
  record.Bitmap = dib->CreateBitmap(true);
  dib.Detach();
  record.Owned = true;
  record.Level = 0;
}

// --- the table and the loader --------------------------------------------------------------------

bool RegisterImageLibrary(const std::u16string& path, const std::vector<std::u16string>& extensions) {
  const std::u16string expanded = ExpandRelativePath(path, true);
  if (path.empty() || !FileExistsW(expanded)) return false;
  // The registry puts the extensions in its form; its new entry, the last of ours (they share one
  // rank), gives them back so.
  RegisterImageLoader(&OpenImageLibStore, extensions);
  std::vector<TImageLoader>& loaders = ImageLoaders();
  auto newest = std::find_if(loaders.rbegin(), loaders.rend(),
                             [](const TImageLoader& l) { return l.Loader == &OpenImageLibStore; });
  SLM_ASSERT(newest != loaders.rend(), "RegisterImageLibrary - Loader not Registered");
  TLibLoader entry;
  entry.Path = expanded;
  std::vector<std::u16string> added;
  for (const std::u16string& e : newest->Extensions) {
    const std::string key = ExtensionKey(e);
    if (key.empty() || entry.Extensions.contains(key)) continue;
    entry.Extensions.emplace(key, static_cast<int32_t>(entry.Extensions.size()));
    // One registry entry per extension: a second would offer a picture to every library twice.
    if (!ServesExtension(key, &*newest)) added.push_back(e);
  }
  if (added.empty()) loaders.erase(std::next(newest).base());
  else newest->Extensions = std::move(added);
  std::lock_guard<std::mutex> lock(gLibLock);
  gLibLoaders.push_back(std::move(entry));
  return true;
}

TBitmapStore* OpenImageLibStore(TStream* stream, const std::u16string& name, bool ownsStream,
                                TLevelProcessorFactory factory, void* factoryData) {
  if (stream == nullptr) return nullptr;
  const std::string extension = ExtensionKey(ExtractFileExtW(name));
  if (extension.empty()) return nullptr;
  const int64_t start = stream->GetPosition();
  std::shared_ptr<TImageLibStreamBridge> bridge = MakeBridge(stream, start);
  TBitmapStore* store = nullptr;
  bool done = false;
  try {
    for (size_t index = 0; store == nullptr && !done; ++index) {
      TRef<TImageLib> library = EntryLibrary(index, extension, done);
      if (!library) continue;
      TImageData data{};
      if (library->OpenImage(&data, &bridge->Interface) == 0) continue;
      if (!AcceptableImage(data)) {
        library->CloseImage(&data);
        continue;
      }
      try {
        store = New<TImageLibStore>(name, library.Get(), data, bridge, factory, factoryData);
      } catch (const std::exception&) {  // the record is still ours to close; the error goes on
        library->CloseImage(&data);
        throw;
      }
    }
  } catch (const std::exception&) {
    bridge->Stream = nullptr;
    stream->SetPosition(start);
    throw;
  }
  bridge->Stream = nullptr;
  if (store == nullptr) {
    stream->SetPosition(start);
    return nullptr;
  }
  if (ownsStream) stream->Free();
  return store;
}

void FinalizeImageLibraries() {
  std::vector<TLibLoader> entries;
  {
    std::lock_guard<std::mutex> lock(gLibLock);
    entries.swap(gLibLoaders);
  }
}

}  // namespace slm
