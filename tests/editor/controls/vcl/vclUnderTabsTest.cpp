/*
 * Checks a strip of tabs from its parts up: the pixel blend, the pictures the theme loads and
 * colours, then the control's layout, clicks, painting and caption limit. The control is painted
 * to its own buffer and judged by single pixels, compared with fixed frame colours or with the
 * system colours of the moment. The last test changes a system colour, which is shared state, and
 * has to put it back.
 */
#include "editor/controls/vcl/vclUnderTabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/vcl/VclTestSupport.h"
#include "editor/controls/vcl/vclUnderTabsRes.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

namespace p = platform;

TEST(UnderTabBlend, RoundsTowardZeroWhereTheButtonBlendShiftsDown) {
  struct Case {
    uint32_t destination, source, alpha, towards, shifted;
  };
  // Row one changes by -11 * 128 / 256 = -5.5: cut toward zero that is -5 and leaves 6, shifted
  // down it is -6 and leaves 5. A rising channel gives 5 both ways, so the two blends differ only
  // where the source is darker. Alpha 0 keeps the destination and 255 gives the source in full.
  // The last row shows that channels are blended apart: green falls to C0 or BF while blue rises
  // to 3F.
  const Case cases[] = {
      {11, 0, 128, 6, 5},         // a darker source: toward zero keeps more of the destination
      {0, 11, 128, 5, 5},
      {200, 100, 0, 200, 200},
      {200, 100, 255, 100, 100},
      {0x00FF00, 0x0000FF, 64, 0x00C03F, 0x00BF3F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendTowards(c.destination, c.source, c.alpha), c.towards) << "row " << &c - cases;
    EXPECT_EQ(AlphaBlendPixel(c.destination, c.source, c.alpha), c.shifted) << "row " << &c - cases;
  }
}

using UnderTabs = test::VclControlsTest;

TEST_F(UnderTabs, PiecesLoadWithTheirAlphaAndTheMarkersTakeTheSystemColours) {
  struct Case {
    int32_t piece, width, height;
  };
  const Case cases[] = {{kUnderTabNormal, 123, 22}, {kUnderTabSelectedBody, 128, 25}, {kUnderTabSelectedMarks, 128, 25}};
  for (const Case& c : cases) {
    TRef<TImage> image = TRef<TImage>::Adopt(LoadUnderTabPiece(c.piece));
    ASSERT_TRUE(image) << "row " << &c - cases;
    EXPECT_EQ(image->Width(), c.width) << "row " << &c - cases;
    EXPECT_EQ(image->Height(), c.height) << "row " << &c - cases;
  }
  TRef<TUnderTabTheme> theme = MakeRef<TUnderTabTheme>();
  ASSERT_NE(theme->Normal.Bitmap, nullptr);
  EXPECT_EQ(theme->Normal.Borders, (TRect{3, 2, 3, 3}));
  EXPECT_EQ(theme->Selected[1].Borders, (TRect{3, 1, 4, 4}));
  // The rounded corner is clear, the frame opaque.
  EXPECT_EQ(theme->Normal.Bitmap->Row32(21)[0] >> 24, 0u);
  EXPECT_EQ(theme->Normal.Bitmap->Row32(5)[0], 0xFF818690u);
  const uint32_t window = ColorToRGB(clWindow), highlight = ColorToRGB(clHighlight);
  // System colours keep red in the lowest byte, the pictures keep it in bits 16 to 23, so red and
  // blue change places and the alpha becomes opaque. The frame colour 0x908681 turns into
  // 0xFF818690 this way.
  auto argb = [](uint32_t rgb) { return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); };
  EXPECT_EQ(theme->Selected[0].Bitmap->Row32(5)[5], argb(window));
  EXPECT_EQ(theme->Selected[1].Bitmap->Row32(19)[5], argb(highlight));
  EXPECT_EQ(theme->Selected[1].Bitmap->Row32(5)[1], argb(ColorToRGB(clBtnHighlight)));
}

