#include "toolkit/controls/kvThemedButton.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/kvFocusHelper.h"
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

namespace {
constexpr uint16_t kSpaceKey = 32;
}  // namespace

TFrameButton* CreateThemedButton(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TThemedFrameButton>(frame, FindControlTheme<TButtonTheme>(s, ButtonThemeHook), s);
}

TThemedFrameButton::TThemedFrameButton(TDrawFrame* frame, TButtonTheme* theme, TControlStyles* styles)
    : TFrameButton(frame, styles), Theme(theme), Images(New<TThemedControlImages>()) {
  Images->OnRender = [this](const std::u16string& name, TPoint& offset, TImage*& image) {
    image = Theme->RenderState(name, TPoint{mWidth, mHeight}, offset);
  };
  Images->OnStartTimer = [this] { StartRefreshTimer(this); };
  Images->OnStopTimer = [this] { StopRefreshTimer(this); };
  Images->OnFadeDone = [this] { PulseDefault(); };
  FocusHelper = FocusHelperHook ? FocusHelperHook(this) : nullptr;
  if (FocusHelper) FocusHelper->AddHandler(kFocusCuesChanged, this);
  ReapplySize();
  Invalidate();
}

void TThemedFrameButton::Dispose() {
  if (!Released()) {
    if (FocusHelper) FocusHelper->RemoveHandler(kFocusCuesChanged, this);
    FocusHelper = nullptr;
    StopRefreshTimer(this);
    DetachImages(Images);
    ReleaseImageRef(HitImage);
  }
  TFrameButton::Dispose();
}

uint8_t TThemedFrameButton::StateBits() {
  uint8_t bits = 0;
  if (!IsEnabled()) bits |= kButtonDisabled;
  if (IsDefaultLook()) bits |= kButtonDefaulted;
  if (Focused() && (!FocusHelper || FocusHelper->CuesVisible())) bits |= kButtonFocused;
  if (Down || KeyDown || (MouseDown && MouseOver)) bits |= kButtonPressed;
  if (MouseOver || MouseDown) bits |= kButtonHot;
  return bits;
}

void TThemedFrameButton::Invalidate() {
  if (!Frame() || !Images) return;
  const uint8_t bits = StateBits();
  if (bits != ShownState || !mShown) {
    std::u16string name;
    Theme->GetStateName(bits, name);
    uint32_t ms = 0;
    if (!Theme->GetTransitionTime(ShownState, bits, ms)) ms = 0;
    mShown = true;
    Images->SetState(name, ms, false);
    ShownState = bits;
  }
  InvalidateRect(TRect{0, 0, mWidth, mHeight});
}

void TThemedFrameButton::PulseDefault() {
  const uint8_t shown = ShownState;
  if (shown != kButtonDefaulted && shown != (kButtonDefaulted | kButtonFocused)) return;
  uint32_t ms = 0;
  if (!Theme->GetTransitionTime(kButtonDefaulted, kButtonPulse, ms) || ms == 0) return;
  std::u16string name;
  Theme->GetStateName(static_cast<uint8_t>(kButtonPulse | (shown & kButtonFocused)), name);
  Images->SetState(name, ms, true);
}

void TThemedFrameButton::LayoutCaption() {
  if (!CaptionControl) {
    Baseline = -1;
    return;
  }
  TRect r;
  Theme->GetContentRect(StateBits(), TPoint{mWidth, mHeight}, r);
  CaptionControl->SetBounds(r);
  Baseline = CaptionControl->Baseline >= 0 ? CaptionControl->Baseline + r.Top : -1;
}

void TThemedFrameButton::InputChanged() {
  LayoutCaption();
  Invalidate();
}

void TThemedFrameButton::MouseEvent(TMouseData* mouse) {
  TFrameButton::MouseEvent(mouse);
  if (!IsEnabled()) return;
  const bool wasOver = MouseOver, wasDown = MouseDown;
  bool click = false;
  if (mouse->Kind == kMouseMove) {
    MouseOver = mouse->HitCode != 0;
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    MouseOver = mouse->HitCode != 0;
    if (MouseOver) {
      MouseDown = true;
      if (GetTabStop()) SetFocus();
    }
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && MouseDown) {
    MouseOver = mouse->HitCode != 0;
    MouseDown = false;
    click = MouseOver;
  }
  if (wasOver != MouseOver || wasDown != MouseDown) InputChanged();
  if (click) Click();
}

void TThemedFrameButton::MouseLeave() {
  TFrameButton::MouseLeave();
  if (!MouseOver) return;
  MouseOver = false;
  InputChanged();
}

void TThemedFrameButton::KeyEvent(TKeyboardData* key) {
  TFrameButton::KeyEvent(key);
  if (key->Handled || !IsEnabled() || key->Key != kSpaceKey) return;
  if (key->Kind == kKeyRecordDown) {
    key->Handled = true;
    if (!KeyDown) {
      KeyDown = true;
      InputChanged();
    }
  } else if (key->Kind == kKeyRecordUp && KeyDown) {
    key->Handled = true;
    KeyDown = false;
    InputChanged();
    Click();
  }
}

