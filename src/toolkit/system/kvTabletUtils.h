// TTabletModeMonitor: tells whether the system presents the program in tablet (touch) mode and
// notifies its owner when that changes. Code obtains one through TabletModeMonitorCreator without
// depending on the system-bound implementation.
#pragma once
#include <functional>

#include "toolkit/system/SysObj.h"

namespace slm {

class TTabletModeMonitor;
using TTabletModeNotify = std::function<void(TTabletModeMonitor* sender)>;

class TTabletModeMonitor : public TObj {
 public:
  virtual bool IsTabletMode() = 0;
  // Calls OnChange with the monitor when one is set.
  void DoChange();

  TTabletModeNotify OnChange;
};

// A new monitor; the caller owns it and frees it with FreeObj.
using TTabletModeMonitorCreator = TTabletModeMonitor* (*)();
// Asserts until the system-bound unit installs its creator (InstallTabletModeMonitor).
extern TTabletModeMonitorCreator TabletModeMonitorCreator;

}  // namespace slm
