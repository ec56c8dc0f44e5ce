#include "kxFinalization.h"

#include "SysLock.h"
#include "kvAppPostman.h"
#include "kvMonitors.h"
#include "kvTimer2.h"
#include "kxLog.h"
#include "kvTaskManager.h"
#include "winDiskUtils.h"
#include "winFolderMonitor.h"
#include "winShellNotification.h"
#include "winUserFolders.h"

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
