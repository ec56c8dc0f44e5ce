/*
 * Exercises the media button and the media tracker: the sizes they take from the screen scale,
 * their reaction to presses, drags and releases, and the events they send. Controls are made in a
 * standalone tree and driven by hand-built mouse records passed straight to MouseEvent, so no real
 * window input is involved. An event recorder attached before the input counts the clicks or
 * changes that result.
 */
#include "toolkit/popups/kvFrameMediaControls.h"

#include <gtest/gtest.h>

#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

class MediaControls : public test::NativeToolkitTest {};

// Works on a copy of the global default styles, so a changed scale does not leak into other tests.
// Both axes get the same factor.
TRef<TControlStyles> ScaledStyles(double scale) {
  TRef<TControlStyles> styles = MakeRef<TControlStyles>();
  styles->Assign(GlobalDefaultStyles());
  styles->ScaleX = scale;
  styles->ScaleY = scale;
  return styles;
}

// A press is sent uncaptured, and the moves and releases that follow it are sent captured.
// CapturedButton is set to match, so a record never claims capture without naming the button.
TRef<TMouseData> Mouse(uint8_t kind, int32_t x, int32_t y, bool captured) {
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kind;
  m->Button = kButtonLeft;
  m->LocalPt = TPoint{x, y};
  m->Captured = captured;
  m->CapturedButton = captured ? kButtonLeft : 0;
  return m;
}

// Sizes round to the nearest pixel: at 125 % a small cell is 23.75 by 21.25, which gives 24 by 21.
// A kind that is neither constant, such as 7, falls back to the small strip with its 6 cells.
TEST_F(MediaControls, ButtonsTakeOneCellOfTheirStripAtTheScreenScale) {
  struct Case {
    const char* name;
    int32_t kind;
    double scale;
    int32_t width;
    int32_t height;
    int32_t cells;
  };
  const Case cases[] = {
      {"small at 100 %", kMediaStripSmall, 1.0, 19, 17, 6},
      {"small at 125 %", kMediaStripSmall, 1.25, 24, 21, 6},  // round(1.25 x 19), round(1.25 x 17)
      {"large at 100 %", kMediaStripLarge, 1.0, 22, 20, 13},
      {"large at 150 %", kMediaStripLarge, 1.5, 33, 30, 13},
      {"any other kind is small", 7, 1.0, 19, 17, 6},
  };
  test::TStandaloneTree tree(200, 100);
  for (const Case& c : cases) {
    TRef<TControlStyles> styles = ScaledStyles(c.scale);
    TFrameMediaButton* button = CreateFrameMediaButton(tree.Root->CreateChildFrame(), styles.Get(), c.kind);
    EXPECT_EQ(button->Width(), c.width) << c.name;
    EXPECT_EQ(button->Height(), c.height) << c.name;
    EXPECT_EQ(button->GlyphCount, c.cells) << c.name;
    EXPECT_TRUE(button->OwnsStrip) << c.name;
    // Freed inside the loop, while the styles it was created with are still held by this pass.
    button->Free();
  }
}

// Pressed follows the mouse during a captured drag: x = 40 lies outside the button and raises it,
// while coming back to 6,6 lowers it again. A click needs the release to happen inside as well as
// the press.
TEST_F(MediaControls, DraggingOffAPressedButtonRaisesItAndReleasingOutsideDoesNotClick) {
  test::TStandaloneTree tree(200, 100);
  TFrameMediaButton* button = CreateFrameMediaButton(tree.Root->CreateChildFrame(), nullptr, kMediaStripSmall);
  test::TEventRecorder* clicks = New<test::TEventRecorder>();
  clicks->Follow(button, {kCtlClick});
  button->MouseEvent(Mouse(kMouseDown, 5, 5, false).Get());
  EXPECT_TRUE(button->Pressed);
  button->MouseEvent(Mouse(kMouseMove, 40, 5, true).Get());
  EXPECT_FALSE(button->Pressed);
  button->MouseEvent(Mouse(kMouseMove, 6, 6, true).Get());
  EXPECT_TRUE(button->Pressed);
  button->MouseEvent(Mouse(kMouseMove, 40, 5, true).Get());
  button->MouseEvent(Mouse(kMouseUp, 40, 5, true).Get());
  EXPECT_FALSE(button->Pressed);
  EXPECT_TRUE(clicks->Codes.empty());
  // Pressed and released inside: one click.
  button->MouseEvent(Mouse(kMouseDown, 5, 5, false).Get());
  button->MouseEvent(Mouse(kMouseUp, 5, 5, true).Get());
  EXPECT_EQ(clicks->Codes.size(), 1u);
  // A disabled button is never pressed.
  button->MouseEvent(Mouse(kMouseDown, 5, 5, false).Get());
  // Disabling raises a button that is held down right away, without waiting for the release.
  button->SetEnabled(false);
  EXPECT_FALSE(button->Pressed);
  button->MouseEvent(Mouse(kMouseDown, 5, 5, false).Get());
  EXPECT_FALSE(button->Pressed);
  clicks->Free();
}

