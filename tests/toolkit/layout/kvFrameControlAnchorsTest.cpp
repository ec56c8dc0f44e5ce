#include "toolkit/layout/kvFrameControlAnchors.h"

#include <gtest/gtest.h>

#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {
namespace {

using test::AddPanel;
using test::TStandaloneTree;

TRect RootRectOf(TFrameControl* control) {
  TRect rect;
  GetRootRect(control, rect);
  return rect;
}

// The reference sits inside a moved panel, the anchored control in another: distances are
// measured in root coordinates.
TEST(FrameAnchors, FollowTheReferenceOnTheAnchoredSides) {
  struct Case {
    uint8_t Sides;
    TRect Expected;  // anchored, in root coordinates, after the reference grows to 10,10,110,70
  };
  const Case cases[] = {
      {kAnchorRight, {85, 25, 95, 35}},                    // moves with the right edge, width kept
      {kAnchorLeft | kAnchorRight, {25, 25, 100, 35}},     // stretches with the width
      {kAnchorAll, {25, 25, 100, 65}},
      {kAnchorBottom, {45, 35, 55, 45}},
      {0, {45, 25, 55, 35}},                               // no sides: nothing moves
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(300, 200);
    TFrameControl* holder = AddPanel(tree.Root, TRect{5, 5, 150, 150}, 0);
    TFrameControl* reference = AddPanel(holder, TRect{5, 5, 65, 55}, 0);      // root 10,10,70,60
    TFrameControl* other = AddPanel(tree.Root, TRect{20, 20, 200, 200}, 0);
    TFrameControl* anchored = AddPanel(other, TRect{25, 5, 35, 15}, 0);        // root 45,25,55,35
    auto anchor = TRef<TFrameAnchor>::Adopt(AnchorControl(reference, anchored, c.Sides));
    EXPECT_EQ(anchor->Distances(), (TRect{35, 15, 15, 25})) << int(c.Sides);
    if (c.Sides & kAnchorLeft) anchor->SetMargins(15, 15, 10, 5);
    reference->SetBounds(TRect{5, 5, 105, 65});
    EXPECT_EQ(RootRectOf(anchored), c.Expected) << "sides " << int(c.Sides);
    anchor = nullptr;
  }
}

TEST(FrameAnchors, HandMovesKeepNewDistancesAndDestroyedControlsAreForgotten) {
  TStandaloneTree tree(300, 200);
  TFrameControl* reference = AddPanel(tree.Root, TRect{10, 10, 110, 110}, 0);
  TFrameControl* anchored = AddPanel(tree.Root, TRect{20, 20, 30, 30}, 0);
  auto anchor = TRef<TFrameAnchor>::Adopt(AnchorControl(reference, anchored, kAnchorAll));
  anchor->ClearMargins();
  EXPECT_EQ(RootRectOf(anchored), RootRectOf(reference));

  anchored->SetBounds(TRect{12, 14, 100, 90});  // by hand
  EXPECT_EQ(anchor->Distances(), (TRect{2, 4, 10, 20}));
  reference->SetBounds(TRect{0, 0, 200, 150});
  EXPECT_EQ(RootRectOf(anchored), (TRect{2, 4, 190, 130}));

  anchored->Free();
  EXPECT_EQ(anchor->Anchored(), nullptr);
  reference->SetBounds(TRect{1, 1, 50, 50});  // inert now
  anchor->SetMargins(1, 2, 3, 4);
  reference->Free();
  EXPECT_EQ(anchor->Reference(), nullptr);
  FreeDeferredControls();
}

}  // namespace
}  // namespace slm
