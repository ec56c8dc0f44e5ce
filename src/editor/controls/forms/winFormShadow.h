// A soft drop shadow behind a top-level window (the welcome and progress windows), and two helpers
// that place rectangles on the monitors: FindMonitorForRect picks the monitor a rectangle belongs
// to, FitRectIntoWorkArea pushes one into a monitor's work area. The shadow needs windows with
// per-pixel alpha, which this platform does not have (whole-window opacity only): a TShadow still
// follows its window and goes with it, but draws nothing. The unit has a namespace of its own: the
// slide objects have a TShadow too. Main thread only.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "platform/window/WindowLayer.h"

namespace slm::winformshadow {

// The click-through tool window that would carry the shadow picture: WS_POPUP with
// WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, owned by the owner of the shadowed window,
// of the class "TLayeredForm" (registered on first use).
class TLayeredForm : public TRefObject {
 public:
  explicit TLayeredForm(HWND owner) : mOwner(owner) {}
  // Destroys the window.
  void Dispose() override;
  // Made on first call; nil when it cannot be made.
  HWND Handle();
  bool HandleAllocated() const { return mHandle != nullptr; }

 protected:
  ~TLayeredForm() override = default;

 private:
  HWND mOwner;
  HWND mHandle = nullptr;
};

// Windows with per-pixel alpha exist (they do not here): without them no shadow is ever drawn.
bool LayeredShadowsAvailable();
// The unit's end: the layered windows' class goes when it was registered (false when not).
bool FinalizeFormShadow();

class TShadow : public TRefObject {
 public:
  // The window must exist (an assertion otherwise). The shadow takes over the window's procedure
  // and lets the window go (and its reference) when the window is destroyed; the caller keeps no
  // reference. colour is ARGB.
  static TShadow* Create(HWND window, uint32_t colour, double blurRadius, double angle, int32_t distance);
  // Detach, then the inherited clean-up.
  void Dispose() override;
  // Brings the shadow up to date with the window; nothing while shadows are not available.
  void Update();

  HWND Window() const { return mWindow; }
  uint32_t Colour() const { return mColour; }
  double BlurRadius() const { return mBlur; }
  double Angle() const { return mAngle; }
  int32_t Distance() const { return mDistance; }
  // Nil until a shadow was shown.
  TLayeredForm* Layered() const { return mLayered.Get(); }
  // How often the window's procedure asked for an update.
  int32_t Updates() const { return mUpdates; }

 protected:
  TShadow(HWND window, uint32_t colour, double blurRadius, double angle, int32_t distance);
  ~TShadow() override = default;

 private:
  // Gives the window its procedure back and drops the layered window; nil window afterwards.
  void Detach();
  platform::LRESULT WindowProc(HWND window, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  int32_t mDistance;
  double mAngle;
  uint32_t mColour;
  double mBlur;
  TRef<TLayeredForm> mLayered;
  HWND mWindow;
  platform::WNDPROC mOldProc;
  platform::WNDPROC mProc;
  int32_t mUpdates = 0;
};

// The monitor whose work area shares the largest area with the rectangle (the first of equal
// ones); 0 when none does. refresh: the monitor list is read anew first.
int32_t FindMonitorForRect(const TRect& rect, bool refresh);
// Moves the rectangle, keeping its size, into the monitor's work area (the primary one for an
// index outside the monitor list): left when it sticks out right, then right when it sticks out
// left, then the same upwards and downwards, so the left and top edges win for a rectangle larger
// than the area. True when it moved.
bool FitRectIntoWorkArea(int32_t monitor, TRect& rect, bool refresh);

}  // namespace slm::winformshadow
