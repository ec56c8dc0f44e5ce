// The angle dial: a ring with a centre dot and a needle pointing in the chosen direction, set by
// dragging. Angles are radians from the right, growing clockwise on the screen (y points down).
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;
class TOptionsProp;

class TFrameRoundAngle : public TFrameControl {
 public:
  // Sized to the dial picture (round(40 x scale) square).
  explicit TFrameRoundAngle(TDrawFrame* frame);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;

  // Stores and repaints; OnChange is not called.
  void SetAngle(double radians);
  double Angle() const { return mAngle; }
  bool Dragging() const { return mDragging; }
  TImage* DialImage() const { return mDial; }
  TImage* NeedleImage() const { return mNeedle; }

  // Called for every mouse record while dragging.
  std::function<void(double angle)> OnChange;

 protected:
  ~TFrameRoundAngle() override = default;

 private:
  TImage* mDial = nullptr;    // our reference to the program's one face
  TImage* mNeedle = nullptr;
  double mAngle = 0;
  bool mDragging = false;
};

// An option-list cell creator: a value-less proxy cell whose value control is a new dial (no
// caption control); owners keep it in step with a numeric cell through OnChange.
TOptionsProp* CreateAngleDialCell(TDrawFrame* frame);

// The direction from the dial centre (cx, cy) to (x, y): below the centre between 0 and pi, else
// between pi and 2 pi, so that a point level with the centre on its right gives 2 pi, not 0.
double DialAngleAt(int32_t cx, int32_t cy, int32_t x, int32_t y);

// The three corners (top-left, top-right, bottom-left) of a needle of the given length and
// thickness whose centre line starts at (cx, cy) and points along the angle.
void NeedleCorners(double cx, double cy, double angle, int32_t length, int32_t thickness, TPoint corners[3]);

}  // namespace slm
