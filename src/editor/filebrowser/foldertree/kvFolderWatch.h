// Starting a watch on one folder for the file pane's trees: a program without a folder monitor, or
// a folder that cannot be watched, gets none and simply is not followed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace slm {

class TFolderChangeMonitor;

// A running monitor of the folder (the caller frees it after clearing OnChange), or nil.
TFolderChangeMonitor* StartFolderWatch(const std::u16string& folder, uint32_t flags,
                                       std::function<void()> changed);
// Clears the callback, stops and frees the monitor; nil stays nil.
void StopFolderWatch(TFolderChangeMonitor*& watcher);

}  // namespace slm
