#include "editor/filebrowser/lists/MyListTheme.h"

#include <algorithm>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

constexpr int32_t kGradientWidth = 64;

struct TDesignColour {
  uint8_t R, G, B;
};
constexpr TDesignColour kGradientTop{220, 235, 252};
constexpr TDesignColour kGradientMiddle{209, 229, 252};
constexpr TDesignColour kGradientBottom{194, 220, 252};
constexpr TDesignColour kFrameOuter{125, 162, 206};
constexpr TDesignColour kFrameCorner{175, 199, 227};

bool gInstalled = false;

TArgbColor Drawn(const TDesignColour& c, bool itemFocused, bool listFocused) {
  return MyListColour(c.R, c.G, c.B, itemFocused, listFocused);
}

// Rows from..to - 1 run from one colour to the other, both ends included.
void GradientRows(TDirectBitmap* b, int32_t from, int32_t to, const TDesignColour& first, const TDesignColour& last,
                  bool itemFocused, bool listFocused) {
  const int32_t steps = std::max(to - from - 1, 1);
  for (int32_t y = from; y < to; ++y) {
    const int32_t i = y - from;
    auto mix = [&](uint8_t a, uint8_t z) { return static_cast<uint8_t>(a + (z - a) * i / steps); };
    const TDesignColour c{mix(first.R, last.R), mix(first.G, last.G), mix(first.B, last.B)};
    b->FillRect(TRect{0, y, kGradientWidth, y + 1}, Drawn(c, itemFocused, listFocused));
  }
}

}  // namespace

TArgbColor MyListColour(uint8_t r, uint8_t g, uint8_t b, bool itemFocused, bool listFocused) {
  uint32_t alpha = itemFocused ? 255 : 128;
  uint32_t red = r, green = g, blue = b;
  if (!listFocused) {
    red = green = blue = (static_cast<uint32_t>(r) + g + b) / 3;
    alpha /= 2;
  }
  return alpha << 24 | red << 16 | green << 8 | blue;
}

TListTheme* AllocMyListTheme(TControlStyles* styles) { return New<TMyListTheme>(styles); }

void InstallMyListTheme() {
  if (gInstalled) return;
  gInstalled = true;
  AllocListTheme = &AllocMyListTheme;
}

void FinalizeMyListTheme() {
  if (!gInstalled) return;
  gInstalled = false;
  AllocListTheme = &AllocPlainListTheme;
}

TMyListTheme::TMyListTheme(TControlStyles* styles) : TListTheme(styles) {}

void TMyListTheme::Dispose() {
  for (auto& row : mGradients)
    for (TImage*& image : row) ReleaseRef(image);
  TListTheme::Dispose();
}

bool TMyListTheme::GetItemFont(bool listActive, bool itemEnabled, TFontParams& font, uint8_t itemState) {
  (void)listActive;
  (void)itemState;
  if (itemEnabled) return false;
  font.TextColor = Color32ToRGB24(Styles->ShadowColor);
  return true;
}

TImage* TMyListTheme::Gradient(bool itemFocused, bool listFocused, int32_t height) {
  TImage*& image = mGradients[itemFocused ? 1 : 0][listFocused ? 1 : 0];
  if (image && image->Height() == height) return image;
  ReleaseRef(image);
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(kGradientWidth, std::max(height, 1), FormatA8R8G8B8));
  const int32_t middle = height / 2;
  GradientRows(bitmap.Get(), 0, middle, kGradientTop, kGradientMiddle, itemFocused, listFocused);
  GradientRows(bitmap.Get(), middle, height, kGradientMiddle, kGradientBottom, itemFocused, listFocused);
  image = ImageFromBitmap(bitmap.Detach(), true, u"");
  return image;
}

void TMyListTheme::DrawItemBackground(bool listActive, bool itemEnabled, const TRect& rect, TDrawSurface* canvas,
                                      uint8_t nextState, uint8_t prevState, uint8_t ownState) {
  if (IsEmptyRect(rect) || !itemEnabled) return;
  const bool focused = (ownState & kItemFocused) != 0;
  const bool selected = (ownState & kItemSelected) != 0;
  if (!focused && !selected) return;
  const int32_t l = rect.Left, t = rect.Top, r = rect.Right, b = rect.Bottom;
  if (selected) {
    // Every column of the gradient is the same: repeating it across stretches it.
    TImage* gradient = Gradient(focused, listActive, b - t);
    const TRect inner{l + 1, t, r - 1, b};
    for (int32_t x = inner.Left; x < inner.Right; x += kGradientWidth) canvas->DrawBitmap(gradient, inner, x, t);
  }
  const TArgbColor outer = Drawn(kFrameOuter, focused, listActive);
  const TArgbColor corner = Drawn(kFrameCorner, focused, listActive);
  // Between two framed items one edge is drawn, not two.
  const bool top = prevState == 0 || prevState == kItemSelected || focused;
  const bool bottom = nextState == 0 || focused;
  if (top) {
    canvas->FillRect(TRect{l + 1, t, r - 1, t + 1}, outer);
    canvas->FillRect(TRect{l + 1, t + 1, l + 2, t + 2}, corner);
    canvas->FillRect(TRect{r - 2, t + 1, r - 1, t + 2}, corner);
  }
  if (bottom) {
    canvas->FillRect(TRect{l + 1, b - 1, r - 1, b}, outer);
    canvas->FillRect(TRect{l + 1, b - 2, l + 2, b - 1}, corner);
    canvas->FillRect(TRect{r - 2, b - 2, r - 1, b - 1}, corner);
  }
  const int32_t sideTop = top ? t + 1 : t, sideBottom = bottom ? b - 1 : b;
  canvas->FillRect(TRect{l, sideTop, l + 1, sideBottom}, outer);
  canvas->FillRect(TRect{r - 1, sideTop, r, sideBottom}, outer);
}

}  // namespace slm
