// The page control without its look: TFrameTabControl holds pages (TFramePage), one of them active,
// each with a tab in a row along the pages. The themed unit fills the creation hook at start-up;
// until then CreateFrameTabControl answers nil. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;

// Tab positions.
constexpr uint8_t kTabsTop = 0;
constexpr uint8_t kTabsBottom = 1;
// Layout modes.
constexpr uint8_t kTabLayoutScroll = 0;
constexpr uint8_t kTabLayoutStretch = 1;
// Alignments of the tab row.
constexpr uint8_t kTabAlignLeft = 0;
constexpr uint8_t kTabAlignCentre = 1;
constexpr uint8_t kTabAlignRight = 2;
// AutoSize bits.
constexpr uint8_t kTabAutoWidth = 1;
constexpr uint8_t kTabAutoHeight = 2;

// A page: never hit itself, its children are.
class TFramePage : public TFrameControl {
 public:
  explicit TFramePage(TDrawFrame* frame) : TFrameControl(frame) {}
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  virtual TFrameControl* TabButton() = 0;
  virtual TFrameCaption* TabCaption() = 0;
  virtual bool IsTabVisible() = 0;
  virtual void SetTabVisible(bool visible) = 0;

 protected:
  ~TFramePage() override = default;
};

class TFrameTabControl : public TFrameControl {
 public:
  explicit TFrameTabControl(TDrawFrame* frame) : TFrameControl(frame) {}
  virtual TFramePage* GetPage(int32_t index) = 0;
  virtual int32_t PageCount() = 0;
  virtual void SetTabPosition(uint8_t position) = 0;
  virtual uint8_t GetTabPosition() = 0;
  // No relayout.
  virtual void SetAlignment(uint8_t value) = 0;
  virtual uint8_t GetAlignment() = 0;
  virtual TFramePage* ActivePage() = 0;
  virtual void SetActivePage(TFramePage* page) = 0;
  virtual uint8_t GetLayoutMode() = 0;
  virtual void SetLayoutMode(uint8_t mode) = 0;
  virtual int32_t GetTabWidth() = 0;
  // Pixels; 0 gives each tab its preferred width.
  virtual void SetTabWidth(int32_t width) = 0;
  virtual uint8_t GetAutoSize() = 0;
  virtual void SetAutoSize(uint8_t bits) = 0;
  // The page shown under every page.
  virtual TFramePage* CommonPage() = 0;
  virtual TFramePage* AddPage() = 0;

  bool FocusPageOnSelect = false;

 protected:
  ~TFrameTabControl() override = default;
};

using TAllocFrameTabControlHook = TFrameTabControl* (*)(TDrawFrame* frame, TControlStyles* styles);
extern TAllocFrameTabControlHook AllocFrameTabControl;
// A tab control from the hook; nil while there is none.
TFrameTabControl* CreateFrameTabControl(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
