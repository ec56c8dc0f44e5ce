/*
 * Adds stepping and number formatting to an existing frame edit by listening to its events. Button
 * clicks, arrow keys and wheel records lead to Step, which parses the text, adds or subtracts
 * StepSize, clamps the result and writes it back. Return, loss of focus and, with LiveNormalise, a
 * changed text lead to Normalise, which rebuilds the text through FormatText and FitDecimals. The
 * edit's text is the state: no separate value is kept, and GetFloat and GetInt parse it on demand
 * with Default as the fallback.
 */
#include "editor/controls/edits/kvFrameSpinEditHelper.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameAnimateUtils.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

bool ReadFloat(const std::u16string& text, double& x) {
  try {
    x = StrToFloatW(text);
    return std::isfinite(x);
  } catch (const EConvertError&) {
    return false;
  }
}

bool ReadInt(const std::u16string& text, int32_t& x) {
  try {
    x = StrToIntW(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

// Truncation into the integer range, so that the default range's bounds stay exact.
int64_t TruncToInt(double x) {
  // The negated test also catches NaN, which ends at the lower bound. Both bounds are checked
  // before the cast, since casting a double outside the target's range is undefined. 2.9 gives 2,
  // -2.9 gives -2, 3e9 gives 2147483647.
  if (!(x > -2147483648.0)) return -2147483647 - 1;
  if (x > 2147483647.0) return 2147483647;
  return static_cast<int64_t>(std::trunc(x));
}

}  // namespace

TSpinEditHelper::TSpinEditHelper(TFrameEdit* edit) : mEdit(edit) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  Separator = LocalFormats().DecimalSeparator;
  double x = 0;
  // The text found at construction becomes the fallback: an edit that held 5 reads as 5 again when
  // its text later fails to parse.
  Default = ReadFloat(edit->GetText(), x) ? x : 0;
  EnableAutoRepeat(edit, 300, 50);
  edit->TextControl()->Events()->AddHandlers({kCtlChange, kCtlMouse}, this);
  edit->Events()->AddHandlers({kCtlClick, kCtlUnhandledKey, kCtlMouse, kCtlFocusChanged}, this);
}

TSpinEditHelper* TSpinEditHelper::SetRange(double min, double max) {
  Min = min;
  Max = max;
  return this;
}

// The edit is in the focus chain while its text has the focus, and leaves it first.
bool TSpinEditHelper::EditHasFocus() const { return mEdit->Focused(); }

double TSpinEditHelper::GetFloat() const {
  std::u16string t = mEdit->GetText();
  const size_t p = t.find(Separator);
  if (p != std::u16string::npos) t[p] = u'.';
  double x = 0;
  return ReadFloat(t, x) ? x : Default;
}

int32_t TSpinEditHelper::GetInt() const {
  int32_t x = 0;
  return ReadInt(mEdit->GetText(), x) ? x : static_cast<int32_t>(TruncToInt(Default));
}

bool TSpinEditHelper::IsValidNumber(const std::u16string& text) const {
  std::u16string t = text;
  // Commas are replaced first, so that ",5" also takes the leading point branch and is tested as
  // "0.5".
  std::replace(t.begin(), t.end(), u',', u'.');
  if (t.empty()) t = u"0";
  else if (t[0] == u'.') t.insert(0, u"0");
  if (mMode == 0) {
    int32_t x = 0;
    return ReadInt(t, x);
  }
  SLM_ASSERT(mMode == 1, "Assertion failure");
  double x = 0;
  return ReadFloat(t, x);
}

void TSpinEditHelper::Step(int32_t direction) {
  if (direction == 0 || mEdit->TextControl()->ReadOnly()) return;
  if (mMode == 0) {
    // A fractional step loses its fraction: 2.9 steps by 2, and 0.5 truncates to 0 and so steps by
    // 1.
    int64_t s = TruncToInt(StepSize);
    if (s == 0) s = 1;
    if (!IsValidNumber(mEdit->GetText())) return;
    // The sum is 64-bit, so 2147483647 plus 1 does not overflow before the range check pulls it
    // back to Max.
    int64_t v = static_cast<int64_t>(GetInt()) + (direction == 1 ? -s : s);
    if (static_cast<double>(v) < Min) v = TruncToInt(Min);
    else if (static_cast<double>(v) > Max) v = TruncToInt(Max);
    mEdit->SetText(Int64ToStrW(v));
  } else if (mMode == 1) {
    const double s = StepSize == 0 ? 1.0 : StepSize;
    if (!IsValidNumber(mEdit->GetText())) return;
    double v = GetFloat() + (direction == 1 ? -s : s);
    if (v < Min) v = Min;
    else if (v > Max) v = Max;
    std::u16string text;
    FloatToStrSep(v, Decimals, Separator, text);
    mEdit->SetText(text);
    // The fresh text gets the same padding and cutting as a typed one. Passing Min < Max turns
    // this clamp off for an empty or reversed range.
    Normalise(Min < Max, false);
  }
}

void TSpinEditHelper::Normalise(bool clamp, bool force) {
  double v = GetFloat();
  if (clamp) {
    if (Min > v) v = Min;
    if (Max < v) v = Max;
  }
  // With force an unreadable text goes on, and v already holds Default for it; that is how bad
  // input is replaced on Return or loss of focus.
  if (!force && !IsValidNumber(mEdit->GetText())) return;
  const std::u16string digits = FloatToStrW(Decimals != 0 ? std::max(MaxDecimals, Decimals) : 16, v);
  std::u16string text;
  FormatText(digits, text);
  // Returning on an equal text also leaves the caret and selection alone, which SelectAll below
  // would otherwise change.
  if (text == mEdit->GetText()) return;
  // Our own write is no user change: the live normalisation must not answer it.
  TFrameEditText* inner = mEdit->TextControl();
  const bool subscribed = inner->Events()->RemoveHandler(kCtlChange, this);
  mEdit->SetText(text);
  // Restored only if it was there before, so that the number of subscriptions stays the same.
  if (subscribed) inner->Events()->AddHandler(kCtlChange, this);
  if (EditHasFocus()) inner->SelectAll();
}

void FitDecimals(std::u16string& text, size_t p, int32_t decimals, int32_t keep, char16_t separator) {
  // "12.5" has p = 3 and becomes "12"; ".5" has p = 1 and becomes "0".
  if (decimals <= 0) {
    if (p > 1) text.resize(p - 1);
    else if (p == 1) text = u"0";
    return;
  }
  // From here p must equal the count of characters up to and including the point, as both lengths
  // below build on it. With decimals 2, "7" becomes "7." with p = 2 and is padded to "7.00"; ".5"
  // becomes "0.50".
  if (p == 0) {
    text += separator;
    p = text.size();
  } else if (p == 1) {
    text.insert(0, u"0");
    p = 2;
  }
  while (text.size() < p + static_cast<size_t>(decimals)) text += u'0';
  // With p = 2 and keep 3, "1.23456" is cut to 5 characters, "1.234".
  if (text.size() > p + static_cast<size_t>(keep)) text.resize(p + static_cast<size_t>(keep));
}

void TSpinEditHelper::FormatText(const std::u16string& digits, std::u16string& text) const {
  // keep is at least Decimals, otherwise FitDecimals would cut off zeros it has just added.
  const int32_t keep = std::max(MaxDecimals, Decimals);
  text = digits.empty() ? FloatToStrW(keep, Default) : digits;
  const size_t sep = digits.find_first_of(u",.");
  FitDecimals(text, sep == std::u16string::npos ? 0 : sep + 1, Decimals, keep, Separator);
  // Turns the other point character into Separator: with a comma as Separator, "1.50" becomes
  // "1,50".
  const char16_t from = Separator == u',' ? u'.' : u',';
  const size_t q = text.find(from);
  if (q != std::u16string::npos) text[q] = Separator;
}

void TSpinEditHelper::SetMode(uint8_t mode) {
  // Stored before the check because IsValidNumber parses according to mMode.
  mMode = mode;
  if (!IsValidNumber(mEdit->GetText())) {
    mEdit->SetText(std::u16string());
  } else if (mode == 0) {
    mEdit->SetText(IntToStrW(GetInt()));
    Decimals = 0;
  } else if (mode == 1) {
    std::u16string text;
    FloatToStrSep(GetFloat(), Decimals, Separator, text);
    mEdit->SetText(text);
  }
}

void TSpinEditHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameEditText* inner = mEdit ? mEdit->TextControl() : nullptr;
  if (!mEdit || !inner) {
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  if (code == kCtlClick && sender == mEdit) {
    const int32_t button = mEdit->PressedPart();
    if (button == 1 || button == 2) {
      Step(button);
      // Focus moves only after the step, and the selection then covers the new text, so typing
      // replaces it.
      if (!inner->Focused()) {
        inner->SetFocus();
        inner->SelectAll();
      }
    }
  } else if (code == kCtlUnhandledKey && sender == mEdit) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown || key->Kind == kKeyRecordChar) {
      if (key->Key == platform::VK_RETURN) {
        Normalise(Min < Max, true);
      } else if (key->Kind == kKeyRecordDown && !key->Handled &&
                 (key->Key == platform::VK_UP || key->Key == platform::VK_DOWN)) {
        // Character records of the same codes are '&' and '(', not arrows; a float-edit helper on
        // the same edit may have stepped already.
        Step(key->Key == platform::VK_UP ? 2 : 1);
        key->Handled = true;
      }
    }
  } else if (code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    // The same record may reach us from the text and from the edit: it steps once.
    if (mouse->Kind == kMouseWheel && inner->Focused() && mouse != mLastWheel) {
      mLastWheel = mouse;
      Step(mouse->WheelSteps < 1 ? 1 : 2);
    }
  } else if (code == kCtlFocusChanged && sender == mEdit) {
    // Leaving the edit settles the text even if it is unreadable: with Default 0 and Min 5, "abc"
    // is read as 0 and clamped to 5.
    if (!mEdit->Focused()) Normalise(Min < Max, true);
  } else if (code == kCtlChange && sender == inner) {
    // mLastText holds the result of the last live run, so a change event that brings the same text
    // again is skipped.
    if (mEdit->GetText() != mLastText && LiveNormalise && EditHasFocus()) {
      Normalise(Min < Max, true);
      mLastText = mEdit->GetText();
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TSpinEditHelper* GetSpinEditHelper(TFrameEdit* edit) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  // Keeps one helper per edit when called repeatedly; a second one would subscribe as well, and a
  // button click would step twice.
  if (auto* helper = edit->FindTag<TSpinEditHelper>()) return helper;
  auto* helper = New<TSpinEditHelper>(edit);
  edit->SetButtonCount(2);
  edit->TagList()->Add(helper);
  return helper;
}

}  // namespace slm