TEST_F(UnderTabs, TwoTabsOfMinimumWidth60AndAClickAt70SelectsTheSecond) {
  TRef<TUnderTabs> tabs = MakeRef<TUnderTabs>();
  tabs->SetMinTabWidth(60);
  tabs->SetTabs({u"1", u"2"});
  EXPECT_EQ(tabs->TabWidth(), 60);
  const TPoint preferred = tabs->PreferredSize();
  // Two slots of 60 and 3 pixels more, which belong to no slot when clicked.
  EXPECT_EQ(preferred.X, 123);
  EXPECT_EQ(preferred.Y, tabs->Tab(0).TextSize.Y + 14);
  tabs->SetBounds(10, 10, preferred.X, preferred.Y);
  tabs->CreateIn(host);
  std::vector<int32_t> changes;
  // Reads the index from inside the event, so the control must have stored the new one before it
  // calls the handler.
  tabs->OnChange = [&](TCustomControl* sender) { changes.push_back(static_cast<TUnderTabs*>(sender)->TabIndex()); };
  struct Case {
    int32_t x, y, index;
  };
  // The slot is x / 60: 70 gives 1, 59 gives 0, and 60 is the first x of the second tab. Slots end
  // at 120, so 125 hits none, and y equal to the height is already below the strip.
  const Case cases[] = {
      {70, 5, 1}, {70, 5, 1},                // the same tab again tells nothing
      {59, 5, 0}, {125, 5, 0},               // past the last tab: nothing
      {10, preferred.Y, 0}, {60, 0, 1},
  };
  for (const Case& c : cases) {
    ClickAt(tabs.Get(), c.x, c.y);
    EXPECT_EQ(tabs->TabIndex(), c.index) << "row " << &c - cases;
  }
  // Six clicks but three changes: a click on the selected tab or outside the slots raises no
  // event.
  EXPECT_EQ(changes, (std::vector<int32_t>{1, 0, 1}));

  // The buffer: the top line and the highlight under it, the selected tab's body in the window
  // colour, the normal tab framed at its left edge.
  tabs->PaintToBuffer();
  TVclCanvas& c = tabs->Canvas();
  EXPECT_EQ(c.Pixel(30, 0), RGBColor(129, 134, 144));
  EXPECT_EQ(c.Pixel(30, 1), ColorToRGB(clBtnHighlight)) << "the normal tab starts below the strip's lines";
  EXPECT_EQ(c.Pixel(0, 5), RGBColor(129, 134, 144));
  EXPECT_EQ(c.Pixel(64, 3), ColorToRGB(clWindow));
  EXPECT_EQ(c.Pixel(60, 3), RGBColor(129, 134, 144));
  EXPECT_EQ(c.Pixel(60, 0), RGBColor(129, 134, 144)) << "the selected tab covers the strip's lines";
  EXPECT_EQ(c.Pixel(119, 5), RGBColor(129, 134, 144)) << "the selected tab is wider than its slot";
}

TEST_F(UnderTabs, TheLimitCutsTheCaptionList) {
  struct Case {
    int32_t limit, count;
  };
  // A limit of -1 means no limit, 0 leaves no tab, and a limit above the number of captions keeps
  // them all.
  const Case cases[] = {{-1, 3}, {0, 0}, {2, 2}, {3, 3}, {5, 3}};
  TRef<TUnderTabs> tabs = MakeRef<TUnderTabs>();
  for (const Case& c : cases) {
    // The same control is filled again for each row, so the call has to replace the old tabs, not
    // add to them.
    tabs->SetTabs({u"one", u"two", u"three"}, c.limit);
    EXPECT_EQ(tabs->TabCount(), c.count) << "row " << &c - cases;
  }
  TVclCanvas measure;
  measure.Font = tabs->Theme()->NormalFont;
  // The last row kept all three captions, so the width comes from the widest one in the normal
  // font, plus 20.
  EXPECT_EQ(tabs->TabWidth(), measure.TextExtent(u"three").X + 20);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

using UnderTabThemes = test::VclControlsTest;

// A theme change rebuilds the pictures in the colours of the moment.
TEST_F(UnderTabThemes, ThemeChangesRepaintTheSelectedTabInTheNewWindowColour) {
  // The colour table outlives this test, so the old value is kept for the end. The checks between
  // are EXPECTs, which do not return early, so the restoring line is reached even when one fails.
  const uint32_t before = p::GetSysColor(p::COLOR_WINDOW);
  TRef<TUnderTabs> tabs = MakeRef<TUnderTabs>();
  tabs->SetTabs({u"a", u"b"});
  tabs->SetTabIndex(0);
  tabs->TopRightHighlight = true;
  tabs->SetBounds(0, 0, 100, 24);
  tabs->CreateIn(host);
  tabs->PaintToBuffer();
  // A point inside the first tab, which is the selected one and so shows the window colour.
  EXPECT_EQ(tabs->Canvas().Pixel(4, 3), ColorToRGB(clWindow));
  EXPECT_EQ(tabs->Canvas().Pixel(99, 0), ColorToRGB(clBtnHighlight));
  p::SetSysColors({{p::COLOR_WINDOW, RGBColor(250, 240, 200)}});
  // Sent after the colour is set, because the pictures are coloured when they are built and must
  // pick up the new value.
  p::SendMessage(tabs->Handle(), p::WM_THEMECHANGED, 0, 0);
  tabs->PaintToBuffer();
  EXPECT_EQ(tabs->Canvas().Pixel(4, 3), RGBColor(250, 240, 200));
  p::SetSysColors({{p::COLOR_WINDOW, before}});
}

}  // namespace
}  // namespace slm
