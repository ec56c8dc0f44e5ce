/*
 * Answers questions about monitors from a replaceable display list. TScreen stores only handles
 * and positions; rectangles, work areas and refresh rates are read from the list anew at each
 * query, through DisplayOf and GetDisplay. The shared screen is made under a lock on first use and
 * lives until FinalizeScreen. Searches by rectangle go through FindMonitorIndex, which gathers the
 * monitor rectangles and picks the largest overlap.
 */
#include "render/device/kxScreen.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/window/WindowLayer.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm::kxscreen {

namespace {

std::atomic<TDisplayLister> gLister{&platform::ListDisplays};
// Guards the gScreen pointer only, not the monitor list inside the screen.
std::mutex gScreenLock;
TScreen* gScreen = nullptr;

// Handle 3 reads list index 2. A handle is just a position, so after the list changes it answers
// for whichever display now stands there.
bool DisplayOf(HMONITOR monitor, platform::TDisplayInfo& info) {
  return monitor != 0 && GetDisplay(static_cast<int32_t>(monitor - 1), info);
}

}  // namespace

TDisplayLister SetDisplayLister(TDisplayLister lister) {
  // Null selects the platform's list, so the stored pointer is never null and ListDisplays can
  // call it unchecked.
  return gLister.exchange(lister ? lister : &platform::ListDisplays);
}

std::vector<platform::TDisplayInfo> ListDisplays() { return gLister.load()(); }

bool GetDisplay(int32_t index, platform::TDisplayInfo& info) {
  const std::vector<platform::TDisplayInfo> displays = ListDisplays();
  if (index < 0 || static_cast<size_t>(index) >= displays.size()) return false;
  info = displays[static_cast<size_t>(index)];
  return true;
}

