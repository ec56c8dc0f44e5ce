/*
 * Exercises the item list through its public calls and simulated input: index upkeep, stacking,
 * update locking, focus, selection, events, tab stops, painting and theme fonts. A helper builds a
 * list from captions, the tests drive it through methods, keys or mouse messages, and the
 * selection is read back as index text such as "1,3". Focus, anchor and selection are linked:
 * moving the focus by a call normally changes the other two, so tests that need a special start
 * state set the focus first and the rest afterwards. Event recorders are attached after the list
 * is built, so that building it does not count.
 */
#include "toolkit/lists/kvFrameList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "imaging/text/kvTextElement.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

using test::Mouse;
using test::SendKey;
using test::TEventRecorder;
using test::TStandaloneTree;

namespace p = platform;
constexpr uint8_t kShift = kModifierShift, kCtrl = kModifierCtrl;

class FrameList : public test::ControlsTest {
 protected:
  // A list of 150 x 200 at (0, 0) of a root of 200 x 300; names are captions, "-" a divider.
  TFrameList* MakeList(TStandaloneTree& tree, const std::vector<std::u16string>& names) {
    TFrameList* list = CreateFrameList(tree.Root->Frame(), "list");
    list->SetSize(150, 200);
    for (const auto& n : names) {
      // With -1 as its second argument the divider comes out 8 pixels high, as the stacking test
      // works out.
      if (n == u"-") list->InsertDivider(list->Count(), -1);
      else list->AddItem(n);
    }
    return list;
  }
  // The indices of the selected items as text, e.g. "1,2".
  static std::string Selection(TFrameList* list) {
    std::string s;
    // Walks the items by index, so the text is in list order whatever order they were selected in;
    // an empty result means that nothing is selected.
    for (int32_t i = 0; i < list->Count(); ++i)
      if (list->GetItem(i)->Selected) s += (s.empty() ? "" : ",") + std::to_string(i);
    return s;
  }
  // A point in the middle of an item, in the root's coordinates.
  static TPoint Centre(TFrameListItem* item) {
    TPoint p;
    item->ClientToScreen(item->Width() / 2, item->Height() / 2, p);
    return p;
  }
};

TEST_F(FrameList, InsertsKeepIndicesAndFrameOrder) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"c"});
  // Valid positions run from 0 to Count. With 4 items, position 4 would append, while 5 and -1
  // return null and leave the list as it was.
  EXPECT_NE(list->InsertItem(1, u"b"), nullptr);
  EXPECT_NE(list->InsertItem(3, u"d"), nullptr) << "at Count appends";
  EXPECT_EQ(list->InsertItem(5, u"x"), nullptr) << "beyond Count";
  EXPECT_EQ(list->InsertItem(-1, u"x"), nullptr);
  EXPECT_EQ(list->InsertDivider(6, 4), nullptr);
  ASSERT_EQ(list->Count(), 4);
  const char16_t* expected[] = {u"a", u"b", u"c", u"d"};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->GetItem(i)->Index, i);
    EXPECT_EQ(list->GetItem(i)->Caption()->Text, expected[i]);
    // Painting order follows list order.
    if (i > 0) {
      EXPECT_EQ(list->GetItem(i)->Frame()->PrevSibling(), list->GetItem(i - 1)->Frame());
    }
  }
  // The target index counts after the item has been taken out: a, b, c, d becomes b, c, a, d.
  list->MoveItem(list->GetItem(0), 2);
  EXPECT_EQ(list->GetItem(2)->Caption()->Text, u"a");
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list->GetItem(i)->Index, i);
  // An index of -1 takes the item off the list: d goes, and b, c, a remain. Freeing b next leaves
  // c in front, with its index moved down from 1 to 0.
  list->GetItem(3)->SetIndex(-1);
  EXPECT_EQ(list->Count(), 3);
  list->GetItem(0)->Free();
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetItem(0)->Caption()->Text, u"c");
  EXPECT_EQ(list->GetItem(0)->Index, 0);
}

