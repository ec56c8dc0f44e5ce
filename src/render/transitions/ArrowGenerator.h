// The clock hand's geometry: the sector swept clockwise from twelve o'clock to the hand, with a soft
// V-shaped edge that follows both rays, handed out as triangles of (x, y, value). Value 0 shows the
// incoming slide fully, 255 not at all. Also the integer ease table shared with the broom.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/kvTriangler2.h"

namespace slm {

// T[i] = (i * i) div 128 for i < 128 and T[255 - i] = 255 - T[i]: an eased 0..255 ramp.
float IntEase(int32_t index);
// IntEase at a position rounded to the nearest integer (ties to even) and limited to 0..255.
float IntEaseAt(double position);

// Receives one triangle of output coordinates; V is the value 0 (shown) .. 255 (hidden).
using TTriangleSink = std::function<void(const TTriVertex (&)[3])>;

class TArrow : public TRefObject {
 public:
  // An edge width of 0 becomes 0.001.
  TArrow(const TRect& rect, float edgeWidth, TPoint center, TTriangleSink sink);
  // phi: the hand's angle clockwise from straight up, 0..2 pi.
  void Draw(double phi);

  float Top, Height, Left, Width;
  float CenterX, CenterY;
  float EdgeWidth;
  double Angle = 0;

 protected:
  ~TArrow() override = default;

 private:
  void Send(TTriVertex a, TTriVertex b, TTriVertex c) const;
  void SendQuad(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c, const TTriVertex& d) const;
  struct THalfPlane {
    double NX, NY, Offset;  // (p - centre) . n >= Offset
  };
  // The rectangle's part inside every half-plane, at one value.
  void SendRegion(std::initializer_list<THalfPlane> planes, float value) const;
  // The hub's value at a point: both bands blended by how far the hand has gone.
  float HubValue(double x, double y, double phi, double handNormalX, double handNormalY) const;

  TTriangleSink mSink;
};

}  // namespace slm
