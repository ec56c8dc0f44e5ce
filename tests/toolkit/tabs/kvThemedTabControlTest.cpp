/*
 * Drives the themed tab control inside a standalone control tree and compares positions, flags and
 * the active page with worked-out numbers. The fixture builds a control with captioned pages,
 * mostly with tabs 80 wide, so a tab's place in the unscrolled row is its index times 80. Changes
 * of size, selection, alignment or tab visibility are followed by reading the buttons' bounds and
 * states. Mouse and key input go through the same control, and the held arrow is driven by moving
 * the test clock and calling its refresh tick by hand.
 */
#include "toolkit/tabs/kvThemedTabControl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/tabs/winXPTabsTheme.h"

namespace slm {
namespace {

using test::Mouse;
using test::TStandaloneTree;

class ThemedTabControl : public test::ControlsTest {
 protected:
  // A control at (0, 0) of the size with the pages, tabs of the fixed width (0: by caption).
  TThemedTabControl* Tabs(TStandaloneTree& tree, int32_t w, int32_t h, int pages, int32_t tabWidth) {
    // With null styles the creator must answer the themed control. No page is active after the
    // pages are added, which the selection and keyboard tests count on.
    auto* tabs = dynamic_cast<TThemedTabControl*>(CreateFrameTabControl(tree.Root->CreateChildFrame(), nullptr));
    EXPECT_NE(tabs, nullptr);
    tabs->SetSize(w, h);
    tabs->SetTabWidth(tabWidth);
    for (int i = 0; i < pages; ++i) tabs->AddPage()->TabCaption()->SetCaption(u"Page " + std::u16string(1, u'A' + i));
    return tabs;
  }
  static TRect Bounds(TFrameControl* c) {
    TRect r;
    c->GetBoundsRect(r);
    return r;
  }
  static TThemedTabButton* Button(TThemedTabControl* tabs, int i) { return tabs->Page(i)->Button; }
  // Pages with a hidden tab are left out, so an index in the result is a place among the visible
  // tabs, not a page index.
  static std::vector<int> EdgeStates(TThemedTabControl* tabs) {
    std::vector<int> states;
    for (int i = 0; i < tabs->PageCount(); ++i)
      if (tabs->Page(i)->TabVisible) states.push_back(Button(tabs, i)->EdgeState);
    return states;
  }
  static void Key(TThemedTabControl* tabs, uint8_t modifiers) {
    // The record carries the tab character, 9. It is freed here once the control has handled it.
    auto* key = New<test::TKeyRecord>(kKeyRecordChar, 9, modifiers);
    tabs->DispatchKey(key);
    key->Free();
  }
};

TEST_F(ThemedTabControl, OnlyStylesWithATabPainterGetTheThemedControl) {
  TStandaloneTree tree(300, 200);
  TFrameTabControl* tabs = CreateFrameTabControl(tree.Root->CreateChildFrame(), nullptr);
  auto* themed = dynamic_cast<TThemedTabControl*>(tabs);
  ASSERT_NE(themed, nullptr);
  EXPECT_NE(dynamic_cast<TWinXPTabsTheme*>(themed->Theme), nullptr);
  EXPECT_EQ(themed->GetTabPosition(), kTabsTop);
  EXPECT_EQ(themed->GetAlignment(), kTabAlignLeft);
  // Own styles without a tab painter: the previous creator, none here.
  auto styles = TRef<TControlStyles>::Adopt(New<TControlStyles>());
  // The missing painter shows as a null result, so a caller that passes its own styles has to be
  // ready for no control at all.
  EXPECT_EQ(CreateFrameTabControl(tree.Root->CreateChildFrame(), styles.Get()), nullptr);
}

TEST_F(ThemedTabControl, ScrollLayoutCutsTabsAndScrollsToTheSelectedOne) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 300, 150, 5, 80);
  const int32_t h = tabs->TabHeight();
  ASSERT_TRUE(tabs->ArrowsShown());
  const TRect row = tabs->LaidRow();
  const int32_t w = row.Right - row.Left;
  // Five tabs of 80 need 400 and the control has 300, so both arrows are shown and the row gives
  // up one tab height for each.
  EXPECT_EQ(w, 300 - 2 * h);
  EXPECT_TRUE(tabs->Arrows[0]->Shown);
  EXPECT_TRUE(tabs->Arrows[1]->Shown);
  struct Step {
    const char* Name;
    std::function<void()> Act;
    int32_t ScrollOffset;
  };
  // The steps build on each other, so their order matters. With the fifth tab selected the offset
  // is 400 - w, which cuts the second tab; the left arrow moves to that tab's start at 80 less the
  // margin. From offset 0 the view ends inside the fourth tab, so the right arrow brings in its
  // end at 4 * 80 plus the margin.
  const Step steps[] = {
      {"laid out", [] {}, 0},
      // The last tab: it ends at the view's right edge, no margin.
      {"fifth selected", [&] { tabs->SetActivePage(tabs->GetPage(4)); }, 400 - w},
      {"left arrow: the cut tab comes in with a margin", [&] { tabs->ArrowStep(1); }, 80 - kTabScrollMargin},
      {"left arrow again: the first tab", [&] { tabs->ArrowStep(1); }, 0},
      {"left arrow at the start", [&] { tabs->ArrowStep(1); }, 0},
      {"right arrow: the cut tab and a margin", [&] { tabs->ArrowStep(0); }, 4 * 80 - w + kTabScrollMargin},
      {"first selected", [&] { tabs->SetActivePage(tabs->GetPage(0)); }, 0},
  };
  for (const Step& s : steps) {
    s.Act();
    EXPECT_EQ(tabs->ScrollOffset, s.ScrollOffset) << s.Name;
    // Every tab where the offset puts it; cut and scrolled-out flags from the view.
    for (int i = 0; i < 5; ++i) {
      const int32_t x = i * 80, end = tabs->ScrollOffset + w;
      // The two sides differ at the boundary: a tab starting exactly at the view's right edge is
      // out, while one ending exactly at the left edge still counts as in and cut.
      const bool out = x >= end || x + 80 < tabs->ScrollOffset;
      EXPECT_EQ(tabs->Page(i)->ScrolledOut, out) << s.Name << " tab " << i;
      // Both flags can be set at once for a tab wider than the view; a tab that is out has
      // neither.
      uint8_t cut = 0;
      if (!out && x < tabs->ScrollOffset) cut |= kCutLeft;
      if (!out && end < x + 80) cut |= kCutRight;
      EXPECT_EQ(Button(tabs, i)->CutFlags, cut) << s.Name << " tab " << i;
      EXPECT_EQ(Bounds(Button(tabs, i)).Left, x - tabs->ScrollOffset) << s.Name << " tab " << i;
      EXPECT_EQ(Button(tabs, i)->Shown, !out) << s.Name << " tab " << i;
    }
  }
  tabs->SetActivePage(tabs->GetPage(4));
  EXPECT_EQ(Bounds(Button(tabs, 4)).Right, row.Right);
  // Wide enough: no arrows, back to the start.
  tabs->SetSize(500, 150);
  EXPECT_FALSE(tabs->ArrowsShown());
  EXPECT_FALSE(tabs->Arrows[0]->Shown);
  EXPECT_EQ(tabs->ScrollOffset, 0);
  EXPECT_EQ(Bounds(Button(tabs, 4)).Left, 320);
}

