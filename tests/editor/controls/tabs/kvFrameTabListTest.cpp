/*
 * Builds tab lists, most of them from short layout strings, and checks which item is active, where
 * the items lie, how they react to the mouse and what they paint. SetFocusedChild, a mouse press,
 * a focus move or the removal of the active tab can each change the active one. The layout then
 * follows: at 100 % a tab is 34 pixels high, the active one 35, and it covers the top row of the
 * item below. A shadow layer with the active tab's bounds stays last among the children and draws
 * the part of the frame that reaches over the next item.
 */
#include "editor/controls/tabs/kvFrameTabList.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// The tab pictures are shared by all lists, so they are installed once the toolkit is up and
// released before it goes down.
class TabListTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    InstallFrameTabPictures();
  }
  void TearDown() override {
    FinalizeFrameTabPictures();
    NativeToolkitTest::TearDown();
  }
};

// A vertical list of width 200 from a layout: 't' tab, 'd' divider, 'h' hidden tab.
TFrameTabList* BuildTabColumn(test::TStandaloneTree& tree, const std::string& layout) {
  TFrameTabList* list = CreateFrameTabList(tree.Root->CreateChildFrame());
  list->SetOrientation(true);
  // Only the width matters here: a vertical list works out its height from its items.
  list->SetSize(200, 0);
  for (char kind : layout) {
    const int32_t at = list->GetTabCount();
    if (kind == 'd') {
      list->InsertDivider(at);
    } else {
      // The caption holds the item's index as a single digit, so a layout should stay within ten
      // items. Dividers count too: the tab in "dt" is "Page 1".
      TFrameTab* tab = list->InsertTab(at, u"Page " + std::u16string(1, char16_t(u'0' + at)));
      if (kind == 'h') tab->SetVisible(false);
    }
  }
  return list;
}

// A column fresh from BuildTabColumn has no active tab and gives -1, the value the tables use for
// none.
int32_t ActiveTabIndex(TFrameTabList* list) {
  TFrameTab* active = list->GetActiveTab();
  return active ? active->GetIndex() : -1;
}

