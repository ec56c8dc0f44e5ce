/*
 * Checks the look that MyListTheme gives frame lists: frame and gradient colours, which edges an
 * item draws, and its text colour. Except for the last, the tests call the theme or its colour
 * function directly, with a theme made in SetUp from copied default styles. The edge test passes a
 * recording surface, so it compares the exact rectangles drawn. The last test goes the whole way:
 * it installs the theme, builds a real list, reads painted pixels and finalizes again. The order
 * matters there, because a list takes its theme when it is made.
 */
#include "editor/filebrowser/lists/MyListTheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {
namespace {

using test::TStandaloneTree;

// The frame's design colours as drawn.
constexpr TArgbColor kOuter = 0xFF7DA2CE;
// The hex channels are 175, 199 and 227. The edge test asks MyListColour for the same numbers,
// which ties these constants to the formula.
constexpr TArgbColor kCorner = 0xFFAFC7E3;

// Records what the theme draws.
class TRecordingSurface : public TDrawSurface {
 public:
  struct TFill {
    TRect Rect;
    TArgbColor Colour;
  };
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) override {
    Bitmaps.push_back({TRect{x, y, x + image->Width(), y + image->Height()}, clip});
  }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  // Only an exact rectangle and colour count. A side drawn in two pieces, or one pixel longer, is
  // not found, so the tests also fix how the frame is split.
  bool Filled(const TRect& r, TArgbColor colour) const {
    for (const TFill& f : Fills)
      if (SameRect(f.Rect, r) && f.Colour == colour) return true;
    return false;
  }
  std::vector<TFill> Fills;
  // The image's whole extent comes first, the clip second. A 64-pixel piece drawn at x = 65 is
  // kept as 65 to 129, even when the clip ends at 99.
  std::vector<std::pair<TRect, TRect>> Bitmaps;

 protected:
  // Protected, so no test can put a recorder on the stack or delete it; its lifetime is left to
  // TRef.
  ~TRecordingSurface() override = default;
};

class MyListLook : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    styles = MakeRef<TControlStyles>();
    styles->Assign(GlobalDefaultStyles());
    // The cast is unchecked: it relies on AllocMyListTheme returning a TMyListTheme behind its
    // base pointer.
    theme = TRef<TMyListTheme>::Share(static_cast<TMyListTheme*>(AllocMyListTheme(styles.Get())));
  }
  void TearDown() override {
    // The theme is finalized first, then the test's own references go, all before the base class
    // takes the toolkit down.
    FinalizeMyListTheme();
    theme = nullptr;
    styles = nullptr;
    test::ControlsTest::TearDown();
  }
  TRef<TControlStyles> styles;
  TRef<TMyListTheme> theme;
};

TEST_F(MyListLook, ColoursFadeForOtherItemsAndTurnGreyWithoutFocus) {
  struct Case {
    bool ItemFocused, ListFocused;
    TArgbColor Colour;
  };
  // (125 + 162 + 206) / 3 = 164.
  const Case cases[] = {
      {true, true, 0xFF7DA2CE}, {false, true, 0x807DA2CE}, {true, false, 0x7FA4A4A4}, {false, false, 0x40A4A4A4}};
  // The two flags work separately. An item without the focus keeps its hue at alpha 0x80; a list
  // without it turns the colour into the mean of its channels at 0x7F. Both together leave 0x40,
  // about a quarter.
  for (const Case& c : cases)
    EXPECT_EQ(MyListColour(125, 162, 206, c.ItemFocused, c.ListFocused), c.Colour)
        << "item focused " << c.ItemFocused << ", list focused " << c.ListFocused;
}

TEST_F(MyListLook, GradientRunsThroughTheMiddleColourAndIsKeptPerHeight) {
  TImage* focused = theme->Gradient(true, true, 20);
  ASSERT_EQ(focused->Width(), 64);
  ASSERT_EQ(focused->Height(), 20);
  struct Case {
    int32_t Row;
    TArgbColor Colour;
  };
  // Twenty rows make two halves of ten: 0 to 9 run from the top colour to the middle one, 10 to 19
  // from the middle to the bottom. The middle colour therefore stands in both row 9 and row 10.
  const Case cases[] = {{0, 0xFFDCEBFC}, {9, 0xFFD1E5FC}, {10, 0xFFD1E5FC}, {19, 0xFFC2DCFC}};
  for (const Case& c : cases) {
    EXPECT_EQ(test::ImagePixel(focused, 0, c.Row), c.Colour) << "row " << c.Row;
    EXPECT_EQ(test::ImagePixel(focused, 63, c.Row), c.Colour) << "row " << c.Row << ", last column";
  }
  // Rows in between lie between their ends.
  const TArgbColor row5 = test::ImagePixel(focused, 0, 5);
  // Red falls from 220 in row 0 to 209 in row 9, so row 5 must lie strictly between. Testing
  // bounds leaves the rounding free.
  EXPECT_LT((row5 >> 16) & 0xFF, 220u);
  EXPECT_GT((row5 >> 16) & 0xFF, 209u);

  EXPECT_EQ(theme->Gradient(true, true, 20), focused) << "kept";
  TImage* grey = theme->Gradient(false, false, 20);
  EXPECT_NE(grey, focused);
  // The sum is 707, and a third of it, 235.67, is cut to 235, which is 0xEB.
  EXPECT_EQ(test::ImagePixel(grey, 0, 0), 0x40EBEBEBu) << "(220 + 235 + 252) / 3 at a quarter";
  // Asked last, because neither focused nor grey may be relied on once the height has changed.
  EXPECT_EQ(theme->Gradient(true, true, 30)->Height(), 30) << "re-made for another height";
}

