/*
 * Cuts each outline into one-pixel strips, filled where they meet the clip rectangle, and paints
 * the check-box and radio glyphs as stacks of filled vector shapes. The strip drawers work
 * straight on the caller's surface and keep no state. The glyph drawers list pairs of path and
 * colour from back to front and hand them to PaintGlyph, which returns the bitmap of the one
 * shared raster helper. That helper is made on first use and kept until FinalizeCtrlVectorDraw, so
 * one glyph must be finished before the next begins.
 */
#include "toolkit/edits/kvCtrlVectorDraw.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "imaging/raster/kvSvgUtils.h"

namespace slm {

namespace {

TRasterHelper* gGlyphHelper = nullptr;

TRasterHelper* GlyphHelper() {
  if (!gGlyphHelper) gGlyphHelper = New<TRasterHelper>();
  return gGlyphHelper;
}

// Turns edges into the position and size FillClippedRect takes, height before width; the clipped
// rectangle it reports in out is not needed here.
void FillPart(TDrawSurface* surface, const TRect& r, const TRect& clip, TArgbColor colour) {
  TRect out;
  FillClippedRect(surface, r.Left, r.Top, out, colour, clip, r.Bottom - r.Top, r.Right - r.Left);
}

// Replaces whatever alpha the colour carries, so 0x00C0C0C0 becomes 0xFFC0C0C0 and the shape
// covers what lies under it.
TArgbColor Opaque(TArgbColor c) { return c | 0xFF000000u; }

struct TGlyphPath {
  const char* Path;
  TArgbColor Colour;
};

// Fills the paths in order through the shared helper, scaled by the matrix.
TDirectBitmap* PaintGlyph(int32_t width, int32_t height, TArgbColor canvas, const TAffineMatrix& matrix,
                          const TGlyphPath* paths, int32_t count) {
  TRasterHelper* helper = GlyphHelper();
  // BeginPaint and EndPaint bracket the whole stack, so all paths land on one canvas and a later
  // path covers the earlier ones.
  helper->BeginPaint(width, height, canvas);
  helper->SetTransform(matrix);
  for (int32_t i = 0; i < count; ++i) {
    TPath path;
    SvgToPath(paths[i].Path, path);
    helper->Color = paths[i].Colour;
    helper->DrawPath(path, false);
  }
  // The helper outlives this glyph, so its matrix is taken off again before the next use.
  helper->ResetTransform();
  return helper->EndPaint();
}

}  // namespace

void FillClippedRect(TDrawSurface* surface, int32_t x, int32_t y, TRect& rect, TArgbColor colour, const TRect& clip,
                     int32_t height, int32_t width) {
  // This test comes before rect is written, which is why a caller can't count on rect after
  // passing a transparent colour.
  if ((colour >> 24) == 0) return;
  rect = IntersectRects(TRect{x, y, x + width, y + height}, clip);
  if (!IsEmptyRect(rect)) surface->FillRect(rect, colour);
}

void DrawFrameRect(TDrawSurface* surface, const TRect& rect, const TRect& clip, TArgbColor colour) {
  const TRect& r = rect;
  FillPart(surface, TRect{r.Left, r.Top, r.Right, r.Top + 1}, clip, colour);
  // The side columns leave out the first and last rows, which the horizontal strips fill. A
  // translucent colour would otherwise be laid twice on the corners.
  FillPart(surface, TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, clip, colour);
  FillPart(surface, TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, clip, colour);
  // In a rectangle one pixel high the bottom row is the top row, already filled above.
  if (r.Bottom - 1 > r.Top) FillPart(surface, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, clip, colour);
}

void DrawBevelRect(TDrawSurface* surface, const TRect& rect, const TRect& clip, TArgbColor bottomRight,
                   TArgbColor bottomLeftCorner, TArgbColor topRightCorner, TArgbColor topLeft) {
  const TRect& r = rect;
  // Top row; its last pixel belongs to the right column when that has the corner's colour.
  if (topRightCorner == topLeft) {
    FillPart(surface, TRect{r.Left, r.Top, r.Right, r.Top + 1}, clip, topLeft);
  } else {
    FillPart(surface, TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, clip, topLeft);
    if (topRightCorner != bottomRight) FillPart(surface, TRect{r.Right - 1, r.Top, r.Right, r.Top + 1}, clip, topRightCorner);
  }
  // The left column takes the bottom-left pixel only when that corner has the top-left colour and
  // not also the bottom-right one. For rows 0 to 9 it then fills rows 1 to 9, otherwise rows 1 to
  // 8.
  const bool leftToBottom = bottomLeftCorner != bottomRight && bottomLeftCorner == topLeft;
  FillPart(surface, TRect{r.Left, r.Top + 1, r.Left + 1, leftToBottom ? r.Bottom : r.Bottom - 1}, clip, topLeft);
  // The right column starts in the top row when the top-right corner shares its colour; the branch
  // above has left that pixel out unless all these colours are the same.
  const int32_t rightTop = topRightCorner == bottomRight ? r.Top : r.Top + 1;
  FillPart(surface, TRect{r.Right - 1, rightTop, r.Right, r.Bottom - 1}, clip, bottomRight);
  if (r.Bottom - 1 <= r.Top) return;
  // The bottom row starts one pixel in when the corner is filled by the left column or by its own
  // strip, and covers the corner itself when the colours match.
  if (bottomLeftCorner != bottomRight) {
    if (!leftToBottom) FillPart(surface, TRect{r.Left, r.Bottom - 1, r.Left + 1, r.Bottom}, clip, bottomLeftCorner);
    FillPart(surface, TRect{r.Left + 1, r.Bottom - 1, r.Right, r.Bottom}, clip, bottomRight);
  } else {
    FillPart(surface, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, clip, bottomRight);
  }
}

void DrawFocusOutline(TDrawSurface* surface, const TRect& rect, const TRect& clip, TImage* pattern) {
  const TRect& r = rect;
  const TRect edges[4] = {{r.Left, r.Top, r.Right, r.Top + 1},
                          {r.Left, r.Bottom - 1, r.Right, r.Bottom},
                          {r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1},
                          {r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}};
  for (const TRect& edge : edges) {
    const TRect part = IntersectRects(edge, clip);
    // All edges share the one anchor, whatever the clip cuts off, so the pattern runs on in step
    // around the corners and between partial repaints.
    if (!IsEmptyRect(part)) surface->TileBitmap(part, pattern, TPoint{r.Left, r.Top});
  }
}

TDirectBitmap* DrawCheckBoxGlyph(TControlStyles* styles, int32_t width, int32_t height, bool enabled, uint8_t mark) {
  SLM_ASSERT(mark <= kCheckMarkSquare, "DrawCheckBoxGlyph: unknown mark");
  // Drawn on a grid of 13 by 13 units: the shadow edge at the top and left, the highlight edge at
  // the bottom and right, the face-coloured ring inside them, the field from 2 to 11, then the
  // mark. Disabled, the field takes the face colour and the mark the shadow colour.
  const TGlyphPath paths[] = {
      {"M0,0 L13,0 L12,1 L1,1 L1,12 L0,13", Opaque(styles->ShadowColor)},
      {"M13,0 L13,13 L0,13 L1,12 L12,12 L12,1", Opaque(styles->HighlightEdgeColor)},
      {"M1,1 L12,1 L12,12 L1,12", Opaque(styles->FaceColor)},
      {"M2,2 L11,2 L11,11 L2,11", Opaque(enabled ? styles->WindowColor : styles->FaceColor)},
      {mark == kCheckMarkCheck ? "M3,5 L5.5,8 L10,3 L10,5.5 L5.5,10 L3,7.5" : "M3,3 L10,3 L10,10 L3,10",
       mark == kCheckMarkCheck ? (enabled ? RGB24ToColor32(255, styles->WindowFont.TextColor) : Opaque(styles->ShadowColor))
                               : Opaque(enabled ? styles->DarkShadowColor : styles->ShadowColor)},
  };
  // The mark is the last entry, so a count of 4 leaves it out; the square path filled in there for
  // kCheckMarkNone is never painted.
  const int32_t count = mark == kCheckMarkNone ? 4 : 5;
  return PaintGlyph(width, height, Opaque(styles->FaceColor),
                    ScaleMatrix(static_cast<float>(width) / 13.0f, static_cast<float>(height) / 13.0f), paths, count);
}

TDirectBitmap* DrawRadioGlyph(TControlStyles* styles, int32_t width, int32_t height, bool enabled, bool checked) {
  // Four nested circles, each covering the middle of the one before so that only a ring of it
  // stays visible. The outermost has a fixed colour, the others follow the styles, and the last is
  // the dot, left out by a count of 3 when unchecked.
  const TGlyphPath paths[] = {
      {"M 548.25549,291.37802 C 548.25549,431.74343 439.55141,545.66315 305.61254,545.66315 C 171.67365,545.66315 "
       "62.969493,431.74343 62.969493,291.37802 C 62.969493,151.01258 171.67365,37.092934 305.61254,37.092934 C "
       "439.55141,37.092934 548.25549,151.01258 548.25549,291.37802 z",
       RGBAToColor32(252, 250, 236, 255)},
      {"M 497.96332,286.70553 C 497.96332,396.80081 409.98009,486.15321 301.57211,486.15321 C 193.16427,486.15321 "
       "105.18097,396.80081 105.18097,286.70553 C 105.18097,176.61024 193.16427,87.257544 301.57211,87.257544 C "
       "409.98009,87.257544 497.96332,176.61024 497.96332,286.70553 z",
       Opaque(styles->DarkShadowColor)},
      {"M 441.85673,283.2971 C 441.85673,366.86279 377.19888,434.68448 297.53113,434.68448 C 217.8634,434.68448 "
       "153.20545,366.86279 153.20545,283.2971 C 153.20545,199.7311 217.8634,131.90939 297.53113,131.90939 C "
       "377.19888,131.90939 441.85673,199.7311 441.85673,283.2971 z",
       Opaque(enabled ? styles->WindowColor : styles->FaceColor)},
      {"M 377.01,282.69458 C 377.01,329.39869 340.87334,367.30338 296.34785,367.30338 C 251.82233,367.30338 "
       "215.68566,329.39869 215.68566,282.69458 C 215.68566,235.99019 251.82233,198.08547 296.34785,198.08547 C "
       "340.87334,198.08547 377.01,235.99019 377.01,282.69458 z",
       enabled ? RGB24ToColor32(255, styles->WindowFont.TextColor) : Opaque(styles->ShadowColor)},
  };
  // Brings the path units to the bitmap's size. The outer circle runs from x 62.97 to 548.26; less
  // 62.5 that is 0.47 to 485.76, which fits the 486 units scaled to the width. The height works
  // the same way with 37 and 509.
  const TAffineMatrix matrix = MultiplyMatrix(
      TranslationMatrix(-62.5f, -37.0f),
      ScaleMatrix(static_cast<float>(width) / 486.0f, static_cast<float>(height) / 509.0f));
  return PaintGlyph(width, height, 0, matrix, paths, checked ? 4 : 3);
}

// With the pointer cleared, a glyph drawn later would make a new helper through GlyphHelper.
void FinalizeCtrlVectorDraw() { FreeAndNil(gGlyphHelper); }

}  // namespace slm