TEST_F(TabListTest, BuiltInPicturesDecodeWithTheirSizes) {
  struct Case {
    const char16_t* name;
    TTabPicture picture;
    int32_t width, height;
  };
  const Case cases[] = {
      {u"RES:TABINACTIVE.png", kTabPictureInactive, 40, 23},
      {u"RES:TABINACTIVEHOT.png", kTabPictureInactiveHot, 40, 23},
      {u"RES:TABACTIVEHOT.png", kTabPictureActiveHot, 14, 30},
      {u"RES:TABACTIVE.png", kTabPictureActiveFrame, 14, 30},
  };
  for (const Case& c : cases) {
    // Narrows the name one character at a time, which is enough because the names are plain ASCII.
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    EXPECT_TRUE(HaveFrameTabPicture(c.picture));
    auto image = TRef<TImage>::Adopt(LoadImageFile(c.name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
  }
  // TearDown makes the same call again, so releasing the pictures twice has to be harmless.
  FinalizeFrameTabPictures();
  EXPECT_FALSE(HaveFrameTabPicture(kTabPictureInactive));
  EXPECT_FALSE(HaveFrameTabPicture(kTabPictureActiveFrame));
}

// The role goes to the next visible tab after the removed one, or else to one before it. The index
// expected is the one after the removal: "ttdt" without item 1 is "tdt", where 1 is the divider
// and 2 the tab that takes over. In "ttdd" nothing selectable follows, so item 0 gets it. An index
// outside the list returns false and changes nothing.
TEST_F(TabListTest, RemovingATabMovesTheActiveRoleToTheNextSelectableOne) {
  struct Case {
    const char* row;
    std::string layout;
    int32_t active;
    int32_t removed;
    bool result;
    int32_t activeAfter;  // index after the removal, -1 none
    int32_t countAfter;
  };
  const Case cases[] = {
      {"active in the middle: the next one", "tttt", 1, 1, true, 1, 3},
      {"active last: the one before", "tttt", 3, 3, true, 2, 3},
      {"a divider after it is skipped", "ttdt", 1, 1, true, 2, 3},
      {"a hidden tab after it is skipped", "tthtt", 1, 1, true, 2, 4},
      {"only dividers after: the one before", "ttdd", 1, 1, true, 0, 3},
      {"another tab: the active one stays", "tttt", 2, 0, true, 1, 3},
      {"the only tab: none active", "t", 0, 0, true, -1, 0},
      {"a divider", "dtt", 1, 0, true, 0, 2},
      {"past the end", "ttt", 1, 3, false, 1, 3},
      {"negative", "ttt", 1, -1, false, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    test::TStandaloneTree tree(300, 400);
    TFrameTabList* list = BuildTabColumn(tree, c.layout);
    list->SetFocusedChild(list->GetTab(c.active));
    ASSERT_EQ(ActiveTabIndex(list), c.active);
    EXPECT_EQ(list->RemoveTab(c.removed), c.result);
    EXPECT_EQ(list->GetTabCount(), c.countAfter);
    EXPECT_EQ(ActiveTabIndex(list), c.activeAfter);
    if (c.activeAfter >= 0) {
      EXPECT_EQ(list->GetTab(c.activeAfter)->State(), kTabActive);
    }
    // The column closes up: every item starts where the one above ends (one pixel up under the
    // active tab).
    int32_t y = 0;
    // Hidden items are counted with their height as well. Three tabs with item 1 active start at
    // 0, 34 and 34 + 35 - 1 = 68.
    for (int32_t i = 0; i < list->GetTabCount(); ++i) {
      TFrameTab* item = list->GetTab(i);
      EXPECT_EQ(test::BoundsOf(item).Top, y) << "item " << i;
      y += item->Height() - (item == list->GetActiveTab() ? 1 : 0);
    }
    // Carries out deferred deletions while the tree still exists.
    FreeDeferredControls();
  }
}

// Without an active tab a forward move starts looking at index 1, as if item 0 were active: "tttt"
// lands on 1, and a lone "t" is reached only by wrapping. A backward move then finds nothing and
// needs the wrap to reach the last tab. When only dividers exist, even a wrapping move returns
// false and leaves no tab active.
TEST_F(TabListTest, FocusMovesSkipDividersAndHiddenTabsAndWrapOnlyWhenAsked) {
  struct Case {
    const char* row;
    std::string layout;
    int32_t active;  // -1 none
    bool forward;
    bool wrap;
    bool result;
    int32_t activeAfter;
  };
  const Case cases[] = {
      {"next", "dttt", 1, true, false, true, 2},
      {"next skips a hidden tab and a divider", "dthdt", 1, true, false, true, 4},
      {"next on the last tab keeps it", "dttt", 3, true, false, false, 3},
      {"next on the last tab wraps to the first selectable", "dttt", 3, true, true, true, 1},
      {"next without an active tab never takes index 0", "tttt", -1, true, false, true, 1},
      {"next without an active tab wraps to index 0 when nothing follows", "t", -1, true, true, true, 0},
      {"previous", "tttt", 2, false, false, true, 1},
      {"previous skips a divider and a hidden tab", "tdhtt", 3, false, false, true, 0},
      {"previous on the first selectable keeps it", "dttt", 1, false, false, false, 1},
      {"previous wraps to the last selectable", "dttth", 1, false, true, true, 3},
      {"previous without an active tab selects nothing", "tttt", -1, false, false, false, -1},
      {"previous without an active tab wraps to the last", "tttt", -1, false, true, true, 3},
      {"nothing selectable", "dd", -1, true, true, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    test::TStandaloneTree tree(300, 400);
    TFrameTabList* list = BuildTabColumn(tree, c.layout);
    if (c.active >= 0) list->SetFocusedChild(list->GetTab(c.active));
    EXPECT_EQ(c.forward ? list->FocusNextTab(c.wrap) : list->FocusPreviousTab(c.wrap), c.result);
    EXPECT_EQ(ActiveTabIndex(list), c.activeAfter);
    FreeDeferredControls();
  }
}

// With no active tab the tops are 0, 5, 39 and 73. Tab 2 then grows to cover rows 39 to 73 while
// the next item stays at 73, so both claim row 73. The next item's clip begins at its own row 1,
// which leaves the shared row to the active tab.
TEST_F(TabListTest, ActiveTabIsOnePixelTallerAndHidesTheTopRowOfTheNextItem) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "dttt");
  const int32_t divider = list->GetTab(0)->Height();
  EXPECT_EQ(divider, 5);
  EXPECT_EQ(list->Height(), divider + 3 * 34);

  list->SetFocusedChild(list->GetTab(2));
  TFrameTab* active = list->GetTab(2);
  TFrameTab* next = list->GetTab(3);
  EXPECT_EQ(active->Height(), 35);
  EXPECT_EQ(test::BoundsOf(active), (TRect{0, divider + 34, 200, divider + 69}));
  EXPECT_EQ(test::BoundsOf(next).Top, divider + 68);
  EXPECT_TRUE(next->Frame()->Clipped());
  EXPECT_EQ(next->Frame()->ClipRect(), (TRect{0, 1, 200, 35}));
  EXPECT_FALSE(list->GetTab(1)->Frame()->Clipped());
  // The list adds up the full item heights, 5 + 34 + 35 + 34 = 108, without taking off the shared
  // row; the last item ends at 107.
  EXPECT_EQ(list->Height(), divider + 3 * 34 + 1);
  ASSERT_NE(list->ShadowLayer(), nullptr);
  EXPECT_EQ(test::BoundsOf(list->ShadowLayer()), test::BoundsOf(active));

  // Moving on gives the size back and the clip to the item below the new tab.
  list->SetFocusedChild(list->GetTab(1));
  EXPECT_EQ(active->Height(), 34);
  EXPECT_EQ(list->GetTab(1)->Height(), 35);
  // A clip left behind on the old neighbour would keep its top row from being painted.
  EXPECT_FALSE(next->Frame()->Clipped());
  EXPECT_TRUE(active->Frame()->Clipped());
  EXPECT_EQ(test::BoundsOf(next).Top, divider + 34 + 34);
  EXPECT_EQ(test::BoundsOf(list->ShadowLayer()), test::BoundsOf(list->GetTab(1)));
  EXPECT_EQ(active->State(), 0);
}

// The last child lies on top. A new tab or divider has to end up below the layer whatever its
// index, or it would cover the part of the frame that the layer draws.
TEST_F(TabListTest, ShadowLayerIsTopmostAndLetsTheMouseThrough) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "tt");
  list->InsertTab(0, u"First");
  EXPECT_EQ(list->LastChild(), list->ShadowLayer());
  list->InsertDivider(1);
  EXPECT_EQ(list->LastChild(), list->ShadowLayer());
  int32_t hit = 0;
  TPoint local;
  list->SetFocusedChild(list->GetTab(0));
  // The layer has the same bounds as the active tab 0, so it would be the answer here if it took
  // part in the search.
  EXPECT_EQ(list->ControlAt(20, 10, hit, local), list->GetTab(0));
}