void TThemedFrameButton::FocusChanged() {
  TFrameButton::FocusChanged();
  if (!Focused() && (KeyDown || MouseDown)) {
    KeyDown = MouseDown = false;
    LayoutCaption();
  }
  Invalidate();
}

void TThemedFrameButton::EnabledChanged() {
  TFrameButton::EnabledChanged();
  NotifyFontChanged();
  InputChanged();
}

void TThemedFrameButton::DefaultChanged() { Invalidate(); }

void TThemedFrameButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameButton::HandleEvent(sender, code, param);
  // The focus helper fires with the root as sender.
  if (code == kFocusCuesChanged && FocusHelper && sender != CaptionControl && sender == TopControl()) Invalidate();
}

void TThemedFrameButton::RefreshTick() {
  TFrameButton::RefreshTick();
  if (Images) Images->Tick();
  Invalidate();
}

void TThemedFrameButton::Paint(TDrawSurface* surface) {
  TImage* image;
  TPoint offset;
  const bool shown = Images && Images->GetShown(image, offset);
  SLM_ASSERT(shown || mWidth <= 0 || mHeight <= 0, "TThemedFrameButton.Paint: no state image");
  if (shown) surface->DrawBitmap(image, TRect{0, 0, mWidth, mHeight}, offset.X, offset.Y);
}

int32_t TThemedFrameButton::PtInControl(int32_t x, int32_t y) {
  if (!mHitMade) {
    HitImage = Theme->RenderBackground(TPoint{mWidth, mHeight}, HitOffset);
    mHitMade = true;
  }
  if (!HitImage) return TFrameButton::PtInControl(x, y);
  return ImagePixelVisible(HitImage, x - HitOffset.X, y - HitOffset.Y) ? 1 : 0;
}

void TThemedFrameButton::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameButton::ConstrainSize(width, height);
  if (!Frame()) return;
  TPoint m;
  Theme->GetMinSize(Frame(), m);
  if (WidthFlags & kSizeFitCaption) width = Theme->AddHorzMargins(CaptionControl ? CaptionControl->GetPreferredWidth() : 0);
  if (WidthFlags & kSizeAtLeastMin) width = std::max(width, m.X);
  if (WidthFlags & kSizeAtMostMin) width = std::min(width, m.X);
  if (HeightFlags & kSizeFitCaption) {
    const int32_t content = std::max(width - Theme->AddHorzMargins(0), 0);
    height = Theme->AddVertMargins(CaptionControl ? CaptionControl->GetPreferredHeight(content) : 0);
  }
  if (HeightFlags & kSizeAtLeastMin) height = std::max(height, m.Y);
  if (HeightFlags & kSizeAtMostMin) height = std::min(height, m.Y);
}

int32_t TThemedFrameButton::GetPreferredWidth() {
  int32_t w = Theme->AddHorzMargins(CaptionControl ? CaptionControl->GetPreferredWidth() : 0);
  if (!Frame()) return w;
  TPoint m;
  Theme->GetMinSize(Frame(), m);
  if (WidthFlags & kSizeAtLeastMin) w = std::max(w, m.X);
  if (WidthFlags & kSizeAtMostMin) w = std::min(w, m.X);
  return w;
}

int32_t TThemedFrameButton::GetPreferredHeight(int32_t width) {
  TPoint m;
  if (Frame()) Theme->GetMinSize(Frame(), m);
  if ((HeightFlags & kSizeAtLeastMin) && (HeightFlags & kSizeAtMostMin)) return m.Y;
  const int32_t content = std::max(width - Theme->AddHorzMargins(0), 0);
  int32_t h = Theme->AddVertMargins(CaptionControl ? CaptionControl->GetPreferredHeight(content) : 0);
  if (HeightFlags & kSizeAtLeastMin) h = std::max(h, m.Y);
  if (HeightFlags & kSizeAtMostMin) h = std::min(h, m.Y);
  return h;
}

void TThemedFrameButton::AfterResize() {
  if (Images) Images->Reset();
  mShown = false;
  ReleaseImageRef(HitImage);
  mHitMade = false;
  LayoutCaption();
  TFrameButton::AfterResize();
}

void TThemedFrameButton::SettingsChanged() {
  if (Images) Images->Reset();
  mShown = false;
  ReapplySize();
  LayoutCaption();
  Invalidate();
}

void TThemedFrameButton::CaptionChanged() {
  TFrameButton::CaptionChanged();
  ReapplySize();
  LayoutCaption();
}

void TThemedFrameButton::SetWidthFlags(uint8_t flags) {
  TFrameButton::SetWidthFlags(flags);
  ReapplySize();
}

void TThemedFrameButton::SetHeightFlags(uint8_t flags) {
  TFrameButton::SetHeightFlags(flags);
  ReapplySize();
}

}  // namespace slm
