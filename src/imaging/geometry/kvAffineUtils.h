// Pieces shared by the code that draws a bitmap through an affine mapping: the target quadrilateral
// of a mapped rectangle with its four edges and the span it covers on a pixel row, conversions
// between floats and 16.16 fixed point, and resized copies of images.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"
#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

class TImage;

// --- quads ------------------------------------------------------------------------------------

// One edge of a mapped quadrilateral: (X0, Y0) is its end with the smaller y; the integer box is
// the floor and ceiling of the edge's bounding box.
struct TEdge {
  float X0 = 0;
  float Y0 = 0;
  float InvSlope = 0;  // dx / dy, 0 for a horizontal edge
  int32_t MinX = 0;
  int32_t MinY = 0;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
};

// The target quadrilateral of the source rectangle (0, 0, Width, Height): edge i runs from corner i
// to corner (i + 1) mod 4, the corners being the images of (0, 0), (w, 0), (w, h) and (0, h).
struct TAffineQuad {
  int32_t Width = 0;
  int32_t Height = 0;
  TAffineFrame2D Frame;
  TEdge Edges[4];
  TRect Bounds;  // the union of the edges' boxes
};

// The upper end is the point with the smaller y (p2 when both are equal).
void MakeEdge(TEdge& edge, const TFloatPoint& p1, const TFloatPoint& p2);
// False when the frame's determinant is 0.
bool InitAffineQuad(TAffineQuad& quad, int32_t width, int32_t height, const TFloatPoint& origin,
                    const TFloatPoint& axisX, const TFloatPoint& axisY);
// The inclusive columns the edge touches within rows [y0, y1); False when it misses them.
bool EdgeSpan(const TEdge& edge, int32_t y0, int32_t y1, int32_t& left, int32_t& right);
// The union of the edges' spans over rows [y0, y1); False outside the quad's rows. A band inside
// the rows that no edge crosses is reported as the assertion "Line not Found for interval: ..."
// and answers False.
bool QuadBandSpan(const TAffineQuad& quad, int32_t y0, int32_t y1, int32_t& left, int32_t& right);
// The inclusive range of columns that row y of the quad touches.
bool QuadRowSpan(const TAffineQuad& quad, int32_t y, int32_t& left, int32_t& right);

// --- 16.16 fixed point ------------------------------------------------------------------------

struct TFixedPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

float FixedToFloat(int32_t value);
// round(value * 65536 - 0.5), halves to even (1.0 gives 65536, 0.5 gives 32768); values beyond the
// 32-bit range saturate.
int32_t FloatToFixed(float value);
TFixedPoint PointToFixed(const TFloatPoint& point);

// --- resized images ---------------------------------------------------------------------------

// A new image of the size (or, with releaseSource and an equal size, the image itself): the mip
// level chosen by MipLevelForSize, taken in the image's own format, stretched bilinearly over the
// whole new bitmap. A format the stretch does not handle (not 8, 24 or 32 bits) is taken as
// "A8R8G8B8" or "R8G8B8". The source image is released when releaseSource is set.
TImage* ResizeImage(TImage* image, int32_t width, int32_t height, bool releaseSource);
// With releaseSource and |factor| <= 0.0001: the image itself. Otherwise ResizeImage to the
// rounded scaled size; a factor that leaves a side below 1 pixel gives nil (the image is released
// when releaseSource is set).
TImage* ScaleImage(TImage* image, bool releaseSource, double factor);

}  // namespace slm
