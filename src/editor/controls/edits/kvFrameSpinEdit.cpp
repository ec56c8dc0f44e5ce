/*
 * Drives a press-and-hold spin button and a spin edit whose value logic sits in a TSpinner given
 * at creation. In the button, a left press starts a timer whose ticks call Click, and the release
 * drops it. In the edit, arrow keys and the wheel go through Step and then Validate, which
 * compares the text with mLastText, normalises it and reports the change; button clicks go through
 * StepAndReport, which reports at once without normalising. Text and selection travel to the
 * spinner as a TTextContent copy and come back through Take. The two hooks at the end create the
 * controls.
 */
#include "editor/controls/edits/kvFrameSpinEdit.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kvLists.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {

std::u16string TFrameSpinEdit::GetText() { return GetEditText()->GetText(); }
void TFrameSpinEdit::SetText(const std::u16string& text) { GetEditText()->SetText(text); }

TDefaultSpinButton::TDefaultSpinButton(TDrawFrame* frame) : TFrameSpinButton(frame) {
  TControlStyles* styles = GetStyles();
  for (TFrameButton** b : {&mUpper, &mLower}) {
    *b = AllocFrameButton(CreateChildFrame(), styles);
    (*b)->Events()->AddHandlers({kCtlClick, kCtlMouse}, this);
    (*b)->SetWidthFlags(kSizeFitCaption);
    (*b)->SetTabStop(false);
  }
  SetTabStop(false);
  SetSize(mUpper->GetPreferredWidth(), 20);
  AfterResize();
}

void TDefaultSpinButton::Dispose() {
  StopTimer();
  TFrameSpinButton::Dispose();
}

uint32_t TDefaultSpinButton::Period() const { return mTimer ? mTimer->Interval() : 0; }

// A null mTimer is how Tick, Period and the timer callback see that repeating has ended.
void TDefaultSpinButton::StopTimer() { mTimer = nullptr; }

void TDefaultSpinButton::AfterResize() {
  // Halves are whole pixels: height 21 gives two buttons of 10 and leaves the bottom row
  // uncovered.
  const int32_t half = Height() / 2;
  if (mUpper) mUpper->SetBounds(TRect{0, 0, Width(), half});
  if (mLower) mLower->SetBounds(TRect{0, half, Width(), 2 * half});
  TFrameSpinButton::AfterResize();
}

int32_t TDefaultSpinButton::GetPreferredWidth() { return mUpper ? mUpper->GetPreferredWidth() : Width(); }

void TDefaultSpinButton::Tick() {
  Click();
  // Marks the hold as having stepped, so the click event after the release does not add one more
  // step.
  mRepeated = true;
  if (!mTimer) return;  // a click handler released the button
  const uint32_t period = mTimer->Interval();
  // The period shrinks after every 16 ticks: 100 becomes 40, then 16, then 10, because 16 / 2.5
  // rounds to 6 and the floor lifts it. From there it stays.
  if (++mTicks < kTicksPerPeriod || period <= kLastPeriod) return;
  mTicks = 0;
  mTimer->SetInterval(std::max<uint32_t>(kLastPeriod, static_cast<uint32_t>(std::lround(period / 2.5))));
}

void TDefaultSpinButton::HandleEvent(TObject* sender, int32_t code, void* param) {
  const bool upper = sender == mUpper;
  // The last test keeps out a null sender, which would equal a button pointer that is still null.
  if ((upper || sender == mLower) && sender) {
    if (code == kCtlMouse) {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
        mRepeated = false;
        if (!mTimer) {
          mTicks = 0;
          mTimer = kxmultitimer::GetMultiTimer()->AddEvent(kFirstPeriod, [this](kxmultitimer::TTimerEvent*, int32_t missed) {
            // One tick for this call plus one for each missed; mTimer is tested again because a
            // click handler may end the repeat between ticks.
            for (int32_t i = 0; i <= missed && mTimer; ++i) Tick();
          });
        }
        mPressed = upper ? 2 : 1;
      } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) {
        StopTimer();
      }
    } else if (code == kCtlClick) {
      // A short press has had no tick, so its step happens here. mPressed is cleared after Click
      // so that click handlers can still read PressedPart.
      if (!mRepeated) Click();
      mPressed = 0;
    }
  }
  TFrameSpinButton::HandleEvent(sender, code, param);
}

