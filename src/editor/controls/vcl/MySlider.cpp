/*
 * Converts between a value range and a thumb offset, and turns mouse input into position changes.
 * A press starts a drag and goes straight through the move handler, which offers each new position
 * to OnPosChanging before storing it. Release, Esc and the cancel-mode message all finish in
 * EndDrag, which reports the final position. Painting derives the thumb from the stored position
 * alone.
 */
#include "editor/controls/vcl/MySlider.h"

#include <algorithm>

namespace slm {

namespace p = platform;

TMySlider::TMySlider() { SetBounds(0, 0, 10, 20); }

int32_t TMySlider::PositionToPixel() const {
  if (mMin == mMax) return 0;
  // Widened to 64 bits before multiplying so that a large range cannot overflow the product. With
  // length 111, thumb 10 and range 0..1000, the span is 100 and position 500 lands at pixel 50.
  return static_cast<int32_t>(int64_t{mPosition - mMin} * (Length() - mSliderWidth - 1) / (mMax - mMin));
}

int32_t TMySlider::PixelToPosition(int32_t pixel) const {
  const int32_t span = Length() - mSliderWidth - 1;
  if (span == 0) return 0;
  // Both conversions truncate, so a round trip can lose detail: over a span of 300, position 501
  // gives pixel 150, which maps back to 500.
  return mMin + static_cast<int32_t>(int64_t{pixel} * (mMax - mMin) / span);
}

void TMySlider::SetPosition(int32_t position) {
  if (mDragging) return;
  // Taking the smaller and larger bound keeps the clamp valid when the minimum exceeds the
  // maximum.
  position = std::clamp(position, std::min(mMin, mMax), std::max(mMin, mMax));
  if (position == mPosition) return;
  mPosition = position;
  Invalidate();
}

void TMySlider::SetRange(int32_t minimum, int32_t maximum, int32_t position) {
  mMin = minimum;
  mMax = maximum;
  mPosition = std::clamp(position, std::min(mMin, mMax), std::max(mMin, mMax));
  Invalidate();
}

void TMySlider::SetLineHeight(int32_t value) {
  if (value == mLineHeight) return;
  mLineHeight = value;
  Invalidate();
}

void TMySlider::SetSliderWidth(int32_t value) {
  if (value == mSliderWidth) return;
  mSliderWidth = value;
  Invalidate();
}

void TMySlider::SetOrientation(TSliderOrientation value) {
  if (value == mOrientation) return;
  mOrientation = value;
  Invalidate();
}

void TMySlider::ChangeScale(int32_t multiplier, int32_t divider) {
  if (divider == 0 || multiplier == divider) return;
  // Multiplies first and truncates: at 120/96 a line height of 6 becomes 7 and a thumb of 10
  // becomes 12.
  mLineHeight = mLineHeight * multiplier / divider;
  mSliderWidth = mSliderWidth * multiplier / divider;
  Invalidate();
}

void TMySlider::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  mDragging = true;
  TCustomControl::MouseDown(button, shift, x, y);
  // Runs the move logic at once, so a left press on the track brings the thumb to the pointer
  // without further movement.
  MouseMove(shift, x, y);
}

void TMySlider::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (mDragging && (shift & ssLeft) && !Locked) {
    const int32_t coordinate = mOrientation == TSliderOrientation::soHorizontal ? x : y;
    // Centres the thumb on the pointer: with the thumb 10 wide, x = 54 becomes pixel 50. Pointers
    // beyond the ends give values outside the range, hence the clamp.
    const int32_t position = std::clamp(PixelToPosition(coordinate - mSliderWidth / 2 + 1), std::min(mMin, mMax),
                                        std::max(mMin, mMax));
    if (position != mPosition) {
      bool allow = true;
      if (OnPosChanging) OnPosChanging(position, allow);
      if (allow) mPosition = position;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TMySlider::EndDrag() {
  if (!mDragging) return;
  // The flag drops after the event, so a SetPosition called from OnPosChange is still ignored.
  // Later calls for the same drag return early.
  if (OnPosChange) OnPosChange(mPosition);
  mDragging = false;
}

void TMySlider::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  EndDrag();
  TCustomControl::MouseUp(button, shift, x, y);
}

void TMySlider::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == p::VK_ESCAPE && mDragging) EndDrag();
  TCustomControl::KeyDown(key, shift);
}

LRESULT TMySlider::WindowProc(TWndProcArgs& args) {
  if (args.Msg == p::WM_CANCELMODE) EndDrag();
  return TCustomControl::WindowProc(args);
}

void TMySlider::Paint() {
  TVclCanvas& canvas = Canvas();
  const int32_t w = Width(), h = Height();
  // Visual styles are off: the colour fills the client, the track is a sunken edge.
  canvas.FillRect(TRect{0, 0, w, h}, Color());
  TRect track;
  if (mOrientation == TSliderOrientation::soHorizontal) {
    const int32_t top = (h - mLineHeight) / 2;
    track = TRect{0, top, w - 1, top + mLineHeight};
  } else {
    const int32_t left = (w - mLineHeight) / 2;
    track = TRect{left, 0, left + mLineHeight, h - 1};
  }
  canvas.Edge(track, clBtnShadow, clBtnHighlight);
  if (OnLineDraw) OnLineDraw(canvas, track);
  const int32_t offset = PositionToPixel();
  // At the maximum the offset is length - thumb - 1, so the thumb's far edge meets the track's end
  // at length - 1.
  const TRect thumb = mOrientation == TSliderOrientation::soHorizontal
                          ? TRect{offset, 0, offset + mSliderWidth, h - 1}
                          : TRect{0, offset, w - 1, offset + mSliderWidth};
  canvas.FillRect(thumb, clBtnFace);
  canvas.Edge(thumb, clBtnHighlight, clBtnShadow);
  if (OnSliderDraw) OnSliderDraw(canvas, thumb);
}

}  // namespace slm
