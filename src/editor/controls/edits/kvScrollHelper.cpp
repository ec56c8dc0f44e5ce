/*
 * Lets a number in a frame edit be changed by typing, with Up and Down, or with a popup slider.
 * mValue is the state they share: slider moves, accepted typing and key steps set it, SyncTracker
 * carries it to the slider and a binding's SetText carries it to the text. Slider and text both
 * report kCtlChange to the same helper, so SyncTracker and TextEdited take their handler off while
 * they write. AttachEditSlider wires an edit, and EnsurePopup builds the form at the first opening
 * and keeps it until Dispose. Beside the helper, a checker puts back the last readable number when
 * the focus changes.
 */
#include "editor/controls/edits/kvScrollHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/controls/edits/kvFrameSpinEditHelper.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/popups/kvFrameGradientPanels.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {
namespace {

constexpr char kScrollerName[] = "ID_Scroller";
constexpr char kBevelName[] = "bevel";

// The popup form with its content reachable.
class TSliderPopup : public TPopupForm {
 public:
  // The shadow follows the setting the combos use.
  explicit TSliderPopup(TFrameControl* owner) : TPopupForm(owner, PopupShadowSetting) {}
  TRootControl* Content() const { return Root(); }

 protected:
  ~TSliderPopup() override = default;
};

// Reads the whole text; false when it is no finite number.
bool ReadNumber(const std::u16string& text, double& x) {
  try {
    x = StrToFloatW(text);
    // For an infinity or a NaN x has already been written when this gives false, so callers must
    // go by the result and not by x.
    return std::isfinite(x);
  } catch (const EConvertError&) {
    return false;
  }
}

// The first separator as ".".
std::u16string WithPoint(std::u16string text, char16_t separator) {
  const size_t p = text.find(separator);
  if (p != std::u16string::npos) text[p] = u'.';
  return text;
}

std::u16string WithSeparator(std::u16string text, char16_t separator) {
  const size_t p = text.find(u'.');
  if (p != std::u16string::npos) text[p] = separator;
  return text;
}

// Fixed-point text; trimmed drops trailing zeros (and a bare point).
std::u16string FixedText(double x, int32_t decimals, bool trimmed) {
  char buffer[64];
  // The precision is held to 0..15, so a negative count prints no decimals.
  std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 15), x);
  std::string s = buffer;
  // A small negative value can round to zero and keep its sign. The sign goes only when nothing
  // but zeros follows: -0.001 with two decimals prints "-0.00" and becomes "0.00", while "-0.50"
  // stays.
  if (s == "-0" || s.rfind("-0.", 0) == 0) {
    if (s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  }
  // "2.50" becomes "2.5" and "3.00" becomes "3". Without the test for a point, "100" would lose
  // its zeros and become "1".
  if (trimmed && s.find('.') != std::string::npos) {
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
  }
  return std::u16string(s.begin(), s.end());
}

void GetEditText(TFrameControl* textControl, std::u16string& text) {
  if (auto* t = dynamic_cast<TFrameEditText*>(textControl)) text = t->GetText();
}

void SetEditText(TFrameControl*, TFrameControl* textControl, const std::u16string& text, bool) {
  if (auto* t = dynamic_cast<TFrameEditText*>(textControl)) t->SetText(text);
}

}  // namespace

TScrollHelper::TScrollHelper(TFrameControl* owner) : Separator(LocalFormats().DecimalSeparator) {
  OwnerControl = owner;
}

void TScrollHelper::Dispose() {
  for (auto& b : Bindings)
    if (b->TextControl) b->TextControl->Events()->DetachHandler(this);
  if (mForm) {
    // The members are emptied and OnClose is cleared before the form is freed, so that a close
    // during the freeing cannot call PopupClosed on a helper that is being disposed of.
    TPopupForm* form = mForm;
    mForm = nullptr;
    mTracker = nullptr;
    mScroller = nullptr;
    form->OnClose = nullptr;
    form->Free();
  }
  TPopupHelper::Dispose();
}

TComboData* TScrollHelper::Bind(TFrameControl* control, TFrameControl* textControl, TComboGetText getText,
                                TComboSetText setText, TComboSetPressed setPressed, bool focusText) {
  TComboData* binding = TPopupHelper::Bind(control, textControl, std::move(getText), std::move(setText),
                                           std::move(setPressed), focusText);
  if (binding && textControl) textControl->Events()->AddHandler(kCtlChange, this);
  return binding;
}

