/*
 * Draws five transitions by sending triangles to a tile controller on each frame. The clock, the
 * broom and the roll make a geometry generator at the first Draw that can use one, then ask it for
 * the angle or position that fits Progress(). The clock and the broom get its triangles through a
 * callback and pass them to the multi-tile, while the roll collects them in a front and a back
 * separator and draws those cell by cell. The flip and the swap need no generator: they place the
 * corners of each cell in depth themselves. Time and rectangles must therefore be set before Draw.
 */
#include "render/transitions/kvDrawFilter2.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/winExtCommon.h"
#include "render/transitions/kvTriController.h"

namespace slm {

namespace {


const uint32_t gBlack[3] = {kOpaqueBlack, kOpaqueBlack, kOpaqueBlack};

// The linear map that takes the output rectangle onto the viewport.
TTriVertex ToViewport(const TDrawFilter& filter, TTriVertex v) {
  // Divides by the size of the output rectangle, so callers check HasArea(OutputRect) first. With
  // an output 0..1000 wide and a viewport from 100 to 600, X = 500 becomes 100 + 500 * 500 / 1000
  // = 350. V passes through unchanged.
  const TRect& o = filter.OutputRect;
  const TRect& p = filter.Viewport;
  v.X = float(p.Left + (double(v.X) - o.Left) * RectWidthF(p) / RectWidthF(o));
  v.Y = float(p.Top + (double(v.Y) - o.Top) * RectHeightF(p) / RectHeightF(o));
  return v;
}

// An inverted rectangle counts as empty, just like one of zero width or height.
bool HasArea(const TRect& r) { return r.Right > r.Left && r.Bottom > r.Top; }

TRect Meet(const TRect& a, const TRect& b) {
  TRect r;
  IntersectRects(r, a, b);
  return r;
}

// Every cell of the controller filled with opaque black.
void FillCellsBlack(TEffController* controller) {
  for (int32_t row = 0; row < controller->Rows; ++row)
    for (int32_t column = 0; column < controller->Columns; ++column) {
      TEffTile* tile = controller->GetTile(column, row);
      const TRect& r = tile->Rect;
      const float l = float(r.Left), t = float(r.Top), rt = float(r.Right), b = float(r.Bottom);
      // The two triangles share the diagonal from top right to bottom left and turn the same way.
      const TFloatPoint first[3] = {{l, t}, {rt, t}, {l, b}};
      const TFloatPoint second[3] = {{rt, b}, {l, b}, {rt, t}};
      tile->Begin(false, false);
      tile->AddColoredTriangle(first, gBlack);
      tile->AddColoredTriangle(second, gBlack);
      tile->End();
    }
}

// The rectangle as two textured triangles, each corner placed by the function.
template <typename TPlace>
void AddTexturedQuad(TEffTile* tile, float l, float t, float r, float b, float brightTop, float brightBottom,
                     TPlace place) {
  const TTriVertex first[3] = {{l, t, brightTop}, {r, t, brightTop}, {l, b, brightBottom}};
  const TTriVertex second[3] = {{r, b, brightBottom}, {l, b, brightBottom}, {r, t, brightTop}};
  for (const TTriVertex* source : {first, second}) {
    // The source keeps the flat corner and its brightness; only the destination is moved, so the
    // picture follows the placed shape.
    const TVec3 destination[3] = {place(source[0].X, source[0].Y), place(source[1].X, source[1].Y),
                                  place(source[2].X, source[2].Y)};
    tile->AddTexturedTriangle3D(source, destination);
  }
}

}  // namespace

// Both branches give 0.5 at x = 0.5, so the curve has no jump; 0.25 gives 0.125 and 0.75 gives
// 0.875.
double Ease2(double x) { return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x); }

// --- clock ------------------------------------------------------------------------------------