TEST_F(FrameList, StacksVisibleItemsAtTheListWidth) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"one", u"two", u"-", u"three"});
  TTextFontMetrics metrics;
  tree.Frame->GetFontMetrics(list->GetItem(0)->Caption()->Font, metrics);
  // A row is the font's height with 3 pixels above and below the caption; a divider is 8 pixels
  // high. With a font height of 13 the tops are 0, 19, 38 and 46, and the content ends at 65.
  const int32_t row = metrics.Height + 3 + 3;
  const int32_t divider = 3 + 3 + 2;
  const int32_t tops[] = {0, row, 2 * row, 2 * row + divider};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TRect r;
    list->GetItem(i)->GetBoundsRect(r);
    EXPECT_EQ(r.Top, tops[i]);
    EXPECT_EQ(r.Right - r.Left, 150);
  }
  EXPECT_EQ(list->ContentHeight, 3 * row + divider);
  EXPECT_EQ(list->GetPreferredHeight(150), 3 * row + divider);
  TRect caption;
  list->GetItem(0)->Caption()->GetBoundsRect(caption);
  EXPECT_EQ(caption.Left, 6);
  EXPECT_EQ(caption.Top, 3);
  EXPECT_EQ(caption.Right, 150 - 6);
  // Laying out again closes the gap: the divider moves up to where "two" was, directly below the
  // first row.
  list->GetItem(1)->SetVisible(false);
  list->LayoutItems();
  EXPECT_EQ(list->ContentHeight, 2 * row + divider);
  TRect third;
  list->GetItem(2)->GetBoundsRect(third);
  EXPECT_EQ(third.Top, row);
  EXPECT_EQ(list->GetPreferredWidth(), list->GetItem(3)->Caption()->GetPreferredWidth() + 12) << "the widest caption";
}

TEST_F(FrameList, NestedUpdatesFireOneChange) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a"});
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(list, {kCtlChange});
  list->BeginUpdate();
  // Locks count: the inner EndUpdate fires nothing, and the outer one fires a single change for
  // both new items.
  list->BeginUpdate();
  list->AddItem(u"b");
  list->AddItem(u"c");
  list->EndUpdate();
  EXPECT_TRUE(rec->Codes.empty());
  list->EndUpdate();
  EXPECT_EQ(rec->Codes.size(), 1u);
  EXPECT_EQ(list->GetItem(2)->Index, 2);
  EXPECT_THROW(list->EndUpdate(), EAbort);
  // A resize while locked relayouts at the end without a change when the height stays.
  rec->Codes.clear();
  list->BeginUpdate();
  list->SetSize(120, 200);
  // While the lock is held the item keeps its old width of 150; the layout that follows the
  // release gives it 120.
  EXPECT_EQ(list->GetItem(0)->Width(), 150);
  list->EndUpdate();
  EXPECT_EQ(list->GetItem(0)->Width(), 120);
  EXPECT_TRUE(rec->Codes.empty());
}

TEST_F(FrameList, CreationNeedsAThemeAndItemsAList) {
  TStandaloneTree tree(200, 300);
  EXPECT_THROW(New<TFrameList>(tree.Root->CreateChildFrame(), nullptr), EAbort);
  EXPECT_THROW(New<TFrameListItem>(nullptr, 0), EAbort);
  TFrameList* list = MakeList(tree, {u"a"});
  // This item belongs to a second list. Moving it here has to throw, since its index means nothing
  // in this list.
  auto* stranger = New<TFrameListItem>(MakeList(tree, {}), -1);
  EXPECT_THROW(list->MoveItem(stranger, 0), EAbort);
}

