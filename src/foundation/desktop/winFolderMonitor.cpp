#include "foundation/desktop/winFolderMonitor.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/winDebug.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

// The inotify watches of one monitored folder. Made on the main thread by Start, used only by the
// watcher thread afterwards.
struct TWatchTree {
  int Fd = -1;
  bool Subtree = false;
  uint32_t ReportMask = 0;  // the events that are changes
  int RootWd = -1;
  std::string RootPath;
  std::unordered_map<int, std::string> Paths;  // watch -> folder (the root and, for trees, subfolders)
  bool WarnedLimit = false;

  ~TWatchTree() {
    if (Fd >= 0) ::close(Fd);
  }

  bool AddRoot(const std::string& path) {
    RootPath = path;
    RootWd = ::inotify_add_watch(Fd, path.c_str(), ReportMask | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (RootWd < 0) return false;
    Paths[RootWd] = path;
    if (Subtree) AddSubfolders(path, Paths);
    return true;
  }

  // Watches the subfolders below folder (not folder itself) into paths. Links are not followed; a
  // folder met twice (through a bind mount) is walked once.
  void AddSubfolders(const std::string& folder, std::unordered_map<int, std::string>& paths) {
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
      const std::string dirPath = std::move(pending.back());
      pending.pop_back();
      DIR* dir = ::opendir(dirPath.c_str());
      if (!dir) continue;
      while (struct dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = dirPath == "/" ? "/" + name : dirPath + "/" + name;
        bool isDir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
          struct stat st {};
          isDir = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isDir) continue;
        if (AddFolder(child, paths)) pending.push_back(child);
      }
      ::closedir(dir);
    }
  }

  // True when the folder is newly watched.
  bool AddFolder(const std::string& path, std::unordered_map<int, std::string>& paths) {
    const int wd = ::inotify_add_watch(Fd, path.c_str(), ReportMask | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno == ENOSPC && !WarnedLimit) {
        WarnedLimit = true;
        DebugTrace("TFolderWatcher: the system's watch limit is reached; changes below " + path +
                   " are not seen");
      }
      return false;
    }
    return paths.emplace(wd, path).second;
  }

  // Folders were renamed or moved in or out: the watches are matched to the tree as it is now.
  void Rescan() {
    std::unordered_map<int, std::string> now;
    now[RootWd] = RootPath;
    AddSubfolders(RootPath, now);
    for (const auto& [wd, path] : Paths)
      if (now.find(wd) == now.end()) ::inotify_rm_watch(Fd, wd);
    Paths.swap(now);
  }

  // Reads the waiting events; true when some of them are changes. alive is cleared when the folder
  // can no longer be watched.
  bool Drain(bool& alive) {
    alignas(struct inotify_event) char buffer[16384];
    bool changed = false;
    bool rescan = false;
    for (;;) {
      const ssize_t n = ::read(Fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) alive = false;
        break;
      }
      if (n == 0) break;
      for (const char* p = buffer; p < buffer + n;) {
        const auto* ev = reinterpret_cast<const struct inotify_event*>(p);
        p += sizeof(struct inotify_event) + ev->len;
        if (ev->mask & IN_Q_OVERFLOW) {
          changed = true;
          rescan = Subtree;
          continue;
        }
        if (ev->mask & IN_IGNORED) {
          if (ev->wd == RootWd) alive = false;
          else Paths.erase(ev->wd);
          continue;
        }
        if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          // A subfolder's own end is reported by its parent.
          if (ev->wd == RootWd) {
            changed = true;
            alive = false;
          }
          continue;
        }
        if (!(ev->mask & ReportMask)) continue;
        changed = true;
        if (Subtree && (ev->mask & IN_ISDIR) && ev->len > 0) {
          if (ev->mask & (IN_MOVED_FROM | IN_MOVED_TO)) {
            rescan = true;
          } else if (ev->mask & IN_CREATE) {
            auto it = Paths.find(ev->wd);
            if (it != Paths.end()) {
              const std::string child = it->second == "/" ? "/" + std::string(ev->name)
                                                          : it->second + "/" + ev->name;
              if (AddFolder(child, Paths)) AddSubfolders(child, Paths);
            }
          }
        }
      }
    }
    if (rescan && alive) Rescan();
    return changed;
  }
};

namespace {

std::mutex gRetiredLock;
TFolderWatcher* gRetired = nullptr;

void Retire(TFolderWatcher* watcher) {
  std::lock_guard<std::mutex> guard(gRetiredLock);
  watcher->NextRetired = gRetired;
  gRetired = watcher;
}

// Frees the retired watchers whose threads have ended; returns the count left.
int32_t FreeEndedRetired() {
  std::vector<TFolderWatcher*> ended;
  int32_t left = 0;
  {
    std::lock_guard<std::mutex> guard(gRetiredLock);
    TFolderWatcher** link = &gRetired;
    while (*link) {
      TFolderWatcher* w = *link;
      if (!w->IsRunning()) {
        *link = w->NextRetired;
        w->NextRetired = nullptr;
        ended.push_back(w);
      } else {
        ++left;
        link = &w->NextRetired;
      }
    }
  }
  for (TFolderWatcher* w : ended) w->Free();
  return left;
}

TFolderChangeMonitor* CreateWinFolderMonitor(TPostEventList* eventList) { return New<TFolderMonitor>(eventList); }

// The unit's start-up, whenever the unit is part of the program.
[[maybe_unused]] const TFolderMonitorCreator gPreviousCreator = RegisterFolderMonitor();

}  // namespace

// --- TFolderWatcher ---------------------------------------------------------------------------------

