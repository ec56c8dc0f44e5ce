#include "foundation/app/kxLoadCallBack.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/app/SysLock.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

constexpr uint32_t kYieldPeriodMs = 5;
// How far playback raises the threads, in nice steps: the process moves up as a whole and the
// threads keep their distances (a background worker stays below the main thread).
constexpr int kRaiseSteps = 10;

std::atomic<uint8_t> gMode{kLoadModeFree};
std::atomic<uint32_t> gLastYield{0};  // shared without a lock: two loaders may yield in one period
std::atomic<uint32_t> gYields{0};
std::atomic<bool> gHigh{false};
// The callbacks of the modes (the ones of the default callback class).
bool GoOn(void*, float) { return true; }

void YieldEvery(uint32_t sleepMs) {
  const uint32_t now = GetTickMs();
  if (now - gLastYield.load(std::memory_order_relaxed) > kYieldPeriodMs) {
    SysSleep(sleepMs);
    gLastYield.store(GetTickMs(), std::memory_order_relaxed);
    gYields.fetch_add(1, std::memory_order_relaxed);
  }
}

bool GoOnYield0(void*, float) {
  YieldEvery(0);
  return true;
}

bool GoOnYield1(void*, float) {
  YieldEvery(1);
  return true;
}

bool Stop(void*, float) { return false; }

constexpr TLoadCallBackProc kCallbacks[] = {GoOn, GoOnYield0, GoOnYield1, Stop};

std::atomic<TLoadCallBackProc> gCallback{GoOn};

// A thread raised for playback: what it had and what it was given.
struct TRaisedThread {
  pid_t Tid;
  int Before;
  int After;
};
std::mutex gRaiseLock;                  // guards gRaised and the raise itself
std::vector<TRaisedThread> gRaised;
// The main thread's priority when playback raised it: "normal" for the process. Taken then, not at
// start, since whoever started the process may have changed it meanwhile.
int gNormalNice = 0;

std::vector<pid_t> ProcessThreads() {
  std::vector<pid_t> tids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      const char* name = entry->d_name;
      pid_t tid = 0;
      auto r = std::from_chars(name, name + std::strlen(name), tid);
      if (r.ec == std::errc() && *r.ptr == '\0' && tid > 0) tids.push_back(tid);
    }
    closedir(dir);
  }
  if (tids.empty()) tids.push_back(gettid());
  return tids;
}

bool NiceOf(pid_t tid, int& nice) {
  errno = 0;
  nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  return errno == 0;
}

// Raises every thread by kRaiseSteps (each thread has its own nice value on this system). When
// the system refuses, what was raised is put back and nothing counts as raised.
bool RaiseThreads() {
  std::lock_guard<std::mutex> lock(gRaiseLock);
  gRaised.clear();
  if (!NiceOf(getpid(), gNormalNice)) gNormalNice = 0;
  for (pid_t tid : ProcessThreads()) {
    int before = 0;
    if (!NiceOf(tid, before)) continue;  // ended meanwhile
    const int after = std::max(before - kRaiseSteps, -20);
    if (after != before && setpriority(PRIO_PROCESS, static_cast<id_t>(tid), after) != 0) {
      if (errno == ESRCH) continue;
      for (const TRaisedThread& t : gRaised) setpriority(PRIO_PROCESS, static_cast<id_t>(t.Tid), t.Before);
      gRaised.clear();
      return false;
    }
    gRaised.push_back({tid, before, after});
  }
  return true;
}

// Puts back what RaiseThreads changed: a raised thread gets its own earlier value unless someone
// changed it since; a thread born during playback with the raised normal value (it inherited the
// raise from its creator) returns to normal; any other thread is left as it is.
void RestoreThreads() {
  std::lock_guard<std::mutex> lock(gRaiseLock);
  const int raisedNormal = std::max(gNormalNice - kRaiseSteps, -20);
  for (pid_t tid : ProcessThreads()) {
    int now = 0;
    if (!NiceOf(tid, now)) continue;
    auto it = std::find_if(gRaised.begin(), gRaised.end(), [tid](const TRaisedThread& t) { return t.Tid == tid; });
    if (it != gRaised.end()) {
      if (now == it->After) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), it->Before);
    } else if (now == raisedNormal) {
      setpriority(PRIO_PROCESS, static_cast<id_t>(tid), gNormalNice);
    }
  }
  gRaised.clear();
}

}  // namespace

void SetLoadCallbackMode(uint8_t mode) {
  const uint8_t old = gMode.load(std::memory_order_acquire);
  if (mode == old) return;
  SLM_ASSERT(mode <= kLoadModeStop, "Assertion failure");
  gCallback.store(kCallbacks[mode], std::memory_order_release);
  gLastYield.store(GetTickMs(), std::memory_order_relaxed);
  gMode.store(mode, std::memory_order_release);
  if (mode == kLoadModePlayback) {
    // A refused raise (no privilege to raise priorities) leaves everything, the flag included.
    gHigh.store(RaiseThreads(), std::memory_order_release);
  } else if (old == kLoadModePlayback && gHigh.exchange(false, std::memory_order_acq_rel)) {
    RestoreThreads();
  }
}

uint8_t LoadCallbackMode() { return gMode.load(std::memory_order_acquire); }
TLoadCallBackProc LoadCallBack() { return gCallback.load(std::memory_order_acquire); }
bool CallLoadCallBack(void* data, float step) { return LoadCallBack()(data, step); }
bool LoadCallbackHighPriority() { return gHigh.load(std::memory_order_acquire); }
uint32_t LoadCallbackYields() { return gYields.load(std::memory_order_relaxed); }

}  // namespace slm
