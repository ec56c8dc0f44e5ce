/*
 * Measures and paints a tab control through the system theme service. The layout methods build on
 * one another: TabHeight feeds RowRect, PageRect and ArrowRect, so a change there moves the tabs,
 * the page and the arrows together. The render methods read the hot, selected and below flags out
 * of the image name, draw one theme part into a fresh bitmap and hand that over as an image, with
 * offset giving its shift from the requested area. ThemesEnabled is asked again in each method, so
 * layout and images follow a theme switch without any state to reset.
 */
#include "toolkit/tabs/winXPTabsTheme.h"

#include <algorithm>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/winThemes2.h"

namespace slm {

namespace {

// Parts and states of the "tab" and "spin" classes.
constexpr int32_t kTopTabItem = 5;
constexpr int32_t kTopTabItemLeftEdge = 6;
constexpr int32_t kTopTabItemRightEdge = 7;
constexpr int32_t kTopTabItemBothEdges = 8;
constexpr int32_t kTabPane = 9;
constexpr int32_t kTabNormal = 1;
constexpr int32_t kTabStateHot = 2;
constexpr int32_t kTabStateSelected = 3;
constexpr int32_t kSpinRight = 3;
constexpr int32_t kSpinLeft = 4;
constexpr int32_t kSpinNormal = 1;
constexpr int32_t kSpinHot = 2;
constexpr int32_t kSpinPressed = 3;

constexpr int32_t kXPTextMarginX = 6;
constexpr int32_t kTextTop = 4;
constexpr int32_t kEdgeSlack = 2;

// Selected is tested before hot, so a name carrying both flags gives the selected state.
// RenderArrow uses the same rule and passes its pressed state in the selected place.
int32_t ThemedState(const std::u16string& name, int32_t normal, int32_t hot, int32_t selected) {
  if (TabNameSelected(name)) return selected;
  if (TabNameHot(name)) return hot;
  return normal;
}

}  // namespace

TFrameTabControlTheme* AllocWinXPTabsTheme(TControlStyles* styles) { return New<TWinXPTabsTheme>(styles); }

// The order of the tests matters. With arrows, a right edge within kEdgeSlack of the row's end is
// not a touch: for row.Right = 200, tab ends from 198 to 202 return false before the classic rule
// is asked. Without arrows, an end at 200 or beyond touches.
bool TWinXPTabsTheme::TouchesEdge(const TRect& tab, const TRect& row, bool arrows) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::TouchesEdge(tab, row, arrows);
  if (tab.Left == row.Left + kEdgeSlack) return true;
  if (arrows && tab.Right >= row.Right - kEdgeSlack && tab.Right <= row.Right + kEdgeSlack) return false;
  if (!arrows && tab.Right >= row.Right) return true;
  return TWin9xTabsTheme::TouchesEdge(tab, row, arrows);
}

// With a frame the height follows the default font, so a font height of 13 gives 18. Without one
// the theme's own part size is used, and the classic height only if the theme reports none.
int32_t TWinXPTabsTheme::TabHeight(TDrawFrame* frame) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::TabHeight(frame);
  if (frame) {
    TTextFontMetrics metrics;
    frame->GetFontMetrics(Styles->DefaultFont, metrics);
    return metrics.Height + 5;
  }
  TPoint extent;
  if (ThemeServices()->PartExtent(nullptr, TThemePartRef{kThemeTab, kTopTabItem, kTabNormal}, TRect{}, 1, extent))
    return extent.Y;
  return TWin9xTabsTheme::TabHeight(frame);
}

void TWinXPTabsTheme::TabTextRect(const TPoint& size, TRect& rect) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::TabTextRect(size, rect);
  rect = TRect{kXPTextMarginX, kTextTop, size.X - kXPTextMarginX, size.Y};
}

void TWinXPTabsTheme::RowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, bool arrows) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::RowRect(frame, size, rect, position, arrows);
  const int32_t tab = TabHeight(frame), h = tab + 2;
  const int32_t top = position == kTabsBottom ? size.Y - h : 0;
  // The arrows take two squares of side tab - 1, which is the 2 * tab - 2 removed here and the
  // side ArrowRect uses. Change both together, or the tabs and arrows overlap. A control narrower
  // than that gets an empty row, not a negative width.
  const int32_t width = size.X - (arrows ? 2 * tab - 2 : 2);
  rect = TRect{0, top, std::max(width, 0), top + h};
}

void TWinXPTabsTheme::RowInsets(int32_t& left, int32_t& right) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::RowInsets(left, right);
  left = 2;
  right = 0;
}

