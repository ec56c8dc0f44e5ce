// The tool bar kit without window: placement of items between margins by alignment, spacing and
// scale; the status bar's dividers; the update bracket; rebuilding bars from layout documents
// (gaps, hidden and unknown items, moves, separators, items changing bars); the item factory's
// table; item captions from the definitions; item state by name; and bars whose host or items die
// first.
#include "editor/timeline/toolbars/vclToolbarHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/ToolbarTestSupport.h"
#include "foundation/locale/kvLocal.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

using test::ToolbarTest;

// What an item of a placement case is: a fixed-width plain control, a tool speed button or the
// publish button.
enum class Kind { Panel, Speed, Publish };
// Width counts for a Panel only. The other kinds pass 0 and get their width from their creator or
// from the bar.
struct Item {
  Kind What;
  int32_t Width;
};

TEST_F(ToolbarTest, ItemsArePlacedBetweenTheMarginsByAlignmentSpacingAndScale) {
  // Xs, Ys and Widths hold one expected value for each item, in the order of Items.
  struct Case {
    const char* Name;
    double Scale;
    uint8_t Align;
    int32_t Spacing;
    std::vector<Item> Items;
    std::vector<int32_t> Xs;
    std::vector<int32_t> Ys;
    std::vector<int32_t> Widths;
  };
  // The host is 600 x 40. Aligned right, 50 + 30 pixels end at 595, so they start at 515. Spacing
  // also follows the last item: 595 - (50 + 7 + 30 + 7) = 501, then 501 + 57 = 558. A speed button
  // takes the height left by the margins, 40 - 2 - 2 = 36, as its width.
  const Case cases[] = {
      {"left", 1.0, kToolAlignLeft, 0, {{Kind::Panel, 50}, {Kind::Panel, 30}}, {5, 55}, {2, 2}, {50, 30}},
      {"right", 1.0, kToolAlignRight, 0, {{Kind::Panel, 50}, {Kind::Panel, 30}}, {515, 565}, {2, 2}, {50, 30}},
      {"none starts at 0", 1.0, kToolAlignNone, 0, {{Kind::Panel, 50}, {Kind::Panel, 30}}, {0, 50}, {2, 2}, {50, 30}},
      {"left with spacing", 1.0, kToolAlignLeft, 7, {{Kind::Panel, 50}, {Kind::Panel, 30}}, {5, 62}, {2, 2}, {50, 30}},
      {"right with spacing", 1.0, kToolAlignRight, 7, {{Kind::Panel, 50}, {Kind::Panel, 30}}, {501, 558}, {2, 2},
       {50, 30}},
      {"a narrow speed button becomes square", 1.0, kToolAlignLeft, 0, {{Kind::Speed, 0}, {Kind::Panel, 30}}, {5, 41},
       {2, 2}, {36, 30}},
      {"publish first: 1 pixel from the edge, full height less 1", 1.0, kToolAlignLeft, 0,
       {{Kind::Publish, 0}, {Kind::Panel, 50}}, {1, 101}, {0, 2}, {100, 50}},
      {"publish last on the right: 1 pixel from the edge", 1.0, kToolAlignRight, 0,
       {{Kind::Panel, 50}, {Kind::Publish, 0}}, {449, 499}, {2, 0}, {50, 100}},
      {"publish first at 150 %", 1.5, kToolAlignLeft, 0, {{Kind::Publish, 0}, {Kind::Panel, 50}}, {2, 152}, {0, 2},
       {150, 50}},
      {"a speed button at 150 % is 36 wide, square in 36", 1.5, kToolAlignLeft, 0, {{Kind::Speed, 0}}, {5}, {2}, {36}},
  };
  for (const Case& c : cases) {
    // Comes before the bar and its items are made, because controls take the factor at creation.
    // The host keeps its 600 x 40, being older than the change.
    SetScale(c.Scale);
    // A held bar lives until TearDown, so each case empties its bar at the end and leaves no items
    // on the shared host.
    TToolBarHelper* bar = Hold(CreateToolBar(host, u"top-left", false));
    // The bracket holds back the layout until margins, alignment, spacing and all the items are in
    // place.
    bar->BeginUpdate();
    bar->SetMargins(TRect{5, 2, 5, 2});
    bar->SetAlign(c.Align);
    bar->SetSpacing(c.Spacing);
    for (size_t i = 0; i < c.Items.size(); ++i) {
      const Item& item = c.Items[i];
      TFrameControl* control = nullptr;
      // Made only 10 high, so the expected height of 36 shows that the bar stretches its items.
      if (item.What == Kind::Panel) control = test::AddPanel(host, TRect{0, 0, item.Width, 10}, 0xFF808080u);
      else if (item.What == Kind::Speed) control = CreateToolSpeedButton(nullptr, host->Frame(), u"");
      else control = CreatePublishButton(nullptr, host->Frame(), u"");
      bar->InsertItem(static_cast<int32_t>(i), u"i" + UTF8ToWide(std::to_string(i)), false, false, control);
    }
    bar->EndUpdate();
    EXPECT_EQ(Xs(bar), c.Xs) << c.Name;
    for (size_t i = 0; i < c.Items.size(); ++i) {
      TFrameControl* control = bar->GetItemControl(static_cast<int32_t>(i));
      const TRect r = test::BoundsOf(control);
      EXPECT_EQ(r.Top, c.Ys[i]) << c.Name << " item " << i;
      EXPECT_EQ(control->Width(), c.Widths[i]) << c.Name << " item " << i;
      // The publish button covers the host's height less one scaled pixel: 39 at 100 %, and 38 at
      // 150 %, where 1.5 rounds to 2. The others lose only the margins of 2 and 2, which
      // SetMargins takes unscaled.
      const int32_t height = c.Items[i].What == Kind::Publish ? 40 - control->Scale(1) : 36;
      EXPECT_EQ(control->Height(), height) << c.Name << " item " << i;
    }
    while (bar->GetItemCount() > 0) bar->RemoveItemByName(bar->GetItemName(0))->Free();
    SetScale(scale);
  }
}

