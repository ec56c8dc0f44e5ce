// TGraphPointList: a growable list of integer points (x, value) and the drawing of the graph they
// form: a polyline over an optionally filled area, with a round marker on every point. The volume
// envelope editor keeps one per envelope (x in 1/44100 s of the sound file, value the 16.16 gain).
//
// Pixel mapping: px = x * ScaleX - xOffset, py = baseY - min(value, MaxValue) * ScaleY, where
// xOffset and baseY come from the caller of each operation. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"

namespace slm {

class TDirectBitmap;

struct TGraphPoint {
  int32_t X = 0;
  int32_t Value = 0;
  friend bool operator==(const TGraphPoint&, const TGraphPoint&) = default;
};

class TGraphPointList : public TRefObject {
 public:
  TGraphPointList() = default;
  // Frees the rasteriser.
  void Dispose() override;

  // Count 0 and in order; the display settings stay.
  void Clear();
  // Appends; sets Unsorted when x is smaller than the last point's (kept until Sort).
  void Add(int32_t x, int32_t value);
  // Orders the points by x when Unsorted and clears the flag.
  void Sort();
  // Index 0..Count (Count appends); false out of range.
  bool Insert(int32_t index, int32_t x, int32_t value);
  // Index 0..Count - 1; false out of range.
  bool Delete(int32_t index);
  // True when the pair changed; the index is the caller's to keep in range (assertion).
  bool SetPoint(int32_t index, int32_t x, int32_t value);
  int32_t ClampValue(int32_t value) const { return value < MaxValue ? value : MaxValue; }
  // The pixel of point index by the mapping above; (0, 0) out of range.
  TFloatPoint GetPixel(int32_t index, double xOffset, double baseY) const;
  // Paints points first..last (clamped to the list) with the segments that lead in from the
  // point before and out to the point after; beyond the ends the line runs level off the bitmap.
  void Draw(TDirectBitmap* bitmap, int32_t first, int32_t last, double baseY, double xOffset);

  int32_t Count() const { return mCount; }
  const TGraphPoint& Point(int32_t index) const { return Points[static_cast<size_t>(index)]; }

  // Capacity 16 at the first append, doubled when full; Count entries are in use.
  std::vector<TGraphPoint> Points;
  bool Unsorted = false;
  TArgbColor LineColour = 0xFFFFA064u;
  TArgbColor FillColour = 0;
  TArgbColor PointColour = 0xFF0000FFu;
  float LineWidth = 1.7f;
  float PointRadius = 3.0f;
  double ScaleX = 1.0;
  double ScaleY = 1.0;
  int32_t MaxValue = 0x20000;
  int32_t ClipLeft = 0;
  int32_t ClipRight = 0;  // applies only when greater than ClipLeft

  static constexpr TArgbColor kOverColour = 0xFFFF0000u;

 protected:
  ~TGraphPointList() override;

 private:
  void Grow();

  int32_t mCount = 0;
  TRef<TRasterHelper> mRasterizer;  // made on the first draw
};

}  // namespace slm
