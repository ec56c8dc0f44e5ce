// TFrameTimeEdit, the edit for a time in milliseconds written as h:mm:ss.mmm: typed text is
// checked on every change and an invalid keystroke is undone; Up, Down, the wheel and the two spin
// buttons step the field under the caret. Values cross its interface as signed milliseconds.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

struct TTimeRecord {
  uint16_t Hours = 0;
  uint16_t Minutes = 0;
  uint16_t Seconds = 0;
  uint16_t Milliseconds = 0;
};

// Bits of ShowFields.
constexpr uint8_t kTimeHours = 1;
constexpr uint8_t kTimeMinutes = 2;
constexpr uint8_t kTimeSeconds = 4;
constexpr uint8_t kTimeMilliseconds = 8;

// The record's milliseconds, negated when negative.
int64_t TimeRecordToMs(const TTimeRecord& value, bool negative);
// The record of |ms| (hours wrap in 16 bits).
TTimeRecord MsToTimeRecord(int64_t ms);
// The text of a record: the fields shown are |fields| plus those its value needs; the separator
// stands before the milliseconds.
std::u16string FormatTimeRecord(const TTimeRecord& value, bool negative, uint8_t fields, bool trimZeros,
                                char16_t separator);
// Reads typed text ("-" sign, up to three ":" separated fields, "." or |separator| before at most
// three millisecond digits); false for anything else.
bool ParseTimeText(const std::u16string& text, char16_t separator, TTimeRecord& value, bool& negative);

class TFrameTimeEdit : public TFrameEdit {
 public:
  TFrameTimeEdit(TDrawFrame* frame, TControlStyles* styles, TFrameEditTheme* painter);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void MouseEvent(TMouseData* mouse) override;

  int64_t GetValue() const { return TimeRecordToMs(mValue, mNegative); }
  void SetValue(int64_t ms);
  void SetValueRecord(const TTimeRecord& value, bool negative) { Format(value, negative, 0); }
  // min < max sets the limits, anything else clears them; they apply at the next formatting.
  void SetRange(int64_t min, int64_t max);
  // Nothing while the edit shows no time (ShowEmpty).
  void Reformat() {
    if (!mEmpty) SetValueRecord(mValue, mNegative);
  }
  // Shows no time at all (a value the edit stands for without knowing it); the value becomes 0 and
  // the next accepted text or SetValue shows a time again.
  void ShowEmpty();
  // Steps the field at the caret; smallStep is the milliseconds' step.
  void Step(bool up, int32_t smallStep);

  const TTimeRecord& Value() const { return mValue; }
  bool Negative() const { return mNegative; }
  int64_t MinValue() const { return mMin; }
  int64_t MaxValue() const { return mMax; }
  const std::u16string& LastText() const { return mLastText; }

  uint8_t ShowFields = kTimeMinutes | kTimeSeconds | kTimeMilliseconds;
  bool TrimZeros = false;

 protected:
  ~TFrameTimeEdit() override = default;

 private:
  void Format(const TTimeRecord& value, bool negative, uint8_t extraFields);
  // False when the text was refused and put back.
  bool TextChanged();
  void Wheel(TMouseData* mouse);
  // Shows text as the accepted one with the given selection.
  void ShowText(const std::u16string& text, int32_t caret, int32_t anchor);

  TTimeRecord mValue;
  bool mNegative = false;
  int64_t mMin = 0;
  int64_t mMax = 0;
  std::u16string mLastText;
  bool mEmpty = false;
  int32_t mLastCaret = 0;
  int32_t mLastAnchor = 0;
  bool mWriting = false;
  bool mRestoring = false;
};

// A time edit on the frame with the edit theme of the frame's styles, named name.
TFrameTimeEdit* CreateFrameTimeEdit(TDrawFrame* frame, const std::string& name);

}  // namespace slm
