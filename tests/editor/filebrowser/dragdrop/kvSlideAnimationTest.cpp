// Item moves on refresh ticks under a fake clock: linear in time, reversible from where they stand,
// freeing themselves when done, and stopping for whatever goes away under them.
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/kvLists.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Time comes only from the fixture's fake clock, so an animation stands still until a test moves
// that clock and sends a tick. This lets the tests expect exact positions rather than ranges.
class SlideAnimation : public test::NativeToolkitTest {
 protected:
  // Controls still waiting for their deferred free are let go first, while the base fixture's
  // toolkit is still up.
  void TearDown() override {
    FreeDeferredControls();
    test::NativeToolkitTest::TearDown();
  }
  // The clock moves on, then one display refresh comes.
  void Tick(test::TStandaloneTree& tree, uint32_t ms) {
    // The clock has to move before the tick, because the tick places the item by the time it
    // finds. A root without a notifier only has its clock advanced.
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree.Root->RefreshNotifier())) n->Tick();
  }
  // A root without a notifier counts as zero, so "nothing ticks" reads the same whether or not a
  // notifier was ever made.
  static int32_t Listeners(test::TStandaloneTree& tree) {
    return tree.Root->RefreshNotifier() ? tree.Root->RefreshNotifier()->RegistrationCount() : 0;
  }
  static TPoint At(TFrameControl* c) {
    TPoint p;
    c->GetPosition(p);
    return p;
  }
};

TEST_F(SlideAnimation, AnItemMovesLinearlyAndFreesItselfWhenDone) {
  struct Case {
    const char* Name;
    bool FreeWhenDone;
  };
  const Case cases[] = {{"kept", false}, {"freed", true}};
  for (const Case& c : cases) {
    test::TStandaloneTree tree(400, 300);
    auto* item = test::AddPanel(tree.Root, TRect{0, 0, 50, 20}, 0xFF0000FF);
    TItemMoveHelper* helper = GetItemMoveAnimationHelper(item);
    EXPECT_EQ(GetItemMoveAnimationHelper(item), helper) << c.Name << ": one helper per control";
    EXPECT_EQ(helper->Parent(), item) << c.Name;
    EXPECT_EQ(helper->Width() + helper->Height(), 0) << c.Name << ": never takes the mouse";
    helper->MoveTo(300, c.FreeWhenDone, TPoint{300, 60});
    // A quarter of 300 ms gives a quarter of the way, (75, 15). At 299 ms the height is 59.8 and
    // shows as 60, so positions are rounded and not cut off; the last millisecond lands on the
    // target itself.
    const struct {
      uint32_t Advance;
      TPoint Expected;
    } steps[] = {{75, {75, 15}}, {75, {150, 30}}, {149, {299, 60}}, {1, {300, 60}}};
    for (const auto& s : steps) {
      Tick(tree, s.Advance);
      EXPECT_EQ(At(item), s.Expected) << c.Name << " after +" << s.Advance << " ms";
    }
    EXPECT_EQ(Listeners(tree), 0) << c.Name << ": the ticks stop at the end";
    EXPECT_EQ(FindItemMoveAnimationHelper(item) == nullptr, c.FreeWhenDone) << c.Name;
    EXPECT_EQ(item->FirstChild() == nullptr, c.FreeWhenDone) << c.Name;
    // In the freed case the helper pointer dangles by now, so its fields are read only when it was
    // kept.
    if (!c.FreeWhenDone) {
      EXPECT_EQ(helper->Home, (TPoint{0, 0})) << c.Name << ": home stays where it rested";
    }
    // A tick after the end must neither carry the item past its target nor reach a freed helper.
    Tick(tree, 100);
    EXPECT_EQ(At(item), (TPoint{300, 60})) << c.Name;
  }
}