TEST_F(ThemedTabControl, StretchLayoutSharesTheRowWhenTabsDoNotFit) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 100, 150, 3, 0);
  tabs->SetLayoutMode(kTabLayoutStretch);
  ASSERT_FALSE(tabs->ScrollLayoutActive);
  EXPECT_FALSE(tabs->ArrowsShown());
  struct Want {
    int32_t Left, Width;
  };
  // The edges match thirds of 100 rounded to the nearest unit: 33.3 gives 33 and 66.7 gives 67.
  // The middle tab gets the spare unit and the widths add up to 100 with no gap.
  const Want want[] = {{0, 33}, {33, 34}, {67, 33}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Bounds(Button(tabs, i)).Left, want[i].Left) << i;
    EXPECT_EQ(Button(tabs, i)->Width(), want[i].Width) << i;
    EXPECT_EQ(Button(tabs, i)->AssignedWidth, want[i].Width) << i;
    EXPECT_EQ(Button(tabs, i)->CutFlags, 0) << i;
  }
  // Room for every preferred width: the scroll layout places them.
  tabs->SetSize(600, 150);
  EXPECT_TRUE(tabs->ScrollLayoutActive);
  EXPECT_EQ(Bounds(Button(tabs, 1)).Left, Button(tabs, 0)->Width());
  EXPECT_GT(Button(tabs, 0)->Width(), 34);
}

