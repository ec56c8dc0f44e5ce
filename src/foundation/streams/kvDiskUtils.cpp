/*
 * Holds the process-wide drive-manager getter in an atomic pointer and makes a manager's events on
 * demand. Until another getter is installed, asking for the manager is an assertion; Changed does
 * nothing before the first call of Events.
 */
#include "foundation/streams/kvDiskUtils.h"

#include <atomic>

#include "foundation/app/kvEvents.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

TDriveManager* DefaultDriveManagerGetter() { SLM_FAIL("Assertion failure"); }

// Constant-initialised, so that the platform unit may install its getter during static start-up.
constinit std::atomic<TDriveManagerGetter> gDriveManagerGetter{&DefaultDriveManagerGetter};

}  // namespace

void TDriveManager::Dispose() {
  FreeAndNil(mEvents);
  TRefObject::Dispose();
}

void TDriveManager::Changed() {
  if (mEvents) mEvents->Fire(kDrivesChanged, this);
}

TEvents* TDriveManager::Events() {
  if (!mEvents) mEvents = New<TEvents>(this, 16);
  return mEvents;
}

TDriveManager* GetDriveManager() { return gDriveManagerGetter.load(std::memory_order_acquire)(); }

TDriveManagerGetter SetDriveManagerGetter(TDriveManagerGetter getter) {
  // Null becomes the failing default, so the stored pointer is never null and GetDriveManager can
  // call it unchecked.
  return gDriveManagerGetter.exchange(getter ? getter : &DefaultDriveManagerGetter, std::memory_order_acq_rel);
}

}  // namespace slm
