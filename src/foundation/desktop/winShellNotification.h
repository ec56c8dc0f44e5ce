// The drive change notifier: while anybody listens to its event 1, it watches the mount table (the
// stand-in for the shell's drive and media notifications) and fires event 1 on the main thread for
// each change: a file system mounted or unmounted, a medium inserted or removed.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/window/WindowMessages.h"

namespace slm {

class TEventsEx;
class TMountWatcher;
struct TMessage;

class TDriveChangeShellNotifier : public TRefObject {
 public:
  static constexpr int32_t kDriveChanged = 1;

  // Takes a private message number; the mount table is watched only while handlers are subscribed.
  // mountInfoPath names the table to watch (another process's, for tests).
  explicit TDriveChangeShellNotifier(const char* mountInfoPath = "/proc/self/mountinfo");
  // Unregisters, releases the events.
  void Dispose() override;

  // Listeners subscribe here (AddHandler(1, handler)); their HandleEvent gets (notifier, 1, null).
  TEventsEx* Events() const { return mEvents; }
  // True while the watch runs: whenever handlers are subscribed and a window application existed
  // when the first of them came.
  bool Registered() const { return mRegistered; }
  uintptr_t Registration() const { return mRegistration; }
  platform::UINT MessageNumber() const { return mMessage; }

 protected:
  ~TDriveChangeShellNotifier() override = default;

 private:
  // The events' OnChanged: registered exactly while handlers are subscribed.
  void Changed(TObject* sender);
  void Register();
  void Unregister();
  void HandleMessage(HWND window, TMessage& message, bool& handled);

  TEventsEx* mEvents = nullptr;
  bool mRegistered = false;
  uintptr_t mRegistration = 0;  // the running watcher
  platform::UINT mMessage = 0;
  const void* mHookOwner = nullptr;
  const char* mMountInfoPath;
};

// The process's notifier, made on the first call (main thread).
TDriveChangeShellNotifier* DriveChangeNotifier();
// The unit's end: frees the notifier.
void FinalizeShellNotification();

}  // namespace slm