// A new list is horizontal. The caller gives its height of 40, which the items take over, and the
// width grows from 0 to the sum of their preferred widths. Turned into a column, the list keeps
// its width and hands that to the items instead.
TEST_F(TabListTest, HorizontalListPlacesItemsSideBySideAtTheirPreferredWidths) {
  test::TStandaloneTree tree(600, 100);
  TFrameTabList* list = CreateFrameTabList(tree.Root->CreateChildFrame());
  list->SetSize(0, 40);
  TFrameTab* a = list->InsertTab(0, u"Short");
  TFrameTab* b = list->InsertTab(1, u"A longer caption");
  EXPECT_EQ(test::BoundsOf(a), (TRect{0, 0, a->GetPreferredWidth(), 40}));
  EXPECT_EQ(test::BoundsOf(b), (TRect{a->Width(), 0, a->Width() + b->GetPreferredWidth(), 40}));
  EXPECT_EQ(list->Width(), a->Width() + b->Width());
  EXPECT_GT(b->Width(), a->Width());
  // Turning it makes a column of the list's width.
  list->SetOrientation(true);
  EXPECT_EQ(test::BoundsOf(b).Left, 0);
  EXPECT_EQ(test::BoundsOf(b).Top, a->Height());
  EXPECT_EQ(b->Width(), list->Width());
}