bool TScrollHelper::NormalizeText(std::u16string& text) {
  // An empty text counts as "0". The fitting works on "." and the separator is put back before the
  // comparison, so a text that already fits compares equal. With two decimals and a "," separator,
  // "1,239" becomes "1,23" and the result is false.
  std::u16string t = WithPoint(text.empty() ? u"0" : text, Separator);
  const size_t point = t.find(u'.');
  FitDecimals(t, point == std::u16string::npos ? 0 : point + 1, mDecimals, mDecimals, u'.');
  t = WithSeparator(t, Separator);
  if (t == text) return true;
  text = t;
  return false;
}

void TScrollHelper::SetDecimals(int32_t decimals) {
  mDecimals = decimals;
  SyncTracker();
}

void TScrollHelper::SetValue(double value) {
  // std::clamp is undefined when Min exceeds Max; this form gives Min for such a range.
  mValue = std::max(Min, std::min(Max, value));
  SyncTracker();
}

bool TScrollHelper::IsTracking() const {
  if (!mPopupOpen) return false;
  return !mTracker || mTracker->Dragging;  // a scroll bar counts as held while open
}

std::u16string TScrollHelper::FormatValue() const {
  return WithSeparator(FixedText(mValue, std::max(0, mDecimals), false), Separator);
}

double TScrollHelper::ParseValue(TComboData* binding) const {
  std::u16string text;
  if (binding && binding->GetText) binding->GetText(binding->TextControl, text);
  double x = 0;
  // A failed read may have left something in x, so Min replaces it before the clamp.
  if (!ReadNumber(WithPoint(text, Separator), x)) x = Min;
  return std::max(Min, std::min(Max, x));
}

void TScrollHelper::SyncTracker() {
  // The slider runs from 0 to 1: with Min 0 and Max 200 a value of 50 sits at 0.25. An empty or
  // reversed range leaves it where it is, which also keeps the division from zero.
  if (!mForm || !mTracker || !(Min < Max)) return;
  // If the slider reported this move, TrackerMoved would compute mValue back from a float
  // position, losing digits, and could write the text.
  mTracker->Events()->RemoveHandler(kCtlChange, this);
  mTracker->SetPosition(static_cast<float>((mValue - Min) / (Max - Min)));
  mTracker->Events()->AddHandler(kCtlChange, this);
}

void TScrollHelper::EnsurePopup() {
  // The form is made once, but the scroller inside it is looked at on every opening, because
  // ScrollerKind may have changed since the last one.
  if (!mForm) {
    auto* form = New<TSliderPopup>(OwnerControl);
    form->OnClose = [this](TObject*) { PopupClosed(); };
    if (TGradientPanel* back = form->Background()) {
      const TArgbColor light = OwnerControl->GetStyles()->HighlightEdgeColor | 0xFF000000u;
      // The shift drops bits of one channel into the next; the mask clears them and leaves alpha
      // alone. No channel borrows, since each loses an eighth of itself: 0xFFF0F0F0 gives
      // 0xFFD2D2D2.
      const TArgbColor shade = light - ((light >> 3) & 0x001F1F1Fu);  // an eighth darker at the bottom
      const TGradientStop stops[] = {{0.0f, light}, {1.0f, shade}};
      back->SetGradient(stops, 1);
    }
    mForm = form;
  }
  // The cast holds because mForm is only ever set above, from a TSliderPopup.
  TRootControl* content = static_cast<TSliderPopup*>(mForm)->Content();
  if (!content) return;
  const double scale = OwnerControl->GetStyles()->ScaleX;
  const auto px = [scale](int32_t design) { return static_cast<int32_t>(design * scale); };
  TFrameControl* scroller = FindControlByName(content, kScrollerName);
  const bool matches = ScrollerKind == kScrollerScrollBar ? dynamic_cast<TFrameScrollBar*>(scroller) != nullptr
                                                          : dynamic_cast<TFrameMediaTracker*>(scroller) != nullptr;
  if (scroller && !matches) {
    scroller->Events()->RemoveHandler(kCtlChange, this);
    scroller->Free();
    scroller = nullptr;
  }
  if (!scroller && ScrollerKind == kScrollerScrollBar) {
    // Without an installed AllocFrameScrollBar there is no bar, and the function returns further
    // down before it sizes the content.
    TFrameScrollBar* bar = AllocFrameScrollBar ? CreateVertScrollBar(content->CreateChildFrame(), content->GetStyles()) : nullptr;
    if (bar) bar->SetBounds(TRect{px(kMargin), px(kMargin), px(kMargin) + bar->GetPreferredWidth(), px(kMargin) + px(kScrollBarHeight)});
    scroller = bar;
  } else if (!scroller) {
    TFrameMediaTracker* tracker = CreateFrameMediaTracker(content->CreateChildFrame(), nullptr, 1.0, 1.0);
    tracker->FlatTrack = true;
    tracker->SetBounds(TRect{px(kMargin), px(kMargin), px(kMargin) + px(kSliderWidth),
                             px(kMargin) + tracker->GetPreferredHeight(px(kSliderWidth))});
    scroller = tracker;
  }
  // A scroller kept from an earlier opening already has its name and handler.
  if (scroller && scroller != mScroller) {
    scroller->Name = kScrollerName;
    scroller->Events()->AddHandler(kCtlChange, this);
  }
  mScroller = scroller;
  // Null for a scroll bar. SyncTracker and TrackerMoved then do nothing, and IsTracking goes by
  // the popup being open.
  mTracker = dynamic_cast<TFrameMediaTracker*>(scroller);
  SyncTracker();
  if (!scroller) return;
  // The content wraps the scroller with a margin on both sides: at scale 1 the slider's 125
  // becomes 135 wide.
  content->SetSize(scroller->Width() + 2 * px(kMargin), scroller->Height() + 2 * px(kMargin));
  if (TFrameControl* bevel = FindControlByName(content, kBevelName)) bevel->SetBounds(TRect{0, 0, content->Width(), content->Height()});
}

