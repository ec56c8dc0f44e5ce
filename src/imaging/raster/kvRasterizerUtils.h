// TRasterHelper paints filled paths, polygons and stroked polylines in one solid colour,
// anti-aliased, into 32-bit bitmaps; plus rendering of SVG path text into a bitmap or an image.
//
// Use: BeginPaint (new transparent bitmap or an existing one), set Color, the clip and optionally
// a transform, draw, EndPaint. Curves are flattened in device pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/raster/kvRasterizerTypes.h"

namespace slm {

class TDirectBitmap;
class TImage;
class TOutline;
class TRasterizer;
struct TViewD;

class TRasterHelper : public TRefObject {
 public:
  using TPointTransform = std::function<TFloatPoint(TRasterHelper* helper, const TFloatPoint& point)>;

  TRasterHelper();
  void Dispose() override;

  void ResetTransform();
  void SetTransform(const TAffineMatrix& matrix);
  // The given transform applies after the current one.
  void MultiplyTransform(const TAffineMatrix& matrix);
  TFloatPoint MatrixPointTransform(const TFloatPoint& point) const;

  // A new A8R8G8B8 bitmap filled with the paint colour at alpha 0.
  void BeginPaint(int32_t width, int32_t height);
  void BeginPaint(int32_t width, int32_t height, TArgbColor fill);
  // Paints on the caller's A8R8G8B8 or A8B8G8R8 bitmap (colours are written unchanged, so they
  // follow the bitmap's channel order).
  void BeginPaint(TDirectBitmap* bitmap);
  // The painted bitmap; a bitmap that BeginPaint created now belongs to the caller.
  TDirectBitmap* EndPaint();
  bool Painting() const { return mBitmap != nullptr; }

  // False (nothing drawn) on a malformed path: no move-to at the start or after a close marker,
  // or a curve cut short by the end of the path.
  bool DrawPath(const TPath& path, bool evenOdd);
  void DrawPolygon(const TFloatPoint* points, int32_t count, bool evenOdd);
  bool StrokePath(const TPath& path, bool closed, float width);

  // The span callback of the owned outline.
  void BlendSpan(TOutline* outline, int32_t row, int32_t first, int32_t last, const uint16_t* coverage);

  TArgbColor Color = 0xFFFFFFFFu;
  TPointTransform PointTransform;
  int32_t ClipLeft = 0;
  int32_t ClipTop = 0;
  int32_t ClipRight = 2147483647;
  int32_t ClipBottom = 2147483647;

 protected:
  ~TRasterHelper() override = default;

 private:
  TFloatPoint PreparePoint(float x, float y);
  void StepMoveTo(const TFloatPoint& q);
  void StepLineTo(const TFloatPoint& q);
  void StrokeMoveTo(const TFloatPoint& q);
  void StrokeLineTo(const TFloatPoint& q);
  void FlushStroke();
  void FlattenQuadratic(const TFloatPoint& p, const TFloatPoint& c, const TFloatPoint& e);
  void FlattenCubic(const TFloatPoint& p, const TFloatPoint& c1, const TFloatPoint& c2, const TFloatPoint& e);
  TViewD FlattenView() const;

  TRasterizer* mRasterizer = nullptr;
  TOutline* mOutline = nullptr;
  TDirectBitmap* mBitmap = nullptr;
  bool mOwnsBitmap = false;  // made by BeginPaint, not yet handed out by EndPaint
  TAffineMatrix mMatrix{};
  bool mHasMatrix = false;
  int32_t mStrokeMode = 0;  // 0 fill, 1 closed stroke, 2 open stroke
  std::vector<TFloatPoint> mStrokePoints;
  int32_t mStrokeCount = 0;
  float mStrokeWidth = 0;
};

// The cubic Bezier polynomial (1-t)^3 p0 + 3t(1-t)^2 p1 + 3t^2(1-t) p2 + t^3 p3.
double CubicBezierValue(double p0, double p1, double p2, double p3, double t);

// Stretches the bounds of the path's first sub-path onto the rectangle (aspect not kept) and fills
// it with the colour. False for a missing bitmap, an empty rectangle or one outside the bitmap,
// a syntax error, or bounds without area.
bool RenderSvgPath(TDirectBitmap* bitmap, const std::string& pathText, const TRect& rect, TArgbColor colour);
// A new transparent A8R8G8B8 image of the size with the path rendered over all of it; the image
// is returned even when the text could not be drawn.
TImage* RenderSvgPathImage(const std::string& pathText, int32_t width, int32_t height, TArgbColor colour);

}  // namespace slm
