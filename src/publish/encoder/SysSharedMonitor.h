// A monitor of a named shared block that works across processes: a lock its holder may enter
// several times, and a wait woken by every entry of any party. A party whose process ends inside
// the lock leaves the main mutex abandoned: the other side stops locking and its loops end.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/ipc/SharedObjects.h"

namespace slm {

constexpr uint32_t kMonitorInfinite = 0xFFFFFFFF;

// A mutex and whether it is abandoned (its owner ended holding it, or the monitor closed); an
// abandoned mutex is no longer used.
struct TSharedMutex {
  platform::TProcessMutex Mutex;
  bool Abandoned = true;

  // True at once when abandoned; True when taken, also from an owner that ended (then released
  // and marked abandoned); False on a time-out or failure.
  bool Acquire(uint32_t ms);
  void Release();
};

bool SetEventState(platform::TProcessEvent& event, bool set);
// True when the event is signalled within ms (kMonitorInfinite: no limit).
bool WaitForEventMs(platform::TProcessEvent& event, uint32_t ms);

class TSharedMonitor : public TRefObject {
 public:
  // An empty name creates a new zero block of size bytes under a new GUID name; another name opens
  // that block and maps size bytes of it. False when already open or anything cannot be had (what
  // was had is closed again); with a name that names no block nothing else is created.
  bool Open(int32_t size, const std::u16string& name);
  // Wakes the waiters of the other side; Enter and Leave do nothing afterwards.
  void Close();
  // Once no one opens the monitor by its name again: the names go with the last holder even when
  // this one never gets to close (a process ended from outside).
  void ReleaseNames();
  void Enter();
  void Leave();
  // For the holder entered once: gives the lock up, waits for someone to enter (or ms), and returns
  // with the lock held again. A wake-up only says that someone entered: test the condition again.
  void Wait(uint32_t ms);
  void Dispose() override;

  const std::u16string& Name() const { return mName; }
  bool Creator() const { return mCreator; }
  uint8_t* Memory() const { return static_cast<uint8_t*>(mMapping.Memory()); }
  int32_t Size() const { return mSize; }
  // The peer ended inside the lock (or the monitor is closed): serving loops end.
  bool MainAbandoned() const { return mMain.Abandoned; }
  int32_t NestingCount() const { return mNesting; }

 private:
  void CloseObjects();

  std::u16string mName;
  bool mCreator = false;
  platform::TSharedMemory mMapping;
  TSharedMutex mMain;
  TSharedMutex mWaitMutex;
  platform::TProcessEvent mEvent;
  int32_t mNesting = 0;
  int32_t mSize = 0;
};

}  // namespace slm
