// TThemedFrameProgressBar: the progress bar the toolkit builds; its drawer (from the styles'
// progress painter) owns the image, the glide and the marquee.
#pragma once
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

class TProgressBarDrawer;
class TProgressBarTheme;

class TThemedFrameProgressBar : public TFrameProgressBar {
 public:
  TThemedFrameProgressBar(TDrawFrame* frame, TProgressBarTheme* theme, TControlStyles* styles);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void AfterResize() override;
  void PositionChanged() override;
  void MarqueeChanged() override;
  void KindChanged() override;

  TProgressBarTheme* Theme;
  TProgressBarDrawer* Drawer = nullptr;

 protected:
  ~TThemedFrameProgressBar() override = default;
};

TFrameProgressBar* CreateThemedProgressBar(TDrawFrame* frame, TControlStyles* styles);

}  // namespace slm
