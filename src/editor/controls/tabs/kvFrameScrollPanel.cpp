/*
 * Scrolls one content container by moving it up and down inside the panel and clipping it to the
 * panel's height. The container fits itself to its children, and its resize and move events make
 * the panel renew the bar, the content's position and the clip. The bar holds the scroll state as
 * fractions: wheel, page clicks and drags write to it, and its change event makes the panel turn
 * the position into pixels. While the panel writes layout values to the bar it unhooks that event,
 * so the two directions do not feed each other. Container, bar and thumb are made on first need.
 */
#include "editor/controls/tabs/kvFrameScrollPanel.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxRounding.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

constexpr int32_t kBarWidth = 10;
// Taken off the content's width once, when the container is made; Relayout then takes off the
// bar's full width instead.
constexpr int32_t kContentWidthGap = 5;
constexpr int32_t kFadeMs = 300;
constexpr uint32_t kNormalThumbAlpha = 64;
constexpr double kWheelPageShare = 0.1;

}  // namespace

// --- container -----------------------------------------------------------------------------------

void TFrameContainer::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize || code == kCtlAfterMove || code == kCtlDestroying) FitToChildren();
  TFrameControl::HandleEvent(sender, code, param);
}

// A new child has no size yet: the container keeps its size until the child takes one.
void TFrameContainer::ChildAdded(TFrameControl* child) {
  child->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove, kCtlDestroying}, this);
  TFrameControl::ChildAdded(child);
}

void TFrameContainer::ChildRemoved(TFrameControl* child) {
  // Detached first, so later events of the leaving child no longer resize this container.
  child->Events()->DetachHandler(this);
  TFrameControl::ChildRemoved(child);
  FitToChildren();
}

// Children with empty bounds are skipped, and without any other child the container shrinks to 0 x
// 0. Children at (0, 0, 100, 30) and (0, 30, 100, 70) give 100 x 70.
void TFrameContainer::FitToChildren() {
  TRect all{};
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling()) {
    const TRect bounds = c->BoundsRect();
    if (!IsEmptyRect(bounds)) all = UniteRects(all, bounds);
  }
  SetSize(all.Right - all.Left, all.Bottom - all.Top);
}

// --- bar -----------------------------------------------------------------------------------------

void TFrameVTabScrollBar::SetPageAndPosition(double page, double position) {
  // The negated test also catches NaN, which a plain check for below 0 or above 1 would let
  // through.
  if (!(page >= 0 && page <= 1)) {
    page = 1;
    position = 0;
  }
  mPage = page;
  mPosition = std::clamp(position, 0.0, 1.0);
  // Fires even when both values are unchanged, so a listener that writes back to the bar must
  // unhook itself first, as UpdateScrollBar does.
  Change(nullptr);
}

void TFrameVTabScrollBar::SetPageStep(double step) { mPageStep = std::clamp(step, 0.0, 1.0); }

// --- thumb ---------------------------------------------------------------------------------------

TVerticalScroll::TVerticalScroll(TDrawFrame* frame) : TFrameControl(frame) {
  if (TFrameControl* bar = Parent()) {
    bar->Events()->AddHandlers({kCtlChange, kCtlAfterResize}, this);
    SetSize(bar->Width(), bar->Height());
  }
}

TFrameVTabScrollBar* TVerticalScroll::Bar() const { return dynamic_cast<TFrameVTabScrollBar*>(Parent()); }

