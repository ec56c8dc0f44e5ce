// The curling roll's geometry: the sheet (the slide over a rectangle) is wound round a cylinder of
// radius RollRadius standing on the roll line, and continues straight beyond the maximum angle. The
// roller cuts the flat sheet into strips parallel to the roll line, hands them out as triangles of
// (x, y, brightness), front or back face, and maps flat points to where the winding takes them.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/kvTriangler2.h"

namespace slm {

// One flat triangle of a strip; back is set past the front/back line.
using TStripSink = std::function<void(const TTriVertex (&)[3], bool back)>;

class TRoller3 : public TRefObject {
 public:
  // type 1..8 picks the direction: (1, 0), (-1, 0), (0, -1), (0, 1), then the diagonals (+, +),
  // (+, -), (-, +), (-, -). The radius is raised to 2, the maximum angle limited to 3 pi / 2.
  // viewerDistance: how far the camera stands in front of the sheet (the output height).
  TRoller3(int32_t type, const TRect& rect, float radius, float maxAngle, bool useVolume, float volume3D,
           float viewerDistance, TStripSink sink);

  // Where a roll starts (the whole sheet wound before the near edge) and ends (all of it flat),
  // as positions along the direction.
  double StartPosition() const;
  double EndPosition() const { return mFar; }
  // Strips for the roll line at this position, which Map then uses.
  void MakeStrips(double position);
  // Where the flat point lies with the roll line at the position of the last MakeStrips.
  TVec3 Map(float x, float y) const;
  // Along the direction: where the strips turn from front to back faces.
  double FrontBackLine() const;

  // The viewing angle at which a viewer b above the axis of a cylinder of radius c, a to the side of
  // it, sees the wound sheet edge-on.
  static double BackFaceAngle(double a, double b, double c);

  float DX, DY;
  double Position = 0;
  float StartX, StartY, EndX, EndY;  // the near and far edges (corners for the diagonals)
  float Width, Height;
  bool UseVolume;
  float Volume3D;
  float RollRadius;
  float MaxAngle;
  float MaxBrightness = 255;
  float MinBrightness = 50;
  int32_t StripWidth;

 protected:
  ~TRoller3() override = default;

 private:
  double Along(double x, double y) const { return x * DX + y * DY; }
  float BrightnessAt(double along) const;

  TRect mRect;
  double mNear = 0, mFar = 0;
  float mViewerDistance;
  TStripSink mSink;
};

}  // namespace slm
