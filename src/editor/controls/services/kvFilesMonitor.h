// TFilesMonitor: watches a set of files for changes of their last-write time or size and reports
// each changed file to its owner on the main thread, through folder monitors (one per folder of
// the watched files) that deliver their notifications through the application. Main thread only.
//
// The foundation has a TFileInfo of its own (winDiskUtils); these live in their own namespace.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {
class TFolderChangeMonitor;
class TPostEventList;
}  // namespace slm

namespace slm::kvfilesmonitor {

class TFilesMonitor;

// A file's state when it was added: last-write time and the whole size (also past 4 GiB).
class TFileInfo {
 public:
  TFileTime LastWriteTime = 0;
  int64_t Size = 0;
};

// Called with the monitor, the file's index and its path.
using TFileChangedEvent = std::function<void(TFilesMonitor* sender, int32_t index, const std::u16string& path)>;

class TFilesMonitor {
 public:
  // The folder monitors deliver through the application, which must outlive the monitor.
  explicit TFilesMonitor(TPostEventList* application);
  virtual ~TFilesMonitor();
  TFilesMonitor(const TFilesMonitor&) = delete;
  TFilesMonitor& operator=(const TFilesMonitor&) = delete;

  int32_t Count() const { return static_cast<int32_t>(mFiles.size()); }
  const std::u16string& Path(int32_t index) const { return mFiles.at(static_cast<size_t>(index)).Path; }
  // Folders watched now.
  int32_t WatcherCount() const { return static_cast<int32_t>(mWatchers.size()); }

  // Watches a file from its present state: false when there is no such file or it is a folder.
  virtual bool Add(const std::u16string& path);
  // An index out of range is an assertion.
  virtual void Delete(int32_t index);
  virtual void Clear();

  // Called for a watched file whose time or size differs from its state at Add, on every
  // notification of its folder while it differs (Add it again for a new reference state). A file
  // that cannot be read (deleted) is not reported.
  TFileChangedEvent OnFileChanged;

 protected:
  // One folder monitor per distinct folder of the watched files: kept where its folder still has
  // files, made where one is missing, freed where none is left.
  virtual void Rebuild();
  virtual void FolderChanged(TFolderChangeMonitor* watcher);

 private:
  struct TEntry {
    std::u16string Path;
    TFileInfo Info;
  };
  struct TWatch {
    std::u16string Folder;
    TFolderChangeMonitor* Monitor;  // one reference
  };

  TPostEventList* mApplication;
  std::vector<TEntry> mFiles;
  std::vector<TWatch> mWatchers;
  uint64_t mGeneration = 0;  // changes with the list of files
};

}  // namespace slm::kvfilesmonitor