TDefaultSpinEdit::TDefaultSpinEdit(TDrawFrame* frame, TSpinner* spinner) : TFrameSpinEdit(frame), mSpinner(spinner) {
  mEdit = CreateFrameEdit(CreateChildFrame(), nullptr);
  mEdit->Events()->AddHandlers({kCtlChange, kCtlClick}, this);
  mEdit->TextControl()->Events()->AddHandlers({kCtlUnhandledKey, kCtlMouse}, this);
  mEdit->SetButtonCount(2);
  if (spinner) TagList()->Add(spinner);
  // The baseline for Validate: without it a non-empty initial text would count as a change.
  mLastText = mEdit->GetText();
}

TTextContent TDefaultSpinEdit::Content() const {
  TFrameEditText* text = mEdit->TextControl();
  return TTextContent{text->GetText(), text->Caret(), text->Anchor()};
}

void TDefaultSpinEdit::Take(const TTextContent& content) {
  TFrameEditText* text = mEdit->TextControl();
  // The selection is set after the text because its positions refer to the new text.
  if (content.Text != text->GetText()) text->SetText(content.Text);
  text->SetSelection(content.Caret, content.Anchor);
}

void TDefaultSpinEdit::Step(int32_t part) {
  TTextContent content = Content();
  // The spinner sees a collapsed selection here, while StepAndReport passes the real anchor.
  // mLastText is left alone, so the Validate that follows notices the new text and reports it.
  content.Anchor = content.Caret;
  if (mSpinner) mSpinner->Step(part, content);
  Take(content);
}

void TDefaultSpinEdit::StepAndReport(int32_t part) {
  TTextContent content = Content();
  if (mSpinner) mSpinner->Step(part, content);
  Take(content);
  // Recorded before Change, so that a Validate made by a change handler finds the text already
  // known.
  mLastText = content.Text;
  Change(nullptr);
}

void TDefaultSpinEdit::Validate() {
  if (GetEditText()->GetText() == mLastText) return;
  TTextContent content = Content();
  if (mSpinner) mSpinner->Normalise(content);
  Take(content);
  mLastText = content.Text;
  Change(nullptr);
}

void TDefaultSpinEdit::SetText(const std::u16string& text) {
  // A text set by code is treated like typed text: unless it equals mLastText, it is normalised
  // and reported.
  TFrameSpinEdit::SetText(text);
  Validate();
}

void TDefaultSpinEdit::UnhandledKey(TKeyboardData* key) {
  if (key->Kind == kKeyRecordDown && (key->Key == platform::VK_UP || key->Key == platform::VK_DOWN)) {
    Step(key->Key == platform::VK_UP ? 2 : 1);
    key->Handled = true;
  }
  // Runs for other keys and for key releases too, so typed text is settled at the next unhandled
  // key.
  Validate();
  TFrameSpinEdit::UnhandledKey(key);
}

void TDefaultSpinEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mEdit && sender == mEdit->TextControl()) {
    if (code == kCtlUnhandledKey) {
      UnhandledKey(static_cast<TKeyboardData*>(param));
    } else if (code == kCtlMouse) {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Kind == kMouseWheel) {
        // One record moves one step whatever its size: WheelSteps 3 steps up once, 0 or -1 steps
        // down once.
        Step(mouse->WheelSteps < 1 ? 1 : 2);
        Validate();
      }
    }
  } else if (mEdit && sender == mEdit && code == kCtlClick) {
    const int32_t part = mEdit->PressedPart();
    if (part == 1 || part == 2) StepAndReport(part);
  }
  TFrameSpinEdit::HandleEvent(sender, code, param);
}

void TDefaultSpinEdit::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameEditText* text = mEdit->TextControl();
  // Width comes first because the heights are asked for the widened width.
  width = std::max({width, text->GetPreferredWidth(), mEdit->GetPreferredWidth()});
  height = std::max({height, text->GetPreferredHeight(width), mEdit->GetPreferredHeight(width)});
}

void TDefaultSpinEdit::AfterResize() {
  if (mEdit) mEdit->SetBounds(TRect{0, 0, Width(), mEdit->Height()});
  TFrameSpinEdit::AfterResize();
}

namespace {
TFrameSpinButton* NewDefaultSpinButton(TDrawFrame* frame) { return New<TDefaultSpinButton>(frame); }
TFrameSpinEdit* NewDefaultSpinEdit(TDrawFrame* frame, TSpinner* spinner) {
  return New<TDefaultSpinEdit>(frame, spinner);
}
}  // namespace

// Constant initialised, so both hooks hold their defaults before any dynamic initialisation runs.
TAllocFrameSpinButtonHook AllocFrameSpinButton = &NewDefaultSpinButton;
TAllocFrameSpinEditHook AllocFrameSpinEdit = &NewDefaultSpinEdit;

}  // namespace slm
