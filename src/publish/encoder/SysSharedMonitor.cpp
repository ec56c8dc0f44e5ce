#include "publish/encoder/SysSharedMonitor.h"

#include <algorithm>
#include <thread>

#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

int32_t PlatformMs(uint32_t ms) {
  return ms == kMonitorInfinite ? -1 : static_cast<int32_t>(std::min<uint32_t>(ms, 0x7FFFFFFF));
}

// A fresh GUID name can only be taken by chance; a few tries make that moot.
constexpr int kNameTries = 4;

}  // namespace

bool TSharedMutex::Acquire(uint32_t ms) {
  if (Abandoned) return true;
  switch (Mutex.Lock(PlatformMs(ms))) {
    case platform::TLockResult::Acquired:
      return true;
    case platform::TLockResult::Abandoned:
      Mutex.Unlock();
      Abandoned = true;
      return true;
    default:
      return false;
  }
}

void TSharedMutex::Release() {
  if (!Abandoned) Mutex.Unlock();
}

bool SetEventState(platform::TProcessEvent& event, bool set) { return set ? event.Set() : event.Reset(); }

bool WaitForEventMs(platform::TProcessEvent& event, uint32_t ms) { return event.Wait(PlatformMs(ms)); }

bool TSharedMonitor::Open(int32_t size, const std::u16string& name) {
  if (mMapping.IsOpen() || size <= 0) return false;
  std::string name8;
  if (name.empty()) {
    for (int i = 0; i < kNameTries && !mMapping.IsOpen(); ++i) {
      name8 = WideToUTF8(GUIDToStrW(NewGUID()));
      mMapping.Create(name8, static_cast<size_t>(size));
    }
  } else {
    name8 = WideToUTF8(name);
    mMapping.Open(name8, static_cast<size_t>(size));
  }
  if (!mMapping.IsOpen()) return false;
  if (!mMain.Mutex.Create(name8 + ".mutex") || !mWaitMutex.Mutex.Create(name8 + ".mutex2") ||
      !mEvent.Create(name8 + ".event", true, false)) {
    CloseObjects();
    return false;
  }
  mMain.Abandoned = false;
  mWaitMutex.Abandoned = false;
  mNesting = 0;
  mSize = size;
  mCreator = name.empty();
  mName = UTF8ToWide(name8);
  return true;
}

void TSharedMonitor::CloseObjects() {
  mMapping.Close();
  mMain.Mutex.Close();
  mMain.Abandoned = true;
  mWaitMutex.Mutex.Close();
  mWaitMutex.Abandoned = true;
  mNesting = 0;
  mEvent.Close();
}

void TSharedMonitor::Close() {
  if (!mMapping.IsOpen()) return;
  mName.clear();
  mSize = 0;
  // Waiters of the other side wake, find the block closed and end.
  SetEventState(mEvent, true);
  CloseObjects();
}

void TSharedMonitor::ReleaseNames() {
  mMapping.ReleaseName();
  mMain.Mutex.ReleaseName();
  mWaitMutex.Mutex.ReleaseName();
  mEvent.ReleaseName();
}

void TSharedMonitor::Enter() {
  if (!mMain.Acquire(kMonitorInfinite)) return;
  ++mNesting;
  SetEventState(mEvent, true);
}

void TSharedMonitor::Leave() {
  if (mNesting <= 0) return;
  --mNesting;
  mMain.Release();
}

void TSharedMonitor::Wait(uint32_t ms) {
  // The event is reset under both mutexes and every Enter sets it: a change made after this wait
  // began cannot be missed. The wait mutex keeps a second waiter from resetting the event between
  // this one's reset and its wait.
  mWaitMutex.Acquire(kMonitorInfinite);
  SetEventState(mEvent, false);
  const int32_t nesting = mNesting;
  mNesting = 0;
  mMain.Release();
  std::this_thread::yield();
  WaitForEventMs(mEvent, ms);
  mWaitMutex.Release();
  if (mMain.Acquire(kMonitorInfinite)) {
    mNesting = nesting;
    SetEventState(mEvent, true);
  }
}

void TSharedMonitor::Dispose() {
  Close();
  TRefObject::Dispose();
}

}  // namespace slm
