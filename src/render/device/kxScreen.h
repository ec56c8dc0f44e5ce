// Screens and monitors: which monitors the desktop has and where they lie, which monitor a
// rectangle is on, the size of the primary screen, the work area, the refresh rate and the screen
// resolution. The classes live in their own namespace: TMonitor here is a display, not the
// re-entrant lock of the foundation.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "platform/gl/GlDisplays.h"

namespace slm::kxscreen {

// A monitor handle: the monitor's position in the system's list plus 1; 0 is no monitor.
using HMONITOR = uintptr_t;

// The no-rectangle value.
constexpr TRect kNoRect{2147483647, 2147483647, -2147483647 - 1, -2147483647 - 1};
// Used when the system reports no refresh rate.
constexpr int32_t kDefaultRefreshRate = 60;

class TMonitor {
 public:
  TMonitor(HMONITOR handle, int32_t number) : Handle(handle), Number(number) {}
  HMONITOR Handle;
  int32_t Number;  // index in the list when it was made
};

class TScreen : public TRefObject {
 public:
  // Enumerates the monitors.
  TScreen();
  void Dispose() override;

  // Forgets the monitors and enumerates them again.
  void UpdateMonitors();
  int32_t GetMonitorCount() const { return static_cast<int32_t>(mMonitors.size()); }
  // Nil out of range.
  TMonitor* GetMonitor(int32_t index) const;
  // The primary monitor's size.
  TPoint GetPrimarySize() const;
  // Hz of the primary monitor; kDefaultRefreshRate when the system does not say.
  int32_t GetRefreshRate() const;
  // The primary monitor's work area; false without monitors.
  bool GetWorkArea(TRect& rect) const;
  TPoint GetPixelsPerInch() const;
  // The monitor with the largest shared area (the first of equal ones); -1 for an empty rectangle,
  // no monitors or no overlap.
  int32_t FindMonitorIndex(const TRect& rect) const;
  // The monitor of FindMonitorIndex, else the first one; nil without monitors.
  TMonitor* MonitorFromRect(const TRect& rect) const;
  // A rectangle of that size centred in the work area (each offset halved towards zero).
  void CenterInWorkArea(int32_t width, int32_t height, TRect& rect) const;
  // The union of all monitors; the primary screen's rectangle when none has an area.
  TRect GetDesktopRect() const;

 protected:
  ~TScreen() override = default;

 private:
  std::vector<TMonitor> mMonitors;
};

// The process's screen, made on first use; FinalizeScreen frees it.
TScreen* GetScreen();
void FinalizeScreen();

// The work areas of the screen's monitors in its order (the primary one first); the window layer's
// work area alone when there are no monitors.
std::vector<TRect> ScreenWorkAreas();
// Start-up: form placement and popups take their work areas from the screen. Idempotent.
void InstallScreenWorkAreas();

// The monitor's full rectangle: (0, 0, 0, 0) when the query fails, kNoRect for nil.
void GetMonitorRect(const TMonitor* monitor, TRect& rect);
void GetMonitorWorkArea(const TMonitor* monitor, TRect& rect);
// (0, 0, 0, 0) when the query fails.
void GetMonitorRectOf(HMONITOR monitor, TRect& rect);
// The full rectangle of the monitor sharing the largest area with the rectangle, else of the first.
void FindLargestOverlapMonitor(const TRect& rect, TRect& monitorRect);

// The first monitor is the primary one (the display list puts it first).
bool IsPrimaryMonitor(const TMonitor* monitor);
// Unites the non-empty rectangles; false (and rect untouched) when all are empty.
bool UniteMonitorRects(const std::vector<TRect>& rects, TRect& rect);

// The area two rectangles share; 0 when they do not overlap.
int64_t OverlapArea(const TRect& a, const TRect& b);
// The first index of the strictly largest overlap, -1 when none overlaps.
int32_t LargestOverlapIndex(const std::vector<TRect>& rects, const TRect& rect);

// Where the display list comes from (tests put in their own desktop); returns the previous source.
using TDisplayLister = std::vector<platform::TDisplayInfo> (*)();
TDisplayLister SetDisplayLister(TDisplayLister lister);
std::vector<platform::TDisplayInfo> ListDisplays();
// The display at a position of the list; false when there is none.
bool GetDisplay(int32_t index, platform::TDisplayInfo& info);

}  // namespace slm::kxscreen
