/*
 * Runs named start steps in a fixed order and undoes them in reverse. StartProgramUnit records
 * each unit with its end step in one list shared by the functions here, and EndProgramUnits
 * empties that list from the back. StartFoundationUnits feeds it the foundation's own units, whose
 * end steps mostly put back the hook that was installed before.
 */
#include "foundation/app/kxUnitStartup.h"

#include <utility>

#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/desktop/winShellFolders.h"
#include "foundation/streams/kvTempManager.h"

namespace slm {

namespace {

struct TStartedUnit {
  std::string Name;
  TUnitStep End;
};

std::vector<TStartedUnit>& StartedUnitList() {
  // Built on the first call, so the list is ready whichever caller comes first.
  static std::vector<TStartedUnit> units;
  return units;
}

bool IsUnitStarted(const std::string& unit) {
  for (const TStartedUnit& u : StartedUnitList())
    if (u.Name == unit) return true;
  return false;
}

}  // namespace

bool StartProgramUnit(const std::string& unit, const std::vector<std::string>& hooks, const TUnitStep& start,
                      TUnitStep end) {
  if (IsUnitStarted(unit)) return false;
  // Runs before the unit is recorded: a throw leaves no entry behind, and a unit started from
  // inside this step is listed earlier and so ends later.
  if (start) start();
  StartedUnitList().push_back({unit, std::move(end)});
  std::string line = "Start-up: " + unit;
  for (size_t i = 0; i < hooks.size(); ++i) line += (i == 0 ? " fills " : ", ") + hooks[i];
  LogWrite(line);
  return true;
}

void EndProgramUnits() {
  std::vector<TStartedUnit>& units = StartedUnitList();
  while (!units.empty()) {
    // The entry leaves the list before its end step runs, so a step that throws is not run again
    // by a later call.
    TStartedUnit unit = std::move(units.back());
    units.pop_back();
    if (unit.End) unit.End();
    LogWrite("End: " + unit.Name);
  }
}

std::vector<std::string> StartedProgramUnits() {
  std::vector<std::string> names;
  for (const TStartedUnit& u : StartedUnitList()) names.push_back(u.Name);
  return names;
}

void StartFoundationUnits() {
  StartProgramUnit("kxExceptions", {"the error hooks"}, [] { InstallErrorHooks(); });
  // Temporary folders and files of earlier runs that were killed go first.
  StartProgramUnit("kvTempManager", {}, [] { SweepTemporaryFiles(); });
  // Static, so that the start and end lambdas can share it without a capture.
  static TTimerCreator previousTimer = nullptr;
  StartProgramUnit("winTimer", {"TimerCreator"}, [] { previousTimer = RegisterWinTimer(); },
                   [] { SetTimerCreator(previousTimer); });
  // The places of the shell (drives, links, libraries) and the watches that follow folders on disk.
  static TCreateShellRootEnum previousRoots = nullptr;
  StartProgramUnit("winShellFolders", {"CreateShellRootEnumHook"}, [] { previousRoots = RegisterWinShellFolders(); },
                   [] { CreateShellRootEnumHook = previousRoots; });
  static TFolderMonitorCreator previousMonitor = nullptr;
  StartProgramUnit("winFolderMonitor", {"FolderMonitorCreator"}, [] { previousMonitor = RegisterFolderMonitor(); },
                   [] {
                     SetFolderMonitorCreator(previousMonitor);
                     FinalizeFolderMonitors();
                   });
  // Started last and therefore ended first, while the timer and folder monitor creators are still
  // installed.
  StartProgramUnit("vclApplication", {}, [] { CreateVCLApplication(true, true); }, [] {
    if (TVCLApplication* app = GetVCLApplication()) {
      if (!app->Finalised()) app->Shutdown();
      app->Free();
    }
  });
}

}  // namespace slm