TEST_F(ToolbarTest, DefaultMarginsAreSixScaledPixels) {
  for (const double factor : {1.0, 1.25, 2.0}) {
    SetScale(factor);
    TToolBarHelper* bar = Hold(CreateToolBar(host, u"b", false));
    // nearbyint rounds halves to the even number by default, so 6 * 1.25 = 7.5 gives 8; the other
    // factors give 6 and 12.
    const int32_t m = static_cast<int32_t>(std::nearbyint(6 * factor));
    EXPECT_TRUE(SameRect(bar->GetMargins(), TRect{m, m, m, m})) << factor;
  }
}

// There is a divider for every item, and the alignment decides its side: left of its item when the
// bar is aligned right, right of it when aligned left. The one at the open end is therefore
// hidden, the first or the last.
TEST_F(ToolbarTest, StatusBarDividersStandBetweenNeighboursAndNeverAtTheEnds) {
  struct Case {
    const char* Name;
    uint8_t Align;
    bool HideMiddle;
    // Here -1 marks the hidden item, whose position is not checked.
    std::vector<int32_t> ItemXs;
    std::vector<int32_t> DividerXs;  // -1: hidden
  };
  // Dividers take 10 pixels. From the right: C at 595 - 80 = 515, its divider at 505, B at 465,
  // its divider at 455, A at 395. With B hidden, A ends at 65, one divider follows and C starts at
  // 75, so B leaves neither a gap nor a second divider.
  const Case cases[] = {
      {"right: C against the right margin", kToolAlignRight, false, {395, 465, 515}, {-1, 455, 505}},
      {"left", kToolAlignLeft, false, {5, 75, 125}, {65, 115, -1}},
      {"left, the middle one hidden", kToolAlignLeft, true, {5, -1, 75}, {65, -1, -1}},
  };
  for (const Case& c : cases) {
    auto* bar = static_cast<TToolBarHelper_StatusBar*>(Hold(CreateStatusBar(host, u"statusbar", false)));
    bar->BeginUpdate();
    bar->SetMargins(TRect{5, 2, 5, 2});
    bar->SetAlign(c.Align);
    const int32_t widths[] = {60, 40, 80};
    std::vector<TFrameControl*> items;
    for (int32_t i = 0; i < 3; ++i) {
      items.push_back(test::AddPanel(host, TRect{0, 0, widths[i], 12}, 0xFF808080u));
      bar->InsertItem(i, std::u16string(1, static_cast<char16_t>(u'A' + i)), false, false, items.back());
    }
    // Hidden inside the bracket, so the layout at EndUpdate() already leaves it out.
    if (c.HideMiddle) items[1]->SetVisible(false);
    bar->EndUpdate();
    for (int32_t i = 0; i < 3; ++i) {
      if (c.ItemXs[i] >= 0) {
        EXPECT_EQ(test::BoundsOf(items[i]).Left, c.ItemXs[i]) << c.Name << " item " << i;
        EXPECT_EQ(items[i]->Height(), 36) << c.Name;
      }
      // A divider that is not needed still exists and is just invisible, so null here would be an
      // error even for the -1 entries.
      TFrameDivControl* divider = bar->DividerAt(i);
      ASSERT_NE(divider, nullptr);
      EXPECT_EQ(divider->IsVisible(), c.DividerXs[i] >= 0) << c.Name << " divider " << i;
      if (c.DividerXs[i] >= 0) {
        EXPECT_EQ(test::BoundsOf(divider).Left, c.DividerXs[i]) << c.Name << " divider " << i;
        EXPECT_EQ(divider->Height(), 36) << c.Name;
      }
    }
    // RemoveControl() takes the item off the bar without freeing it, which leaves Free() to the
    // test.
    for (TFrameControl* item : items) {
      bar->RemoveControl(item);
      item->Free();
    }
  }
}