void TVerticalScroll::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == Parent()) {
    if (code == kCtlChange) Invalidate();
    else if (code == kCtlAfterResize) SetSize(Parent()->Width(), Parent()->Height());
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// The page sets the thumb's height and the position shares out the track that is left. With a
// height of 200, page 0.25 and position 0.5 the thumb is 50 tall and starts at 150 x 0.5 = 75.
// Without a bar as parent it fills the control.
TRect TVerticalScroll::ThumbRect() {
  TFrameVTabScrollBar* bar = Bar();
  const double page = bar ? bar->Page() : 1;
  const double position = bar ? bar->Position() : 0;
  const int32_t d = RoundHalfEven(mHeight * page);
  const int32_t top = RoundHalfEven((mHeight - d) * position);
  return TRect{0, top, mWidth, top + d};
}

void TVerticalScroll::MouseEvent(TMouseData* mouse) {
  TFrameVTabScrollBar* bar = Bar();
  TPoint at;
  ScreenToControl(this, mouse->ScreenPt, at);
  if (bar) {
    const TRect thumb = ThumbRect();
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
      if (at.Y < thumb.Top) {
        bar->SetPageAndPosition(bar->Page(), bar->Position() - bar->PageStep());
      } else if (at.Y >= thumb.Bottom) {
        bar->SetPageAndPosition(bar->Page(), bar->Position() + bar->PageStep());
      } else {
        // Moves are measured from this fixed start and not from the previous move, so rounding
        // does not add up during a drag.
        mDragStart = at;
        mDragPosition = bar->Position();
        mDragging = true;
      }
    } else if (mouse->Kind == kMouseDown) {
      // Another button gives the drag up where it started.
      mDragging = false;
      bar->SetPageAndPosition(bar->Page(), mDragPosition);
    } else if (mouse->Kind == kMouseUp) {
      mDragging = false;
    } else if (mouse->Kind == kMouseMove && mDragging) {
      // The pixels the thumb can travel: with height 200 and a thumb of 50, moving the mouse by 30
      // adds 30 / 150 = 0.2 to the position. A thumb that fills the bar leaves 0, which must not
      // be divided by.
      const int32_t track = mHeight - (thumb.Bottom - thumb.Top);
      if (track > 0) bar->SetPageAndPosition(bar->Page(), mDragPosition + double(at.Y - mDragStart.Y) / track);
    }
  }
  SetHover(true);
  TFrameControl::MouseEvent(mouse);
}

void TVerticalScroll::MouseLeave() {
  SetHover(false);
  TFrameControl::MouseLeave();
}

int32_t TVerticalScroll::FadeElapsed() const {
  // The unsigned difference stays right when the tick counter wraps round.
  const int32_t elapsed = static_cast<int32_t>(GetTickMs() - mFadeStart);
  return std::clamp(elapsed, 0, kFadeMs);
}

// Reversing a fade swaps its two end colours and mirrors its elapsed time, so the colour does not
// jump: 100 ms into the fade the elapsed time becomes 200, and two thirds of the way back is the
// same colour as one third of the way out.
void TVerticalScroll::SetHover(bool hover) {
  if (hover == mHover) return;
  mHover = hover;
  Invalidate();
  if (mFading) {
    // The fade turns back from where it is and takes as long back as it ran.
    mFadeStart = GetTickMs() - static_cast<uint32_t>(kFadeMs - FadeElapsed());
  } else {
    mFading = true;
    mFadeStart = GetTickMs();
    StartRefreshTimer(this);
  }
}

TArgbColor TVerticalScroll::CurrentColor() {
  if (!mFading) return mHover ? HoverColor : NormalColor;
  const double t = FadeElapsed() / double(kFadeMs);
  const TArgbColor from = mHover ? NormalColor : HoverColor;
  const TArgbColor to = mHover ? HoverColor : NormalColor;
  TArgbColor colour = 0;
  // Blends the four bytes separately, alpha included. The difference is signed because a channel
  // may fall: from 160 to 64 at t = 0.5 gives 160 - 48 = 112.
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF);
    const int32_t b = static_cast<int32_t>((to >> shift) & 0xFF);
    colour |= static_cast<TArgbColor>(a + RoundHalfEven(t * (b - a))) << shift;
  }
  return colour;
}

void TVerticalScroll::Paint(TDrawSurface* surface) {
  // The fade ends here and not in the tick, so the timer runs until a paint has shown the final
  // colour, which CurrentColor returns once mFading is false.
  if (mFading && static_cast<int32_t>(GetTickMs() - mFadeStart) >= kFadeMs) {
    mFading = false;
    StopRefreshTimer(this);
  }
  surface->FillRect(ThumbRect(), CurrentColor());
}

void TVerticalScroll::RefreshTick() {
  Invalidate();
  TFrameControl::RefreshTick();
}

// --- panel ---------------------------------------------------------------------------------------

void TFrameScrollPanel::Dispose() {
  if (!Released()) {
    if (mOwnsPicture) ReleaseImageRef(mPicture);
    mPicture = nullptr;
  }
  TFrameControl::Dispose();
}

