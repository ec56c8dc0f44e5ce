/*
 * Draws time-driven picture transitions as triangles whose vertices carry an opacity, and supplies
 * the clock and random numbers they use. Init fixes the rectangle, duration and edge width,
 * SetTime moves the clock, and Draw turns progress into geometry between a tile's Begin and End.
 * The growing shapes share one path: TCommonFilter turns progress into a radius, splits the soft
 * edge into bands and lets the shape's DrawBand build each one, and AddPolygon scales the result
 * to the viewport. The random cells and the slide build their geometry directly.
 */
#include "render/transitions/kvDrawFilter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "render/transitions/kvTriController.h"

namespace slm {

// Has to come before SetTime, which clamps against Duration, and it also rewinds the clock. A zero
// duration gets an inverse of 0 instead of a division by zero.
void TDrawFilter::Init(const TRect& outputRect, float duration, float edgeWidth) {
  OutputRect = outputRect;
  Duration = duration;
  EdgeWidth = edgeWidth;
  InvDuration = duration != 0 ? 1.0 / duration : 0.0;
  Time = 0;
}

void TDrawFilter::SetTime(float time) {
  // Written so that a NaN fails the first test and lands on 0.
  if (!(time >= 0))
    Time = 0;
  else if (time > Duration)
    Time = Duration;
  else
    Time = time;
}

void TDrawFilter::FrameDone(TDeviceDrawer*) {}

namespace {

// One sequence shared by the callers of NextRandom, so reseeding for one of them restarts it for
// the others too.
uint32_t gRandomState = 0;

}  // namespace

void SetRandomSeed(uint32_t seed) { gRandomState = seed; }

uint32_t NextRandom() {
  // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined and part of the
  // sequence.
  gRandomState = gRandomState * 1664525u + 1013904223u;
  return gRandomState;
}

// The low 23 bits become the mantissa of a float in [1, 2), and subtracting 1 gives [0, 1). Bits
// 0x400000, for instance, make 1.5 and so return 0.5.
float NextRandomFloat() { return std::bit_cast<float>((NextRandom() & 0x7FFFFFu) | 0x3F800000u) - 1.0f; }

// Truncation gives 0 to x - 1 for a small positive x: 0.75 with x = 100 returns 75. Zero returns
// 0.
int32_t RandomInt(int32_t x) { return static_cast<int32_t>(NextRandomFloat() * static_cast<float>(x)); }


// --- two-dimensional filters ------------------------------------------------------------------

namespace {

constexpr int32_t kEaseSteps = 15;

// Samples the ease curve at 15 even points from 0 to about 255, so that DrawBands needs no curve
// evaluation per band.
struct TEaseTables {
  float X[kEaseSteps];
  float Y[kEaseSteps];
  TEaseTables() {
    for (int32_t i = 0; i < kEaseSteps; ++i) {
      X[i] = float(i * 18.214285);
      Y[i] = float(EaseCurve(X[i]));
    }
  }
};

const TEaseTables gEase;


// Distance along one axis from a coordinate to the range lo..hi, 0 inside it.
float Gap(float v, float lo, float hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0f; }

// Two triangles covering the rectangle, every vertex at the opacity.
void AddRect(TEffTile* tile, float left, float top, float right, float bottom, float alpha) {
  // Both triangles run in the same turning direction and share the diagonal from top right to
  // bottom left.
  tile->AddTriangle({left, top, alpha}, {right, top, alpha}, {left, bottom, alpha});
  tile->AddTriangle({right, bottom, alpha}, {left, bottom, alpha}, {right, top, alpha});
}

}  // namespace

// Two mirrored parabolas on a 0..255 scale, where the values at x and 255 - x add up to 255: 64
// gives 32 and 191 gives 223.
double EaseCurve(double x) { return x < 127.5 ? x * x / 128 : 255 - (255 - x) * (255 - x) / 128; }

void TAlphaFilter::Draw(TEffController* controller) {
  if (!controller) return;
  const float a = float(std::clamp(Progress() * 255, 0.0, 255.0));
  TEffTile* tile = controller->GetMultiTile();
  tile->Begin(true, false);
  AddRect(tile, float(Viewport.Left), float(Viewport.Top), float(Viewport.Right), float(Viewport.Bottom), a);
  tile->End();
}

void TCommonFilter::Init(const TRect& outputRect, float duration, float edgeWidth) {
  TDrawFilter::Init(outputRect, duration, edgeWidth);
  // The order matters: the base Init sets OutputRect and EdgeWidth, Center is derived from the
  // rectangle, and Prepare then measures Extent from Center and EdgeWidth.
  Center = {OutputRect.Left + RectWidthF(OutputRect) * CenterX, OutputRect.Top + RectHeightF(OutputRect) * CenterY};
  Prepare();
}

void TCommonFilter::Draw(TEffController* controller) {
  // An empty output rectangle has no scale into the viewport.
  if (!controller || RectWidthF(OutputRect) <= 0 || RectHeightF(OutputRect) <= 0) return;
  mTile = controller->GetMultiTile();
  // The radius is the outer rim of the soft edge. Extent includes EdgeWidth, so at full progress
  // the opaque core has reached the farthest point of the rectangle; a reversed filter runs from
  // there back to nothing.
  float r = float(Progress() * Extent);
  if (Reverse) r = Extent - r;
  mTile->Begin(true, false);
  DrawBands(r - EdgeWidth, r);
  mTile->End();
  // The tile is held only while drawing, so DrawBand and AddPolygon may be called only from within
  // Draw.
  mTile = nullptr;
}

void TCommonFilter::DrawBands(float inner, float outer) {
  if (outer <= 0) return;
  // The solid core inside the soft edge, passed as index -1 so that it counts as an odd band in
  // the circle's vertex offsets.
  if (inner > 0) DrawBand(-1, 0, inner, 255, 255);
  float previousRadius, previousCurve;
  if (inner < 0) {
    previousRadius = 0;
    // The edge is wider than the radius, so it starts part-way along the curve at the centre. With
    // an edge of 100 and outer = 25, the position is 191.25 and the curve 223.25, leaving a centre
    // opacity of 31.75.
    previousCurve = float(EaseCurve(-inner * 255 / (outer - inner)));
  } else {
    previousRadius = inner;
    previousCurve = 0;
  }
  const float step = (outer - inner) / 255;
  int32_t n = 0;
  for (int32_t i = 1; i < kEaseSteps; ++i) {
    // The last step is drawn whatever its width, so the fade always ends at the outer radius. A
    // full edge of 10 pixels has steps of 0.71, so three merge into each band and a narrower fifth
    // band closes it.
    const float radius = inner + gEase.X[i] * step;
    // Bands narrower than 2 pixels merge into the next one.
    if (radius > 0 && previousRadius < Extent && (i == kEaseSteps - 1 || radius - previousRadius > 2)) {
      // The index advances only for bands really drawn, so neighbours keep alternating parity even
      // after merging, as TCircleFilter needs.
      DrawBand(n++, previousRadius, radius, 255 - previousCurve, 255 - gEase.Y[i]);
      previousRadius = radius;
      previousCurve = gEase.Y[i];
    }
  }
}

void TCommonFilter::AddPolygon(const TTriVertex* vertices, int32_t count) {
  // Scales about the centre, which lands on the same fraction of the viewport as of the output
  // rectangle. Draw has already rejected empty output rectangles, so the divisions are defined.
  const double sx = RectWidthF(Viewport) / RectWidthF(OutputRect);
  const double sy = RectHeightF(Viewport) / RectHeightF(OutputRect);
  const double ox = Viewport.Left + RectWidthF(Viewport) * CenterX;
  const double oy = Viewport.Top + RectHeightF(Viewport) * CenterY;
  // Callers may pass at most 8 vertices, forming a convex polygon because it is split as a fan;
  // fewer than 3 add nothing.
  TTriVertex moved[8];
  for (int32_t i = 0; i < count; ++i)
    moved[i] = {float((vertices[i].X - Center.X) * sx + ox), float((vertices[i].Y - Center.Y) * sy + oy), vertices[i].V};
  for (int32_t i = 1; i + 1 < count; ++i) mTile->AddTriangle(moved[0], moved[i], moved[i + 1]);
}

void TCommonFilter::AddQuad(TFloatPoint a, TFloatPoint b, TFloatPoint c, TFloatPoint d, float alpha0, float alpha1) {
  // (A, B, D) and (B, C, D), as the fan of (B, C, D, A) would not be.
  const TTriVertex first[3] = {{a.X, a.Y, alpha0}, {b.X, b.Y, alpha1}, {d.X, d.Y, alpha0}};
  const TTriVertex second[3] = {{b.X, b.Y, alpha1}, {c.X, c.Y, alpha1}, {d.X, d.Y, alpha0}};
  AddPolygon(first, 3);
  AddPolygon(second, 3);
}

TCircleFilter::TCircleFilter(bool reverse, float centerX, float centerY) : TCommonFilter(centerX, centerY) {
  Reverse = reverse ? 1 : 0;
  Segments = 128;
}

void TCircleFilter::Prepare() {
  const TRect& o = OutputRect;
  MaxCornerDistance = 0;
  for (float x : {float(o.Left), float(o.Right)})
    for (float y : {float(o.Top), float(o.Bottom)})
      MaxCornerDistance = std::max(MaxCornerDistance, std::hypot(x - Center.X, y - Center.Y));
  // With the centre outside, radii are counted from the nearest point of the rectangle, so no
  // progress is spent crossing the gap. Centred on 800 by 600 the offset is 0 and the corner
  // distance 500, so an edge of 50 makes Extent 550.
  ShapeOffset = std::hypot(Gap(Center.X, float(o.Left), float(o.Right)), Gap(Center.Y, float(o.Top), float(o.Bottom)));
  Extent = MaxCornerDistance - ShapeOffset + EdgeWidth;
  if (ShapeOffset > 0) Segments = 256;
}

void TCircleFilter::DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) {
  const int32_t perCircle = Segments / 2;
  if (perCircle <= 0) return;
  const float inner = ShapeOffset + r0, outer = ShapeOffset + r1;
  const double step = 2 * M_PI / perCircle;
  // Even bands start the outer circle half a step later, odd ones (and the core) the inner one.
  const bool outerLate = index >= 0 && index % 2 == 0;
  const double innerStart = outerLate ? 0 : step / 2, outerStart = outerLate ? step / 2 : 0;
  auto point = [&](bool onOuter, int32_t j) {
    j %= perCircle;  // closes exactly on the first angle
    const double angle = (onOuter ? outerStart : innerStart) + j * step;
    const float radius = onOuter ? outer : inner;
    return TTriVertex{float(Center.X + radius * std::cos(angle)), float(Center.Y + radius * std::sin(angle)),
                      onOuter ? alpha1 : alpha0};
  };
  // The strip alternates the circles, starting with the one that is not late.
  const bool firstOuter = !outerLate;
  // With an inner radius of 0 that circle is a single point, and triangles with two vertices on it
  // would have no area.
  const bool fan = inner <= 0;
  for (int32_t k = 0; k < 2 * perCircle; ++k) {
    // Vertices k and k + 2 of a strip triangle lie on the same circle, and this tells which one.
    const bool edgeOnOuter = (k % 2 == 0) == firstOuter;
    if (fan && !edgeOnOuter) continue;
    auto vertexAt = [&](int32_t m) {
      const bool onOuter = (m % 2 == 0) == firstOuter;
      return point(onOuter, m / 2);
    };
    const TTriVertex triangle[3] = {vertexAt(k), vertexAt(k + 1), vertexAt(k + 2)};
    AddPolygon(triangle, 3);
  }
}