// The slot keeps the 60 pixels that the first item had on insertion although it shrinks to 20: its
// divider stays at 5 + 60 = 65 and the next item at 65 + 10 = 75.
TEST_F(ToolbarTest, StatusBarKeepsAnItemsInsertedWidthAsItsSlot) {
  auto* bar = static_cast<TToolBarHelper_StatusBar*>(Hold(CreateStatusBar(host, u"statusbar", false)));
  bar->SetMargins(TRect{5, 2, 5, 2});
  TFrameControl* a = test::AddPanel(host, TRect{0, 0, 60, 12}, 0xFF808080u);
  TFrameControl* b = test::AddPanel(host, TRect{0, 0, 40, 12}, 0xFF808080u);
  bar->InsertItem(0, u"a", false, false, a);
  bar->InsertItem(1, u"b", false, false, b);
  a->SetSize(20, a->Height());  // the bar follows its item's resize
  EXPECT_EQ(test::BoundsOf(bar->DividerAt(0)).Left, 65);
  EXPECT_EQ(test::BoundsOf(b).Left, 75);
  // Deleting moves the later slots down with their dividers.
  TFrameDivControl* second = bar->DividerAt(1);
  // Removes the slot but not the control, which is why the item is freed by hand at the end.
  EXPECT_TRUE(bar->DeleteItem(0));
  EXPECT_EQ(bar->DividerAt(0), second);
  // The inserted width moves down with the slot: 40 is what the second item had.
  EXPECT_EQ(bar->MinimumWidthAt(0), 40);
  bar->Realign();  // a deletion alone lays nothing out
  EXPECT_EQ(test::BoundsOf(b).Left, 5);
  a->Free();
}

// Counts layout passes. Realign() is virtual, so the passes that the base class starts itself, on
// a resize or at the end of an update, are counted too.
class TCountingBar : public TToolBarHelper {
 public:
  using TToolBarHelper::TToolBarHelper;
  void Realign() override {
    ++Realigns;
    TToolBarHelper::Realign();
  }
  int32_t Realigns = 0;

 protected:
  ~TCountingBar() override = default;
};

