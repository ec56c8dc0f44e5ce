#include "editor/objecteditor/drag/kvSlmSlideViewDragdrop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/objecteditor/drag/DragTestScene.h"
#include "editor/objecteditor/geometry/kvFloatUtils.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

using test::TDragScene;

// An 800 x 600 slide with one 200 x 100 box in its middle (no fitting), keyframes at 0 and 2000 ms.
std::string BoxSlide(const std::string& keys = "", const std::string& frame = "") {
  return "  object B:Box\n    Size=200,100\n    FitMode=None\n" + keys +
         "    object K1:KeyPoint\n      Time=0\n" + frame + "    end\n"
         "    object K2:KeyPoint\n      Time=2000\n" + frame + "    end\n"
         "  end\n";
}

float Value(TSlmObject* object, int32_t field) {
  return TSlmObject::KeyFrameFieldValue(object->Props->KeyFrames.front(), field);
}

// A drag from one slide point to others with the modifiers, ended with EndDrag.
struct TDragScript {
  uint8_t Mode;
  TFloatPoint From;
  std::vector<TFloatPoint> To;
  bool Depth = false;
  bool Constrain = false;
};

bool Drag(TDragScene& scene, TSlideViewDragDropHelper* tool, const TDragScript& script) {
  tool->CollectSelected();
  const TPoint from = scene.ViewPoint(script.From);
  if (!tool->BeginDrag(script.Mode, from.X, from.Y)) return false;
  for (const TFloatPoint& p : script.To) {
    const TPoint to = scene.ViewPoint(p);
    tool->DragTo(to.X, to.Y, script.Depth, script.Constrain);
    scene.Update();
  }
  tool->EndDrag();
  scene.Update();
  return true;
}

class Dragging : public ::testing::TestWithParam<float> {
 protected:
  // The scale the view shows the slide at: dragging works in slide units whatever the zoom.
  float Zoom() const { return GetParam(); }
};

TEST_P(Dragging, MovingCarriesTheGrabbedPointAndShiftKeepsToTheLongerAxis) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  ASSERT_NE(box, nullptr);
  auto tool = scene.NewTool();
  // The grabbed point follows the mouse.
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragMove, {320, 260}, {{330, 265}, {370, 290}}}));
  TFloatPoint c[4];
  scene.Corners(box, c);
  EXPECT_NEAR(c[0].X, 350, 1.5 / Zoom());
  EXPECT_NEAR(c[0].Y, 280, 1.5 / Zoom());
  // Percent of the half container: 50 slide pixels right is 12.5, 30 down is 10.
  EXPECT_NEAR(Value(box, kFieldPosX), 12.5, 0.4 / Zoom());
  EXPECT_NEAR(Value(box, kFieldPosY), 10, 0.6 / Zoom());

  // With Shift the longer way wins: 60 across against 20 down keeps the line.
  const float y0 = Value(box, kFieldPosY);
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragMove, {420, 320}, {{480, 340}}, false, true}));
  EXPECT_NEAR(Value(box, kFieldPosY), y0, 1e-3);
  EXPECT_NEAR(Value(box, kFieldPosX), 12.5 + 15, 0.4 / Zoom());
  // 10 across against 40 up keeps the column.
  const float x1 = Value(box, kFieldPosX);
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragMove, {420, 320}, {{430, 280}}, false, true}));
  EXPECT_NEAR(Value(box, kFieldPosX), x1, 1e-3);
  EXPECT_NEAR(Value(box, kFieldPosY), y0 - 40 / 3.0, 0.6 / Zoom());
}

TEST_P(Dragging, ADragBetweenTwoKeyframesChangesNothing) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  auto tool = scene.NewTool();
  const std::string before = scene.SlideText();
  scene.SetTime(1000);
  tool->CollectSelected();
  const TPoint p = scene.ViewPoint({400, 300});
  EXPECT_FALSE(tool->BeginDrag(kDragMove, p.X, p.Y));
  EXPECT_EQ(tool->Mode(), kDragNone);
  tool->DragTo(p.X + 50, p.Y + 50, false, false);
  EXPECT_EQ(tool->CursorDirection(0, false), -1);
  EXPECT_EQ(scene.SlideText(), before);
  // On the keyframe's millisecond (rounded) the drag starts.
  scene.SetTime(1999.6);
  EXPECT_TRUE(tool->BeginDrag(kDragMove, p.X, p.Y));
}