// Without items the height falls back to 34, that of one inactive tab, and the queries and moves
// answer null or false.
TEST_F(TabListTest, EmptyListLaysOutToTheMinimumSize) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = CreateFrameTabList(tree.Root->CreateChildFrame());
  list->SetOrientation(true);
  list->SetSize(120, 0);
  list->Relayout();
  EXPECT_EQ(list->Height(), 34);
  EXPECT_EQ(list->GetTabCount(), 0);
  EXPECT_EQ(list->GetTab(0), nullptr);
  EXPECT_EQ(list->GetActiveTab(), nullptr);
  EXPECT_FALSE(list->RemoveTab(0));
  EXPECT_FALSE(list->FocusNextTab(true));
  EXPECT_FALSE(list->GetTabStop());
}

// Bold text is wider, but the tab's preferred width must not follow it, or the items after it in a
// horizontal list would shift whenever the active tab changes.
TEST_F(TabListTest, ActiveTabTurnsBoldWithoutChangingItsPreferredSize) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "tt");
  TFrameTab* tab = list->GetTab(1);
  tab->SetCaption(u"Appearance and sound");
  const int32_t width = tab->GetPreferredWidth();
  const int32_t height = tab->GetPreferredHeight(200);
  TFrameCaption* caption = tab->Caption();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->Font.Style & kFontBold, 0);
  const int32_t plainText = caption->GetPreferredWidth();
  const int32_t captionTop = test::BoundsOf(caption).Top;
  EXPECT_EQ(test::BoundsOf(caption).Left, 16);
  // The caption keeps 16 pixels free on its left and 8 on its right, so it is 176 wide here.
  EXPECT_EQ(caption->Width(), 200 - 16 - 8);

  list->SetFocusedChild(tab);
  EXPECT_NE(caption->Font.Style & kFontBold, 0);
  EXPECT_EQ(caption->Font.Style & kFontItalic, 0);
  EXPECT_GT(caption->GetPreferredWidth(), plainText);
  EXPECT_EQ(tab->GetPreferredWidth(), width);
  EXPECT_EQ(tab->GetPreferredHeight(200), height);
  // One pixel higher in a tab one pixel taller: the caption's top moves up by one or stays.
  EXPECT_EQ(test::BoundsOf(caption).Top, (tab->Height() - caption->Height()) / 2);
  EXPECT_LE(test::BoundsOf(caption).Top, captionTop);

  list->SetFocusedChild(list->GetTab(0));
  EXPECT_EQ(caption->Font.Style & kFontBold, 0);
  EXPECT_EQ(tab->GetPreferredWidth(), width);
}

// A mouse record at a point of the tab, with the buttons held and the capture flag.
TRef<TMouseData> TabMouseAt(TFrameTab* tab, uint8_t kind, int32_t button, uint8_t held, int32_t x, int32_t y,
                         bool captured = false) {
  // x and y are in the tab's coordinates and may lie outside it. The tests pass the record
  // straight to the tab, so the tree's search for the control under the mouse plays no part.
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kind;
  m->Button = button;
  m->Shift = held;
  m->Captured = captured;
  tab->ClientToScreen(x, y, m->ScreenPt);
  return m;
}