// Brackets nest: with two BeginUpdate() calls open, the first EndUpdate() must neither lay out nor
// move the item, though the host has shrunk meanwhile. Aligned right, a 50 wide item stands at
// host width - 5 - 50, so 545, 345 and 445 for widths of 600, 400 and 500.
TEST_F(ToolbarTest, HeldUpdatesIgnoreResizesUntilTheLastEndRealignsOnce) {
  auto* bar = Hold(New<TCountingBar>(host, u"b", false));
  bar->SetMargins(TRect{5, 2, 5, 2});
  bar->SetAlign(kToolAlignRight);
  TFrameControl* item = test::AddPanel(host, TRect{0, 0, 50, 12}, 0xFF808080u);
  bar->InsertItem(0, u"a", false, false, item);
  EXPECT_EQ(test::BoundsOf(item).Left, 545);
  bar->BeginUpdate();
  bar->BeginUpdate();
  // Read after the setup calls, whose own layouts must not count.
  const int32_t before = bar->Realigns;
  host->SetSize(400, 40);
  bar->EndUpdate();
  EXPECT_EQ(bar->Realigns, before);
  EXPECT_EQ(test::BoundsOf(item).Left, 545);
  bar->EndUpdate();
  bar->EndUpdate();  // never below 0
  EXPECT_FALSE(bar->IsUpdating());
  // Two passes for the second and the surplus third EndUpdate() together; the resize under the
  // bracket added none.
  EXPECT_EQ(bar->Realigns, before + 2);
  EXPECT_EQ(test::BoundsOf(item).Left, 345);
  // With no bracket open, a resize of the host moves the item at once.
  host->SetSize(500, 40);
  EXPECT_EQ(test::BoundsOf(item).Left, 445);
}

// --- rebuilding from layouts ---------------------------------------------------------------------

class ToolbarStoreTest : public ToolbarTest {
 protected:
  // Sets up two bars on two hosts, served by one store. The order matters: helper and store get a
  // section of the definitions, and the store needs its factory before a layout is loaded.
  void SetUp() override {
    ToolbarTest::SetUp();
    // A plain key carries the item's parameter, such as the label width 150. A localkey_ entry is
    // "language key,default text", and either part may be missing.
    definitions = Document({{u"Settings",
                             {{u"preview", u""},
                              {u"undo", u""},
                              {u"redo", u""},
                              {u"slidelabelinbar", u"150"},
                              {u"localkey_preview", u"Btn_Preview,Show"},
                              {u"localkey_redo", u",Redo it"},
                              {u"localkey_undo", u"Btn_Undo"}}}});
    helper = Hold(New<TToolControlHelper>(definitions->FindSection(u"Settings")));
    store = Hold(New<TToolBarStore>(definitions->FindSection(u"Settings")));
    TToolItemFactory real = helper->Factory();
    // Names that begin with "unknown" get no creator, which gives the tests items that cannot be
    // made. The rest go to the real factory, which is captured by value.
    store->ItemFactory = [real](const std::u16string& item, const std::u16string& bar, std::u16string& data) {
      return item.rfind(u"unknown", 0) == 0 ? nullptr : real(item, bar, data);
    };
    second = test::AddPanel(tree->Root, TRect{0, 60, 600, 100}, 0xFFD0D0D0u);
    left = store->AddToolBar(u"bottom-left", host, kToolAlignLeft, kToolBarKind);
    right = store->AddToolBar(u"bottom-right", second, kToolAlignLeft, kToolBarKind);
  }
  // The layout document lives only for this call, so a bar can keep nothing that points into it.
  // An empty list has no "item1" and so empties the bar.
  void Load(TToolBarHelper* bar, const std::vector<std::u16string>& values) {
    TRef<TIniFile> layout = Layout(bar->Name(), values);
    store->LoadToolBar(bar->Name(), layout->FindSection(bar->Name()), u"item");
  }
  // Records the destruction of a control.
  test::TEventRecorder* Watch(TFrameControl* control) {
    // Held until TearDown, so it can still be read after the control it watched is gone.
    auto* recorder = Hold(New<test::TEventRecorder>());
    // Follows the one event only: Codes is empty while the control lives and has exactly one entry
    // once it is freed.
    recorder->Follow(control, {kCtlDestroying});
    return recorder;
  }

