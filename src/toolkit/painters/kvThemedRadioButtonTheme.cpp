/*
 * Draws radio buttons in the classic look, with layout, state words and focus marker taken from
 * the functions shared with check boxes; the state passes as a name from GetStateName to
 * RenderState, which reads back only the checked and disabled words.
 */
#include "toolkit/painters/kvThemedRadioButtonTheme.h"

#include "imaging/pixels/kvBitmap.h"
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

TRadioButtonThemeHook RadioButtonThemeHook = &AllocRadioButtonTheme;
TRadioButtonTheme* AllocRadioButtonTheme(TControlStyles* styles) { return New<TRadioButtonTheme>(styles); }

bool TRadioButtonTheme::GetTransitionTime(uint8_t, uint8_t, uint8_t, uint8_t, uint32_t& ms) {
  ms = 0;
  return false;
}

void TRadioButtonTheme::GetStateName(uint8_t kind, uint8_t flags, std::u16string& name) {
  // No separator is put in here: kind 1 and hot give rbCheckedHot, and a nonzero kind counts as
  // checked.
  name = kind ? u"rbChecked" : u"rbUnchecked";
  name += BoxStateWord(flags);
}

TImage* TRadioButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  return BitmapToImage(RadioGlyphHook(Styles, size.X, size.Y, !NameHas(name, u"Disabled"), NameHas(name, u"rbChecked")));
}

TImage* TRadioButtonTheme::RenderBackground(const TPoint&, TPoint& offset) {
  offset = TPoint{};
  return nullptr;
}

bool TRadioButtonTheme::DrawFocus(TDrawSurface* surface, const TRect& captionRect) {
  DrawBoxFocus(Styles, surface, captionRect);
  return true;
}

}  // namespace slm
