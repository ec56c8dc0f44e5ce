/*
 * Measures and draws classic raised tabs, their pane and the scroll arrows. StateName packs
 * position and state bits into a short string, and the render methods unpack it again through the
 * TabName helpers, so both sides must agree on the letters. The row and arrow rectangles both
 * derive from TabHeight and so follow the default font. Each render call draws a new bitmap in the
 * colours of Styles, the only state used, and sets the offset even when an empty size makes it
 * return null.
 */
#include "toolkit/tabs/win9xTabsTheme.h"

#include <algorithm>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/painters/kvThemedButtonTheme.h"

namespace slm {

namespace {

constexpr int32_t kClassicTabHeight = 22;  // without a frame to measure on
constexpr int32_t kTextMarginX = 7;
constexpr int32_t kTextMarginY = 2;
constexpr int32_t kPageRow = 22;
constexpr int32_t kPageGap = 4;
constexpr int32_t kPageMargin = 6;

// Mirrors in place by swapping row y with row h - 1 - y over the upper half; with an odd height
// the middle row stays put. Row32 addresses 32-bit pixels, which the A8R8G8B8 tab bitmap has.
void FlipRows(TDirectBitmap* bitmap) {
  const int32_t h = bitmap->Height();
  for (int32_t y = 0; y < h / 2; ++y)
    std::swap_ranges(bitmap->Row32(y), bitmap->Row32(y) + bitmap->Width(), bitmap->Row32(h - 1 - y));
}

}  // namespace

// Looks at the first letter only, so StateName has to write 'b' before the others.
bool TabNameBelow(const std::u16string& name) { return !name.empty() && name[0] == u'b'; }
bool TabNameSelected(const std::u16string& name) { return name.find(u's') != std::u16string::npos; }
bool TabNameHot(const std::u16string& name) { return name.find(u'h') != std::u16string::npos; }

TFrameTabControlTheme* AllocWin9xTabsTheme(TControlStyles* styles) { return New<TWin9xTabsTheme>(styles); }

int32_t TWin9xTabsTheme::TabHeight(TDrawFrame* frame) {
  if (!frame) return kClassicTabHeight;
  TTextFontMetrics metrics;
  frame->GetFontMetrics(Styles->DefaultFont, metrics);
  return metrics.Height + 2 * kTextMarginY;
}

void TWin9xTabsTheme::TabTextRect(const TPoint& size, TRect& rect) {
  // Leaves exactly the text width TabWidthFor allowed for: text 50 wide gives a 64 wide tab and a
  // rectangle from 7 to 57.
  rect = TRect{kTextMarginX, kTextMarginY, size.X - kTextMarginX, size.Y};
}

void TWin9xTabsTheme::SelectedCaptionShift(uint8_t, int32_t& dx, int32_t& dy) {
  dx = 0;
  // Moves the caption up as far as the selected image rises above its button. The state is not
  // read, so limiting the shift to selected tabs is left to the caller.
  dy = -kTabSelectedGrowth;
}

void TWin9xTabsTheme::PageRect(TDrawFrame*, const TPoint& size, uint8_t position, TRect& rect) {
  const int32_t row = kPageRow + kPageGap;
  if (position == kTabsBottom) rect = TRect{kPageMargin, kPageMargin, size.X - kPageMargin, size.Y - row};
  else rect = TRect{kPageMargin, row, size.X - kPageMargin, size.Y - kPageMargin};
}

void TWin9xTabsTheme::RowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, bool arrows) {
  const int32_t tab = TabHeight(frame), h = tab + 2;
  const int32_t top = position == kTabsBottom ? size.Y - h : 0;
  // Reserves two squares of tab height, the side ArrowRect uses. With a tab height of 17 and a
  // width of 200 the row ends at 166, and the arrows take 166 to 183 and 183 to 200.
  const int32_t width = size.X - (arrows ? 2 * (h - 2) : 0);
  // A control narrower than both arrows gets an empty row instead of an inverted one.
  rect = TRect{0, top, std::max(width, 0), top + h};
}

void TWin9xTabsTheme::ArrowRect(TDrawFrame* frame, const TPoint& size, TRect& rect, uint8_t position, int32_t which) {
  TRect row;
  // Asks for the row without arrows, since only its top and height matter here.
  RowRect(frame, size, row, position, false);
  const int32_t side = (row.Bottom - row.Top) - 2;
  const int32_t right = size.X - which * side;
  rect = TRect{right - side, row.Top + 1, right, row.Top + 1 + side};
}

