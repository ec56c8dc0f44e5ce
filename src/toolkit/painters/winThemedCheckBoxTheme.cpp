/*
 * Draws check boxes with the system theme by turning the state name into one theme state number,
 * and leaves timing and drawing to the classic painter while visual styles are off.
 */
#include "toolkit/painters/winThemedCheckBoxTheme.h"

#include "toolkit/painters/winThemedButtonTheme.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

TCheckBoxTheme* AllocWinCheckBoxTheme(TControlStyles* styles) { return New<TWinCheckBoxTheme>(styles); }
void InstallWinCheckBoxTheme() { CheckBoxThemeHook = &AllocWinCheckBoxTheme; }

bool TWinCheckBoxTheme::GetTransitionTime(uint8_t oldKind, uint8_t newKind, uint8_t oldFlags, uint8_t newFlags,
                                          uint32_t& ms) {
  if (!ThemesEnabled()) return TCheckBoxTheme::GetTransitionTime(oldKind, newKind, oldFlags, newFlags, ms);
  return BoxTransitionTime(oldKind, newKind, oldFlags, newFlags, ms);
}

TImage* TWinCheckBoxTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TCheckBoxTheme::RenderState(name, size, offset);
  offset = TPoint{};
  // Each kind owns four consecutive states: normal, hot, pressed, disabled. The index is the kind,
  // whose order differs from the theme's, so kind 1 pressed is 9 + 2 = 11 and kind 2 disabled is 5
  // + 3 = 8.
  static const int32_t bases[3] = {1, 9, 5};
  int32_t state = bases[CheckKindFromName(name)];
  if (NameHas(name, u"Disabled")) state += 3;
  else if (NameHas(name, u"Pressed")) state += 2;
  else if (NameHas(name, u"Hot")) state += 1;
  return RenderThemePart(Styles, kThemeButton, 3, state, size);
}

}  // namespace slm
