// The frame tree made real: TWinFrame tracks what its handler drew last (the painted list) and
// what was invalidated, turns both into dirty blocks of the window's surface and repaints exactly
// those through the handlers; TRootFrame owns the surface, builds the window's invalid region and
// routes the mouse (hit testing from the top-most frame down, capture and hover). TWinDevice is the
// device all root frames share. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/app/winHooks.h"
#include "imaging/geometry/kvRectUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

class TList;
class TRootFrame;
class TWinSurface;

// The effective clip of a hidden frame: a far-away 1 x 1 rectangle that excludes every point.
constexpr TRect kFarAwayClip{-30000, -30000, -29999, -29999};

class TMouseDataEx : public TMouseData {
 public:
  TMouseDataEx() = default;
  uint32_t CaptureFrameId = 0;
  uint32_t HoveredFrameId = 0;
  uint32_t NewHoveredFrameId = 0;

 protected:
  ~TMouseDataEx() override = default;
};

class TWinFrame : public TDrawFrame {
 public:
  explicit TWinFrame(TWinSurface* surface);
  // Its painted area is repainted once it is gone.
  void Dispose() override;
  void UpdateClip() override;
  TDrawFrame* NewChildFrame() override;
  void SetPosition(const TPoint& point) override;
  TTextElement* CreateTextElement(const TFontParams& font, uint8_t flags, const std::u16string& text) override;
  void GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) override;
  void CollectDirtyRect() override;
  // The answer of the frame (or a child) that took the record: a hit code, -1 for the capture
  // holder, 0 when none took it.
  virtual int32_t DispatchMouse(TMouseDataEx* mouse, bool leaving);
  virtual TWinFrame* FindFrameById(uint32_t id);

  void AddInvalidRect(const TRect& rect);
  // The painted areas of the frame and its descendants become dirty.
  void InvalidateAll();

  uint32_t Id() const { return mId; }
  TWinSurface* Surface() const { return mSurface; }
  const TRect& EffectiveClip() const { return mEffectiveClip; }
  const TRectList& InvalidList() const { return mInvalid; }
  const TRectList& PaintedList() const { return mPainted; }
  const TRect& AreaBounds() const { return mAreaBounds; }
  const TPoint& LastOrigin() const { return mLastOrigin; }

  // Paints the frame in place of its handler when set.
  std::function<void(TWinFrame* frame, TWinSurface* surface)> OnPaint;

 protected:
  ~TWinFrame() override = default;
  friend class TRootFrame;

  uint32_t mId;
  HWND mWindow = nullptr;
  TRect mEffectiveClip;
  bool mDisposed = false;
  TRectList mInvalid;
  TRectList mPainted;
  TRect mAreaBounds;
  TPoint mLastOrigin;
  TWinSurface* mSurface;
};

class TWinDevice : public TFrameDevice {
 public:
  // Reads the resolution and follows the system's colour and theme changes.
  TWinDevice();
  void Dispose() override;
  void ReadResolution();
  // Colour or theme change: every root frame's handlers hear of it.
  void SettingsChanged();
  TList* Roots() const { return mRoots; }

 protected:
  ~TWinDevice() override = default;

 private:
  void AppMessage(HWND window, TMessage& message, bool& handled);
  TList* mRoots;
  bool mHooked = false;
};

// The shared device (made on first use) and its end.
TWinDevice* SharedWinDevice();
void FreeSharedWinDevice();

class TRootFrame : public TWinFrame {
 public:
  // Makes its surface and mouse record and joins the shared device.
  TRootFrame();
  void Dispose() override;
  TFrameDevice* GetDevice() override;
  // OnGetAbsolutePos; asserts when it is not assigned.
  void GetAbsolutePos(TPoint& point) override;
  virtual void SetCursor(int32_t kind);
  virtual void MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t buttonOrSteps, uint8_t kind);
  virtual void BroadcastSettingsChanged();

  // Moves the frame, resizes the surface keeping its content and invalidates the uncovered strips.
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height);
  // Repaints the dirty blocks; true when there is an invalid region to show.
  bool BuildInvalidRegion();
  // Shows the region's rectangles, clipped to the surface, at (x, y) of the window.
  void PaintRegion(HWND window, int32_t x, const TRectList& region, int32_t y);
  // WM_PAINT: takes the window's update area (BeginPaint) and shows it from the surface; EndPaint
  // also when showing fails.
  void PaintUpdateArea(HWND window);
  // A dirty surface whose invalid region is not empty: the region is invalidated (no erase) and
  // the window updated at once. True when it painted.
  bool RepaintWindow(HWND window);
  void HandleMouse(uint8_t shift, int32_t x, int32_t y, int32_t buttonOrSteps, uint8_t kind, bool leaving);
  // Mouse and wheel messages of the window (not re-entrant); true for such messages.
  bool HandleMouseMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam,
                          const TPoint& clientOrigin, HWND window);
  void SyntheticMouseMove(int32_t x, int32_t y);

  TMouseDataEx* Mouse() const { return mMouse; }
  const TRectList& InvalidRegion() const { return mInvalidRegion; }
  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  HWND Window() const { return mWindow; }

  bool EndCaptureRequest = false;
  std::function<void(TRootFrame* root, bool captured)> OnCaptureChanged;
  std::function<void(TRootFrame* root, TPoint& point)> OnGetAbsolutePos;

 protected:
  ~TRootFrame() override = default;

 private:
  bool CollectInvalid(TWinFrame* frame, const TPoint& origin);
  void PaintTo(TWinFrame* frame);
  void CaptureTo(TWinFrame* frame, int32_t hitCode);
  void EndCapture();

  TRectList mInvalidRegion;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  TMouseDataEx* mMouse;
  int32_t mMouseNesting = 0;
  TWinDevice* mDevice;
  TPoint mClientOrigin;
};

}  // namespace slm
