/*
 * Draws push buttons with the system theme. The button bits become a state name, the name selects
 * a theme state number, and RenderThemePart draws that into a fresh 32-bit bitmap. The overrides
 * check ThemesEnabled at each call, so names and images change over together when visual styles
 * are switched.
 */
#include "toolkit/painters/winThemedButtonTheme.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

TButtonTheme* AllocWinXPButtonTheme(TControlStyles* styles) { return New<TWinXPButtonTheme>(styles); }
void InstallWinXPButtonTheme() { ButtonThemeHook = &AllocWinXPButtonTheme; }

// An empty size gives null. The result of the theme drawing is not passed on, so an image may come
// back with nothing drawn in it; RenderBackground tests for that.
TImage* RenderThemePart(TControlStyles* styles, uint8_t element, int32_t part, int32_t state, const TPoint& size) {
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatA8R8G8B8));
  ThemeDrawToBitmap(bitmap.Get(), ThemeServices()->GetTheme(element), part, state, TRect{0, 0, size.X, size.Y},
                    styles->FaceColor);
  return BitmapToImage(bitmap.Detach());
}

void TWinXPButtonTheme::GetContentRect(uint8_t bits, const TPoint& size, TRect& rect) {
  if (!ThemesEnabled()) return TButtonTheme::GetContentRect(bits, size, rect);
  // A themed button does not move its caption when pressed.
  TButtonTheme::GetContentRect(bits & ~kButtonPressed, size, rect);
}

// Only one look is named, in the order pulse, pressed, hot, defaulted. Pressed, hot and focused
// together give "PressedFocused"; a disabled button never carries the focus suffix.
void TWinXPButtonTheme::GetStateName(uint8_t bits, std::u16string& name) {
  if (!ThemesEnabled()) return TButtonTheme::GetStateName(bits, name);
  if (bits & kButtonDisabled) {
    name = u"Disabled";
    return;
  }
  if (bits & kButtonPulse) name = u"Animated";
  else if (bits & kButtonPressed) name = u"Pressed";
  else if (bits & kButtonHot) name = u"Hot";
  else if (bits & kButtonDefaulted) name = u"Defaulted";
  else name = u"Normal";
  if (bits & kButtonFocused) name += u"Focused";
}

bool TWinXPButtonTheme::GetTransitionTime(uint8_t oldBits, uint8_t newBits, uint32_t& ms) {
  if (!ThemesEnabled()) return TButtonTheme::GetTransitionTime(oldBits, newBits, ms);
  // The rules run from general to specific and the last match wins. Tests with == need that bit to
  // be the only change on its side: losing just the pressed bit first gives 500 because nothing
  // was gained, then 30.
  const uint8_t gained = newBits & ~oldBits, lost = oldBits & ~newBits;
  ms = 30;
  if (gained == 0) ms = 500;
  if (lost & kButtonFocused) ms = 30;
  if (lost & kButtonDefaulted) ms = 30;
  if (lost == kButtonHot) ms = 500;
  if (gained == kButtonHot) ms = 500;
  if (lost == kButtonPressed) ms = 30;
  if (gained == kButtonPulse) ms = 2000;
  return true;
}

TImage* TWinXPButtonTheme::RenderState(const std::u16string& name, const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TButtonTheme::RenderState(name, size, offset);
  offset = TPoint{};
  int32_t state = 1;
  if (NameHas(name, u"Disabled")) state = 4;
  else if (NameHas(name, u"Pressed")) state = 3;
  else if (NameHas(name, u"Defaulted")) state = 5;
  else if (NameHas(name, u"Hot")) state = 2;
  else if (NameHas(name, u"Animated")) state = 6;
  TImage* image = RenderThemePart(Styles, kThemeButton, 1, state, size);
  if (image && NameHas(name, u"Focused")) {
    TDirectBitmap* bitmap = GetImageDirectBitmap(image);
    // The focus pattern sits 3 pixels inside the edges, so a 75 x 25 button gets {3, 3, 72, 22}.
    // It is drawn into the image itself, which is why focus has to be part of the name.
    DrawFocusPattern(bitmap, Styles, TRect{3, 3, size.X - 3, size.Y - 3});
  }
  return image;
}

TImage* TWinXPButtonTheme::RenderBackground(const TPoint& size, TPoint& offset) {
  if (!ThemesEnabled()) return TButtonTheme::RenderBackground(size, offset);
  TImage* image = RenderState(u"Normal", size, offset);
  // A theme that drew nothing must not make the button unclickable: the plain rectangle then.
  if (image && !BitmapHasAlpha(GetImageDirectBitmap(image))) ReleaseImageRef(image);
  return image;
}

}  // namespace slm
