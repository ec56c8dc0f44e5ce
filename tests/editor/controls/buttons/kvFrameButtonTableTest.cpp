/*
 * Builds button tables and check lists in a bare control tree, drives them through their setters
 * and clicks, and reads back bounds, pictures, down states and reported changes. The test strips
 * are painted so that a pixel tells which strip and which cell it came from, which lets the icon
 * tests check scale choice and cell mapping together. Tests at another scale open a
 * StylesScaleScope before they make the controls, because controls take the scale in force while
 * they are laid out. Change reports are gathered by an event recorder that follows the table or
 * the list.
 */
#include "editor/controls/buttons/kvFrameButtonTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "editor/controls/buttons/StylesScaleTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using ButtonTableTest = test::ControlsTest;
using CheckListTest = test::ControlsTest;

// The colour of strip level's cell: the level in red, the cell in green, opaque.
TArgbColor CellColour(int32_t level, int32_t cell) {
  // Level 2, cell 23 gives red 40 + 100 = 140 and green 230, so 0xFF8CE633. Both parts must fit a
  // byte to stay out of their neighbours: levels up to 4 and cells up to 25.
  return 0xFF000000u | static_cast<uint32_t>(40 + 50 * level) << 16 | static_cast<uint32_t>(cell * 10) << 8 | 0x33u;
}