void TRhombFilter::Prepare() {
  const TRect& o = OutputRect;
  float largest = 0;
  for (float x : {float(o.Left), float(o.Right)})
    for (float y : {float(o.Top), float(o.Bottom)})
      largest = std::max(largest, std::abs(x - Center.X) + std::abs(y - Center.Y));
  // Distance here is |dx| + |dy|, whose circles are rhombs, so the gaps on both axes add up. The
  // largest corner value for a centred 800 by 600 rectangle is 700.
  ShapeOffset = Gap(Center.X, float(o.Left), float(o.Right)) + Gap(Center.Y, float(o.Top), float(o.Bottom));
  Extent = largest - ShapeOffset + EdgeWidth;
}

void TRhombFilter::DrawBand(int32_t, float r0, float r1, float alpha0, float alpha1) {
  const float a = ShapeOffset + r0, b = ShapeOffset + r1;
  const float dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t l = (k + 1) % 4;
    AddQuad({Center.X + dx[k] * a, Center.Y + dy[k] * a}, {Center.X + dx[k] * b, Center.Y + dy[k] * b},
            {Center.X + dx[l] * b, Center.Y + dy[l] * b}, {Center.X + dx[l] * a, Center.Y + dy[l] * a}, alpha0, alpha1);
  }
}

