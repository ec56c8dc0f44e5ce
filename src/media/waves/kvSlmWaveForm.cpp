/*
 * Keeps the wave pictures of tracks in step with the maps a background cache builds. GetData gives
 * a track its data object and locator; SetLocator queues a locator that still lacks a map, and the
 * store requests the head of that queue. The cache's callbacks pass on progress, attach the
 * finished map to the data objects of its locator and request the next one. With a map attached,
 * UpdateTiles makes and renders the visible tiles. Mappers belong to the locators and are only
 * borrowed here.
 */
#include "media/waves/kvSlmWaveForm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/app/kvEvents.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/waves/WaveMapper.h"
#include "media/waves/kvWaveCache.h"

namespace slm {

// --- tiles --------------------------------------------------------------------------------------

void TWaveTile::Dispose() {
  ReleaseImageRef(mImage);
  TRefObject::Dispose();
}

bool TWaveTile::Render(TWaveMapper* mapper) {
  if (Rendered) return true;
  std::fill(std::begin(Columns), std::end(Columns), TWaveColumn{});
  Rendered = RenderWaveColumns(mapper, FirstFrame, 0, kWaveTileColumns, Scale, 2, Columns, kWaveTileEntries - 1);
  return Rendered;
}

TImage* TWaveTile::GetImage(int32_t height, uint32_t colour, bool barMode) {
  // The height alone is compared; colour and mode count when the picture is made, and later calls
  // at that height get the same picture.
  if (mImage != nullptr && mImageHeight == height) return mImage;
  if (height <= 0 || ImageFromBitmap == nullptr) return nullptr;
  TSysBitmap* bitmap = CreateSysBitmap(kWaveTileColumns, height, FormatA8R8G8B8);
  if (bitmap == nullptr) return nullptr;
  for (int32_t y = 0; y < height; ++y) std::memset(bitmap->ScanLine(y), 0, size_t(kWaveTileColumns) * 4);
  const int32_t h = height;
  for (int32_t i = 0; i < kWaveTileColumns; ++i) {
    const int32_t low = Columns[i].Low;
    const int32_t high = Columns[i].High;
    int32_t from = 0, to = 0;
    if (barMode) {
      // 128 is the middle of a column. With h = 100, Low 64 and High 160 the candidates are 50 and
      // 200 - 125 = 75, so the bar fills rows 50 to 99; Low and High of 128 start at 100 and draw
      // nothing. The other mode would draw rows 25 to 62.
      from = std::min(h * low / 128, 2 * h - h * high / 128);
      to = h - 1;
    } else {
      from = h * low / 256;
      to = h * high / 256;
    }
    from = std::max(from, 0);
    to = std::min(to, h - 1);
    for (int32_t y = from; y <= to; ++y) std::memcpy(bitmap->ScanLine(y) + size_t(i) * 4, &colour, 4);
  }
  ReleaseImageRef(mImage);
  mImage = ImageFromBitmap(bitmap, true, u"");
  mImageHeight = mImage != nullptr ? height : -1;
  return mImage;
}

// --- data ---------------------------------------------------------------------------------------

TWaveFormData::TWaveFormData(TWaveFormStore* store, int32_t index)
    : mEvents(New<TEvents>(this, 2)), mStore(store), mIndex(index) {}

// Listeners hear of the end while the object is still whole. Forget clears the store's pointer to
// it, but mStore itself stays set because SetLocator may still need the queue.
void TWaveFormData::Dispose() {
  mEvents->FireFrom(this, kEventDisposed, nullptr);
  if (mStore != nullptr) mStore->Forget(mIndex);
  mTiles.clear();
  SetLocator(nullptr);
  FreeAndNil(mEvents);
  TRefObject::Dispose();
}

void TWaveFormData::Changed() { mEvents->FireFrom(this, kEventChanged, nullptr); }

int32_t TWaveFormData::GetState(float& progress) {
  progress = 0.0f;
  if (mLocator == nullptr) return kStateFailed;
  if (HasMap()) {
    progress = 1.0f;
    return kStateReady;
  }
  if (mLocator->Failed) return kStateFailed;
  progress = Progress;
  return progress > 0.00001f ? kStateBuilding : kStateNone;
}

void TWaveFormData::SetLocator(TWaveLocator* locator) {
  if (locator == mLocator) return;
  TWaveLocator* old = mLocator;
  mLocator = nullptr;
  mMapper = nullptr;
  mTiles.clear();
  Progress = 0.0f;
  if (old != nullptr) {
    old->Release();
    // Only the cache holds it now: nobody waits for its map any more.
    if (mStore != nullptr && old->RefCount() == 1) mStore->Dequeue(old);
  }
  if (locator == nullptr) return;
  // A count of 1 means that only the cache's table holds the locator, so it has to be read before
  // AddRef. A locator that is already done needs no place in the queue.
  if (mStore != nullptr && locator->RefCount() == 1 && !locator->IsDone()) mStore->Enqueue(locator);
  locator->AddRef();
  mLocator = locator;
  if (locator->Ready) AttachMapper();
}

// The first caller opens the map and later ones share its mapper. Changed is sent even when
// opening fails, so that listeners can read the new state.
void TWaveFormData::AttachMapper() {
  if (mLocator == nullptr) return;
  auto& mappers = mLocator->GetMappers();
  if (mappers.empty()) {
    auto mapper = std::make_unique<TWaveMapper>();
    int32_t s0 = 0;
    if (mapper->Open(mLocator->MapPath, s0)) mappers.push_back(std::move(mapper));
  }
  mMapper = mappers.empty() ? nullptr : mappers.front().get();
  Changed();
}

void TWaveFormData::UpdateTiles(int32_t firstPixel, int32_t width, double scale) {
  if (!HasMap()) return;
  if (scale <= 0 || width <= 0) {
    // Nothing to show: no column has a width in frames.
    mTiles.clear();
    return;
  }
  // Pixels 300 to 899 need tiles 1 to 3. Scrolling on to tiles 2 to 4 moves 2 and 3 to places 0
  // and 1 and makes only 4; another scale drops them all, since a tile's columns hold for one
  // zoom.
  const int32_t k0 = firstPixel / kWaveTileColumns;
  const int32_t k1 = (firstPixel + width - 1) / kWaveTileColumns;
  const auto n = static_cast<size_t>(std::max(k1 - k0 + 1, 0));
  if (scale != mScale) {
    mTiles.clear();
    mTiles.resize(n);
  } else if (k0 == mFirstTile) {
    mTiles.resize(n);  // tiles beyond n go
  } else {
    // Scrolled: the tiles still visible move to their new place.
    std::vector<TRef<TWaveTile>> moved(n);
    for (TRef<TWaveTile>& tile : mTiles) {
      if (!tile) continue;
      const int64_t at = int64_t{tile->Index} - k0;
      if (at >= 0 && at < int64_t(n)) moved[size_t(at)] = std::move(tile);
    }
    mTiles = std::move(moved);
  }
  mScale = scale;
  mFirstTile = k0;
  // There are 44.1 frames in a millisecond. At 0.1 pixels per ms, tile 1 starts at frame 256 * 441
  // = 112896.
  const double c = scale / 44.1;  // pixels per frame
  for (size_t j = 0; j < n; ++j) {
    if (mTiles[j]) continue;
    const int32_t index = k0 + static_cast<int32_t>(j);
    const auto first = static_cast<int64_t>(std::nearbyint(double(index) * kWaveTileColumns / c));
    mTiles[j] = MakeRef<TWaveTile>(index, first, c);
    mTiles[j]->Render(mMapper);
  }
}

// --- store --------------------------------------------------------------------------------------

TWaveFormStore::TWaveFormStore(const std::u16string& cacheFolder) {
  if (cacheFolder.empty())
    CreateWaveCache(mCache);
  else
    CreateWaveCache(mCache, cacheFolder);
  if (mCache != nullptr) {
    mCache->OnWaveProgress = [this](TWaveCache*, TWaveLocator* locator) { OnCacheProgress(locator); };
    mCache->OnWaveFinished = [this](TWaveCache*, TWaveLocator* locator) { OnCacheFinished(locator); };
  }
}

// Clearing mStore first keeps a dying data object from calling back into the store while its table
// is walked. The cache's thread must have ended before the cache is freed.
void TWaveFormStore::Dispose() {
  for (TWaveFormData*& data : mData) {
    if (data == nullptr) continue;
    data->mStore = nullptr;
    FreeAndNil(data);
  }
  mData.clear();
  mKeys.clear();
  mQueue.clear();
  if (mCache != nullptr) {
    mCache->OnWaveProgress = nullptr;
    mCache->OnWaveFinished = nullptr;
    mCache->Terminate();
    mCache->WaitFor();
    FreeAndNil(mCache);
  }
  TRefObject::Dispose();
}

// A freed data object leaves a null entry, and its key gets a new index at the end, so indices
// held by other objects stay valid. The store keeps one reference and the caller gets another.
TWaveFormData* TWaveFormStore::GetData(const std::string& key, const std::u16string& fileName) {
  TWaveFormData* data = nullptr;
  const auto found = mKeys.find(key);
  if (found != mKeys.end()) data = mData[size_t(found->second)];
  if (data == nullptr) {
    const auto index = static_cast<int32_t>(mData.size());
    data = New<TWaveFormData>(this, index);
    mData.push_back(data);
    mKeys[key] = index;
  }
  if (data->FileName != fileName || data->Locator() == nullptr) {
    data->FileName = fileName;
    data->SetLocator(mCache != nullptr ? mCache->GetLocator(fileName) : nullptr);
  }
  data->AddRef();
  return data;
}

void TWaveFormStore::ReleaseUnused() {
  // A count of 1 is the store's own reference. A copy is walked because Free leads to Forget,
  // which writes to mData.
  for (TWaveFormData* data : std::vector<TWaveFormData*>(mData))
    if (data != nullptr && data->RefCount() == 1) data->Free();
}

void TWaveFormStore::Forget(int32_t index) {
  if (index >= 0 && index < static_cast<int32_t>(mData.size())) mData[size_t(index)] = nullptr;
}

void TWaveFormStore::Enqueue(TWaveLocator* locator) {
  if (std::find(mQueue.begin(), mQueue.end(), locator) != mQueue.end()) return;
  mQueue.push_back(locator);
  if (mQueue.size() == 1 && mCache != nullptr) mCache->SetRequest(locator);
}

// Removing the head passes the next locator to the cache, or null when none is left; removing
// another leaves the request alone.
void TWaveFormStore::Dequeue(TWaveLocator* locator) {
  const auto it = std::find(mQueue.begin(), mQueue.end(), locator);
  if (it == mQueue.end()) return;
  const bool head = it == mQueue.begin();
  mQueue.erase(it);
  if (head && mCache != nullptr) mCache->SetRequest(mQueue.empty() ? nullptr : mQueue.front());
}

void TWaveFormStore::OnCacheProgress(TWaveLocator* locator) {
  for (TWaveFormData* data : mData) {
    if (data == nullptr || data->Locator() != locator) continue;
    data->Progress = float(locator->Progress) * 0.001f;
    data->Changed();
  }
}

void TWaveFormStore::OnCacheFinished(TWaveLocator* locator) {
  for (TWaveFormData* data : mData)
    if (data != nullptr && data->Locator() == locator) data->AttachMapper();
  // The head leaves the queue whether its build succeeded or failed, or the tracks behind it would
  // wait forever.
  if (!mQueue.empty() && mQueue.front() == locator) {
    mQueue.erase(mQueue.begin());
    if (mCache != nullptr) mCache->SetRequest(mQueue.empty() ? nullptr : mQueue.front());
  }
}

}  // namespace slm