TEST_F(MyListLook, FrameEdgesAreSharedBetweenNeighbours) {
  constexpr uint8_t kNone = 0, kFoc = kItemFocused, kSel = kItemSelected, kBoth = kItemFocused | kItemSelected;
  struct Case {
    const char* Name;
    uint8_t Above, Own, Below;
    bool Top, Bottom, Gradient;
  };
  // Neighbours must not draw a common edge twice. Of two selected items the upper one leaves out
  // its bottom and the lower one draws its top. A focused item draws both of its edges, so the
  // item below it gives up its top instead. The gradient depends only on the item's own selection.
  const Case cases[] = {
      {"alone, selected", kNone, kSel, kNone, true, true, true},
      {"below a selected one", kSel, kSel, kNone, true, true, true},
      {"above a selected one", kNone, kSel, kSel, true, false, true},
      {"below the focused selected one", kBoth, kSel, kNone, false, true, true},
      {"below the focused one", kFoc, kSel, kNone, false, true, true},
      {"focused among selected ones", kSel, kBoth, kSel, true, true, true},
      {"focused, not selected", kSel, kFoc, kSel, true, true, false},
  };
  const int32_t w = 100, h = 20;
  for (const Case& c : cases) {
    TRef<TRecordingSurface> s = MakeRef<TRecordingSurface>();
    // The state bytes go in as below, above, own, which is not the order of the table's fields.
    theme->DrawItemBackground(true, true, TRect{0, 0, w, h}, s.Get(), c.Below, c.Above, c.Own);
    const bool focused = c.Own & kItemFocused;
    const TArgbColor outer = MyListColour(125, 162, 206, focused, true);
    const TArgbColor corner = MyListColour(175, 199, 227, focused, true);
    // The edge spans 1 to 99 and leaves out the outermost pixel at each end; the lighter pixel at
    // (1, 1) then softens the corner.
    EXPECT_EQ(s->Filled(TRect{1, 0, w - 1, 1}, outer), c.Top) << c.Name;
    EXPECT_EQ(s->Filled(TRect{1, 1, 2, 2}, corner) && s->Filled(TRect{w - 2, 1, w - 1, 2}, corner), c.Top) << c.Name;
    EXPECT_EQ(s->Filled(TRect{1, h - 1, w - 1, h}, outer), c.Bottom) << c.Name;
    EXPECT_EQ(s->Filled(TRect{1, h - 2, 2, h - 1}, corner), c.Bottom) << c.Name;
    // A side starts one pixel in where an edge is drawn and runs to the item's end where none is,
    // so it meets the neighbour's side without a gap. Above a selected item it goes from 1 to 20.
    const TRect side{0, c.Top ? 1 : 0, 1, c.Bottom ? h - 1 : h};
    EXPECT_TRUE(s->Filled(side, outer)) << c.Name << ": the left side between the edges";
    EXPECT_TRUE(s->Filled(TRect{w - 1, side.Top, w, side.Bottom}, outer)) << c.Name;
    // The gradient covers the item but its side columns, repeated every 64 pixels.
    ASSERT_EQ(s->Bitmaps.size(), c.Gradient ? 2u : 0u) << c.Name;
    // The 98 pixels between the sides need two pieces of 64; the second starts at 1 + 64 = 65 and
    // the clip cuts it off at 99.
    if (c.Gradient) {
      EXPECT_TRUE(SameRect(s->Bitmaps[0].second, TRect{1, 0, w - 1, h})) << c.Name;
      EXPECT_EQ(s->Bitmaps[1].first.Left, 65) << c.Name;
    }
  }
  EXPECT_EQ(kOuter, MyListColour(125, 162, 206, true, true));
  EXPECT_EQ(kCorner, MyListColour(175, 199, 227, true, true));

  struct Quiet {
    const char* Name;
    bool Enabled;
    TRect Rect;
    uint8_t Own;
  };
  // The last two cases are both focused and selected, so only the disabled flag or the zero width
  // can be what keeps the surface untouched.
  const Quiet quiet[] = {{"plain item", true, TRect{0, 0, w, h}, kNone},
                         {"disabled", false, TRect{0, 0, w, h}, kBoth},
                         {"empty rectangle", true, TRect{0, 0, 0, h}, kBoth}};
  for (const Quiet& q : quiet) {
    TRef<TRecordingSurface> s = MakeRef<TRecordingSurface>();
    theme->DrawItemBackground(true, q.Enabled, q.Rect, s.Get(), kNone, kNone, q.Own);
    EXPECT_TRUE(s->Fills.empty() && s->Bitmaps.empty()) << q.Name;
  }
}

