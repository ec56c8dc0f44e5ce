/*
 * Checks scene bracketing, view rectangles, size fitting and camera projection, using a drawer
 * that records its calls as strings. The drawing tests call the base class DrawItem by qualified
 * name, so the real scene and lock logic runs. An item that draws a second item from within its
 * own Draw makes draw depth, frame completion and lock release observable. The fitting and
 * projection tests are arithmetic on fixed inputs.
 */
#include "slide/draw/kvDrawManager2.h"

#include <gtest/gtest.h>

#include <thread>

#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::TRecordingDrawer;

// Draws a nested item inside its own Draw and records what it saw.
class TNestingItem : public TDrawItem {
 public:
  TDrawItem* Inner = nullptr;
  bool InnerResult = false;
  int FramesDone = 0;
  void Draw(TDeviceDrawer* drawer) override {
    static_cast<TRecordingDrawer*>(drawer)->Calls.push_back("Draw");
    if (Inner) InnerResult = drawer->DrawItem(Inner);
  }
  void FrameDone(TDeviceDrawer*) override { ++FramesDone; }
};

TEST(Drawer, NestedDrawItemsNeitherBeginScenesNorFinishFrames) {
  auto drawer = MakeRef<TRecordingDrawer>();
  auto outer = MakeRef<TNestingItem>();
  auto inner = MakeRef<TNestingItem>();
  outer->Inner = inner.Get();
  EXPECT_TRUE(drawer->TDeviceDrawer::DrawItem(outer.Get()));
  EXPECT_TRUE(outer->InnerResult);
  // The nested call goes through the virtual override, which logs "DrawItem ?"; the outer call
  // names the base and leaves no such entry. One BeginScene and one EndScene enclose both draws.
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{"BeginScene", "Draw", "DrawItem ?", "Draw", "EndScene"}));
  EXPECT_EQ(outer->FramesDone, 1);
  EXPECT_EQ(inner->FramesDone, 0);
  EXPECT_EQ(drawer->DrawDepth, 0);
  // Not ready: the nested call draws nothing; the outer one still begins and ends the scene.
  drawer->Calls.clear();
  drawer->Ready = false;
  // Setting the depth to 1 by hand makes the next call look nested; it has to return to 0 so that
  // the following call counts as outermost.
  drawer->DrawDepth = 1;
  EXPECT_FALSE(drawer->TDeviceDrawer::DrawItem(inner.Get()));
  drawer->DrawDepth = 0;
  EXPECT_TRUE(drawer->TDeviceDrawer::DrawItem(outer.Get()));
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{"BeginScene", "EndScene"}));
}

TEST(Drawer, AFailingEndSceneStillFinishesTheFrameAndFreesTheLock) {
  auto drawer = MakeRef<TRecordingDrawer>();
  auto item = MakeRef<TNestingItem>();
  drawer->EndSceneThrows = true;
  EXPECT_THROW(drawer->TDeviceDrawer::DrawItem(item.Get()), Exception);
  EXPECT_EQ(item->FramesDone, 1);
  EXPECT_EQ(drawer->DrawDepth, 0);
  // Another thread can take the drawing lock now.
  auto other = MakeRef<TRecordingDrawer>();
  // A lock that lets its owner re-enter would hide a leak on this thread, so a second thread
  // draws. If the lock were still held, join would never return.
  std::thread t([&] { other->TDeviceDrawer::DrawItem(item.Get()); });
  t.join();
  EXPECT_EQ(item->FramesDone, 2);
}