int64_t OverlapArea(const TRect& a, const TRect& b) {
  // Widened to 64 bits before multiplying, since 100000 by 100000 would not fit in 32. Rectangles
  // (0, 0, 100, 100) and (50, 50, 150, 150) share 50 by 50, giving 2500; ones that merely touch
  // share 0.
  const int64_t left = std::max(a.Left, b.Left), top = std::max(a.Top, b.Top);
  const int64_t right = std::min(a.Right, b.Right), bottom = std::min(a.Bottom, b.Bottom);
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

int32_t LargestOverlapIndex(const std::vector<TRect>& rects, const TRect& rect) {
  int32_t best = -1;
  int64_t bestArea = 0;
  for (size_t i = 0; i < rects.size(); ++i) {
    const int64_t area = OverlapArea(rects[i], rect);
    // Strictly greater: a tie keeps the earlier index, and an area of 0 never replaces the initial
    // -1.
    if (area > bestArea) {
      bestArea = area;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

// --- TScreen ---------------------------------------------------------------------------------------

TScreen::TScreen() { UpdateMonitors(); }

void TScreen::Dispose() {
  mMonitors.clear();
  TRefObject::Dispose();
}

void TScreen::UpdateMonitors() {
  // Rebuilding the vector invalidates pointers that GetMonitor gave out earlier.
  mMonitors.clear();
  const size_t count = ListDisplays().size();
  for (size_t i = 0; i < count; ++i) mMonitors.emplace_back(static_cast<HMONITOR>(i + 1), static_cast<int32_t>(i));
}

TMonitor* TScreen::GetMonitor(int32_t index) const {
  if (index < 0 || index >= GetMonitorCount()) return nullptr;
  return const_cast<TMonitor*>(&mMonitors[static_cast<size_t>(index)]);
}

TPoint TScreen::GetPrimarySize() const {
  platform::TDisplayInfo info;
  if (!DisplayOf(1, info)) return TPoint{};
  return TPoint{info.Bounds.Right - info.Bounds.Left, info.Bounds.Bottom - info.Bounds.Top};
}

int32_t TScreen::GetRefreshRate() const {
  platform::TDisplayInfo info;
  if (!DisplayOf(1, info) || info.RefreshRate <= 0) return kDefaultRefreshRate;
  return info.RefreshRate;
}

bool TScreen::GetWorkArea(TRect& rect) const {
  platform::TDisplayInfo info;
  if (!DisplayOf(1, info)) return false;
  rect = info.WorkArea;
  return true;
}

TPoint TScreen::GetPixelsPerInch() const { return platform::DisplayDpi(); }

int32_t TScreen::FindMonitorIndex(const TRect& rect) const {
  // An empty rectangle shares no area with any monitor.
  std::vector<TRect> rects;
  // A monitor whose query fails still adds an empty rectangle, which keeps the indexes of rects
  // and mMonitors in step.
  for (const TMonitor& m : mMonitors) {
    TRect r;
    GetMonitorRect(&m, r);
    rects.push_back(r);
  }
  return LargestOverlapIndex(rects, rect);
}

void TScreen::CenterInWorkArea(int32_t width, int32_t height, TRect& rect) const {
  TRect work;
  if (!GetWorkArea(work)) work = TRect{};
  // In a work area from 0 to 1920, a width of 800 gives left 560. A width of 2000 gives -40, so an
  // oversized rectangle sticks out on both sides.
  const int32_t left = work.Left + (work.Right - work.Left - width) / 2;
  const int32_t top = work.Top + (work.Bottom - work.Top - height) / 2;
  rect = TRect{left, top, left + width, top + height};
}

TRect TScreen::GetDesktopRect() const {
  std::vector<TRect> rects;
  for (const TMonitor& m : mMonitors) {
    TRect r;
    GetMonitorRect(&m, r);
    rects.push_back(r);
  }
  TRect desktop;
  if (UniteMonitorRects(rects, desktop)) return desktop;
  const TPoint size = GetPrimarySize();
  return TRect{0, 0, size.X, size.Y};
}

bool IsPrimaryMonitor(const TMonitor* monitor) { return monitor && monitor->Handle == 1; }

bool UniteMonitorRects(const std::vector<TRect>& rects, TRect& rect) {
  bool started = false;
  for (const TRect& r : rects) {
    // A failed query yields (0, 0, 0, 0); uniting that would stretch the result to the origin.
    if (r.Right <= r.Left || r.Bottom <= r.Top) continue;
    if (!started) {
      // The first rectangle with an area seeds the union, so the caller's initial value has no
      // influence. (0, 0, 1920, 1080) and (1920, 0, 3200, 1024) unite to (0, 0, 3200, 1080).
      rect = r;
      started = true;
      continue;
    }
    rect.Left = std::min(rect.Left, r.Left);
    rect.Top = std::min(rect.Top, r.Top);
    rect.Right = std::max(rect.Right, r.Right);
    rect.Bottom = std::max(rect.Bottom, r.Bottom);
  }
  return started;
}

TMonitor* TScreen::MonitorFromRect(const TRect& rect) const {
  const int32_t index = FindMonitorIndex(rect);
  return GetMonitor(index >= 0 ? index : 0);
}

TScreen* GetScreen() {
  std::lock_guard lock(gScreenLock);
  // The constructor calls the display lister while the lock is held, so a lister must not call
  // GetScreen: the mutex is not recursive.
  if (!gScreen) gScreen = New<TScreen>();
  return gScreen;
}

void FinalizeScreen() {
  TScreen* screen;
  {
    std::lock_guard lock(gScreenLock);
    // The pointer is taken out under the lock and freed after it is released. A later GetScreen
    // makes a new screen, but pointers obtained before this call must no longer be used.
    screen = std::exchange(gScreen, nullptr);
  }
  Free(screen);
}

// --- monitor rectangles ------------------------------------------------------------------------------

void GetMonitorRect(const TMonitor* monitor, TRect& rect) {
  if (!monitor) {
    rect = kNoRect;
    return;
  }
  GetMonitorRectOf(monitor->Handle, rect);
}

std::vector<TRect> ScreenWorkAreas() {
  TScreen* screen = GetScreen();
  std::vector<TRect> areas;
  for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
    TRect area;
    GetMonitorWorkArea(screen->GetMonitor(i), area);
    areas.push_back(area);
  }
  // Forms need some place to go: without monitors, the window layer's desktop.
  if (areas.empty()) areas.push_back(platform::GetWorkArea());
  return areas;
}

void InstallScreenWorkAreas() { SetMonitorWorkAreas(&ScreenWorkAreas); }

void GetMonitorWorkArea(const TMonitor* monitor, TRect& rect) {
  platform::TDisplayInfo info;
  rect = monitor && DisplayOf(monitor->Handle, info) ? info.WorkArea : TRect{};
}

void GetMonitorRectOf(HMONITOR monitor, TRect& rect) {
  platform::TDisplayInfo info;
  rect = DisplayOf(monitor, info) ? info.Bounds : TRect{};
}

void FindLargestOverlapMonitor(const TRect& rect, TRect& monitorRect) {
  TScreen* screen = GetScreen();
  // Without monitors MonitorFromRect gives nil, and the result is then kNoRect rather than an
  // empty rectangle at the origin.
  GetMonitorRect(screen->MonitorFromRect(rect), monitorRect);
}

}  // namespace slm::kxscreen
