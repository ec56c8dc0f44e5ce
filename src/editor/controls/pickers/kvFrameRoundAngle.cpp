/*
 * Draws the dial face with a needle turned to the stored angle and lets the mouse drag that angle
 * round. Mouse records pass through DialAngleAt into mAngle, then cause a repaint and a call of
 * OnChange. Paint turns mAngle back into three needle corners with NeedleCorners. Both directions
 * take half the face picture's size as the centre, so the needle follows the pointer.
 */
#include "editor/controls/pickers/kvFrameRoundAngle.h"

#include <cmath>
#include <numbers>

#include "imaging/pixels/kvImage.h"
#include "toolkit/layout/kvCommFrameIcons.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {

double DialAngleAt(int32_t cx, int32_t cy, int32_t x, int32_t y) {
  if (y > cy) return std::atan2(static_cast<double>(y - cy), static_cast<double>(x - cx));
  // The flipped difference keeps atan2 between 0 and pi, so the result lies between pi and 2 pi:
  // straight up gives 2 pi - pi/2 = 3 pi/2. The centre point itself gives 2 pi.
  return 2 * std::numbers::pi - std::atan2(static_cast<double>(cy - y), static_cast<double>(x - cx));
}

void NeedleCorners(double cx, double cy, double angle, int32_t length, int32_t thickness, TPoint corners[3]) {
  const double ax = std::cos(angle), ay = std::sin(angle);  // along the needle
  const double tx = -ay, ty = ax;                           // across it
  // Back by half the thickness so the centre line, not the edge, starts at the centre.
  const double ox = cx - tx * thickness / 2.0, oy = cy - ty * thickness / 2.0;
  auto at = [](double x, double y) {
    return TPoint{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
  };
  // With centre (20, 20), angle 0, length 20 and thickness 4 the corners are (20, 18), (40, 18)
  // and (20, 22).
  corners[0] = at(ox, oy);
  corners[1] = at(ox + ax * length, oy + ay * length);
  corners[2] = at(ox + tx * thickness, oy + ty * thickness);
}

TFrameRoundAngle::TFrameRoundAngle(TDrawFrame* frame) : TFrameControl(frame) {
  const double scale = GetStyles()->ScaleX;
  mDial = GetDialFaceImage(scale);
  mNeedle = GetDialHandImage(scale);
  if (mDial) SetSize(mDial->Width(), mDial->Height());
}

void TFrameRoundAngle::Dispose() {
  ReleaseImageRef(mNeedle);
  ReleaseImageRef(mDial);
  OnChange = nullptr;
  TFrameControl::Dispose();
}

void TFrameRoundAngle::SetAngle(double radians) {
  mAngle = radians;
  Invalidate();
}

void TFrameRoundAngle::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (mouse->Kind == kMouseDown) mDragging = true;
  else if (mouse->Kind == kMouseUp) mDragging = false;
  // A press sets the angle at once; a release has already cleared the flag, so the angle stays
  // where the last drag record put it.
  if (!mDragging || !mDial) return;
  mAngle = DialAngleAt(mDial->Width() / 2, mDial->Height() / 2, mouse->LocalPt.X, mouse->LocalPt.Y);
  Invalidate();
  if (OnChange) OnChange(mAngle);
}

void TFrameRoundAngle::Paint(TDrawSurface* surface) {
  const TRect clip{0, 0, mWidth, mHeight};
  if (mDial) surface->DrawBitmap(mDial, clip, 0, 0);
  if (!mNeedle || !mDial) return;
  TPoint corners[3];
  NeedleCorners(mDial->Width() / 2.0, mDial->Height() / 2.0, mAngle, mNeedle->Width(), mNeedle->Height(), corners);
  surface->DrawTransformed(mNeedle, corners, true, clip);
}

TOptionsProp* CreateAngleDialCell(TDrawFrame* frame) {
  auto* cell = New<TOptionsPropProxy>(frame, nullptr);
  cell->SetControls(New<TFrameRoundAngle>(cell->CreateChildFrame()), nullptr);
  return cell;
}

}  // namespace slm