TEST_F(ThemedTabControl, EdgeStatesFollowTheRow) {
  TStandaloneTree tree(400, 200);
  struct Case {
    const char* Name;
    int Pages;
    int32_t Width;
    uint8_t Alignment;
    std::vector<int> States;
  };
  // Touching means that the tab reaches the end of the row. Three tabs take 240: in 300 the last
  // one stops short, in 240 it touches. Two centred tabs take 160 of 300, so neither end is
  // reached.
  const Case cases[] = {
      {"one page", 1, 300, kTabAlignLeft, {kEdgeOnly}},
      {"left, short of the end", 3, 300, kTabAlignLeft, {kEdgeFirstTouching, kEdgeMiddle, kEdgeLast}},
      {"filling the row", 3, 240, kTabAlignLeft, {kEdgeFirstTouching, kEdgeMiddle, kEdgeLastTouching}},
      {"centred", 2, 300, kTabAlignCentre, {kEdgeFirst, kEdgeLast}},
  };
  for (const Case& c : cases) {
    TThemedTabControl* tabs = Tabs(tree, c.Width, 150, c.Pages, 80);
    tabs->SetAlignment(c.Alignment);
    // The layout is brought up to date before the states are read, as they depend on where the
    // alignment puts the tabs.
    tabs->Relayout();
    EXPECT_EQ(EdgeStates(tabs), c.States) << c.Name;
    tabs->Free();
  }
}

TEST_F(ThemedTabControl, SelectingAPageShowsItAlone) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 300, 150, 3, 80);
  int changes = 0;
  auto* rec = New<test::TEventRecorder>();
  // Counts change events from here on; selecting the page that is already active must not add one.
  rec->OnEvent = [&](TObject*, int32_t, void*) { ++changes; };
  rec->Follow(tabs, {kCtlChange});
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(tabs->Page(i)->IsEnabled()) << i;
  tabs->SetActivePage(tabs->GetPage(1));
  EXPECT_EQ(changes, 1);
  tabs->SetActivePage(tabs->GetPage(1));
  EXPECT_EQ(changes, 1);  // already active
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->Page(i)->Selected, i == 1) << i;
    EXPECT_EQ(tabs->Page(i)->IsEnabled(), i == 1) << i;
  }
  TRect page;
  tabs->Theme->PageRect(tabs->Frame(), TPoint{300, 150}, kTabsTop, page);
  EXPECT_EQ(Bounds(tabs->Page(1)), page);
  // The selected tab's caption moves by the painter's shift.
  TRect text;
  // The theme's text rectangle is the place of an unselected caption; the selected one sits higher
  // by kTabSelectedGrowth.
  tabs->Theme->TabTextRect(TPoint{80, tabs->TabHeight()}, text);
  EXPECT_EQ(Bounds(tabs->Page(1)->TabCaption()).Top, text.Top - kTabSelectedGrowth);
  EXPECT_EQ(Bounds(tabs->Page(0)->TabCaption()).Top, text.Top);
  // Pressing a tab selects its page at once.
  const TRect b = Bounds(Button(tabs, 2));
  Mouse(tree, kMouseMove, b.Left + 10, b.Top + 5);
  Mouse(tree, kMouseDown, b.Left + 10, b.Top + 5, kButtonLeft);
  // Checked between press and release, so a selection made only on the release would fail here.
  EXPECT_EQ(tabs->ActivePage(), tabs->GetPage(2));
  Mouse(tree, kMouseUp, b.Left + 10, b.Top + 5, kButtonLeft);
  // With FocusPageOnSelect the page takes the focus.
  tabs->FocusPageOnSelect = true;
  tabs->SetActivePage(tabs->GetPage(0));
  EXPECT_EQ(tabs->FocusedChild(), tabs->GetPage(0));
  rec->Free();
}

