/*
 * Keeps a grid of tiles that are created on first use, and a multi-tile that spreads triangles
 * over that grid. Between Begin and End the multi-tile only gathers: AddTriangle hands each
 * triangle to a separator, which sorts the pieces into cells. End then draws each filled cell
 * through the controller's own tile, so nothing reaches those tiles before End.
 */
#include "render/transitions/kvTriController.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

void TEffController::SetGrid(const float* columnBounds, int32_t columns, int32_t rows, const float* rowBounds) {
  // Existing tiles and the multi-tile were built for the old bounds, so they are dropped first and
  // callers must fetch them again. Both arrays need one entry more than there are columns or rows.
  FreeTiles();
  Columns = columns;
  Rows = rows;
  ColumnBounds.assign(columnBounds, columnBounds + columns + 1);
  RowBounds.assign(rowBounds, rowBounds + rows + 1);
  mTiles.assign(static_cast<size_t>(columns) * rows, nullptr);
}

void TEffController::FreeTiles() {
  for (auto& tile : mTiles) tile.Reset();
  mMultiTile.Reset();
}

TRect TEffController::GetBounds() const {
  // Before a grid is set the bound vectors are empty, and front() and back() must not be called on
  // them.
  if (Columns <= 0 || Rows <= 0) return TRect{};
  return TRect{static_cast<int32_t>(ColumnBounds.front()), static_cast<int32_t>(RowBounds.front()),
               static_cast<int32_t>(ColumnBounds.back()), static_cast<int32_t>(RowBounds.back())};
}

TEffTile* TEffController::GetTile(int32_t column, int32_t row) {
  SLM_ASSERT(column >= 0 && column < Columns, "kvTriController: tile column out of range");
  SLM_ASSERT(row >= 0 && row < Rows, "kvTriController: tile row out of range");
  // Tiles are stored column by column: with 3 rows, column 2 and row 1 give index 7.
  TRef<TEffTile>& tile = mTiles[static_cast<size_t>(column) * Rows + row];
  if (!tile) {
    const TRect rect{static_cast<int32_t>(ColumnBounds[column]), static_cast<int32_t>(RowBounds[row]),
                     static_cast<int32_t>(ColumnBounds[column + 1]), static_cast<int32_t>(RowBounds[row + 1])};
    tile = CreateTile(rect, TPoint{column, row});
  }
  return tile.Get();
}

TEffTile* TEffController::GetMultiTile() {
  if (!mMultiTile) mMultiTile = MakeRef<TMultiTile>(this);
  return mMultiTile.Get();
}

void TEffController::Dispose() {
  FreeTiles();
  TRefObject::Dispose();
}

namespace {

TRect CheckedBounds(TEffController* controller) {
  // Runs while the base class is being initialised, before the constructor body reads the
  // controller.
  SLM_ASSERT(controller != nullptr, "kvTriController: a multi-tile needs a controller");
  return controller->GetBounds();
}

}  // namespace

TMultiTile::TMultiTile(TEffController* controller)
    : TEffTile(controller, CheckedBounds(controller), TPoint{0, 0}), Controller(controller) {
  Separator = MakeRef<T2DSeparator>(controller->ColumnBounds.data(), controller->Columns,
                                    controller->RowBounds.data(), controller->Rows);
}

// The flags are ignored; End opens each cell's tile with true and false.
void TMultiTile::Begin(bool, bool) { Separator->ResetAll(); }

void TMultiTile::AddTriangle(const TTriVertex& a, const TTriVertex& b, const TTriVertex& c) {
  const TTriVertex polygon[3] = {a, b, c};
  Separator->AddPolygon(polygon, 0, 2);
}

void TMultiTile::AddColoredTriangle(const TFloatPoint*, const uint32_t*) {
  SLM_FAIL("kvTriController: Not Supported Yet");
}
void TMultiTile::AddTexturedTriangle(const TTriVertex*, const TFloatPoint*) {
  SLM_FAIL("kvTriController: Not Supported Yet");
}
void TMultiTile::AddColoredTriangle3D(const TVec3*, const uint32_t*) { SLM_FAIL("kvTriController: Not Supported Yet"); }
void TMultiTile::AddTexturedTriangle3D(const TTriVertex*, const TVec3*) {
  SLM_FAIL("kvTriController: Not Supported Yet");
}

void TMultiTile::End() {
  for (int32_t row = 0; row < Separator->Rows; ++row)
    for (int32_t column = 0; column < Separator->Columns; ++column) {
      TSeparatorCell& cell = Separator->Cell(column, row);
      if (cell.EndCount == 0) continue;
      TEffTile* tile = Controller->GetTile(column, row);
      tile->Begin(true, false);
      int32_t start = 0;
      for (int32_t e = 0; e < cell.EndCount; ++e) {
        const int32_t end = cell.Ends[e];
        // Cuts each polygon into a fan around its first vertex; start and end enclose one polygon,
        // end excluded.
        for (int32_t i = start + 1; i + 1 < end; ++i)
          tile->AddTriangle(cell.Vertices[start], cell.Vertices[i], cell.Vertices[i + 1]);
        start = end;
      }
      tile->End();
    }
  Separator->ResetAll();
}

}  // namespace slm
