/*
 * Supplies drawing pieces that the control painters share: cached arrow triangles, stepped pixel
 * arrows, a 3D frame and the replaceable glyph hooks. ArrowGlyph keeps one image per index in
 * gArrows and redraws it through the shared gArrowHelper when the size or colour differs;
 * FreeArrowGlyphs empties both. The stair and frame functions keep no state and paint straight
 * into the bitmap they are given.
 */
#include "toolkit/painters/kvThemedControlUtils.h"

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "toolkit/edits/kvCtrlVectorDraw.h"

namespace slm {

namespace {

struct TArrowEntry {
  TImage* Image = nullptr;
  TArgbColor Colour = 0;
};
TArrowEntry gArrows[8];
TRasterHelper* gArrowHelper = nullptr;

// The painters draw the vector glyphs; tests may put plain stand-ins in their place.
TDirectBitmap* VectorCheckBoxGlyph(TControlStyles* styles, int32_t width, int32_t height, bool enabled, int32_t mark) {
  return DrawCheckBoxGlyph(styles, width, height, enabled, static_cast<uint8_t>(mark));
}

}  // namespace

const TCheckBoxGlyphHook DefaultCheckBoxGlyph = &VectorCheckBoxGlyph;
const TRadioGlyphHook DefaultRadioGlyph = &DrawRadioGlyph;
TCheckBoxGlyphHook CheckBoxGlyphHook = DefaultCheckBoxGlyph;
TRadioGlyphHook RadioGlyphHook = DefaultRadioGlyph;
TFocusOutlineHook FocusOutlineHook = &DrawFocusOutline;

TFrameControlTheme::TFrameControlTheme(TControlStyles* styles) : Styles(styles) {
  SLM_ASSERT(styles != nullptr, "TFrameControlTheme.Create: no styles");
  // Joining the list here means an allocation hook need only construct the painter: the next
  // FindControlTheme call finds it.
  styles->ThemeList()->Add(this);
}

TImage* ArrowGlyph(int32_t width, int32_t height, TArgbColor colour, int32_t index) {
  SLM_ASSERT(index >= 0 && index < 8, "ArrowGlyph: index out of range");
  TArrowEntry& entry = gArrows[index];
  // An entry holds one size and colour, so two users of the same index with different sizes make
  // it redraw at each turn.
  if (entry.Image && entry.Image->Width() == width && entry.Image->Height() == height &&
      SameColor32(entry.Colour, colour, true))
    return entry.Image;
  if (!gArrowHelper) gArrowHelper = New<TRasterHelper>();
  const float w = static_cast<float>(width), h = static_cast<float>(height), cx = w / 2, cy = h / 2;
  TFloatPoint p[3];
  switch (index % 4) {
    // Height and half width are both h - 9, which gives 45 degree sides: for h = 17 the tip is at
    // y 4 and the base at y 12, reaching 8 pixels to either side of the centre.
    case 0: p[0] = {cx, 4}; p[1] = {cx + (h - 9), h - 5}; p[2] = {cx - (h - 9), h - 5}; break;
    case 1: p[0] = {cx, h - 4}; p[1] = {cx - (h - 9), 5}; p[2] = {cx + (h - 9), 5}; break;
    case 2: p[0] = {4, cy}; p[1] = {w - 5, cy - (w - 9)}; p[2] = {w - 5, cy + (w - 9)}; break;
    default: p[0] = {w - 4, cy}; p[1] = {5, cy + (w - 9)}; p[2] = {5, cy - (w - 9)}; break;
  }
  // The old image goes before the size check, so an empty size also clears the entry.
  ReleaseImageRef(entry.Image);
  if (width <= 0 || height <= 0) return nullptr;
  gArrowHelper->Color = colour;
  gArrowHelper->BeginPaint(width, height);
  gArrowHelper->DrawPolygon(p, 3, false);
  entry.Image = ImageFromBitmap(gArrowHelper->EndPaint(), true, u"");
  entry.Colour = colour;
  return entry.Image;
}

void FreeArrowGlyphs() {
  for (TArrowEntry& entry : gArrows) ReleaseImageRef(entry.Image);
  ReleaseRef(gArrowHelper);
}

void DrawArrowStair(TDirectBitmap* bitmap, int32_t x, int32_t y, bool pointRight, TArgbColor colour, int32_t height) {
  const int32_t n = height / 2;
  for (int32_t i = 0; i < n; ++i) {
    // Rows grow towards the middle from both ends: a height of 7 gives widths 1, 2, 3, 3, 3, 2, 1,
    // the middle one from the last fill.
    const int32_t left = pointRight ? x : x + n - i - 1, right = pointRight ? x + i + 1 : x + n;
    bitmap->FillRect(TRect{left, y + i, right, y + i + 1}, colour);
    bitmap->FillRect(TRect{left, y + height - i - 1, right, y + height - i}, colour);
  }
  bitmap->FillRect(TRect{x, y + n, x + n, y + n + 1}, colour);
}

void DrawFrame3D(TDirectBitmap* bitmap, TArgbColor outerTopLeft, TArgbColor innerTopLeft, TArgbColor fill,
                 TArgbColor innerBottomRight, TArgbColor outerBottomRight) {
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  bitmap->FillRect(TRect{0, 0, w, 1}, outerTopLeft);
  bitmap->FillRect(TRect{0, 0, 1, h}, outerTopLeft);
  bitmap->FillRect(TRect{1, 1, w - 1, 2}, innerTopLeft);
  bitmap->FillRect(TRect{1, 1, 2, h - 1}, innerTopLeft);
  // Painted after the top and left edges, so the shared top-right and bottom-left corners take the
  // bottom-right colour.
  bitmap->FillRect(TRect{0, h - 1, w, h}, outerBottomRight);
  bitmap->FillRect(TRect{w - 1, 0, w, h}, outerBottomRight);
  bitmap->FillRect(TRect{1, h - 2, w - 1, h - 1}, innerBottomRight);
  bitmap->FillRect(TRect{w - 2, 1, w - 1, h - 1}, innerBottomRight);
  bitmap->FillRect(TRect{2, 2, w - 2, h - 2}, fill);
}

}  // namespace slm