void TSquareFilter::Prepare() {
  const TRect& o = OutputRect;
  const float w = RectWidthF(o), h = RectHeightF(o);
  // Vertical distances are scaled by this so that the square takes the rectangle's proportions: at
  // 800 by 600, 300 down counts as 400 across. DrawBand undoes it through AspectFactor.
  const float ratio = w / h;
  const float gx = Gap(Center.X, float(o.Left), float(o.Right));
  const float gy = Gap(Center.Y, float(o.Top), float(o.Bottom)) * ratio;
  float largest = 0;
  for (float x : {float(o.Left), float(o.Right)})
    for (float y : {float(o.Top), float(o.Bottom)})
      largest = std::max(largest, std::max(std::abs(x - Center.X), std::abs(y - Center.Y) * ratio));
  const bool outside = gx > 0 || gy > 0;
  // Beyond a corner the square first touches the rectangle when it has crossed both gaps.
  ShapeOffset = std::max(gx, gy);
  // In scaled units the rectangle spans w on both axes, so from outside, the far side is always w
  // beyond the first contact.
  Extent = outside ? w + EdgeWidth : largest + EdgeWidth;
  AspectFactor = double(h) / w;
}

void TSquareFilter::DrawBand(int32_t, float r0, float r1, float alpha0, float alpha1) {
  const float a = ShapeOffset + r0, b = ShapeOffset + r1;
  const float ay = float(a * AspectFactor), by = float(b * AspectFactor);
  const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};  // corners clockwise from the top left
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t l = (k + 1) % 4;
    AddQuad({Center.X + sx[k] * a, Center.Y + sy[k] * ay}, {Center.X + sx[k] * b, Center.Y + sy[k] * by},
            {Center.X + sx[l] * b, Center.Y + sy[l] * by}, {Center.X + sx[l] * a, Center.Y + sy[l] * ay}, alpha0, alpha1);
  }
}

