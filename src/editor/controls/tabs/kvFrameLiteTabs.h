// Two small controls of the objects editor and the option windows: TFrameLiteTabs, a flat strip of
// equally wide text tabs over a thin line, the active tab open towards the content below; and
// TFrameLeftRightButton, a pair of joined arrow buttons that reports a press as one click of the
// pair a moment later, naming the pressed button while it does. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;
class TFrameSpeedButton;
class TImage;

constexpr TArgbColor kLiteTabLineColor = 0xFFAEAEAEu;
constexpr TArgbColor kLiteTabHoverColor = 0xFFBEE6FDu;

// A width x height premultiplied picture whose row r is colour x round(r x 256 / (height - 1)) / 256
// per channel, alpha included: transparent at the top, the colour at the bottom. The caller's
// reference; nil for an empty size.
TImage* MakeLiteTabGradient(int32_t width, int32_t height, TArgbColor colour);

class TFrameLiteTabs : public TFrameControl {
 public:
  explicit TFrameLiteTabs(TDrawFrame* frame);
  // Releases the pictures.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  // i + 1 inside the open span of tab i, 0 on an edge, in a margin or outside.
  int32_t PtInControl(int32_t x, int32_t y) override;

  // A new caption at the end for the owner to fill in; the strip lays it out again whenever its
  // text changes. Reports a change.
  TFrameCaption* AddTab();
  int32_t Count() const { return static_cast<int32_t>(mTabs.size()); }
  // Nil outside the list.
  TFrameCaption* GetTab(int32_t index) const;
  // Nothing when unchanged; else lays out, repaints and reports a change.
  void SetActiveTab(int32_t index);
  int32_t ActiveTab() const { return mActive; }
  int32_t HoverIndex() const { return mHover; }
  // The left edge of tab i; edge Count() is the right edge of the last tab.
  int32_t TabEdge(int32_t index) const;
  void LayoutTabs();

  int32_t LeftMargin = 0;
  int32_t RightMargin = 0;
  TArgbColor LineColor = kLiteTabLineColor;
  TArgbColor BackgroundColor = 0;
  TArgbColor ActiveColor = 0;
  TArgbColor HoverColor = kLiteTabHoverColor;

 protected:
  ~TFrameLiteTabs() override = default;

 private:
  void SetHover(int32_t index);
  void ReleasePictures();

  std::vector<TFrameCaption*> mTabs;
  TImage* mSeparator = nullptr;
  TImage* mHoverPicture = nullptr;
  // What the pictures were made for: they are made again when one of these changes.
  int32_t mPictureHeight = -1;
  TArgbColor mPictureLine = 0;
  TArgbColor mPictureHover = 0;
  int32_t mActive = 0;
  int32_t mHover = -1;
};

class TFrameLeftRightButton : public TFrameControl {
 public:
  // A click of a button waits this long (ms, exclusive) before the pair reports it.
  static constexpr uint32_t kReportDelay = 50;

  explicit TFrameLeftRightButton(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void RefreshTick() override;

  TFrameSpeedButton* LeftButton() const { return mLeft; }
  TFrameSpeedButton* RightButton() const { return mRight; }
  // The button whose press the pair's click reports: set while the click handlers run, nil
  // otherwise (also between a press and its report it names the pressed button).
  TFrameSpeedButton* PendingButton() const { return mPending; }

 protected:
  ~TFrameLeftRightButton() override = default;

 private:
  TFrameSpeedButton* mLeft = nullptr;
  TFrameSpeedButton* mRight = nullptr;
  TFrameSpeedButton* mPending = nullptr;
  uint32_t mPressTime = 0;
};

TFrameLiteTabs* CreateFrameLiteTabs(TDrawFrame* frame);
TFrameLeftRightButton* CreateFrameLeftRightButton(TDrawFrame* frame);

}  // namespace slm