// Children freed by the tree (DestroyChildren) are made again when next needed.
void TFrameScrollPanel::ChildRemoved(TFrameControl* child) {
  if (child == mContent) mContent = nullptr;
  if (child == mBar) {
    mBar = nullptr;
    // The thumb is a child of the bar and goes with it.
    mThumb = nullptr;
  }
  TFrameControl::ChildRemoved(child);
}

// Children made through the panel land in the container and scroll with it. The panel calls the
// base version for the container and the bar, which must stay outside the scrolled content.
TDrawFrame* TFrameScrollPanel::CreateChildFrame() {
  if (!mContent) {
    TDrawFrame* frame = TFrameControl::CreateChildFrame();
    if (!frame) return nullptr;
    mContent = New<TFrameContainer>(frame);
    mContent->SetBounds(TRect{0, 0, mWidth - Scale(kContentWidthGap), 0});
    mContent->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, this);
  }
  return mContent->CreateChildFrame();
}

void TFrameScrollPanel::SetColor(TArgbColor colour) {
  mColor = colour;
  Invalidate();
}

void TFrameScrollPanel::SetPicture(TImage* picture, bool owns) {
  // Passing the picture already held releases nothing and only changes who owns it.
  if (picture != mPicture) {
    if (mOwnsPicture) ReleaseImageRef(mPicture);
    mPicture = picture;
  }
  mOwnsPicture = owns;
  Invalidate();
}

int32_t TFrameScrollPanel::GetScaledMargin() { return Scale(kBarWidth); }

// Content exactly as tall as the panel does not scroll, so wherever this is true the difference of
// the two heights is a divisor above zero.
bool TFrameScrollPanel::NeedsScroll() const { return mContent && mContent->Height() > mHeight; }

void TFrameScrollPanel::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
}

// When the panel grows at the end of the content, the content follows its lower edge: 400 pixels
// at top -100 in a panel grown from 300 to 350 end at 300, so they move down by 50 to top -50.
void TFrameScrollPanel::Relayout() {
  if (!mContent) return;
  mContent->SetSize(mWidth - GetScaledMargin(), mContent->Height());
  TRect content = mContent->BoundsRect();
  if (NeedsScroll()) {
    // No empty room below the content.
    if (content.Bottom < mHeight) mContent->SetPosition(content.Left, content.Top + mHeight - content.Bottom);
  } else {
    mContent->SetPosition(0, 0);
  }
  UpdateScrollBar();
  UpdateClip();
}

// The bar is made the first time the content is too tall; after that it is disabled and hidden,
// not freed, when everything fits.
void TFrameScrollPanel::UpdateScrollBar() {
  if (mHeight <= 0 || !mContent) return;
  if (!mBar) {
    if (!NeedsScroll()) return;
    mBar = New<TFrameVTabScrollBar>(TFrameControl::CreateChildFrame());
    mThumb = New<TVerticalScroll>(mBar->CreateChildFrame());
    const TArgbColor shadow = GetStyles()->ShadowColor;
    mThumb->HoverColor = shadow;
    // Keeps the shadow's red, green and blue and replaces its alpha, so hovering changes the
    // opacity but not the hue.
    mThumb->NormalColor = (shadow & 0x00FFFFFFu) | (kNormalThumbAlpha << 24);
    mBar->Events()->AddHandler(kCtlChange, this);
    ApplyScrollPosition();
  }
  // Unhooked until the end of the method, since the writes below would otherwise move the content
  // through ApplyScrollPosition. A return in between would leave the bar unable to scroll the
  // content.
  mBar->Events()->RemoveHandler(kCtlChange, this);
  const TRect content = mContent->BoundsRect();
  mBar->SetBounds(TRect{content.Right, 0, content.Right + Scale(kBarWidth), mHeight});
  const bool needed = NeedsScroll();
  mBar->SetEnabled(needed);
  mBar->SetVisible(needed);
  if (needed) {
    // For a panel of 100 and content of 400 at top -150 the page is 0.25 and the position 150 /
    // 300 = 0.5. The page step is 0.25 / 0.75, a third of the 300 pixel range, which is one panel
    // height; for pages above one half the bar clamps it to 1.
    const double page = double(mHeight) / mContent->Height();
    mBar->SetPageAndPosition(page, -double(content.Top) / (mContent->Height() - mHeight));
    mBar->SetPageStep(page / (1 - page));
  } else {
    mBar->SetPageAndPosition(1, 0);
  }
  mBar->Events()->AddHandler(kCtlChange, this);
}

