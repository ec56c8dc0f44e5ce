// TFloatEditHelper makes a frame edit a numeric field: typing, arrow and page keys, scrubbing by a
// horizontal drag over a caption (through a TMouseHook), a right-click menu of typical values and a
// reset by double or middle click. TRepeatClickHelper gives any control press-and-hold repeat on
// the root's refresh ticks. Both live in their control's tag list. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"

namespace slm {

class TFrameCaption;
class TFrameImage;
class TFrameMediaTracker;
class TMenuDesc;

// Bits of TFloatEditHelper::RangeFlags.
constexpr uint8_t kFloatRangeSlider = 1;  // the slider and scrubbing use Min..Max
constexpr uint8_t kFloatRangeClamp = 2;   // typed values, steps and keys are clamped

// An invisible control over a caption: it claims the points of the caption's rectangle shrunk by
// the margins (negative margins widen it) and never paints.
class TMouseHook : public TFrameControl {
 public:
  TMouseHook(TFrameCaption* caption, const TMargins& margins);
  int32_t PtInControl(int32_t x, int32_t y) override;
  void Invalidate() override {}

  TFrameCaption* Caption() const { return mCaption; }
  TMargins Margins;

 protected:
  ~TMouseHook() override = default;

 private:
  TFrameCaption* mCaption;
};

class TRepeatClickHelper : public TEventHandler {
 public:
  TRepeatClickHelper(TFrameControl* control, uint32_t firstDelayMs, uint32_t intervalMs);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TFrameControl* Control() const { return mControl; }
  bool Pressed() const { return mPressed; }
  uint32_t FirstDelay;
  uint32_t Interval;
  // Called with the number of steps due; without it the control gets one click.
  std::function<void(TRepeatClickHelper*, int32_t)> OnRepeat;

 protected:
  ~TRepeatClickHelper() override = default;

 private:
  void Fire(int32_t count);

  TFrameControl* mControl;
  bool mPressed = false;
  uint32_t mPressTime = 0;
  uint32_t mNextDue = 0;
  int32_t mTicks = 0;
};

class TFloatEditHelper : public TEventHandler {
 public:
  // A nil edit asserts. Shows the current value in the helper's format.
  TFloatEditHelper(TFrameEdit* edit, TFrameControl* sliderParent);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Flags are dropped when Min >= Max.
  TFloatEditHelper* SetRange(uint8_t flags, double min, double max);
  void SetMouseHook(TMouseHook* hook);
  // The trimmed text read with "," or "."; Default when it is no number; clamped with kFloatRangeClamp.
  double GetValue();
  // Decimals decimals, the program's separator; not clamped.
  void SetValue(double x);
  void SetValueClamped(double x);
  void FormatValue(char16_t separator, std::u16string& text);
  // OnReset, else Default.
  void Reset();
  // The right-click menu (the caller's reference): OnFillMenu's items, else Min, Default and Max
  // rounded, rising; choices come back to this helper.
  TMenuDesc* BuildValueMenu();

  bool IsDragging() const { return mDragging; }
  uint16_t DragModifiers() const { return mChangeShift & 0x0F; }
  bool Final() const { return mFinal; }
  TFrameEdit* Edit() const { return mEdit; }
  TMouseHook* MouseHook() const { return mHook; }
  // The pop-up slider under the edit while it has the focus, and its step arrows (left, right).
  TFrameMediaTracker* Slider() const { return mSlider; }
  TFrameImage* Arrow(int32_t side) const { return mArrows[side & 1]; }

  TFrameControl* SliderParent = nullptr;
  uint8_t RangeFlags = 0;
  double Min = 0.0;
  double Max = 100.0;
  double Default = 0.0;
  double Step = 1.0;
  double BigStep = 10.0;
  int32_t Decimals = 3;
  std::function<void(TFloatEditHelper*, TMenuDesc*)> OnFillMenu;
  std::function<void(TFloatEditHelper*, TMenuDesc*)> OnMenuChoice;
  std::function<void(TFloatEditHelper*)> OnReset;

 protected:
  ~TFloatEditHelper() override = default;

 private:
  void Scrub(TMouseData* mouse);
  void Key(TKeyboardData* key);
  void FocusChanged();
  void FreeSlider();
  void LayoutSlider();
  void TextChanged();
  void SliderChanged();
  void SliderMouse(TObject* sender, TMouseData* mouse);
  void ArrowStep(int32_t side, int32_t count);

  TFrameEdit* mEdit;
  TMouseHook* mHook = nullptr;
  bool mDragging = false;
  TPoint mPressed;
  double mStartValue = 0;
  uint8_t mChangeShift = 0;
  uint8_t mLastSliderShift = 0;
  bool mFinal = false;
  TFrameMediaTracker* mSlider = nullptr;
  TFrameImage* mArrows[2] = {nullptr, nullptr};
};

// The edit's helper; nil when it has none and create is false. A nil slider parent becomes the
// nearest ancestor that clips its children, else the topmost one.
TFloatEditHelper* GetFloatEditHelper(TFrameEdit* edit, bool create, TFrameControl* sliderParent);
// The edit's helper, or a new one without slider whose scrubbing is caught over the caption.
TFloatEditHelper* AttachFloatEditToCaption(TFrameEdit* edit, TFrameCaption* caption, int32_t horzMargin,
                                           int32_t vertMargin, bool create);

}  // namespace slm
