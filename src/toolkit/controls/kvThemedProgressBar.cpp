/*
 * Keeps a progress bar's picture in a drawer made from the theme. Changes of position, marquee and
 * colour kind are passed to the drawer, and painting copies whatever image it holds at that
 * moment. The drawer reports back through OnChange, which invalidates the control, so the frames
 * of a running animation reach the screen.
 */
#include "toolkit/controls/kvThemedProgressBar.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedProgressBarStdTheme.h"

namespace slm {

TFrameProgressBar* CreateThemedProgressBar(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TThemedFrameProgressBar>(frame, FindControlTheme<TProgressBarTheme>(s, AllocProgressBarTheme), s);
}

TThemedFrameProgressBar::TThemedFrameProgressBar(TDrawFrame* frame, TProgressBarTheme* theme, TControlStyles* styles)
    : TFrameProgressBar(frame, styles), Theme(theme), Drawer(CreateProgressDrawer(theme)) {
  Drawer->OnChange = [this] { Invalidate(); };
  SetSize(mWidth, mHeight);
}

void TThemedFrameProgressBar::Dispose() {
  if (!Released() && Drawer) {
    // The callback holds a bare pointer to this control, so it is cleared before the reference
    // goes; a drawer still held elsewhere could otherwise call into a dead control.
    Drawer->OnChange = nullptr;
    ReleaseRef(Drawer);
  }
  TFrameProgressBar::Dispose();
}

void TThemedFrameProgressBar::AfterResize() {
  if (Drawer) Drawer->SetSize(TPoint{mWidth, mHeight});
  TFrameProgressBar::AfterResize();
}

void TThemedFrameProgressBar::Paint(TDrawSurface* surface) {
  if (TImage* image = Drawer ? Drawer->GetImage() : nullptr) surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, 0, 0);
}

void TThemedFrameProgressBar::PositionChanged() {
  TFrameProgressBar::PositionChanged();
  bool jumped = false;
  Drawer->SetPosition(Reverse, jumped, Position);
  // A glide invalidates through the drawer's ticks.
  if (jumped) Invalidate();
}

void TThemedFrameProgressBar::MarqueeChanged() {
  if (!Marquee) {
    // Sending the position again is what takes the drawer out of the marquee.
    PositionChanged();
    return;
  }
  Drawer->StartMarquee(Reverse);
  Invalidate();
}

void TThemedFrameProgressBar::KindChanged() {
  SLM_ASSERT(Kind < kProgressKindCount, "TThemedFrameProgressBar: unknown colour kind");
  // If execution goes on after the assertion, an unknown kind falls back to kind 0.
  Drawer->SetKind(Kind < kProgressKindCount ? Kind : 0);
  Invalidate();
}

}  // namespace slm
