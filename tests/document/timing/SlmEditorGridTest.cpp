/*
 * Checks how the object editor's grid settings are stored and how outlines snap to the grid.
 * Settings go through the ObjectEditor section of the program's settings file and are read back
 * into a fresh struct, so defaults, colour text and limits show up. ComputeGridSnap is then fed
 * plain outlines and yields a correction, and SnapObjectsToGrid applies such a correction to the
 * keyframes of selected objects. That last step needs an updated slide, because the outlines come
 * from where the objects lie on screen.
 */
#include "document/timing/SlmEditorGrid.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

TEST(EditorGrid, SettingsReadTheirDefaultsAndRoundTrip) {
  TEditorGridSettings grid;
  // A value other than the default, so that the 50 below proves that reading without a program
  // fills in the field.
  grid.CellSize = 1;
  ReadGridSettings(nullptr, grid);
  EXPECT_EQ(grid.CellSize, 50);
  EXPECT_EQ(grid.Color, 0xFFFFFF00u);  // yellow before settings are read
  EXPECT_EQ(grid.HorCellNumber, 10);

  TSlmProgram* program = test::ResetProgram();
  ReadGridSettings(program, grid);
  EXPECT_EQ(grid.Color, 0xFFFFFF00u);  // a fresh settings file: still yellow
  EXPECT_EQ(grid.Color2, 0xFFFF8040u);
  EXPECT_EQ(grid.Magnetism, 1);

  grid.CellSize = 12.5f;
  // Alpha comes first: 0x80 is 128, written after the colour as "#102030,128". An opaque colour is
  // written without that part, as "#00FFFF" in the next test.
  grid.Color = 0x80102030;
  grid.OffsetX = 50;
  grid.SizeInPixels = 0;
  // Zero cells cannot divide a slide, so this one comes back as 1, while the 7 below returns
  // unchanged.
  grid.HorCellNumber = 0;
  grid.VertCellNumber = 7;
  WriteGridSettings(program, grid);
  TIniSection* section = program->GetIniFile()->FindSection(u"ObjectEditor");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(ReadString(section, u"Grid_Color", u""), u"#102030,128");
  EXPECT_EQ(ReadString(section, u"Grid_SizeInPixels", u""), u"0");
  TEditorGridSettings read;
  ReadGridSettings(program, read);
  EXPECT_EQ(read.CellSize, 12.5f);
  EXPECT_EQ(read.Color, 0x80102030u);
  EXPECT_EQ(read.OffsetX, 50);
  EXPECT_EQ(read.SizeInPixels, 0);
  EXPECT_EQ(read.HorCellNumber, 1);  // raised to one cell
  EXPECT_EQ(read.VertCellNumber, 7);
}

TEST(EditorGrid, AStoredColourReadsAsWrittenAndOnlyAMissingOneAsYellow) {
  TSlmProgram* program = test::ResetProgram();
  TEditorGridSettings grid;
  grid.Color = 0xFF00FFFF;  // a user's cyan: the same text as the key's default
  WriteGridSettings(program, grid);
  TIniSection* section = program->GetIniFile()->FindSection(u"ObjectEditor");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(ReadString(section, u"Grid_Color", u""), u"#00FFFF");
  TEditorGridSettings read;
  ReadGridSettings(program, read);
  EXPECT_EQ(read.Color, 0xFF00FFFFu);

  // Here read still holds the cyan from before, so getting yellow shows that an empty text
  // replaces the old value with the default.
  program->SetString(u":ObjectEditor:Grid_Color", u"");
  ReadGridSettings(program, read);
  EXPECT_EQ(read.Color, 0xFFFFFF00u);
}

