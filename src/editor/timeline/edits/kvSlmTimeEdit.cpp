/*
 * Turns signed milliseconds into time text and back, and keeps an edit's value, text and selection
 * in step. A value set from code or stepped goes through Format, which clamps it and writes the
 * text with ShowText. Typed text arrives by HandleEvent in TextChanged, which either takes it or
 * puts back the last accepted text and selection. Typed values stay unclamped until the next
 * formatting, which a focus change or Return brings. The mLast fields hold what an undo goes back
 * to, while mWriting and mRestoring mark changes the edit makes itself.
 */
#include "editor/timeline/edits/kvSlmTimeEdit.h"

#include <algorithm>

#include "foundation/locale/kvLocal.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameAnimateUtils.h"
#include "toolkit/edits/kvStdFrameEdit.h"

namespace slm {
namespace {

constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerMinute = 60000;
// A field longer than this cannot be meant and would overflow the sum.
constexpr size_t kMaxFieldDigits = 9;

// The order matters: Step indexes its tables with these values, and FieldRange takes kFieldSeconds
// - field as the number of fields to pass from the right.
enum TTimeField : int32_t { kFieldHours, kFieldMinutes, kFieldSeconds, kFieldMilliseconds };

// Holds a flag up for a scope, exceptions included.
struct TFlagUp {
  explicit TFlagUp(bool& flag) : Flag(flag) { Flag = true; }
  // Clears the flag instead of restoring an earlier state, so an inner scope on the same flag
  // would end the outer one as well.
  ~TFlagUp() { Flag = false; }
  bool& Flag;
};

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool IsDecimalPoint(char16_t c, char16_t separator) { return c == u'.' || c == separator; }

size_t FindDecimalPoint(const std::u16string& text, char16_t separator) {
  for (size_t i = 0; i < text.size(); ++i)
    if (IsDecimalPoint(text[i], separator)) return i;
  return std::u16string::npos;
}

// An empty range succeeds with 0, which lets a text be half typed: "1:" reads as one minute and no
// seconds. Callers must pass from <= to, since the difference is unsigned.
bool ReadDigits(const std::u16string& text, size_t from, size_t to, int64_t& x) {
  x = 0;
  if (to - from > kMaxFieldDigits) return false;
  for (size_t i = from; i < to; ++i) {
    if (!IsDigit(text[i])) return false;
    x = x * 10 + (text[i] - u'0');
  }
  return true;
}

void AppendPadded(std::u16string& text, uint32_t x, size_t width) {
  std::u16string digits;
  // The loop runs at least once, so that 0 gives "0" and not an empty text.
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + x % 10));
    x /= 10;
  } while (x != 0);
  // The width is a minimum: 7 in width 3 becomes "007", while 120 in width 2 stays whole.
  if (digits.size() < width) text.append(width - digits.size(), u'0');
  text += digits;
}

// The field the caret stands in: after the point the milliseconds, else counted by the ":"
// separators that follow it.
TTimeField FieldAtCaret(const std::u16string& text, int32_t caret, char16_t separator) {
  const size_t point = FindDecimalPoint(text, separator);
  const size_t at = static_cast<size_t>(std::clamp<int32_t>(caret, 0, static_cast<int32_t>(text.size())));
  // A caret right before the point still belongs to the seconds; only past it do the milliseconds
  // begin.
  if (point != std::u16string::npos && at > point) return kFieldMilliseconds;
  const size_t end = point == std::u16string::npos ? text.size() : point;
  // In "1:23:45.678" a caret at 3 has one colon between it and the point, hence minutes; at 1 it
  // has two, hence hours.
  const auto colons = std::count(text.begin() + static_cast<std::ptrdiff_t>(std::min(at, end)),
                                 text.begin() + static_cast<std::ptrdiff_t>(end), u':');
  if (colons == 0) return kFieldSeconds;
  return colons == 1 ? kFieldMinutes : kFieldHours;
}

