// TKvForm: a top-level form as plain state (bounds, caption, visibility, window state, border) with
// change events; every action goes to its TFormController, the native side. While no window exists
// the controller declines and the change is recorded as a TFormUpdate; every change the window
// reports comes back as updates too, so the change events fire exactly when a value changed.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TEventList;
class TFormController;
class TImage;
class TKvForm;

// Update kinds; a form event's code is the kind + 1.
enum : uint8_t {
  kFormActive = 0,
  kFormInactive = 1,
  kFormCaption = 2,
  kFormNotAnUpdate = 3,
  kFormCursor = 4,
  kFormVisible = 5,
  kFormPosition = 6,
  kFormSize = 7,
  kFormUnowned = 8,
  kFormStayOnTop = 9,
  kFormWindowState = 10,
  kFormBorderKind = 11,
  kFormBorderIcons = 12,
};

// Event codes of a form besides kind + 1.
enum : int32_t {
  kFormDestroying = 0,
  kFormCaptureChanged = 4,
  kFormKeyInput = 20,
  kFormMouseInput = 21,
  kFormWheelInput = 22,
  kFormAdjustBounds = 23,
};

// Window states and border icon bits.
constexpr uint8_t kWindowNormal = 0;
constexpr uint8_t kWindowMinimized = 1;
constexpr uint8_t kWindowMaximized = 2;
constexpr uint8_t kIconSystemMenu = 1;
constexpr uint8_t kIconMinimize = 2;
constexpr uint8_t kIconMaximize = 4;
constexpr uint8_t kIconHelp = 8;

struct TFormUpdate {
  uint8_t Kind = kFormNotAnUpdate;
  std::u16string Text;  // caption
  int32_t A = 0;        // left or width, cursor
  int32_t B = 0;        // top or height
  bool Flag = false;    // visible, unowned, stay on top
  uint8_t Byte = 0;     // window state, border kind, border icons

  static TFormUpdate Caption(const std::u16string& text);
  static TFormUpdate Cursor(int32_t kind);
  static TFormUpdate Position(int32_t left, int32_t top);
  static TFormUpdate Size(int32_t width, int32_t height);
  static TFormUpdate Bool(uint8_t kind, bool value);
  static TFormUpdate Value(uint8_t kind, uint8_t value);
  static TFormUpdate Plain(uint8_t kind);
};

class TKeybordData : public TRefObject {
 public:
  TKeybordData() = default;
  uint8_t Modifiers = 0;
  uint16_t Key = 0;  // a subscriber may change or clear it
  int32_t Kind = 0;

 protected:
  ~TKeybordData() override = default;
};

namespace forms {
// The form's mouse record (the frame engine has its own TMouseData).
class TMouseData : public TRefObject {
 public:
  TMouseData() = default;
  uint8_t Shift = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Button = 0;
  uint8_t Kind = 0;

 protected:
  ~TMouseData() override = default;
};
}  // namespace forms

class TMouseWheelData : public TRefObject {
 public:
  TMouseWheelData() = default;
  uint8_t Shift = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Steps = 0;

 protected:
  ~TMouseWheelData() override = default;
};

class TAdjustBoundsData : public TRefObject {
 public:
  TAdjustBoundsData() = default;
  TRect Bounds;

 protected:
  ~TAdjustBoundsData() override = default;
};

// The native side of a form. SetBounds to SetBorderIcons answer true when they acted on a live
// window, false when there is none yet.
class TFormController : public TRefObject {
 public:
  // The form must not be nil (assertion).
  explicit TFormController(TKvForm* form);
  virtual void GetDefaultBounds(TRect& rect) = 0;
  virtual bool HasCapture() = 0;
  virtual void ClientToScreen(const TPoint& point, TPoint& screen) = 0;
  virtual void ScreenToClient(const TPoint& point, TPoint& client) = 0;
  virtual bool SetBounds(const TRect& rect) = 0;
  virtual bool SetCaption(const std::u16string& text) = 0;
  virtual bool SetCursor(int32_t kind) = 0;
  virtual bool SetVisible(bool visible) = 0;
  virtual bool SetUnowned(bool unowned) = 0;
  virtual bool SetStayOnTop(bool stayOnTop) = 0;
  virtual bool SetWindowState(uint8_t state) = 0;
  virtual bool SetBorderStyle(uint8_t kind) = 0;
  virtual bool SetBorderIcons(uint8_t icons) = 0;
  virtual void Activate() = 0;
  virtual void Close() = 0;
  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual void InvalidateAll() = 0;
  virtual void InvalidateRect(const TRect& rect) = 0;
  virtual void GetClientRect(TRect& rect) = 0;
  virtual void GetNonClientSize(TPoint& size) = 0;
  virtual HWND Handle() = 0;
  virtual bool IsActive();

  TKvForm* Form() const { return mForm; }

 protected:
  ~TFormController() override = default;
  TKvForm* mForm;
};