TEST(Drawer, ShiftViewAndOutputRectangles) {
  auto drawer = MakeRef<TRecordingDrawer>();
  drawer->SetShift(TFloatPoint{0, 0});
  EXPECT_EQ(drawer->ShiftActive, 0);
  drawer->SetShift(TFloatPoint{0, 0.5f});
  EXPECT_EQ(drawer->ShiftActive, 1);
  drawer->OutputRect = TRect{0, 0, 640, 480};
  // Left equals right, so this viewport is empty and the whole output rectangle is used in its
  // place.
  drawer->SetViewport(TRect{10, 10, 10, 100});
  EXPECT_EQ(drawer->GetViewportRect(), (TRect{0, 0, 640, 480}));
  EXPECT_EQ(drawer->GetViewSize(), (TFloatPoint{640, 480}));
  drawer->ResetViewParams(true);
  EXPECT_EQ(drawer->Eye, (TVec3{320, 240, -480}));
  EXPECT_EQ(drawer->GetViewRect(), (TFloatRect{0, 0, 640, 480}));
  drawer->SetViewport(TRect{100, 50, 540, 430});
  drawer->FillOutsideView(0x00123456);
  const std::string colour = std::to_string(0xFF123456u);
  // Alpha is forced to FF. The four bands surround the viewport without overlapping and reach one
  // unit past the output, hence -1, 641 and 481.
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{"ClearRect " + colour + " -1,-1,641,50",
                                                     "ClearRect " + colour + " -1,50,100,430",
                                                     "ClearRect " + colour + " 540,50,641,430",
                                                     "ClearRect " + colour + " -1,430,641,481"}));
  drawer->Calls.clear();
  drawer->DrawLine(TFloatPoint{1, 2}, TFloatPoint{11, 2}, TFloatPoint{1, 4}, 0x80FF0000);
  // The line's alpha 128 is applied once: the colour keeps it and the opacity stays 100.
  ASSERT_EQ(drawer->Calls.size(), 1u);
  // The second and third points become edge vectors from the first: (11,2)-(1,2) gives 10,0 and
  // (1,4)-(1,2) gives 0,2.
  EXPECT_EQ(drawer->Calls[0], "DrawBox 1.000000,2.000000 10.000000,0.000000 0.000000,2.000000 100.000000 " +
                                  std::to_string(0x80FF0000u));
  EXPECT_EQ(drawer->CaptureImage(), nullptr);  // the capture fails: no picture, no bitmap left
}

TEST(Drawer, FitSizes) {
  struct Case {
    TPoint Size, Box, NoEnlarge, Inside, Cover;
  };
  // For 400x300 in 200x200, fitting inside scales by 0.5 to 200x150, and covering scales by 2/3 to
  // 266.67x200, rounded to 267. A zero side gives 0x0 in all three modes.
  const Case cases[] = {
      {{100, 50}, {400, 400}, {100, 50}, {400, 200}, {800, 400}},
      {{400, 300}, {200, 200}, {200, 150}, {200, 150}, {267, 200}},
      {{3, 2}, {5, 5}, {3, 2}, {5, 3}, {8, 5}},  // 3.33 and 7.5: ties to even
      {{0, 5}, {5, 5}, {0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitSizeNoEnlarge(c.Size, c.Box), c.NoEnlarge) << c.Size.X << "x" << c.Size.Y;
    EXPECT_EQ(FitSizeInside(c.Size, c.Box), c.Inside) << c.Size.X << "x" << c.Size.Y;
    EXPECT_EQ(FitSizeCover(c.Size, c.Box), c.Cover) << c.Size.X << "x" << c.Size.Y;
  }
}

TEST(Drawer, CameraGeometry) {
  const TVec3 eye{400, 300, -600};
  // A point on the picture plane projects onto itself; a point behind it moves towards the centre.
  EXPECT_EQ(ProjectToScreenPlane(TVec3{100, 50, 0}, eye), (TFloatPoint{100, 50}));
  // The eye is 1200 from the point in Z and 600 from the picture plane, so the point moves halfway
  // to the centre: 400 + (0 - 400) * 0.5 = 200.
  const TFloatPoint p = ProjectToScreenPlane(TVec3{0, 0, 600}, eye);
  EXPECT_FLOAT_EQ(p.X, 200);
  EXPECT_FLOAT_EQ(p.Y, 150);
  TAffineFrame3D plane{};
  plane.Origin = TVec3{0, 0, 600};
  plane.Axis1 = TVec3{1, 0, 0};
  plane.Axis2 = TVec3{0, 1, 0};
  const TVec3 hit = IntersectScreenRay(TFloatPoint{200, 150}, plane, eye);
  EXPECT_NEAR(hit.X, 0, 1e-3);
  EXPECT_NEAR(hit.Y, 0, 1e-3);
  EXPECT_NEAR(hit.Z, 600, 1e-3);
  // With Z 0 the eye lies in the picture plane, so the ray runs parallel to the target plane and
  // never meets it.
  EXPECT_THROW(IntersectScreenRay(TFloatPoint{0, 0}, plane, TVec3{1, 2, 0}), Exception);
}

}  // namespace
}  // namespace slm