// One row of cells of side x side, each filled with its colour but for a white last pixel.
TImage* MakeStrip(int32_t level, int32_t cells, int32_t side) {
  // Detach passes the bitmap on to the image, and the image returned is for the caller to hand on
  // or to adopt.
  TRef<TDirectBitmap> bitmap = MakeRef<TDirectBitmap>(cells * side, side, FormatA8R8G8B8);
  for (int32_t c = 0; c < cells; ++c) {
    bitmap->FillRect(TRect{c * side, 0, (c + 1) * side, side}, CellColour(level, c));
    // The white pixel marks each cell's bottom right corner. For cell 1 of side 16 it lies at
    // column 31 of row 15, so a cut that is one pixel off, or a scaled picture, shows up.
    bitmap->Row32(side - 1)[(c + 1) * side - 1] = 0xFFFFFFFFu;
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

// The picture the button's caption shows, nil for none; fails when there are several.
TFrameImage* ButtonPicture(TFrameButton* button) {
  TFrameImage* found = nullptr;
  for (TFrameControl* c = button->Caption()->FirstChild(); c; c = c->NextSibling()) {
    // Other children of the caption are passed over by name. When there are several pictures the
    // check fails but the loop goes on, and the last one is returned.
    if (c->Name != "FrameImage") continue;
    EXPECT_EQ(found, nullptr) << "two pictures on one button";
    found = dynamic_cast<TFrameImage*>(c);
  }
  return found;
}

// With four strips the level steps up at 1.25, 1.5 and 2.0, each limit belonging to the higher
// level. The last strip is the ceiling: 1.5 asks for level 2, but of two strips it gets level 1.
TEST(StripLevel, FollowsTheScaleUpToTheLastStrip) {
  struct Case {
    double Scale;
    int32_t Count;
    int32_t Level;
  };
  const Case cases[] = {
      {1.0, 4, 0}, {1.24, 4, 0}, {1.25, 4, 1}, {1.49, 4, 1}, {1.5, 4, 2},
      {1.99, 4, 2}, {2.0, 4, 3}, {3.0, 4, 3}, {1.5, 2, 1}, {2.5, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StripLevelForScale(c.Scale, c.Count), c.Level) << "scale " << c.Scale << " of " << c.Count;
}

TEST_F(ButtonTableTest, TwentyFourIconStripOnTwoByTwelveAtOneAndAHalfUsesTheThirdStrip) {
  // Must stand before the table is made, and it puts the former scale back when the test ends.
  test::StylesScaleScope scale(1.5);
  test::TStandaloneTree tree(400, 900);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(2, 12);
  ASSERT_EQ(table->ButtonCount(), 24);
  std::vector<int32_t> map(24);
  // The map runs backwards, button 0 showing cell 23, so a table that ignored the map and used the
  // button's own index would fail.
  for (int32_t i = 0; i < 24; ++i) map[static_cast<size_t>(i)] = 23 - i;
  table->SetImageStrip({MakeStrip(0, 24, 16), MakeStrip(1, 24, 20), MakeStrip(2, 24, 24), MakeStrip(3, 24, 32)}, 24, 1,
                       map);

  // A scale of 1.5 picks level 2, the strip with cells of 24, so the icons are used without
  // resizing.
  EXPECT_EQ(table->AppliedLevel(), 2);
  for (int32_t i = 0; i < 24; ++i) {
    TFrameImage* picture = ButtonPicture(table->GetButton(i));
    ASSERT_NE(picture, nullptr) << "button " << i;
    ASSERT_EQ(picture->Image->Width(), 24) << "button " << i;
    ASSERT_EQ(picture->Image->Height(), 24) << "button " << i;
    EXPECT_EQ(test::ImagePixel(picture->Image, 0, 0), CellColour(2, 23 - i)) << "button " << i;
    // The left neighbour of the white corner still has the cell's colour, which together with the
    // next check pins the cut to the exact pixel.
    EXPECT_EQ(test::ImagePixel(picture->Image, 22, 23), CellColour(2, 23 - i)) << "button " << i;
    EXPECT_EQ(test::ImagePixel(picture->Image, 23, 23), 0xFFFFFFFFu) << "button " << i;
  }
  // Cells of 24 with margins of 15 design pixels: 24 + trunc(22.5) a side, gaps of trunc(15).
  EXPECT_EQ(table->CellSize(), (TPoint{24, 24}));
  // The margin is reported in design pixels, before scaling, while the bounds below contain the
  // scaled one.
  EXPECT_EQ(table->InnerMargin(), (TPoint{15, 15}));
  // Two buttons of 24 + 22 = 46 and one gap of 15 make 107. The height is 12 * 46 + 11 * 15 = 717.
  EXPECT_EQ(table->Width(), 2 * 46 + 15);
  EXPECT_EQ(table->Height(), 12 * 46 + 11 * 15);
  // From one button to the next it is 46 + 15 = 61, so column 1 starts at 61 and row 11 at 671.
  EXPECT_EQ(test::BoundsOf(table->GetButtonAt(1, 11)), (TRect{61, 11 * 61, 107, 11 * 61 + 46}));
}

TEST_F(ButtonTableTest, CellMapEntriesOutsideTheStripAndTheMasterGetNoIcon) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(4, 1);
  table->GetButton(3)->Caption()->SetCaption(u"All");
  table->SetMasterButton(3, 0);
  // Two rows of three cells of 10 x 12: the cells are cut row by row.
  TRef<TDirectBitmap> strip = MakeRef<TDirectBitmap>(30, 24, FormatR8G8B8);
  // Cell 4, for example, falls in column 1 of row 1 and covers x 10 to 20 and y 12 to 24.
  for (int32_t cell = 0; cell < 6; ++cell)
    strip->FillRect(TRect{cell % 3 * 10, cell / 3 * 12, cell % 3 * 10 + 10, cell / 3 * 12 + 12}, CellColour(0, cell));
  // The strip has cells 0 to 5, so -1 and 6 lie outside. Entry 5 is valid but belongs to button 3,
  // the master, which shows no icon.
  table->SetImageStrip({ImageFromBitmap(strip.Detach(), true, u"")}, 3, 2, {4, -1, 6, 5});

  TFrameImage* first = ButtonPicture(table->GetButton(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Image->Width(), 10);
  EXPECT_EQ(first->Image->Height(), 12);
  EXPECT_EQ(test::ImagePixel(first->Image, 5, 6), CellColour(0, 4));
  EXPECT_EQ(ButtonPicture(table->GetButton(1)), nullptr);
  EXPECT_EQ(ButtonPicture(table->GetButton(2)), nullptr);
  EXPECT_EQ(ButtonPicture(table->GetButton(3)), nullptr);
  // The master keeps its text when the strip is applied.
  EXPECT_EQ(table->GetButton(3)->Caption()->Text, u"All");
  // The cell becomes a square of the larger side.
  EXPECT_EQ(table->CellSize(), (TPoint{12, 12}));
}

TEST_F(ButtonTableTest, WithoutStripsOrWithAnEmptyStripGridNothingChanges) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(2, 2);
  // Called before there is any strip: it has to return without effect.
  table->ApplyStripImages();
  // Zero columns leave no cell width to work out, so the strip is not applied: the level stays -1
  // and the cells keep their size of 32.
  table->SetImageStrip({MakeStrip(0, 4, 8)}, 0, 1, {0, 1, 2, 3});
  EXPECT_EQ(table->AppliedLevel(), -1);
  EXPECT_EQ(table->CellSize(), (TPoint{32, 32}));
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(ButtonPicture(table->GetButton(i)), nullptr) << "button " << i;
}

TEST_F(ButtonTableTest, LaysOutRowByRowWithScaledGapsAndMargins) {
  struct Case {
    const char* Name;
    double Scale;
    int32_t Gap;
    TPoint Margin;
    TRect SecondRowLast;  // button (2, 1)
    TPoint Preferred;
  };
  // Gap and margin scale and are cut to whole pixels, the button size of 32 does not. At 125 % the
  // margin of 5 becomes 6 and the gap of 10 becomes 12: a button is 38 wide, column 2 starts at 2
  // * (38 + 12) = 100 and ends at 138. The margin is added once per direction, not once per side.
  const Case cases[] = {
      {"defaults at 100 %", 1.0, 10, {0, 0}, {84, 42, 116, 74}, {116, 74}},
      {"margins at 100 %", 1.0, 4, {6, 2}, {84, 38, 122, 72}, {122, 72}},
      {"margins at 125 %", 1.25, 10, {5, 5}, {100, 50, 138, 88}, {138, 88}},
  };
  for (const Case& c : cases) {
    test::StylesScaleScope scale(c.Scale);
    test::TStandaloneTree tree(400, 300);
    TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
    table->SetGrid(3, 2);
    table->SetGap(c.Gap);
    table->SetButtonGeometry(TPoint{32, 32}, c.Margin);
    EXPECT_EQ(test::BoundsOf(table->GetButtonAt(2, 1)), c.SecondRowLast) << c.Name;
    EXPECT_EQ(test::BoundsOf(table->GetButtonAt(0, 0)).Left, 0) << c.Name;
    // The preferred size ends at the last button's edge; no gap follows it.
    EXPECT_EQ(table->GetPreferredWidth(), c.Preferred.X) << c.Name;
    EXPECT_EQ(table->GetPreferredHeight(0), c.Preferred.Y) << c.Name;
  }
}

TEST_F(ButtonTableTest, SmallerGridFreesTheSurplusAndKeepsTheRest) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(3, 3);
  std::vector<TFrameButton*> before;
  for (int32_t i = 0; i < 9; ++i) before.push_back(table->GetButton(i));
  // Cell (2, 2) is index 8, one of the buttons that the smaller grid drops.
  table->SetMasterButton(2, 2);
  table->SetGrid(2, 2);
  ASSERT_EQ(table->ButtonCount(), 4);
  // Buttons are kept by index, not by place: button 2 was at the end of the first row and now
  // starts the second.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(table->GetButton(i), before[static_cast<size_t>(i)]) << "button " << i;
  // The old pointers are still read here, so the test relies on surplus buttons being marked as
  // released and not destroyed at once.
  for (size_t i = 4; i < 9; ++i) EXPECT_TRUE(before[i]->Released()) << "button " << i;
  EXPECT_EQ(table->GetMasterButton(), nullptr);
  // Kept buttons move to their new cells; growing makes fresh ones.
  EXPECT_EQ(test::BoundsOf(table->GetButton(2)), (TRect{0, 42, 32, 74}));
  // Indexes 0 to 3 survive this change as well, while 4 and 5 are new.
  table->SetGrid(2, 3);
  EXPECT_EQ(table->GetButton(1), before[1]);
  ASSERT_NE(table->GetButton(5), nullptr);
  EXPECT_FALSE(table->GetButton(5)->Released());
  EXPECT_EQ(table->GetButton(5)->Parent(), table);
  EXPECT_FALSE(table->GetButton(5)->GetTabStop());
}

TEST_F(ButtonTableTest, IndexesOutsideTheGridAnswerNone) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(3, 2);
  EXPECT_EQ(table->GetButton(-1), nullptr);
  EXPECT_EQ(table->GetButton(6), nullptr);
  // Column and row have to be checked separately: 0 * 3 + 3 is 3, a valid index, so testing the
  // computed index alone would answer with the first button of the next row.
  EXPECT_EQ(table->GetButtonAt(3, 0), nullptr);
  EXPECT_EQ(table->GetButtonAt(0, 2), nullptr);
  // Here too the plain sum, 1 * 3 - 1 = 2, would name a real button.
  EXPECT_EQ(table->GetButtonAt(-1, 1), nullptr);
  EXPECT_EQ(table->GetButtonAt(2, 1), table->GetButton(5));
  EXPECT_EQ(table->IndexOfButton(table->GetButton(4)), 4);
  EXPECT_EQ(table->IndexOfButton(nullptr), -1);
  // With three columns, index 4 is row 1 and column 1.
  EXPECT_EQ(table->CellOf(4), (TPoint{1, 1}));
  table->SetMasterButton(5, 5);
  EXPECT_EQ(table->GetMasterButton(), nullptr);
  EXPECT_EQ(table->MasterIndex(), -1);
  table->SetButtonImage(7, 0, nullptr);  // nothing to do, nothing breaks
}

