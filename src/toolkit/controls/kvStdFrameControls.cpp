/*
 * Holds the state changes, key handling and click rules of the standard controls, and leaves
 * drawing and layout to virtual slots. Setters compare first, store the new value and then call a
 * slot, so a slot reads the new state and an unchanged value causes no work. Push buttons under
 * one root share a reference-counted handler, found through the root's tags; it turns unhandled
 * Enter and Esc keys into clicks and knows which button has the focus. Controls are made through
 * hooks that must be filled before the first call.
 */
#include "toolkit/controls/kvStdFrameControls.h"

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

TFrameButton* UnassignedButton(TDrawFrame*, TControlStyles*) {
  SLM_ASSERT(false, "AllocFrameButton not Assigned");
  return nullptr;
}
TFrameScrollBar* UnassignedScrollBar(TDrawFrame*, TControlStyles*, uint8_t) {
  SLM_ASSERT(false, "AllocFrameScrollBar not Assigned");
  return nullptr;
}
TFrameCheckBox* UnassignedCheckBox(TDrawFrame*, TControlStyles*) {
  SLM_ASSERT(false, "_AllocFrameCheckBox not Assigned");
  return nullptr;
}
TFrameRadioButton* UnassignedRadioButton(TDrawFrame*, TControlStyles*) {
  SLM_ASSERT(false, "_AllocFrameRadioButton not Assigned");
  return nullptr;
}
TFrameSpeedButton* UnassignedSpeedButton(TDrawFrame*, TControlStyles*) {
  SLM_ASSERT(false, "_AllocFrameSpeedButton not Assigned");
  return nullptr;
}
TFrameProgressBar* UnassignedProgressBar(TDrawFrame*, TControlStyles*) {
  SLM_ASSERT(false, "_AllocFrameProgressBar not Assigned");
  return nullptr;
}

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyEscape = 27;
constexpr uint16_t kKeySpace = 32;

}  // namespace

// Plain function addresses are set before any constructor of a global runs, so a hook installed by
// such a constructor isn't overwritten here.
TAllocFrameButtonHook AllocFrameButton = &UnassignedButton;
TAllocFrameScrollBarHook AllocFrameScrollBar = &UnassignedScrollBar;
TAllocFrameCheckBoxHook _AllocFrameCheckBox = &UnassignedCheckBox;
TAllocFrameRadioButtonHook _AllocFrameRadioButton = &UnassignedRadioButton;
TAllocFrameSpeedButtonHook _AllocFrameSpeedButton = &UnassignedSpeedButton;
TAllocFrameProgressBarHook _AllocFrameProgressBar = &UnassignedProgressBar;
TTextFilter ButtonTextFilter = &StripAmpersands;

TFrameScrollBar* CreateHorzScrollBar(TDrawFrame* frame, TControlStyles* styles) {
  // Kind 3 counts as horizontal and kind 2 as vertical, because IsVertical accepts 0 and 2.
  return AllocFrameScrollBar(frame, styles, 3);
}
TFrameScrollBar* CreateVertScrollBar(TDrawFrame* frame, TControlStyles* styles) {
  return AllocFrameScrollBar(frame, styles, 2);
}

void StripAmpersands(const std::u16string& text, std::u16string& result) {
  result.clear();
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "&File" gives "File" and "A&&B" gives "A&B"; an ampersand at the very end is dropped with
    // nothing after it to keep.
    if (text[i] != u'&') {
      result += text[i];
      continue;
    }
    // The character after a removed ampersand stays, whatever it is.
    if (i + 1 < text.size()) result += text[++i];
  }
}

void GetControlFont(TFrameControl* control, TFontParams& font) {
  // The qualified call skips virtual dispatch. The controls' GetFont overrides call this function,
  // so a plain GetFont call would recurse without end.
  control->TFrameControl::GetFont(font);
  if (!control->IsEnabled())
    if (TControlStyles* s = control->GetStyles()) font.TextColor = Color32ToRGB24(s->ShadowColor);
}

// --- button handler ------------------------------------------------------------------------------

void TButtonHandler::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  if (code != kCtlUnhandledKey || !param) return;
  auto* key = static_cast<TKeyboardData*>(param);
  // Other key records, such as the release of the key, are passed over, so one press gives one
  // click.
  if (key->Kind != kKeyRecordDown) return;
  TFrameButton* target = nullptr;
  if (key->Key == kKeyEnter) target = FocusedButton ? FocusedButton : DefaultButton;
  else if (key->Key == kKeyEscape) target = CancelButton;
  if (target) target->Click();
}