TEST_P(Dragging, ASideHandleKeepsProportionsAndStretchesOneAxisWithShift) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  // The right side's handle sits at (500.5, 300); pulling it from 100 to 150 from the centre makes
  // the box half as large again, both ways.
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragResize, {500, 300}, {{550, 300}}}));
  EXPECT_NEAR(Value(box, kFieldScaleX), 150, 1.5 / Zoom());
  EXPECT_FLOAT_EQ(Value(box, kFieldScaleY), Value(box, kFieldScaleX));

  scene.Load(BoxSlide(), "B");
  box = scene.Find("B");
  TFloatPoint before[4];
  scene.Corners(box, before);
  // With Shift the first move (the drag threshold's) sets the reference; the width then grows by
  // what the mouse moves on.
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragResize, {500, 300}, {{501, 300}, {551, 310}}, false, true}));
  EXPECT_NEAR(Value(box, kFieldScaleX), 100 * 251.0 / 201, 1.5 / Zoom());
  EXPECT_FLOAT_EQ(Value(box, kFieldScaleY), 100);
  TFloatPoint after[4];
  scene.Corners(box, after);
  // The left edge stays put, the right one follows the mouse.
  EXPECT_NEAR(after[0].X, before[0].X, 0.01);
  EXPECT_NEAR(after[3].X, before[3].X, 0.01);
  EXPECT_NEAR(after[1].X, 550, 2.5 / Zoom());
  EXPECT_NEAR(after[0].Y, before[0].Y, 0.01);
  EXPECT_NEAR(after[2].Y, before[2].Y, 0.01);
}

TEST_P(Dragging, ACornerWithShiftKeepsTheOppositeCornerAndTheCentre) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide("", "      CenterPos=20,-30\n"), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  TFloatPoint before[4];
  scene.Corners(box, before);
  // The centre lies off the middle: the box spans (280, 265) to (480, 365). Grab the bottom-right
  // corner and pull it outwards, more across than down.
  const TFloatPoint grab{before[2].X + 1, before[2].Y + 1};
  ASSERT_TRUE(Drag(scene, tool.Get(),
                  {kDragResize, grab, {{grab.X + 1, grab.Y}, {grab.X + 101, grab.Y + 30}}, false, true}));
  TFloatPoint after[4];
  scene.Corners(box, after);
  EXPECT_NEAR(after[0].X, before[0].X, 0.05);
  EXPECT_NEAR(after[0].Y, before[0].Y, 0.05);
  // Proportions kept: the larger ratio (302 of 202 across) wins.
  EXPECT_NEAR(Value(box, kFieldScaleX), 100 * 302.0 / 202, 2.0 / Zoom());
  EXPECT_FLOAT_EQ(Value(box, kFieldScaleY), Value(box, kFieldScaleX));
  EXPECT_NEAR(Value(box, kFieldCenterX), 20, 1e-3);
  EXPECT_NEAR(Value(box, kFieldCenterY), -30, 1e-3);
}

TEST_P(Dragging, TurningAcrossZeroDegreesTakesTheShortWay) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  // 10 view pixels out from the top-right corner's handle (501.5, 249.5) lies its rotation zone;
  // the mouse goes round the centre (400, 300) from above the +x direction to below it.
  const TFloatPoint from{501.5f + 10 / Zoom(), 249.5f - 10 / Zoom()};
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragRotate, from, {{560, 290}, {560, 310}}}));
  const double expected = (std::atan2(10.0, 160.0) - std::atan2(from.Y - 300.0, from.X - 400.0)) * 180 / M_PI;
  EXPECT_NEAR(Value(box, kFieldAngle), expected, 1.0);
  EXPECT_GT(Value(box, kFieldAngle), 0);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngleX), 0);
}