TEST_F(MediaControls, TrackerPositionsClampAndReportOnlyMoves) {
  test::TStandaloneTree tree(300, 100);
  TFrameMediaTracker* tracker = CreateFrameMediaTracker(tree.Root->CreateChildFrame(), nullptr, 1.0, 1.0);
  // With a thumb 10 wide, a tracker 110 wide leaves 100 pixels of travel, so one pixel of movement
  // is 0.01 of the position.
  tracker->SetBounds(TRect{0, 0, 110, 20});
  test::TEventRecorder* changes = New<test::TEventRecorder>();
  changes->Follow(tracker, {kCtlChange});
  // 1.5 is clamped to 1.0 and counts as a move. Setting 1.0 afterwards compares equal, so it
  // returns false and sends no second change.
  EXPECT_TRUE(tracker->SetPositionEx(false, 1.5f));
  EXPECT_FLOAT_EQ(tracker->Position, 1.0f);
  EXPECT_FALSE(tracker->SetPositionEx(false, 1.0f));
  EXPECT_EQ(changes->Codes.size(), 1u);
  EXPECT_EQ(tracker->ThumbOffset(), 100);  // (110 - 10) x 1
  // Notifying: the move's own change comes while dragging, then one more with dragging clear.
  std::vector<bool> dragging;
  // Samples Dragging at the moment of each change, because both events have passed by the time
  // SetPositionEx returns.
  changes->OnEvent = [&](TObject*, int32_t, void*) { dragging.push_back(tracker->Dragging); };
  EXPECT_TRUE(tracker->SetPositionEx(true, 0.5f));
  EXPECT_EQ(dragging, (std::vector<bool>{true, false}));
  // A press moves the thumb centre to the mouse.
  tracker->MouseEvent(Mouse(kMouseDown, 5, 5, false).Get());
  EXPECT_TRUE(tracker->Dragging);
  EXPECT_FLOAT_EQ(tracker->Position, 0.0f);
  tracker->MouseEvent(Mouse(kMouseMove, 55, 5, true).Get());
  EXPECT_FLOAT_EQ(tracker->Position, 0.5f);
  // The release moves the thumb too, from 0.5 to 1.0, before the drag ends.
  tracker->MouseEvent(Mouse(kMouseUp, 105, 5, true).Get());
  EXPECT_FALSE(tracker->Dragging);
  EXPECT_FLOAT_EQ(tracker->Position, 1.0f);
  changes->Free();
}

// Scales between the drawn sizes stretch the next smaller thumb and truncate: 140 % starts from
// the 12 by 20 thumb of 125 %, giving 12 * 140 / 125 = 13.44 and 20 * 140 / 125 = 22.4, so 13 by
// 22. The width and height factors apply separately, so doubling the width leaves the height at
// 16.
TEST_F(MediaControls, TrackerThumbsFollowTheScreenScaleAndFactors) {
  struct Case {
    const char* name;
    double scale;
    double widthFactor;
    double heightFactor;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"100 %", 1.0, 1.0, 1.0, 10, 16},
      {"110 % redraws the 100 % thumb", 1.1, 1.0, 1.0, 11, 17},  // 1100 div 100, 1760 div 100
      {"125 %", 1.25, 1.0, 1.0, 12, 20},
      {"140 % redraws the 125 % thumb", 1.4, 1.0, 1.0, 13, 22},
      {"150 %", 1.5, 1.0, 1.0, 14, 24},
      {"100 % at twice the width", 1.0, 2.0, 1.0, 20, 16},
  };
  test::TStandaloneTree tree(300, 100);
  for (const Case& c : cases) {
    TRef<TControlStyles> styles = ScaledStyles(c.scale);
    TFrameMediaTracker* tracker =
        CreateFrameMediaTracker(tree.Root->CreateChildFrame(), styles.Get(), c.widthFactor, c.heightFactor);
    ASSERT_NE(tracker->Thumb, nullptr) << c.name;
    EXPECT_EQ(tracker->Thumb->Width(), c.width) << c.name;
    EXPECT_EQ(tracker->Thumb->Height(), c.height) << c.name;
    tracker->Free();
  }
}

// With a factor of 4 the offset is counted in quarter pixels. The rectangle grows outwards to
// whole pixels, so a thumb 10 wide at 2.5 covers 11 columns, 2 up to 13, and no partly covered
// edge is left out.
TEST_F(MediaControls, SubPixelThumbsCoverTheFractionalPlace) {
  test::TStandaloneTree tree(300, 100);
  TFrameMediaTracker* tracker = CreateFrameMediaTracker(tree.Root->CreateChildFrame(), nullptr, 1.0, 1.0);
  tracker->SetBounds(TRect{0, 0, 110, 20});
  tracker->SubPixelFactor = 4;
  TRect r;
  ASSERT_TRUE(tracker->ThumbRect(10, false, r));
  EXPECT_EQ(r.Left, 2);    // 10 / 4 = 2.5 truncated
  EXPECT_EQ(r.Right, 13);  // 2.5 + 10 rounded up
  tracker->SetEnabled(false);
  // A disabled tracker reports no thumb place, so the rectangle may be used only after a true
  // result.
  EXPECT_FALSE(tracker->ThumbRect(10, false, r));
}

}  // namespace
}  // namespace slm
