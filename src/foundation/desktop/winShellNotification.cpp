/*
 * Turns mount table changes into event 1 for subscribers. A change in subscriptions reaches
 * Changed, which starts or stops the watch through Register and Unregister. While it runs, a
 * TMountWatcher holds the application window and a private message number, and a hook on that
 * message leads to HandleMessage, which fires the event.
 */
#include "foundation/desktop/winShellNotification.h"

#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/winDebug.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/app/winHooks.h"

namespace slm {

namespace {

TDriveChangeShellNotifier* gNotifier = nullptr;

}  // namespace

TDriveChangeShellNotifier::TDriveChangeShellNotifier(const char* mountInfoPath)
    : mMessage(HookManager()->AllocMessage()), mMountInfoPath(mountInfoPath) {
  mEvents = New<TEventsEx>(this, 16);
  mEvents->OnChanged = [this](TObject* sender) { Changed(sender); };
}

void TDriveChangeShellNotifier::Dispose() {
  Unregister();
  FreeAndNil(mEvents);
  TRefObject::Dispose();
}

void TDriveChangeShellNotifier::Changed(TObject*) {
  // The events carry event 1 alone: any subscription is one to it.
  const bool wanted = mEvents && mEvents->RegistrationCount() > 0;
  // Acts only on a transition: going from one handler to two leaves the running watch alone. After
  // a failed Register the flag is still false, so the next call with handlers tries again.
  if (wanted == mRegistered) return;
  if (wanted) Register();
  else Unregister();
}

void TDriveChangeShellNotifier::Register() {
  SLM_ASSERT(mRegistration == 0, "Assertion failure");
  TWinApplication* app = GetWinApplication();
  if (!app) {
    DebugTrace("TDriveChangeShellNotifier: no application window to report drive changes to");
    return;
  }
  auto* watcher = New<TMountWatcher>(app->Handle(), mMessage, mMountInfoPath);
  // Opened before the hook is added, so a failure has only the watcher to release.
  if (!watcher->Open()) {
    DebugTrace("TDriveChangeShellNotifier: the mount table cannot be watched");
    watcher->Free();
    return;
  }
  mHookOwner = app;
  app->AddMessageHooks({mMessage}, MsgHookMethod<&TDriveChangeShellNotifier::HandleMessage>(this));
  mRegistration = reinterpret_cast<uintptr_t>(watcher);
  mRegistered = true;
}

void TDriveChangeShellNotifier::Unregister() {
  // Each part checks its own state, so a call with nothing registered, as from Dispose, does
  // nothing.
  if (mHookOwner) {
    HookManager()->RemoveMessageHooks(mHookOwner, {mMessage},
                                      MsgHookMethod<&TDriveChangeShellNotifier::HandleMessage>(this));
    mHookOwner = nullptr;
  }
  // Zeroed as it is freed, which the assertion in Register relies on.
  if (mRegistration != 0) slm::Free(reinterpret_cast<TMountWatcher*>(std::exchange(mRegistration, 0)));
  mRegistered = false;
}

void TDriveChangeShellNotifier::HandleMessage(HWND, TMessage& message, bool& handled) {
  if (message.Msg != mMessage) return;
  if (mEvents) mEvents->Fire(kDriveChanged, nullptr);
  handled = true;
}

TDriveChangeShellNotifier* DriveChangeNotifier() {
  if (!gNotifier) gNotifier = New<TDriveChangeShellNotifier>();
  return gNotifier;
}

void FinalizeShellNotification() { FreeAndNil(gNotifier); }

}  // namespace slm