TEST_F(FrameList, KeysMoveFocusAndSelectionByTheTable) {
  struct Case {
    const char* Name;
    bool Multi, Wrap;
    int32_t Focus, Anchor;
    std::vector<int32_t> PreSelected;
    uint16_t Key;
    uint8_t Mods;
    int32_t WantFocus;
    const char* WantSelection;
    // False means that the return value is not checked, not that the key must go unhandled.
    bool WantHandled;
  };
  // Items: 0 a, 1 b, 2 divider, 3 c, 4 d.
  const Case cases[] = {
      {"down", false, false, 0, 0, {0}, p::VK_DOWN, 0, 1, "1", true},
      {"down skips the divider", false, false, 1, 1, {1}, p::VK_DOWN, 0, 3, "3", true},
      {"up skips the divider", false, false, 3, 3, {3}, p::VK_UP, 0, 1, "1", true},
      {"down at the end stays", false, false, 4, 4, {4}, p::VK_DOWN, 0, 4, "4", true},
      {"down at the end wraps", false, true, 4, 4, {4}, p::VK_DOWN, 0, 0, "0", true},
      {"up at the start wraps", false, true, 0, 0, {0}, p::VK_UP, 0, 4, "4", true},
      {"home", false, false, 3, 3, {3}, p::VK_HOME, 0, 0, "0", true},
      {"end", false, false, 0, 0, {0}, p::VK_END, 0, 4, "4", true},
      {"left does nothing", false, false, 1, 1, {1}, p::VK_LEFT, 0, 1, "1", true},
      {"shift+down extends from the anchor", true, false, 0, 0, {0}, p::VK_DOWN, kShift, 1, "0,1", true},
      {"shift+end spans the divider", true, false, 1, 1, {1}, p::VK_END, kShift, 4, "1,3,4", true},
      {"ctrl+down keeps the selection", true, false, 0, 0, {0}, p::VK_DOWN, kCtrl, 1, "0", true},
      {"ctrl+space toggles", true, false, 3, 0, {0, 3}, p::VK_SPACE, kCtrl, 3, "0", false},
      {"shift+ctrl+down copies the anchor's state", true, false, 0, 0, {3}, p::VK_DOWN, kShift | kCtrl, 1, "3", true},
      {"shift in a single list selects plainly", false, false, 0, 0, {0}, p::VK_DOWN, kShift, 1, "1", true},
  };
  // Two rows to follow through: Shift+End with the anchor at 1 selects 1 to 4 without divider 2,
  // giving "1,3,4". With Shift+Ctrl+Down the anchor 0 is not selected, so item 1 takes that state
  // and stays unselected, while item 3 keeps its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStandaloneTree tree(200, 300);
    TFrameList* list = MakeList(tree, {u"a", u"b", u"-", u"c", u"d"});
    list->MultiSelect = c.Multi;
    list->WrapNavigation = c.Wrap;
    list->SetFocus();
    // The order matters: moving the focus can also select the item and move the anchor, so anchor
    // and selection are set after it.
    list->SetFocusedChild(list->GetItem(c.Focus));
    list->Anchor = list->GetItem(c.Anchor);
    list->DeselectAll();
    for (int32_t i : c.PreSelected) list->GetItem(i)->SetSelected(true);
    const bool handled = SendKey(tree.Root, kKeyRecordDown, c.Key, c.Mods);
    EXPECT_EQ(list->FocusedIndex(), c.WantFocus);
    EXPECT_EQ(Selection(list), c.WantSelection);
    if (c.WantHandled) {
      EXPECT_TRUE(handled);
    }
    // Whatever mode the modifiers called for, it has to be back to normal after the key, or later
    // focus changes would select by the wrong rule.
    EXPECT_EQ(list->SelectMode, kSelectNormal);
  }
}

TEST_F(FrameList, EnterClicksTheFocusedItem) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b"});
  list->SetFocus();
  list->SetFocusedChild(list->GetItem(1));
  TRef<TEventRecorder> rec = MakeRef<TEventRecorder>();
  rec->Follow(list->GetItem(1), {kCtlClick});
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordChar, 13));
  EXPECT_EQ(rec->Codes.size(), 1u);
}

TEST_F(FrameList, RemovingTheFocusedItemPassesTheFocusOn) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b", u"c", u"-"});
  list->SetFocusedChild(list->GetItem(2));
  // Just the divider follows c, and it cannot take the focus, so the search turns back to b.
  list->GetItem(2)->Free();
  EXPECT_EQ(list->FocusedIndex(), 1) << "no selectable item below: the previous one";
  EXPECT_EQ(Selection(list), "1");
  list->SetFocusedChild(list->GetItem(0));
  // Freeing a moves b from index 1 to 0, so the caption is checked as well as the index. The
  // anchor has to follow, or it would still point at the freed item.
  list->GetItem(0)->Free();
  EXPECT_EQ(list->FocusedIndex(), 0) << "the next one (was index 1)";
  EXPECT_EQ(list->FocusedItem()->Caption()->Text, u"b");
  EXPECT_EQ(list->Anchor, list->FocusedItem());
}

TEST_F(FrameList, ClickOnASelectedItemCollapsesOnRelease) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b", u"c"});
  list->MultiSelect = true;
  list->SetFocusedChild(list->GetItem(0));
  // Selected after the focus was moved, because moving the focus would reduce the selection to one
  // item.
  list->SelectAll();
  ASSERT_EQ(Selection(list), "0,1,2");
  const TPoint p = Centre(list->GetItem(1));
  Mouse(tree, kMouseDown, p.X, p.Y, kButtonLeft);
  EXPECT_EQ(Selection(list), "0,1,2") << "a press keeps a multiple selection for dragging";
  EXPECT_TRUE(list->Focused());
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonLeft);
  EXPECT_EQ(Selection(list), "1");
  EXPECT_EQ(list->FocusedIndex(), 1);
  // Clicking the focused item of a multiple selection also collapses it.
  list->SelectAll();
  Mouse(tree, kMouseDown, p.X, p.Y, kButtonLeft);
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonLeft);
  EXPECT_EQ(Selection(list), "1");
}