TEST_P(Dragging, ShiftOnASideZoneTiltsAndOnACornerZoneStillTurns) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  const float px = 1 / Zoom();  // one view pixel in slide units
  // 10 view pixels above the top side's handle (400, 249.5): its rotation zone. Dragging down
  // tips the top edge; the box's height (100) is half a turn.
  ASSERT_TRUE(Drag(scene, tool.Get(),
                  {kDragRotate, {400, 249.5f - 10 * px}, {{400, 249.5f}, {400, 249.5f + 10 * px}}, false, true}));
  EXPECT_NEAR(Value(box, kFieldAngleX), -180 * 20 * px / 100, 1.5);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngle), 0);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngleY), 0);
  // The right side tilts about Angle.Y.
  scene.Load(BoxSlide(), "B");
  box = scene.Find("B");
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragRotate, {500.5f + 10 * px, 300}, {{500.5f, 300}}, false, true}));
  EXPECT_GT(std::fabs(Value(box, kFieldAngleY)), 2);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngleX), 0);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngle), 0);
  // A corner zone turns in the plane even with Shift.
  scene.Load(BoxSlide(), "B");
  box = scene.Find("B");
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragRotate, {501.5f + 10 * px, 249.5f - 10 * px}, {{560, 290}}, false, true}));
  EXPECT_GT(Value(box, kFieldAngle), 10);
  EXPECT_FLOAT_EQ(Value(box, kFieldAngleX), 0);
}

TEST_P(Dragging, AltMovesInDepth) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragMove, {400, 300}, {{400, 360}}, true}));
  EXPECT_NE(Value(box, kFieldPosZ), 0);
  EXPECT_FLOAT_EQ(Value(box, kFieldPosX), 0);
  EXPECT_FLOAT_EQ(Value(box, kFieldPosY), 0);
}

TEST_P(Dragging, TheCentreFollowsTheMouseWhileTheObjectStays) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  TSlmObject* box = scene.Find("B");
  auto tool = scene.NewTool();
  TFloatPoint before[4];
  scene.Corners(box, before);
  ASSERT_TRUE(Drag(scene, tool.Get(), {kDragCentre, {400, 300}, {{450, 325}}}));
  TFloatPoint after[4];
  scene.Corners(box, after);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(after[i].X, before[i].X, 1.0 / Zoom()) << i;
    EXPECT_NEAR(after[i].Y, before[i].Y, 1.0 / Zoom()) << i;
  }
  const TFloatPoint origin = scene.ShowPoint(box->Frame.Origin);
  EXPECT_NEAR(origin.X, 450, 1.0 / Zoom());
  EXPECT_NEAR(origin.Y, 325, 1.0 / Zoom());
  // Half the half width and half the half height.
  EXPECT_NEAR(Value(box, kFieldCenterX), 50, 1.0 / Zoom());
  EXPECT_NEAR(Value(box, kFieldCenterY), 50, 2.0 / Zoom());
}

TEST_P(Dragging, HandlesAreFoundInViewPixelsAndTheCentreInSlideUnits) {
  TDragScene scene(Zoom());
  scene.Load(BoxSlide(), "B");
  auto tool = scene.NewTool();
  tool->SetObject(scene.Find("B")->Props);
  const float s = Zoom();
  struct Case {
    const char* Name;
    TFloatPoint SlidePoint;
    TPoint ViewOffset;  // added in view pixels
    uint8_t Kind;
    int32_t Index;
  };
  const Case cases[] = {
      // The centre takes 6 slide units on each side, whatever the zoom.
      // (Points are rounded to whole view pixels: at the smallest zoom a slide unit either way.)
      {"centre", {404.5f, 295.5f}, {0, 0}, kHandleCentre, 8},
      {"beside the centre", {407.5f, 300}, {0, 0}, kHandleInside, 9},
      // The right side's handle point (500.5, 300) takes 6 view pixels before it and 5 after.
      {"right side", {500.5f, 300}, {-5, 0}, kHandleResize, 2},
      {"right side, after", {500.5f, 300}, {3, 3}, kHandleResize, 2},
      {"beyond the handle", {500.5f, 300}, {6, 0}, kHandleRotate, 2},
      {"past the square", {500.5f, 300}, {-7, 0}, kHandleInside, 9},
      // Corners sit one unit further out on their right and bottom sides.
      {"top-left corner", {299.5f, 249.5f}, {-5, -5}, kHandleResize, 7},
      {"bottom-right corner", {501.5f, 351.5f}, {3, 3}, kHandleResize, 3},
      {"rotation ring", {299.5f, 249.5f}, {-20, -20}, kHandleRotate, 7},
      {"outside the ring", {299.5f, 249.5f}, {-24, -24}, kHandleNone, 8},
  };
  for (const Case& c : cases) {
    TPoint p = scene.ViewPoint(c.SlidePoint);
    p.X += c.ViewOffset.X;
    p.Y += c.ViewOffset.Y;
    int32_t index = -1;
    EXPECT_EQ(tool->HitTestHandles(p.X, p.Y, index), c.Kind) << c.Name << " at zoom " << s;
    EXPECT_EQ(index, c.Index) << c.Name << " at zoom " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Zooms, Dragging, ::testing::Values(1.0f, 0.5124f, 2.0f));

TEST(DragCursors, DirectionsFollowTheHandlesAndTheTurn) {
  TDragScene scene(1);
  scene.Load(BoxSlide(), "B");
  auto tool = scene.NewTool();
  tool->SetObject(scene.Find("B")->Props);
  // Resize cursors share an axis for opposite handles: 0 and 4 up and down, 2 and 6 across.
  for (int32_t h = 0; h < 8; ++h) {
    const int32_t d = tool->CursorDirection(h, false);
    ASSERT_GE(d, 0) << h;
    EXPECT_EQ(d % 4, h % 4) << h;
  }
  // Rotation cursors point where the handle lies seen from the centre.
  struct Case {
    int32_t Handle, Direction;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}};
  for (const Case& c : cases) EXPECT_EQ(tool->CursorDirection(c.Handle, true), c.Direction) << c.Handle;
  EXPECT_EQ(tool->CursorDirection(8, true), -1);
  EXPECT_EQ(tool->CursorDirection(-1, false), -1);
  tool->SetObject(nullptr);
  EXPECT_EQ(tool->CursorDirection(0, false), -1);
  int32_t index = 0;
  EXPECT_EQ(tool->HitTestHandles(400, 300, index), kHandleNone);
  EXPECT_FALSE(tool->BeginDrag(kDragMove, 400, 300));
}