  // Owns the section that helper and store were given, and outlives both, since TearDown releases
  // them while this member still stands.
  TRef<TIniFile> definitions;
  // Helper and store are plain pointers here; `held` owns them. The two bars belong to the store.
  TToolControlHelper* helper = nullptr;
  TToolBarStore* store = nullptr;
  test::TTestPanel* second = nullptr;
  TToolBarHelper* left = nullptr;
  TToolBarHelper* right = nullptr;
};

TEST_F(ToolbarStoreTest, ALayoutMakesTheShownItemsInItsOrder) {
  struct Case {
    const char* Name;
    std::vector<std::u16string> Values;
    const char* Items;
  };
  // Only the flag "1" shows an item: "yes" hides it, and so does an entry with no flag at all.
  const Case cases[] = {
      {"shown and hidden", {u"undo,1", u"redo,0", u"preview,1"}, "undo preview"},
      {"a flag other than 1 hides", {u"undo,yes", u"redo", u"preview,1"}, "preview"},
      {"two separators make two dividers", {u"separator,1", u"undo,1", u"separator,1"}, "separator undo separator"},
      {"a hidden separator makes nothing", {u"separator,0", u"undo,1"}, "undo"},
      {"an item the factory cannot make takes no place", {u"unknownA,1", u"undo,1", u"unknownB,1"}, "undo"},
      {"spacers", {u"spacer,1", u"undo,1"}, "spacer undo"},
  };
  for (const Case& c : cases) {
    // Emptied first, so that no item is carried over from the case before.
    Load(left, {});
    Load(left, c.Values);
    EXPECT_EQ(Names(left), c.Items) << c.Name;
    for (int32_t i = 0; i < left->GetItemCount(); ++i) {
      TFrameControl* control = left->GetItemControl(i);
      ASSERT_NE(control, nullptr) << c.Name;
      // A control bears its item's name too, in UTF-8.
      EXPECT_EQ(control->Name, WideToUTF8(left->GetItemName(i))) << c.Name;
      if (left->GetItemName(i) == u"separator") {
        EXPECT_NE(dynamic_cast<TFrameDivControl*>(control), nullptr);
      }
    }
  }
}

TEST_F(ToolbarStoreTest, ReadingStopsAtTheFirstMissingNumber) {
  // With no item2 the reading ends after undo, so item3 has no effect although it is there and
  // shown.
  TRef<TIniFile> layout = Document({{u"bottom-left", {{u"item1", u"undo,1"}, {u"item3", u"redo,1"}}}});
  store->LoadToolBar(u"bottom-left", layout->FindSection(u"bottom-left"), u"item");
  EXPECT_EQ(Names(left), "undo");
  // A missing section empties the bar.
  store->LoadToolBar(u"bottom-left", nullptr, u"item");
  EXPECT_EQ(left->GetItemCount(), 0);
  // An unknown bar is left alone.
  store->LoadToolBar(u"nowhere", layout->FindSection(u"bottom-left"), u"item");
}

// Shows who survives a rebuild: an item that is named again and shown keeps its control, even at a
// new place, while hidden and unnamed ones are freed.
TEST_F(ToolbarStoreTest, ARebuildMovesKeptItemsAndFreesTheRest) {
  Load(left, {u"preview,1", u"redo,1", u"separator,1", u"spacer,1", u"newproject,1", u"undo,1"});
  ASSERT_EQ(Names(left), "preview redo separator spacer newproject undo");
  TFrameControl* undo = left->GetItemControl(5);
  TFrameControl* redo = left->GetItemControl(1);
  // The recorders are attached before the rebuild, since a freed control cannot be asked
  // afterwards whether it is gone.
  test::TEventRecorder* undoGone = Watch(undo);
  test::TEventRecorder* redoGone = Watch(redo);
  test::TEventRecorder* dividerGone = Watch(left->GetItemControl(2));
  // Undo goes from index 5 to 1, redo is named but hidden, and the separator, the spacer and
  // newproject are no longer named.
  Load(left, {u"preview,1", u"undo,1", u"redo,0"});
  EXPECT_EQ(Names(left), "preview undo");
  EXPECT_EQ(left->GetItemControl(1), undo) << "undo moved, not made anew";
  EXPECT_TRUE(undoGone->Codes.empty());
  EXPECT_EQ(redoGone->Codes, std::vector<int32_t>{kCtlDestroying}) << "a hidden item is freed";
  EXPECT_EQ(dividerGone->Codes, std::vector<int32_t>{kCtlDestroying}) << "what the layout no longer names is freed";
  EXPECT_EQ(left->FindItemControl(u"redo"), nullptr);
  EXPECT_EQ(left->FindItemControl(u"UNDO"), undo) << "names are found whatever their case";
  // The name in another case still finds the same item.
  Load(left, {u"Preview,1", u"UNDO,1"});
  EXPECT_EQ(left->GetItemControl(1), undo);
}