int32_t TWin9xTabsTheme::TabWidthFor(int32_t textWidth) { return textWidth + 2 * kTextMarginX; }

void TWin9xTabsTheme::StateName(uint8_t bits, uint8_t position, std::u16string& name) {
  name.clear();
  if (position == kTabsBottom) name += u'b';
  if (bits & kTabSelected) name += u's';
  if (bits & kTabHot) name += u'h';
}

TImage* TWin9xTabsTheme::RenderBackground(const std::u16string& name, int32_t rowHeight, TPoint& offset,
                                          const TPoint& size) {
  const bool below = TabNameBelow(name);
  offset = TPoint{0, below ? 0 : rowHeight};
  const int32_t h = size.Y - rowHeight;
  if (size.X <= 0 || h <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, h, FormatR8G8B8));
  TControlStyles* s = Styles;
  DrawFrame3D(bitmap.Get(), s->HighlightEdgeColor, s->LightColor, s->FaceColor, s->ShadowColor, s->WindowFrameColor);
  return BitmapToImage(bitmap.Detach());
}

TImage* TWin9xTabsTheme::RenderArrow(const std::u16string& name, int32_t which, TPoint& offset, const TPoint& size) {
  offset = TPoint{};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8));
  TControlStyles* s = Styles;
  // The selected bit doubles as pressed for arrows, so 's' means pressed here.
  const bool pressed = TabNameSelected(name);
  if (pressed) DrawFrame3D(bitmap.Get(), s->ShadowColor, s->DarkShadowColor, s->FaceColor, s->FaceColor, s->HighlightEdgeColor);
  else DrawFrame3D(bitmap.Get(), s->FaceColor, s->HighlightEdgeColor, s->FaceColor, s->ShadowColor, s->DarkShadowColor);
  const int32_t w = size.X, push = pressed ? 1 : 0;
  // For w = 16 this gives 6 for arrow 0 and 5 for arrow 1, each one more while pressed so that the
  // glyph moves with the sunken frame.
  const int32_t x = w / 2 - w / 8 - (which == 1 ? 1 : 0) + push;
  DrawArrowStair(bitmap.Get(), x, w / 4 + push, which == 0, 0xFF000000u, size.Y / 2);
  return BitmapToImage(bitmap.Detach());
}

TImage* TWin9xTabsTheme::RenderTab(const std::u16string& name, uint8_t, TPoint& offset, const TPoint& size,
                                   uint8_t cutFlags) {
  const bool selected = TabNameSelected(name);
  const int32_t grow = selected ? kTabSelectedGrowth : 0;
  // A selected 60 by 20 tab becomes a 64 by 24 image at offset -2, -2, overlapping its
  // surroundings by 2 on every side.
  const int32_t w = size.X + 2 * grow, h = size.Y + 2 * grow;
  offset = TPoint{-grow, -grow};
  if (size.X <= 0 || size.Y <= 0) return nullptr;
  TControlStyles* s = Styles;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, s->FaceColor);
  // A cut side gets no border or rounded corner; its top lines run to the image edge.
  const bool leftEdge = !(cutFlags & kCutLeft), rightEdge = !(cutFlags & kCutRight);
  const int32_t topFrom = leftEdge ? 2 : 0, topTo = rightEdge ? w - 2 : w;
  // The side columns start two pixels down: rounded top corners.
  bitmap->FillRect(TRect{0, 0, w, 2}, 0);
  // The two top rows were just cleared to transparent, so these narrower fills leave three clear
  // pixels at each uncut corner.
  bitmap->FillRect(TRect{topFrom, 0, topTo, 1}, s->HighlightEdgeColor);
  bitmap->FillRect(TRect{leftEdge ? 1 : 0, 1, rightEdge ? w - 1 : w, 2}, s->FaceColor);
  if (leftEdge) {
    bitmap->FillRect(TRect{0, 2, 1, h}, s->HighlightEdgeColor);
    bitmap->FillRect(TRect{1, 1, 2, 2}, s->HighlightEdgeColor);
  }
  if (rightEdge) {
    bitmap->FillRect(TRect{w - 1, 2, w, h}, s->WindowFrameColor);
    bitmap->FillRect(TRect{w - 2, 1, w - 1, 2}, s->WindowFrameColor);
    bitmap->FillRect(TRect{w - 2, 2, w - 1, h}, s->DarkShadowColor);
  }
  // Must come last, as all the drawing above assumes the rounded corners are at the top.
  if (TabNameBelow(name)) FlipRows(bitmap.Get());
  return BitmapToImage(bitmap.Detach());
}

}  // namespace slm
