#include "kxFinalization.h"

#include "SysLock.h"
#include "kvAppPostman.h"
#include "kvMonitors.h"
#include "kvTimer2.h"
#include "kxLog.h"

namespace slm {

void FinalizeFoundation() {
  FreeSharedMultiTimer();
  FinalizeAppPostman();
  FinalizeMonitors();
  FinalizeLog();
  FinalizeSysLock();
}

}  // namespace slm