TEST_F(ButtonTableTest, PictureReplacesTheFormerOneAndNilRemovesIt) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(2, 1);
  // The test holds its own references, so both images stay alive and the pointer comparison below
  // has a meaning even after the table lets one go.
  TRef<TImage> a = TRef<TImage>::Adopt(MakeStrip(0, 1, 8));
  TRef<TImage> b = TRef<TImage>::Adopt(MakeStrip(1, 1, 8));
  table->SetButtonImage(1, 0, a.Get());
  table->SetButtonImage(1, 0, b.Get());
  TFrameImage* shown = ButtonPicture(table->GetButton(1));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Image, b.Get());
  table->SetButtonImage(1, 0, nullptr);
  EXPECT_EQ(ButtonPicture(table->GetButton(1)), nullptr);
  // Setting pictures on button 1 must leave its neighbour without one.
  EXPECT_EQ(ButtonPicture(table->GetButton(0)), nullptr);
}

// Clicks as a list of button indexes; the expected down states after all of them, the master's
// enabled state and the table's change reports.
TEST_F(ButtonTableTest, ClicksFollowTheModeAndTheMasterButton) {
  struct Case {
    const char* Name;
    bool Toggle;
    int32_t Master;  // index in a 4 x 1 grid, -1 none
    std::vector<int32_t> Clicks;
    std::string Down;  // "1" down, "0" up, per button
    bool MasterEnabled;
    size_t Changes;
  };
  // In the first row button 0 goes down and up again while 2 stays down, which gives "0010". Each
  // effective click reports one change, even when the master switches the whole table. In the last
  // row the click on the disabled master has no effect and reports nothing, which leaves one
  // change.
  const Case cases[] = {
      {"toggle without master", true, -1, {0, 2, 0}, "0010", true, 3},
      {"every other button pressed puts the master down", true, 3, {0, 1, 2}, "1111", true, 3},
      {"one button still up keeps the master up", true, 3, {0, 2}, "1010", true, 2},
      {"pressing the master then releases all", true, 3, {0, 1, 2, 3}, "0000", true, 4},
      {"the master on a mixed table puts all down", true, 3, {1, 3}, "1111", true, 2},
      {"releasing one lifts the master", true, 3, {3, 1}, "1010", true, 2},
      {"radio: one down at a time", false, -1, {0, 2}, "0010", true, 2},
      {"radio: the master is disabled and not switched", false, 0, {2, 0}, "0010", false, 1},
  };
  for (const Case& c : cases) {
    test::TStandaloneTree tree(400, 300);
    TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
    table->SetGrid(4, 1);
    table->SetToggleMode(c.Toggle);
    if (c.Master >= 0) table->SetMasterButton(c.Master, 0);
    // Followed only after the setup, so the count holds just the reports that the clicks cause.
    TRef<test::TEventRecorder> changes = MakeRef<test::TEventRecorder>();
    changes->Follow(table, {kCtlChange});
    for (int32_t index : c.Clicks) table->GetButton(index)->Click();
    std::string down;
    for (int32_t i = 0; i < 4; ++i) down += table->GetButton(i)->Down ? '1' : '0';
    EXPECT_EQ(down, c.Down) << c.Name;
    // Without a master there is nothing to ask, and the expected value in such rows is not used.
    if (c.Master >= 0) {
      EXPECT_EQ(table->GetMasterButton()->IsEnabled(), c.MasterEnabled) << c.Name;
    }
    EXPECT_EQ(changes->Codes.size(), c.Changes) << c.Name;
  }
}

