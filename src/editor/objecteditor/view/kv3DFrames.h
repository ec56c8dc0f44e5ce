// The frame tree of the controls drawn over the 3D slide view: ordinary windowless controls on
// T3DFrame frames under a T3DRootControl, painted whole with a T3DDrawSurface into the view's 3D
// screen and fed with the mouse records of the view's draw-device control. There is no dirty
// rectangle bookkeeping: any change marks the root dirty and the overlay is painted again. Main
// thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class T3DDrawSurface;
class T3DRootControl;
class T3DScreen;

// The effective clip of a hidden frame or an empty clip: a far-away 1 x 1 rectangle.
constexpr TRect k3DFarAwayClip{-30000, -30000, -29999, -29999};
// The effective clip of a frame that does not clip.
constexpr TRect k3DUnboundedClip{-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};

class T3DFrame : public TDrawFrame {
 public:
  explicit T3DFrame(T3DRootControl* root) : Root(root) {}
  // The root forgets it as its mouse frame; the overlay is marked dirty. The memory is kept until
  // the current message ends (a handler may free its control while the mouse walk stands here).
  void Dispose() override;
  void UpdateClip() override;
  // A new frame of the same root; a frame without a root is an assertion.
  TDrawFrame* NewChildFrame() override;
  void SetPosition(const TPoint& point) override;
  // The positions of the frame and its ancestors, through the root's coordinate hook when set.
  void GetAbsolutePos(TPoint& point) override;
  TTextElement* CreateTextElement(const TFontParams& font, uint8_t flags, const std::u16string& text) override;
  void GetFontMetrics(const TFontParams& font, TTextFontMetrics& metrics) override;
  void CollectDirtyRect() override { MarkDirty(); }

  void MarkDirty();
  // A visible frame paints its handler where its bounds meet the clip, then its children bottom to
  // top; the surface's origin and clip are as before afterwards.
  void Paint(T3DDrawSurface* surface);
  // The top-most frame under the record's point that takes it (the record is delivered, hover
  // tracked in hovered); nil when none. The record's point is restored.
  T3DFrame* HitTest(TMouseData* mouse, TDrawFrame*& hovered);

  T3DRootControl* Root;  // not held
  TRect EffectiveClip;

 protected:
  ~T3DFrame() override = default;

 private:
  bool mDisposed = false;
};

class T3DRootControl : public TRootControl {
 public:
  // On a new T3DFrame, with a new surface on the screen (or none yet).
  T3DRootControl(T3DScreen* screen, bool ownsScreen);
  // Frees the surface, then the inherited destruction.
  void Dispose() override;
  // Through the coordinate hook when set, else the root frame's absolute offset.
  void ClientToScreen(int32_t x, int32_t y, TPoint& point) override;
  // Calls the refresh hook while dirty.
  void RefreshTicked() override;

  // The root frame paints with the surface's clip forced to the rectangle.
  void PaintTo(const TRect& rect);
  // While a gesture runs the frame that has the mouse receives every record; otherwise the
  // top-most frame under the point does, and a frame the mouse left hears of it.
  void DispatchMouse(TMouseData* mouse);
  // The mouse left the view: the mouse frame hears of it and is forgotten.
  void MouseLeft();
  T3DFrame* RootFrame() const;

  T3DDrawSurface* Surface = nullptr;  // owned
  uint8_t Dirty = 1;
  TDrawFrame* MouseFrame = nullptr;
  // The button that began the running gesture (0: none).
  int32_t GestureButton = 0;
  std::function<void(int32_t x, int32_t y, TPoint& point)> CoordinateHook;
  std::function<void()> RefreshHook;

 protected:
  ~T3DRootControl() override = default;
};

}  // namespace slm