void TButtonHandler::SetDefault(TFrameButton* button) {
  if (button == DefaultButton) return;
  TFrameButton* old = DefaultButton;
  // The field changes before the two buttons are told, so that IsDefault already gives the new
  // answer inside both DefaultChanged calls.
  DefaultButton = button;
  if (old) old->DefaultChanged();
  if (button) button->DefaultChanged();
}

void TButtonHandler::SetFocused(TFrameButton* button) {
  if (button == FocusedButton) return;
  TFrameButton* old = FocusedButton;
  FocusedButton = button;
  if (old) old->Invalidate();
  if (button) button->Invalidate();
  // The default button's look depends on whether some button has the focus, so it repaints even
  // when it is neither the old nor the new focused one.
  if (DefaultButton) DefaultButton->Invalidate();
}

// Writes the fields directly instead of using the setters, which would call back into a button
// that is being disposed of.
void TButtonHandler::Forget(TFrameButton* button) {
  if (CancelButton == button) CancelButton = nullptr;
  if (DefaultButton == button) DefaultButton = nullptr;
  if (FocusedButton == button) FocusedButton = nullptr;
}

// --- push button ---------------------------------------------------------------------------------

TFrameButton::TFrameButton(TDrawFrame* frame, TControlStyles* styles) : TStyledControl(frame, styles) {
  SetTabStop(true);
  TFrameControl* root = TopControl();
  // The first button under a root makes the handler and hooks it to the root's unhandled keys;
  // later ones find it by tag. A second handler on the same root would click twice for one key.
  Handler = root->FindTag<TButtonHandler>();
  if (!Handler) {
    Handler = New<TButtonHandler>();
    root->Events()->AddHandler(kCtlUnhandledKey, Handler);
    root->TagList()->Add(Handler);
  }
  // Held so that a button outliving its root's tags never reaches freed memory.
  Handler->AddRef();
}

void TFrameButton::Dispose() {
  // The handler is taken before the inherited Dispose, and just while this object isn't yet
  // released, so a repeated call doesn't give back the reference twice. Forget comes after the
  // inherited step, so a focus change during that step can't leave this button in the handler's
  // fields.
  TButtonHandler* handler = Released() ? nullptr : Handler;
  TStyledControl::Dispose();
  if (handler) {
    handler->Forget(this);
    Handler = nullptr;
    handler->Free();
  }
}

TFrameCaption* TFrameButton::Caption() {
  if (!CaptionControl) {
    TDrawFrame* frame = CreateChildFrame();
    // Callers must expect null here; CaptionControl stays empty, so the next call tries again.
    if (!frame) return nullptr;
    CaptionControl = AllocFrameCaption(frame);
    CaptionControl->TextFilter = ButtonTextFilter;
    CaptionControl->SetAlignment(kCaptionAlignCentre);
    // Changes of the caption come back through HandleEvent, which passes them to CaptionChanged.
    CaptionControl->Events()->AddHandler(kCtlChange, this);
  }
  return CaptionControl;
}

void TFrameButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  TStyledControl::HandleEvent(sender, code, param);
  if (code == kCtlChange && CaptionControl && sender == CaptionControl) CaptionChanged();
  if (code == kCtlDestroying && CaptionControl && sender == CaptionControl) CaptionControl = nullptr;
}

void TFrameButton::FocusChanged() {
  if (Handler) {
    if (Focused()) Handler->SetFocused(this);
    else if (Handler->FocusedButton == this) Handler->SetFocused(nullptr);
  }
  TStyledControl::FocusChanged();
}

void TFrameButton::SetWidthFlags(uint8_t flags) {
  if (flags == WidthFlags) return;
  WidthFlags = flags;
  Change(nullptr);
}

void TFrameButton::SetHeightFlags(uint8_t flags) {
  if (flags == HeightFlags) return;
  HeightFlags = flags;
  Change(nullptr);
}

void TFrameButton::SetDefault(bool value) {
  if (!Handler) return;
  if (value) Handler->SetDefault(this);
  else if (IsDefault()) Handler->SetDefault(nullptr);
}

void TFrameButton::SetCancel(bool value) {
  if (!Handler) return;
  if (value) Handler->SetCancel(this);
  else if (IsCancel()) Handler->SetCancel(nullptr);
}

bool TFrameButton::IsDefaultLook() const {
  if (!Handler) return false;
  return Handler->FocusedButton == this || (!Handler->FocusedButton && Handler->DefaultButton == this);
}

void TFrameButton::SetDown(bool value) {
  if (value == Down) return;
  Down = value;
  DownChanged();
}

// --- check box -----------------------------------------------------------------------------------