TEST_F(ThemedTabControl, CtrlTabCyclesThroughVisibleTabs) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 380, 150, 4, 80);
  tabs->Page(2)->SetTabVisible(false);
  struct Step {
    uint8_t Modifiers;
    int Active;
  };
  // No active page: the first visible one; then forward, skipping the hidden tab, wrapping.
  const Step steps[] = {{8, 0}, {8, 1}, {8, 3}, {8, 0}, {8 | 2, 3}, {8 | 2, 1}, {2, 1}, {0, 1}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    Key(tabs, steps[i].Modifiers);
    EXPECT_EQ(tabs->ActivePage(), tabs->GetPage(steps[i].Active)) << "step " << i;
  }
  // Hiding the active page's tab keeps the page active.
  tabs->Page(1)->SetTabVisible(false);
  EXPECT_EQ(tabs->ActivePage(), tabs->GetPage(1));
  EXPECT_FALSE(Button(tabs, 1)->Shown);
  // The search starts from the active page even though its own tab is hidden: after 1 comes 3,
  // because 2 is hidden as well.
  Key(tabs, 8);
  EXPECT_EQ(tabs->ActivePage(), tabs->GetPage(3));
}

TEST_F(ThemedTabControl, TabPositionIsStoredAndPutsTheRowBelow) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 300, 150, 2, 80);
  tabs->SetActivePage(tabs->GetPage(0));
  const int32_t h = tabs->TabHeight();
  struct Case {
    uint8_t Position;
    int32_t TabTop;
    int32_t PageTop, PageBottom;
    char16_t NameStart;
  };
  // The bottom position mirrors the top one in a height of 150: the margins of 26 and 6 around the
  // page trade places, and the row's gap of 2 moves to the lower edge. The bottom case runs first,
  // so the second one also proves the way back.
  const Case cases[] = {
      {kTabsBottom, 150 - (h + 2), 6, 150 - 26, u'b'},
      {kTabsTop, 2, 26, 144, u's'},
  };
  for (const Case& c : cases) {
    tabs->SetTabPosition(c.Position);
    EXPECT_EQ(tabs->GetTabPosition(), c.Position);
    EXPECT_EQ(Bounds(Button(tabs, 1)).Top, c.TabTop) << int(c.Position);
    EXPECT_EQ(Bounds(tabs->Page(0)).Top, c.PageTop) << int(c.Position);
    EXPECT_EQ(Bounds(tabs->Page(0)).Bottom, c.PageBottom) << int(c.Position);
    std::u16string name;
    tabs->Theme->StateName(Button(tabs, 0)->StateBits(), tabs->GetTabPosition(), name);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], c.NameStart) << int(c.Position);
    // The pane sits on the side away from the row.
    test::Painted(tree, 0, 0);
    // Read after a paint. With the row on top the pane starts below it, at the tab height plus 2;
    // with the row at the bottom it starts at 0.
    EXPECT_EQ(tabs->BackgroundOffset.Y, c.Position == kTabsBottom ? 0 : h + 2) << int(c.Position);
  }
}