void TWinXPTabsTheme::ArrowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, int32_t which) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::ArrowRect(frame, size, rect, position, which);
  TRect row;
  RowRect(frame, size, row, position, false);
  const int32_t side = TabHeight(frame) - 1;
  // Arrows are counted from the right end: which = 0 sits flush with it and which = 1 one side
  // further left. RenderArrow relies on this when it draws 0 as the right arrow.
  const int32_t right = size.X - which * side;
  rect = TRect{right - side, row.Top + 1, right, row.Top + 1 + side};
}

void TWinXPTabsTheme::PageRect(TDrawFrame* frame, const TPoint& size, uint8_t position, TRect& rect) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::PageRect(frame, size, position, rect);
  // Must equal the row height h in RowRect, so that the pane starts exactly where the tab row
  // ends.
  const int32_t row = TabHeight(frame) + 2;
  const TRect pane = position == kTabsBottom ? TRect{0, 0, size.X, size.Y - row} : TRect{0, row, size.X, size.Y};
  if (!ThemeServices()->PartContentRect(nullptr, TThemePartRef{kThemeTab, kTabPane, 0}, pane, rect)) rect = pane;
}

uint8_t TWinXPTabsTheme::LoneEdgeState(uint8_t alignment) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::LoneEdgeState(alignment);
  // RenderTab has edge parts for the touching states only, so a centred tab and the default case
  // are both drawn with the plain tab part.
  switch (alignment) {
    case kTabAlignLeft: return kEdgeFirstTouching;
    case kTabAlignCentre: return kEdgeMiddle;
    case kTabAlignRight: return kEdgeLastTouching;
    default: return kEdgeFirst;
  }
}

TImage* TWinXPTabsTheme::RenderBackground(const std::u16string& name, int32_t rowHeight, TPoint& offset,
                                          const TPoint& size) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::RenderBackground(name, rowHeight, offset, size);
  const int32_t h = size.Y - rowHeight;
  offset = TPoint{0, TabNameBelow(name) ? 0 : rowHeight};
  if (size.X <= 0 || h <= 0) return nullptr;
  // The TRef releases the bitmap if the theme cannot draw and the classic painter takes over. On
  // success Detach gives up that reference to BitmapToImage.
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, h, FormatA8R8G8B8));
  if (!ThemeDrawToBitmap(bitmap.Get(), ThemeServices()->GetTheme(kThemeTab), kTabPane, 0, TRect{0, 0, size.X, h},
                         Styles->FaceColor))
    return TWin9xTabsTheme::RenderBackground(name, rowHeight, offset, size);
  return BitmapToImage(bitmap.Detach());
}

TImage* TWinXPTabsTheme::RenderArrow(const std::u16string& name, int32_t which, TPoint& offset, const TPoint& size) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::RenderArrow(name, which, offset, size);
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  bitmap->FillRect(TRect{0, 0, size.X, size.Y}, Styles->FaceColor);
  const int32_t state = ThemedState(name, kSpinNormal, kSpinHot, kSpinPressed);
  if (!ThemeDrawToBitmap(bitmap.Get(), ThemeServices()->GetTheme(kThemeSpin), which == 0 ? kSpinRight : kSpinLeft,
                         state, TRect{0, 0, size.X, size.Y}, Styles->FaceColor))
    return TWin9xTabsTheme::RenderArrow(name, which, offset, size);
  return BitmapToImage(bitmap.Detach());
}

TImage* TWinXPTabsTheme::RenderTab(const std::u16string& name, uint8_t edgeState, TPoint& offset, const TPoint& size,
                                   uint8_t cutFlags) {
  if (!ThemesEnabled()) return TWin9xTabsTheme::RenderTab(name, edgeState, offset, size, cutFlags);
  // A selected tab is drawn larger by kTabSelectedGrowth on all four sides. The negative offset
  // moves the image back by the same amount, so it stays centred on its layout rectangle.
  const int32_t grow = TabNameSelected(name) ? kTabSelectedGrowth : 0;
  const int32_t w = size.X + 2 * grow, h = size.Y + 2 * grow;
  offset = TPoint{-grow, -grow};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  int32_t part = kTopTabItem;
  if (edgeState == kEdgeOnly) part = kTopTabItemBothEdges;
  else if (edgeState == kEdgeFirstTouching) part = kTopTabItemLeftEdge;
  else if (edgeState == kEdgeLastTouching) part = kTopTabItemRightEdge;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  const int32_t state = ThemedState(name, kTabNormal, kTabStateHot, kTabStateSelected);
  if (!ThemeDrawToBitmap(bitmap.Get(), ThemeServices()->GetTheme(kThemeTab), part, state, TRect{0, 0, w, h},
                         Styles->FaceColor))
    return TWin9xTabsTheme::RenderTab(name, edgeState, offset, size, cutFlags);
  return BitmapToImage(bitmap.Detach());
}

}  // namespace slm