void TFrameScrollPanel::ApplyScrollPosition() {
  if (!mContent || !mBar) return;
  TPoint at;
  mContent->GetPosition(at);
  mContent->SetPosition(at.X, -RoundHalfEven((mContent->Height() - mHeight) * mBar->Position()));
  UpdateClip();
}

// The clip is in the content's own coordinates, so it has to be renewed after each move: at top
// -150 in a panel of 100 it covers rows 150 to 250.
void TFrameScrollPanel::UpdateClip() {
  if (!mContent || !mContent->Frame()) return;
  const TRect c = mContent->BoundsRect();
  mContent->Frame()->SetClipRect(TRect{-c.Left, -c.Top, c.Right - c.Left - c.Left, mHeight - c.Top});
  mContent->Frame()->SetClipped(true);
}

void TFrameScrollPanel::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The extra nil tests keep an event without a sender from matching a bar or container that does
  // not exist.
  if (sender == mBar && mBar && code == kCtlChange) {
    ApplyScrollPosition();
  } else if (sender == mContent && mContent) {
    if (code == kCtlAfterResize) {
      // The bar must first take its position from the content's present top. If content of 400 at
      // top -150 in a panel of 100 grows to 700, the position becomes 150 / 600 = 0.25 and the
      // view stays; applying the old 0.5 first would jump to -300.
      UpdateScrollBar();
      ApplyScrollPosition();
      UpdateClip();
    } else if (code == kCtlAfterMove) {
      UpdateClip();
    }
  } else if (code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse && mouse->Kind == kMouseWheel) HandleWheel(mouse);
  }
  TFrameControl::HandleEvent(sender, code, param);
}

bool TFrameScrollPanel::HandleWheel(TMouseData* mouse) {
  if (!mBar || !mBar->IsEnabled() || !mContent || !mouse) return false;
  TPoint at;
  ScreenToControl(this, mouse->ScreenPt, at);
  if (!PtInControl(at.X, at.Y)) return false;
  // A fixed step is turned into a share of the scroll range: 30 pixels in a range of 300 are 0.1.
  // The size of the wheel movement is ignored, and a step count of 0 scrolls down.
  const double step =
      mWheelStep > 0 ? double(mWheelStep) / (mContent->Height() - mHeight) : mBar->PageStep() * kWheelPageShare;
  const double position = mouse->WheelSteps <= 0 ? mBar->Position() + step : mBar->Position() - step;
  mBar->SetPageAndPosition(mBar->Page(), position);
  return true;
}

// Moves by the least amount that helps: in a panel of 100, a rectangle at rows 120 to 140 pulls
// the content up by 40. One that starts above the panel is aligned by its top, even if it also
// ends below.
void TFrameScrollPanel::ScrollIntoView(const TRect& rect) {
  if (!NeedsScroll()) return;
  TPoint origin;
  ClientToScreen(0, 0, origin);
  const TRect r = OffsetRectBy(rect, -origin.X, -origin.Y);
  const TRect content = mContent->BoundsRect();
  if (PtInControl(r.Left, r.Top) && r.Right <= content.Right - content.Left && r.Bottom <= mHeight) return;
  int32_t top = content.Top;
  if (r.Top < 0) top -= r.Top;
  else if (r.Bottom > mHeight) top -= r.Bottom - mHeight;
  mContent->SetPosition(content.Left, top);
  // The bar is still hooked here, so its change event places the content once more from the
  // clamped position and corrects a top beyond either end.
  if (mBar) mBar->SetPageAndPosition(mBar->Page(), -double(top) / (mContent->Height() - mHeight));
}

void TFrameScrollPanel::Paint(TDrawSurface* surface) {
  surface->FillRect(TRect{0, 0, mWidth, mHeight}, mColor);
  if (mPicture) surface->DrawBitmap(mPicture, TRect{0, 0, mPicture->Width(), mHeight}, 0, 0);
}

TFrameScrollPanel* CreateFrameScrollPanel(TDrawFrame* frame) { return New<TFrameScrollPanel>(frame); }

}  // namespace slm
