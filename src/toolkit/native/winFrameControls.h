// The default look of every control tree from the running system: TWinControlStyles fills the
// styles with the screen's scale factors, the system message font and the system colours (a fixed
// table of the classic defaults here); TSysColorBrush paints with a live system colour;
// TWinFocusHelper follows the window's keyboard-cue state. Also the scroll-bar metrics and the
// caret and key-repeat timings the animated controls use. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "toolkit/frames/kvFocusHelper.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TSysColorBrush : public TFrameBrush {
 public:
  explicit TSysColorBrush(int colorIndex) : ColorIndex(colorIndex) {}
  // The system colour, opaque.
  TArgbColor GetColor() override;
  void Fill(TDrawSurface* surface, const TRect& rect) override;
  void FillClipped(TDrawSurface* surface, const TRect& rect, const TRect& clip) override;

  int ColorIndex;

 protected:
  ~TSysColorBrush() override = default;
};

// A system colour as opaque ARGB.
TArgbColor SysColor32(int colorIndex);

class TWinControlStyles : public TControlStyles {
 public:
  // Face brush of COLOR_BTNFACE, then LoadSystemSettings.
  TWinControlStyles();
  // Scale factors, fonts, colours, the dot pattern and the scroll-bar metrics from the system.
  void LoadSystemSettings();

 protected:
  ~TWinControlStyles() override = default;
};

// A root control that lives in a native window.
class TWinHandleRootControl : public TRootControl {
 public:
  explicit TWinHandleRootControl(TDrawFrame* frame) : TRootControl(frame) {}
  virtual HWND WindowHandle() = 0;
  // Called on WM_UPDATEUISTATE.
  std::function<void()> OnUIStateChanged;

 protected:
  ~TWinHandleRootControl() override = default;
};

class TWinFocusHelper : public TFocusHelper {
 public:
  // Sets the root's OnUIStateChanged, which fires code 1 to the subscribers.
  explicit TWinFocusHelper(TWinHandleRootControl* root);
  void Dispose() override;
  // True without a window; otherwise unless the window's UI state hides focus marks.
  bool CuesVisible() override;

 protected:
  ~TWinFocusHelper() override = default;

 private:
  TWinHandleRootControl* mRoot;
};

// The focus helper of a native root (found in its tags or made); other roots go to the hook value
// this one replaced.
TFocusHelper* GetFocusHelper(TFrameControl* control);

// Settings read at start-up and with the styles.
struct TToolkitMetrics {
  TPoint HorzArrow{16, 16};   // SM_CXHSCROLL, SM_CYHSCROLL
  TPoint VertArrow{16, 16};   // SM_CXVSCROLL, SM_CYVSCROLL
  int32_t VertThumbHeight = 16;
  int32_t HorzThumbWidth = 16;
  uint32_t CaretBlinkMs = 500;
  uint32_t RepeatDelayMs = 500;
  uint32_t RepeatIntervalMs = 100;
};
TToolkitMetrics& ToolkitMetrics();
// 250 + 250 x setting (0..3); 500 outside.
uint32_t RepeatDelayForSetting(int32_t setting);
// 404 - 12 x setting (0..31); 100 outside.
uint32_t RepeatIntervalForSetting(int32_t setting);
void ReadKeyboardTimings();

// Start-up: the focus-helper hook, the global TWinControlStyles, the timings. Idempotent.
void InstallWinFrameControls();
void FinalizeWinFrameControls();

}  // namespace slm