TEST_F(MyListLook, SelectedItemsKeepTheirTextColour) {
  auto same = [](TRgbColor a, TRgbColor b) { return a.R == b.R && a.G == b.G && a.B == b.B; };
  // The channels are 10, 20 and 30, all different, so a swapped pair would be noticed.
  const TRgbColor text = Color32ToRGB24(0xFF0A141E);
  struct Case {
    const char* Name;
    bool ListActive;
    uint8_t State;
  };
  const Case cases[] = {{"focused and selected", true, kItemFocused | kItemSelected},
                        {"selected in an inactive list", false, kItemSelected},
                        {"plain", true, 0}};
  for (const Case& c : cases) {
    TFontParams font;
    font.TextColor = text;
    // The result says whether the font was changed: false here with the colour left alone, true
    // below for a disabled item, which takes the shadow colour.
    EXPECT_FALSE(theme->GetItemFont(c.ListActive, true, font, c.State)) << c.Name;
    EXPECT_TRUE(same(font.TextColor, text)) << c.Name;
  }
  TFontParams font;
  font.TextColor = text;
  EXPECT_TRUE(theme->GetItemFont(true, false, font, kItemFocused | kItemSelected));
  EXPECT_TRUE(same(font.TextColor, Color32ToRGB24(styles->ShadowColor))) << "disabled";
}

TEST_F(MyListLook, ListsMadeAfterTheInstallDrawWithIt) {
  // The colours go out through references because gtest's ASSERT macros only work in functions
  // that return void.
  auto paint = [&](bool listFocused, TArgbColor& frame, TArgbColor& middle, TArgbColor& plain) {
    InstallMyListTheme();
    // Styles of their own: the global ones may already keep a plain list theme.
    TRef<TControlStyles> own = MakeRef<TControlStyles>();
    own->Assign(GlobalDefaultStyles());
    TStandaloneTree tree(200, 120);
    auto* holder = New<TStyledControl>(tree.Root->CreateChildFrame(), own.Get());
    holder->SetBounds(TRect{0, 0, 200, 120});
    test::AddPanel(holder, TRect{0, 0, 200, 120}, 0xFFFFFFFF);
    TFrameList* list = CreateFrameList(holder->Frame(), "list");
    ASSERT_NE(dynamic_cast<TMyListTheme*>(list->Theme), nullptr);
    list->SetBounds(TRect{0, 0, 150, 100});
    list->AddItem(u"Holiday");
    list->AddItem(u"Garden");
    list->AddItem(u"Beach");
    if (listFocused) list->SetFocus();
    // Focusing the child also selects it, which the assertion below makes sure of before any pixel
    // is read.
    list->SetFocusedChild(list->GetItem(1));
    TFrameListItem* item = list->GetItem(1);
    ASSERT_TRUE(item->Selected);
    TPoint at;
    item->ClientToScreen(0, 0, at);
    // Three samples: the item's top row for the frame, its middle row near the right end for the
    // gradient, and three pixels below its bottom for the next item.
    frame = test::Painted(tree, at.X + 40, at.Y);
    middle = test::Painted(tree, at.X + item->Width() - 5, at.Y + item->Height() / 2);  // right of the text
    plain = test::Painted(tree, at.X + 40, at.Y + item->Height() + 3);
    FinalizeMyListTheme();
  };
  TArgbColor frame, middle, plain;
  // A focused item in a focused list is drawn opaque, so the white panel does not show through and
  // the design colours can be compared directly.
  paint(true, frame, middle, plain);
  EXPECT_TRUE(test::NearColour(frame, kOuter)) << std::hex << frame;
  EXPECT_TRUE(test::NearColour(middle, 0xFFD1E5FC)) << std::hex << middle;
  EXPECT_EQ(plain, 0xFFFFFFFFu) << "the next item is plain";

  // Without the focus: grey at half strength over white.
  paint(false, frame, middle, plain);
  const uint32_t r = (frame >> 16) & 0xFF, g = (frame >> 8) & 0xFF, b = frame & 0xFF;
  EXPECT_TRUE(r == g && g == b) << std::hex << frame;
  // The gradient's top, 235 at 127 over white, gives 245; the frame, 164 at 127 over it, 205.
  EXPECT_NEAR(static_cast<int>(r), 205, 2);
  EXPECT_EQ(plain, 0xFFFFFFFFu);

  // After Finalize new styles make the plain theme again.
  TRef<TControlStyles> later = MakeRef<TControlStyles>();
  EXPECT_EQ(dynamic_cast<TMyListTheme*>(AllocListTheme(later.Get())), nullptr);
}

}  // namespace
}  // namespace slm
