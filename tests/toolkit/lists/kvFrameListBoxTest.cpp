/*
 * Checks the natural ordering of names, the scrolling list box and the bordered frame by building
 * real controls and comparing what they report or paint. The ordering tests call one function
 * directly. The box tests build a box and its items through a shared helper in a standalone tree,
 * change the list or send input, then read offsets, sizes and focus back from the box. Expected
 * positions are mostly worked out from the measured row height and clip panel, so they hold for
 * another font. Layout options set after the helper has run are picked up at the next fit.
 */
#include "toolkit/lists/kvFrameListBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {
namespace {

using test::SendKey;
using test::TStandaloneTree;


TEST(CompareNamesNatural, OrdersNamesByTheTable) {
  struct Case {
    const char16_t* A;
    const char16_t* B;
    int Want;  // sign
  };
  // Digit runs compare by value first: 00012 is above 9 because 12 > 9. When the values are equal,
  // the run with more leading zeros comes first, which gives a007, a07, a7. Digits also outrank
  // case: abc1 comes before ABC2 although 'A' has the lower code.
  const Case cases[] = {
      {u"file2", u"file10", -1},
      {u"file10", u"file2", 1},
      {u"a007", u"a07", -1},
      {u"a07", u"a7", -1},
      {u"a007", u"a7", -1},
      {u"abc", u"abcd", -1},
      {u"abc1", u"ABC2", -1},  // the digits decide before the case
      {u"Abc", u"abc", -1},    // only the case differs: the first character code decides
      {u"abc", u"Abc", 1},
      {u"abc", u"abc", 0},
      {u"", u"", 0},
      {u"", u"a", -1},
      {u"file", u"file2", -1},  // a prefix sorts first
      {u"x9", u"x10", -1},
      {u"x09", u"x10", -1},     // equal length: character by character
      {u"12", u"9", 1},
      {u"00012", u"9", 1},
      {u"v1.10", u"v1.9", 1},
      {u"img 2.jpg", u"IMG 10.JPG", -1},
      {u"IMG 2.jpg", u"img 2.jpg", -1},
      {u"a-1", u"a_1", -1},      // '-' below '_'
      {u"2a", u"a", -1},         // a digit run against a letter run compares as text
      {u"z", u"\u00e9", -1},     // beyond ASCII by code point
      {u"\u00c9t\u00e9", u"\u00e9t\u00e9", -1},
      {u"99999999999999999999", u"100000000000000000000", -1},  // longer than any integer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.A) + " vs " + WideToUTF8(c.B));
    const int got = CompareNamesNatural(c.A, c.B);
    // Reduces the result to -1, 0 or 1, since the table states a sign and no size: a result of 5
    // gives 1 - 0 = 1.
    EXPECT_EQ((got > 0) - (got < 0), c.Want);
    const int back = CompareNamesNatural(c.B, c.A);
    EXPECT_EQ((back > 0) - (back < 0), -c.Want) << "antisymmetric";
  }
}

TEST(CompareNamesNatural, SortsAFolderOfPictures) {
  // No two of these names compare equal, so the result does not depend on how std::sort arranges
  // equal elements, which it may reorder.
  std::vector<std::u16string> names = {u"pic10.jpg", u"Pic2.jpg", u"pic1.jpg", u"pic02.jpg", u"pic2.jpg",
                                       u"pic.jpg",   u"pic1a.jpg", u"pic100.jpg"};
  // Strictly below zero: std::sort requires an ordering that is false for equal elements, and <=
  // would break that.
  std::sort(names.begin(), names.end(),
            [](const std::u16string& a, const std::u16string& b) { return CompareNamesNatural(a, b) < 0; });
  std::string joined;
  for (const auto& n : names) joined += WideToUTF8(n) + " ";
  // "pic." against "pic" is a longer text run: the bare name sorts after the numbered ones.
  EXPECT_EQ(joined, "pic1.jpg pic1a.jpg pic02.jpg Pic2.jpg pic2.jpg pic10.jpg pic100.jpg pic.jpg ");
}

class FrameListBox : public test::ControlsTest {
 protected:
  // A box of w x h at (0, 0) with n items "item 0" ...
  TFrameListBox* MakeBox(TStandaloneTree& tree, int32_t w, int32_t h, int32_t n) {
    TFrameListBox* box = CreateFrameListBox(tree.Frame, "box");
    box->SetSize(w, h);
    box->List->BeginUpdate();
    for (int32_t i = 0; i < n; ++i) box->List->AddItem(u"item " + std::u16string(1, char16_t(u'0' + i % 10)));
    box->List->EndUpdate();
    return box;
  }
  // Needs at least one item, as an empty list has no item 0 to measure. Tests that start empty add
  // items before they call it.
  static int32_t Row(TFrameListBox* box) { return box->List->GetItem(0)->Height(); }
  static TRect Bounds(TFrameControl* c) {
    TRect r;
    c->GetBoundsRect(r);
    return r;
  }
};

TEST_F(FrameListBox, SizesTheContentToTheList) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 3);
  EXPECT_EQ(box->List->Name, "list");
  EXPECT_EQ(box->List->Color, 0u) << "the clip panel paints the background";
  EXPECT_EQ(box->ClipPanel->GetColor(), Styles()->WindowColor);
  const int32_t row = Row(box);
  EXPECT_EQ(box->ScrollBars, 0);
  EXPECT_EQ(box->Content->Height(), 3 * row);
  EXPECT_EQ(box->Content->Width(), 200) << "widened to the visible width";
  EXPECT_EQ(box->List->Width(), box->List->GetPreferredWidth()) << "the list keeps its own width";
  box->ListFillsContent = true;
  box->FitList();
  EXPECT_EQ(box->List->Width(), 200);
  // More items than fit: a vertical bar, and the content follows the narrower visible width.
  box->List->BeginUpdate();
  for (int32_t i = 0; i < 20; ++i) box->List->AddItem(u"more");
  box->List->EndUpdate();
  EXPECT_EQ(box->ScrollBars, kScrollVert);
  EXPECT_EQ(box->Content->Height(), 23 * row);
  EXPECT_EQ(box->Content->Width(), box->ClipPanel->Width());
  // 200 minus the clip panel's width is what the box loses to the bar. With a panel of 184 the box
  // would ask for the list's width plus 16, so that the list still fits beside the bar.
  EXPECT_EQ(box->GetPreferredWidth(), box->List->GetPreferredWidth() + 200 - box->ClipPanel->Width());
}

