// TWinBevelTheme: the bevel painter of visual styles. While they are on, the default style is the
// single line, etched bevels take the list-view border's insets, and single-line bevels are drawn
// from strips cut once per size from the list-view border; otherwise (and where the theme cannot
// draw) the classic painter's drawing holds. Main thread only.
#pragma once

#include "toolkit/controls/kvThemedBevel.h"

namespace slm {

class TWinBevelTheme : public TBevelTheme {
 public:
  explicit TWinBevelTheme(TControlStyles* styles) : TBevelTheme(styles) {}
  uint8_t DefaultStyle() override;
  int32_t GetContentRect(uint8_t sides, uint8_t style, TRect& rect, const TPoint& size) override;
  void PrepareParams(TBevelParams& params) override;
  void Paint(TDrawSurface* surface, const TRect& clip, const TBevelParams& params) override;

 protected:
  ~TWinBevelTheme() override = default;
  // The box of the size inset by the list-view border on the flagged sides; false when the theme
  // cannot say.
  bool BorderContent(uint8_t sides, const TPoint& size, TRect& rect);
};

TBevelTheme* AllocWinBevelTheme(TControlStyles* styles);
// The themed bevel in the creation hook, with this painter for styles that have none.
void InstallThemedBevel();

}  // namespace slm
