/*
 * Keeps the process-wide monitor creator in an atomic pointer that never holds null, so making a
 * monitor is one load and one call, without a lock.
 */
#include "foundation/desktop/kvFolderMonitor.h"

#include <atomic>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

TFolderChangeMonitor* DefaultCreator(TPostEventList*) {
  SLM_FAIL("Add <SysName>FolderMonitor.pas to your project file uses");
}

// Constant-initialised, so that the platform unit may install its creator during static start-up.
constinit std::atomic<TFolderMonitorCreator> gCreator{&DefaultCreator};

}  // namespace

TFolderChangeMonitor::TFolderChangeMonitor(TPostEventList* eventList) : mEventList(eventList) {
  SLM_ASSERT(eventList != nullptr, "Assertion failure");
}

TFolderChangeMonitor* CreateFolderMonitor(TPostEventList* eventList) {
  return gCreator.load(std::memory_order_acquire)(eventList);
}

// Null is turned into the default before the exchange, which is why CreateFolderMonitor can call
// what it loads unchecked.
TFolderMonitorCreator SetFolderMonitorCreator(TFolderMonitorCreator creator) {
  return gCreator.exchange(creator ? creator : &DefaultCreator, std::memory_order_acq_rel);
}

}  // namespace slm
