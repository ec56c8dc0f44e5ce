// What every control painter shares: the painter base TFrameControlTheme (one painter per control
// class and styles object, kept in the styles' theme list), the lookup that finds or makes it, the
// cached anti-aliased arrow glyphs, pixel arrows and the two-pixel 3D frame. The classic check-box
// and radio glyphs and the dotted focus outline are drawn by the vector-drawing unit of the edit
// box, which fills the three glyph hooks at start-up. Main thread only.
#pragma once
#include <cstdint>

#include "foundation/core/kvLists.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

class TDirectBitmap;
class TImage;

class TFrameControlTheme : public TRefObject {
 public:
  // Keeps the styles (not counted: the styles own their painters) and joins their theme list,
  // which holds the creation reference.
  explicit TFrameControlTheme(TControlStyles* styles);
  TControlStyles* Styles;

 protected:
  ~TFrameControlTheme() override = default;
};

// The painter of class T in the styles' theme list; made by the hook when there is none.
template <class T>
T* FindControlTheme(TControlStyles* styles, T* (*hook)(TControlStyles* styles)) {
  int32_t index = 0;
  if (styles->ThemeList()->FindClass<T>(index)) return static_cast<T*>(styles->ThemeList()->GetItem(index));
  return hook(styles);
}

// A cached triangle of w x h in the colour: index mod 4 gives up, down, left, right; 4..7 repeat
// the shapes in entries of their own. The cache holds the image.
TImage* ArrowGlyph(int32_t width, int32_t height, TArgbColor colour, int32_t index);
// Stacked one-pixel rows forming a triangle of the height, pointing right or left.
void DrawArrowStair(TDirectBitmap* bitmap, int32_t x, int32_t y, bool pointRight, TArgbColor colour, int32_t height);
// A two-pixel frame over the whole bitmap and a filled interior.
void DrawFrame3D(TDirectBitmap* bitmap, TArgbColor outerTopLeft, TArgbColor innerTopLeft, TArgbColor fill,
                 TArgbColor innerBottomRight, TArgbColor outerBottomRight);
// The arrow cache's end.
void FreeArrowGlyphs();

// Check marks: 0 none, 1 check, 2 filled square.
using TCheckBoxGlyphHook = TDirectBitmap* (*)(TControlStyles* styles, int32_t width, int32_t height, bool enabled,
                                              int32_t mark);
using TRadioGlyphHook = TDirectBitmap* (*)(TControlStyles* styles, int32_t width, int32_t height, bool enabled,
                                           bool checked);
using TFocusOutlineHook = void (*)(TDrawSurface* surface, const TRect& rect, const TRect& clip, TImage* pattern);
// The vector glyphs and focus outline by default; tests put stand-ins in their place.
extern TCheckBoxGlyphHook CheckBoxGlyphHook;
extern TRadioGlyphHook RadioGlyphHook;
extern TFocusOutlineHook FocusOutlineHook;
extern const TCheckBoxGlyphHook DefaultCheckBoxGlyph;
extern const TRadioGlyphHook DefaultRadioGlyph;

}  // namespace slm
