// The native side of TKvForm: TWinFormController creates and owns the form's top-level window,
// turns the form's state into window styles, reports every change the window makes back to the
// form as updates and translates mouse, wheel and key messages into the form's input events. Also
// TDumbWindow (a hidden utility window) and the session-lock query. Main thread only.
//
// The taskbar list and the session notifications have no counterpart here: progress is stored and
// goes nowhere, and the session is never reported locked.
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/app/kxInputUtils.h"
#include "foundation/app/winHooks.h"
#include "foundation/app/winWndAPI.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

// Style bits the controller keeps to itself.
constexpr uint32_t kManagedStyleMask = 0x86CF0000;
constexpr uint32_t kManagedExStyleMask = 0x00010180;

// The window styles of a border kind (0..6; others assert) with the form's state and icons.
void WindowStylesForBorder(uint8_t windowState, uint8_t borderKind, uint8_t borderIcons, uint32_t& exStyle,
                           uint32_t& style, bool stayOnTop, bool visible);
// The icons a border kind keeps: 1..3 all, 5 without maximize, 6 without minimize and maximize,
// 0 and 4 none.
uint8_t FilterBorderIcons(uint8_t borderKind, uint8_t icons);
// The cursor of a form cursor kind (-23..0; others count as 0).
void SetCursorByKind(int32_t kind);
uintptr_t CursorOfFormKind(int32_t kind);

class TCustomWinFormController : public TFormController {
 public:
  using TFormController::TFormController;
  virtual bool HandleAllocated() = 0;
  virtual void CreateHandle() = 0;
  virtual void RecreateHandle() = 0;

 protected:
  ~TCustomWinFormController() override = default;
};

class TWinFormController : public TCustomWinFormController {
 public:
  // Taskbar state 0; auto-capture on.
  explicit TWinFormController(TKvForm* form);
  // Destroys the window.
  void Dispose() override;

  void GetDefaultBounds(TRect& rect) override;
  bool HasCapture() override;
  void ClientToScreen(const TPoint& point, TPoint& screen) override;
  void ScreenToClient(const TPoint& point, TPoint& client) override;
  bool SetBounds(const TRect& rect) override;
  bool SetCaption(const std::u16string& text) override;
  bool SetCursor(int32_t kind) override;
  bool SetVisible(bool visible) override;
  bool SetUnowned(bool unowned) override;
  bool SetStayOnTop(bool stayOnTop) override;
  bool SetWindowState(uint8_t state) override;
  bool SetBorderStyle(uint8_t kind) override;
  bool SetBorderIcons(uint8_t icons) override;
  void Activate() override;
  void Close() override;
  void SetCapture() override;
  void ReleaseCapture() override;
  void InvalidateAll() override;
  void InvalidateRect(const TRect& rect) override;
  void GetClientRect(TRect& rect) override;
  void GetNonClientSize(TPoint& size) override;
  HWND Handle() override;
  bool IsActive() override;
  bool HandleAllocated() override { return mHandle != nullptr; }
  // Raises EOSError when the class or the window cannot be made.
  void CreateHandle() override;
  void RecreateHandle() override;

  // Stores the taskbar state and fraction (there is no taskbar button to show them).
  void SetTaskbarProgress(uint8_t state, double fraction);
  uint8_t TaskbarState() const { return mTaskbarState; }
  double TaskbarFraction() const { return mTaskbarFraction; }

  // The window's messages: hooks before, own handling, default, own handling after, hooks after.
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);

  // The class procedure binds the new window on its first message.
  void AttachWindow(HWND window);

  bool AutoCapture = true;
  // Extended styles the window keeps beside those of its border (a popup's WS_EX_NOACTIVATE);
  // set before the window is made.
  uint32_t ExtraExStyle = 0;
  // The private message that frees the form.
  static platform::UINT CloseMessage();

 protected:
  ~TWinFormController() override = default;

 private:
  void BeforeDefault(TMessage& message, bool& handled);
  void AfterDefault(TMessage& message);
  void ApplyStyles();
  // Records the border kind or icons, restyles the window and fires the change event once more.
  bool Restyle(uint8_t updateKind, uint8_t value);
  void ReportWindowState();

  // What the window's procedure reaches; cleared when the controller lets the window go, since
  // procedures installed over ours keep calling it until the window is destroyed.
  struct TProcLink {
    TWinFormController* Controller;
  };

  HWND mHandle = nullptr;
  std::shared_ptr<TProcLink> mLink;
  uint8_t mRestyling = 0;
  uint8_t mTaskbarState = 0;
  double mTaskbarFraction = 0;
  TKeyState mKeyState;
};

// The TWinFormController creator; stores it as the default controller hook (idempotent).
TFormController* CreateWinFormController(TKvForm* form);
void InstallWinFormControllers();

// A hidden utility window, created on first use and never shown.
class TDumbWindow : public TRefObject {
 public:
  TDumbWindow() = default;
  void Dispose() override;
  virtual platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  // Creates the window when needed and moves it, hidden.
  void SetBounds(const TRect& rect);
  HWND Handle();

 protected:
  ~TDumbWindow() override = default;

 private:
  HWND mHandle = nullptr;
};

// Whether the session is locked: the session notifications cannot be subscribed to here, so the
// manager stays unregistered and answers false, as without the system library.
class TSessionManager : public TRefObject {
 public:
  TSessionManager() = default;
  // A session-change notification (7 locks, 8 unlocks).
  void SessionChange(platform::WPARAM code);
  bool Locked() const { return mLocked; }
  bool Registered() const { return mRegistered; }

 protected:
  ~TSessionManager() override = default;

 private:
  bool mLocked = false;
  bool mRegistered = false;
};

bool IsSessionLocked();
TSessionManager* SessionManager();
// The unit's end: the session manager and the window class.
void FinalizeWinForms();

}  // namespace slm
