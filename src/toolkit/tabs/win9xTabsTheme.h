// TWin9xTabsTheme: the classic tab painter: raised tabs with rounded top corners, a raised pane
// and square scroll arrows, in the styles' system colours. Tabs below the pages are drawn upside
// down. Main thread only.
#pragma once

#include "toolkit/tabs/kvThemedTabControl.h"

namespace slm {

class TDirectBitmap;

class TWin9xTabsTheme : public TFrameTabControlTheme {
 public:
  explicit TWin9xTabsTheme(TControlStyles* styles) : TFrameTabControlTheme(styles) {}
  int32_t TabHeight(TDrawFrame* frame) override;
  void TabTextRect(const TPoint& buttonSize, TRect& rect) override;
  void SelectedCaptionShift(uint8_t state, int32_t& dx, int32_t& dy) override;
  void PageRect(TDrawFrame* frame, const TPoint& size, uint8_t position, TRect& rect) override;
  void ArrowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, int32_t which) override;
  void RowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, bool arrows) override;
  int32_t TabWidthFor(int32_t textWidth) override;
  void StateName(uint8_t bits, uint8_t position, std::u16string& name) override;
  TImage* RenderBackground(const std::u16string& name, int32_t rowHeight, TPoint& offset, const TPoint& size) override;
  TImage* RenderArrow(const std::u16string& name, int32_t which, TPoint& offset, const TPoint& size) override;
  TImage* RenderTab(const std::u16string& name, uint8_t edgeState, TPoint& offset, const TPoint& size,
                    uint8_t cutFlags) override;

 protected:
  ~TWin9xTabsTheme() override = default;
};

// Tab state names: "b" below the pages, "s" selected or pressed, "h" hot.
bool TabNameBelow(const std::u16string& name);
bool TabNameSelected(const std::u16string& name);
bool TabNameHot(const std::u16string& name);

TFrameTabControlTheme* AllocWin9xTabsTheme(TControlStyles* styles);

}  // namespace slm