TEST_F(SlideAnimation, AReversedMoveReturnsHomeInTheTimeItTookToGetThere) {
  struct Case {
    const char* Name;
    uint32_t ReverseAt;   // ms into the 300 ms move
    int32_t ReversedFrom;  // x where the reversal starts
    uint32_t Back;        // ms the way home takes
  };
  // 300 pixels in 300 ms is one pixel per millisecond, so the position equals the time spent. At
  // 400 ms the move has long stopped at 300, and the way back takes 300 ms, not 400.
  const Case cases[] = {{"120 ms in", 120, 120, 120}, {"after the end", 400, 300, 300}, {"at once", 0, 0, 0}};
  for (const Case& c : cases) {
    test::TStandaloneTree tree(400, 300);
    auto* item = test::AddPanel(tree.Root, TRect{0, 0, 50, 20}, 0xFF0000FF);
    TItemMoveHelper* helper = GetItemMoveAnimationHelper(item);
    helper->MoveTo(300, false, TPoint{300, 0});
    Tick(tree, c.ReverseAt);
    ASSERT_EQ(At(item).X, c.ReversedFrom) << c.Name;
    // With -1 the way back lasts as long as the way out has run.
    helper->Reverse(true, -1);
    // With no time spent the helper frees itself inside Reverse, so the pointer must not be used
    // again and there is no run to tick through.
    if (c.Back == 0) {
      EXPECT_EQ(FindItemMoveAnimationHelper(item), nullptr) << c.Name << ": nothing spent, home at once";
      continue;
    }
    // The ticks split the way home into half, half less one, and one: 60 + 59 + 1 for 120 ms. This
    // needs an even time in the table.
    Tick(tree, c.Back / 2);
    EXPECT_EQ(At(item).X, c.ReversedFrom / 2) << c.Name;
    Tick(tree, c.Back / 2 - 1);
    EXPECT_EQ(At(item).X, 1) << c.Name << ": not home before its time";
    Tick(tree, 1);
    EXPECT_EQ(At(item).X, 0) << c.Name;
    EXPECT_EQ(FindItemMoveAnimationHelper(item), nullptr) << c.Name << ": freed at home";
    EXPECT_EQ(Listeners(tree), 0) << c.Name;
  }
}

TEST_F(SlideAnimation, ItemMovesKeepTheirTargetSkipWaitingAndSpareHiddenControls) {
  test::TStandaloneTree tree(400, 300);
  auto* item = test::AddPanel(tree.Root, TRect{0, 0, 50, 20}, 0xFF0000FF);
  TItemMoveHelper* helper = GetItemMoveAnimationHelper(item);

  helper->MoveTo(300, false, TPoint{0, 300});
  Tick(tree, 150);
  // A restart here would go from 150 to 300 in a fresh 300 ms and stand at 225 after the next
  // tick. Reaching 300 shows that the first run kept its start and its clock.
  helper->MoveTo(300, false, TPoint{0, 300});  // the same target: the run goes on as it was
  Tick(tree, 150);
  EXPECT_EQ(At(item).Y, 300);
  EXPECT_FALSE(helper->Running());

  // The run's time goes on while the item is hidden. From 300 towards 100 in 100 ms it would stand
  // at 200 after 50 ms but is not moved; once shown, 60 ms in, it is placed at 300 - 120 = 180.
  item->SetVisible(false);
  helper->MoveTo(100, false, TPoint{0, 100});
  Tick(tree, 50);
  EXPECT_EQ(At(item).Y, 300) << "hidden: stays put";
  item->SetVisible(true);
  Tick(tree, 10);
  EXPECT_EQ(At(item).Y, 180) << "shown: the next tick places it";

  helper->Reset();
  // A zero duration together with the free flag ends the helper before MoveTo returns, so it is
  // looked up again below and not used through the old pointer.
  helper->MoveTo(0, true, TPoint{7, 9});
  EXPECT_EQ(At(item), (TPoint{7, 9})) << "no duration: there in the same call";
  EXPECT_EQ(FindItemMoveAnimationHelper(item), nullptr);
  EXPECT_EQ(Listeners(tree), 0);
}

TEST_F(SlideAnimation, AControlGoingFreesItsItemHelperMidRun) {
  test::TStandaloneTree tree(400, 300);
  auto* item = test::AddPanel(tree.Root, TRect{0, 0, 50, 20}, 0xFF0000FF);
  GetItemMoveAnimationHelper(item)->MoveTo(300, false, TPoint{0, 300});
  Tick(tree, 100);
  // The helper has to give up its tick registration along with the control, or the next tick would
  // reach freed memory.
  item->Free();
  EXPECT_EQ(Listeners(tree), 0);
  Tick(tree, 100);  // nothing left to tick
}