// The steps act on one tab and each starts from the state the last one left, so their order
// matters. A press sets exactly kTabActive and so drops the hover bit, and captured moves do not
// bring it back. A release does, if it is inside the tab and the left button is no longer held.
// The points at y = 80 and 90 are outside, as the tab is at most 35 high.
TEST_F(TabListTest, MouseSetsHoverAndActiveStates) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "tdt");
  TFrameTab* tab = list->GetTab(2);
  TFrameTab* other = list->GetTab(0);
  struct Step {
    const char* row;
    uint8_t kind;
    int32_t button;
    uint8_t held;
    int32_t x, y;
    bool captured;
    uint8_t state;
  };
  const Step steps[] = {
      {"move in", kMouseMove, 0, 0, 20, 10, false, kTabHover},
      {"move out", kMouseMove, 0, 0, 20, 80, false, 0},
      {"move in again", kMouseMove, 0, 0, 20, 10, false, kTabHover},
      {"left press: exactly active", kMouseDown, kButtonLeft, ssLeft, 20, 10, false, kTabActive},
      {"moves under capture change nothing", kMouseMove, 0, ssLeft, 20, 10, true, kTabActive},
      {"release inside: hover again", kMouseUp, kButtonLeft, 0, 20, 10, true, kTabActive | kTabHover},
      {"release outside: no hover", kMouseUp, kButtonLeft, 0, 20, 90, false, kTabActive},
      {"release with left still held", kMouseUp, kButtonRight, ssLeft, 20, 10, false, kTabActive},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    auto m = TabMouseAt(tab, s.kind, s.button, s.held, s.x, s.y, s.captured);
    tab->MouseEvent(m.Get());
    EXPECT_EQ(tab->State(), s.state);
  }
  tab->MouseEvent(TabMouseAt(tab, kMouseMove, 0, 0, 20, 10).Get());
  EXPECT_EQ(tab->State(), kTabActive | kTabHover);
  tab->MouseLeave();
  EXPECT_EQ(tab->State(), kTabActive);
  // A right press also activates; the tab that lost the role is cleared entirely.
  tab->MouseEvent(TabMouseAt(tab, kMouseMove, 0, 0, 20, 10).Get());
  other->MouseEvent(TabMouseAt(other, kMouseDown, kButtonRight, ssRight, 20, 10).Get());
  EXPECT_EQ(list->GetActiveTab(), other);
  EXPECT_EQ(other->State(), kTabActive);
  EXPECT_EQ(tab->State(), 0);
  // A divider is never hover nor active.
  TFrameTab* divider = list->GetTab(1);
  // The point (5, 2) is inside the 5-pixel divider, so the press is ignored because of what the
  // item is, not because it misses.
  divider->MouseEvent(TabMouseAt(divider, kMouseDown, kButtonLeft, ssLeft, 5, 2).Get());
  EXPECT_EQ(divider->State(), 0);
  EXPECT_EQ(list->GetActiveTab(), other);
}

