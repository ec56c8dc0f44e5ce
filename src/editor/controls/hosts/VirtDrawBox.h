// TVirtDrawBox: a child window of a form that owns a tree of frame controls and routes paint,
// size, focus, mouse, wheel and key messages between the window and the tree. Controls paint into
// the root frame's surface when the invalid region is built at the end of the outermost message
// (or of the one WM_USER a dirty surface posts); WM_PAINT only copies surface areas. Nothing is
// painted before the first non-empty size. A refresh-tick hover check gives controls their mouse
// leave once the pointer left without a further message. Tab into the box focuses its first
// control (Shift+Tab the last); a box without focusable controls hands the focus on to the next
// windowed control. Main thread only.
#pragma once
#include <cstdint>

#include "editor/controls/hosts/VirtScrollBox.h"
#include "foundation/app/kxInputUtils.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/native/winFrames.h"

namespace slm {

class TEvents;
class TVirtDrawBox;

// Event codes of a box (sender: the box, no parameter).
constexpr int32_t kBoxDestroying = 0;
constexpr int32_t kBoxHandleChanged = 1;
// The window was placed anew (moved or sized in its parent). Not 2: controls take that code from
// any sender for their refresh tick.
constexpr int32_t kBoxPlaced = 3;

// A colour as the box keeps it: 0x00BBGGRR, or a system colour index with the top bit set.
constexpr uint32_t kSystemColorBit = 0x80000000u;
constexpr uint32_t kBoxFaceColor = kSystemColorBit | static_cast<uint32_t>(platform::COLOR_BTNFACE);
// The colour opaque, system colours looked up now.
TArgbColor ResolveBoxColor(uint32_t colour);

// The key record of a box: one keyboard snapshot per filled record.
class TKeyboardDataEx : public TWinKeyboardData {
 public:
  TKeyboardDataEx() = default;

 protected:
  ~TKeyboardDataEx() override = default;
};

class TRootFrameWheel : public TRootFrame {
 public:
  explicit TRootFrameWheel(TVirtDrawBox* box) : mBox(box) {}
  // Leaves the cursor alone during the hover check's synthetic move.
  void SetCursor(int32_t kind) override;

 protected:
  ~TRootFrameWheel() override = default;

 private:
  friend class TVirtDrawBox;
  TVirtDrawBox* mBox;
};

class TRootControlEx : public TWinHandleRootControl {
 public:
  TRootControlEx(TDrawFrame* frame, TVirtDrawBox* box);
  void Dispose() override;
  // The box's background.
  void Paint(TDrawSurface* surface) override;
  // Client point of the box in screen coordinates; (0, 0) without window.
  void ClientToScreen(int32_t x, int32_t y, TPoint& point) override;
  // The top-level window the box lives in; null without one.
  HWND WindowHandle() override;
  // That window is the active one.
  bool HasFocus() override;
  void UpdateHover() override;
  // The hover check, at most every kHoverPeriodMs: the pointer outside the box (or the capture
  // lost) stops the ticks and sends the tree a synthetic move there, so controls hear the leave.
  void RefreshTick() override;
  void SettingsChanged() override;
  // A focused tree makes its box the focus window, when its form is the active window.
  void FocusChanged() override;
  // A focus move by key that finds no frame control moves on to the next windowed control.
  void UnhandledKey(TKeyboardData* key) override;

  // Dispatches a key down the focus chain; 0 when a control handled it.
  uint16_t KeyMessage(uint8_t modifiers, uint16_t key, uint8_t kind);
  // The box window gained or lost the focus; Tab gaining it focuses the first control (Shift+Tab
  // the last).
  void WindowFocusChanged(bool focused);

  // The box carrying the tree; null once it is being freed.
  TVirtDrawBox* Box() const { return mBox; }
  TKeyboardDataEx* KeyRecord() const { return mKeyRecord; }
  bool RefreshRunning() const { return mRefreshRunning; }
  int32_t SyntheticMoveDepth() const { return mSyntheticMoveDepth; }

 protected:
  ~TRootControlEx() override = default;

 private:
  friend class TVirtDrawBox;
  TVirtDrawBox* mBox;
  TKeyboardDataEx* mKeyRecord;
  bool mRefreshRunning = false;
  uint32_t mLastHoverCheck = 0;
  int32_t mSyntheticMoveDepth = 0;
};

class TVirtDrawBox : public TVirtScrollBox {
 public:
  // Events, root frame and root control; no scroll bars. The window comes with CreateHandle.
  TVirtDrawBox();
  // Fires kBoxDestroying, stops the hover ticks and frees the tree and the events.
  void Dispose() override;
  // A tab stop.
  void CreateParams(TWndCreateParams& params) override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // Screen point of client (0, 0); (0, 0) without a parent window.
  void GetClientOrigin(TPoint& point);
  // A dirty surface posts one WM_USER while none is pending.
  void RequestPaint();
  void PaintBackground(TDrawSurface* surface);
  void CaptureChanged(bool captured);
  // A wheel record at a client point with the raw wheel value (another window passes its wheel on).
  void WheelInput(uint8_t modifiers, int32_t x, int32_t y, int32_t delta);
  // The last mouse move again, with the current Shift and Ctrl; not inside a mouse dispatch.
  void ResendMouseMove();
  // Shows what the surface has to show now; true when it painted.
  bool RepaintNow();
  // Kept for the input method; no input-method context exists here to hand it to.
  void SetIMEPosition(int32_t x, int32_t y);
  void FireEvent(int32_t code, void* param);

  TEvents* Events() const { return mEvents; }
  TRootFrameWheel* RootFrame() const { return mRootFrame; }
  TRootControlEx* RootControl() const { return mRoot; }
  bool Ready() const { return mReady; }
  bool PaintPending() const { return mPaintPending; }
  int32_t MessageDepth() const { return mMessageDepth; }
  int32_t MouseDepth() const { return mMouseDepth; }
  const TPoint& IMEPosition() const { return mIMEPosition; }

  uint32_t Color = kBoxFaceColor;
  // Paint requests posted and WM_PAINT copies made so far (tests).
  int32_t PaintRequests = 0;
  int32_t Paints = 0;

 protected:
  ~TVirtDrawBox() override = default;

 private:
  // Steps of the window procedure between the size and the repaint.
  LRESULT Route(TWndProcArgs& args);

  TEvents* mEvents = nullptr;
  TRootFrameWheel* mRootFrame = nullptr;
  TRootControlEx* mRoot = nullptr;
  bool mReady = false;
  bool mPaintPending = false;
  int32_t mMessageDepth = 0;
  int32_t mMouseDepth = 0;
  HWND mLastHandle = nullptr;
  TKeyState mKeyState;
  TMessage mLastMouse;
  TPoint mIMEPosition;
};

// The next windowed control from start (exclusive) in a depth-first walk of control's window tree
// in child-list order (backwards: the reverse), that is a tab stop and can take the focus (it and
// its parents visible and enabled). found is set once start was passed; a null start with found
// set gives the first (last) such control. Null when none follows.
HWND FindNextWinControl(HWND control, HWND start, bool backwards, bool& found);

}  // namespace slm
