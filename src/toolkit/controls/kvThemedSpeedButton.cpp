/*
 * Draws a flat button from images the theme renders by state name. Mouse, enabled and down changes
 * update the input fields, Flags folds them into one mask, and Invalidate compares it with what
 * was last shown, starting a fade when they differ. The image set starts and stops the refresh
 * timer itself, and each tick returns through Invalidate. Hit testing reads a part mask that is
 * made on first use and dropped on resize.
 */
#include "toolkit/controls/kvThemedSpeedButton.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedSpeedButtonTheme.h"

namespace slm {

TFrameSpeedButton* CreateThemedSpeedButton(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TThemedSpeedButton>(frame, FindControlTheme<TSpeedButtonTheme>(s, SpeedButtonThemeHook), s);
}

TThemedSpeedButton::TThemedSpeedButton(TDrawFrame* frame, TSpeedButtonTheme* theme, TControlStyles* styles)
    : TFrameSpeedButton(frame, styles), Theme(theme), Images(New<TThemedControlImages>()) {
  // The callbacks are set before the first Invalidate, which already asks for a state. The size is
  // read when a picture is rendered, not captured here, which is why AfterResize has to reset the
  // images.
  Images->OnRender = [this](const std::u16string& name, TPoint& offset, TImage*& image) {
    image = Theme->RenderState(name, TPoint{mWidth, mHeight}, offset);
  };
  Images->OnStartTimer = [this] { StartRefreshTimer(this); };
  Images->OnStopTimer = [this] { StopRefreshTimer(this); };
  Images->OnFadeDone = [] {};
  ReapplySize();
  Invalidate();
}

void TThemedSpeedButton::Dispose() {
  if (!Released()) {
    // The timer stops first, because its ticks use Images.
    StopRefreshTimer(this);
    DetachImages(Images);
    ReleaseImageRef(PartMask);
  }
  TFrameSpeedButton::Dispose();
}

TFrameCaption* TThemedSpeedButton::CaptionControl() {
  if (!Caption) {
    TDrawFrame* frame = CreateChildFrame();
    // Caption stays null when no frame can be had, so a later call tries again.
    if (!frame) return nullptr;
    // Speed-button captions keep their ampersands.
    Caption = AllocFrameCaption(frame);
    Caption->SetAlignment(kCaptionAlignCentre);
    Caption->Events()->AddHandlers({kCtlDestroying, kCtlChange, kCtlChildAdded, kCtlChildRemoved}, this);
    LayoutCaption();
  }
  return Caption;
}

void TThemedSpeedButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameSpeedButton::HandleEvent(sender, code, param);
  if (!Caption || sender != Caption) return;
  if (code == kCtlDestroying) {
    Caption = nullptr;
  } else if (code == kCtlChange || code == kCtlChildAdded || code == kCtlChildRemoved) {
    ReapplySize();
    // The content rectangle depends on the control's size, so the caption is placed after the size
    // has been settled.
    LayoutCaption();
  }
}

uint8_t TThemedSpeedButton::Flags() {
  uint8_t flags = 0;
  if (!IsEnabled()) flags |= kSpeedDisabled;
  // A press dragged off the button (Pressed set, Hot 0) gives only the hot look; back over it, the
  // hot and pressed bits are both set. Down is added independently of the mouse.
  if (Pressed || Hot) flags |= kSpeedHot;
  if (Pressed && Hot) flags |= kSpeedHot | kSpeedPressed;
  if (Down) flags |= kSpeedDown;
  return flags;
}

void TThemedSpeedButton::Invalidate() {
  if (!Frame() || !Images) return;
  const uint8_t flags = Flags();
  // mShown is false after a resize or a settings change, which forces a new state request even
  // though the flags are the same.
  if (flags != ShownFlags || !mShown || Down != ShownDown) {
    std::u16string name;
    Theme->GetStateName(PartKind(), flags, name, Down);
    uint32_t ms = 0;
    if (!Theme->GetTransitionTime(PartKind(), ShownFlags, flags, ShownDown, Down, ms)) ms = 0;
    mShown = true;
    Images->SetState(name, ms, false);
    ShownFlags = flags;
    ShownDown = Down;
  }
  InvalidateRect(TRect{0, 0, mWidth, mHeight});
}

void TThemedSpeedButton::LayoutCaption() {
  if (!Caption) {
    Baseline = -1;
    return;
  }
  TRect r;
  Theme->GetContentRect(PartKind(), Flags(), r, TPoint{mWidth, mHeight});
  Caption->SetBounds(r);
  // The caption's baseline counts from its own top, so the offset of the content rectangle is
  // added: 11 in a rectangle starting at 3 gives 14. A negative value means no baseline and stays
  // -1.
  Baseline = Caption->Baseline >= 0 ? Caption->Baseline + r.Top : -1;
}

void TThemedSpeedButton::InputChanged() {
  // The content rectangle is asked for with the current flags, so the caption may move with the
  // state and is placed before the repaint.
  LayoutCaption();
  Invalidate();
}

