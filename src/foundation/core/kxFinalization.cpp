#include "foundation/core/kxFinalization.h"

#include "foundation/app/SysLock.h"
#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvMonitors.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxLog.h"
#include "foundation/desktop/kvTaskManager.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/desktop/winUserFolders.h"

namespace slm {

void FinalizeFoundation() {
  // Users of the notifiers and the task queue end before them; all of them before the monitors.
  FinalizeWin32UserFolders();
  FinalizeTaskManager();
  FinalizeShellNotification();
  FinalizeFolderMonitors();
  FinalizeDiskUtils();
  FreeSharedMultiTimer();
  FinalizeAppPostman();
  FinalizeMonitors();
  FinalizeLog();
  FinalizeSysLock();
}

}  // namespace slm