// Without a caption the height is the design height times the scale, truncated and at least 1: 5 *
// 1.5 = 7.5 gives 7, while 0 and -4 give 1. With one, the caption's preferred height plus 10 times
// the scale counts instead, which adds 15 at 150 %.
TEST_F(TabListTest, DividerHeightFollowsItsDesignHeightOrCaption) {
  struct Case {
    const char* row;
    double scale;
    int32_t designHeight;
    const char16_t* caption;
    // The caption decides which of the two values is compared, so the -1 here and the 0 in height
    // are placeholders that are not read.
    int32_t extra;      // expected height beyond the caption's preferred height (-1: none)
    int32_t height;     // expected height without caption
  };
  const Case cases[] = {
      {"default", 1.0, 5, u"", -1, 5},
      {"zero counts as one", 1.0, 0, u"", -1, 1},
      {"one", 1.0, 1, u"", -1, 1},
      {"negative counts as one", 1.0, -4, u"", -1, 1},
      {"two", 1.0, 2, u"", -1, 2},
      {"scaled and truncated", 1.5, 5, u"", -1, 7},
      {"zero at 150 %", 1.5, 0, u"", -1, 1},
      {"a caption: its height plus 10", 1.0, 5, u"Section", 10, 0},
      {"a caption at 150 %: plus 15", 1.5, 5, u"Section", 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // The styles are global, so the old scale is put back for the tests that follow. The inner
    // block destroys the tree before that happens.
    const double scale = GlobalDefaultStyles()->ScaleX;
    GlobalDefaultStyles()->ScaleX = c.scale;
    {
      test::TStandaloneTree tree(300, 400);
      TFrameTabList* list = BuildTabColumn(tree, "tt");
      TFrameTabDivider* divider = list->InsertDivider(1);
      divider->SetHeight(c.designHeight);
      if (*c.caption) {
        divider->SetCaption(c.caption);
        // Set again because the height is now made from the caption.
        divider->SetHeight(c.designHeight);
        EXPECT_EQ(divider->Height(), divider->Caption()->GetPreferredHeight(divider->Width()) + c.extra);
        // The two offsets are truncated together: 16 + 10 = 26 at 100 % and 24 + 15 = 39 at 150 %.
        EXPECT_EQ(test::BoundsOf(divider->Caption()).Left, static_cast<int32_t>(16 * c.scale + 10 * c.scale));
      } else {
        EXPECT_EQ(divider->Height(), c.height);
      }
      list->Relayout();
      EXPECT_EQ(test::BoundsOf(list->GetTab(2)).Top, list->GetTab(0)->Height() + divider->Height());
    }
    GlobalDefaultStyles()->ScaleX = scale;
  }
}

TArgbColor TabPixel(test::TStandaloneTree& tree, int32_t x, int32_t y) {
  // Paints what has become invalid, so that the pixel read shows the latest change of state.
  tree.Frame->BuildInvalidRegion();
  return tree.Surface()->PixelAt(x, y) | 0xFF000000;
}

TEST_F(TabListTest, PaintsPicturesByStateAndTheActiveFrameOverTheNextItem) {
  test::TStandaloneTree tree(300, 400);
  test::AddPanel(tree.Root, TRect{0, 0, 300, 400}, 0xFFFFFFFF);
  TFrameTabList* list = BuildTabColumn(tree, "ttt");
  TFrameTab* first = list->GetTab(0);
  TFrameTab* active = list->GetTab(1);
  // Inactive: the flat body, grey lines at top and bottom once faded in.
  EXPECT_EQ(TabPixel(tree, 100, 17), 0xFFEAEEF3u);
  EXPECT_EQ(TabPixel(tree, 100, 0), 0xFFC6C9CEu);
  // Under the mouse: the body darkens towards the bottom.
  first->MouseEvent(TabMouseAt(first, kMouseMove, 0, 0, 20, 10).Get());
  EXPECT_NE(TabPixel(tree, 100, 30), 0xFFEAEEF3u);
  EXPECT_LT(TabPixel(tree, 100, 30) & 0xFF, TabPixel(tree, 100, 3) & 0xFF);

  list->SetFocusedChild(active);
  const TRect r = test::BoundsOf(active);
  EXPECT_EQ(TabPixel(tree, 100, r.Top + 17), active->ActiveColor() | 0xFF000000);
  // The frame's left line and its top; the right side stays open.
  EXPECT_EQ(TabPixel(tree, 0, r.Top + 17), 0xFFC6C9CEu);
  EXPECT_EQ(TabPixel(tree, 100, r.Top), 0xFFC6C9CEu);
  // Column 199 is the tab's last one and shows its own colour, whereas column 0 holds the frame's
  // line.
  EXPECT_EQ(TabPixel(tree, 199, r.Top + 17), active->ActiveColor() | 0xFF000000);
  // The frame's bottom line lies below the tab, drawn by the shadow layer over the next item.
  ASSERT_NE(active->Picture(kTabPictureActiveFrame), nullptr);
  // The frame is 35 + 3 = 38 rows high. From the tab's top at 34 it reaches row 71, so its bottom
  // line at row 70 falls inside the third item, and row 73 is past the frame and shows that item's
  // plain body.
  EXPECT_EQ(active->Picture(kTabPictureActiveFrame)->Height(), active->Height() + 3);
  EXPECT_EQ(TabPixel(tree, 100, r.Bottom + 1), 0xFFC6C9CEu);
  EXPECT_EQ(TabPixel(tree, 100, r.Bottom + 4), 0xFFEAEEF3u);
}

// The caption "-" turns a divider into a line; without a caption SeparatorRect is empty. The line
// keeps 10 pixels free at both ends of the 200, and its right bound is exclusive: column 189 is
// painted, column 190 is not.
TEST_F(TabListTest, SeparatorDividerDrawsItsLine) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "t");
  TFrameTabDivider* plain = list->InsertDivider(1);
  EXPECT_TRUE(IsEmptyRect(plain->SeparatorRect()));
  TFrameTabDivider* divider = list->InsertDivider(2);
  divider->SetCaption(u"-");
  divider->SetHeight(5);
  const TRect line = divider->SeparatorRect();
  EXPECT_EQ(line, (TRect{10, (divider->Height() + 1) / 2, 190, (divider->Height() + 1) / 2 + 1}));
  const TRect r = test::BoundsOf(divider);
  EXPECT_EQ(TabPixel(tree, 10, r.Top + line.Top), 0xFFD5DFE5u);
  EXPECT_EQ(TabPixel(tree, 189, r.Top + line.Top), 0xFFD5DFE5u);
  EXPECT_NE(TabPixel(tree, 9, r.Top + line.Top), 0xFFD5DFE5u);
  EXPECT_NE(TabPixel(tree, 190, r.Top + line.Top), 0xFFD5DFE5u);
}

