// A tile controller that records what the tiles were given instead of drawing it.
#pragma once
#include <cmath>
#include <vector>

#include "render/transitions/kvTriController.h"

namespace slm::test {

struct TRecordedTriangle {
  TPoint Cell;
  TTriVertex Vertices[3];
};

struct TRecordedTexturedTriangle {
  TPoint Cell;
  TTriVertex Source[3];
  TFloatPoint Destination[3];
};

class TRecordingController;

class TRecordingTile : public TEffTile {
 public:
  TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint cell);
  void Begin(bool, bool) override { ++Begins; }
  void AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) override;
  void AddColoredTriangle(const TFloatPoint*, const uint32_t*) override {}
  void AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) override;
  void AddColoredTriangle3D(const TVec3*, const uint32_t*) override {}
  void AddTexturedTriangle3D(const TTriVertex*, const TVec3*) override {}
  void End() override { ++Ends; }

  int Begins = 0;
  int Ends = 0;

 private:
  TRecordingController* mRecorder;
};

class TRecordingController : public TEffController {
 public:
  // A grid of equal cells over the rectangle.
  explicit TRecordingController(const TRect& rect, int32_t columns = 1, int32_t rows = 1) : Clip(rect) {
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

 protected:
  TRef<TEffTile> CreateTile(const TRect& rect, TPoint cell) override {
    ++TilesMade;
    return MakeRef<TRecordingTile>(this, rect, cell);
  }
};

inline TRecordingTile::TRecordingTile(TRecordingController* owner, const TRect& rect, TPoint cell)
    : TEffTile(owner, rect, cell), mRecorder(owner) {}

inline void TRecordingTile::AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) {
  mRecorder->Triangles.push_back({Cell, {a, b, c}});
}

inline void TRecordingTile::AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) {
  mRecorder->TexturedTriangles.push_back({Cell, {source[0], source[1], source[2]},
                                          {destination[0], destination[1], destination[2]}});
}

// The area of a triangle (positive either way round).
inline double TriangleArea(const TTriVertex v[3]) {
  return std::abs((double(v[1].X) - v[0].X) * (double(v[2].Y) - v[0].Y) -
                  (double(v[2].X) - v[0].X) * (double(v[1].Y) - v[0].Y)) / 2;
}

}  // namespace slm::test
