// Clipped rectangle, frame, bevel and focus-outline drawing on a drawing surface, and the classic
// check-box and radio glyphs drawn from vector path strings. Main thread only: the glyphs share one
// raster helper.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

class TDirectBitmap;

// (x, y, x + width, y + height) clipped into rect and filled; a colour of alpha 0 draws nothing
// (rect is then left as it was).
void FillClippedRect(TDrawSurface* surface, int32_t x, int32_t y, TRect& rect, TArgbColor colour, const TRect& clip,
                     int32_t height, int32_t width);
// A 1-pixel outline.
void DrawFrameRect(TDrawSurface* surface, const TRect& rect, const TRect& clip, TArgbColor colour);
// A 1-pixel bevel: top row and left column in the top-left colour, right column and bottom row in
// the bottom-right colour, the two other corners in their own colours where those differ.
void DrawBevelRect(TDrawSurface* surface, const TRect& rect, const TRect& clip, TArgbColor bottomRight,
                   TArgbColor bottomLeftCorner, TArgbColor topRightCorner, TArgbColor topLeft);
// The four edges tiled with the pattern anchored at the rectangle's top-left.
void DrawFocusOutline(TDrawSurface* surface, const TRect& rect, const TRect& clip, TImage* pattern);

// Check-box marks.
constexpr uint8_t kCheckMarkNone = 0;
constexpr uint8_t kCheckMarkCheck = 1;
constexpr uint8_t kCheckMarkSquare = 2;

// An opaque 32-bit check box of the size (the caller's reference); another mark value asserts.
TDirectBitmap* DrawCheckBoxGlyph(TControlStyles* styles, int32_t width, int32_t height, bool enabled, uint8_t mark);
// A 32-bit radio circle on a transparent canvas (the caller's reference).
TDirectBitmap* DrawRadioGlyph(TControlStyles* styles, int32_t width, int32_t height, bool enabled, bool checked);
// Frees the shared raster helper (the unit's end).
void FinalizeCtrlVectorDraw();

}  // namespace slm