TEST_F(FrameListBox, WideContentFitsOrIsLimitedWhenAsked) {
  struct Case {
    const char* Name;
    bool Fit, Limit;
    bool WantHorzBar;
  };
  const Case cases[] = {
      {"plain: a horizontal bar", false, false, true},
      {"fit to the visible width", true, false, false},
      {"limited to the visible width", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStandaloneTree tree(400, 400);
    // Starts empty so that the options are in place before the caption is added; adding it then
    // triggers the fit under test.
    TFrameListBox* box = MakeBox(tree, 60, 200, 0);
    box->FitContentWidth = c.Fit;
    box->LimitContentWidth = c.Limit;
    box->List->AddItem(u"a caption much wider than sixty pixels");
    EXPECT_EQ((box->ScrollBars & kScrollHorz) != 0, c.WantHorzBar);
    if (!c.WantHorzBar) {
      EXPECT_EQ(box->Content->Width(), box->ClipPanel->Width());
    }
  }
}

TEST_F(FrameListBox, ItemStepsFollowTheRowsUnlessTheListIsEmpty) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 0);
  box->Options = kListBoxItemSteps;
  box->FitList();
  // X is the line step and Y the page step. With no row to measure they fall back to the fixed 8
  // and 64.
  EXPECT_EQ(box->VertSteps.X, 8);
  EXPECT_EQ(box->VertSteps.Y, 64);
  box->List->BeginUpdate();
  for (int32_t i = 0; i < 30; ++i) box->List->AddItem(u"x");
  box->List->EndUpdate();
  EXPECT_EQ(box->VertSteps.X, Row(box));
  EXPECT_EQ(box->VertSteps.Y, box->ClipPanel->Height());
}