void TClockEffect::Draw(TEffController* controller) {
  // An empty output rectangle would make ToViewport divide by zero.
  if (!controller || !HasArea(OutputRect)) return;
  if (!Arrow) {
    const TPoint center{int32_t(OutputRect.Left + RectWidthF(OutputRect) * CenterX),
                        int32_t(OutputRect.Top + RectHeightF(OutputRect) * CenterY)};
    // The callback captures this and uses mTile, so the arrow may only be drawn between the
    // assignment of mTile below and its reset.
    Arrow = MakeRef<TArrow>(OutputRect, EdgeWidth, center, [this](const TTriVertex (&t)[3]) { AddTriangle(t); });
  }
  mTile = controller->GetMultiTile();
  mTile->Begin(true, false);
  try {
    Arrow->Draw(Progress() * 2 * std::numbers::pi);
  } catch (const std::exception&) {
    // A frame of broken geometry shows what was sent so far; the batch still closes.
  }
  mTile->End();
  mTile = nullptr;
}

// Receives the arrow's triangles in output coordinates. The mirroring comes before ToViewport
// because it reflects about the middle of OutputRect: in a rectangle 0..1000 wide, X = 700 becomes
// 300. V is turned into its complement, so 55 becomes 200.
void TClockEffect::AddTriangle(const TTriVertex (&triangle)[3]) {
  TTriVertex v[3] = {triangle[0], triangle[1], triangle[2]};
  // Both ways the vertices keep their turning sense: mirroring reverses it once already.
  if (Mirror)
    for (TTriVertex& p : v) p.X = float(OutputRect.Left + OutputRect.Right) - p.X;
  else
    std::swap(v[1], v[2]);
  for (TTriVertex& p : v) {
    p.V = 255 - p.V;
    p = ToViewport(*this, p);
  }
  mTile->AddTriangle(v[0], v[1], v[2]);
}

// --- broom ------------------------------------------------------------------------------------

TBroomEffect::TBroomEffect(int32_t index, float broomWidth) : BroomWidth(broomWidth), BroomIndex(index) {
  // Index 11, for example, becomes broom 3 with Reverse set.
  if (BroomIndex > 8) {
    Reverse = 1;
    BroomIndex -= 8;
  }
}

void TBroomEffect::Draw(TEffController* controller) {
  if (!controller || !HasArea(OutputRect)) return;
  if (!Broom) {
    Broom = MakeBroom(BroomIndex, OutputRect, EdgeWidth, BroomWidth,
                      [this](const TTriVertex (&t)[3]) { AddTriangle(t); });
    // Without a broom for this index nothing is drawn, and the next frame asks for it again.
    if (!Broom) return;
    StartAngle = float(Broom->StartAngle);
    AngleRange = float(Broom->EndAngle - Broom->StartAngle);
  }
  // A reversed broom walks the same angles from the end: at progress 0.25 it stands where the
  // forward one stands at 0.75.
  const double progress = Reverse ? 1 - Progress() : Progress();
  mTile = controller->GetMultiTile();
  mTile->Begin(true, false);
  try {
    Broom->Draw(StartAngle + AngleRange * progress);
  } catch (const std::exception&) {
    // As the clock: the batch still closes.
  }
  mTile->End();
  mTile = nullptr;
}

void TBroomEffect::AddTriangle(const TTriVertex (&triangle)[3]) {
  TTriVertex v[3];
  for (int32_t i = 0; i < 3; ++i) {
    // ToViewport copies V as it is, and the next line then replaces it with its complement, as the
    // clock does.
    v[i] = ToViewport(*this, triangle[i]);
    v[i].V = 255 - triangle[i].V;
  }
  mTile->AddTriangle(v[0], v[1], v[2]);
}

// --- roll -------------------------------------------------------------------------------------

TRollEffect2::TRollEffect2(int32_t kind, int32_t direction) : Kind(kind), RollDirection(direction) {
  // Prepare reads Reverse when it makes the roller; a change after that no longer affects the
  // roll.
  Reverse = direction > 4 ? 1 : 0;
  CopyBorders = 1;
}

