// TWin9xFrameScrollBarTheme: the classic scroll-bar look, drawn in the styles' system colours.
#pragma once
#include "toolkit/scrolling/kvThemedFrameScrollBar.h"

namespace slm {

class TDirectBitmap;

class TWin9xFrameScrollBarTheme : public TFrameScrollBarTheme {
 public:
  explicit TWin9xFrameScrollBarTheme(TControlStyles* styles) : TFrameScrollBarTheme(styles) {}
  TImage* RenderPart(const std::u16string& name, const TPoint& size, TPoint& offset) override;

 protected:
  ~TWin9xFrameScrollBarTheme() override = default;
};

// Raised: light and dark-shadow outer ring, highlight and shadow inner ring; pressed: shadow and
// face rings. The rest is face.
void DrawClassicFrame(TControlStyles* styles, TDirectBitmap* bitmap, bool pressed);

TFrameScrollBarTheme* AllocWin9xFrameScrollBarTheme(TControlStyles* styles);

}  // namespace slm
