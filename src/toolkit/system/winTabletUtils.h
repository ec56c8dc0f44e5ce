// TWinTabletModeMonitor: reads the interaction mode from the system (through the Intermode
// library on version 10 and later) and watches the application window for the setting-change
// broadcast that follows a switch.
//
// The library is loaded only by its full path in the program's own folder, never by a bare name
// or from the current folder, and anew for every query. A missing library or export, a failing
// call or an exception inside it all answer mouse mode.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/winHooks.h"
#include "toolkit/system/kvTabletUtils.h"

namespace slm {

class TWinApplication;

constexpr UINT kSettingChangeMessage = 0x001A;  // WM_SETTINGCHANGE
constexpr int32_t SM_CONVERTIBLESLATEMODE = 0x2003;
// The file name the build gives the Intermode library.
inline constexpr char kIntermodeLibraryName[] = "libIntermode.so";

class TWinTabletModeMonitor : public TTabletModeMonitor {
 public:
  // Hooks the setting-change message of the application window.
  explicit TWinTabletModeMonitor(TWinApplication* app);
  // Removes that hook.
  void Dispose() override;
  bool IsTabletMode() override;

 private:
  void SettingMessage(HWND window, TMessage& message, bool& handled);

  TWinApplication* mApp;
};

// Asserts that the application is window-bound, then makes a TWinTabletModeMonitor.
TTabletModeMonitor* CreateTabletModeMonitor();
// Stores CreateTabletModeMonitor in TabletModeMonitorCreator.
void InstallTabletModeMonitor();

// The system version; false with 0.0 when it cannot be had.
bool GetWorkstationVersion(uint32_t& major, uint32_t& minor);
// The program folder's Intermode library; empty when the program folder is unknown.
std::string IntermodeLibraryPath();
// 0 mouse, 1 touch (any other answer of the library passes through) from IntermodeLibraryPath.
int32_t QueryUserInteractionMode(HWND window);
// The same from the library at libraryPath, which must be absolute (anything else answers 0).
int32_t QueryUserInteractionModeFrom(const std::string& libraryPath, HWND window);
// Slate mode of the 8.1 systems: the convertible-slate metric is 0.
bool IsSlateModeOn81();
// For the application window, on this system's version.
bool IsTabletMode(HWND window);
// The decision for a given version: 10 and later ask the library (1 is tablet), 6.3 to 9.x the
// slate metric, anything older (or 0.0) is never tablet and loads nothing.
bool IsTabletModeForVersion(HWND window, uint32_t major, uint32_t minor);
// A setting-change message naming "UserInteractionMode" (version 10 and later) or
// "ConvertibleSlateMode" (older), with case. A null text never matches.
bool IsTabletModeSettingChange(const TMessage& message);
bool IsTabletModeSettingChangeForVersion(const TMessage& message, uint32_t major);

}  // namespace slm
