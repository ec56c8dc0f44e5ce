// Folder change monitors: a monitor watches one folder and calls its OnChange on the main thread
// when entries of the folder change. Platform-neutral code makes monitors through the creator hook,
// which the platform unit (winFolderMonitor) fills at start-up.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TPostEventList;

// Start flags.
constexpr uint32_t kWatchSubtree = 1;     // the folder's subfolders too
constexpr uint32_t kWatchAttributes = 2;  // attribute changes too

class TFolderChangeMonitor : public TRefObject {
 public:
  static constexpr int32_t kDefaultDelay = 100;

  // eventList: the application's event registry that carries changes to the main thread; it must
  // outlive the monitor. Without one the construction is an assertion.
  explicit TFolderChangeMonitor(TPostEventList* eventList);

  // Stops a previous watch, then watches the folder; false (and stopped) when it cannot be watched.
  virtual bool Start(const std::u16string& folder, uint32_t flags) = 0;
  virtual void Stop() = 0;

  TPostEventList* EventList() const { return mEventList; }
  // The watched folder; empty when stopped.
  const std::u16string& Folder() const { return mFolder; }
  bool Active() const { return mActive; }
  // Milliseconds changes are gathered before they are reported (at most one report per delay);
  // a new value applies from the next Start.
  int32_t Delay() const { return mDelay; }
  void SetDelay(int32_t ms) { mDelay = ms < 0 ? 0 : ms; }

  // Called on the main thread with the monitor as sender; set by the owner.
  std::function<void(TObject* sender)> OnChange;

 protected:
  ~TFolderChangeMonitor() override = default;

  TPostEventList* mEventList;
  std::u16string mFolder;
  bool mActive = false;
  int32_t mDelay = kDefaultDelay;
};

// The creator hook: a new monitor for the event list (the caller frees it).
using TFolderMonitorCreator = TFolderChangeMonitor* (*)(TPostEventList* eventList);
// Makes a monitor through the hook. The default hook reports the assertion
// "Add <SysName>FolderMonitor.pas to your project file uses".
TFolderChangeMonitor* CreateFolderMonitor(TPostEventList* eventList);
// Installs a creator (null: the default) and returns the previous one.
TFolderMonitorCreator SetFolderMonitorCreator(TFolderMonitorCreator creator);

}  // namespace slm