// An ordinary item stands on one bar of the store at a time: naming undo on the left bar frees the
// one on the right and makes a new control under the left host. Separators may stand on several
// bars, so the right one keeps its divider.
TEST_F(ToolbarStoreTest, AnItemChangingBarsIsMadeAnewAndSeparatorsStayWhereTheyAre) {
  Load(right, {u"undo,1", u"separator,1"});
  TFrameControl* oldUndo = right->GetItemControl(0);
  TFrameControl* divider = right->GetItemControl(1);
  test::TEventRecorder* oldGone = Watch(oldUndo);
  // The hidden separator makes nothing, so one divider and undo remain.
  Load(left, {u"separator,0", u"separator,1", u"undo,1"});
  EXPECT_EQ(Names(left), "separator undo");
  EXPECT_EQ(Names(right), "separator");
  EXPECT_EQ(right->GetItemControl(0), divider) << "separators are never taken from another bar";
  EXPECT_EQ(oldGone->Codes, std::vector<int32_t>{kCtlDestroying});
  EXPECT_EQ(store->FindItem(u"undo"), left->GetItemControl(1));
  EXPECT_EQ(left->GetItemControl(1)->Parent(), host);
}

TEST_F(ToolbarStoreTest, TheFactoryChoosesTheCreatorByItemAndBarName) {
  struct Case {
    const char16_t* Item;
    const char16_t* Bar;
    TToolItemCreator Creator;
  };
  // Cases differ in how strictly names match. "SlideDuration" is found whatever its case, but
  // "Undo" and "Separator" miss their own entries and get what any other item gets on that bar.
  // "TOP" counts as a top bar, while "topper-left" does not, so the word must match and not just
  // its first letters.
  const Case cases[] = {
      {u"separator", u"top-left", &CreateToolDivider},
      {u"spacer", u"bottom-left", &CreateToolBarSpacer},
      {u"textcomment", u"top-left", &CreateToolComment},
      {u"publish", u"top-right", &CreatePublishButton},
      {u"publish", u"TOP", &CreatePublishButton},
      {u"publish", u"bottom-left", &CreateToolButton},
      {u"drive", u"bottom-left", &CreateDriveButton},
      {u"filelistsize", u"top-left", &CreateThumbSizeButton},
      {u"SlideDuration", u"statusbar-left", &CreateStatusLabel},
      {u"mediafilename", u"top-left", &CreateStatusLabel},
      {u"preview", u"top-left", &CreateToolSpeedButton},
      {u"preview", u"topper-left", &CreateToolButton},
      {u"undo", u"bottom-left", &CreateToolSpeedButton},
      {u"openproject", u"bottom-right", &CreateToolSpeedButton},
      {u"Undo", u"bottom-left", &CreateToolButton},
      {u"Separator", u"top-left", &CreateToolSpeedButton},
      {u"preview", u"bottom-left", &CreateToolButton},
  };
  for (const Case& c : cases) {
    // Starts with a false value to show that the factory always writes the parameter, also for
    // items that the definitions do not list.
    std::u16string data = u"stale";
    EXPECT_EQ(helper->CreateItem(c.Item, c.Bar, data), c.Creator) << WideToUTF8(c.Item) << " on " << WideToUTF8(c.Bar);
    EXPECT_NE(data, u"stale");
  }
  std::u16string data;
  // Here the parameter comes from the definitions; the bar uses it as the label's width.
  helper->CreateItem(u"slidelabelinbar", u"statusbar-left", data);
  EXPECT_EQ(data, u"150");
}

