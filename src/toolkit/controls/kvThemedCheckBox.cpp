#include "toolkit/controls/kvThemedCheckBox.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "toolkit/frames/kvFocusHelper.h"
#include "toolkit/painters/kvThemedCheckBoxTheme.h"

namespace slm {

TFrameCheckBox* CreateThemedCheckBox(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TThemedFrameCheckBox>(frame, FindControlTheme<TCheckBoxTheme>(s, CheckBoxThemeHook), s);
}

bool TrackBoxMouse(TBoxMouseState& state, TMouseData* mouse, bool& changed, const std::function<void()>& focus) {
  const TBoxMouseState before = state;
  bool activate = false;
  if (mouse->Kind == kMouseMove) {
    state.Hot = mouse->HitCode;
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    state.Hot = mouse->HitCode;
    state.Pressed = true;
    focus();
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && state.Pressed) {
    state.Hot = mouse->HitCode;
    state.Pressed = false;
    activate = state.Hot != 0;
  }
  changed = before.Hot != state.Hot || before.Pressed != state.Pressed;
  return activate;
}

int32_t BoxHitCode(TFrameControl* box, TFrameControl* caption, int32_t x, int32_t y) {
  TRect b{}, c{};
  if (box) box->GetBoundsRect(b);
  if (caption) caption->GetBoundsRect(c);
  if (box && PointInRect(b, x, y)) return kBoxHitBox;
  if (caption && PointInRect(c, x, y)) return kBoxHitCaption;
  if (box && caption && x >= b.Right && x < c.Left && y >= std::min(b.Top, c.Top) && y < std::max(b.Bottom, c.Bottom))
    return kBoxHitGap;
  return 0;
}

uint8_t BoxFlags(bool enabled, const TBoxMouseState& state) {
  if (!enabled) return kBoxDisabled;
  return static_cast<uint8_t>((state.Pressed ? kBoxPressed : 0) | (state.Hot ? kBoxHot : 0));
}

TFrameCaption* CreateBoxCaption(TFrameControl* owner) {
  TDrawFrame* frame = owner->CreateChildFrame();
  if (!frame) return nullptr;
  TFrameCaption* caption = AllocFrameCaption(frame);
  caption->TextFilter = ButtonTextFilter;
  caption->SetAlignment(kCaptionAlignCentre);
  caption->Events()->AddHandler(kCtlChange, owner);
  caption->Events()->AddHandler(kCtlDestroying, owner);
  return caption;
}

// --- box part ------------------------------------------------------------------------------------

void TCheckBoxImage::RequestLayout() {
  if (Owner) Owner->Layout();
}
void TCheckBoxImage::RequestState() {
  if (Owner) Owner->UpdateState();
}
void TCheckBoxImage::RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) {
  image = Owner ? Owner->Theme->RenderState(name, TPoint{mWidth, mHeight}, offset) : nullptr;
}

// --- check box -----------------------------------------------------------------------------------

TThemedFrameCheckBox::TThemedFrameCheckBox(TDrawFrame* frame, TCheckBoxTheme* theme, TControlStyles* styles)
    : TFrameCheckBox(frame, styles), Theme(theme) {
  SetTabStop(true);
  BoxPart = New<TCheckBoxImage>(CreateChildFrame(), this);
  FocusHelper = FocusHelperHook ? FocusHelperHook(this) : nullptr;
  if (FocusHelper) FocusHelper->AddHandler(kFocusCuesChanged, this);
  SetSize(mWidth, mHeight);
  Layout();
  UpdateState();
}

void TThemedFrameCheckBox::Dispose() {
  if (!Released()) {
    if (FocusHelper) FocusHelper->RemoveHandler(kFocusCuesChanged, this);
    FocusHelper = nullptr;
    if (BoxPart) BoxPart->Owner = nullptr;
  }
  TFrameCheckBox::Dispose();
}

TFrameCaption* TThemedFrameCheckBox::CaptionControl() {
  if (!Caption) Caption = CreateBoxCaption(this);
  return Caption;
}

void TThemedFrameCheckBox::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameCheckBox::HandleEvent(sender, code, param);
  if (Caption && sender == Caption) {
    if (code == kCtlDestroying) {
      Caption = nullptr;
    } else if (code == kCtlChange) {
      SetSize(mWidth, mHeight);
      Layout();
      Invalidate();
    }
  } else if (code == kFocusCuesChanged && sender == TopControl()) {
    Invalidate();
  }
}

void TThemedFrameCheckBox::UpdateState() {
  if (!BoxPart) return;
  SLM_ASSERT(State <= kCheckChecked, "TThemedFrameCheckBox: unknown state");
  const uint8_t flags = BoxFlags(IsEnabled(), Mouse);
  std::u16string name;
  Theme->GetStateName(State, flags, name);
  uint32_t ms = 0;
  if (!Theme->GetTransitionTime(ShownKind, State, ShownFlags, flags, ms)) ms = 0;
  BoxPart->SetState(name, ms);
  ShownKind = State;
  ShownFlags = flags;
}

void TThemedFrameCheckBox::StateChanged() {
  TFrameCheckBox::StateChanged();
  UpdateState();
}

void TThemedFrameCheckBox::EnabledChanged() {
  TFrameCheckBox::EnabledChanged();
  UpdateState();
}

void TThemedFrameCheckBox::MouseEvent(TMouseData* mouse) {
  TFrameCheckBox::MouseEvent(mouse);
  if (!IsEnabled()) return;
  bool changed = false;
  const bool activate = TrackBoxMouse(Mouse, mouse, changed, [this] {
    if (GetTabStop()) SetFocus();
  });
  if (changed) UpdateState();
  if (activate) Toggle();
}

void TThemedFrameCheckBox::MouseLeave() {
  TFrameCheckBox::MouseLeave();
  if (!Mouse.Hot) return;
  Mouse.Hot = 0;
  UpdateState();
}

int32_t TThemedFrameCheckBox::PtInControl(int32_t x, int32_t y) { return BoxHitCode(BoxPart, Caption, x, y); }

void TThemedFrameCheckBox::Layout() { LayoutBoxControl(this, Theme, BoxPart, Caption); }

void TThemedFrameCheckBox::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameCheckBox::ConstrainSize(width, height);
  ConstrainBoxControl(this, Theme, Caption, AutoSize, width, height);
}

void TThemedFrameCheckBox::Paint(TDrawSurface* surface) {
  if (!Focused() || !Caption || (FocusHelper && !FocusHelper->CuesVisible())) return;
  TRect r;
  Caption->GetBoundsRect(r);
  Theme->DrawFocus(surface, r);
}

}  // namespace slm