int32_t TRollEffect2::RollerType(int32_t kind, int32_t direction) {
  // Directions 5..8 are 1..4 run backwards from the opposite side.
  static const int32_t axisTypes[8] = {1, 4, 2, 3, 2, 3, 1, 4};
  // Two directions share each type and differ in the way they run: diagonal directions 3 and 5
  // both give type 8, and 5 swaps the start and end positions.
  static const int32_t diagonalTypes[8] = {5, 7, 8, 6, 8, 6, 5, 7};
  if (kind == 14) {
    SLM_ASSERT(direction >= 1 && direction <= 8, "kvDrawFilter2: roll direction out of range");
    return axisTypes[direction - 1];
  }
  if (kind == 15) {
    SLM_ASSERT(direction >= 1 && direction <= 8, "kvDrawFilter2: diagonal roll direction out of range");
    return diagonalTypes[direction - 1];
  }
  SLM_FAIL("kvDrawFilter2: roll kind out of range");
}

// Runs until a roller exists. Grid, radius, volume and the Pipe flag are read here, so they must
// be set before the first Draw.
void TRollEffect2::Prepare(TEffController* controller) {
  const TRect clip = controller->GetClipRect();
  // The columns and rows that meet the clip rectangle, their bounds clipped to it.
  auto select = [](const std::vector<float>& bounds, int32_t count, float lo, float hi, int32_t& first,
                   std::vector<float>& out) {
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
      // With bounds 0, 256, 512, 768 and a clip from 300 to 600, column 0 is skipped, first
      // becomes 1 and out receives 300, 512, 600. A cell that only touches the clip edge does not
      // count.
      if (bounds[i + 1] <= lo || bounds[i] >= hi) continue;
      if (out.empty()) {
        first = i;
        out.push_back(std::max(bounds[i], lo));
      }
      out.push_back(std::min(bounds[i + 1], hi));
    }
  };
  select(controller->ColumnBounds, controller->Columns, float(clip.Left), float(clip.Right), FirstColumn,
         ColumnBounds);
  select(controller->RowBounds, controller->Rows, float(clip.Top), float(clip.Bottom), FirstRow, RowBounds);
  const int32_t type = RollerType(Kind, RollDirection);
  // The grid and the clip rectangle do not meet. Roller stays null, so Draw leaves without drawing
  // and tries again on the next frame.
  if (ColumnBounds.size() < 2 || RowBounds.size() < 2) return;
  const int32_t columns = int32_t(ColumnBounds.size()) - 1, rows = int32_t(RowBounds.size()) - 1;
  FrontSeparator = MakeRef<T2DSeparator>(ColumnBounds.data(), columns, RowBounds.data(), rows);
  BackSeparator = MakeRef<T2DSeparator>(ColumnBounds.data(), columns, RowBounds.data(), rows);
  // The roller reports which face a triangle belongs to, and the callback sorts it into the
  // matching separator. Both separators must exist before MakeStrips runs.
  Roller = MakeRef<TRoller3>(type, clip, float(RollRadius), float(Pipe ? 2 * std::numbers::pi : std::numbers::pi), UseVolume, Volume3D,
                             RectHeightF(OutputRect), [this](const TTriVertex (&t)[3], bool back) {
                               (back ? BackSeparator : FrontSeparator)->AddPolygon(t, 0, 2);
                             });
  RollStart = Roller->StartPosition();
  RollEnd = Roller->EndPosition();
  // With the ends exchanged, Draw can use one formula for both ways of running.
  if (Reverse) std::swap(RollStart, RollEnd);
}