void TFrameCheckBox::SetState(uint8_t state) {
  SLM_ASSERT(state <= kCheckChecked, "TFrameCheckBox.SetState: unknown state");
  if (state == State) return;
  State = state;
  StateChanged();
}

void TFrameCheckBox::SetAutoSize(bool value) {
  if (value == AutoSize) return;
  AutoSize = value;
  SetSize(mWidth, mHeight);
}

void TFrameCheckBox::Toggle() {
  // With AllowGrayed and GrayedFirst the order is unchecked, grayed, checked, unchecked; with
  // AllowGrayed alone it is unchecked, checked, grayed, unchecked. Without AllowGrayed a box put
  // into the grayed state by SetState still leaves it on the next toggle. The state advances
  // before Click, so click listeners see the new one.
  if (AutoCheck) {
    uint8_t next;
    switch (State) {
      case kCheckUnchecked:
        next = AllowGrayed && GrayedFirst ? kCheckGrayed : kCheckChecked;
        break;
      case kCheckGrayed:
        next = GrayedFirst ? kCheckChecked : kCheckUnchecked;
        break;
      default:
        next = AllowGrayed && !GrayedFirst ? kCheckGrayed : kCheckUnchecked;
        break;
    }
    SetState(next);
  }
  Click();
}

void TFrameCheckBox::KeyEvent(TKeyboardData* key) {
  if (IsEnabled() && key->Kind == kKeyRecordDown && key->Key == kKeySpace) {
    // Marked before Toggle runs; the inherited KeyEvent below still receives the key, with the
    // mark set.
    key->Handled = true;
    Toggle();
  }
  TStyledControl::KeyEvent(key);
}

void TFrameCheckBox::EnabledChanged() {
  TStyledControl::EnabledChanged();
  // GetControlFont picks the text colour by the enabled state, so whatever uses this font has to
  // fetch it again.
  NotifyFontChanged();
  Invalidate();
}

void TFrameCheckBox::FocusChanged() {
  TStyledControl::FocusChanged();
  Invalidate();
}

void TFrameCheckBox::AfterResize() {
  Layout();
  TStyledControl::AfterResize();
}

// --- radio button --------------------------------------------------------------------------------

void TFrameRadioButton::SetChecked(bool checked) {
  if (checked == Checked) return;
  Checked = checked;
  if (!checked)
    if (TFrameControl* p = Parent(); p && p->FocusedChild() == this) p->SetFocusedChild(nullptr);
  CheckedChanged();
}

void TFrameRadioButton::SetAutoSize(bool value) {
  if (value == AutoSize) return;
  AutoSize = value;
  SetSize(mWidth, mHeight);
}

void TFrameRadioButton::Select() {
  // Checked isn't set here but in FocusChanged, once the button has the focus. The click goes out
  // whether or not the focus was gained.
  SetFocus();
  Click();
}

void TFrameRadioButton::EnabledChanged() {
  TStyledControl::EnabledChanged();
  NotifyFontChanged();
  Invalidate();
}

void TFrameRadioButton::FocusChanged() {
  // Gaining the focus by any route checks the button; losing it doesn't uncheck it.
  if (Focused()) SetChecked(true);
  TStyledControl::FocusChanged();
  Invalidate();
}

void TFrameRadioButton::AfterResize() {
  Layout();
  TStyledControl::AfterResize();
}

// --- speed button --------------------------------------------------------------------------------

void TFrameSpeedButton::Click() {
  LastClickPart = kSpeedPartButton;
  TStyledControl::Click();
}

void TFrameSpeedButton::DropDownClick() {
  LastClickPart = kSpeedPartDropDown;
  // Notifies directly, because Click would set LastClickPart back to the button part.
  Notify(kCtlClick, nullptr);
}

void TFrameSpeedButton::ButtonClick() {
  // Toggle has no effect while DropDown is set. Down flips before the click, so listeners read the
  // new value.
  if (Toggle && !DropDown) SetDown(!Down);
  Click();
}

void TFrameSpeedButton::SetDown(bool value) {
  if (value == Down) return;
  Down = value;
  DownChanged();
}

void TFrameSpeedButton::SetDropDown(bool value) {
  if (value == DropDown) return;
  DropDown = value;
  DropDownChanged();
}

void TFrameSpeedButton::SetAutoWidth(bool value) {
  if (value == AutoWidth) return;
  AutoWidth = value;
  AutoWidthChanged();
}

void TFrameSpeedButton::SetAutoHeight(bool value) {
  if (value == AutoHeight) return;
  AutoHeight = value;
  AutoHeightChanged();
}

}  // namespace slm
