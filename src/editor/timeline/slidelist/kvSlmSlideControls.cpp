/*
 * Turns slide times between milliseconds and short text, and runs the small edit in which such a
 * time is typed or stepped. Typed text passes the filter in TUndoProxy before it reaches the
 * field's history; the field's change event then leads to TextChanged, which marks the text
 * accepted and copies it to the linked edits. Nothing typed becomes a value until the focus goes:
 * FocusLost restores the old texts if the edit was not accepted, then commits the linked edits and
 * this one. Commit is the one place here that raises the change event, so SetValue can be called
 * from outside without an echo.
 */
#include "editor/timeline/slidelist/kvSlmSlideControls.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvCtrlVectorDraw.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {

namespace p = platform;

// --- time texts ----------------------------------------------------------------------------------

namespace slidetime {
namespace {

constexpr int32_t kStepMs = 500;
// Longer runs of digits cannot be meant; they would overflow before the sum is held.
constexpr size_t kMaxNumberDigits = 9;

// Digits only; false for the empty text and anything else.
bool ReadNumber(const std::string& text, int64_t& value) {
  // On a bad character the digits read so far stay in value ("12a" leaves 12), so callers set
  // their number back to 0 when this returns false.
  value = 0;
  if (text.empty() || text.size() > kMaxNumberDigits) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Minutes are not wrapped into hours: the list shows 62:05 for a slide of an hour and two minutes.
TTimeRecord SlideTimeRecord(int32_t seconds, int32_t ms) {
  TTimeRecord record;
  record.Minutes = static_cast<uint16_t>(seconds / 60);
  record.Seconds = static_cast<uint16_t>(seconds % 60);
  record.Milliseconds = static_cast<uint16_t>(ms);
  return record;
}

}  // namespace

// A negative count is raised to 0 first, since the record's fields are unsigned and would wrap.
std::u16string FormatSeconds(int32_t seconds) {
  return FormatTimeRecord(SlideTimeRecord(std::max(seconds, 0), 0), false, kTimeSeconds, false, u'.');
}

std::u16string FormatTime(int32_t ms) {
  ms = std::max(ms, 0);
  // The largest input, 2147483647 ms, gives 35791 minutes, which still fits the record's 16-bit
  // field.
  return FormatTimeRecord(SlideTimeRecord(ms / 1000, ms % 1000), false, kTimeSeconds | kTimeMilliseconds, true, u'.');
}

// Cuts the text from the right: first the fraction, then the minutes, and what is left is the
// seconds. "1:05.2567" gives 257 ms, 1 minute and 5 seconds, so 65257.
int32_t ParseTime(const std::string& text) {
  std::string rest = text;
  int64_t ms = 0;
  const size_t point = rest.find('.');
  if (point != std::string::npos) {
    std::string fraction = rest.substr(point + 1, 4);
    int64_t roundUp = 0;
    if (fraction.size() == 4) {
      // The fourth digit is added to the number, not to the text, so a carry works by itself:
      // "0.9996" becomes 999 + 1 = 1000 ms.
      roundUp = fraction[3] >= '5' && fraction[3] <= '9' ? 1 : 0;
      fraction.resize(3);
    } else {
      // Missing digits are zeros on the right: "5.5" reads as 500 ms, not 5.
      fraction.append(3 - fraction.size(), '0');
    }
    if (!ReadNumber(fraction, ms)) ms = 0;
    else ms += roundUp;
    rest.resize(point);
  }
  int64_t minutes = 0;
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    if (!ReadNumber(rest.substr(0, colon), minutes)) minutes = 0;
    rest.erase(0, colon + 1);
  }
  int64_t seconds = 0;
  if (!ReadNumber(rest, seconds)) seconds = 0;
  // Nine digits of minutes make about 6e13 ms, so the sum is built in 64 bits and cut to the
  // 32-bit top only at the end.
  return static_cast<int32_t>(std::min<int64_t>(ms + (minutes * 60 + seconds) * 1000, INT32_MAX));
}

// Has to accept half-typed texts such as "1:" or ".", because it is asked at each insertion;
// "1.5:3" is refused for its colon after the point.
bool IsValidTimeText(const std::u16string& text) {
  bool point = false;
  bool colon = false;
  for (char16_t c : text) {
    if (c >= 128) return false;
    if (c >= u'0' && c <= u'9') continue;
    if (c == u'.' && !point) {
      point = true;
    } else if (c == u':' && !colon && !point) {
      colon = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace slidetime

// --- typing filter -------------------------------------------------------------------------------

namespace {

// The control's undo object, taken from it (the caller holds the reference).
TEditTextUndo* TakeUndoObject(TFrameEditText* control) {
  // The control must end up with no undo object here, so that the proxy can take the empty place
  // while the old history lives on inside it.
  SLM_ASSERT(control != nullptr, "TUndoProxy.Create: no control");
  if (control->UndoObject() == nullptr) New<TStdUndo>(control)->Free();  // the control holds it now
  return control->SetUndoObject(nullptr);
}

}  // namespace

// The old object is taken while the arguments are evaluated, before the base class is constructed
// with the control; the other order would displace the history before it could be wrapped.
TUndoProxy::TUndoProxy(TFrameEditText* control) : TUndoProxy(control, TakeUndoObject(control)) {}

TUndoProxy::TUndoProxy(TFrameEditText* control, TEditTextUndo* inner) : TEditTextUndo(control), mInner(inner) {}

void TUndoProxy::Dispose() {
  ReleaseRef(mInner);
  TEditTextUndo::Dispose();
}

bool TUndoProxy::BeforeReplace(const std::u16string& text) {
  // Tries the edit on a copy of the text. Caret and anchor may stand in either order: with "1:05",
  // caret 4 and anchor 2, typing "3" is judged as "1:3". A refused text never reaches the inner
  // history, so no undo step is made for it.
  const std::u16string& current = mControl->GetText();
  const size_t start = static_cast<size_t>(std::min(mControl->Caret(), mControl->Anchor()));
  const size_t length = static_cast<size_t>(std::abs(mControl->Caret() - mControl->Anchor()));
  std::u16string result = current;
  result.replace(start, length, text);
  return slidetime::IsValidTimeText(result) && mInner->BeforeReplace(text);
}

void TUndoProxy::SelectionChanged(int32_t caret, int32_t anchor) { mInner->SelectionChanged(caret, anchor); }
bool TUndoProxy::Undo(bool redo) { return mInner->Undo(redo); }
bool TUndoProxy::CanUndo(bool redo) { return mInner->CanUndo(redo); }
void TUndoProxy::Forget() { mInner->Forget(); }

// --- the edit ------------------------------------------------------------------------------------

TSlideTimeEdit::TSlideTimeEdit(TDrawFrame* frame) : TFrameControl(frame) {
  TControlStyles* styles = GetStyles();
  // The style colours are given full alpha here, as the frame and fill are drawn with it.
  const TArgbColor opaque = 0xFF000000;
  const TArgbColor window = styles->WindowColor | opaque;
  NormalColours = {styles->ShadowColor | opaque, window};
  FocusedColours = {styles->HighlightColor | opaque, window};
  LinkedColours = {styles->HighlightColor | opaque,
                   SetColor32Alpha(LerpColor32(styles->FaceColor, styles->HighlightColor, 64), 224)};
  mText = CreateFrameEditText(CreateChildFrame(), styles);
  mText->SetTabStop(false);
  // The text field covers most of the edit, so its mouse events are followed too; otherwise the
  // wheel over the text would not step the time.
  mText->Events()->AddHandlers({kCtlChange, kCtlMouse}, this);
  SetTabStop(false);
  FitSize();
}

void TSlideTimeEdit::Dispose() {
  // Linked edits count their linkers; without this they would keep the linked colours after this
  // edit is gone.
  if (!Released()) UnlinkAll();
  TFrameControl::Dispose();
}

TSlideTimeEdit* TSlideTimeEdit::Linked(int32_t slot) const {
  return slot >= 0 && slot < LinkedCount() ? mLinked[static_cast<size_t>(slot)] : nullptr;
}

void TSlideTimeEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mText && mText != nullptr) {
    if (code == kCtlChange) TextChanged();
    else if (code == kCtlMouse) MouseWheel(static_cast<TMouseData*>(param));
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TSlideTimeEdit::Paint(TDrawSurface* surface) {
  // Being linked outranks having the focus in the choice of colours.
  const TColourPair& colours = mLinkCount > 0 ? LinkedColours : Focused() ? FocusedColours : NormalColours;
  const TRect whole{0, 0, mWidth, mHeight};
  DrawFrameRect(surface, whole, whole, colours.Frame);
  if (mWidth > 2 && mHeight > 2) surface->FillRect(TRect{1, 1, mWidth - 1, mHeight - 1}, colours.Fill);
}

int32_t TSlideTimeEdit::HitTestMouse(TMouseData* mouse) {
  if (mouse->Kind == kMouseWheel && !Focused()) return 0;
  return TFrameControl::HitTestMouse(mouse);
}

void TSlideTimeEdit::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  MouseWheel(mouse);
}

bool TSlideTimeEdit::MouseWheel(TMouseData* mouse) {
  if (mouse == nullptr || mouse->Kind != kMouseWheel || !Focused() || mouse->WheelSteps == 0) return false;
  Step(mouse->WheelSteps > 0 ? slidetime::kStepMs : -slidetime::kStepMs);
  return true;
}

void TSlideTimeEdit::FocusChanged() {
  // The notice can come without a real change; mWasFocused lets the arming and the commit run once
  // per gain or loss.
  if (Focused() != mWasFocused) {
    mWasFocused = Focused();
    if (mWasFocused) {
      // Starts as not accepted, so that leaving without typing puts the old text back.
      mAccept = false;
      // The filter is installed at the first focus and found again later. Free drops just the
      // creating reference, since the control keeps the object.
      if (dynamic_cast<TUndoProxy*>(mText->UndoObject()) == nullptr) New<TUndoProxy>(mText)->Free();
    } else {
      FocusLost();
    }
    Invalidate();
  }
  // Told after the commit, so that a listener may drop the links then.
  TFrameControl::FocusChanged();
}

void TSlideTimeEdit::FocusLost() {
  // After Escape with 5000 stored and "7" typed, the text returns to "5.0"; Commit then reads 5000
  // again and raises no event. The linked edits go back to their own values, which may differ from
  // this one's.
  if (!mAccept) {
    ShowText(slidetime::FormatTime(mValue));
    for (TSlideTimeEdit* linked : mLinked) linked->ShowText(slidetime::FormatTime(linked->mValue));
  }
  if (TFrameControl* parent = Parent(); parent != nullptr && parent->FocusedChild() == this)
    parent->SetFocusedChild(nullptr);
  // A change event may unlink: the edits to commit are the ones linked now.
  const std::vector<TSlideTimeEdit*> linked = mLinked;
  for (TSlideTimeEdit* other : linked) other->Commit();
  Commit();
}

void TSlideTimeEdit::UnhandledKey(TKeyboardData* key) {
  TFrameControl::UnhandledKey(key);
  // Ctrl and Alt combinations and keys the base class has handled pass by untouched.
  if (key->Handled || key->Kind != kKeyRecordDown || (key->Modifiers & (ssCtrl | ssAlt)) != 0) return;
  switch (key->Key) {
    case p::VK_RETURN:
      // The flag has to be set before Leave, because FocusLost reads it when the focus goes.
      mAccept = true;
      Leave();
      break;
    case p::VK_ESCAPE:
      mAccept = false;
      Leave();
      break;
    case p::VK_UP:
      Step(slidetime::kStepMs);
      break;
    case p::VK_DOWN:
      Step(-slidetime::kStepMs);
      break;
    default:
      return;
  }
  key->Handled = true;
}

void TSlideTimeEdit::Leave() {
  if (TFrameControl* parent = Parent(); parent != nullptr && parent->FocusedChild() == this)
    parent->SetFocusedChild(nullptr);
}

void TSlideTimeEdit::Step(int32_t deltaMs) {
  // Steps from the typed text, not from mValue, so repeated steps add up before the commit: "5.2"
  // goes to "5.7", then "6.2". The sum is 64-bit, so a step near the top cannot overflow.
  const int64_t typed = slidetime::ParseTime(WideToUTF8(mText->GetText()));
  const int64_t stepped = std::clamp<int64_t>(typed + deltaMs, 0, INT32_MAX);
  // Set as typed text: it marks the edit accepted and reaches the linked edits.
  mText->SetText(slidetime::FormatTime(static_cast<int32_t>(stepped)));
  if (Focused()) mText->SelectAll();
}

void TSlideTimeEdit::TextChanged() {
  // The linked edits are written through ShowText, whose mWriting flag stops them from sending the
  // text back or on to edits of their own.
  const std::u16string& text = mText->GetText();
  if (mWriting || text == mLastText) return;  // written by the edit, or only the selection moved
  mLastText = text;
  mAccept = true;
  FitSize();
  if (!Focused()) return;
  for (TSlideTimeEdit* linked : mLinked) linked->ShowText(text);
}

void TSlideTimeEdit::Commit() {
  const int32_t ms = slidetime::ParseTime(WideToUTF8(mText->GetText()));
  // An unchanged time is still rewritten, to bring "5" or "0:05" into the standard form "5.0".
  if (ms == mValue) {
    ShowText(slidetime::FormatTime(mValue));
    return;
  }
  // The value is stored before the event, because listeners read Value().
  SetValue(ms);
  Change(nullptr);
}

void TSlideTimeEdit::ShowText(const std::u16string& text) {
  // Set before the text is written, so that a later event with the same text counts as a selection
  // change. The old mWriting is restored, not cleared, to keep an outer write covered.
  mLastText = text;
  if (text != mText->GetText()) {
    const bool writing = mWriting;
    mWriting = true;
    try {
      mText->SetText(text);
    } catch (...) {
      mWriting = writing;
      throw;
    }
    mWriting = writing;
  }
  FitSize();
}

void TSlideTimeEdit::SetValue(int32_t ms) {
  // Visibility comes before the early return: SetDisabledLook calls with an unchanged value just
  // to get here.
  SetVisible(!(mDisabledLook && ms < 1));
  // An equal value leaves a half-typed text alone. The empty-text test lets the first SetValue(0)
  // through, as mValue starts at 0 with nothing shown.
  if (ms == mValue && !mText->GetText().empty()) return;
  mValue = ms;
  ShowText(slidetime::FormatTime(ms));
}

void TSlideTimeEdit::SetDisabledLook(bool value) {
  if (value == mDisabledLook) return;
  mDisabledLook = value;
  SetValue(mValue);
}

void TSlideTimeEdit::SetMaxWidth(int32_t pixels) {
  pixels = std::max(pixels, 0);
  if (pixels == mMaxWidth) return;
  mMaxWidth = pixels;
  FitSize();
}

void TSlideTimeEdit::FitSize() {
  constexpr int32_t kMarginX = 3;
  constexpr int32_t kMarginY = 2;
  int32_t textWidth = mText->GetPreferredWidth() + 1;
  // A limit of 6 pixels or less leaves no room for text and is ignored. With a limit of 50 and a
  // text of 60 the field gets 44 and the edit 50.
  if (mMaxWidth > 2 * kMarginX) textWidth = std::min(textWidth, mMaxWidth - 2 * kMarginX);
  const int32_t textHeight = mText->GetPreferredHeight(textWidth);
  mText->SetBounds(TRect{kMarginX, kMarginY, kMarginX + textWidth, kMarginY + textHeight});
  const int32_t width = textWidth + 2 * kMarginX;
  const int32_t height = textHeight + 2 * kMarginY;
  if (width == mWidth && height == mHeight) return;
  // Moves before resizing, while mWidth is still the old width: growing from 40 to 46 at x 100
  // moves to 94, so the right edge stays at 140.
  if (RightAligned && width != mWidth) {
    TPoint at;
    GetPosition(at);
    SetPosition(at.X - (width - mWidth), at.Y);
  }
  SetSize(width, height);
}

int32_t TSlideTimeEdit::Link(TSlideTimeEdit* other) {
  SLM_ASSERT(other != nullptr && other != this, "Assertion failure");
  other->SetLinkCount(other->mLinkCount + 1);
  mLinked.push_back(other);
  if (Focused()) other->ShowText(slidetime::FormatTime(mValue));
  return LinkedCount() - 1;
}

void TSlideTimeEdit::UnlinkAll() {
  // The list is emptied first, so anything that looks at the links during the loop finds none. The
  // counts drop by one each, as another edit may still link the same target.
  const std::vector<TSlideTimeEdit*> linked = std::exchange(mLinked, {});
  for (TSlideTimeEdit* other : linked) {
    SLM_ASSERT(other->mLinkCount > 0, "Assertion failure");
    other->SetLinkCount(other->mLinkCount - 1);
  }
}

void TSlideTimeEdit::SetLinkCount(int32_t count) {
  const bool wasLinked = mLinkCount > 0;
  mLinkCount = count;
  // A repaint is needed only when the count crosses zero, where the colours change.
  if (wasLinked != (mLinkCount > 0)) Invalidate();
}

}  // namespace slm
