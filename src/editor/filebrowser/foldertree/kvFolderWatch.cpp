#include "editor/filebrowser/foldertree/kvFolderWatch.h"

#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFolderMonitor.h"

namespace slm {

TFolderChangeMonitor* StartFolderWatch(const std::u16string& folder, uint32_t flags, std::function<void()> changed) {
  TApplication* app = GetApplication();
  if (!app) return nullptr;
  try {
    TFolderChangeMonitor* watcher = CreateFolderMonitor(app);
    if (!watcher) return nullptr;
    if (!watcher->Start(folder, flags)) {
      watcher->Free();
      return nullptr;
    }
    watcher->OnChange = [changed = std::move(changed)](TObject*) {
      if (changed) changed();
    };
    return watcher;
  } catch (const EAbort&) {
    // No folder monitor in this program.
    return nullptr;
  }
}

void StopFolderWatch(TFolderChangeMonitor*& watcher) {
  if (!watcher) return;
  watcher->OnChange = nullptr;
  watcher->Stop();
  FreeAndNil(watcher);
}

}  // namespace slm
