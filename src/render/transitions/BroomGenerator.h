// The broom's geometry: a fan round a pivot beside (or beyond a corner of) the rectangle, whose rim
// values show everything at angles below the broom's current angle, with an eased edge. Angles are
// measured clockwise from straight up. The fan reaches past the rectangle; the multi-tile clips it.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/ArrowGenerator.h"

namespace slm {

class TBroom : public TRefObject {
 public:
  // angle: where the edge begins; rim points below it get 0 (shown), from angle + EdgeAngle on 255.
  void Draw(double angle);

  TRect Rect;
  double PivotX = 0, PivotY = 0;
  double EdgeAngle = 0;
  double Angle = 0;
  double StartAngle = 0;
  double EndAngle = 0;
  float BroomWidth;

 protected:
  TBroom(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
  ~TBroom() override = default;
  // Pivot and the distance d from it to the rectangle's centre; sets EdgeAngle = 2 arccot(2d / e).
  void Place(double pivotX, double pivotY, double distance);
  // The rectangle as floats and the corner angles tH = arctan(b / (b + H)), tW = arctan(b / (b + W)).
  double L() const { return Rect.Left; }
  double T() const { return Rect.Top; }
  double W() const { return Rect.Right - Rect.Left; }
  double H() const { return Rect.Bottom - Rect.Top; }
  double TH() const;
  double TW() const;
  double DistanceToCentre(double x, double y) const;

  float mEdgeWidth;
  // Angles below half a turn count a full turn more: the sweep crosses straight up.
  bool mWrap = false;

 private:
  TTriangleSink mSink;
};

class TBroomUp : public TBroom {
 public:
  TBroomUp(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomRight : public TBroom {
 public:
  TBroomRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomDown : public TBroom {
 public:
  TBroomDown(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomLeft : public TBroom {
 public:
  TBroomLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomUpRight : public TBroom {
 public:
  TBroomUpRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomDownRight : public TBroom {
 public:
  TBroomDownRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomDownLeft : public TBroom {
 public:
  TBroomDownLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};
class TBroomUpLeft : public TBroom {
 public:
  TBroomUpLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);
};

// 1 up, 2 right, 3 down, 4 left, 5 up-right, 6 down-right, 7 down-left, 8 up-left; nil otherwise.
TRef<TBroom> MakeBroom(int32_t index, const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink);

}  // namespace slm
