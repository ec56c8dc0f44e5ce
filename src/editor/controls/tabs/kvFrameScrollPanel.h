// TFrameScrollPanel, the vertically scrolling panel that carries a tab list or any other content:
// a background colour and optional picture, the content in an auto-sizing TFrameContainer, and a
// slim TFrameVTabScrollBar at the right whose thumb (TVerticalScroll) fades between two colours as
// the mouse comes and goes. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;

// Sizes itself to the union of its children's bounds.
class TFrameContainer : public TFrameControl {
 public:
  explicit TFrameContainer(TDrawFrame* frame) : TFrameControl(frame) {}
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void ChildAdded(TFrameControl* child) override;
  void ChildRemoved(TFrameControl* child) override;
  void FitToChildren();

 protected:
  ~TFrameContainer() override = default;
};

// Three fractions of 0..1: the position change of one page, the position (0 top, 1 bottom) and
// the visible part of the content (1: all of it).
class TFrameVTabScrollBar : public TFrameControl {
 public:
  explicit TFrameVTabScrollBar(TDrawFrame* frame) : TFrameControl(frame) {}
  // A page outside 0..1 resets to page 1 at position 0; the position is clamped. Fires Change.
  void SetPageAndPosition(double page, double position);
  // Clamped into 0..1.
  void SetPageStep(double step);
  double PageStep() const { return mPageStep; }
  double Position() const { return mPosition; }
  double Page() const { return mPage; }

 protected:
  ~TFrameVTabScrollBar() override = default;

 private:
  double mPageStep = 0;
  double mPosition = 0;
  double mPage = 1;
};

// The thumb: covers the whole bar, clicks page, drags, and fades its colour over 300 ms on hover.
class TVerticalScroll : public TFrameControl {
 public:
  // The bar is the parent; the thumb follows its changes and size.
  explicit TVerticalScroll(TDrawFrame* frame);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void RefreshTick() override;

  // (0, top, width, top + thumb height) in the thumb's coordinates.
  TRect ThumbRect();
  void SetHover(bool hover);
  // The colour painted now (the fade's step when one runs).
  TArgbColor CurrentColor();
  bool Hover() const { return mHover; }
  bool Fading() const { return mFading; }
  bool Dragging() const { return mDragging; }

  TArgbColor NormalColor = 0;
  TArgbColor HoverColor = 0;

 protected:
  ~TVerticalScroll() override = default;

 private:
  TFrameVTabScrollBar* Bar() const;
  // Elapsed fade time in ms (0..300).
  int32_t FadeElapsed() const;

  uint32_t mFadeStart = 0;
  bool mHover = false;
  TPoint mDragStart;
  double mDragPosition = 0;
  bool mDragging = false;
  bool mFading = false;
};

class TFrameScrollPanel : public TFrameControl {
 public:
  explicit TFrameScrollPanel(TDrawFrame* frame) : TFrameControl(frame) {}
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void ChildRemoved(TFrameControl* child) override;
  // The content container's child frame (the container is made on first use).
  TDrawFrame* CreateChildFrame() override;

  void SetColor(TArgbColor colour);
  TArgbColor GetColor() const { return mColor; }
  // Owned: the panel takes over the caller's reference and releases it when replaced or freed.
  void SetPicture(TImage* picture, bool owns);
  TImage* Picture() const { return mPicture; }
  // Pixels per wheel record; 0 scrolls a tenth of a page.
  void SetWheelStep(int32_t pixels) { mWheelStep = pixels; }
  int32_t WheelStep() const { return mWheelStep; }
  // The room owners leave at the right of the content for the bar.
  int32_t GetScaledMargin();
  // Scrolls so that the rectangle (screen coordinates) shows.
  void ScrollIntoView(const TRect& rect);
  // One step per wheel record; true when the record was taken (bar enabled, point inside).
  bool HandleWheel(TMouseData* mouse);
  bool NeedsScroll() const;

  TFrameContainer* Content() const { return mContent; }
  TFrameVTabScrollBar* ScrollBar() const { return mBar; }
  TVerticalScroll* Thumb() const { return mThumb; }

 protected:
  ~TFrameScrollPanel() override = default;

 private:
  void Relayout();
  void UpdateScrollBar();
  void ApplyScrollPosition();
  void UpdateClip();

  TFrameVTabScrollBar* mBar = nullptr;
  TVerticalScroll* mThumb = nullptr;
  TFrameContainer* mContent = nullptr;
  TImage* mPicture = nullptr;
  bool mOwnsPicture = false;
  TArgbColor mColor = 0;
  int32_t mWheelStep = 0;
};

TFrameScrollPanel* CreateFrameScrollPanel(TDrawFrame* frame);

}  // namespace slm
