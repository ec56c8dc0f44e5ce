/*
 * Builds a radio button from an animated dot, a caption made on demand and a focus rectangle.
 * Changes of mouse, enabled and checked state lead to UpdateState, which gets a state name and
 * fade time from the theme and hands them to the dot; the dot calls back for its picture and for
 * layout. The group is not stored: it is found by walking the parent's children whenever it is
 * needed, and checking or activating one button rewrites the others.
 */
#include "toolkit/controls/kvThemedRadioButton.h"

#include "toolkit/frames/kvFocusHelper.h"
#include "toolkit/painters/kvThemedRadioButtonTheme.h"

namespace slm {

namespace {
constexpr uint16_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
}  // namespace

TFrameRadioButton* CreateThemedRadioButton(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  return New<TThemedFrameRadioButton>(frame, FindControlTheme<TRadioButtonTheme>(s, RadioButtonThemeHook), s);
}

void TRadioButtonImage::RequestLayout() {
  // Owner becomes null in the control's Dispose, so a dot that outlives its control does nothing
  // in these callbacks.
  if (Owner) Owner->Layout();
}
void TRadioButtonImage::RequestState() {
  if (Owner) Owner->UpdateState();
}
void TRadioButtonImage::RenderImage(const std::u16string& name, TPoint& offset, TImage*& image) {
  image = Owner ? Owner->Theme->RenderState(name, TPoint{mWidth, mHeight}, offset) : nullptr;
}

TThemedFrameRadioButton::TThemedFrameRadioButton(TDrawFrame* frame, TRadioButtonTheme* theme, TControlStyles* styles)
    : TFrameRadioButton(frame, styles), Theme(theme) {
  DotPart = New<TRadioButtonImage>(CreateChildFrame(), this);
  FocusHelper = FocusHelperHook ? FocusHelperHook(this) : nullptr;
  if (FocusHelper) FocusHelper->AddHandler(kFocusCuesChanged, this);
  // The group is surveyed before this button changes anything. In an empty group both flags stay
  // false and the button becomes tab stop and checked; next to a checked button that is a tab stop
  // it takes neither role.
  bool tabStop = false, checked = false;
  ForEachGroupMember([&](TFrameRadioButton* r) {
    tabStop = tabStop || r->GetTabStop();
    checked = checked || r->Checked;
  });
  if (!tabStop) SetTabStop(true);
  SetSize(mWidth, mHeight);
  Layout();
  if (!checked) SetChecked(true);
  // SetChecked may have been skipped above, so the dot's first state is requested here in any
  // case.
  UpdateState();
}

void TThemedFrameRadioButton::ForEachGroupMember(const std::function<void(TFrameRadioButton*)>& f) {
  TFrameControl* parent = Parent();
  // A button without a parent counts as alone in its group.
  if (!parent) return;
  for (TFrameControl* c = parent->FirstChild(); c; c = c->NextSibling())
    if (auto* r = dynamic_cast<TFrameRadioButton*>(c); r && r != this) f(r);
}

TFrameRadioButton* TThemedFrameRadioButton::SiblingRadio(bool next, bool enabledOnly) {
  TFrameControl* parent = Parent();
  if (!parent) return nullptr;
  TFrameControl* c = this;
  // With enabled A, disabled B and enabled C, going forward from A skips B and returns C; from C
  // the siblings run out, the walk restarts at the first child and returns A. Other kinds of
  // control are passed over. The test against this button ends the loop when nothing fits.
  for (;;) {
    c = next ? c->NextSibling() : c->PrevSibling();
    if (!c) c = next ? parent->FirstChild() : parent->LastChild();
    if (c == this) return nullptr;
    if (auto* r = dynamic_cast<TFrameRadioButton*>(c); r && (!enabledOnly || r->IsEnabled())) return r;
  }
}

void TThemedFrameRadioButton::BecomeOnlyTabStop() {
  SetTabStop(true);
  ForEachGroupMember([](TFrameRadioButton* r) { r->SetTabStop(false); });
}

void TThemedFrameRadioButton::Dispose() {
  if (!Released()) {
    if (FocusHelper) FocusHelper->RemoveHandler(kFocusCuesChanged, this);
    FocusHelper = nullptr;
    // The dot keeps a bare pointer to this control, so the link is cut before the base class tears
    // things down.
    if (DotPart) DotPart->Owner = nullptr;
  }
  TFrameRadioButton::Dispose();
}

TFrameCaption* TThemedFrameRadioButton::CaptionControl() {
  if (!Caption) Caption = CreateBoxCaption(this);
  return Caption;
}

void TThemedFrameRadioButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameRadioButton::HandleEvent(sender, code, param);
  if (Caption && sender == Caption) {
    if (code == kCtlDestroying) {
      // The caption is going away; dropping the pointer keeps Paint, Layout and hit testing from
      // using it.
      Caption = nullptr;
    } else if (code == kCtlChange) {
      SetSize(mWidth, mHeight);
      Layout();
      Invalidate();
    }
  } else if (code == kFocusCuesChanged && sender == TopControl()) {
    // Only the focus rectangle depends on the cues, so a repaint is enough and the dot keeps its
    // state.
    Invalidate();
  }
}