void TThemedSpeedButton::MouseEvent(TMouseData* mouse) {
  TFrameSpeedButton::MouseEvent(mouse);
  if (!IsEnabled()) return;
  const int32_t wasHot = Hot;
  const bool wasPressed = Pressed;
  bool click = false;
  if (mouse->Kind == kMouseMove) {
    Hot = mouse->HitCode;
  } else if (mouse->Kind == kMouseDown) {
    Hot = mouse->HitCode;
    // The drop-down part acts on the press and leaves Pressed alone, so the release that follows
    // does not count as a click.
    if (mouse->Button == kButtonLeft && DropDown && Hot == kSpeedPartDropDown) {
      DropDownClick();
    } else if (mouse->Button == kButtonLeft && Hot) {
      Pressed = true;
    }
  } else if (mouse->Kind == kMouseUp) {
    Hot = mouse->HitCode;
    // A click needs a left press that is still held and a left release over some part. Releasing
    // outside, or releasing another button, cancels the press.
    if (mouse->Button != kButtonLeft || !Hot) {
      Pressed = false;
    } else if (Pressed) {
      Pressed = false;
      click = true;
    }
  }
  // The released look is requested before ButtonClick runs, and no member is used after that call.
  if (wasHot != Hot || wasPressed != Pressed) InputChanged();
  if (click) ButtonClick();
}

void TThemedSpeedButton::MouseLeave() {
  TFrameSpeedButton::MouseLeave();
  if (!Hot && !Pressed) return;
  Hot = 0;
  // Leaving drops the press too, so coming back with the button still held no longer leads to a
  // click.
  Pressed = false;
  InputChanged();
}

void TThemedSpeedButton::FocusChanged() {
  TFrameSpeedButton::FocusChanged();
  if (!Focused() && Pressed) {
    Pressed = false;
    InputChanged();
  }
}

void TThemedSpeedButton::EnabledChanged() {
  TFrameSpeedButton::EnabledChanged();
  NotifyFontChanged();
  InputChanged();
}

void TThemedSpeedButton::DownChanged() {
  TFrameSpeedButton::DownChanged();
  InputChanged();
}

void TThemedSpeedButton::RefreshTick() {
  TFrameSpeedButton::RefreshTick();
  if (Images) Images->Tick();
  Invalidate();
}

void TThemedSpeedButton::Paint(TDrawSurface* surface) {
  TImage* image;
  TPoint offset;
  const bool shown = Images && Images->GetShown(image, offset);
  // A missing image is accepted only when the control has no area to draw.
  SLM_ASSERT(shown || mWidth <= 0 || mHeight <= 0, "TThemedSpeedButton.Paint: no state image");
  if (shown) surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, offset.X, offset.Y);
}

int32_t TThemedSpeedButton::PtInControl(int32_t x, int32_t y) {
  // mMaskMade also remembers a null answer, so a theme without a mask is not asked again on each
  // hit test.
  if (!mMaskMade) {
    PartMask = Theme->RenderPartMask(PartKind(), TPoint{mWidth, mHeight}, PartMaskOffset);
    mMaskMade = true;
  }
  if (!PartMask) return TFrameSpeedButton::PtInControl(x, y);
  // With a mask offset of (2, 2), the point (10, 5) reads mask pixel (8, 3). Points beyond the
  // mask belong to no part.
  const int32_t mx = x - PartMaskOffset.X, my = y - PartMaskOffset.Y;
  if (mx < 0 || my < 0 || mx >= PartMask->Width() || my >= PartMask->Height()) return 0;
  uint32_t pixel = 0;
  GetImageDirectBitmap(PartMask)->GetPixels32(&pixel, 1, 0, mx, my, 1);
  // The mask's low byte is the hit code itself, with the same values as Hot.
  return static_cast<int32_t>(pixel & 0xFF);
}

void TThemedSpeedButton::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameSpeedButton::ConstrainSize(width, height);
  if (FixedSize || !Frame()) return;
  TPoint m;
  Theme->GetMinSize(PartKind(), Frame(), m);
  TControlStyles* s = Styles;
  // Halves round to the even number in the default rounding mode: 15 at a scale of 1.5 is 22.5 and
  // gives 22, while 21 is 31.5 and gives 32.
  const int32_t minW = static_cast<int32_t>(std::nearbyint(m.X * s->ScaleX));
  const int32_t minH = static_cast<int32_t>(std::nearbyint(m.Y * s->ScaleY));
  TPoint size;
  if (AutoWidth && Caption) {
    Theme->AddMargins(PartKind(), TPoint{Caption->GetPreferredWidth(), 0}, size);
    width = size.X;
  }
  if (AutoHeight && Caption) {
    // The height is measured after the width, because the caption gets only what the margins and
    // the drop-down part leave. The lower limit of 0 covers a button narrower than those.
    const int32_t content = std::max(width - 2 * Theme->MarginX() - (PartKind() ? kSpeedDropDownWidth : 0), 0);
    Theme->AddMargins(PartKind(), TPoint{0, Caption->GetPreferredHeight(content)}, size);
    height = size.Y;
  }
  // The minimum comes last, so it also holds for sizes taken from a short caption.
  width = std::max(width, minW);
  height = std::max(height, minH);
}

void TThemedSpeedButton::AfterResize() {
  // The state images and the mask were rendered for the old size, so both are dropped before
  // anything is laid out or drawn again.
  if (Images) Images->Reset();
  mShown = false;
  ReleaseImageRef(PartMask);
  mMaskMade = false;
  LayoutCaption();
  TFrameSpeedButton::AfterResize();
}

void TThemedSpeedButton::SettingsChanged() {
  // The images are reset here as well, since new settings can change the look while the size stays
  // the same.
  if (Images) Images->Reset();
  mShown = false;
  ReapplySize();
  LayoutCaption();
  Invalidate();
}

}  // namespace slm