TEST_F(ButtonTableTest, SwitchingModesEnablesTheMasterOnlyInToggleMode) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(3, 1);
  // The button gets a picture first, so that the check below proves that naming it master takes
  // the picture away.
  table->SetButtonImage(0, 0, TRef<TImage>::Adopt(MakeStrip(0, 1, 8)).Get());
  table->SetMasterButton(0, 0);
  EXPECT_EQ(ButtonPicture(table->GetButton(0)), nullptr) << "the master shows no icon";
  EXPECT_TRUE(table->GetButton(0)->IsEnabled());
  table->SetToggleMode(false);
  EXPECT_FALSE(table->GetButton(0)->IsEnabled());
  // A new master: the former one is enabled again, the new one follows the mode.
  table->SetMasterButton(1, 0);
  EXPECT_TRUE(table->GetButton(0)->IsEnabled());
  EXPECT_FALSE(table->GetButton(1)->IsEnabled());
  table->SetToggleMode(true);
  EXPECT_TRUE(table->GetButton(1)->IsEnabled());
  // Reaches every button including the master, which is button 1 by now.
  table->SetAllDown(true);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(table->GetButton(i)->Down) << "button " << i;
}

TEST_F(ButtonTableTest, HiddenButtonsNeitherClickNorHoldTheMasterUp) {
  test::TStandaloneTree tree(400, 300);
  TFrameButtonTable* table = CreateFrameButtonTable(tree.Root->CreateChildFrame());
  table->SetGrid(4, 1);
  table->SetMasterButton(0, 0);
  // Hidden while still up: if it counted, the master could not go down after buttons 1 and 2 are
  // pressed.
  table->GetButton(3)->SetVisible(false);
  table->GetButton(3)->Click();
  EXPECT_FALSE(table->GetButton(3)->Down);
  table->GetButton(1)->Click();
  table->GetButton(2)->Click();
  EXPECT_TRUE(table->GetMasterButton()->Down);
}

