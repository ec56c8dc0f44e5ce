// TWinXPTabsTheme: the tab painter of visual styles ("tab" and "spin" classes). Every operation
// takes the classic rule while visual styles are off, and an image the theme cannot draw comes
// from the classic painter. Main thread only.
#pragma once

#include "toolkit/tabs/win9xTabsTheme.h"

namespace slm {

class TWinXPTabsTheme : public TWin9xTabsTheme {
 public:
  explicit TWinXPTabsTheme(TControlStyles* styles) : TWin9xTabsTheme(styles) {}
  bool TouchesEdge(const TRect& tab, const TRect& row, bool arrows) override;
  int32_t TabHeight(TDrawFrame* frame) override;
  void TabTextRect(const TPoint& buttonSize, TRect& rect) override;
  void PageRect(TDrawFrame* frame, const TPoint& size, uint8_t position, TRect& rect) override;
  void ArrowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, int32_t which) override;
  void RowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, bool arrows) override;
  void RowInsets(int32_t& left, int32_t& right) override;
  uint8_t LoneEdgeState(uint8_t alignment) override;
  TImage* RenderBackground(const std::u16string& name, int32_t rowHeight, TPoint& offset, const TPoint& size) override;
  TImage* RenderArrow(const std::u16string& name, int32_t which, TPoint& offset, const TPoint& size) override;
  TImage* RenderTab(const std::u16string& name, uint8_t edgeState, TPoint& offset, const TPoint& size,
                    uint8_t cutFlags) override;

 protected:
  ~TWinXPTabsTheme() override = default;
};

TFrameTabControlTheme* AllocWinXPTabsTheme(TControlStyles* styles);

}  // namespace slm
