/*
 * Turns a frame edit into an integer spin box by listening to the edit and its inner text control.
 * HandleEvent sorts the events: a text change is accepted or undone against the last remembered
 * text and caret, losing the focus normalises the text, and keys, wheel and buttons go through
 * StepBy to SetValue. The number itself is not stored; GetValue reads it from the text each time.
 * After a text is accepted or written, Remember must run, since its snapshot is what a rejected
 * key goes back to.
 */
#include "editor/controls/edits/kvSpinHelper.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameAnimateUtils.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

constexpr uint8_t kShiftBits = 2 | 4 | 8;
constexpr uint8_t kCtrlBit = 8;

bool ReadWholeInt(const std::u16string& text, int32_t& x) {
  try {
    x = StrToIntW(text);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

TSpinHelper::TSpinHelper(TFrameEdit* edit, bool registered, int32_t buttons) : mEdit(edit), mButtons(buttons) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  TFrameEditText* inner = edit->TextControl();
  edit->Events()->AddHandler(kCtlDestroying, this);
  inner->Events()->AddHandlers({kCtlFocusChanged, kCtlUnhandledKey, kCtlMouse, kCtlChange}, this);
  edit->SetButtonCount(buttons);
  inner->NotifyChanges = true;
  if (buttons == 2) {
    EnableAutoRepeat(edit, 500, 100);
    edit->Events()->AddHandler(kCtlClick, this);
  }
  // The snapshot has to exist before the first change, which may already be one to undo.
  Remember();
  if (registered) edit->TagList()->Add(this);
}

bool TSpinHelper::IsTypable(const std::u16string& text) {
  int32_t x = 0;
  return text.empty() || text == u"-" || ReadWholeInt(text, x);
}

void TSpinHelper::Remember() {
  TFrameEditText* inner = mEdit->TextControl();
  mLastText = inner->GetText();
  mCaret = inner->Caret();
  mAnchor = inner->Anchor();
}

void TSpinHelper::SetRange(int32_t min, int32_t max, bool limited) {
  mMin = min;
  mMax = max;
  // A reversed range turns the limit off and leaves the default as it was.
  mLimited = limited && max >= min;
  // The range 5..10 gives 5, -10..-3 gives -3 and -5..5 gives 0.
  if (mLimited) mDefault = min > 0 ? min : (max < 0 ? max : 0);
}

TSpinHelper* TSpinHelper::SetSteps(int32_t small, int32_t large) {
  mSmall = small;
  mLarge = large;
  return this;
}

int32_t TSpinHelper::GetValue() const {
  int32_t x = 0;
  if (!mEdit || !ReadWholeInt(mEdit->GetText(), x)) return mDefault;
  return mLimited ? std::clamp(x, mMin, mMax) : x;
}

void TSpinHelper::WriteText(const std::u16string& text) {
  TFrameEditText* inner = mEdit->TextControl();
  // The handler is put back only if it was attached, so a caller that had already taken it off
  // does not get it back early.
  const bool listening = inner->Events()->RemoveHandler(kCtlChange, this);
  inner->SetText(text);
  if (listening) inner->Events()->AddHandler(kCtlChange, this);
}

void TSpinHelper::SetValue(int32_t value) {
  if (!mEdit) return;
  TFrameEditText* inner = mEdit->TextControl();
  if (!inner->IsEnabled()) return;
  if (mLimited) value = std::clamp(value, mMin, mMax);
  const std::u16string text = IntToStrW(value);
  // An unchanged text is not written again, but the selection and the snapshot are still
  // refreshed.
  if (text != inner->GetText()) WriteText(text);
  if (SelectAllOnStep) inner->SelectAll();
  Remember();
}

void TSpinHelper::StepBy(int64_t delta) {
  // The sum is made in 64 bits and then clamped, so a step up from 2147483647 stays there instead
  // of overflowing. Callers negate their step in 64 bits for the same reason.
  const int64_t v = std::clamp<int64_t>(int64_t{GetValue()} + delta, INT32_MIN, INT32_MAX);
  SetValue(static_cast<int32_t>(v));
}

void TSpinHelper::TextChanged() {
  TFrameEditText* inner = mEdit->TextControl();
  const std::u16string& text = inner->GetText();
  if (text == mLastText || IsTypable(text)) {
    Remember();
    return;
  }
  // Undone as if the key had not been pressed.
  const bool bypass = inner->UndoBypass;
  // The control's own setting is saved and put back, as it may have been on before.
  inner->UndoBypass = true;
  WriteText(mLastText);
  const bool listening = inner->Events()->RemoveHandler(kCtlChange, this);
  // Writing the text can move the caret, so caret and anchor return to where they were at the last
  // accepted text: an "a" typed after "12" leaves "12" and the old caret.
  inner->SetCaretRange(mCaret, mAnchor);
  inner->Invalidate();
  if (listening) inner->Events()->AddHandler(kCtlChange, this);
  inner->UndoBypass = bypass;
}

void TSpinHelper::Left() {
  // An empty text or a lone "-" becomes the default, "007" becomes "7", and 150 in a range of
  // 0..100 becomes "100".
  const std::u16string text = IntToStrW(GetValue());
  if (text != mEdit->GetText()) {
    WriteText(text);
    Remember();
  }
}

bool TSpinHelper::Key(TKeyboardData* key) {
  if (key->Kind != kKeyRecordDown || key->Handled) return false;
  const uint8_t mods = key->Modifiers & kShiftBits;
  if (mods == 0) {
    switch (key->Key) {
      case platform::VK_UP: StepBy(mSmall); return true;
      case platform::VK_DOWN: StepBy(-int64_t{mSmall}); return true;
      case platform::VK_PRIOR: StepBy(mLarge); return true;
      case platform::VK_NEXT: StepBy(-int64_t{mLarge}); return true;
      default: return false;
    }
  }
  // The comparison wants this bit alone, so a combination with the other two does nothing. Without
  // a limit there is no end to jump to.
  if (mods == kCtrlBit && mLimited && (key->Key == platform::VK_PRIOR || key->Key == platform::VK_NEXT)) {
    SetValue(key->Key == platform::VK_PRIOR ? mMax : mMin);
    return true;
  }
  return false;
}

void TSpinHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Once the edit is gone the helper may still receive events, and everything below needs mEdit.
  if (!mEdit) {
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  TFrameEditText* inner = mEdit->TextControl();
  if (code == kCtlDestroying && sender == mEdit) {
    mEdit = nullptr;
  } else if (code == kCtlChange && sender == inner) {
    TextChanged();
  } else if (code == kCtlFocusChanged && sender == inner) {
    if (!inner->Focused()) Left();
  } else if (code == kCtlUnhandledKey && sender == inner) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (Key(key)) key->Handled = true;
  } else if (code == kCtlMouse && sender == inner) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (mouse->Kind == kMouseWheel && mouse != mLastWheel && mouse->WheelSteps != 0) {
      mLastWheel = mouse;
      // One wheel event makes one small step, however many WheelSteps it carries.
      StepBy(mouse->WheelSteps > 0 ? mSmall : -int64_t{mSmall});
    }
  } else if (code == kCtlClick && sender == mEdit && mButtons == 2) {
    const int32_t part = mEdit->PressedPart();
    // Of the pair, part 1 is the down button and part 2 the up button.
    if (part == 1) StepBy(-int64_t{mSmall});
    else if (part == 2) StepBy(mSmall);
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TSpinHelper* GetSpinHelper(TFrameEdit* edit, int32_t buttons) {
  SLM_ASSERT(edit != nullptr, "Assertion failure");
  // An existing helper is returned as it is; the buttons argument counts only for a new one.
  if (auto* helper = edit->FindTag<TSpinHelper>()) return helper;
  return New<TSpinHelper>(edit, true, buttons);
}

}  // namespace slm