// --- check list ----------------------------------------------------------------------------------

TEST_F(CheckListTest, StacksItemsAtTheListWidthWithScaledSpacing) {
  for (double scale : {1.0, 1.5}) {
    test::StylesScaleScope scope(scale);
    test::TStandaloneTree tree(400, 300);
    TFrameCheckList* list = CreateFrameCheckList(tree.Root->CreateChildFrame());
    // An empty list asks for no height at all, not even for spacing.
    EXPECT_EQ(list->GetPreferredHeight(200), 0);
    TFrameCheckBox* a = list->AddCheckBox();
    a->CaptionControl()->SetCaption(u"Shadow");
    TFrameRadioButton* b = list->AddRadioButton();
    b->CaptionControl()->SetCaption(u"A much longer radio caption here");
    TFrameCheckBox* c = list->AddCheckBox();
    c->CaptionControl()->SetCaption(u"Glow");
    // Auto-sized items keep their own width; the others take the list's when it is wider.
    c->SetAutoSize(false);
    // Set after the captions and the auto-size choice, so the positions read below reflect both.
    list->SetBounds(TRect{0, 0, 120, 200});
    const int32_t spacing = static_cast<int32_t>(10 * scale);
    const TRect ra = test::BoundsOf(a), rb = test::BoundsOf(b), rc = test::BoundsOf(c);
    EXPECT_EQ(ra.Top, 0) << scale;
    EXPECT_EQ(rb.Top, ra.Bottom + spacing) << scale;
    EXPECT_EQ(rc.Top, rb.Bottom + spacing) << scale;
    EXPECT_EQ(ra.Right - ra.Left, a->GetPreferredWidth()) << scale;
    // The long caption keeps its preferred width and is not squeezed to the list's 120.
    EXPECT_EQ(rb.Right - rb.Left, b->GetPreferredWidth()) << scale;
    EXPECT_EQ(rc.Right - rc.Left, 120) << scale;
    EXPECT_EQ(ra.Left, 0) << scale;
    EXPECT_EQ(list->GetPreferredWidth(), std::max({a->GetPreferredWidth(), b->GetPreferredWidth(), c->GetPreferredWidth()}))
        << scale;
    // Unlike the table, the list counts spacing after its last item too, so three items need three
    // spacings. Taking the first item's height times three assumes that all items are equally
    // high.
    EXPECT_EQ(list->GetPreferredHeight(120), 3 * (ra.Bottom - ra.Top + spacing)) << scale;
  }
}