void TScrollHelper::OpenPopup(TComboData* binding) {
  if (mPopupOpen) {
    ClosePopupForm();
    return;
  }
  EnsurePopup();
  if (!mForm) return;
  TFrameControl* control = binding->Control;
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  const TRect anchor{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
  if (binding->SetPressed) binding->SetPressed(control, true);
  mOpen = control;
  Active = control;
  // OnPopup runs before the text is read, so an owner can still set Min, Max or the separator for
  // this control, and the clamp and the slider position below use them.
  if (OnPopup) OnPopup(control);
  SetValue(ParseValue(binding));
  mPopupOpen = true;
  if (binding->TextControl && !binding->TextControl->Focused()) binding->TextControl->SetFocus();
  mForm->PopupAt(anchor);
}

void TScrollHelper::ClosePopupForm() {
  // An open form gets to PopupClosed through the OnClose set in EnsurePopup. With no open form it
  // is called directly, so that mOpen, Active and mPopupOpen are still reset.
  if (mForm && mForm->IsOpen()) mForm->Close();
  else PopupClosed();
}

void TScrollHelper::PopupClosed() {
  // mOpen is emptied before SetPressed is called, so a repeated call finds no control and releases
  // no button twice.
  TFrameControl* control = mOpen;
  mOpen = nullptr;
  Active = nullptr;
  if (control)
    if (TComboData* b = FindBinding(control); b && b->SetPressed) b->SetPressed(control, false);
  mPopupOpen = false;
}

void TScrollHelper::TrackerMoved() {
  if (!mTracker || !(Max - Min > 0)) return;
  mValue = Min + (Max - Min) * mTracker->Position;
  // Without Live a move changes mValue alone; neither OnChange nor the text hears of it.
  if (!Live) return;
  // The text has the set number of decimals, while mValue keeps the finer slider position.
  const std::u16string text = FormatValue();
  TComboData* b = mOpen ? FindBinding(mOpen) : nullptr;
  if (OnChange) OnChange(this, mOpen, 0, text);
  else if (b && b->SetText) b->SetText(b->Control, b->TextControl, text, true);
}

void TScrollHelper::TextEdited(TComboData* binding) {
  TFrameControl* text = binding->TextControl;
  text->Events()->RemoveHandler(kCtlChange, this);
  if (binding->GetText && binding->SetText && Min < Max && StrictFormat) {
    std::u16string typed;
    binding->GetText(text, typed);
    // Only a text that already has the right number of decimals is taken over; otherwise the
    // rewritten copy is dropped and the user's half-typed text stays. With two decimals, a ","
    // separator and Max 100, "250,00" is accepted and rewritten as "100,00".
    if (NormalizeText(typed)) {
      mValue = ParseValue(binding);
      SyncTracker();
      binding->SetText(binding->Control, text, FormatValue(), true);
    }
  }
  text->Events()->AddHandler(kCtlChange, this);
}

void TScrollHelper::UnhandledKey(TFrameControl* control, TKeyboardData* key) {
  TComboData* b = FindBinding(control);
  if (!b || (key->Key != platform::VK_UP && key->Key != platform::VK_DOWN) || (key->Modifiers & 0x0E) != 0 ||
      key->Kind == kKeyRecordChar) {
    return;  // the popup does not open from the keyboard
  }
  // The release of the key is marked handled as well, but only the press steps the value.
  key->Handled = true;
  if (key->Kind != kKeyRecordDown) return;
  // The step starts from the text and not from mValue, because typing without StrictFormat does
  // not update mValue. Unreadable text counts as Min, so Up then gives Min + Step, within Max.
  const double x = ParseValue(b) + (key->Key == platform::VK_UP ? Step : -Step);
  mValue = std::max(Min, std::min(Max, x));
  SyncTracker();
  if (b->SetText) b->SetText(control, b->TextControl, WithSeparator(FixedText(mValue, mDecimals, true), Separator), true);
}

void TScrollHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange) {
    if (mScroller && sender == mScroller) {
      if (mTracker) TrackerMoved();  // a scroll bar's moves are its owner's
    } else if (TComboData* b = FindBindingOfText(sender)) {
      TextEdited(b);
    }
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  if (code == kCtlDestroying && mOpen && sender == mOpen) {
    // Emptied first, so that PopupClosed neither looks up the dying control nor calls SetPressed
    // on it.
    mOpen = nullptr;
    ClosePopupForm();
  }
  TPopupHelper::HandleEvent(sender, code, param);
}