TEST_F(ThemedTabControl, AutoSizeFitsThePagesContents) {
  TStandaloneTree tree(600, 400);
  TThemedTabControl* tabs = Tabs(tree, 300, 200, 2, 80);
  TFramePanel* a = CreateFramePanel(tabs->GetPage(0)->CreateChildFrame(), nullptr);
  a->SetBounds(TRect{0, 0, 150, 60});
  TFramePanel* b = CreateFramePanel(tabs->CommonPage()->CreateChildFrame(), nullptr);
  b->SetBounds(TRect{10, 10, 120, 100});
  // The far edges of the contents count, over the page and the common page together: the width
  // comes from a's right edge at 150, the height from b's bottom edge at 100.
  tabs->SetAutoSize(kTabAutoWidth | kTabAutoHeight);
  // Page rectangle: 6 at the sides and bottom, 26 at the top.
  EXPECT_EQ(tabs->Width(), 150 + 12);
  EXPECT_EQ(tabs->Height(), 100 + 32);
  a->SetSize(20, 5);
  b->SetSize(5, 5);
  // The shrunken contents would need only 20 + 12 across and 15 + 32 down, so the size stops at a
  // lower limit of 50 both ways.
  EXPECT_EQ(tabs->Width(), 50);
  EXPECT_EQ(tabs->Height(), 50);
}

TEST_F(ThemedTabControl, HeldArrowStepsOnRefreshTicksAfterTheRepeatInterval) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 300, 150, 8, 80);
  TThemedTabArrow* right = tabs->Arrows[0];
  ASSERT_TRUE(right->Shown);
  const TRect r = Bounds(right);
  Mouse(tree, kMouseMove, r.Left + 2, r.Top + 2);
  Mouse(tree, kMouseDown, r.Left + 2, r.Top + 2, kButtonLeft);
  ASSERT_TRUE(right->Repeating);
  const int32_t first = tabs->ScrollOffset;
  EXPECT_EQ(first, 0);  // a press alone does not step
  struct Step {
    uint64_t Advance;
    bool Steps;
  };
  // The repeat interval is 120: 100 is too early and 20 more completes it. Counting then starts
  // again from that step, so 119 is still too early and 1 more steps.
  const Step steps[] = {{100, false}, {20, true}, {119, false}, {1, true}};
  for (const Step& s : steps) {
    const int32_t before = tabs->ScrollOffset;
    // Moving the clock does nothing by itself; the arrow compares times only when its tick runs.
    clock.Advance(s.Advance);
    right->RefreshTick();
    EXPECT_EQ(tabs->ScrollOffset != before, s.Steps) << s.Advance;
  }
  Mouse(tree, kMouseUp, r.Left + 2, r.Top + 2, kButtonLeft);
  EXPECT_FALSE(right->Repeating);
  // The release over the arrow is a click: one more step.
  EXPECT_GT(tabs->ScrollOffset, 0);
}

TEST_F(ThemedTabControl, FreedPagesLeaveTheRow) {
  TStandaloneTree tree(400, 200);
  TThemedTabControl* tabs = Tabs(tree, 300, 150, 3, 80);
  tabs->SetActivePage(tabs->GetPage(1));
  tabs->GetPage(1)->Free();
  EXPECT_EQ(tabs->PageCount(), 2);
  // Freeing the active page selects no neighbour. The former third page becomes index 1 and its
  // tab closes up from 160 to 80, with the edge states worked out again for two tabs.
  EXPECT_EQ(tabs->ActivePage(), nullptr);
  EXPECT_EQ(Bounds(Button(tabs, 1)).Left, 80);
  EXPECT_EQ(EdgeStates(tabs), (std::vector<int>{kEdgeFirstTouching, kEdgeLast}));
}

}  // namespace
}  // namespace slm
