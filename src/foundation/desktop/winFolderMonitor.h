// The folder monitor of this system: one watcher thread per watched folder, on inotify.
//
// What counts as a change: entries created, deleted or renamed (files and folders), files written
// to, and with kWatchAttributes attribute changes (permissions, times, owners). With kWatchSubtree
// every folder below is watched too: the watches for subfolders are added when the watch starts and
// whenever a subfolder appears, without following symbolic links. The watch ends by itself when the
// folder is deleted, moved or unmounted.
//
// Reports are debounced: the first change starts a gathering period of Delay ms (100), during which
// further changes are taken in; then one report is sent. So a burst of changes within the period
// gives one OnChange, and changes that keep coming give at most one OnChange per period.
// Reports reach the main thread through the event list's Send; the watcher waits there until the
// main thread has handled it.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/app/kxThreads2.h"

namespace slm {

class TPostEventList;
struct TWatchTree;

class TFolderWatcher : public TThread {
 public:
  // Takes over the tree of watches (its inotify descriptor included).
  TFolderWatcher(std::unique_ptr<TWatchTree> tree, std::u16string folder, TPostEventList* eventList,
                 int32_t eventId, int32_t delay);
  // Closes the stop event and the watches once the thread has ended, then the thread's disposal.
  void Dispose() override;
  // Makes the stop event and starts the thread; false when either fails.
  bool Open();
  // Sets Terminated and signals the stop event.
  void Terminate() override;

  // Clears the event list: the watcher then reports nothing more.
  void Detach() { mEventList.store(nullptr); }
  bool Detached() const { return mEventList.load(std::memory_order_acquire) == nullptr; }
  // Set by the main-thread handler when it handled a report.
  void Acknowledge() { mAcknowledged.store(true, std::memory_order_release); }
  // True while the thread waits in Send.
  bool Sending() const { return mSending.load(); }
  const std::u16string& Folder() const { return mFolder; }
  int32_t Reports() const { return mReports.load(std::memory_order_acquire); }

  TFolderWatcher* NextRetired = nullptr;  // the retired list's link

 protected:
  ~TFolderWatcher() override;
  void Execute() override;

 private:
  // Waits up to timeoutMs (-1: no limit): 0 time out, 1 changes to read, 2 stop event or failure.
  int Wait(int timeoutMs);
  void CloseHandles();

  std::unique_ptr<TWatchTree> mTree;
  std::u16string mFolder;
  std::atomic<TPostEventList*> mEventList;
  int32_t mEventId;
  int32_t mDelay;
  int mStopFd = -1;
  std::atomic<bool> mAcknowledged{false};
  std::atomic<bool> mSending{false};
  std::atomic<int32_t> mReports{0};
};

class TFolderMonitor : public TFolderChangeMonitor {
 public:
  // Takes an event identifier of the event list for its main-thread handler.
  explicit TFolderMonitor(TPostEventList* eventList);
  // Stop, then removes the handler from the event list.
  void Dispose() override;
  bool Start(const std::u16string& folder, uint32_t flags) override;
  // Detaches and terminates the watcher; one that is inside a report or does not end within 100 ms
  // is retired (freed once its thread has ended) instead of freed at once.
  void Stop() override;

  int32_t EventId() const { return mEventId; }
  TFolderWatcher* Watcher() const { return mWatcher; }

  static constexpr uint32_t kStopWaitMs = 100;

 protected:
  ~TFolderMonitor() override = default;

 private:
  void HandleChange(TObject* sender, int32_t eventId, void* param);

  int32_t mEventId = 0;
  TFolderWatcher* mWatcher = nullptr;
};

// Fills the creator hook of kvFolderMonitor with TFolderMonitor's (done at start-up); returns the
// previous creator.
TFolderMonitorCreator RegisterFolderMonitor();
// Retired watchers not freed yet.
int32_t RetiredWatcherCount();
// The unit's end: frees the retired watchers whose threads have ended; returns the count left.
int32_t FinalizeFolderMonitors();

}  // namespace slm
