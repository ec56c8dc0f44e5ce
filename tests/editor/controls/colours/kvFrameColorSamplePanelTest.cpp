/*
 * Drives an 8 by 6 grid of colour cells and checks where the cells lie, how keys and clicks move
 * its focus, which colour it hands back and what it shows under a display profile. The fixture
 * fills the grid on a tree of its own and makes it the root's focused child, so key records sent
 * to the root reach it. A recorder counts change events, which separates moving the focus (no
 * event) from taking a colour (one event).
 */
#include "editor/controls/colours/kvFrameColorSamplePanel.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/colour/kvColorProfile.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdBevel.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// A grid on a tree standing alone, every cell set to its index + 1.
class PresetGrid : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
    grid = New<TFrameColorSamplePanel>(tree->Root->CreateChildFrame());
    grid->SetBounds(TRect{0, 0, 300, 200});
    // The index is split into column and row, so i = 9 fills column 1, row 1 with 0xFF00000A; a
    // colour read back therefore names the cell it came from.
    for (int32_t i = 0; i < TFrameColorSamplePanel::kCells; ++i) grid->SetCell(i % 8, i / 8, 0xFF000000u | (i + 1));
    recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
    recorder->Follow(grid, {kCtlChange});
    grid->SetFocus();
    tree->Root->SetFocusedChild(grid);
  }
  void TearDown() override {
    tree.reset();
    test::NativeToolkitTest::TearDown();
  }
  // True means the grid used the key up; false means it is left for whatever surrounds the grid.
  bool Key(uint16_t key) { return test::SendKey(tree->Root, kKeyRecordDown, key); }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameColorSamplePanel* grid = nullptr;
  TRef<test::TEventRecorder> recorder;
};

TEST_F(PresetGrid, CellsLieCentredInTheGridWithHalfAGapAroundThem) {
  // 22 x 20 cells, gap 11: x0 = (300 - 33 * 8) div 2 = 18, y0 = (200 - 31 * 6) div 2 = 7.
  struct Case {
    int32_t column, row;
    TRect expected;
  };
  // Half the gap is 11 div 2 = 5, and a step is 33 across and 31 down. Column 7 starts at 18 + 7 *
  // 33 + 5 = 254, row 5 at 7 + 5 * 31 + 5 = 167.
  const Case cases[] = {{0, 0, {23, 12, 45, 32}}, {7, 0, {254, 12, 276, 32}}, {0, 5, {23, 167, 45, 187}}};
  for (const Case& c : cases) {
    TRect r;
    grid->Cells[static_cast<size_t>(c.column + c.row * 8)]->GetBoundsRect(r);
    EXPECT_EQ(r, c.expected) << "cell " << c.column << "," << c.row;
  }
  TRect bevel;
  grid->Bevels[0]->GetBoundsRect(bevel);
  EXPECT_EQ(bevel, (TRect{21, 10, 47, 34}));
  // The cell keeps 24 bits and shows them opaque; outside the grid nothing is set or read.
  EXPECT_EQ(grid->CellColor(1, 0), 2u);
  EXPECT_EQ(grid->Cells[1]->GetColor(), 0xFF000002u);
  // Column 8 of row 0 computes to index 8, a real cell holding 9, so a check of the index alone
  // would let it through; column and row have to be checked apart.
  grid->SetCell(8, 0, 0xFFFFFFFFu);
  grid->SetCell(0, -1, 0xFFFFFFFFu);
  EXPECT_EQ(grid->CellColor(8, 0), 0u);
  EXPECT_EQ(grid->CellColor(0, 6), 0u);
}

TEST_F(PresetGrid, KeysMoveTheFocusedCellWithinTheGrid) {
  TArgbColor colour = 0;
  EXPECT_FALSE(grid->SelectedColor(colour));
  // Rows build on one another: each starts from the cell the row before reached. Left and Right
  // step by 1, Up and Down by 8, and the result is clamped to 0..47, so Up from cell 1 gives -7
  // and lands on 0, not on 1.
  struct Case {
    uint16_t key;
    int32_t expected;
  };
  // With no focused cell Right and Up both reach cell 0.
  const Case cases[] = {{p::VK_RIGHT, 0}, {p::VK_LEFT, 0},  {p::VK_DOWN, 8},  {p::VK_RIGHT, 9}, {p::VK_UP, 1},
                        {p::VK_UP, 0},    {p::VK_END, 47},  {p::VK_DOWN, 47}, {p::VK_RIGHT, 47}, {p::VK_HOME, 0}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_TRUE(Key(cases[i].key)) << "row " << i << ": the grid keeps its keys";
    EXPECT_EQ(grid->FocusedIndex(), cases[i].expected) << "row " << i;
  }
  // Both the cell's own focus and the grid's focused child are cleared, to get back to the state
  // where the index is -1.
  grid->Cells[0]->SetFocused(false);
  grid->SetFocusedChild(nullptr);
  ASSERT_EQ(grid->FocusedIndex(), -1);
  EXPECT_TRUE(Key(p::VK_UP));
  EXPECT_EQ(grid->FocusedIndex(), 0);
  EXPECT_TRUE(recorder->Codes.empty());
}