TEST(DragRubberBand, MeetsOutlinesButNotAnObjectHoldingTheWholeBand) {
  TDragScene scene(0.5f);
  const auto box = [](const std::string& name, const std::string& size, const std::string& keys,
                      const std::string& pos) {
    return "  object " + name + ":Box\n    Size=" + size + "\n    FitMode=None\n" + keys +
           "    object K:KeyPoint\n      Time=0\n      Position=" + pos + "\n    end\n  end\n";
  };
  scene.Load(box("Big", "600,400", "", "0,0") + box("Small", "40,40", "", "-50,-50") +
                 box("Ghost", "40,40", "    TranspForClick=1\n", "50,50"),
             "");
  auto tool = scene.NewTool();
  struct Case {
    const char* Name;
    TFloatPoint From, To;
    std::vector<std::string> Selected;
  };
  // Small spans (180, 130) to (220, 170); Big (100, 100) to (700, 500); Ghost lies at (580..620).
  const Case cases[] = {
      {"inside the big box only", {350, 250}, {450, 350}, {}},
      {"over a corner of the small box", {210, 160}, {260, 200}, {"Small"}},
      {"across the big box's edge", {50, 250}, {150, 260}, {"Big"}},
      {"over the transparent box", {570, 430}, {640, 480}, {}},
      {"around everything", {0, 0}, {800, 600}, {"Big", "Small"}},
  };
  for (const Case& c : cases) {
    std::vector<TSlmObjectProps*> selection;
    const TPoint a = scene.ViewPoint(c.From), b = scene.ViewPoint(c.To);
    tool->SelectInRect(TRect{a.X, a.Y, b.X, b.Y}, selection);
    std::vector<std::string> names;
    for (TSlmObjectProps* s : selection) names.push_back(s->Name.ToStdString());
    EXPECT_EQ(names, c.Selected) << c.Name;
  }
}