TFolderWatcher::TFolderWatcher(std::unique_ptr<TWatchTree> tree, std::u16string folder, TPostEventList* eventList,
                               int32_t eventId, int32_t delay)
    : mTree(std::move(tree)), mFolder(std::move(folder)), mEventList(eventList), mEventId(eventId), mDelay(delay) {}

TFolderWatcher::~TFolderWatcher() = default;

bool TFolderWatcher::Open() {
  if (mStopFd >= 0 || !mTree) return false;
  mStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (mStopFd < 0) return false;
  return Start();
}

void TFolderWatcher::CloseHandles() {
  if (mStopFd >= 0) ::close(std::exchange(mStopFd, -1));
  mTree.reset();
}

void TFolderWatcher::Terminate() {
  TThread::Terminate();
  if (mStopFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(mStopFd, &one, sizeof one);
  }
}

void TFolderWatcher::Dispose() {
  Terminate();
  // A thread that did not end keeps its descriptors (and TThread keeps the object for it).
  if (WaitForTimeout(kEndWaitMs)) CloseHandles();
  TThread::Dispose();
}

int TFolderWatcher::Wait(int timeoutMs) {
  struct pollfd fds[2] = {{mTree->Fd, POLLIN, 0}, {mStopFd, POLLIN, 0}};
  for (;;) {
    const int r = ::poll(fds, 2, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return 2;
    if (r == 0) return 0;
    if (fds[1].revents != 0) return 2;
    if (fds[0].revents & POLLIN) return 1;
    return 2;
  }
}

void TFolderWatcher::Execute() {
  using Clock = std::chrono::steady_clock;
  bool alive = true;
  while (alive && !Terminated()) {
    const int w = Wait(-1);
    if (w == 2) break;
    if (w == 0 || !mTree->Drain(alive)) continue;
    // Gather the rest of the burst.
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(mDelay);
    bool stopped = false;
    while (alive) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      if (left <= 0) break;
      const int r = Wait(static_cast<int>(left));
      if (r == 2) {
        stopped = true;
        break;
      }
      if (r == 1) mTree->Drain(alive);
    }
    if (stopped || Terminated()) break;
    // Changes that came at the very end of the period belong to this report, not to another one.
    mTree->Drain(alive);
    // Sequentially consistent with Stop's Detach and Sending: either Stop sees the send coming or
    // the send sees the watcher detached.
    mSending.store(true);
    TPostEventList* list = mEventList.load();
    if (!list) {
      mSending.store(false, std::memory_order_release);
      break;
    }
    mAcknowledged.store(false, std::memory_order_release);
    mReports.fetch_add(1, std::memory_order_acq_rel);
    try {
      list->Send(mEventId, this);
    } catch (...) {
      // The report did not arrive: not acknowledged, so the watcher ends below.
    }
    mSending.store(false, std::memory_order_release);
    if (!mAcknowledged.load(std::memory_order_acquire)) break;
  }
}

// --- TFolderMonitor -----------------------------------------------------------------------------------

TFolderMonitor::TFolderMonitor(TPostEventList* eventList) : TFolderChangeMonitor(eventList) {
  mEventId = mEventList->AddNewHandler(EventMethod<&TFolderMonitor::HandleChange>(this));
}

void TFolderMonitor::Dispose() {
  Stop();
  if (mEventList) mEventList->RemoveHandler(mEventId, EventMethod<&TFolderMonitor::HandleChange>(this));
  FreeEndedRetired();
  TFolderChangeMonitor::Dispose();
}

bool TFolderMonitor::Start(const std::u16string& folder, uint32_t flags) {
  Stop();
  std::string path = SysPath(folder);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  auto tree = std::make_unique<TWatchTree>();
  tree->Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (tree->Fd < 0) return false;
  tree->Subtree = (flags & kWatchSubtree) != 0;
  tree->ReportMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY;
  if (flags & kWatchAttributes) tree->ReportMask |= IN_ATTRIB;
  if (!tree->AddRoot(path)) return false;
  TFolderWatcher* watcher = New<TFolderWatcher>(std::move(tree), folder, mEventList, mEventId, mDelay);
  if (!watcher->Open()) {
    watcher->Free();
    return false;
  }
  mFolder = folder;
  mWatcher = watcher;
  mActive = true;
  return true;
}

void TFolderMonitor::Stop() {
  if (!mActive) return;
  FreeEndedRetired();
  TFolderWatcher* watcher = std::exchange(mWatcher, nullptr);
  if (watcher) {
    watcher->Detach();
    watcher->Terminate();
    // Inside a report the thread waits for this (main) thread: it cannot end now.
    if (watcher->Sending() || !watcher->WaitForTimeout(kStopWaitMs)) Retire(watcher);
    else watcher->Free();
  }
  mActive = false;
  mFolder.clear();
}

void TFolderMonitor::HandleChange(TObject*, int32_t, void* param) {
  auto* watcher = dynamic_cast<TFolderWatcher*>(static_cast<TObject*>(param));
  if (!watcher || watcher->Terminated()) return;
  // OnChange may stop or free this monitor: nothing of it is touched afterwards.
  const std::function<void(TObject*)> onChange = OnChange;
  if (onChange) onChange(this);
  watcher->Acknowledge();
}

TFolderMonitorCreator RegisterFolderMonitor() { return SetFolderMonitorCreator(&CreateWinFolderMonitor); }

int32_t RetiredWatcherCount() {
  std::lock_guard<std::mutex> guard(gRetiredLock);
  int32_t n = 0;
  for (TFolderWatcher* w = gRetired; w; w = w->NextRetired) ++n;
  return n;
}

int32_t FinalizeFolderMonitors() { return FreeEndedRetired(); }

}  // namespace slm