TEST_F(FrameList, ModifiedClicksFollowTheSelectModes) {
  struct Case {
    const char* Name;
    uint8_t Mods;
    int32_t Target;
    const char* WantSelection;
  };
  const Case cases[] = {
      {"plain", 0, 2, "2"},
      {"shift spans from the anchor", kShift, 3, "1,2,3"},
      {"ctrl adds", kCtrl, 3, "1,3"},
      {"ctrl on a selected item removes it", kCtrl, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStandaloneTree tree(200, 300);
    TFrameList* list = MakeList(tree, {u"a", u"b", u"c", u"d"});
    list->MultiSelect = true;
    // Leaves item 1 focused, selected and as the anchor. The expected texts build on that: Ctrl on
    // 3 gives "1,3", and Ctrl on 1 gives an empty selection.
    list->SetFocusedChild(list->GetItem(1));
    const TPoint p = Centre(list->GetItem(c.Target));
    tree.Frame->MouseInput(c.Mods, p.X, p.Y, kButtonLeft, kMouseDown);
    tree.Frame->MouseInput(c.Mods, p.X, p.Y, kButtonLeft, kMouseUp);
    EXPECT_EQ(Selection(list), c.WantSelection);
    EXPECT_EQ(list->FocusedIndex(), c.Target);
  }
}

TEST_F(FrameList, ClicksAndDoubleClicksFireTheirEvents) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b"});
  TRef<TEventRecorder> onItem = MakeRef<TEventRecorder>();
  TRef<TEventRecorder> onList = MakeRef<TEventRecorder>();
  onItem->Follow(list->GetItem(0), {kCtlClick, kCtlMouse});
  onList->Follow(list, {kCtlClick, kCtlFocusedChildChanged});
  const TPoint p = Centre(list->GetItem(0));
  Mouse(tree, kMouseDown, p.X, p.Y, kButtonLeft);
  Mouse(tree, kMouseUp, p.X, p.Y, kButtonLeft);
  // Press and release are reported as one mouse event each, and the click follows the release. The
  // list reports just the focus change: its own click event comes with the double click below.
  EXPECT_EQ(onItem->Codes, (std::vector<int32_t>{kCtlMouse, kCtlMouse, kCtlClick}));
  EXPECT_EQ(onList->Codes, (std::vector<int32_t>{kCtlFocusedChildChanged}));
  Mouse(tree, kMouseDouble, p.X, p.Y, kButtonLeft);
  EXPECT_EQ(onList->Codes.back(), kCtlClick);
  // A disabled item ignores the mouse altogether.
  list->GetItem(1)->SetEnabled(false);
  TRef<TEventRecorder> onDisabled = MakeRef<TEventRecorder>();
  onDisabled->Follow(list->GetItem(1), {kCtlMouse});
  const TPoint q = Centre(list->GetItem(1));
  Mouse(tree, kMouseDown, q.X, q.Y, kButtonLeft);
  EXPECT_TRUE(onDisabled->Codes.empty());
  EXPECT_EQ(list->FocusedIndex(), 0);
}

TEST_F(FrameList, HotTrackFocusFollowsThePointer) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b"});
  list->HotTrack = true;
  const TPoint p = Centre(list->GetItem(1));
  Mouse(tree, kMouseMove, p.X, p.Y);
  EXPECT_EQ(list->FocusedIndex(), 1);
  Mouse(tree, kMouseMove, 190, 290);
  EXPECT_EQ(list->FocusedIndex(), -1) << "leaving the focused item clears the focus";
}

TEST_F(FrameList, DeleteSelectedFreesEverySelectedItem) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b", u"c", u"d"});
  list->MultiSelect = true;
  list->SetFocusedChild(list->GetItem(3));
  list->GetItem(0)->SetSelected(true);
  list->GetItem(2)->SetSelected(true);
  // b gains focus and selection while the others are being freed. It was not selected at the
  // start, so it must survive: 3 items are freed, not 4.
  EXPECT_EQ(list->DeleteSelected(), 3);
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetItem(0)->Caption()->Text, u"b");
  EXPECT_EQ(list->FocusedIndex(), 0);
  EXPECT_EQ(Selection(list), "0") << "the item that took the focus is selected";
}