void THLines::Prepare() {
  // The farther vertical side sets the length, since both halves grow from the centre at the same
  // speed and the nearer side is covered earlier.
  Extent = std::max(std::abs(Center.X - OutputRect.Left), std::abs(Center.X - OutputRect.Right)) + EdgeWidth;
}

void THLines::DrawBand(int32_t, float r0, float r1, float alpha0, float alpha1) {
  const float top = float(OutputRect.Top), bottom = float(OutputRect.Bottom);
  for (float side : {-1.0f, 1.0f}) {
    // Each band is drawn twice, mirrored about the centre line; the core has r0 = 0, so its halves
    // meet there.
    const float x0 = Center.X + side * r0, x1 = Center.X + side * r1;
    AddQuad({x0, top}, {x1, top}, {x1, bottom}, {x0, bottom}, alpha0, alpha1);
  }
}

void TVLines::Prepare() {
  Extent = std::max(std::abs(Center.Y - OutputRect.Top), std::abs(Center.Y - OutputRect.Bottom)) + EdgeWidth;
}

void TVLines::DrawBand(int32_t, float r0, float r1, float alpha0, float alpha1) {
  const float left = float(OutputRect.Left), right = float(OutputRect.Right);
  for (float side : {-1.0f, 1.0f}) {
    const float y0 = Center.Y + side * r0, y1 = Center.Y + side * r1;
    AddQuad({left, y0}, {left, y1}, {right, y1}, {right, y0}, alpha0, alpha1);
  }
}

TDiagLines::TDiagLines(uint32_t family, int32_t kind) : TCommonFilter(0, 0) {
  // Mode 0 sweeps rightwards from the left, 2 leftwards from the right, and 1 opens both ways from
  // the middle; Flip makes the line lean the other way.
  Flip = kind > 2 ? 1 : 0;
  if (family == 8) {
    Mode = 1;
    Reverse = kind == 1 || kind == 3 ? 1 : 0;
  } else {
    Mode = kind == 2 || kind == 4 ? 2 : 0;
  }
}

void TDiagLines::Prepare() {
  const int32_t w = OutputRect.Right - OutputRect.Left, h = OutputRect.Bottom - OutputRect.Top;
  // The shifts are where the starting line meets the top and bottom edges, measured from the left.
  // They differ by the height, giving a 45 degree slope: 800 by 600 in mode 1 gives 700 and 100.
  // The line must travel w + h to pass both far corners, or half that when it opens both ways.
  TopShift = Mode == 0 ? 0.0f : Mode == 1 ? float((w + h) / 2) : float(w + h);
  BottomShift = TopShift - float(h);
  Extent = Mode == 1 ? TopShift + EdgeWidth : float(w + h) + EdgeWidth;
  if (Flip) std::swap(TopShift, BottomShift);
}

void TDiagLines::DrawBand(int32_t, float r0, float r1, float alpha0, float alpha1) {
  const float left = float(OutputRect.Left), top = float(OutputRect.Top), bottom = float(OutputRect.Bottom);
  for (float side : {1.0f, -1.0f}) {
    if ((side > 0 && Mode == 2) || (side < 0 && Mode == 0)) continue;
    const float a = side * r0, b = side * r1;
    AddQuad({left + TopShift + a, top}, {left + TopShift + b, top}, {left + BottomShift + b, bottom},
            {left + BottomShift + a, bottom}, alpha0, alpha1);
  }
}