// The characters of the field in a formatted text; false when the text does not show it.
bool FieldRange(const std::u16string& text, TTimeField field, char16_t separator, int32_t& start, int32_t& end) {
  const size_t point = FindDecimalPoint(text, separator);
  if (field == kFieldMilliseconds) {
    if (point == std::u16string::npos) return false;
    start = static_cast<int32_t>(point + 1);
    end = static_cast<int32_t>(text.size());
    return true;
  }
  // A leading minus belongs to no field, so that a selected field never covers the sign.
  const size_t first = !text.empty() && text[0] == u'-' ? 1 : 0;
  size_t stop = point == std::u16string::npos ? text.size() : point;
  // Walks from the right, one field a turn, until depth runs out. For the minutes of "1:23:45.678"
  // the first turn finds the seconds at 5 to 7, and the second returns 2 to 4, the "23".
  for (int32_t depth = kFieldSeconds - field; depth >= 0; --depth) {
    size_t begin = first;
    for (size_t i = stop; i > first; --i) {
      if (text[i - 1] == u':') {
        begin = i;
        break;
      }
    }
    if (depth == 0) {
      start = static_cast<int32_t>(begin);
      end = static_cast<int32_t>(stop);
      return true;
    }
    // No colon was left to pass, so the text has no larger field: asking "23:45" for its hours
    // ends here.
    if (begin == first) return false;
    stop = begin - 1;
  }
  return false;
}

}  // namespace

int64_t TimeRecordToMs(const TTimeRecord& value, bool negative) {
  // The sum is widened to 64 bits first: 65535 hours are 235,926,000 seconds, whose milliseconds
  // no longer fit in 32.
  const int64_t ms = ((static_cast<int64_t>(value.Minutes) * 60 + static_cast<int64_t>(value.Hours) * 3600 +
                       value.Seconds) * 1000) + value.Milliseconds;
  return negative ? -ms : ms;
}

TTimeRecord MsToTimeRecord(int64_t ms) {
  // Negating as unsigned keeps the lowest int64_t value defined. The record holds only the
  // magnitude, so callers must carry the sign separately.
  const uint64_t v = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
  TTimeRecord r;
  r.Milliseconds = static_cast<uint16_t>(v % 1000);
  r.Seconds = static_cast<uint16_t>((v / 1000) % 60);
  r.Minutes = static_cast<uint16_t>((v / kMsPerMinute) % 60);
  r.Hours = static_cast<uint16_t>(v / kMsPerHour);
  return r;
}

std::u16string FormatTimeRecord(const TTimeRecord& value, bool negative, uint8_t fields, bool trimZeros,
                                char16_t separator) {
  if (value.Milliseconds != 0) fields |= kTimeMilliseconds;
  // A larger unit brings in the smaller ones down to the seconds, so that no gap changes the
  // meaning: one hour alone shows as "1:00:00", never as "1".
  if (value.Hours != 0) fields |= kTimeHours | kTimeMinutes | kTimeSeconds;
  else if (value.Minutes != 0) fields |= kTimeMinutes | kTimeSeconds;
  else if (value.Seconds != 0) fields |= kTimeSeconds;
  struct Field {
    uint8_t Bit;
    uint16_t Value;
    char16_t Separator;
    size_t Width;
  };
  const Field parts[] = {{kTimeHours, value.Hours, u':', 1},
                         {kTimeMinutes, value.Minutes, u':', 2},
                         {kTimeSeconds, value.Seconds, u':', 2},
                         {kTimeMilliseconds, value.Milliseconds, separator, 3}};
  std::u16string text;
  bool first = true;
  for (const Field& f : parts) {
    if ((fields & f.Bit) == 0) continue;
    // The leading field gets neither separator nor padding. With minutes, seconds and milliseconds
    // shown, 5000 ms gives "0:05.000".
    if (first) {
      AppendPadded(text, f.Value, 1);
      first = false;
    } else {
      text += f.Separator;
      AppendPadded(text, f.Value, f.Width);
    }
  }
  if (trimZeros && (fields & kTimeMilliseconds) != 0 && !text.empty()) {
    while (!text.empty() && text.back() == u'0') text.pop_back();
    // One digit stays after the separator: "0:05.500" trims to "0:05.5", and "0:05.000" to
    // "0:05.0".
    if (!text.empty() && text.back() == separator) text += u'0';
  }
  if (text.empty()) text = u"0";
  // Zero never gets a sign, even when the caller passes negative.
  if (negative && TimeRecordToMs(value, false) != 0) text.insert(text.begin(), u'-');
  return text;
}