TEST_F(PresetGrid, TabEnterAndEscGoOnToTheDialogAroundTheGrid) {
  TFramePanel* next = CreateFramePanel(tree->Root->CreateChildFrame(), nullptr);
  next->SetBounds(TRect{0, 220, 100, 240});
  next->SetTabStop(true);
  Key(p::VK_HOME);
  ASSERT_EQ(grid->FocusedIndex(), 0);
  struct Case {
    const char* Name;
    uint8_t Kind;
    uint16_t Key;
  };
  const Case cases[] = {{"Enter", kKeyRecordDown, p::VK_RETURN},
                        {"Esc", kKeyRecordDown, p::VK_ESCAPE},
                        {"Tab", kKeyRecordDown, p::VK_TAB}};
  for (const Case& c : cases)
    EXPECT_FALSE(test::SendKey(tree->Root, c.Kind, c.Key)) << c.Name << " belongs to the dialog";
  // Tab's character moves the focus on, out of the grid.
  test::SendKey(tree->Root, kKeyRecordChar, 9);
  EXPECT_TRUE(next->Focused());
  EXPECT_TRUE(recorder->Codes.empty());
}

TEST_F(PresetGrid, SpaceAndClicksTakeTheFocusedColourAndTheCaretFollows) {
  Key(p::VK_END);
  // The key changes the selection and still returns false, so a caller can't take false to mean
  // that nothing happened.
  EXPECT_FALSE(Key(p::VK_SPACE)) << "Space goes on to the normal handling";
  EXPECT_EQ(recorder->Codes.size(), 1u);
  TArgbColor colour = 0;
  ASSERT_TRUE(grid->SelectedColor(colour));
  EXPECT_EQ(colour, 48u);
  ASSERT_NE(grid->Caret, nullptr);
  TRect caret, cell;
  grid->Caret->GetBoundsRect(caret);
  grid->Cells[47]->GetBoundsRect(cell);
  EXPECT_EQ(caret, cell);

  grid->Cells[10]->Click();
  EXPECT_EQ(recorder->Codes.size(), 2u);
  EXPECT_EQ(grid->FocusedIndex(), 10);
  ASSERT_TRUE(grid->SelectedColor(colour));
  EXPECT_EQ(colour, 11u);
  grid->Caret->GetBoundsRect(caret);
  grid->Cells[10]->GetBoundsRect(cell);
  EXPECT_EQ(caret, cell);
}

TEST_F(PresetGrid, ManagedCellsShowTheDisplayProfileOnlyWhileColourManagementIsOn) {
  grid->SetCell(0, 0, 0xFF20C040u);
  SetDisplayColorProfile(AdobeRGBProfile, false);
  const TRgbColor inProfile = ColorToProfile(AdobeRGBProfile, 0xFF20C040u);
  // The channels are widened before shifting, then packed as opaque ARGB to match what a cell
  // shows.
  const TArgbColor converted = 0xFF000000u | TArgbColor{inProfile.R} << 16 | TArgbColor{inProfile.G} << 8 | inProfile.B;
  struct Case {
    const char* name;
    bool managed;
    bool factory;
    TArgbColor shown;
  };
  const Case cases[] = {{"managed", true, true, converted},
                        {"not managed", false, true, 0xFF20C040u},
                        {"colour management off", true, false, 0xFF20C040u}};
  const TColorTransformFactory factory = ColorTransformFactory;
  for (const Case& c : cases) {
    ColorTransformFactory = c.factory ? factory : nullptr;
    grid->SetColorManaged(c.managed);
    EXPECT_EQ(grid->Cells[0]->GetColor(), c.shown) << c.name;
    // Conversion touches the shown colour alone; the stored one stays as it was set, without its
    // alpha.
    EXPECT_EQ(grid->CellColor(0, 0), 0x20C040u) << c.name;
  }
  ColorTransformFactory = factory;
  SetDisplayColorProfile(nullptr, false);
  // Were both colours equal, the rows above would pass without any conversion. A failed ASSERT
  // leaves the test at once, so it stands after the two global settings are restored.
  ASSERT_NE(converted, 0xFF20C040u);
}

}  // namespace
}  // namespace slm