TEST_F(CheckListTest, ReportsUserChangesButNotSetChecked) {
  test::TStandaloneTree tree(400, 300);
  TFrameCheckList* list = CreateFrameCheckList(tree.Root->CreateChildFrame());
  TFrameCheckBox* box = list->AddCheckBox();
  TFrameRadioButton* radio = list->AddRadioButton();
  ASSERT_EQ(list->Count(), 2);
  TRef<test::TEventRecorder> changes = MakeRef<test::TEventRecorder>();
  std::vector<void*> params;
  // Keeps the parameter of each report, so the test can check both how many came and what they
  // carry.
  changes->OnEvent = [&](TObject*, int32_t, void* param) { params.push_back(param); };
  changes->Follow(list, {kCtlChange});

  list->SetChecked(0, true);
  list->SetChecked(1, true);
  // Only indexes 0 and 1 exist. Setting others is ignored, and asking for them answers false.
  list->SetChecked(7, true);
  list->SetChecked(-1, true);
  EXPECT_TRUE(list->IsChecked(0));
  EXPECT_TRUE(list->IsChecked(1));
  EXPECT_FALSE(list->IsChecked(2));
  EXPECT_FALSE(list->IsChecked(-1));
  EXPECT_TRUE(params.empty()) << "SetChecked reported";

  // The item still reports afterwards.
  box->Toggle();
  EXPECT_FALSE(list->IsChecked(0));
  // Called on the item itself this does report, in contrast to the list's own SetChecked above.
  radio->SetChecked(false);
  ASSERT_EQ(params.size(), 2u);
  // The report carries the list, not the item that changed, so a listener has to look up the
  // states itself.
  EXPECT_EQ(params[0], list);
  EXPECT_EQ(params[1], list);
}

}  // namespace
}  // namespace slm
