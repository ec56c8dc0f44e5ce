// The segment strip of the video panels: its setters keep start <= end within the duration, times
// and pixels map both ways past the handles, each part lies where the marker, handles and bar
// are drawn, and drags move the marker, a handle or the whole selected part (which keeps its
// length at the end of the video).
#include "editor/objecteditor/video/kvFrameSegmentEditor.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/pixels/SysBitmap.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

class SegmentStrip : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 60);
    strip = New<TFrameSegmentEditor>(tree->Root->CreateChildFrame());
    // 8-pixel handles on both sides leave 300 pixels for 10000 ms.
    strip->SetBounds(TRect{0, 0, 316, 25});
    strip->OnChange = [this](TFrameSegmentEditor*) { ++changes; };
    strip->OnDragEnd = [this](TFrameSegmentEditor*) { ++dragEnds; };
  }
  void TearDown() override {
    tree->Root->DestroyChildren();
    FreeDeferredControls();
    tree.reset();
    test::ControlsTest::TearDown();
  }
  void Mouse(uint8_t kind, int32_t x, int32_t y) {
    auto mouse = MakeRef<TMouseData>();
    mouse->Kind = kind;
    mouse->Button = kButtonLeft;
    mouse->LocalPt = TPoint{x, y};
    mouse->Captured = kind != kMouseDown;
    mouse->CapturedButton = kButtonLeft;
    strip->MouseEvent(mouse.Get());
  }
  TRect Part(int32_t part) {
    TRect r;
    strip->PartRect(part, r);
    return r;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameSegmentEditor* strip = nullptr;
  int changes = 0;
  int dragEnds = 0;
};

TEST_F(SegmentStrip, SettersKeepStartBeforeEndWithinTheDuration) {
  EXPECT_EQ(strip->Duration(), 10000);
  EXPECT_EQ(strip->Start(), 1000);
  EXPECT_EQ(strip->End(), 5000);
  EXPECT_EQ(strip->Position(), 0);
  struct Case {
    const char* Step;
    bool SetsStart;
    int32_t Value, Start, End;
  };
  const Case cases[] = {
      {"start beyond the end stops at the end", true, 7000, 5000, 5000},
      {"end before the start stops at the start", false, 100, 5000, 5000},
      {"end past the duration", false, 20000, 5000, 10000},
      {"negative start", true, -3, 0, 10000},
  };
  for (const Case& c : cases) {
    if (c.SetsStart) strip->SetStart(c.Value);
    else strip->SetEnd(c.Value);
    EXPECT_EQ(strip->Start(), c.Start) << c.Step;
    EXPECT_EQ(strip->End(), c.End) << c.Step;
  }
  strip->SetRange(-5, 3, 10000);
  EXPECT_EQ(strip->Start(), 0);
  EXPECT_EQ(strip->End(), 3);
  strip->SetRange(700, 200, 10000);
  EXPECT_EQ(strip->End(), 700);
  strip->SetPosition(12000);
  EXPECT_EQ(strip->Position(), 10000);
}

TEST_F(SegmentStrip, TimesAndPixelsMapPastTheHandles) {
  struct Case {
    double Time;
    int32_t X;
  };
  const Case cases[] = {{0, 8}, {5000, 158}, {10000, 308}, {1000, 38}};
  for (const Case& c : cases) {
    EXPECT_EQ(strip->TimeToX(c.Time), c.X) << c.Time;
    EXPECT_EQ(strip->XToTime(c.X), c.Time) << c.X;
  }
  EXPECT_EQ(strip->XToTime(0), 0) << "left of the bar is time 0";
  strip->SetRange(1000, 5000, 0);
  EXPECT_EQ(strip->TimeToX(5000), 8) << "a video without length";
}

TEST_F(SegmentStrip, PartsLieWhereTheyAreDrawn) {
  strip->SetPosition(5000);
  const TRect marker = Part(kSegMarker), bar = Part(kSegBar), start = Part(kSegStart), end = Part(kSegEnd),
              selected = Part(kSegSelected);
  EXPECT_EQ(marker.Left, 158 - 6);
  EXPECT_EQ(marker.Right - marker.Left, 12);
  EXPECT_EQ(marker.Bottom, 7);
  EXPECT_EQ(bar.Left, 8);
  EXPECT_EQ(bar.Right, 308);
  EXPECT_EQ(bar.Top, 7);
  EXPECT_EQ(bar.Bottom, 16);
  EXPECT_EQ(start.Right, 38);
  EXPECT_EQ(start.Top, 16);
  EXPECT_EQ(end.Left, 158);
  EXPECT_EQ(selected.Left, 38);
  EXPECT_EQ(selected.Right, 158);
  // The cache shows the selected part's colour inside the part, the bar's outside it.
  strip->RenderIfNeeded();
  TSysBitmap* cache = strip->CacheBitmap();
  ASSERT_NE(cache, nullptr);
  const TRgbColor inside = cache->ScanLine24(11)[100], outside = cache->ScanLine24(11)[250];
  EXPECT_GT(inside.B, inside.R + 50) << "the selected part is blue";
  EXPECT_NEAR(outside.R, outside.B, 10) << "the bar is grey";
}

TEST_F(SegmentStrip, DragsMoveTheMarkerAHandleOrTheSelectedPart) {
  // The selected part, grabbed in its middle, dragged far right: it keeps its 4000 ms and ends at
  // the video's end.
  Mouse(kMouseDown, 100, 11);
  EXPECT_EQ(strip->DraggedPart(), kSegSelected);
  Mouse(kMouseMove, 400, 11);
  EXPECT_EQ(strip->End(), 10000);
  EXPECT_EQ(strip->Start(), 6000);
  EXPECT_EQ(strip->Position(), 6000);
  Mouse(kMouseUp, 400, 11);
  EXPECT_EQ(strip->DraggedPart(), kSegNone);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dragEnds, 1);

  // The end handle, grabbed at its left edge, dragged to x 158: end 5000, the position follows.
  strip->SetRange(1000, 9000, 10000);
  Mouse(kMouseDown, Part(kSegEnd).Left, 20);
  EXPECT_EQ(strip->DraggedPart(), kSegEnd);
  Mouse(kMouseMove, 158, 20);
  EXPECT_EQ(strip->End(), 5000);
  EXPECT_EQ(strip->Position(), 5000);
  Mouse(kMouseUp, 158, 20);

  // The marker, grabbed at its left edge.
  strip->SetPosition(0);
  Mouse(kMouseDown, Part(kSegMarker).Left, 3);
  EXPECT_EQ(strip->DraggedPart(), kSegMarker);
  Mouse(kMouseMove, 308, 3);
  EXPECT_EQ(strip->Position(), 10000);
  Mouse(kMouseUp, 308, 3);
  EXPECT_EQ(dragEnds, 3);

  // A press on nothing drags nothing.
  Mouse(kMouseDown, 312, 23);
  EXPECT_EQ(strip->DraggedPart(), kSegNone);
}

}  // namespace
}  // namespace slm
