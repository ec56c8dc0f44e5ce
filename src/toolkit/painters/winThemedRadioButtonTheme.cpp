/*
 * Draws radio buttons with the system theme: the state name gives a theme state number, and
 * RenderThemePart makes the image. While visual styles are off, timing and drawing both come from
 * the classic painter.
 */
#include "toolkit/painters/winThemedRadioButtonTheme.h"

#include "toolkit/painters/winThemedButtonTheme.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

TRadioButtonTheme* AllocWinRadioButtonTheme(TControlStyles* styles) { return New<TWinRadioButtonTheme>(styles); }
// Replaces the creator in the hook; painters made earlier are not changed.
void InstallWinRadioButtonTheme() { RadioButtonThemeHook = &AllocWinRadioButtonTheme; }

bool TWinRadioButtonTheme::GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags,
                                             uint32_t& ms) {
  if (!ThemesEnabled()) return TRadioButtonTheme::GetTransitionTime(oldKind, newKind, oldFlags, newFlags, ms);
  return BoxTransitionTime(oldKind, newKind, oldFlags, newFlags, ms);
}

TImage* TWinRadioButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TRadioButtonTheme::RenderState(name, size, offset);
  offset = TPoint{};
  // Unchecked states are 1 to 4 and checked ones 5 to 8, so checked and hot is 4 + 2 = 6. Disabled
  // is tested first and wins.
  const int32_t base = NameHas(name, u"rbChecked") ? 4 : 0;
  int32_t state = base + 1;
  if (NameHas(name, u"Disabled")) state = base + 4;
  else if (NameHas(name, u"Pressed")) state = base + 3;
  else if (NameHas(name, u"Hot")) state = base + 2;
  return RenderThemePart(Styles, kThemeButton, 2, state, size);
}

}  // namespace slm
