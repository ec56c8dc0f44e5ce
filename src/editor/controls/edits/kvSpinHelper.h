// TSpinHelper makes a frame edit an integer spin box: typing keeps to integer text (or nothing,
// or a lone "-"), leaving the edit shows the value within the range, and the arrow and Page keys,
// the wheel and the edit's up/down buttons step it. It lives in the edit's tag list. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

class TSpinHelper : public TEventHandler {
 public:
  // buttons: 1 one drop-down button, 2 an up/down pair (auto-repeat 500 ms, then every 100 ms).
  // With registered set the helper joins the edit's tag list and goes with the edit.
  TSpinHelper(TFrameEdit* edit, bool registered, int32_t buttons);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Limited only with the flag set and max >= min; the default becomes the value nearest to zero.
  void SetRange(int32_t min, int32_t max, bool limited);
  TSpinHelper* SetSteps(int32_t small, int32_t large);
  // The text as an integer (clamped when limited); the default for an empty or non-integer text.
  int32_t GetValue() const;
  // Nothing while the text is disabled; clamped when limited.
  void SetValue(int32_t value);
  // Empty, "-" or a 32-bit decimal integer.
  static bool IsTypable(const std::u16string& text);

  TFrameEdit* Edit() const { return mEdit; }
  int32_t Buttons() const { return mButtons; }
  int32_t Min() const { return mMin; }
  int32_t Max() const { return mMax; }
  bool Limited() const { return mLimited; }
  int32_t Default() const { return mDefault; }
  int32_t SmallStep() const { return mSmall; }
  int32_t LargeStep() const { return mLarge; }
  bool SelectAllOnStep = false;

 protected:
  ~TSpinHelper() override = default;

 private:
  void TextChanged();
  void Left();
  bool Key(TKeyboardData* key);
  void StepBy(int64_t delta);
  void Remember();
  // Writes without answering our own change.
  void WriteText(const std::u16string& text);

  TFrameEdit* mEdit;
  int32_t mButtons;
  int32_t mMin = 0;
  int32_t mMax = 0;
  bool mLimited = false;
  std::u16string mLastText;
  int32_t mCaret = 0;
  int32_t mAnchor = 0;
  int32_t mSmall = 1;
  int32_t mLarge = 10;
  int32_t mDefault = 0;
  const void* mLastWheel = nullptr;
};

// The helper in the edit's tag list, else a new one registered there with that button mode.
TSpinHelper* GetSpinHelper(TFrameEdit* edit, int32_t buttons);

}  // namespace slm