bool ParseTimeText(const std::u16string& text, char16_t separator, TTimeRecord& value, bool& negative) {
  size_t begin = 0;
  // Written even when the parse fails later, unlike value, which changes only on success.
  negative = false;
  if (!text.empty() && text[0] == u'-') {
    negative = !negative;
    begin = 1;
  }
  size_t end = text.size();
  int64_t ms = 0;
  const size_t point = FindDecimalPoint(text, separator);
  if (point != std::u16string::npos && point >= begin) {
    const size_t digits = text.size() - point - 1;
    if (digits > 3 || !ReadDigits(text, point + 1, text.size(), ms)) return false;
    // The digits are a decimal fraction, so missing places are filled: ".5" is 500 ms and ".05" is
    // 50 ms.
    for (size_t i = digits; i < 3; ++i) ms *= 10;
    end = point;
  }
  // Seconds, minutes, hours from the right.
  static constexpr int64_t kScale[] = {1000, kMsPerMinute, kMsPerHour};
  int64_t total = ms;
  size_t stop = end;
  for (int32_t field = 0;; ++field) {
    // A third colon would open a fourth field, which has no unit.
    if (field == 3) return false;
    size_t start = stop;
    while (start > begin && text[start - 1] != u':') --start;
    int64_t x = 0;
    // Empty fields pass as 0, so a cleared edit or a lone "-" is accepted and typing can go on
    // from there.
    if (!ReadDigits(text, start, stop, x)) return false;
    // Fields are not held below 60: "1:75" sums to 135000 ms, which the next formatting shows as
    // 2:15.
    total += x * kScale[field];
    if (start == begin) break;
    stop = start - 1;
  }
  value = MsToTimeRecord(total);
  return true;
}

TFrameTimeEdit::TFrameTimeEdit(TDrawFrame* frame, TControlStyles* styles, TFrameEditTheme* painter)
    : TFrameEdit(frame, styles, painter) {
  SetButtonCount(2);
  EnableAutoRepeat(this, 500, 100);
  // The base already follows the text's change and mouse.
  TextControl()->Events()->AddHandlers({kCtlFocusChanged, kCtlKey}, this);
  Events()->AddHandler(kCtlClick, this);
  // Fills in the first text; with the default ShowFields zero reads "0:00.000", using the locale's
  // separator.
  SetValue(0);
}

void TFrameTimeEdit::SetValue(int64_t ms) { SetValueRecord(MsToTimeRecord(ms), ms < 0); }

void TFrameTimeEdit::SetRange(int64_t min, int64_t max) {
  mMin = min < max ? min : 0;
  mMax = min < max ? max : 0;
}

void TFrameTimeEdit::Format(const TTimeRecord& value, bool negative, uint8_t extraFields) {
  mEmpty = false;
  int64_t v = TimeRecordToMs(value, negative);
  // Both limits at 0 mean that no range is set: there is no upper limit then, but negative values
  // rise to 0. A negative time therefore needs a range whose minimum is below 0.
  if (mMin != 0 || mMax != 0) v = std::clamp(v, mMin, mMax);
  else v = std::max<int64_t>(v, 0);
  mValue = MsToTimeRecord(v);
  mNegative = v < 0;
  const std::u16string text = FormatTimeRecord(mValue, mNegative, ShowFields | extraFields, TrimZeros,
                                               LocalFormats().DecimalSeparator);
  // When the text already fits, the control is left alone and the caret stays where the user put
  // it; otherwise it moves to the end.
  if (text == GetText()) {
    mLastText = text;
    return;
  }
  ShowText(text, static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()));
}

void TFrameTimeEdit::ShowText(const std::u16string& text, int32_t caret, int32_t anchor) {
  // Recorded before the control is written, so that a change event raised by SetText finds this
  // text already accepted.
  mLastText = text;
  mLastCaret = caret;
  mLastAnchor = anchor;
  TFrameEditText* inner = TextControl();
  TFlagUp writing(mWriting);
  inner->SetText(text);
  inner->SetSelection(caret, anchor);
}

void TFrameTimeEdit::ShowEmpty() {
  mValue = TTimeRecord{};
  mNegative = false;
  ShowText(std::u16string(), 0, 0);
  // Keeps Reformat from turning the empty text into a zero time on the next focus change.
  mEmpty = true;
}

bool TFrameTimeEdit::TextChanged() {
  // Tested before mWriting, because ShowText raises that flag too while a refused text is put
  // back, and the answer must then be false.
  if (mRestoring) return false;
  TFrameEditText* inner = TextControl();
  const std::u16string& text = inner->GetText();
  if (mWriting || text == mLastText) return true;
  TTimeRecord value;
  bool negative = false;
  // Accepted text is left as typed, since reformatting would move the caret at each keystroke.
  // With a range of 0 to 60000, "90" counts as 90000 until Reformat brings it down to 60000.
  if (ParseTimeText(text, LocalFormats().DecimalSeparator, value, negative)) {
    mEmpty = false;
    mValue = value;
    mNegative = negative;
    mLastText = text;
    mLastCaret = inner->Caret();
    mLastAnchor = inner->Anchor();
    return true;
  }
  // The owner hears of neither the refused text nor its undoing.
  TFlagUp restoring(mRestoring);
  ShowText(mLastText, mLastCaret, mLastAnchor);
  return false;
}

