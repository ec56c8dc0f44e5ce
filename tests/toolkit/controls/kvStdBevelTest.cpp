/*
 * Checks the bevel as a wrapper around its first child. With AutoSize a resize of either one
 * passes to the other across the border, and with FollowChild a move of the child becomes a move
 * of the bevel. The etched style used in most tests has two-pixel borders, so wrapped content
 * starts at (2, 2) and the bevel is 4 larger each way. The auto-size tests switch AutoSize on
 * before they create the child.
 */
#include "toolkit/controls/kvStdBevel.h"

#include <gtest/gtest.h>

#include <functional>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvThemedBevel.h"

namespace slm {
namespace {

using test::TStandaloneTree;

class FrameBevel : public test::ControlsTest {
 protected:
  // Bounds are relative to the parent: a wrapped child reads as starting at (2, 2) wherever its
  // bevel stands.
  static TRect Bounds(TFrameControl* c) {
    TRect r;
    c->GetBoundsRect(r);
    return r;
  }
  // An etched bevel on all sides (classic: two pixels) at (10, 10), 100 x 50.
  TFrameBevel* Bevel(TStandaloneTree& tree) {
    TFrameBevel* bevel = CreateBevel(tree.Root->CreateChildFrame(), kBevelAllSides);
    bevel->SetStyle(kBevelEtched);
    bevel->SetBounds(TRect{10, 10, 110, 60});
    return bevel;
  }
};

TEST_F(FrameBevel, PlainBevelHasNoBorder) {
  // Replaces the themed hook for this test only; ControlsTest saved the earlier value and restores
  // it in TearDown.
  AllocFrameBevel = &CreateDefFrameBevel;
  TStandaloneTree tree(200, 100);
  TFrameBevel* bevel = CreateBevel(tree.Root->CreateChildFrame(), kBevelAllSides);
  // The type shows that CreateBevel really goes through the hook.
  ASSERT_NE(dynamic_cast<TDefFrameBevel*>(bevel), nullptr);
  EXPECT_EQ(bevel->GetSides(), kBevelAllSides);
  TRect r;
  bevel->GetContentRect(TPoint{30, 20}, r);
  EXPECT_EQ(r, (TRect{0, 0, 30, 20}));
  // The offset starts at 9 so that a call which left it unwritten would not pass as zero.
  TPoint offset{9, 9}, size;
  bevel->GetOuterSize(TPoint{30, 20}, offset, size);
  EXPECT_EQ(offset, (TPoint{0, 0}));
  EXPECT_EQ(size, (TPoint{30, 20}));
}

TEST_F(FrameBevel, AutoSizeFollowsTheChildAndSizesItFromOutside) {
  TStandaloneTree tree(300, 200);
  TFrameBevel* bevel = Bevel(tree);
  bevel->AutoSize = true;
  TFramePanel* child = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  ASSERT_EQ(bevel->Child, child);
  struct Step {
    const char* Name;
    std::function<void()> Act;
    TRect BevelBounds, ChildBounds;
  };
  // Each step starts from the bounds the one before left. A bevel of 80 x 40 leaves 76 x 36 for
  // the child; a child of 100 x 60 needs a bevel of 104 x 64, which ends at (114, 74); a child of
  // 10 x 5 needs 14 x 9.
  const Step steps[] = {
      {"bevel sized from outside: the child fills the content", [&] { bevel->SetSize(80, 40); },
       TRect{10, 10, 90, 50}, TRect{2, 2, 78, 38}},
      {"child grows: the bevel grows by the borders, the child stays", [&] { child->SetSize(100, 60); },
       TRect{10, 10, 114, 74}, TRect{2, 2, 102, 62}},
      {"child shrinks", [&] { child->SetSize(10, 5); }, TRect{10, 10, 24, 19}, TRect{2, 2, 12, 7}},
      {"child keeps its size", [&] { child->SetSize(10, 5); }, TRect{10, 10, 24, 19}, TRect{2, 2, 12, 7}},
  };
  for (const Step& s : steps) {
    s.Act();
    EXPECT_EQ(Bounds(bevel), s.BevelBounds) << s.Name;
    EXPECT_EQ(Bounds(child), s.ChildBounds) << s.Name;
    // Both flags must be false again once a step is over, so that no state carries over into the
    // next resize.
    EXPECT_FALSE(bevel->ChildResizing) << s.Name;
    EXPECT_FALSE(bevel->SuppressChildResize) << s.Name;
  }
}

TEST_F(FrameBevel, WithoutAutoSizeNeitherFollowsTheOther) {
  TStandaloneTree tree(300, 200);
  TFrameBevel* bevel = Bevel(tree);
  TFramePanel* child = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  child->SetBounds(TRect{5, 5, 25, 15});
  bevel->SetSize(60, 30);
  EXPECT_EQ(Bounds(child), (TRect{5, 5, 25, 15}));
  // The child is now larger than the bevel, which keeps its 60 x 30 and does not grow.
  child->SetSize(200, 100);
  EXPECT_EQ(Bounds(bevel), (TRect{10, 10, 70, 40}));
}

TEST_F(FrameBevel, OnlyTheFirstChildIsWrapped) {
  TStandaloneTree tree(300, 200);
  TFrameBevel* bevel = Bevel(tree);
  bevel->AutoSize = true;
  TFramePanel* first = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  TFramePanel* second = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  EXPECT_EQ(bevel->Child, first);
  second->SetSize(150, 150);
  EXPECT_EQ(Bounds(bevel), (TRect{10, 10, 110, 60}));  // the second child's size means nothing
  first->SetSize(20, 10);
  // 20 x 10 plus the borders is 24 x 14, which from (10, 10) ends at (34, 24).
  EXPECT_EQ(Bounds(bevel), (TRect{10, 10, 34, 24}));
  // A freed child is forgotten; the next one added is not wrapped after the fact.
  first->Free();
  EXPECT_EQ(bevel->Child, nullptr);
  // The second child is still inside the bevel, but Child stays null, so its resize changes
  // nothing.
  second->SetSize(40, 40);
  EXPECT_EQ(Bounds(bevel), (TRect{10, 10, 34, 24}));
}

TEST_F(FrameBevel, MovingAFollowedChildMovesTheBevel) {
  TStandaloneTree tree(300, 200);
  TFrameBevel* bevel = Bevel(tree);
  bevel->AutoSize = true;
  TFramePanel* child = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  child->SetSize(30, 20);
  struct Case {
    bool Follow;
    TPoint MoveTo, BevelAt, ChildAt;
  };
  // While the child is followed, its target counts in the coordinates of the bevel's parent: 50 -
  // 2 = 48 for the bevel, and the child stays at (2, 2) inside. Without following, the child moves
  // within the bevel, which stays where the second row left it.
  const Case cases[] = {
      {true, TPoint{50, 70}, TPoint{48, 68}, TPoint{2, 2}},
      {true, TPoint{0, 0}, TPoint{-2, -2}, TPoint{2, 2}},
      {false, TPoint{7, 9}, TPoint{-2, -2}, TPoint{7, 9}},
  };
  for (const Case& c : cases) {
    bevel->FollowChild = c.Follow;
    child->SetPositionPt(c.MoveTo);
    TPoint b, ch;
    bevel->GetPosition(b);
    child->GetPosition(ch);
    EXPECT_EQ(b, c.BevelAt) << c.MoveTo.X << "," << c.MoveTo.Y;
    EXPECT_EQ(ch, c.ChildAt) << c.MoveTo.X << "," << c.MoveTo.Y;
  }
}

TEST_F(FrameBevel, NeverTakesTheMouseButItsChildDoes) {
  TStandaloneTree tree(300, 200);
  TFrameBevel* bevel = Bevel(tree);
  TFramePanel* child = CreateFramePanel(bevel->CreateChildFrame(), nullptr);
  // In root coordinates the child covers 12 to 30 both ways. So (15, 15) is on the child, (80, 40)
  // is bare content, and (11, 50) is on the left border.
  child->SetBounds(TRect{2, 2, 20, 20});
  int32_t hit = 0;
  TPoint local;
  EXPECT_EQ(tree.Root->ControlAt(15, 15, hit, local), child);
  EXPECT_NE(tree.Root->ControlAt(80, 40, hit, local), bevel);
  EXPECT_NE(tree.Root->ControlAt(11, 50, hit, local), bevel);
}

}  // namespace
}  // namespace slm