void TThemedFrameRadioButton::UpdateState() {
  if (!DotPart) return;
  const uint8_t kind = Checked ? 1 : 0;
  const uint8_t flags = BoxFlags(IsEnabled(), Mouse);
  std::u16string name;
  Theme->GetStateName(kind, flags, name);
  uint32_t ms = 0;
  // The fade runs from the state last shown to the new one, and a pair without a transition
  // switches at once with 0 ms. ShownKind and ShownFlags are updated only afterwards, because they
  // are the starting point of this query.
  if (!Theme->GetTransitionTime(ShownKind, kind, ShownFlags, flags, ms)) ms = 0;
  DotPart->SetState(name, ms);
  ShownKind = kind;
  ShownFlags = flags;
}

void TThemedFrameRadioButton::CheckedChanged() {
  TFrameRadioButton::CheckedChanged();
  if (Checked) {
    BecomeOnlyTabStop();
    // A sibling being unchecked skips this block in its own CheckedChanged, so the change does not
    // travel back through the group.
    ForEachGroupMember([](TFrameRadioButton* r) { r->SetChecked(false); });
  }
  UpdateState();
}

void TThemedFrameRadioButton::ActiveChanged(bool active) {
  TFrameRadioButton::ActiveChanged(active);
  // The tab stop follows the active button even if it is not the checked one, so Tab later returns
  // to where the user left the group.
  if (active) BecomeOnlyTabStop();
}

void TThemedFrameRadioButton::EnabledChanged() {
  TFrameRadioButton::EnabledChanged();
  UpdateState();
}

void TThemedFrameRadioButton::KeyEvent(TKeyboardData* key) {
  TFrameRadioButton::KeyEvent(key);
  if (key->Kind != kKeyRecordDown || !IsEnabled()) return;
  const bool previous = key->Key == kKeyLeft || key->Key == kKeyUp;
  const bool next = key->Key == kKeyRight || key->Key == kKeyDown;
  if (!previous && !next) return;
  // Exactly one direction is set here, so passing next alone is enough: false means backwards. The
  // key is marked as handled only when another enabled button was found.
  if (TFrameRadioButton* target = SiblingRadio(next, true)) {
    target->SetFocus();
    key->Handled = true;
  }
}

void TThemedFrameRadioButton::MouseEvent(TMouseData* mouse) {
  TFrameRadioButton::MouseEvent(mouse);
  if (!IsEnabled()) return;
  bool changed = false;
  const bool activate = TrackBoxMouse(Mouse, mouse, changed, [this] { SetFocus(); });
  // The dot is brought up to date before Select runs.
  if (changed) UpdateState();
  if (activate) Select();
}

void TThemedFrameRadioButton::MouseLeave() {
  TFrameRadioButton::MouseLeave();
  if (!Mouse.Hot) return;
  Mouse.Hot = 0;
  UpdateState();
}

int32_t TThemedFrameRadioButton::PtInControl(int32_t x, int32_t y) { return BoxHitCode(DotPart, Caption, x, y); }

void TThemedFrameRadioButton::Layout() { LayoutBoxControl(this, Theme, DotPart, Caption); }

void TThemedFrameRadioButton::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameRadioButton::ConstrainSize(width, height);
  ConstrainBoxControl(this, Theme, Caption, AutoSize, width, height);
}

void TThemedFrameRadioButton::Paint(TDrawSurface* surface) {
  // Without a focus helper the cues count as visible. The rectangle surrounds the caption, so a
  // button without one draws no focus.
  if (!Focused() || !Caption || (FocusHelper && !FocusHelper->CuesVisible())) return;
  TRect r;
  Caption->GetBoundsRect(r);
  Theme->DrawFocus(surface, r);
}

}  // namespace slm
