// TWinForm joins the pieces: a TKvForm whose native window carries a root frame with its surface
// and a TWinRootControl on which the program builds its controls. It hooks the window's messages to
// feed the frame engine with paint, size, focus, mouse and keyboard input, paints once after every
// outer message, keeps hover alive with a 50 ms timer and reports errors of the frame engine.
// TWinFrameForm is its TFrameForm face; the unit fills the frame-form hooks at start-up.
// Main thread only.
#pragma once
#include <climits>
#include <cstdint>

#include "foundation/app/kxInputUtils.h"
#include "foundation/app/winHooks.h"
#include "toolkit/forms/kvForms.h"
#include "toolkit/forms/kvFrameForms.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {

class TMultiTimerEvent;
class TRootFrame;
class TWinFormController;
class TWinForm;
class TWinFrameForm;

// Interval of the hover timer (ms).
constexpr int32_t kHoverPeriodMs = 50;

// A mouse message's key flags with MK_SHIFT and MK_CONTROL replaced by the keys' current state.
platform::WPARAM MouseKeysFromState(platform::WPARAM base);

class TWinKeyboardData : public TKeyboardData {
 public:
  TWinKeyboardData() = default;
  // Reads the keyboard state once until it is invalidated; at most count keys, none beyond 255.
  void GetKeyStates(uint16_t first, int32_t count, bool* flags) override;
  void Invalidate() { mValid = false; }
  bool Valid() const { return mValid; }

 protected:
  ~TWinKeyboardData() override = default;

 private:
  uint8_t mState[256] = {};
  bool mValid = false;
};

// Fills the record (not handled, keyboard snapshot to be taken again) and dispatches it down the
// control's focus chain; 0 when a control handled the key, else the key.
uint16_t DispatchKeyRecord(TFrameControl* root, TWinKeyboardData* record, uint8_t modifiers, uint16_t key, uint8_t kind,
                           bool extended);

class TWinRefreshNotifier : public TTimeRefreshNotifier {
 public:
  TWinRefreshNotifier(TRootControl* root, TWinForm* form) : TTimeRefreshNotifier(root), mForm(form) {}
  // Fires with the form's nesting raised, so nothing paints inside a listener.
  void Tick() override;

 protected:
  ~TWinRefreshNotifier() override = default;

 private:
  TWinForm* mForm;
};

class TWinRootControl : public TWinHandleRootControl {
 public:
  TWinRootControl(TDrawFrame* frame, TWinForm* form);
  void Dispose() override;
  void SettingsChanged() override;
  // The whole client area in the button face colour.
  void Paint(TDrawSurface* surface) override;
  // Sizing the root sizes the window.
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;
  void UpdateHover() override;
  void ClientToScreen(int32_t x, int32_t y, TPoint& point) override;
  // The form's own font where it has one, else the default.
  void GetFont(TFontParams& font) override;
  TRefreshNotifier* CreateRefreshNotifier() override;
  // Null while the window does not exist.
  HWND WindowHandle() override;

  // Dispatches a key; answers 0 for a handled key.
  uint16_t KeyMessage(uint8_t modifiers, uint16_t key, uint8_t kind, bool extended = false);
  void SetWindowFocused(bool focused);

  TWinForm* Form() const { return mForm; }
  TWinKeyboardData* KeyRecord() const { return mKeyRecord; }
  bool CuesShown() const { return mCuesShown; }

 protected:
  ~TWinRootControl() override = default;

 private:
  friend class TWinForm;
  TWinForm* mForm;
  TWinKeyboardData* mKeyRecord;
  bool mCuesShown = false;
};

class TWinForm : public TKvForm {
 public:
  TWinForm();
  void Dispose() override;
  void CloseQuery(uint8_t& answer) override;

  HWND Handle();
  void ClientOrigin(TPoint& point);
  // Posts one WM_USER to the window while the surface is dirty and no message is in progress.
  void RequestPaint();
  // The form's font, which its controls inherit; until set they take the styles' default.
  void SetFont(const TFontParams& font);
  bool HasFont() const { return mHasFont; }
  const TFontParams& Font() const { return mFont; }
  void MouseMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  void ResendMouseMove();
  void HoverTimer();

