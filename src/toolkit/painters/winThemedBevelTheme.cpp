/*
 * Draws bevels with the border of the themed list view. PrepareParams renders the border once for
 * a size and cuts it into strips kept in the params; Paint then only places those strips and fills
 * the inside. BorderContent supplies the insets to both steps, so strips and filling meet without
 * overlap. Missing strips are the signal for Paint to take the classic path.
 */
#include "toolkit/painters/winThemedBevelTheme.h"

#include <algorithm>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

namespace {

// The root part of the list-view class draws its border.
constexpr int32_t kListViewRootPart = 0;

}  // namespace

TBevelTheme* AllocWinBevelTheme(TControlStyles* styles) { return New<TWinBevelTheme>(styles); }

void InstallThemedBevel() {
  AllocFrameBevel = &CreateThemedBevel;
  AllocBevelTheme = &AllocWinBevelTheme;
}

// Asked anew on each call, so the answer follows a switch of visual styles.
uint8_t TWinBevelTheme::DefaultStyle() { return ThemesEnabled() ? kBevelSingle : kBevelSunken; }

bool TWinBevelTheme::BorderContent(uint8_t sides, const TPoint& size, TRect& rect) {
  const TThemePartRef details{kThemeListView, kListViewRootPart, 0};
  TRect content;
  // On failure rect is left untouched, and the callers fall back or stop.
  if (!ThemeServices()->PartContentRect(nullptr, details, TRect{0, 0, size.X, size.Y}, content)) return false;
  // Only the flagged sides are inset.
  rect = TRect{0, 0, size.X, size.Y};
  if (sides & kBevelLeft) rect.Left = content.Left;
  if (sides & kBevelTop) rect.Top = content.Top;
  if (sides & kBevelRight) rect.Right = content.Right;
  if (sides & kBevelBottom) rect.Bottom = content.Bottom;
  return true;
}

// Returns the widest of the four insets, while rect gets the inner box. For a size of 100 x 50 and
// an inner box of {2, 2, 98, 47} the insets are 2, 2, 2 and 3, so the result is 3.
int32_t TWinBevelTheme::GetContentRect(uint8_t sides, uint8_t style, TRect& rect, const TPoint& size) {
  if (style != kBevelEtched || !ThemesEnabled() || !BorderContent(sides, size, rect))
    return TBevelTheme::GetContentRect(sides, style, rect, size);
  return std::max({rect.Left, rect.Top, size.X - rect.Right, size.Y - rect.Bottom});
}

void TWinBevelTheme::PrepareParams(TBevelParams& params) {
  // Cleared first, so that any early return below leaves no strips from a former size or style.
  params.Parts = nullptr;
  if (params.Style != kBevelSingle || !ThemesEnabled()) return;
  const TPoint size = params.Size;
  TRect content;
  if (size.X <= 0 || size.Y <= 0 || !BorderContent(kBevelAllSides, size, content)) return;
  auto whole = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  whole->FillRect(TRect{0, 0, size.X, size.Y}, Styles->WindowColor);
  if (!ThemeDrawToBitmap(whole.Get(), ThemeServices()->GetTheme(kThemeListView), kListViewRootPart, 0,
                         TRect{0, 0, size.X, size.Y}, Styles->WindowColor))
    return;
  // Top and bottom bands span the width; the side bands fill between them.
  const uint8_t sides = params.Sides;
  // A missing top or bottom lets the side bands run to the edge. With a size of 100 x 50, content
  // {2, 2, 98, 48} and no top flag, the left band is {0, 0, 2, 48}.
  const int32_t top = (sides & kBevelTop) ? content.Top : 0;
  const int32_t bottom = (sides & kBevelBottom) ? content.Bottom : size.Y;
  const TRect bands[4] = {
      (sides & kBevelTop) ? TRect{0, 0, size.X, top} : TRect{},
      (sides & kBevelLeft) ? TRect{0, top, content.Left, bottom} : TRect{},
      (sides & kBevelRight) ? TRect{content.Right, top, size.X, bottom} : TRect{},
      (sides & kBevelBottom) ? TRect{0, bottom, size.X, size.Y} : TRect{},
  };
  auto parts = TRef<TParts>::Adopt(New<TParts>());
  for (const TRect& b : bands) {
    const int32_t w = b.Right - b.Left, h = b.Bottom - b.Top;
    // Unflagged sides are empty rectangles and drop out here, as does a side where the theme has
    // no inset.
    if (w <= 0 || h <= 0) continue;
    auto strip = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatR8G8B8));
    strip->CopyRect(TRect{0, 0, w, h}, whole.Get(), TPoint{b.Left, b.Top});
    parts->Add(BitmapToImage(strip.Detach()), TPoint{b.Left, b.Top});
  }
  // Set only once every strip has been cut, so Paint cannot meet a partial set.
  params.Parts = std::move(parts);
}

void TWinBevelTheme::Paint(TDrawSurface* surface, const TRect& clip, const TBevelParams& params) {
  TParts* parts = params.Parts.Get();
  // Strips prepared earlier are ignored when visual styles have been switched off since.
  if (!parts || params.Style != kBevelSingle || !ThemesEnabled()) return PaintClassic(surface, clip, params);
  for (int32_t i = 0; i < parts->Count; ++i)
    surface->DrawBitmap(parts->Strips[i].Image, clip, clip.Left + parts->Strips[i].Position.X,
                        clip.Top + parts->Strips[i].Position.Y);
  TRect r;
  // Without NoFill the inside gets the window colour; the strips hold only the border bands.
  if (params.NoFill || !BorderContent(params.Sides, params.Size, r)) return;
  surface->FillRect(TRect{clip.Left + r.Left, clip.Top + r.Top, clip.Left + r.Right, clip.Top + r.Bottom},
                    Styles->WindowColor);
}

}  // namespace slm