TEST(EditorGrid, TheNearestLineOrEdgeWinsWithinTheSnappingDistance) {
  // A slide of 1000 x 750 design pixels shown at 100 % from (0, 0).
  struct Case {
    const char* Name;
    float Left, Top;  // the outline: a 100 x 100 box there
    float Cell;
    uint8_t SizeInPixels;
    // A percentage of the cell: 50 with cells of 50 px moves the lines by 25 px, to 25, 75 and
    // 125, so a left edge at 80 goes back by 5.
    float OffsetX;
    bool ToGrid, ToEdges;
    bool Snaps;
    TFloatPoint Correction;
  };
  // Lines and edges attract within about ten pixels, for x and y separately: 106 goes to 100,
  // while 111 is 11 away and stays. Ten cells across 1000 px put a line at 200, 5 from 195. With
  // cells of 5 px the nearest line to 104 would be 105, but the result is 100, so lines that dense
  // are thinned out first. The right side counts as well: 896 + 100 is 4 short of the slide's
  // edge.
  const Case cases[] = {
      {"six right of a line", 106, 203, 50, 1, 0, true, false, true, {-6, -3}},
      {"eleven right: only y", 111, 203, 50, 1, 0, true, false, true, {0, -3}},
      {"between lines", 125, 225, 50, 1, 0, true, false, false, {}},
      {"ten cells of the slide", 195, 262, 50, 0, 0, true, false, true, {5, 0}},  // rows of 75 px
      {"a grid below ten pixels", 104, 0, 5, 1, 0, true, false, true, {-4, 0}},
      {"half a cell of offset", 80, 25, 50, 1, 50, true, false, true, {-5, 0}},
      {"the right edge", 896, 300, 50, 1, 0, false, true, true, {4, 0}},
      {"an edge nearer than a line", 893, 140, 35, 1, 0, true, true, true, {7, 0}},  // lines at 980, 1015
      {"edges only, none near", 400, 300, 50, 1, 0, false, true, false, {}},
  };
  for (const Case& c : cases) {
    TEditorGridSettings grid;
    grid.CellSize = c.Cell;
    grid.SizeInPixels = c.SizeInPixels;
    grid.OffsetX = c.OffsetX;
    const TFloatPoint corners[4] = {
        {c.Left, c.Top}, {c.Left + 100, c.Top}, {c.Left + 100, c.Top + 100}, {c.Left, c.Top + 100}};
    // Starts at a value that no case expects, so a correction left unwritten fails the comparison.
    TFloatPoint correction{99, 99};
    const bool snaps = ComputeGridSnap(corners, TFloatPoint{0, 0}, TFloatPoint{1000, 750}, TFloatPoint{100, 100},
                                       TFloatPoint{1000, 750}, grid, c.ToGrid, c.ToEdges, correction);
    EXPECT_EQ(snaps, c.Snaps) << c.Name;
    // Without a snap there is no correction to compare, and a wrong result has already been
    // reported above.
    if (!snaps || !c.Snaps) continue;
    EXPECT_FLOAT_EQ(correction.X, c.Correction.X) << c.Name;
    EXPECT_FLOAT_EQ(correction.Y, c.Correction.Y) << c.Name;
  }
}

TEST(EditorGrid, SnappingMovesObjectsOfASlideAndOfABox) {
  // A box in the slide (percent positions) and a box in that box (pixels); the outer one's left edge
  // lies 3 right of the grid line at 300, its top on the line at 250.
  test::TSlideFixture f(800, 600);
  f.Load("  object A:Box\n    Size=200,100\n    FitMode=None\n"
         "    object In:Box\n      Size=20,20\n      FitMode=None\n      PosMode=Absolute\n"
         "      object K:KeyPoint\n        Time=0\n      end\n    end\n"
         "    object K:KeyPoint\n      Time=0\n      Position=0.75,0\n    end\n  end\n");
  // The slide's centre on screen. The box's 0.75 percent of the half width, 400, is 3 px, so its
  // centre lies at 403 and its left edge at 303.
  f.Slide->ScreenPos = TFloatPoint{400, 300};
  // Set to a time other than the 0 passed next, so that the update works out the positions anew
  // for the changed centre.
  f.Slide->LastUpdateTime = -1;
  f.Update(0);
  TSlmObject* outer = f.Find("A");
  TSlmObject* inner = f.Find("In");
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  TSlmKeyFrame* outerKey = outer->Props->KeyFrames.front();
  TSlmKeyFrame* innerKey = inner->Props->KeyFrames.front();
  TEditorGridSettings grid;
  // Objects and keyframes are parallel lists, since a position is stored in a keyframe. Both boxes
  // take the same shift of 3 px left, each written in its own unit.
  ASSERT_TRUE(SnapObjectsToGrid({outer, inner}, {outerKey, innerKey}, grid, true, false));
  // 3 pixels left: -0.75 percent of the slide's half width; the inner box 3 pixels of its parent.
  EXPECT_NEAR(TSlmObject::KeyFrameFieldValue(outerKey, kFieldPosX), 0, 1e-4);
  EXPECT_NEAR(TSlmObject::KeyFrameFieldValue(outerKey, kFieldPosY), 0, 1e-4);
  EXPECT_NEAR(TSlmObject::KeyFrameFieldValue(innerKey, kFieldPosX), -3, 1e-4);
}

}  // namespace
}  // namespace slm