TEST_F(ToolbarStoreTest, ItemCaptionsComeFromTheLanguageKeyOfTheDefinitions) {
  // The hook is global, so the former one is kept and put back at the end.
  const TLanguageHook previous = LanguageHook;
  // Translates one key only and returns the given default for the others, which makes visible
  // which default the store passed in.
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) {
    text = section == u"MainForm" && key == u"Btn_Preview" ? u"Preview!" : def;
  };
  struct Case {
    const char16_t* Item;
    const char16_t* Expected;
  };
  const Case cases[] = {
      {u"preview", u"Preview!"},   // the language text of the key
      {u"redo", u"Redo it"},       // empty key: the item's name, not translated, gives the default
      {u"undo", u"caller"},        // no default in the definition: the caller's
      {u"newproject", u"caller"},  // no definition at all
  };
  for (const Case& c : cases) {
    std::u16string text;
    store->GetItemText(c.Item, u"caller", text);
    EXPECT_EQ(text, c.Expected) << WideToUTF8(c.Item);
  }
  // A rebuild localises the bar: captions with text show their icon gap.
  Load(left, {u"preview,1", u"undo,1"});
  auto* preview = dynamic_cast<TFrameButton*>(left->GetItemControl(0));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Caption()->Text, u"Preview!");
  // Starts with text, so an argument left untouched would not pass for an empty caption.
  std::u16string caption = u"unchanged";
  store->GetItemCaption(u"undo", caption);
  EXPECT_EQ(caption, u"");
  LanguageHook = previous;
}

// Items are addressed through the store by name, whichever bar they stand on. A name that no bar
// has is ignored by the setters, counts as disabled and gives null for its caption control.
TEST_F(ToolbarStoreTest, ItemStateIsSetByNameAndIgnoresAbsentItems) {
  TToolBarHelper* status = store->AddToolBar(u"statusbar-left", second, kToolAlignLeft, kStatusBarKind);
  ASSERT_NE(dynamic_cast<TToolBarHelper_StatusBar*>(status), nullptr);
  // A kind that is neither tool bar nor status bar makes no bar and gives null.
  EXPECT_EQ(store->AddToolBar(u"odd", second, kToolAlignLeft, 2), nullptr);
  Load(left, {u"undo,1", u"textcomment,1"});
  Load(status, {u"slidelabelinbar,1"});
  store->SetItemEnabled(u"undo", false);
  EXPECT_FALSE(store->IsItemEnabled(u"undo"));
  EXPECT_FALSE(left->GetItemControl(0)->IsEnabled());
  store->SetItemEnabled(u"absent", false);
  EXPECT_FALSE(store->IsItemEnabled(u"absent"));

  // Only the part before the "|" becomes the hint. When that part is empty the hint is removed, as
  // the next call shows.
  store->SetItemHint(u"undo", u"Undo|Takes back the last change");
  TFrameControlHint* hint = FrameControlHintOf(left->GetItemControl(0));
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->Lines, std::vector<std::u16string>{u"Undo"});
  store->SetItemHint(u"undo", u"|only a long text");
  EXPECT_EQ(FrameControlHintOf(left->GetItemControl(0)), nullptr);

  store->SetCommentText(u"textcomment", u"A comment");
  auto* comment = dynamic_cast<TFrameToolComment*>(left->GetItemControl(1));
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->Edit()->GetText(), u"A comment");
  // For a comment item the caption goes to the label beside the edit, and the call returns that
  // label, not the item itself. The comment text is left to SetCommentText().
  EXPECT_EQ(store->SetItemCaption(u"textcomment", u"Comment:"), comment->Label());
  EXPECT_EQ(comment->Label()->Width(), comment->Label()->GetPreferredWidth());

  auto* label = dynamic_cast<TFrameCaption*>(status->GetItemControl(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Width(), 150) << "a status label is as wide as its parameter";
  EXPECT_EQ(store->SetItemCaption(u"slidelabelinbar", u"Slide 3 of 10"), label);
  std::u16string text;
  store->GetItemCaption(u"slidelabelinbar", text);
  EXPECT_EQ(text, u"Slide 3 of 10");
  // The parameter sets the width only until a caption is given; then the label is fitted to its
  // text.
  EXPECT_EQ(label->Width(), label->GetPreferredWidth());
  EXPECT_EQ(store->SetItemCaption(u"absent", u"x"), nullptr);
}

