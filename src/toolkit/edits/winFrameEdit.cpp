/*
 * Draws an edit control's box and buttons with visual styles, and defers to the base painter
 * whenever themes are off. LayoutParts shifts the button rectangles the base class has computed;
 * RenderPart picks a theme element and state for one part, draws it and stores it as a named
 * image. That name is the cache: a second call with the same inputs finds it and draws nothing.
 */
#include "toolkit/edits/winFrameEdit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/pixels/SysBitmapAlphaUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

namespace {

// 120 by 22 at half fade, enabled and not pressed, gives "WinEditTh:120,22,128,FT".
std::u16string WinPartKey(int32_t width, int32_t height, int32_t f, bool pressed, bool enabled) {
  std::string key = "WinEditTh:" + std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(f) +
                    "," + (pressed ? "T" : "F") + (enabled ? "T" : "F");
  return std::u16string(key.begin(), key.end());
}

TDirectBitmap* DrawEditState(TControlStyles* styles, uint8_t element, int32_t themePart, int32_t state,
                             int32_t width, int32_t height) {
  TDirectBitmap* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
  ThemeDrawToBitmap(bitmap, ThemeServices()->GetTheme(element), themePart, state, TRect{0, 0, width, height},
                    styles->FaceColor);
  return bitmap;
}

}  // namespace

TFrameEditTheme* AllocWinFrameEditTheme(TControlStyles* styles) { return New<TWinFrameEditTheme>(styles); }
void InstallWinFrameEditTheme() { FrameEditThemeHook = &AllocWinFrameEditTheme; }

void TWinFrameEditTheme::LayoutParts(TEditPartLayout& layout, int32_t width, int32_t buttonCount, int32_t height) {
  TFrameEditTheme::LayoutParts(layout, width, buttonCount, height);
  if (!ThemesEnabled()) return;
  if (layout.Count == 2) {
    TRect& button = layout.Parts[1].Rect;
    button.Left += 2;
    button.Top = 0;
    button.Bottom = height;
    button.Right = width;
  } else if (layout.Count == 3) {
    // Part 1 stops a pixel short of the bottom edge and part 2 starts a pixel below the top.
    for (int32_t i = 1; i <= 2; ++i) {
      layout.Parts[i].Rect.Left -= 1;
      layout.Parts[i].Rect.Right = width - 1;
    }
    layout.Parts[1].Rect.Bottom = height - 1;
    layout.Parts[2].Rect.Top = 1;
  }
}

bool TWinFrameEditTheme::RenderPart(TImage*& image, int32_t part, bool enabled, bool pressed, float fade,
                                    int32_t buttonCount, int32_t height, int32_t width) {
  if (!ThemesEnabled())
    return TFrameEditTheme::RenderPart(image, part, enabled, pressed, fade, buttonCount, height, width);
  const int32_t f = std::clamp(static_cast<int32_t>(std::lround(fade * 256.0f)), 0, 256);
  const std::u16string key = WinPartKey(width, height, f, pressed, enabled);
  if (image && image->Name() == key) return false;
  // The old image goes before the size test, so an empty part ends up without one; the result
  // tells whether that was a change.
  const bool had = ReleaseImageRef(image);
  if (width <= 0 || height <= 0) return had;
  EnsurePixelFormats();

  uint8_t element = kThemeEdit;
  int32_t themePart = 6;
  if (part > 0) {
    element = buttonCount == 1 ? kThemeComboBox : kThemeSpin;
    // The spin parts map crosswise, as in LayoutParts: part 1, held to the bottom edge, draws
    // theme part 2.
    themePart = buttonCount == 1 ? 6 : (part == 1 ? 2 : 1);
  }
  int32_t normal = 1, hot = 2;
  // Equal states mean there is nothing to fade, so disabled and pressed parts skip the blend
  // below.
  if (!enabled) normal = hot = 4;
  else if (pressed && part > 0) normal = hot = 3;

  TDirectBitmap* bitmap;
  if (normal == hot || f == 0) {
    bitmap = DrawEditState(Styles, element, themePart, normal, width, height);
  } else if (f >= 255) {
    bitmap = DrawEditState(Styles, element, themePart, hot, width, height);
  } else {
    bitmap = DrawEditState(Styles, element, themePart, normal, width, height);
    auto lit = TRef<TDirectBitmap>::Adopt(DrawEditState(Styles, element, themePart, hot, width, height));
    for (int32_t y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<uint8_t*>(bitmap->Row32(y));
      // All four bytes of each pixel are mixed, alpha included, and the result overwrites the
      // normal state's row.
      BlendRows(row, reinterpret_cast<const uint8_t*>(lit->Row32(y)), row, f, width * 4);
    }
  }
  image = ImageFromBitmap(bitmap, true, key);
  return true;
}

}  // namespace slm