  TRootFrame* RootFrame() const { return mRootFrame; }
  TWinRootControl* RootControl() const { return mRoot; }
  TWinFrameForm* FrameForm() const { return mFrameForm; }
  TWinFormController* WinController() const { return mWinController; }
  bool Sized() const { return mSized; }
  int32_t Nesting() const { return mNesting; }
  int32_t InputCount() const { return mInputCount; }
  bool HoverTimerRunning() const { return mHoverTimer != nullptr; }
  // Paint requests posted so far (tests).
  int32_t PaintRequests = 0;
  int32_t Paints = 0;

  bool CloseNow = false;
  bool NoActivate = false;
  bool ClickThrough = false;

 protected:
  ~TWinForm() override = default;

 private:
  friend class TWinFrameForm;
  friend class TWinRefreshNotifier;
  void WindowHook(HWND window, TMessage& message, bool& handled);
  void AfterMessage(HWND window, TMessage& message);
  bool KeyHook(HWND window, TMessage& message);
  // The message as a key record to the root control (the extended flag from lParam bit 24).
  void DispatchKeyMessage(HWND window, TMessage& message);
  void StopHoverTimer();

  TWinFrameForm* mFrameForm = nullptr;
  TRootFrame* mRootFrame = nullptr;
  TWinRootControl* mRoot = nullptr;
  TWinFormController* mWinController = nullptr;
  bool mSized = false;
  bool mInMessage = false;
  int32_t mNesting = 0;
  TMultiTimerEvent* mHoverTimer = nullptr;
  // Where the pointer was at the last mouse message or hover check (screen; none: off the grid).
  TPoint mHoverPoint{INT32_MIN, INT32_MIN};
  platform::UINT mLastMessage = 0;
  platform::WPARAM mLastWParam = 0;
  platform::LPARAM mLastLParam = 0;
  bool mLastHandled = false;
  int32_t mInputCount = 0;
  TKeyState mKeyState;
  TFontParams mFont;
  bool mHasFont = false;
};

class TWinFrameForm : public TFrameForm {
 public:
  explicit TWinFrameForm(TWinForm* form);
  void Dispose() override;
  void SetHandler(TFormHandler* handler) override;
  bool IsVisible() override;
  void SetVisible(bool visible) override;
  void GetCaption(std::u16string& text) override;
  void SetCaption(const std::u16string& text) override;
  uint8_t GetWindowState() override;
  void SetWindowState(uint8_t state) override;
  void GetBounds(TRect& rect) override;
  void SetBounds(const TRect& rect) override;
  void CloseRequest() override;
  bool PaintTo(TDirectBitmap* target, int32_t x, int32_t y) override;

  TWinForm* Form() const { return mForm; }

 protected:
  ~TWinFrameForm() override = default;

 private:
  friend class TWinForm;
  TWinForm* mForm;
};

class TWinFormStyle : public TFormStyle {
 public:
  TWinFormStyle(uint8_t borderKind, bool unowned, bool stayOnTop, bool noActivate, bool clickThrough)
      : BorderKind(borderKind), Unowned(unowned), StayOnTop(stayOnTop), NoActivate(noActivate), ClickThrough(clickThrough) {}
  uint8_t BorderKind;
  bool Unowned;
  bool StayOnTop;
  bool NoActivate;
  bool ClickThrough;

 protected:
  ~TWinFormStyle() override = default;
};

// The three styles made at start-up (nil before).
TWinFormStyle* PlainFormStyle();
TWinFormStyle* PopupFormStyle();
TWinFormStyle* OverlayFormStyle();

// The hooks this unit installs.
TFrameForm* AllocFrameForm(TFormStyle* style);
bool FrameFormSetAlpha(TFrameForm* form, uint8_t alpha);
bool FrameFormLayeredImage(TFrameForm* form, TImage* image);
bool FrameFormTaskbarProgress(TFrameForm* form, int32_t& kind, double fraction);
// Windows with per-pixel alpha do not exist here: always false ("not available").
bool LayeredWindowFromImage(HWND window, TImage* image, int32_t opacity, bool clickThrough);

// Start-up: the form controllers, the styles and the frame-form hooks. Idempotent.
void InstallWinFrameForms();
void FinalizeWinFrameForms();

}  // namespace slm