TEST_F(FrameListBox, FocusedItemsScrollIntoView) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 30);
  const int32_t row = Row(box), visible = box->ClipPanel->Height();
  box->List->SetFocus();
  box->List->SetFocusedChild(box->List->GetItem(0));
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, platform::VK_END));
  // The last row ends at 30 * row. With a row of 20 and 100 pixels in view the offset is 600 - 100
  // = 500.
  EXPECT_EQ(box->VertOffset(), 30 * row - visible) << "the bottom aligns with the bottom";
  // Item 5 now lies above the view, so its top is brought to the upper edge: with a row of 20 the
  // offset drops from 500 to 100.
  box->List->SetFocusedChild(box->List->GetItem(5));
  EXPECT_EQ(box->VertOffset(), 5 * row) << "the top aligns with the top";
}

TEST_F(FrameListBox, PageKeysMoveAboutOnePage) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 30);
  const int32_t row = Row(box), visible = box->ClipPanel->Height();
  const int32_t perPage = visible / row;  // whole rows in view
  // Integer division has left out a row that is cut off: 100 / 19 gives 5. With one row per page,
  // perPage - 1 would be 0 and the expected indices below would stay at 0.
  ASSERT_GE(perPage, 2);
  box->List->SetFocus();
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, platform::VK_NEXT)) << "without a focus: the first item";
  EXPECT_EQ(box->List->FocusedIndex(), 0);
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, platform::VK_NEXT));
  EXPECT_EQ(box->List->FocusedIndex(), perPage - 1) << "the last whole item in view";
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, platform::VK_NEXT));
  EXPECT_EQ(box->List->FocusedIndex(), 2 * (perPage - 1)) << "from the last visible item: one page further";
  // The item's lower edge has to be inside the view. With 19 pixel rows and 100 in view, item 8
  // ends at 9 * 19 = 171, so the offset is at least 71.
  EXPECT_EQ(box->VertOffset() + visible >= (2 * (perPage - 1) + 1) * row, true) << "and in view";
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, platform::VK_PRIOR));
  // At an offset of 71, item 3 (57 to 76) is cut off, so item 4, starting at 76, is the first
  // whole one: 8 - 4 = 4.
  EXPECT_EQ(box->List->FocusedIndex(), 2 * (perPage - 1) - (perPage - 1)) << "up to the first whole item in view";
  // Ctrl+Page Down is not the box's.
  EXPECT_FALSE(SendKey(tree.Root, kKeyRecordDown, platform::VK_NEXT, kModifierCtrl));
}

TEST_F(FrameListBox, CtrlASelectsAllInAMultiSelectList) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 4);
  box->List->SetFocus();
  box->List->SetFocusedChild(box->List->GetItem(1));
  EXPECT_FALSE(SendKey(tree.Root, kKeyRecordDown, 'A', kModifierCtrl)) << "a single-select list leaves it";
  box->List->MultiSelect = true;
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, 'A', kModifierCtrl));
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(box->List->GetItem(i)->Selected) << i;
}

