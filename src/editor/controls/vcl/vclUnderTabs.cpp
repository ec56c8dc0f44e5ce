/*
 * Paints a row of equally wide tabs from cached pictures and turns a left press into an index by
 * dividing x by the tab width. The theme supplies the pieces and fonts; Measure takes the text
 * sizes, and the widest one feeds the width that drawing, hit testing and PreferredSize share.
 * Pictures are built on demand in Paint, and dropped when the captions or the theme change.
 * Measure therefore has to run after each such change and before the next paint.
 */
#include "editor/controls/vcl/vclUnderTabs.h"

#include <algorithm>

#include "editor/controls/vcl/vclUnderTabsRes.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

namespace {

constexpr TArgbColor kMarkerWhite = 0xFFFFFFFFu;
constexpr TArgbColor kMarkerBlack = 0xFF000000u;

TArgbColor OpaqueSystemColour(uint32_t colour) {
  const uint32_t c = ColorToRGB(colour);
  // System colours keep red in the lowest byte, the pictures in bits 16 to 23, so the outer bytes
  // swap and full alpha is added: 0x00336699 becomes 0xFF996633.
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void LoadPiece(T9Patch& patch, int32_t piece, const TRect& borders) {
  TRef<TImage> image = TRef<TImage>::Adopt(LoadUnderTabPiece(piece));
  // The patch stays untouched when its piece cannot be loaded; PictureOf skips a patch without a
  // bitmap.
  if (!image) return;
  SetNinePatch(patch, image->GetBitmap(), borders.Left, borders.Top, borders.Right, borders.Bottom);
}

}  // namespace

TUnderTabTheme::TUnderTabTheme() {
  LoadPiece(Normal, kUnderTabNormal, TRect{3, 2, 3, 3});
  LoadPiece(Selected[0], kUnderTabSelectedBody, TRect{3, 1, 4, 4});
  LoadPiece(Selected[1], kUnderTabSelectedMarks, TRect{3, 1, 4, 4});
  // The markers follow the colour scheme.
  ReplacePatchColors(Selected[0], {kMarkerWhite}, {OpaqueSystemColour(clWindow)}, 0);
  ReplacePatchColors(Selected[1], {kMarkerWhite, kMarkerBlack},
                     {OpaqueSystemColour(clHighlight), OpaqueSystemColour(clBtnHighlight)}, 0);
  GetSystemGuiFont(NormalFont);
  // The two fonts differ only in colour, so sizes measured with NormalFont hold for the selected
  // caption too.
  SelectedFont = NormalFont;
  const TRgbColor text = NormalFont.TextColor;
  SelectedFont.TextColor = ColorToRgb24(MixSystemColors(clHighlight, RGBColor(text.R, text.G, text.B), 80));
}

void TUnderTabTheme::Dispose() {
  ClearNinePatch(Normal);
  ClearNinePatch(Selected[0]);
  ClearNinePatch(Selected[1]);
  TRefObject::Dispose();
}

TUnderTabs::TUnderTabs() : mTheme(MakeRef<TUnderTabTheme>()) {}

void TUnderTabs::Dispose() {
  DropPictures();
  mTheme = nullptr;
  TCustomControl::Dispose();
}

void TUnderTabs::DropPictures() {
  for (TUnderTabItem& tab : mTabs) {
    if (tab.Picture) tab.Picture->Free();
    tab.Picture = nullptr;
  }
}

void TUnderTabs::Measure() {
  TVclCanvas screen;
  screen.Font = mTheme->NormalFont;
  mWidest = TPoint{};
  for (TUnderTabItem& tab : mTabs) {
    tab.TextSize = screen.TextExtent(tab.Caption);
    mWidest.X = std::max(mWidest.X, tab.TextSize.X);
    mWidest.Y = std::max(mWidest.Y, tab.TextSize.Y);
  }
}

// The selected index is kept even when it lies past the new count; Paint then shows no tab as
// selected.
void TUnderTabs::SetTabs(const std::vector<std::u16string>& captions, int32_t limit) {
  // The items own their pictures through bare pointers, so these are freed before assign
  // overwrites the items; otherwise they would leak.
  DropPictures();
  auto count = static_cast<int32_t>(captions.size());
  if (limit >= 0 && limit < count) count = limit;
  mTabs.assign(static_cast<size_t>(count), TUnderTabItem{});
  for (int32_t i = 0; i < count; ++i) mTabs[static_cast<size_t>(i)].Caption = captions[static_cast<size_t>(i)];
  Measure();
  Invalidate();
}

void TUnderTabs::SetTabIndex(int32_t index) {
  if (index == mTabIndex) return;
  // Stored before OnChange runs, so the handler already reads the new index. The range is not
  // checked: -1 leaves no tab selected.
  mTabIndex = index;
  if (OnChange) OnChange(this);
  Invalidate();
}

void TUnderTabs::SetMinTabWidth(int32_t width) {
  if (width == mMinTabWidth) return;
  mMinTabWidth = width;
  Invalidate();
}

int32_t TUnderTabs::TabWidth() const { return std::max(mWidest.X + 20, mMinTabWidth); }

// The extra 3 make room for the overhang of a selected last tab. Three tabs of 65 need 198: the
// third starts at 130 and its selected picture is 68 wide.
TPoint TUnderTabs::PreferredSize() const { return TPoint{TabWidth() * TabCount() + 3, mWidest.Y + 14}; }

void TUnderTabs::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const int32_t w = TabWidth();
  // x is tested for its sign before the division, since -5 / 65 is 0 in C++ and would select the
  // first tab.
  if (button == TMouseButton::mbLeft && y >= 0 && y < Height() && x >= 0 && w > 0 && x / w < TabCount())
    SetTabIndex(x / w);
  TCustomControl::MouseDown(button, shift, x, y);
}