TEST_F(SlideAnimation, AMoveHelperIgnoresMovesWhileRunningAndGoesHomeFromWhereItStands) {
  test::TStandaloneTree tree(400, 300);
  auto* holder = test::AddPanel(tree.Root, TRect{0, 0, 400, 300}, 0xFFFFFFFF);
  auto* moved = test::AddPanel(holder, TRect{0, 10, 50, 30}, 0xFF0000FF);
  // Home is taken from where the moved control stands at this call, (0, 10). The run covers 300
  // pixels in 300 ms, so after 60 ms the top is at 10 + 60 = 70.
  TMoveHelper* helper = MoveFrameListItem(holder, moved, TPoint{0, 310}, 300);
  EXPECT_EQ(FindMoveHelper(holder), helper);
  EXPECT_EQ(helper->MovedControl(), moved);
  EXPECT_EQ(helper->Home, (TPoint{0, 10}));
  EXPECT_EQ(helper->Holder(), holder);
  EXPECT_EQ(helper->Root(), tree.Root);

  Tick(tree, 60);
  EXPECT_EQ(At(moved).Y, 70);
  // The second call hands back the running helper and drops its own target and duration. Had it
  // taken them, the control would be at 0 after the next 60 ms instead of 130.
  EXPECT_EQ(MoveFrameListItem(holder, moved, TPoint{0, 0}, 10), helper) << "one helper per holder";
  Tick(tree, 60);
  EXPECT_EQ(At(moved).Y, 130) << "a move while running is ignored";

  helper->GoHome(-1);  // 120 ms in: home in 120 ms
  Tick(tree, 60);
  EXPECT_EQ(At(moved).Y, 70);
  Tick(tree, 59);
  EXPECT_EQ(At(moved).Y, 11);
  Tick(tree, 1);
  EXPECT_EQ(At(moved).Y, 10);
  EXPECT_FALSE(helper->Running());
  EXPECT_EQ(Listeners(tree), 0);

  helper->GoHome(-1);
  EXPECT_FALSE(helper->Running()) << "already home";
  // The helper is still usable after its runs, as this kind stays with its holder when it comes to
  // rest.
  helper->MoveTo(0, 40, 0);
  EXPECT_EQ(At(moved).Y, 40) << "no duration: there in the same call";
  EXPECT_FALSE(helper->Running());
  helper->GoHome(-1);  // the whole zero-length run was spent
  EXPECT_EQ(At(moved).Y, 10);
}

TEST_F(SlideAnimation, AMoveHelperForgetsWhatGoesAway) {
  test::TStandaloneTree tree(400, 300);
  auto* holder = test::AddPanel(tree.Root, TRect{0, 0, 400, 300}, 0xFFFFFFFF);
  auto* moved = test::AddPanel(tree.Root, TRect{0, 0, 50, 20}, 0xFF0000FF);
  // The test shares a reference of its own, so the helper can still be examined after the holder
  // and its tags are gone.
  TRef<TMoveHelper> helper = TRef<TMoveHelper>::Share(MoveFrameListItem(holder, moved, TPoint{100, 0}, 300));
  Tick(tree, 30);
  moved->Free();
  EXPECT_FALSE(helper->Running()) << "the moved control went: the run stops";
  EXPECT_EQ(helper->MovedControl(), nullptr);
  EXPECT_EQ(Listeners(tree), 0);

  // Only the time counts in this run: there is no control to place, yet it must still end after
  // its 100 ms.
  helper->MoveTo(5, 5, 100);
  EXPECT_TRUE(helper->Running()) << "a run without moved control still runs its time";
  holder->Free();
  EXPECT_EQ(helper->Holder(), nullptr);
  EXPECT_EQ(helper->RefCount(), 1) << "the holder's tags gave their reference back";
  Tick(tree, 100);
  EXPECT_FALSE(helper->Running());

  // Attaching elsewhere moves the tags' reference along.
  auto* first = test::AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFFFFFFFF);
  auto* second = test::AddPanel(tree.Root, TRect{0, 0, 10, 10}, 0xFFFFFFFF);
  // The count stays at 2 through both attachments, one for the test and one for the tags of the
  // current holder. A 3 would mean that the first holder had kept its reference.
  helper->Attach(first);
  helper->Attach(second);
  EXPECT_EQ(FindMoveHelper(first), nullptr);
  EXPECT_EQ(FindMoveHelper(second), helper.Get());
  EXPECT_EQ(helper->RefCount(), 2);
  helper->Detach(first);
  EXPECT_EQ(helper->Holder(), second) << "only the current holder detaches";
  helper->Detach(second);
  EXPECT_EQ(helper->RefCount(), 1);
  EXPECT_EQ(FindMoveHelper(second), nullptr);
}

}  // namespace
}  // namespace slm