void TFrameTimeEdit::Step(bool up, int32_t smallStep) {
  TFrameEditText* inner = TextControl();
  if (inner->ReadOnly()) return;
  const char16_t separator = LocalFormats().DecimalSeparator;
  const std::u16string& text = inner->GetText();
  int32_t caret = inner->Caret();
  const int32_t anchor = inner->Anchor();
  // A selection that ends just behind a separator means the field before it. With "23:" selected
  // in "1:23:45" the caret is at 5, which would count as seconds; one back, it gives minutes.
  if (caret - anchor >= 2 && (text[caret - 1] == u':' || IsDecimalPoint(text[caret - 1], separator))) --caret;
  const TTimeField field = FieldAtCaret(text, caret, separator);
  static constexpr int64_t kSteps[] = {kMsPerHour, kMsPerMinute, 1000};
  // The stepped field stays visible even when it drops to 0, so that it can be selected again: an
  // hour stepped down to nothing still shows "0:00:00".
  static constexpr uint8_t kForced[] = {kTimeHours | kTimeMinutes | kTimeSeconds, kTimeMinutes | kTimeSeconds,
                                        kTimeSeconds, kTimeMilliseconds};
  const int64_t step = field == kFieldMilliseconds ? std::max(smallStep, 1) : kSteps[field];
  // The step is added to the whole time, so it carries: one second up from 0:59 gives 1:00, and
  // one down goes back.
  const int64_t v = GetValue() + (up ? step : -step);
  Format(MsToTimeRecord(v), v < 0, kForced[field]);
  const std::u16string& shown = inner->GetText();
  int32_t start = 0;
  int32_t end = 0;
  // The range is looked up again because a carry can change the text's length. The caret goes to
  // the field's end, where FieldAtCaret finds the same field at the next step.
  if (FieldRange(shown, field, separator, start, end)) {
    mLastCaret = end;
    mLastAnchor = start;
    inner->SetSelection(end, start);
  }
}

void TFrameTimeEdit::Wheel(TMouseData* mouse) {
  // A record goes to the text or to the box around it, never to both.
  if (mouse->Kind != kMouseWheel || !TextControl()->Focused()) return;
  // One record makes one step, however large WheelSteps is.
  Step(mouse->WheelSteps > 0, 100);
}

void TFrameTimeEdit::MouseEvent(TMouseData* mouse) {
  Wheel(mouse);
  TFrameEdit::MouseEvent(mouse);
}

void TFrameTimeEdit::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameEditText* inner = TextControl();
  if (inner && sender == inner) {
    if (code == kCtlChange) {
      if (!TextChanged()) return;
    } else if (code == kCtlFocusChanged) {
      Reformat();
    } else if (code == kCtlMouse) {
      Wheel(static_cast<TMouseData*>(param));
    } else if (code == kCtlKey) {
      auto* key = static_cast<TKeyboardData*>(param);
      // The selection before the keystroke is the one an undone keystroke goes back to.
      if (!key->Handled && GetText() == mLastText) {
        mLastCaret = inner->Caret();
        mLastAnchor = inner->Anchor();
      }
      if (key->Kind == kKeyRecordDown && !key->Handled) {
        const uint8_t mods = key->Modifiers & 0x0F;
        if (mods == 0 && (key->Key == platform::VK_UP || key->Key == platform::VK_DOWN)) {
          Step(key->Key == platform::VK_UP, 100);
          key->Handled = true;
        } else if (key->Key == platform::VK_RETURN) {
          // The key is not marked as handled, so the base still receives Return after the text is
          // put in its normal form.
          Reformat();
        }
      }
    }
  } else if (sender == this && code == kCtlClick) {
    const int32_t button = PressedPart();
    if (button == 1 || button == 2) {
      // Focus is taken first, so that the reformatting it can cause is over before Step reads the
      // caret.
      if (!inner->Focused()) inner->SetFocus();
      Step(button == 2, 500);
    }
  }
  TFrameEdit::HandleEvent(sender, code, param);
}

TFrameTimeEdit* CreateFrameTimeEdit(TDrawFrame* frame, const std::string& name) {
  TControlStyles* styles = GetFrameStyles(frame);
  auto* edit = New<TFrameTimeEdit>(frame, styles, GetFrameEditTheme(styles));
  edit->Name = name;
  return edit;
}

}  // namespace slm