TEST(DragSnapping, ReleasedObjectsLandOnTheGridWhenItIsMagnetic) {
  TDragScene scene(1);
  TEditorGridSettings grid;
  grid.CellSize = 50;
  grid.SizeInPixels = 1;
  struct Case {
    const char* Name;
    bool Visible;
    uint8_t Magnetism;
    float Left;  // the left edge after a drag 23 to the right
  };
  // The box's left edge starts at 300 and is dropped at 323: 27 from the line at 350 and 23 from
  // 300, outside the snapping distance; 7 more puts it 3 before 350.
  const Case cases[] = {
      {"shown and magnetic", true, 1, 350},
      {"hidden", false, 1, 347},
      {"not magnetic", true, 0, 347},
  };
  for (const Case& c : cases) {
    scene.Load(BoxSlide(), "B");
    TSlmObject* box = scene.Find("B");
    auto tool = scene.NewTool();
    grid.Magnetism = c.Magnetism;
    tool->SetGrid(grid, c.Visible);
    ASSERT_TRUE(Drag(scene, tool.Get(), {kDragMove, {400, 300}, {{447, 300}}}));
    TFloatPoint corners[4];
    scene.Corners(box, corners);
    EXPECT_NEAR(corners[0].X, c.Left, 0.05) << c.Name;
    // The same correction as the grid service computes for the outline where it was dropped.
    if (c.Visible && c.Magnetism) {
      const TFloatPoint dropped[4] = {{347, 250}, {547, 250}, {547, 350}, {347, 350}};
      TFloatPoint correction;
      ASSERT_TRUE(ComputeGridSnap(dropped, {0, 0}, {800, 600}, {100, 100}, {800, 600}, grid, true, true, correction));
      EXPECT_NEAR(corners[0].X - 347, correction.X, 0.05) << c.Name;
    }
  }
}

TEST(DragNudge, ListedObjectsMoveByAWorldOffsetOnce) {
  TDragScene scene(1);
  scene.Load("  object A:Box\n    Size=100,100\n    FitMode=None\n    TreeNode=3\n"
             "    object C:Box\n      Size=50,50\n      FitMode=None\n      TreeNode=3\n    end\n"
             "    object K:KeyPoint\n      Time=0\n    end\n  end\n",
             "");
  auto tool = scene.NewTool();
  tool->CollectSelected();
  // The selected child goes with its selected parent and is not listed.
  ASSERT_EQ(tool->ObjectCount(), 1);
  EXPECT_TRUE(tool->Nudge(8, -4));
  TSlmObject* a = scene.Find("A");
  EXPECT_NEAR(Value(a, kFieldPosX), 2, 1e-4);
  EXPECT_NEAR(Value(a, kFieldPosY), -4.0 / 3, 1e-4);
  // Without a keyframe nothing moves.
  scene.SetTime(0);
  tool->SetObject(scene.Find("C")->Props);
  EXPECT_FALSE(tool->Nudge(8, -4));
}

TEST(DragHelper, FindsRuntimeObjectsOfStatesByName) {
  TDragScene scene(1);
  scene.Load(BoxSlide(), "B");
  TSlmObject* slide = scene.Slide();
  TSlmObject* box = scene.Find("B");
  EXPECT_EQ(TSlideViewDragDropHelper::FindSlideObject(slide, slide->Props), slide);
  EXPECT_EQ(TSlideViewDragDropHelper::FindSlideObject(slide, box->Props), box);
  EXPECT_EQ(TSlideViewDragDropHelper::FindSlideObject(slide, nullptr), nullptr);
  EXPECT_EQ(TSlideViewDragDropHelper::FindSlideObject(nullptr, box->Props), nullptr);
  auto tool = scene.NewTool();
  tool->SetObject(box->Props);
  EXPECT_EQ(tool->FirstObject(), box);
  EXPECT_EQ(tool->ObjectName().ToStdString(), "B");
  EXPECT_TRUE(test::AssertsWith([] { New<TSlideViewDragDropHelper>(nullptr)->Free(); },
                                "TSlideViewDragDropHelper: no view"));
}

TEST(DragHelper, KeyframesAtATimeAreTheEndsOrAnExactOne) {
  TDragScene scene(1);
  scene.Load("  object B:Box\n    Size=10,10\n"
             "    object K1:KeyPoint\n      Time=100\n    end\n"
             "    object K2:KeyPoint\n      Time=500\n    end\n"
             "    object K3:KeyPoint\n      Time=900\n    end\n  end\n",
             "");
  TSlmObjectProps* state = scene.Find("B")->Props;
  struct Case {
    double Time;
    int32_t Index;  // -1 none
  };
  const Case cases[] = {{0, 0}, {100, 0}, {100.4, 0}, {101, -1}, {499.6, 1}, {500.5, 1}, {501, -1},
                        {900, 2}, {5000, 2}};
  for (const Case& c : cases) {
    TSlmKeyFrame* k = KeyFrameAtTime(state, c.Time);
    EXPECT_EQ(k ? k->Index : -1, c.Index) << c.Time;
  }
  EXPECT_EQ(KeyFrameAtTime(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace slm