// The bar has two ways to report a click: OnItemClick with bar and index when it is set, otherwise
// a click event of its own with the item as sender.
TEST_F(ToolbarStoreTest, ClicksGoToTheHandlerOrComeAgainFromTheBar) {
  Load(left, {u"preview,1", u"undo,1"});
  std::vector<int32_t> clicked;
  left->OnItemClick = [&](TToolBarHelper* bar, int32_t index) {
    EXPECT_EQ(bar, left);
    clicked.push_back(index);
  };
  left->GetItemControl(1)->Click();
  EXPECT_EQ(clicked, std::vector<int32_t>{1});
  // Cleared both to test the second way and because the handler refers to locals of this test.
  left->OnItemClick = nullptr;
  auto* recorder = Hold(New<test::TEventRecorder>());
  left->Events()->AddHandler(kCtlClick, recorder);
  left->GetItemControl(0)->Click();
  ASSERT_EQ(recorder->Senders.size(), 1u);
  EXPECT_EQ(recorder->Senders[0], left->GetItemControl(0));
}

TEST_F(ToolbarStoreTest, ReplacingABarFreesTheOldOneAndItsHostForgetsIt) {
  // Kept for comparing addresses only, since the store frees this bar when the new one takes its
  // name.
  TToolBarHelper* old = left;
  EXPECT_EQ(host->FindTag<TToolBarHelper>(), old);
  TToolBarHelper* renewed = store->AddToolBar(u"bottom-left", host, kToolAlignRight, kToolBarKind);
  EXPECT_NE(renewed, old);
  EXPECT_EQ(store->FindToolBar(u"BOTTOM-LEFT"), renewed);
  // The new bar takes the old one's place in the store instead of adding a third, and the name is
  // found whatever its case.
  EXPECT_EQ(store->ToolBarCount(), 2);
  EXPECT_EQ(host->FindTag<TToolBarHelper>(), renewed);
  EXPECT_EQ(renewed->GetAlign(), kToolAlignRight);
}

// Both bars here sit on the same host, so freeing it must empty a plain tool bar and a status bar
// with its dividers alike.
TEST_F(ToolbarStoreTest, ABarOutlivesItsHostAndItsItems) {
  TToolBarHelper* status = store->AddToolBar(u"statusbar-left", second, kToolAlignLeft, kStatusBarKind);
  Load(status, {u"slidelabelinbar,1", u"mediasize,1"});
  ASSERT_EQ(status->GetItemCount(), 2);
  Load(right, {u"undo,1", u"redo,1"});
  TFrameControl* undo = right->GetItemControl(0);
  // Freed behind the bar's back: the bar has to notice by itself and drop the slot, so that redo
  // moves up.
  undo->Free();
  EXPECT_EQ(Names(right), "redo");
  EXPECT_EQ(right->FindItemControl(u"undo"), nullptr);
  second->Free();  // the host goes first, its items with it
  // Carries out the frees that were put off, so that the checks below see the bars after host and
  // items are really gone.
  FreeDeferredControls();
  EXPECT_EQ(right->Host(), nullptr);
  EXPECT_EQ(right->GetItemCount(), 0);
  EXPECT_EQ(right->GetDrawFrame(), nullptr);
  EXPECT_EQ(status->GetItemCount(), 0);
  EXPECT_EQ(static_cast<TToolBarHelper_StatusBar*>(status)->DividerAt(0), nullptr);
  Load(right, {u"undo,1"});  // nothing to build on
  EXPECT_EQ(right->GetItemCount(), 0);
  // Has no expectation of its own: with no host left, the call just has to return.
  right->Realign();
}

}  // namespace
}  // namespace slm
