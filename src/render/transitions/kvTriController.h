// Tile controllers: a grid of cells over the output rectangle, each cell drawn by one tile. A
// transition filter addresses a cell's tile directly or hands any triangles to the multi-tile,
// which cuts them along the grid and passes each cell its pieces.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "platform/base/WinTypes.h"
#include "render/transitions/kvTriangler2.h"

namespace slm {

class TEffController;

class TEffTile : public TRefObject {
 public:
  TEffTile(TEffController* owner, const TRect& rect, TPoint cell) : Owner(owner), Rect(rect), Cell(cell) {}

  virtual void Begin(bool textured, bool alternativeBlend) = 0;
  // Textured by the slide at the vertices' own positions; V is the opacity.
  virtual void AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) = 0;
  virtual void AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) = 0;
  // The source points' V is a brightness.
  virtual void AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) = 0;
  virtual void AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) = 0;
  virtual void AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) = 0;
  // Closes and draws the batch.
  virtual void End() = 0;

  TEffController* Owner;  // not held
  TRect Rect;
  TPoint Cell;

 protected:
  ~TEffTile() override = default;
};

class TEffController : public TRefObject {
 public:
  // Frees all tiles; copies columns + 1 and rows + 1 boundaries.
  void SetGrid(const float* columnBounds, int32_t columns, int32_t rows, const float* rowBounds);
  void FreeTiles();
  // From the first and last boundaries, truncated toward zero; empty without cells.
  TRect GetBounds() const;
  // Made on first use and kept until the next SetGrid.
  TEffTile* GetTile(int32_t column, int32_t row);
  TEffTile* GetMultiTile();
  virtual TRect GetClipRect() = 0;

  void Dispose() override;

  std::vector<float> ColumnBounds;
  std::vector<float> RowBounds;
  int32_t Columns = 0;
  int32_t Rows = 0;

 protected:
  ~TEffController() override = default;
  virtual TRef<TEffTile> CreateTile(const TRect& rect, TPoint cell) = 0;

 private:
  TRef<TEffTile> mMultiTile;
  std::vector<TRef<TEffTile>> mTiles;  // column-major: column * Rows + row
};

// Spans the whole grid and splits the triangles it is given among the cells' tiles.
class TMultiTile : public TEffTile {
 public:
  explicit TMultiTile(TEffController* controller);

  void Begin(bool textured, bool alternativeBlend) override;
  void AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) override;
  void AddColoredTriangle(const TFloatPoint points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle(const TTriVertex source[3], const TFloatPoint destination[3]) override;
  void AddColoredTriangle3D(const TVec3 points[3], const uint32_t colours[3]) override;
  void AddTexturedTriangle3D(const TTriVertex source[3], const TVec3 destination[3]) override;
  // Draws each cell's polygons as fans through the cell's tile, then empties the cells.
  void End() override;

  TEffController* Controller;  // not held: the controller owns this tile
  TRef<T2DSeparator> Separator;

 protected:
  ~TMultiTile() override = default;
};

}  // namespace slm
