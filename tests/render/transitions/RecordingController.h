// A tile controller that records what the tiles were given instead of drawing it.
#pragma once
#include <cmath>
#include <vector>

#include "render/transitions/kvTriController.h"

namespace slm::test {

// One plain triangle with the grid cell of the tile that received it; the vertices keep the order
// of the call.
struct TRecordedTriangle {
  TPoint Cell;
  TTriVertex Vertices[3];
};

// Source and Destination are paired by index: corner i of the source lands on point i.
struct TRecordedTexturedTriangle {
  TPoint Cell;
  TTriVertex Source[3];
  TFloatPoint Destination[3];
};

// A 3D triangle, textured (Source) or coloured (Colours), with the flags of its batch.
struct TRecordedTriangle3D {
  TPoint Cell;
  TTriVertex Source[3];
  TVec3 Destination[3];
  // Tells which of the two arrays is filled: Colours when true, Source when false. The other one
  // is left zeroed.
  bool Colored = false;
  uint32_t Colours[3] = {};
  // This flag and the next are copied from the tile's latest Begin, not from the call that added
  // the triangle.
  bool Textured = false;
  bool AlternativeBlend = false;
};

struct TRecordedColoredTriangle {
  TPoint Cell;
  TFloatPoint Points[3];
  uint32_t Colours[3];
};

// One Begin: the cell and the flags.
struct TRecordedBatch {
  TPoint Cell;
  bool Textured;
  bool AlternativeBlend;
};

// The tile points at the controller and the controller creates tiles, so the tile's methods are
// defined below both classes.
class TRecordingController;

// Forwards what it is given to the controller's lists, so triangles from different tiles end up in
// one sequence in call order. It keeps just the counters and the current flags itself.
class TRecordingTile : public TEffTile {
 public:
  TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint cell);
  void Begin(bool textured, bool alternativeBlend) override;
  void AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) override;
  void AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) override;
  void AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) override;
  // Counts without checking for a matching Begin; a test can compare Ends with Begins.
  void End() override { ++Ends; }

  int Begins = 0;
  int Ends = 0;
  bool Textured = false;
  bool AlternativeBlend = false;

 private:
  // A plain pointer that holds no reference, so the controller must outlive calls to the tile.
  TRecordingController* mRecorder;
};

class TRecordingController : public TEffController {
 public:
  // A grid of equal cells over the rectangle.
  explicit TRecordingController(const TRect& rect, int32_t columns = 1, int32_t rows = 1) : Clip(rect) {
    // There is one more edge than there are cells: a width of 200 in 4 columns gives 0, 50, 100,
    // 150 and 200 from a left side of 0. Columns and rows must be at least 1, since they are
    // divisors.
    std::vector<float> xs, ys;
    for (int32_t c = 0; c <= columns; ++c) xs.push_back(rect.Left + float(rect.Right - rect.Left) * c / columns);
    for (int32_t r = 0; r <= rows; ++r) ys.push_back(rect.Top + float(rect.Bottom - rect.Top) * r / rows);
    SetGrid(xs.data(), columns, rows, ys.data());
  }
  TRect GetClipRect() override { return Clip; }

  TRect Clip;
  int TilesMade = 0;
  std::vector<TRecordedTriangle> Triangles;
  std::vector<TRecordedTexturedTriangle> TexturedTriangles;
  std::vector<TRecordedTriangle3D> Triangles3D;
  std::vector<TRecordedColoredTriangle> ColoredTriangles;
  std::vector<TRecordedBatch> Batches;

 protected:
  TRef<TEffTile> CreateTile(const TRect& rect, TPoint cell) override {
    // Lets a test see how many tiles were really created, as opposed to how many cells the grid
    // has.
    ++TilesMade;
    return MakeRef<TRecordingTile>(this, rect, cell);
  }
};

inline TRecordingTile::TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint cell)
    : TEffTile(owner, rect, cell), mRecorder(owner) {}

inline void TRecordingTile::Begin(bool textured, bool alternativeBlend) {
  ++Begins;
  // Kept on the tile because the 3D records below take their batch flags from here.
  Textured = textured;
  AlternativeBlend = alternativeBlend;
  mRecorder->Batches.push_back({Cell, textured, alternativeBlend});
}

inline void TRecordingTile::AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) {
  mRecorder->ColoredTriangles.push_back({Cell, {points[0], points[1], points[2]}, {colours[0], colours[1], colours[2]}});
}

inline void TRecordingTile::AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) {
  TRecordedTriangle3D t{Cell, {}, {points[0], points[1], points[2]}, true, {colours[0], colours[1], colours[2]},
                        Textured, AlternativeBlend};
  mRecorder->Triangles3D.push_back(t);
}

inline void TRecordingTile::AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) {
  TRecordedTriangle3D t{Cell, {source[0], source[1], source[2]}, {destination[0], destination[1], destination[2]},
                        false, {}, Textured, AlternativeBlend};
  mRecorder->Triangles3D.push_back(t);
}

inline void TRecordingTile::AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) {
  mRecorder->Triangles.push_back({Cell, {a, b, c}});
}

inline void TRecordingTile::AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) {
  mRecorder->TexturedTriangles.push_back({Cell, {source[0], source[1], source[2]},
                                          {destination[0], destination[1], destination[2]}});
}

// The area of a triangle (positive either way round).
inline double TriangleArea(const TTriVertex v[3]) {
  // Half the absolute cross product of two sides, computed in double to limit rounding when many
  // small areas are summed.
  return std::abs((double(v[1].X) - v[0].X) * (double(v[2].Y) - v[0].Y) -
                  (double(v[2].X) - v[0].X) * (double(v[1].Y) - v[0].Y)) / 2;
}

// What the recorded triangles draw at a point: how many cover it and the opacity interpolated in
// the last of them (the point should avoid edges).
struct TSample {
  int Covers = 0;
  double Opacity = 0;
};

// Finds the point's barycentric weights a, b and c in each triangle. For corners (0, 0), (10, 0)
// and (0, 10) the point (5, 2) has weights 0.3, 0.5 and 0.2, so opacities 0, 255 and 0 give 127.5.
// A point outside the triangles returns zero covers and zero opacity.
inline TSample SampleAt(const std::vector<TRecordedTriangle>& triangles, double x, double y) {
  TSample sample;
  for (const auto& t : triangles) {
    const TTriVertex* v = t.Vertices;
    const double d = (double(v[1].Y) - v[2].Y) * (double(v[0].X) - v[2].X) + (double(v[2].X) - v[1].X) * (double(v[0].Y) - v[2].Y);
    // d is twice the signed area; a triangle without area would divide by zero and covers nothing.
    if (std::abs(d) < 1e-12) continue;
    const double a = ((double(v[1].Y) - v[2].Y) * (x - v[2].X) + (double(v[2].X) - v[1].X) * (y - v[2].Y)) / d;
    const double b = ((double(v[2].Y) - v[0].Y) * (x - v[2].X) + (double(v[0].X) - v[2].X) * (y - v[2].Y)) / d;
    const double c = 1 - a - b;
    // Dividing by the signed d makes this test work for both windings. A point on a shared edge
    // passes in both triangles and counts twice.
    if (a < 0 || b < 0 || c < 0) continue;
    ++sample.Covers;
    sample.Opacity = a * v[0].V + b * v[1].V + c * v[2].V;
  }
  return sample;
}

}  // namespace slm::test