uint32_t TRollEffect2::ColorAt(float brightness) const {
  // The brightness is rounded and clamped first, so that no channel can spill into its neighbour.
  // A red of 200 at brightness 128 gives 200 * 128 / 256 = 100; dividing by 256 turns a full 255
  // at brightness 255 into 254.
  const uint32_t b = uint32_t(std::clamp(std::nearbyint(brightness), 0.0f, 255.0f));
  return kOpaqueBlack | ((RollColor.Red * b / 256) << 16) | ((RollColor.Green * b / 256) << 8) |
         (RollColor.Blue * b / 256);
}

void TRollEffect2::Draw(TEffController* controller) {
  if (!controller) return;
  if (!Roller) Prepare(controller);
  if (!Roller) return;
  // The separators live on between frames, so the strips of the previous frame have to go before
  // new ones are added.
  FrontSeparator->ResetAll();
  BackSeparator->ResetAll();
  Roller->MakeStrips(RollStart + (RollEnd - RollStart) * Progress());
  DrawFaces(controller, FrontSeparator.Get(), false);
  DrawFaces(controller, BackSeparator.Get(), true);
}

// Sends one separator's polygons to the controller's tiles, with one Begin and End per filled
// cell. Textured faces take their picture from the flat vertices and their place from Roller->Map;
// a coloured back uses only the mapped place and the colour for V.
void TRollEffect2::DrawFaces(TEffController* controller, T2DSeparator* separator, bool back) {
  // Cells in the direction of the roll, so that later ones overlap earlier ones as the sheet does.
  struct TCellOrder {
    int32_t Column, Row;
    double Along;
  };
  std::vector<TCellOrder> order;
  for (int32_t row = 0; row < separator->Rows; ++row)
    for (int32_t column = 0; column < separator->Columns; ++column) {
      const double x = (ColumnBounds[column] + ColumnBounds[column + 1]) / 2.0;
      const double y = (RowBounds[row] + RowBounds[row + 1]) / 2.0;
      // The cell centre projected onto the roll direction. The stable sort leaves cells of equal
      // projection row by row.
      order.push_back({column, row, x * Roller->DX + y * Roller->DY});
    }
  std::stable_sort(order.begin(), order.end(), [](const TCellOrder& a, const TCellOrder& b) { return a.Along < b.Along; });
  const bool colored = back && UseColor;
  std::vector<TVec3> mapped;
  for (const TCellOrder& o : order) {
    TSeparatorCell& cell = separator->Cell(o.Column, o.Row);
    if (cell.EndCount == 0) continue;
    // Separator cells count from the first visible column and row, so the offsets lead back to the
    // controller's own numbering.
    TEffTile* tile = controller->GetTile(FirstColumn + o.Column, FirstRow + o.Row);
    tile->Begin(!colored, !colored);
    mapped.resize(size_t(cell.Count));
    // Each vertex is mapped once here, because the fans below use many of them in several
    // triangles.
    for (int32_t i = 0; i < cell.Count; ++i) mapped[i] = Roller->Map(cell.Vertices[i].X, cell.Vertices[i].Y);
    int32_t start = 0;
    // Ends holds the index just past each polygon. Ends of 4 and 7 mean vertices 0..3, drawn as
    // (0, 1, 2) and (0, 2, 3), and vertices 4..6, drawn as one triangle.
    for (int32_t e = 0; e < cell.EndCount; ++e) {
      const int32_t end = cell.Ends[e];
      for (int32_t i = start + 1; i + 1 < end; ++i) {
        const TTriVertex source[3] = {cell.Vertices[start], cell.Vertices[i], cell.Vertices[i + 1]};
        const TVec3 destination[3] = {mapped[start], mapped[i], mapped[i + 1]};
        if (colored) {
          const uint32_t colours[3] = {ColorAt(source[0].V), ColorAt(source[1].V), ColorAt(source[2].V)};
          tile->AddColoredTriangle3D(destination, colours);
        } else {
          tile->AddTexturedTriangle3D(source, destination);
        }
      }
      start = end;
    }
    tile->End();
  }
}

