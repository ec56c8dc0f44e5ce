/*
 * Draws bevels through a theme object and supplies the classic painter used when no other theme is
 * hooked in. TThemedBevel holds the sides, style and fill flag, and asks its theme for border
 * measurements and for painting. The theme's paint parameters are prepared on the first Paint and
 * kept until a size, setting or property change drops them. Measuring and painting both use the
 * resolved style, so the child's place matches the border drawn around it.
 */
#include "toolkit/controls/kvThemedBevel.h"

#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

// One one-pixel ring on the flagged sides of r, then r narrowed by it. The right and bottom lines
// go last, so the two far corners take their colour.
void BevelRing(TDrawSurface* surface, TRect& r, uint8_t sides, TArgbColor topLeft, TArgbColor bottomRight) {
  // A rectangle used up by an earlier ring is left alone: a 1 by 1 area with all sides comes out
  // as left 1, right 0, and the next ring draws nothing.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  if (sides & kBevelLeft) surface->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
  if (sides & kBevelTop) surface->FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
  if (sides & kBevelRight) surface->FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
  if (sides & kBevelBottom) surface->FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
  // Narrowing waits until all four lines are drawn, since they are placed from the outer edges.
  if (sides & kBevelLeft) ++r.Left;
  if (sides & kBevelTop) ++r.Top;
  if (sides & kBevelRight) --r.Right;
  if (sides & kBevelBottom) --r.Bottom;
}

}  // namespace

TAllocBevelThemeHook AllocBevelTheme = nullptr;

// --- strips --------------------------------------------------------------------------------------

void TParts::Dispose() {
  for (int32_t i = 0; i < Count; ++i) ReleaseRef(Strips[i].Image);
  // With the count at zero a second Dispose finds no strips to release.
  Count = 0;
  TRefObject::Dispose();
}

// Takes over the caller's reference: it is kept in a strip, or freed at once when all four strips
// are taken. Null is ignored and uses no strip.
void TParts::Add(TImage* image, const TPoint& position) {
  if (!image) return;
  if (Count >= 4) {
    image->Free();
    return;
  }
  Strips[Count].Image = image;
  Strips[Count].Position = position;
  ++Count;
}

// --- classic painter -----------------------------------------------------------------------------

int32_t TBevelTheme::GetContentRect(uint8_t sides, uint8_t style, TRect& rect, const TPoint& size) {
  // Single is one pixel wide, all other styles two, matching the one or two rings PaintClassic
  // draws. Sides that aren't flagged take no room.
  const int32_t width = style == kBevelSingle ? 1 : 2;
  rect = TRect{0, 0, size.X, size.Y};
  if (sides & kBevelLeft) rect.Left += width;
  if (sides & kBevelTop) rect.Top += width;
  if (sides & kBevelRight) rect.Right -= width;
  if (sides & kBevelBottom) rect.Bottom -= width;
  return width;
}

void TBevelTheme::GetOuterSize(uint8_t sides, uint8_t style, TPoint& size, TPoint& offset, const TPoint& childSize) {
  // The border is measured on a 100 by 100 bevel and added to the child. With all sides two pixels
  // wide the content is 2 to 98, so a 50 by 20 child gets offset (2, 2) and size 54 by 24. This
  // needs a border whose width doesn't depend on the bevel's size.
  constexpr int32_t kProbe = 100;
  TRect r;
  GetContentRect(sides, style, r, TPoint{kProbe, kProbe});
  offset = TPoint{r.Left, r.Top};
  size = TPoint{childSize.X + r.Left + (kProbe - r.Right), childSize.Y + r.Top + (kProbe - r.Bottom)};
}

void TBevelTheme::Paint(TDrawSurface* surface, const TRect& clip, const TBevelParams& params) {
  PaintClassic(surface, clip, params);
}

