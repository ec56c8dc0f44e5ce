// The wave cache: wave maps of audio files kept in a per-user folder that every editor shares,
// found by the file's name, size and last-write time, built one at a time on the cache's worker
// thread, and cleared 30 days after their last use. Progress and completion reach the main thread
// through a post box.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/app/kvMonitors.h"
#include "foundation/streams/winDiskUtils.h"

namespace slm {

class TAppPostBox;
class TFileStream;
class TWaveCache;
class TWaveMapper;

// One audio file and its map.
class TWaveLocator : public TRefObject {
 public:
  TWaveLocator(const std::u16string& fileName, const TFileParams& params, bool exists, const std::u16string& mapPath);
  void Dispose() override;

  // True when the map is open; otherwise opens an existing map file for reading.
  bool OpenMap();
  // Back to not built: ready and failed cleared, the map released.
  void Close();
  bool IsDone() const { return Ready || Failed; }
  // The mappers over the map, shared by everyone who draws this file.
  std::vector<std::unique_ptr<TWaveMapper>>& GetMappers() { return mMappers; }

  const std::u16string FileName;
  const TFileParams Params;  // as found when the locator was made
  const bool Exists;
  const std::u16string MapPath;
  std::atomic<bool> Ready{false};
  std::atomic<bool> Failed{false};
  std::atomic<int32_t> Progress{0};  // 0 .. 1000
  int32_t Duration = 0;              // ms

 protected:
  ~TWaveLocator() override;

 private:
  TFileStream* mMap = nullptr;
  std::vector<std::unique_ptr<TWaveMapper>> mMappers;
};

// (cache, locator) on the main thread.
using TWaveCacheEvent = std::function<void(TWaveCache* cache, TWaveLocator* locator)>;

class TWaveCache : public TActiveMonitor {
 public:
  static constexpr int32_t kEventProgress = 1;
  static constexpr int32_t kEventFinished = 2;
  static constexpr int32_t kKeepDays = 30;

  // folder: the cache folder, made when missing (its registered temporary folders are cleared).
  explicit TWaveCache(const std::u16string& folder);
  void Dispose() override;

  // The locator of the file as it is now: the same one while the file is unchanged.
  TWaveLocator* GetLocator(const std::u16string& fileName);
  // The locator to build next (nil: none); a new request cancels a build in progress.
  void SetRequest(TWaveLocator* locator);
  TWaveLocator* GetRequest();
  // Adds or removes a registered temporary folder in the index; the names it holds (may be nil).
  void EditFolderIndex(const std::u16string& name, bool add, std::vector<std::u16string>* names);

  const std::u16string& Folder() const { return mFolder; }
  const std::u16string& IndexPath() const { return mIndexPath; }

  TWaveCacheEvent OnWaveProgress;
  TWaveCacheEvent OnWaveFinished;

  // The map path of a file (its folder made when missing).
  static std::u16string MapPathOf(const std::u16string& cacheFolder, const std::u16string& fileName,
                                  const TFileParams& params);
  // Map files last used before the day (days of SystemDateToDays), last folder first; empty
  // folders without maps are removed on the way.
  std::vector<std::u16string> ListOldWmcFiles(int32_t limitDay);

 protected:
  ~TWaveCache() override = default;
  virtual TWaveLocator* CreateLocator(const std::u16string& fileName, const TFileParams& params, bool exists,
                                      const std::u16string& mapPath);

 private:
  void Execute();
  void BuildWaveMap(TWaveLocator* locator);
  static void ScanProgress(void* data, int32_t kind, int32_t value, bool& cancel);
  void ClearRegisteredFolders();
  void Post(int32_t event, TWaveLocator* locator);

  std::u16string mFolder;
  std::u16string mIndexPath;
  std::vector<TRef<TWaveLocator>> mLocators;
  std::unordered_map<std::string, size_t> mIndex;
  TAppPostBox* mPostBox = nullptr;
  TWaveLocator* mRequest = nullptr;  // under the monitor, with a reference
  TWaveLocator* mWork = nullptr;     // the worker's, under the monitor
};

// The cache folder: "%LOCALAPPDATA%/Korvell-WaveCache/" expanded.
std::u16string WaveCacheFolder();
// Makes the cache in the variable when it is nil (under the monitors' lock).
void CreateWaveCache(TWaveCache*& cache, const std::u16string& folder = WaveCacheFolder());

}  // namespace slm