// --- flip -------------------------------------------------------------------------------------

TOverturnEffect::TOverturnEffect(int32_t direction, float depth, bool spinCenter, bool nonLinearSpeed)
    : FlipDirection(spinCenter ? direction + 4 : direction), NonLinearSpeed(nonLinearSpeed), FlipDepth(depth) {
  SLM_ASSERT(FlipDirection >= 1 && FlipDirection <= 8, "kvDrawFilter2: flip direction out of range");
}

void TOverturnEffect::Draw(TEffController* controller) {
  if (!controller || !HasArea(OutputRect)) return;
  // Checked again because FlipDirection is a public field that can change after construction.
  SLM_ASSERT(FlipDirection >= 1 && FlipDirection <= 8, "kvDrawFilter2: flip direction out of range");
  const double progress = Progress();
  const double theta = NonLinearSpeed ? Ease2(progress) * std::numbers::pi : progress * std::numbers::pi;
  // The card covers less than its full area while it turns, so the cells are blackened before any
  // of it is drawn.
  FillCellsBlack(controller);

  const int32_t d = FlipDirection;
  const bool aboutVertical = d == 1 || d == 2 || d == 5 || d == 6;
  const bool spin = d >= 5;
  const double angle = d % 2 == 1 ? -theta : theta;
  // Past the edge-on moment the card shows its face again rather than a mirrored one.
  const double s = std::abs(angle) < std::numbers::pi / 2 ? 1 : -1;
  const TRect& o = OutputRect;
  const double w = RectWidthF(o), h = RectHeightF(o);
  const double half = (aboutVertical ? w : h) / 2;
  // The factor s turns the sign of k at the middle, so the raised edge changes sides there. With k
  // = 30 a spinning card has its edges at -30 and 30, while the others get 0 and 60, so that one
  // edge stays at depth 0.
  const double k = std::sin(angle) * half * FlipDepth * s;
  const double z0 = spin ? -k : -k + std::abs(k), z1 = spin ? k : k + std::abs(k);
  // Half the visible extent of the card. For a half width of 500 it is 250 both at 60 and at 120
  // degrees, since s cancels the negative cosine.
  const double reach = std::cos(angle) * half * s;
  // 255 when the card lies flat, 100 when it stands edge-on.
  const float brightness = float(std::nearbyint(std::abs(std::cos(theta)) * 155 + 100));

  const double cx = o.Left + w / 2, cy = o.Top + h / 2;
  // The place depends only on the position, so corners shared by neighbouring cells land on the
  // same point and the card stays in one piece.
  auto place = [&](float x, float y) {
    const double u = (x - o.Left) / w, v = (y - o.Top) / h;
    if (aboutVertical)
      return TVec3{float(cx - reach + 2 * reach * u), y, float(z0 + (z1 - z0) * u)};
    return TVec3{x, float(cy - reach + 2 * reach * v), float(z0 + (z1 - z0) * v)};
  };
  for (int32_t row = 0; row < controller->Rows; ++row)
    for (int32_t column = 0; column < controller->Columns; ++column) {
      TEffTile* tile = controller->GetTile(column, row);
      const TRect r = Meet(tile->Rect, Viewport);
      if (!HasArea(r)) continue;
      tile->Begin(true, true);
      AddTexturedQuad(tile, float(r.Left), float(r.Top), float(r.Right), float(r.Bottom), brightness, brightness,
                      place);
      tile->End();
    }
}

// --- swap -------------------------------------------------------------------------------------

TTwoSlidesEffect::TTwoSlidesEffect(int32_t direction, float depth, float distance, float angle)
    : SwapDirection(direction), SwapDepth(depth), SwapDistance(distance), SwapAngle(float(angle / 180.0 * std::numbers::pi)) {
  SLM_ASSERT(direction >= 1 && direction <= 4, "kvDrawFilter2: swap direction out of range");
}

