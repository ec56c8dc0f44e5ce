/*
 * Answers whether the system is in tablet mode and reports switches to the monitor's listeners. A
 * query takes the version first, then asks either the Intermode library or the slate metric; the
 * monitor hooks the application window's setting-change message and calls DoChange when its text
 * names the setting that belongs to the running version. Nothing is kept between queries here, and
 * each failure on the way to the library ends as mode 0, so callers see mouse mode and not an
 * error.
 */
#include "toolkit/system/winTabletUtils.h"

#include "foundation/app/winApplication.h"
#include "foundation/core/kxExceptions.h"
#include "intermode/Intermode.h"
#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace {

using TGetUserInteractionMode = int32_t (*)(HWND window, int32_t* mode);

// Unloads the library on every way out of a query.
class TLibraryHold {
 public:
  explicit TLibraryHold(void* library) : mLibrary(library) {}
  ~TLibraryHold() {
    if (mLibrary) platform::FreeSharedLibrary(mLibrary);
  }
  // Two holders of one handle would free it twice, so copying is ruled out.
  TLibraryHold(const TLibraryHold&) = delete;
  TLibraryHold& operator=(const TLibraryHold&) = delete;
  void* Get() const { return mLibrary; }

 private:
  void* mLibrary;
};

}  // namespace

TWinTabletModeMonitor::TWinTabletModeMonitor(TWinApplication* app) : mApp(app) {
  mApp->AddMessageHooks({kSettingChangeMessage}, MsgHookMethod<&TWinTabletModeMonitor::SettingMessage>(this));
}

void TWinTabletModeMonitor::Dispose() {
  // The hook goes before the base class is disposed, so that no message reaches a monitor already
  // being torn down.
  mApp->RemoveMessageHooks({kSettingChangeMessage}, MsgHookMethod<&TWinTabletModeMonitor::SettingMessage>(this));
  TTabletModeMonitor::Dispose();
}

bool TWinTabletModeMonitor::IsTabletMode() { return slm::IsTabletMode(mApp->Handle()); }

// The handled flag stays as it came: this hook only watches.
void TWinTabletModeMonitor::SettingMessage(HWND, TMessage& message, bool&) {
  if (IsTabletModeSettingChange(message)) DoChange();
}

TTabletModeMonitor* CreateTabletModeMonitor() {
  TWinApplication* app = GetWinApplication();
  // The monitor's constructor uses the pointer at once, so null has to stop here.
  SLM_ASSERT(app != nullptr, "Assertion failure");
  return new TWinTabletModeMonitor(app);
}

void InstallTabletModeMonitor() { TabletModeMonitorCreator = CreateTabletModeMonitor; }

bool GetWorkstationVersion(uint32_t& major, uint32_t& minor) {
  const platform::TReportedVersion version = platform::ReportedWindowsVersion();
  major = version.Major;
  minor = version.Minor;
  return major != 0;
}

std::string IntermodeLibraryPath() {
  const std::string folder = platform::ProgramFolder();
  // The two parts are joined without a separator, so the folder has to end in a slash.
  return folder.empty() ? std::string() : folder + kIntermodeLibraryName;
}

int32_t QueryUserInteractionMode(HWND window) { return QueryUserInteractionModeFrom(IntermodeLibraryPath(), window); }

int32_t QueryUserInteractionModeFrom(const std::string& libraryPath, HWND window) {
  int32_t mode = 0;
  // A relative name would be looked for on the search path or in the current folder.
  if (libraryPath.empty() || libraryPath[0] != '/') return mode;
  // Declared before the call, so the library stays loaded until the call is over; each return
  // below unloads it.
  TLibraryHold library(platform::LoadSharedLibrary(libraryPath));
  if (!library.Get()) return mode;
  auto query = reinterpret_cast<TGetUserInteractionMode>(
      platform::SharedLibrarySymbol(library.Get(), kGetUserInteractionModeExport));
  if (!query) return mode;
  try {
    // A negative answer is a failure, and the library may have written to mode before it, hence
    // the reset.
    if (query(window, &mode) < 0) mode = 0;
  } catch (...) {  // whatever fails inside the library means no tablet mode, not an ended program
    mode = 0;
  }
  return mode;
}

bool IsSlateModeOn81() { return platform::GetSystemMetrics(SM_CONVERTIBLESLATEMODE) == 0; }

bool IsTabletMode(HWND window) {
  uint32_t major = 0;
  uint32_t minor = 0;
  // The result can be ignored: an unknown version is 0.0, which falls through to false.
  GetWorkstationVersion(major, minor);
  return IsTabletModeForVersion(window, major, minor);
}

bool IsTabletModeForVersion(HWND window, uint32_t major, uint32_t minor) {
  if (major >= 10) return QueryUserInteractionMode(window) == 1;
  if (major >= 6 && minor >= 3) return IsSlateModeOn81();
  return false;
}

bool IsTabletModeSettingChange(const TMessage& message) {
  uint32_t major = 0;
  uint32_t minor = 0;
  GetWorkstationVersion(major, minor);
  return IsTabletModeSettingChangeForVersion(message, major);
}

bool IsTabletModeSettingChangeForVersion(const TMessage& message, uint32_t major) {
  // Null is ruled out before the text is read up to its terminator.
  if (message.Msg != kSettingChangeMessage || message.LParam == 0) return false;
  // Every window of this window layer is a Unicode window: the text is UTF-16.
  const std::u16string text(reinterpret_cast<const char16_t*>(message.LParam));
  return text == (major >= 10 ? u"UserInteractionMode" : u"ConvertibleSlateMode");
}

}  // namespace slm
