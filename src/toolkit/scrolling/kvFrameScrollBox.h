// TFrameScrollBox: the scrolling container. Children built on the box land on a content panel that
// the owner sizes; the content moves inside a clipping panel as the scroll bars change. The box
// decides which bars it needs (or takes them as told), makes and frees them on demand through the
// scroll-bar creation hook and keeps their thumbs and steps in step with the content. An optional
// header panel (TTopPanel) sits above the scrolled area. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

class TFrameScrollBox;

// ScrollBars bits.
constexpr uint8_t kScrollHorz = 1;
constexpr uint8_t kScrollVert = 2;

// Bars are never shorter than this.
constexpr int32_t kMinScrollBarLength = 48;

// The header above the scrolled area: always as wide as the clip panel.
class TTopPanel : public TFramePanel {
 public:
  TTopPanel(TDrawFrame* frame, TFrameScrollBox* box);
  void ConstrainSize(int32_t& width, int32_t& height) override;
  void AfterResize() override;

  TFrameScrollBox* Box;

 protected:
  ~TTopPanel() override = default;
};

class TFrameScrollBox : public TFrameControl {
 public:
  explicit TFrameScrollBox(TDrawFrame* frame);
  void Dispose() override;
  // New child frames go into the content panel.
  TDrawFrame* CreateChildFrame() override;
  // The box itself is never hit; its panels and bars are.
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void AfterResize() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  virtual void UpdateScrollBars();

  void SetAutoScrollBars(bool value);
  // Ignored in automatic mode.
  void SetScrollBars(uint8_t bits);
  // (line step, page step) in pixels.
  void SetHorzSteps(const TPoint& steps);
  void SetVertSteps(const TPoint& steps);
  // Made on first call.
  TTopPanel* TopPanel();

  // Scroll offsets: how far the content is moved left and up (0 or more).
  int32_t HorzOffset() const;
  int32_t VertOffset() const;

  uint8_t ScrollBars = 0;
  TFrameScrollBar* HorzBar = nullptr;
  TFrameScrollBar* VertBar = nullptr;
  bool AutoScrollBars = true;
  TFramePanel* ClipPanel = nullptr;
  TFramePanel* Content = nullptr;
  TTopPanel* Header = nullptr;
  TPoint HorzSteps{8, 64};
  TPoint VertSteps{8, 64};
  TAllocFrameScrollBarHook ScrollBarCreator = nullptr;

 protected:
  ~TFrameScrollBox() override = default;

 private:
  TFrameScrollBar* MakeBar(uint8_t kind);
  int32_t HeaderHeight() const { return Header ? Header->Height() : 0; }
  // Content extent less visible extent along the bar; 0 when less than 1.
  int32_t Range(bool vertical) const;
  void ApplySteps(TFrameScrollBar* bar, const TPoint& steps, int32_t range);
  void FollowBar(TFrameScrollBar* bar, bool vertical);
  // Keeps the offset within 0..range; answers it.
  int32_t ClampOffset(bool vertical);

  int32_t mUpdating = 0;
};

// A box on a new top child frame of the parent frame, with the name.
TFrameScrollBox* CreateFrameScrollBox(TDrawFrame* parent, const std::string& name);

}  // namespace slm
