/*
 * Draws speed buttons with the theme's toolbar parts. The state name made by the base class
 * selects one theme state, which is applied to a single button part or to a button and its
 * drop-down strip. While visual styles are off each operation hands over to the classic painter.
 */
#include "toolkit/painters/winThemedSpeedButtonTheme.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

TSpeedButtonTheme* AllocWinXPSpeedButtonTheme(TControlStyles* styles) { return New<TWinXPSpeedButtonTheme>(styles); }
void InstallWinXPSpeedButtonTheme() { SpeedButtonThemeHook = &AllocWinXPSpeedButtonTheme; }

// The base GetContentRect asks this, so a themed button keeps its caption still when pressed or
// down.
bool TWinXPSpeedButtonTheme::IsPushedLook(uint8_t flags) {
  if (!ThemesEnabled()) return TSpeedButtonTheme::IsPushedLook(flags);
  return false;
}

bool TWinXPSpeedButtonTheme::GetTransitionTime(uint8_t kind, uint8_t oldFlags, uint8_t newFlags, bool oldDown,
                                               bool newDown, uint32_t& ms) {
  if (!ThemesEnabled()) return TSpeedButtonTheme::GetTransitionTime(kind, oldFlags, newFlags, oldDown, newDown, ms);
  // The last matching rule wins. Gaining only hot gives 150, but a change of the toggled state in
  // the same step brings it back to 30.
  const uint8_t gained = newFlags & ~oldFlags, lost = oldFlags & ~newFlags;
  ms = 30;
  if (gained == 0) ms = 500;
  if (lost == kSpeedHot) ms = 500;
  if (gained == kSpeedHot) ms = 150;
  if (lost == kSpeedPressed) ms = 30;
  if (gained == kSpeedPressed) ms = 30;
  if (oldDown != newDown) ms = 30;
  return true;
}

TImage* TWinXPSpeedButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TSpeedButtonTheme::RenderState(name, size, offset);
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  const bool hot = NameHas(name, u"Hot"), down = NameHas(name, u"Checked");
  // Disabled and pressed hide the toggled state; hot and checked together have a state of their
  // own, 6, so that test must come before the single ones.
  int32_t state = 1;
  if (NameHas(name, u"Disabled")) state = 4;
  else if (NameHas(name, u"Pressed")) state = 3;
  else if (hot && down) state = 6;
  else if (hot) state = 2;
  else if (down) state = 5;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  TThemeServices* services = ThemeServices();
  HTHEME theme = services->GetTheme(kThemeToolBar);
  if (NameHas(name, u"DropDownButton")) {
    // A button 60 wide splits at 45: part 3 fills the left, part 4 the 15 pixels at the right,
    // both in the same state.
    const int32_t split = size.X - kSpeedDropDownWidth;
    ThemeDrawToBitmap(bitmap.Get(), theme, 3, state, TRect{0, 0, split, size.Y}, Styles->FaceColor);
    // Drawn at the origin of its own bitmap and then copied to the split, so the left part stays
    // as it is.
    auto strip = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(kSpeedDropDownWidth, size.Y, FormatA8R8G8B8));
    ThemeDrawToBitmap(strip.Get(), theme, 4, state, TRect{0, 0, kSpeedDropDownWidth, size.Y}, Styles->FaceColor);
    bitmap->CopyRect(TRect{split, 0, size.X, size.Y}, strip.Get(), TPoint{0, 0});
  } else {
    ThemeDrawToBitmap(bitmap.Get(), theme, 1, state, TRect{0, 0, size.X, size.Y}, Styles->FaceColor);
  }
  return BitmapToImage(bitmap.Detach());
}

}  // namespace slm