void TTwoSlidesEffect::Draw(TEffController* controller) {
  if (!controller || !HasArea(OutputRect)) return;
  // The parity tells the two draws of a frame apart, so every frame needs exactly two calls. Only
  // the odd one paints the background; the even one would otherwise wipe out the slide just drawn.
  ++DrawCount;
  const bool odd = DrawCount % 2 == 1;
  if (odd) FillCellsBlack(controller);
  const double progress = Progress();
  const double x = Ease2(progress);
  // The drawer draws the slide that is behind first: the incoming one in the first half.
  const bool incoming = (progress >= 0.5) != odd;
  const TRect& o = OutputRect;
  const double w = RectWidthF(o), h = RectHeightF(o);
  const double offsetX = incoming ? -w : w, offsetY = incoming ? -h : h;
  // t is 0 for a slide at rest in front and 1 for one fully behind: the outgoing slide runs from 0
  // to 1, the incoming one from 1 to 0.
  const double t = incoming ? 1 - x : x;
  double a = 0, b = 0;
  switch (SwapDirection) {
    case 1: a = offsetX; break;
    case 2: a = -offsetX; break;
    case 3: b = offsetY; break;
    case 4: b = -offsetY; break;
    default: break;
  }
  // The sideways move peaks at t = 0.5 and vanishes at both ends. With a width of 1000 and a
  // SwapDistance of 0.5 the slides are then 500 pixels off, on opposite sides.
  const double m = std::sin(t * std::numbers::pi) * SwapDistance;
  const double l = std::sin(t * SwapAngle);
  const double depth = t * std::abs(offsetY) * SwapDepth;
  auto place = [&](float px, float py) {
    const double rx = px - o.Left, ry = py - o.Top;
    double z = depth;
    // The slide also tilts: the edge on the side it moves to keeps the plain depth, and the
    // addition grows towards the other edge. With a = 1000 and l = 0.5, rx = 0 adds 500 and rx =
    // 1000 adds nothing.
    if (a > 0) z += (a - rx) * l;
    if (a < 0) z += rx * l;
    if (b > 0) z += (b - ry) * l;
    if (b < 0) z += ry * l;
    return TVec3{float(px + a * m), float(py + b * m), float(z)};
  };
  const float bottom = float(Viewport.Bottom);
  const float mirrorFrom = float(Viewport.Top + 0.33 * RectHeightF(Viewport));
  // Brightness of the mirror image below the slide. With bottom = 600 it is 128 at y = 600, 64 at
  // 400 and 0 from 200 upwards.
  auto reflection = [&](float y) { return std::max(0.0f, y * 192 / bottom - 64); };
  auto placeMirrored = [&](float px, float py) {
    TVec3 p = place(px, py);
    // Reflects about the viewport's bottom edge: with bottom = 600, a point at 500 goes to 700.
    p.Y = 2 * bottom - p.Y;
    return p;
  };
  for (int32_t row = 0; row < controller->Rows; ++row)
    for (int32_t column = 0; column < controller->Columns; ++column) {
      TEffTile* tile = controller->GetTile(column, row);
      const TRect r = Meet(tile->Rect, Viewport);
      if (!HasArea(r)) continue;
      tile->Begin(true, true);
      AddTexturedQuad(tile, float(r.Left), float(r.Top), float(r.Right), float(r.Bottom), 255, 255, place);
      const float top = std::max(float(r.Top), mirrorFrom);
      // Only sideways swaps have a reflection. Cells wholly above mirrorFrom add none, and a zero
      // bottom is excluded because reflection divides by it.
      if ((SwapDirection == 1 || SwapDirection == 2) && top < r.Bottom && bottom != 0)
        AddTexturedQuad(tile, float(r.Left), top, float(r.Right), float(r.Bottom), reflection(top),
                        reflection(float(r.Bottom)), placeMirrored);
      tile->End();
    }
}

}  // namespace slm
