// TMySlider: a plain track bar with a movable thumb, dragged with the left button; the position
// maps to the thumb's offset over the track's length less the thumb. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "editor/controls/vcl/vclCustomControl.h"

namespace slm {

enum class TSliderOrientation : uint8_t { soHorizontal, soVertical };

using TPosChanging = std::function<void(int32_t newPosition, bool& allow)>;
using TPosChange = std::function<void(int32_t position)>;
using TLineDraw = std::function<void(TVclCanvas& canvas, const TRect& rect)>;

class TMySlider : public TCustomControl {
 public:
  TMySlider();
  LRESULT WindowProc(TWndProcArgs& args) override;

  // 0 when minimum = maximum; else (position - minimum) x (length - SliderWidth - 1) div the range.
  int32_t PositionToPixel() const;
  // 0 when the length less the thumb is 1; else minimum + pixel x range div (length - SliderWidth - 1).
  int32_t PixelToPosition(int32_t pixel) const;

  int32_t Position() const { return mPosition; }
  // Ignored while dragging; clamped; no events.
  void SetPosition(int32_t position);
  int32_t MinPosition() const { return mMin; }
  int32_t MaxPosition() const { return mMax; }
  void SetMinPosition(int32_t value) { SetRange(value, mMax, mPosition); }
  void SetMaxPosition(int32_t value) { SetRange(mMin, value, mPosition); }
  void SetRange(int32_t minimum, int32_t maximum, int32_t position);
  int32_t LineHeight() const { return mLineHeight; }
  void SetLineHeight(int32_t value);
  int32_t SliderWidth() const { return mSliderWidth; }
  void SetSliderWidth(int32_t value);
  TSliderOrientation Orientation() const { return mOrientation; }
  void SetOrientation(TSliderOrientation value);
  // Scales LineHeight and SliderWidth by the form's scaling ratio.
  void ChangeScale(int32_t multiplier, int32_t divider);
  bool Dragging() const { return mDragging; }
  // Ends a drag as a release does (the cancel-mode message and Esc).
  void EndDrag();

  bool Locked = false;
  bool Buffered = false;
  TPosChanging OnPosChanging;
  TPosChange OnPosChange;
  TLineDraw OnLineDraw;
  TLineDraw OnSliderDraw;

 protected:
  ~TMySlider() override = default;
  std::u16string WindowClassName() const override { return u"SlmMySlider"; }
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  int32_t Length() const { return mOrientation == TSliderOrientation::soHorizontal ? Width() : Height(); }

  TSliderOrientation mOrientation = TSliderOrientation::soHorizontal;
  int32_t mLineHeight = 6;
  int32_t mSliderWidth = 10;
  int32_t mMin = 0;
  int32_t mMax = 1000;
  int32_t mPosition = 0;
  bool mDragging = false;
};

}  // namespace slm
