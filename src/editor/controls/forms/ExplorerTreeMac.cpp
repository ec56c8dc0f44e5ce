/*
 * Stores where a form stood in a settings section and puts it back on the monitors present now.
 * LoadFormPlacement and SaveFormPlacement wrap the real work, PlaceForm and StorePlacement, so
 * that a standard exception does not reach the caller. Both open the section through
 * TSectionAccess, whose destructor closes it on every way out, and both refresh the monitor list
 * before using it. A normal window is stored by its position, another state by its monitor, and
 * loading follows the same split.
 */
#include "editor/controls/forms/ExplorerTreeMac.h"

#include <algorithm>
#include <exception>

#include "document/options/kvIniBridge.h"
#include "render/device/kxScreen.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

namespace {

using kxscreen::GetScreen;
using kxscreen::TScreen;

// Right and bottom are outside, so a point on a shared edge belongs to one monitor: x = 1920 is
// not on a monitor spanning 0..1920 but on its right neighbour.
bool PointInMonitorRect(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

TRect PlacementMonitorRect(TScreen* screen, int32_t index) {
  TRect r;
  kxscreen::GetMonitorRect(screen->GetMonitor(index), r);
  return r;
}

TRect PlacementWorkArea(TScreen* screen, int32_t index) {
  TRect r;
  kxscreen::GetMonitorWorkArea(screen->GetMonitor(index), r);
  return r;
}

// The first monitor whose rectangle holds the point; -1 when none does.
int32_t MonitorHolding(TScreen* screen, const TPoint& point) {
  for (int32_t i = 0; i < screen->GetMonitorCount(); ++i)
    if (PointInMonitorRect(PlacementMonitorRect(screen, i), point)) return i;
  return -1;
}

bool IsSizeableBorder(uint8_t border) { return border == kFormBorderSizeable || border == kFormBorderSizeToolWin; }

// Opens the bridge on the section for one placement and closes it again, also on an exception.
// Without a program's bridge the reads give their defaults and the writes go nowhere.
class TSectionAccess {
 public:
  explicit TSectionAccess(const std::string& section) : mBridge(IniBridge ? IniBridge : &mNone) {
    // If this throws, the destructor does not run, so EndAccess is not called for an access that
    // never began.
    mBridge->BeginAccess();
    mBridge->Section = section;
  }
  ~TSectionAccess() {
    // A failing close of the settings must not escape a destructor; the placement is only a comfort.
    try {
      mBridge->EndAccess();
    } catch (const std::exception&) {
    }
  }
  TSectionAccess(const TSectionAccess&) = delete;
  TSectionAccess& operator=(const TSectionAccess&) = delete;
  TIniBridge* operator->() const { return mBridge; }

 private:
  TIniBridge mNone;
  TIniBridge* mBridge;
};

void PlaceForm(const std::string& section, TKvForm* form, uint8_t defaultState, bool centre) {
  TSectionAccess bridge(section);
  TScreen* screen = GetScreen();
  screen->UpdateMonitors();
  const int32_t monitors = screen->GetMonitorCount();
  const TRect bounds = form->Bounds();
  int32_t width = bounds.Right - bounds.Left, height = bounds.Bottom - bounds.Top;
  const uint8_t border = form->BorderKind();

  uint8_t state = form->WindowState();
  // A form with any other border keeps its present state and size; just its position is read.
  if (IsSizeableBorder(border)) {
    const int32_t stored = bridge->ReadInteger("WindowState", defaultState);
    state = stored >= kWindowNormal && stored <= kWindowMaximized ? static_cast<uint8_t>(stored) : defaultState;
  }
  // kNoStoredLeft marks a section without a position. Only then may the form be centred, and a
  // stored size is not looked at.
  int32_t left = bridge->ReadInteger("Left", kNoStoredLeft);
  int32_t top = bridge->ReadInteger("Top", bounds.Top);
  if (left != kNoStoredLeft && IsSizeableBorder(border)) {
    // A size no window can have keeps the designed one.
    const int32_t storedWidth = bridge->ReadInteger("Width", width);
    const int32_t storedHeight = bridge->ReadInteger("Height", height);
    if (storedWidth > 0) width = storedWidth;
    if (storedHeight > 0) height = storedHeight;
  } else if (left == kNoStoredLeft && centre) {
    const TPoint primary = screen->GetPrimarySize();
    left = (primary.X - width) / 2;
    top = (primary.Y - height) / 2;
  }

  // The form is first centred on its monitor at its normal size and then maximized, so that it
  // opens on that monitor. With a work area of 1920..3840 and a width of 800, left is (5760 - 800)
  // / 2 = 2480.
  if (state == kWindowMaximized) {
    int32_t index = bridge->ReadInteger("Monitor", 0);
    // The stored monitor may have been unplugged since; the first one takes its place.
    if (index < 0 || index >= monitors) index = 0;
    if (monitors > 0) {
      const TRect work = PlacementWorkArea(screen, index);
      left = (work.Left + work.Right - width) / 2;
      top = (work.Top + work.Bottom - height) / 2;
    }
    form->SetBounds(TRect{left, top, left + width, top + height});
    form->SetWindowState(kWindowMaximized);
    return;
  }
  bool visible = false;
  for (int32_t i = 0; i < monitors && !visible; ++i) visible = IsRectOnMonitor(left, top, width, i, height);
  // A window that shows on no monitor is pulled towards the first one's work area. If it was
  // stored at left 2500 with width 800 and only 0..1920 remains, 2500 + 400 passes the right edge
  // and left becomes 1120.
  if (!visible && monitors > 0) {
    const TRect work = PlacementWorkArea(screen, 0);
    if (left - width / 2 < work.Left) left = work.Left;
    if (top - height / 2 < work.Top) top = work.Top;
    if (left + width / 2 > work.Right) left = work.Right - width;
    if (top + height / 2 > work.Bottom) top = work.Bottom - height;
  }
  form->SetBounds(TRect{left, top, left + width, top + height});
}

void StorePlacement(const std::string& section, TKvForm* form) {
  TSectionAccess bridge(section);
  TScreen* screen = GetScreen();
  screen->UpdateMonitors();
  const uint8_t state = form->WindowState();
  const TRect bounds = form->Bounds();
  const int32_t width = bounds.Right - bounds.Left, height = bounds.Bottom - bounds.Top;
  bridge->WriteInteger("WindowState", state);
  // The bounds of a maximized or minimized window are not its normal ones, so they are not written
  // and the position and size stored earlier stay.
  if (state == kWindowNormal) {
    bridge->WriteInteger("Left", bounds.Left);
    bridge->WriteInteger("Top", bounds.Top);
    // A dialog keeps its designed size.
    if (form->BorderKind() != kFormBorderDialog) {
      bridge->WriteInteger("Width", width);
      bridge->WriteInteger("Height", height);
    }
    return;
  }
  // The window's centre decides which monitor it is on; a centre outside them all is stored as the
  // first.
  const int32_t index = MonitorHolding(screen, TPoint{bounds.Left + width / 2, bounds.Top + height / 2});
  bridge->WriteInteger("Monitor", index >= 0 ? index : 0);
}

}  // namespace

int32_t MonitorIndexAt(const TPoint& point) {
  TScreen* screen = GetScreen();
  screen->UpdateMonitors();
  const int32_t holding = MonitorHolding(screen, point);
  if (holding >= 0) return holding;
  int32_t nearest = 0;
  double best = 1e100;
  for (int32_t i = 0; i < screen->GetMonitorCount(); ++i) {
    const TRect r = PlacementMonitorRect(screen, i);
    // The edges are added in 64 bits so that the sum cannot overflow. The distances stay squared,
    // which is enough to compare them.
    const double dx = static_cast<double>(point.X) - (static_cast<int64_t>(r.Left) + r.Right) / 2;
    const double dy = static_cast<double>(point.Y) - (static_cast<int64_t>(r.Top) + r.Bottom) / 2;
    const double distance = dx * dx + dy * dy;
    // On a tie the lower index wins. Without monitors the loop does not run and the result is 0.
    if (distance < best) {
      best = distance;
      nearest = i;
    }
  }
  return nearest;
}

// MonitorIndexAt refreshes the monitor list before the work area is read.
void WorkAreaAt(const TPoint& point, TRect& rect) { rect = PlacementWorkArea(GetScreen(), MonitorIndexAt(point)); }

// The monitor list is not refreshed here, so callers should have done so, as PlaceForm does.
bool IsRectOnMonitor(int32_t left, int32_t top, int32_t width, int32_t monitor, int32_t height) {
  TScreen* screen = GetScreen();
  if (monitor < 0 || monitor >= screen->GetMonitorCount()) return false;
  const TRect work = PlacementWorkArea(screen, monitor);
  // The overlap is the smaller right edge less the larger left one, and negative when the two are
  // apart. The 64-bit sum keeps a far-off stored position from overflowing. At left 1880, a window
  // 800 wide overlaps 0..1920 by 40, too little to count as visible.
  const int64_t across = std::min<int64_t>(work.Right, static_cast<int64_t>(left) + width) - std::max(work.Left, left);
  const int64_t down = std::min<int64_t>(work.Bottom, static_cast<int64_t>(top) + height) - std::max(work.Top, top);
  return across > 50 && down > 20;
}

void LoadFormPlacement(const std::string& section, TKvForm* form, uint8_t defaultState, bool centre) {
  // The settings are a comfort: a failure leaves the window where it was made.
  try {
    PlaceForm(section, form, defaultState, centre);
  } catch (const std::exception&) {
  }
}

void SaveFormPlacement(const std::string& section, TKvForm* form) {
  // Called while windows close: a failure loses the placement, not the close.
  try {
    StorePlacement(section, form);
  } catch (const std::exception&) {
  }
}

}  // namespace slm