TEST_F(FrameListBox, TheWheelScrollsOnlyATallList) {
  struct Case {
    const char* Name;
    int32_t Items;
    uint8_t Options;
    // Wheel steps, negative for down: -2 with a step of 20 gives an offset of 40.
    int32_t Steps;
    bool WantScroll;
  };
  const Case cases[] = {
      {"short list", 2, 0, -1, false},
      {"by rows", 30, 0, -2, true},
      {"by the line step", 30, kListBoxWheelByLineStep, -2, true},
      {"up at the top stays", 30, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStandaloneTree tree(400, 400);
    TFrameListBox* box = MakeBox(tree, 200, 100, c.Items);
    box->Options = c.Options;
    const int32_t step = (c.Options & kListBoxWheelByLineStep) ? box->VertSteps.X
                                                               : box->List->Theme->GetItemHeight(tree.Frame);
    TPoint p;
    box->List->GetItem(0)->ClientToScreen(5, 5, p);
    // For a wheel message the fourth argument holds the steps; clicks pass the button there.
    tree.Frame->MouseInput(0, p.X, p.Y, c.Steps, kMouseWheel);
    EXPECT_EQ(box->VertOffset(), c.WantScroll ? -c.Steps * step : 0);
    if (box->VertBar) {
      // The bar's position is a share of the way that can be scrolled: offset 40 with 600 pixels
      // of content and 100 in view is 40 / 500 = 0.08. Float keeps the division from truncating.
      const float range = float(box->Content->Height() - box->ClipPanel->Height());
      EXPECT_NEAR(box->VertBar->Position, c.WantScroll ? float(-c.Steps * step) / range : 0.f, 1e-4);
    }
  }
}

TEST_F(FrameListBox, FocusOnClickGivesTheListTheFocus) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 1);
  test::Mouse(tree, kMouseDown, 100, 90, kButtonLeft);
  test::Mouse(tree, kMouseUp, 100, 90, kButtonLeft);
  EXPECT_FALSE(box->List->Focused()) << "below the items nothing is hit";
  box->FocusOnClick = true;
  test::Mouse(tree, kMouseDown, 100, 90, kButtonLeft);
  test::Mouse(tree, kMouseUp, 100, 90, kButtonLeft);
  EXPECT_TRUE(box->List->Focused());
}

class ListBoxFrames : public test::ControlsTest {};

TEST_F(ListBoxFrames, DrawTheBorderAndKeepTheChildInside) {
  TStandaloneTree tree(200, 200);
  // A backdrop of known colour: where the frame paints nothing, a probe reads this colour.
  test::AddPanel(tree.Root, TRect{0, 0, 200, 200}, 0xFF102030u);
  TListBoxFrame* frame = CreateListBoxFrame(tree.Frame, "frame");
  frame->SetPosition(10, 10);
  frame->SetSize(100, 80);
  TControlStyles* s = Styles();
  struct Probe {
    const char* Name;
    int32_t X, Y;
    TArgbColor Want;
  };
  const TArgbColor border = s->FrameColor | 0xFF000000u, light = s->HighlightEdgeColor | 0xFF000000u;
  // The frame covers x 10 to 109 and y 10 to 89. The light line lies one pixel outside, at x 110
  // and y 90, so the painting reaches beyond the size that was set.
  const Probe plain[] = {
      {"top row", 50, 10, border},        {"left column", 10, 50, border},
      {"right column", 109, 50, border},  {"bottom row", 50, 89, border},
      {"outside right", 110, 50, light},  {"outside below", 50, 90, light},
      {"inside, no background", 50, 50, 0xFF102030u},
  };
  for (const Probe& p : plain) EXPECT_TRUE(test::NearColour(test::Painted(tree, p.X, p.Y), p.Want)) << p.Name;
  frame->SetColor(0xFFFFFF00u);
  frame->SetBorderColor(0xFFFF0000u);
  const Probe custom[] = {
      {"custom top row", 50, 10, 0xFFFF0000u},
      {"no light line with a custom border", 110, 50, 0xFF102030u},
      {"background", 50, 50, 0xFFFFFF00u},
  };
  for (const Probe& p : custom) EXPECT_TRUE(test::NearColour(test::Painted(tree, p.X, p.Y), p.Want)) << p.Name;
  // The child is placed two pixels inside each edge: right is 100 - 2 = 98 and bottom 80 - 2 = 78.
  TFrameListBox* box = New<TFrameListBox>(frame->CreateChildFrame(), nullptr);
  TRect r;
  box->GetBoundsRect(r);
  EXPECT_TRUE(SameRect(r, TRect{2, 2, 98, 78}));
  EXPECT_EQ(box->ClipPanel->Width(), 96) << "sized while it was built: the panels follow";
  EXPECT_EQ(box->ClipPanel->Height(), 76);
  frame->SetSize(60, 50);
  box->GetBoundsRect(r);
  EXPECT_TRUE(SameRect(r, TRect{2, 2, 58, 48}));
}

}  // namespace
}  // namespace slm
