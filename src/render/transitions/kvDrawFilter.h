// The base of transition filters: the geometry and time of one running transition. A filter holds
// no device data; the drawer creates it on the first frame of a transition, sets its time on every
// frame and draws it through a tile controller.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/kvTriangler2.h"

namespace slm {

class TDeviceDrawer;
class TEffController;
class TEffTile;

class TDrawFilter : public TRefObject {
 public:
  // Stores the rectangle, duration and edge width and starts the time at 0.
  virtual void Init(const TRect& outputRect, float duration, float edgeWidth);
  // Clamped to 0..Duration; not a number gives 0.
  virtual void SetTime(float time);
  virtual void Draw(TEffController* controller) = 0;
  // After each frame of the transition; releases nothing.
  virtual void FrameDone(TDeviceDrawer* drawer);

  // Time * InvDuration, 0..1.
  double Progress() const { return Time * InvDuration; }

  float Duration = 0;      // milliseconds
  double InvDuration = 0;  // 1 / Duration, 0 for a zero duration
  float Time = 0;          // milliseconds since the transition began
  float EdgeWidth = 0;     // pixels of a wipe's soft edge
  TRect OutputRect;
  uint8_t Reverse = 0;
  uint8_t CopyBorders = 0;
  TRect Viewport;

 protected:
  ~TDrawFilter() override = default;
};

// Cross-fade: the incoming slide over the whole viewport at the progress as opacity.
class TAlphaFilter : public TDrawFilter {
 public:
  void Draw(TEffController* controller) override;

 protected:
  ~TAlphaFilter() override = default;
};

// A shape growing from a centre, with a soft edge of EdgeWidth pixels eased in at most 14 bands.
class TCommonFilter : public TDrawFilter {
 public:
  // The centre as fractions of the output rectangle.
  TCommonFilter(float centerX, float centerY) : CenterX(centerX), CenterY(centerY) {}
  void Init(const TRect& outputRect, float duration, float edgeWidth) override;
  void Draw(TEffController* controller) override;
  // Sets Extent (and the shape's own values) from OutputRect and Center.
  virtual void Prepare() = 0;
  // The band between distances r0 (opacity alpha0) and r1 (alpha1) from the centre; -1 is the core.
  virtual void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) = 0;

  float CenterX;
  float CenterY;
  TFloatPoint Center;
  float Extent = 0;

 protected:
  ~TCommonFilter() override = default;
  void DrawBands(float inner, float outer);
  // Moves the vertices from output coordinates into the viewport and sends them as a fan.
  void AddPolygon(const TTriVertex* vertices, int32_t count);
  // Two corners at distance r0 and two at r1: (a0, b1, c1, d0) as one quad.
  void AddQuad(TFloatPoint a, TFloatPoint b, TFloatPoint c, TFloatPoint d, float alpha0, float alpha1);

  TEffTile* mTile = nullptr;  // only during Draw
};

class TCircleFilter : public TCommonFilter {
 public:
  TCircleFilter(bool reverse, float centerX, float centerY);
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

  float ShapeOffset = 0;
  float MaxCornerDistance = 0;
  int32_t Segments = 128;

 protected:
  ~TCircleFilter() override = default;
};

class TRhombFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

  float ShapeOffset = 0;

 protected:
  ~TRhombFilter() override = default;
};

class TSquareFilter : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

  double AspectFactor = 1;
  float ShapeOffset = 0;

 protected:
  ~TSquareFilter() override = default;
};

// Two vertical strips moving apart from the centre.
class THLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

 protected:
  ~THLines() override = default;
};

// Two horizontal strips moving apart from the centre.
class TVLines : public TCommonFilter {
 public:
  using TCommonFilter::TCommonFilter;
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

 protected:
  ~TVLines() override = default;
};

// A front at 45 degrees: from a corner (Mode 0 and 2) or from the diagonal outwards (Mode 1).
class TDiagLines : public TCommonFilter {
 public:
  // family 8 (gates) or 10 (page), kind 1..4.
  TDiagLines(uint32_t family, int32_t kind);
  void Prepare() override;
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override;

  uint8_t Mode = 0;
  uint8_t Flip = 0;
  float TopShift = 0;
  float BottomShift = 0;

 protected:
  ~TDiagLines() override = default;
};

// Mosaic: every cell fades in over 255 steps from its own random threshold.
class TRandomFilter : public TDrawFilter {
 public:
  TRandomFilter(int32_t columns, int32_t rows, int32_t seed) : Cols(columns), Rows(rows), Seed(seed) {}
  // Builds the cell thresholds from Seed and Appearance.
  void Init(const TRect& outputRect, float duration, float edgeWidth) override;
  void Draw(TEffController* controller) override;
  int32_t Threshold(int32_t column, int32_t row) const { return Thresholds[size_t(row) * Cols + column]; }

  int32_t Cols;
  int32_t Rows;
  std::vector<int32_t> Thresholds;  // row by row
  int32_t Seed;
  float Appearance = 0;

 protected:
  ~TRandomFilter() override = default;
};

// The incoming slide moves in from one side: 1 left, 2 right, 3 top, 4 bottom.
class TSlideFilter : public TDrawFilter {
 public:
  explicit TSlideFilter(int32_t direction) : Direction(direction) { CopyBorders = 1; }
  void Draw(TEffController* controller) override;

  int32_t Direction;

 protected:
  ~TSlideFilter() override = default;
};

// As the slide, with the outgoing slide pushed out on the other side.
class TPushFilter : public TSlideFilter {
 public:
  using TSlideFilter::TSlideFilter;
  // How far the drawer moves the outgoing slide.
  TFloatPoint GetOutgoingShift(const TRect& viewport) const;

 protected:
  ~TPushFilter() override = default;
};

// Width and height of a rectangle as floats, for the filters' geometry.
inline float RectWidthF(const TRect& r) { return float(r.Right - r.Left); }
inline float RectHeightF(const TRect& r) { return float(r.Bottom - r.Top); }

// The ease curve of the soft edge: 0..255 to 0..255.
double EaseCurve(double x);

// The unit's random generator: one global 32-bit state, x * 1664525 + 1013904223 modulo 2^32.
void SetRandomSeed(uint32_t seed);
uint32_t NextRandom();
// The low 23 bits of the next state as the mantissa of a float in [1, 2), minus 1: [0, 1).
float NextRandomFloat();
// NextRandomFloat * x truncated toward zero: 0 .. x - 1 for a positive x.
int32_t RandomInt(int32_t x);

}  // namespace slm
