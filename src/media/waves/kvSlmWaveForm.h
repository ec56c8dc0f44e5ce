// Wave forms of sound tracks as pictures: the store keeps one data object per track and asks the
// wave cache for the maps, one at a time in the order tracks asked; a data object cuts the
// visible stretch of its track into tiles of 256 pixel columns that render once per zoom and
// keep a picture per height. Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "media/waves/kvWaveMapperUtils.h"

namespace slm {

class TEvents;
class TImage;
class TWaveCache;
class TWaveLocator;
class TWaveMapper;
class TWaveFormStore;

constexpr int32_t kWaveTileColumns = 256;
constexpr int32_t kWaveTileEntries = 277;

class TWaveTile : public TRefObject {
 public:
  TWaveTile(int32_t index, int64_t firstFrame, double scale) : Index(index), FirstFrame(firstFrame), Scale(scale) {}
  void Dispose() override;
  // Renders the columns from the map (once).
  bool Render(TWaveMapper* mapper);
  // A 256 x height picture in the colour (0xAARRGGBB): bars from the bottom as high as the larger
  // swing, or the span of each column. Cached per height; the tile holds it.
  TImage* GetImage(int32_t height, uint32_t colour, bool barMode);

  const int32_t Index;
  const int64_t FirstFrame;
  const double Scale;  // pixels per frame
  TWaveColumn Columns[kWaveTileEntries];
  bool Rendered = false;

 protected:
  ~TWaveTile() override = default;

 private:
  TImage* mImage = nullptr;
  int32_t mImageHeight = -1;
};

class TWaveFormData : public TRefObject {
 public:
  static constexpr int32_t kEventDisposed = 0;
  static constexpr int32_t kEventChanged = 1;
  static constexpr int32_t kStateNone = 0;
  static constexpr int32_t kStateBuilding = 1;
  static constexpr int32_t kStateReady = 2;
  static constexpr int32_t kStateFailed = 3;

  TWaveFormData(TWaveFormStore* store, int32_t index);
  void Dispose() override;

  int32_t GetState(float& progress);
  bool HasMap() const { return mLocator != nullptr && mMapper != nullptr; }
  void SetLocator(TWaveLocator* locator);
  void AttachMapper();
  // The tiles for the pixels [first, first + width) at scale pixels per ms; none without a width
  // or a scale.
  void UpdateTiles(int32_t firstPixel, int32_t width, double scale);

  TEvents* Events() const { return mEvents; }
  TWaveLocator* Locator() const { return mLocator; }
  const std::vector<TRef<TWaveTile>>& Tiles() const { return mTiles; }
  int32_t FirstTile() const { return mFirstTile; }
  double TileScale() const { return mScale; }
  float Progress = 0.0f;
  std::u16string FileName;

 protected:
  ~TWaveFormData() override = default;

 private:
  friend class TWaveFormStore;
  void Changed();

  TEvents* mEvents = nullptr;
  TWaveFormStore* mStore;
  int32_t mIndex;
  TWaveLocator* mLocator = nullptr;
  TWaveMapper* mMapper = nullptr;
  double mScale = 1.0;
  std::vector<TRef<TWaveTile>> mTiles;
  int32_t mFirstTile = 0;
};

class TWaveFormStore : public TRefObject {
 public:
  // cacheFolder: the wave cache's folder (empty: the per-user one).
  explicit TWaveFormStore(const std::u16string& cacheFolder = std::u16string());
  void Dispose() override;

  // The data under the key, made when missing; its locator follows the file name. The caller
  // holds the reference of the result.
  TWaveFormData* GetData(const std::string& key, const std::u16string& fileName);
  // Releases every data nobody else holds.
  void ReleaseUnused();

  TWaveCache* Cache() const { return mCache; }
  const std::vector<TWaveLocator*>& Queue() const { return mQueue; }

 protected:
  ~TWaveFormStore() override = default;

 private:
  friend class TWaveFormData;
  void OnCacheProgress(TWaveLocator* locator);
  void OnCacheFinished(TWaveLocator* locator);
  void Enqueue(TWaveLocator* locator);
  void Dequeue(TWaveLocator* locator);
  void Forget(int32_t index);

  TWaveCache* mCache = nullptr;
  std::vector<TWaveLocator*> mQueue;
  std::vector<TWaveFormData*> mData;
  std::unordered_map<std::string, int32_t> mKeys;
};

}  // namespace slm