// --- checker ------------------------------------------------------------------------------------

bool TEditNumChecker::IsNumber(const std::u16string& text) {
  std::u16string t = text;
  std::replace(t.begin(), t.end(), u',', u'.');
  double x = 0;
  return ReadNumber(t, x);
}

TEditNumChecker::TEditNumChecker(TScrollHelper* helper, TFrameEdit* edit) : mHelper(helper), mEdit(edit) {
  // mLastValid always holds something readable: an edit that starts with other text falls back to
  // "0".
  mLastValid = IsNumber(edit->GetText()) ? edit->GetText() : u"0";
  edit->TextControl()->Events()->AddHandlers({kCtlChange, kCtlFocusChanged}, this);
  edit->Events()->AddHandler(kCtlDestroying, this);
}

void TEditNumChecker::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mEdit && sender == mEdit && code == kCtlDestroying) {
    mEdit = nullptr;
  } else if (mEdit && sender == mEdit->TextControl()) {
    if (code == kCtlChange && IsNumber(mEdit->GetText())) mLastValid = mEdit->GetText();
    else if (code == kCtlFocusChanged && !IsNumber(mEdit->GetText())) mEdit->SetText(mLastValid);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TScrollHelper* FindEditSlider(TFrameControl* control) { return control ? control->FindTag<TScrollHelper>() : nullptr; }

TScrollHelper* AttachEditSlider(TFrameControl* owner, TFrameEdit* edit) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  if (TScrollHelper* helper = FindEditSlider(edit)) return helper;
  auto* helper = New<TScrollHelper>(owner);
  edit->SetButtonCount(1);
  TComboData* binding = helper->Bind(edit, edit->TextControl(), &GetEditText, &SetEditText, TComboSetPressed(), true);
  binding->MayOpen = [](TFrameControl* control) {
    auto* e = dynamic_cast<TFrameEdit*>(control);
    // With one button, part 1 is the drop-down button, so a click elsewhere in the edit does not
    // open the popup.
    return e && (e->PressedPart() == 1 || e->HoveredPart() == 1);
  };
  // The tag is what FindEditSlider looks for, so a second call for this edit returns the same
  // helper.
  edit->TagList()->Add(helper);
  edit->TagList()->Add(New<TEditNumChecker>(helper, edit));
  return helper;
}

}  // namespace slm