void TBevelTheme::PaintClassic(TDrawSurface* surface, const TRect& clip, const TBevelParams& params) {
  TControlStyles* s = Styles;
  TRect r = clip;
  const uint8_t sides = params.Sides;
  const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
  // A lone side on a two-pixel bevel is an etched separator line.
  if ((sides == kBevelLeft || sides == kBevelRight) && w == 2) {
    // The two lines cover the whole width, so neither the style nor NoFill matters and no content
    // is left to fill.
    surface->FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, s->ShadowColor);
    surface->FillRect(TRect{r.Left + 1, r.Top, r.Right, r.Bottom}, s->HighlightEdgeColor);
    return;
  }
  if ((sides == kBevelTop || sides == kBevelBottom) && h == 2) {
    surface->FillRect(TRect{r.Left, r.Top, r.Right, r.Top + 1}, s->ShadowColor);
    surface->FillRect(TRect{r.Left, r.Top + 1, r.Right, r.Bottom}, s->HighlightEdgeColor);
    return;
  }
  switch (params.Style) {
    case kBevelSingle:
      BevelRing(surface, r, sides, s->FrameColor, s->FrameColor);
      break;
    case kBevelSunken:
      // The first call narrows r, which puts the second ring directly inside the first.
      BevelRing(surface, r, sides, s->ShadowColor, s->HighlightEdgeColor);
      BevelRing(surface, r, sides, s->DarkShadowColor, s->LightColor);
      break;
    default:
      BevelRing(surface, r, sides, s->ShadowColor, s->ShadowColor);
      BevelRing(surface, r, sides, s->HighlightEdgeColor, s->HighlightEdgeColor);
      break;
  }
  // Fills what the rings left over, which may be nothing on a small bevel.
  if (!params.NoFill && r.Right > r.Left && r.Bottom > r.Top) surface->FillRect(r, s->WindowColor);
}

// --- bevel ---------------------------------------------------------------------------------------

TThemedBevel::TThemedBevel(TDrawFrame* frame, TBevelTheme* theme) : TFrameBevel(frame), Theme(theme) {}

// Resolved at each call instead of being stored, so Style keeps saying default and the theme's
// choice is asked for anew.
uint8_t TThemedBevel::ShownStyle() { return Style != kBevelDefault ? Style : Theme->DefaultStyle(); }

void TThemedBevel::DropParams() {
  Prepared = false;
  Params.Parts = nullptr;
  Invalidate();
}

void TThemedBevel::SetSides(uint8_t sides) {
  if (sides == Sides) return;
  Sides = sides;
  DropParams();
}

void TThemedBevel::SetNoFill(uint8_t flag) {
  if (flag == NoFill) return;
  TFrameBevel::SetNoFill(flag);
  DropParams();
}

void TThemedBevel::SetStyle(uint8_t style) {
  if (style == Style) return;
  TFrameBevel::SetStyle(style);
  DropParams();
}

void TThemedBevel::AfterResize() {
  // Params.Size holds the old size, so the next Paint must prepare again. This comes before the
  // inherited step, which may resize the child.
  Prepared = false;
  Params.Parts = nullptr;
  TFrameBevel::AfterResize();
}

void TThemedBevel::SettingsChanged() {
  TFrameBevel::SettingsChanged();
  DropParams();
}

void TThemedBevel::GetContentRect(const TPoint& size, TRect& rect) {
  Theme->GetContentRect(Sides, ShownStyle(), rect, size);
}

void TThemedBevel::GetOuterSize(const TPoint& childSize, TPoint& offset, TPoint& size) {
  // The theme takes size before offset, the reverse of this method. Both are TPoint, so the
  // compiler wouldn't notice a swap.
  Theme->GetOuterSize(Sides, ShownStyle(), size, offset, childSize);
}

void TThemedBevel::Paint(TDrawSurface* surface) {
  // An empty bevel leaves Prepared as it is, so no parameters are made for a size that can't be
  // drawn.
  if (mWidth <= 0 || mHeight <= 0) return;
  if (!Prepared) {
    Params.Size = TPoint{mWidth, mHeight};
    Params.Sides = Sides;
    Params.Style = ShownStyle();
    Params.NoFill = NoFill;
    // Cleared before PrepareParams, so the theme starts without parts from an earlier size or
    // style.
    Params.Parts = nullptr;
    Theme->PrepareParams(Params);
    Prepared = true;
  }
  Theme->Paint(surface, TRect{0, 0, mWidth, mHeight}, Params);
}

TFrameBevel* CreateThemedBevel(TDrawFrame* frame, TControlStyles* styles) {
  TControlStyles* s = styles ? styles : GlobalDefaultStyles();
  TBevelTheme* theme = FindControlTheme<TBevelTheme>(s, [](TControlStyles* st) -> TBevelTheme* {
    // The hook is read when a theme is to be made, so it has to be installed before then to have
    // an effect; without it the classic painter is used.
    if (AllocBevelTheme) return AllocBevelTheme(st);
    return New<TBevelTheme>(st);
  });
  return New<TThemedBevel>(frame, theme);
}

}  // namespace slm
