// TSpinEditHelper turns a frame edit into a spin edit: an up/down button pair with press-and-hold
// repeat, Up and Down keys, the wheel, a value range and a normalised number text with a fixed
// number of decimals, on integers (mode 0) or decimal numbers (mode 1). It lives in the edit's tag
// list and goes with it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

class TSpinEditHelper : public TEventHandler {
 public:
  // Defaults; attaches the toolkit's press-and-hold repeat (300 ms, then every 50 ms).
  explicit TSpinEditHelper(TFrameEdit* edit);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TSpinEditHelper* SetRange(double min, double max);
  // Rewrites a valid text in the new mode (mode 0 also sets Decimals to 0); an invalid one is cleared.
  void SetMode(uint8_t mode);
  // The text with the first Separator read as "."; Default when it is no number.
  double GetFloat() const;
  // The text as an integer; the truncated Default when it is none.
  int32_t GetInt() const;
  // "," counts as ".", an empty text as 0, a leading "." as "0.". Modes other than 0 and 1 assert.
  bool IsValidNumber(const std::u16string& text) const;
  // 1 down, 2 up; nothing for a read-only edit or direction 0.
  void Step(int32_t direction);
  // Rewrites the text with the decimals of the helper (clamped into Min..Max with clamp); without
  // force a text that is no number stays.
  void Normalise(bool clamp, bool force);
  // Decimals padded and cut (not rounded) from the digits of FloatToStrW; empty digits format Default.
  void FormatText(const std::u16string& digits, std::u16string& text) const;

  TFrameEdit* Edit() const { return mEdit; }
  uint8_t Mode() const { return mMode; }
  char16_t Separator = u'.';
  double StepSize = 1.0;
  double Min = -2147483647.0;
  double Max = 2147483647.0;
  int32_t Decimals = 2;
  int32_t MaxDecimals = 3;
  double Default = 0;
  bool LiveNormalise = false;

 protected:
  ~TSpinEditHelper() override = default;

 private:
  bool EditHasFocus() const;

  TFrameEdit* mEdit;
  uint8_t mMode = 0;
  std::u16string mLastText;
  const void* mLastWheel = nullptr;
};

// Fits a number text to the decimals: p is the 1-based place of its point (0 without one). Without
// decimals the text is cut before the point ("0" for a leading one); else a missing point becomes
// the separator, a leading one gets "0" in front, and the digits are padded to decimals and cut
// (not rounded) after keep.
void FitDecimals(std::u16string& text, size_t p, int32_t decimals, int32_t keep, char16_t separator);

// The edit's helper, made on first use (the edit then gets its two buttons). A nil edit asserts.
TSpinEditHelper* GetSpinEditHelper(TFrameEdit* edit);

}  // namespace slm