TEST_F(FrameList, TabStopPassesToTheFocusedItem) {
  TStandaloneTree tree(200, 300);
  TFrameList* list = MakeList(tree, {u"a", u"b"});
  // One tab stop stands for the whole list: the list itself while no item is focused, otherwise
  // the focused item. Turning it off at the list also turns it off at the item.
  EXPECT_TRUE(list->GetTabStop());
  list->SetFocusedChild(list->GetItem(0));
  EXPECT_FALSE(list->GetTabStop()) << "the focused item stands in for the list";
  EXPECT_TRUE(list->GetItem(0)->GetTabStop());
  list->SetFocusedChild(list->GetItem(1));
  EXPECT_FALSE(list->GetItem(0)->GetTabStop());
  EXPECT_TRUE(list->GetItem(1)->GetTabStop());
  list->SetTabStop(false);
  EXPECT_FALSE(list->GetItem(1)->GetTabStop());
}

TEST_F(FrameList, PaintsTheFocusedItemAndOnlyAnOpaqueBackground) {
  TStandaloneTree tree(200, 300);
  test::AddPanel(tree.Root, TRect{0, 0, 200, 300}, 0xFF102030u);
  TFrameList* list = MakeList(tree, {u"a", u"b"});
  TControlStyles* s = Styles();
  list->SetColor(0x00FFFFFFu);
  const TPoint below{100, 150};
  EXPECT_TRUE(test::NearColour(test::Painted(tree, below.X, below.Y), 0xFF102030u)) << "alpha 0 paints nothing";
  list->SetColor(0xFF00FF00u);
  EXPECT_TRUE(test::NearColour(test::Painted(tree, below.X, below.Y), 0xFF00FF00u));
  list->SetFocusedChild(list->GetItem(1));
  // x = 2 lies left of the caption, which starts at 6, so the probe reads the item's background
  // and not its text.
  const TPoint p{2, Centre(list->GetItem(1)).Y};
  EXPECT_TRUE(test::NearColour(test::Painted(tree, p.X, p.Y), s->LightColor | 0xFF000000u)) << "inactive list";
  list->SetFocus();
  EXPECT_TRUE(test::NearColour(test::Painted(tree, p.X, p.Y), s->HighlightColor | 0xFF000000u)) << "active list";
  list->NoThemePaint = true;
  // The flag is set directly, so the item is invalidated to get a new painting. Without the
  // theme's painting the list's green shows through.
  list->GetItem(1)->Invalidate();
  EXPECT_TRUE(test::NearColour(test::Painted(tree, p.X, p.Y), 0xFF00FF00u));
}

TEST_F(FrameList, ThemeFontsFollowTheItemState) {
  TStandaloneTree tree(200, 300);
  TListTheme* theme = GetListTheme(tree.Frame);
  EXPECT_EQ(theme, GetListTheme(tree.Frame)) << "one theme per styles";
  TControlStyles* s = Styles();
  EXPECT_EQ(theme->BorderColor, s->FrameColor);
  struct Case {
    const char* Name;
    bool Active, Enabled;
    uint8_t State;
    bool WantChanged;
    TRgbColor WantText;
  };
  // A colour that stands for an untouched font: reading it back means that nothing was written.
  const TRgbColor plain = MakeRGB24(1, 2, 3);
  const Case cases[] = {
      {"disabled", true, false, kItemFocused, true, Color32ToRGB24(s->ShadowColor)},
      {"focused, active", true, true, kItemFocused, true, s->SelectionFont.TextColor},
      {"focused, inactive", false, true, kItemFocused | kItemSelected, true, s->WindowFont.TextColor},
      {"selected only", true, true, kItemSelected, false, plain},
      {"plain", true, true, 0, false, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFontParams font;
    font.TextColor = plain;
    // The font is changed in place and the result says whether it was. Disabled wins over focused,
    // a focused item in an inactive list uses the window's text colour, and selection without
    // focus changes nothing.
    EXPECT_EQ(theme->GetItemFont(c.Active, c.Enabled, font, c.State), c.WantChanged);
    EXPECT_EQ(font.TextColor, c.WantText);
  }
}

}  // namespace
}  // namespace slm
