#include "editor/controls/services/kvFilesMonitor.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFolderMonitor.h"

namespace slm::kvfilesmonitor {

namespace {

// The folder part of a path with its separator: files of one folder share a watcher. The file
// system tells case apart, so the key keeps it.
std::u16string FolderKey(const std::u16string& path) { return ExtractFilePathW(path, true); }

// The file's directory entry; false when there is none or it is a folder.
bool ReadFileInfo(const std::u16string& path, TFileInfo& info) {
  TFindData data;
  const TSearchHandle search = FileAPI->FindFirst(path, data);
  if (search == kNoSearchHandle) return false;
  FileAPI->FindClose(search);
  // A name with wildcard characters is a mask to the search: only the exact entry counts.
  if (data.Name != ExtractFileNameW(path) || (data.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  info.LastWriteTime = data.LastWriteTime;
  info.Size = data.Size;
  return true;
}

// Watch kind: names, sizes and attributes (times among them) of the folder's own entries.
constexpr uint32_t kWatchFlags = kWatchAttributes;

}  // namespace

TFilesMonitor::TFilesMonitor(TPostEventList* application) : mApplication(application) {}

TFilesMonitor::~TFilesMonitor() {
  try {
    Clear();
  } catch (...) {
    // A destructor does not raise; the watchers are freed below whatever happened.
  }
  for (TWatch& watch : mWatchers) slm::Free(watch.Monitor);
}

bool TFilesMonitor::Add(const std::u16string& path) {
  TFileInfo info;
  if (!ReadFileInfo(path, info)) return false;
  mFiles.push_back({path, info});
  ++mGeneration;
  Rebuild();
  return true;
}

void TFilesMonitor::Delete(int32_t index) {
  SLM_ASSERT(index >= 0 && index < Count(), "TFilesMonitor.Delete: index out of range");
  mFiles.erase(mFiles.begin() + index);
  ++mGeneration;
  Rebuild();
}

void TFilesMonitor::Clear() {
  mFiles.clear();
  ++mGeneration;
  std::vector<TWatch> watchers;
  watchers.swap(mWatchers);
  for (TWatch& watch : watchers) slm::Free(watch.Monitor);
  Rebuild();
}

void TFilesMonitor::Rebuild() {
  std::vector<std::u16string> folders;
  for (const TEntry& file : mFiles) folders.push_back(FolderKey(file.Path));
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (size_t i = mWatchers.size(); i-- > 0;) {
    auto kept = std::lower_bound(folders.begin(), folders.end(), mWatchers[i].Folder);
    if (kept != folders.end() && *kept == mWatchers[i].Folder) {
      folders.erase(kept);
    } else {
      TFolderChangeMonitor* monitor = mWatchers[i].Monitor;
      mWatchers.erase(mWatchers.begin() + static_cast<ptrdiff_t>(i));
      slm::Free(monitor);
    }
  }
  for (const std::u16string& folder : folders) {
    TRef<TFolderChangeMonitor> monitor = TRef<TFolderChangeMonitor>::Adopt(CreateFolderMonitor(mApplication));
    TFolderChangeMonitor* watcher = monitor.Get();
    monitor->OnChange = [this, watcher](TObject*) { FolderChanged(watcher); };
    // A folder that cannot be watched reports nothing; its files stay listed.
    if (!monitor->Start(folder, kWatchFlags)) continue;
    mWatchers.push_back({folder, monitor.Detach()});
  }
}

void TFilesMonitor::FolderChanged(TFolderChangeMonitor* watcher) {
  auto watch = std::find_if(mWatchers.begin(), mWatchers.end(), [&](const TWatch& w) { return w.Monitor == watcher; });
  if (watch == mWatchers.end()) return;
  const std::u16string folder = watch->Folder;
  const uint64_t generation = mGeneration;
  for (size_t i = 0; i < mFiles.size(); ++i) {
    if (FolderKey(mFiles[i].Path) != folder) continue;
    TFileInfo now;
    if (!ReadFileInfo(mFiles[i].Path, now)) continue;
    const TFileInfo& then = mFiles[i].Info;
    if (now.LastWriteTime == then.LastWriteTime && now.Size == then.Size) continue;
    if (!OnFileChanged) continue;
    const std::u16string path = mFiles[i].Path;
    OnFileChanged(this, static_cast<int32_t>(i), path);
    // The owner changed the list (it re-adds a file for a new reference state): the indexes
    // walked so far no longer hold.
    if (mGeneration != generation) return;
  }
}

}  // namespace slm::kvfilesmonitor