TDirectBitmap* TUnderTabs::PictureOf(TUnderTabItem& tab, bool selected) {
  // With a tab width of 65 and a height of 30 the selected picture is 68 x 30 and a plain one 66 x
  // 28. A change of selection thus makes the cached size differ, and the picture is remade without
  // SetTabIndex dropping it.
  const int32_t w = TabWidth() + (selected ? 3 : 1);
  const int32_t h = selected ? Height() : Height() - 2;
  if (tab.Picture && (tab.Picture->Width() != w || tab.Picture->Height() != h)) {
    tab.Picture->Free();
    tab.Picture = nullptr;
  }
  if (!tab.Picture) {
    tab.Picture = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
    const TRect whole{0, 0, w, h};
    if (selected) {
      for (const T9Patch& layer : mTheme->Selected)
        if (layer.Bitmap) DrawNinePatch(tab.Picture, whole, layer);
    } else if (mTheme->Normal.Bitmap) {
      DrawNinePatch(tab.Picture, whole, mTheme->Normal);
    }
  }
  return tab.Picture;
}

void TUnderTabs::Paint() {
  TVclCanvas& canvas = Canvas();
  const int32_t width = Width(), height = Height();
  canvas.FillRect(TRect{0, 0, width, height}, clBtnFace);
  canvas.FillRect(TRect{0, 0, width, 1}, mTheme->TopLineColor);
  canvas.FillRect(TRect{0, 1, width, 2}, clBtnHighlight);
  if (TopRightHighlight) canvas.SetPixel(width - 1, 0, clBtnHighlight);
  const int32_t w = TabWidth();
  // At two rows or fewer a plain tab's picture, which is 2 lower than the control, would have no
  // height left.
  if (w <= 0 || height <= 2) return;
  auto blend = [&](TDirectBitmap* picture, int32_t x) {
    for (int32_t y = 0; y < std::min(picture->Height(), height); ++y) {
      const uint32_t* row = picture->Row32(y);
      for (int32_t i = 0; i < picture->Width(); ++i) {
        const uint32_t s = row[i];
        // The top byte of a picture's pixel is its alpha and sets how strongly it covers what is
        // already painted there.
        canvas.SetPixel(x + i, y, BlendTowards(canvas.Pixel(x + i, y), RGBColor(s >> 16, s >> 8, s), s >> 24));
      }
    }
  };
  // The order of the three passes matters: plain backgrounds first, then the selected one over its
  // neighbour's edge, and the captions last so that no background covers them.
  for (int32_t i = 0; i < TabCount(); ++i) {
    TUnderTabItem& tab = mTabs[static_cast<size_t>(i)];
    tab.X = i * w;
    if (i != mTabIndex) blend(PictureOf(tab, false), tab.X);
  }
  if (mTabIndex >= 0 && mTabIndex < TabCount()) {
    TUnderTabItem& tab = mTabs[static_cast<size_t>(mTabIndex)];
    blend(PictureOf(tab, true), tab.X);
  }
  for (int32_t i = 0; i < TabCount(); ++i) {
    const TUnderTabItem& tab = mTabs[static_cast<size_t>(i)];
    const bool selected = i == mTabIndex;
    canvas.Font = selected ? mTheme->SelectedFont : mTheme->NormalFont;
    const TRgbColor c = canvas.Font.TextColor;
    // The caption is centred, then raised by one pixel: a 45 x 16 text in a tab 65 wide and 30
    // high starts 10 from the tab's left edge and 6 from the top.
    canvas.TextOut(tab.X + (w - tab.TextSize.X) / 2, (height - tab.TextSize.Y) / 2 - 1, tab.Caption,
                   RGBColor(c.R, c.G, c.B), TRect{tab.X, 0, tab.X + w, height});
  }
}

LRESULT TUnderTabs::WindowProc(TWndProcArgs& args) {
  if (args.Msg == p::WM_STYLECHANGED || args.Msg == p::WM_THEMECHANGED) {
    // System colours are worked into the pieces when the theme loads, so a changed scheme needs a
    // new theme, and pictures drawn from the old one must go. The message still reaches the base
    // class.
    DropPictures();
    mTheme = MakeRef<TUnderTabTheme>();
    Measure();
    Invalidate();
  }
  return TCustomControl::WindowProc(args);
}

}  // namespace slm
