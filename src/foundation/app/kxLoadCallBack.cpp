#include "foundation/app/kxLoadCallBack.h"

#include <dirent.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "foundation/app/SysLock.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

constexpr uint32_t kYieldPeriodMs = 5;
constexpr int kHighNice = -10;

std::atomic<uint8_t> gMode{kLoadModeFree};
std::atomic<uint32_t> gLastYield{0};  // shared without a lock: two loaders may yield in one period
std::atomic<uint32_t> gYields{0};
std::atomic<bool> gHigh{false};
// The priority the process had when the unit started: "normal" for it.
const int gNormalNice = [] {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? nice : 0;
}();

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

// Every thread of the process takes the nice value (each thread has its own on this system);
// a refused raise leaves the priority as it is.
void SetProcessNice(int nice) {
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      char* end = nullptr;
      long tid = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && tid > 0) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    }
    closedir(dir);
  } else {
    setpriority(PRIO_PROCESS, 0, nice);
  }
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
    SetProcessNice(kHighNice);
    gHigh.store(true, std::memory_order_release);
  } else if (old == kLoadModePlayback) {
    SetProcessNice(gNormalNice);
    gHigh.store(false, std::memory_order_release);
  }
}

uint8_t LoadCallbackMode() { return gMode.load(std::memory_order_acquire); }
TLoadCallBackProc LoadCallBack() { return gCallback.load(std::memory_order_acquire); }
bool CallLoadCallBack(void* data, float step) { return LoadCallBack()(data, step); }
bool LoadCallbackHighPriority() { return gHigh.load(std::memory_order_acquire); }
uint32_t LoadCallbackYields() { return gYields.load(std::memory_order_relaxed); }

}  // namespace slm