TEST_F(TabListTest, OnlyNewTabsFireChangeAndForeignTabsHaveNoIndex) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "t");
  auto* changes = New<test::TEventRecorder>();
  // Followed after the column was built, so its first tab is not counted. The items then become
  // First, Page 0; a divider goes in front of them, Last lands at index 3, and the second divider
  // takes index 0.
  changes->Follow(list, {kCtlChange});
  TFrameTab* tab = list->InsertTab(0, u"First");
  EXPECT_EQ(changes->Codes.size(), 1u);
  list->InsertDivider(0);
  EXPECT_EQ(changes->Codes.size(), 1u);
  EXPECT_EQ(tab->GetIndex(), 1);
  // Insertion indexes outside the list go to its ends.
  EXPECT_EQ(list->InsertTab(99, u"Last")->GetIndex(), 3);
  EXPECT_EQ(list->InsertDivider(-5)->GetIndex(), 0);
  test::TStandaloneTree other(300, 400);
  TFrameTabList* foreign = BuildTabColumn(other, "tt");
  EXPECT_EQ(list->IndexOfTab(foreign->GetTab(1)), -1);
  EXPECT_EQ(list->GetTab(-1), nullptr);
  EXPECT_EQ(list->GetTab(list->GetTabCount()), nullptr);
  // A tab made without a list has no position to report, so its index is -1 as well.
  auto* alone = New<TFrameTab>(tree.Root->CreateChildFrame(), nullptr);
  EXPECT_EQ(alone->GetIndex(), -1);
  changes->Free();
}

// Free goes past RemoveTab, so the list has to drop the item by itself and close the gap;
// otherwise it would keep a pointer to a deleted tab. The last tab ends up below two items of 34,
// at 68.
TEST_F(TabListTest, ATabFreedByTheTreeLeavesTheList) {
  test::TStandaloneTree tree(300, 400);
  TFrameTabList* list = BuildTabColumn(tree, "tttt");
  list->SetFocusedChild(list->GetTab(3));
  TFrameTab* last = list->GetTab(3);
  list->GetTab(1)->Free();
  EXPECT_EQ(list->GetTabCount(), 3);
  EXPECT_EQ(last->GetIndex(), 2);
  EXPECT_EQ(test::BoundsOf(last).Top, 68);
  // The shadow layer too: the next insertion makes a new one without touching the old.
  list->ShadowLayer()->Free();
  EXPECT_EQ(list->ShadowLayer(), nullptr);
  list->InsertTab(0, u"New");
  ASSERT_NE(list->ShadowLayer(), nullptr);
  EXPECT_EQ(list->LastChild(), list->ShadowLayer());
  last->Free();
  EXPECT_EQ(list->GetTabCount(), 3);
  // Unlike RemoveTab, freeing the active tab hands the role to no other tab, although three are
  // left.
  EXPECT_EQ(list->GetActiveTab(), nullptr);
}

}  // namespace
}  // namespace slm