void TRandomFilter::Init(const TRect& outputRect, float duration, float edgeWidth) {
  TDrawFilter::Init(outputRect, duration, edgeWidth);
  const int32_t n = static_cast<int32_t>(Appearance * 100);
  const int32_t columns = std::max(Cols, 0), rows = std::max(Rows, 0);
  Thresholds.assign(size_t(columns) * rows, 0);
  // Seeding right before a fixed row by row fill makes the same Seed and grid give the same
  // pattern. The table is sized here, so a change of Cols or Rows needs another Init before
  // drawing.
  SetRandomSeed(uint32_t(Seed));
  for (int32_t row = 0; row < rows; ++row)
    for (int32_t column = 0; column < columns; ++column) Thresholds[size_t(row) * Cols + column] = RandomInt(n);
}

void TRandomFilter::Draw(TEffController* controller) {
  if (!controller || Cols <= 0 || Rows <= 0) return;
  // Runs from -256, where no cell shows, to Appearance * 100, which is above every threshold, so
  // all cells end opaque. With Appearance = 2 at half progress d is -28, and a cell with threshold
  // 100 has diff 128 and opacity 127.
  const int32_t d = static_cast<int32_t>(Progress() * (Appearance * 100 + 256) - 256);
  TEffTile* tile = controller->GetMultiTile();
  tile->Begin(true, false);
  const float cellWidth = RectWidthF(Viewport) / float(Cols), cellHeight = RectHeightF(Viewport) / float(Rows);
  for (int32_t row = 0; row < Rows; ++row)
    for (int32_t column = 0; column < Cols; ++column) {
      const int32_t diff = Threshold(column, row) - d;
      if (diff >= 255) continue;
      const float left = Viewport.Left + column * cellWidth, top = Viewport.Top + row * cellHeight;
      AddRect(tile, left, top, left + cellWidth, top + cellHeight, diff < 0 ? 255.0f : float(255 - diff));
    }
  tile->End();
}

void TSlideFilter::Draw(TEffController* controller) {
  if (!controller) return;
  const TRect clip = controller->GetClipRect();
  const float w = RectWidthF(clip), h = RectHeightF(clip);
  const float p = float(Progress());
  float dx = 0, dy = 0;
  switch (Direction) {
    // The shift starts one full size off and ends at 0: case 1 enters from the left, 2 from the
    // right, 3 from the top and 4 from the bottom. For w = 800 at a quarter of the way, case 1
    // gives -600. Other values leave the picture in place.
    case 1: dx = w * p - w; break;
    case 2: dx = w - w * p; break;
    case 3: dy = h * p - h; break;
    case 4: dy = h - h * p; break;
    default: break;
  }
  for (int32_t row = 0; row < controller->Rows; ++row)
    for (int32_t column = 0; column < controller->Columns; ++column) {
      TEffTile* tile = controller->GetTile(column, row);
      const TRect& cell = tile->Rect;
      // Each tile contributes only its part within the clip rectangle. The cut uses unshifted
      // positions, and the shift is applied to the destinations alone.
      const float l = float(std::max(cell.Left, clip.Left)), t = float(std::max(cell.Top, clip.Top));
      const float r = float(std::min(cell.Right, clip.Right)), b = float(std::min(cell.Bottom, clip.Bottom));
      if (r <= l || b <= t) continue;
      tile->Begin(true, false);
      const TTriVertex first[3] = {{l, t, 255}, {r, t, 255}, {l, b, 255}};
      // Destination corners must be listed in the same order as the source corners, as they are
      // paired by index.
      const TFloatPoint firstTo[3] = {{l + dx, t + dy}, {r + dx, t + dy}, {l + dx, b + dy}};
      const TTriVertex second[3] = {{r, b, 255}, {l, b, 255}, {r, t, 255}};
      const TFloatPoint secondTo[3] = {{r + dx, b + dy}, {l + dx, b + dy}, {r + dx, t + dy}};
      tile->AddTexturedTriangle(first, firstTo);
      tile->AddTexturedTriangle(second, secondTo);
      tile->End();
    }
}

TFloatPoint TPushFilter::GetOutgoingShift(const TRect& viewport) const {
  const float p = float(Progress());
  switch (Direction) {
    // Matches the signs in TSlideFilter::Draw, so equal sizes keep the pictures edge to edge: at
    // 800 wide and a quarter of the way, the outgoing one starts at 200, where the incoming one,
    // shifted by -600, ends.
    case 1: return {RectWidthF(viewport) * p, 0};
    case 2: return {-RectWidthF(viewport) * p, 0};
    case 3: return {0, RectHeightF(viewport) * p};
    case 4: return {0, -RectHeightF(viewport) * p};
    default: return {0, 0};
  }
}

}  // namespace slm