using TFormControllerCreator = TFormController* (*)(TKvForm* form);
// The creator forms use when they name none; the native layer fills it.
extern TFormControllerCreator DefaultFormControllerCreator;
// Registers the creator once per process (a second registration asserts); returns it.
TFormControllerCreator SetFormControllerCreator(TFormControllerCreator creator);

class TKvForm : public TRefObject {
 public:
  // The controller from the creator, else the default hook (an assertion when empty); the bounds
  // become the controller's default bounds.
  explicit TKvForm(TFormControllerCreator creator = nullptr);
  // Fires code 0, frees the controller (which destroys the window), the events and the records.
  void Dispose() override;

  // Fires code kind + 1; a size change then calls Resized.
  virtual void FireFormEvent(uint8_t kind);
  // Subscribers of code 23 may alter the rectangle.
  virtual void AdjustBounds(TRect& rect);
  // 0 keep, 1 hide, 2 destroy, 3 minimize.
  virtual void CloseQuery(uint8_t& answer) { answer = 1; }
  virtual void Resized() {}
  // Fires code 20; answers the key as subscribers left it.
  virtual uint16_t KeyInput(uint8_t modifiers, uint16_t& key, int32_t kind);
  virtual void MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind);
  virtual void WheelInput(uint8_t shift, int32_t x, int32_t y, int32_t steps);

  // Applies the updates from the last to the first, then fires the change event of each that
  // changed something, from the first to the last. A count below 1, kind 3 or a kind above 12
  // asserts.
  void ApplyFormUpdates(const TFormUpdate* updates, int32_t count);
  void ApplyFormUpdate(const TFormUpdate& update) { ApplyFormUpdates(&update, 1); }

  void SetBounds(const TRect& rect);
  void SetCaption(const std::u16string& text);
  void SetCursor(int32_t kind);
  void SetVisible(bool visible);
  void SetUnowned(bool unowned);
  void SetStayOnTop(bool stayOnTop);
  void SetWindowState(uint8_t state);
  void SetBorderStyle(uint8_t kind);
  void SetBorderIcons(uint8_t icons);
  void GetClientRect(TRect& rect);
  void GetClientSize(TPoint& size);
  void SetClientSize(const TPoint& size);
  void ClientToScreen(const TPoint& point, TPoint& screen);
  void Close();
  void Show() { SetVisible(true); }
  void Minimize();
  void ReleaseCapture();

  TEventList* Events() const { return mEvents; }
  void Fire(int32_t code, void* param);
  TFormController* Controller() const { return mController; }
  const TRect& Bounds() const { return mBounds; }
  const std::u16string& Caption() const { return mCaption; }
  int32_t Cursor() const { return mCursor; }
  bool Visible() const { return mVisible; }
  bool Unowned() const { return mUnowned; }
  bool StayOnTop() const { return mStayOnTop; }
  uint8_t WindowState() const { return mWindowState; }
  uint8_t BorderKind() const { return mBorderKind; }
  bool Active() const { return mActive; }
  uint8_t BorderIcons() const { return mBorderIcons; }

 protected:
  ~TKvForm() override = default;

  TFormController* mController = nullptr;
  TEventList* mEvents = nullptr;
  TRect mBounds;
  std::u16string mCaption;
  int32_t mCursor = 0;
  bool mVisible = false;
  bool mUnowned = false;
  bool mStayOnTop = false;
  uint8_t mWindowState = kWindowNormal;
  uint8_t mBorderKind = 1;
  bool mActive = false;
  TKeybordData* mKeyRecord = nullptr;
  forms::TMouseData* mMouseRecord = nullptr;
  TMouseWheelData* mWheelRecord = nullptr;
  TAdjustBoundsData* mAdjustRecord = nullptr;
  uint8_t mBorderIcons = kIconSystemMenu | kIconMinimize | kIconMaximize;

 private:
  bool ApplyOne(const TFormUpdate& update);
};

// --- cursor hooks --------------------------------------------------------------------------------

// Filled by the native cursor unit; the defaults answer 0.
using TCursorFromNameHook = int32_t (*)(const std::u16string& name);
using TCursorFromImageHook = int32_t (*)(TImage* image, const TPoint& hotSpot);
extern TCursorFromNameHook CursorFromNameHook;
extern TCursorFromImageHook CursorFromImageHook;

// The bounding box of the current cursor's visible pixels relative to its hot spot; empty when the
// cursor's pixels are not known (standard cursors) or its size is empty.
void GetCursorBounds(TRect& rect);

// The pointer's screen position; false when it is not known.
bool GetCursorPosition(TPoint& point);
// Lets the window under the pointer choose its cursor again (WM_NCHITTEST, then WM_SETCURSOR with
// its answer) when the pointer is over the given window: that window or its deepest visible,
// enabled child there, as mouse input would go. Only windows of the calling thread are asked.
void RefreshCursor(HWND window);

}  // namespace slm
