/*
 * Checks when pointer motion counts as movement and when its absence counts as idleness. Each test
 * feeds points to a detector whose clock is a plain variable, so time passes only where the test
 * adds to it. Movement stores the current tick, and IsIdle compares the clock with it.
 */
#include "engine/overlay/MouseMoveDetection.h"

#include <gtest/gtest.h>

namespace slm {
namespace {

struct DetectorRig {
  DetectorRig() {
    detector->Interval = 3000;
    // The clock reads this rig's own field through the captured pointer, so a rig must not be
    // copied or moved.
    detector->Clock = [this] { return now; };
  }
  uint32_t now = 100000;
  TRef<TMouseMoveDetector> detector = MakeRef<TMouseMoveDetector>();
};

TEST(MouseMoveDetector, SmallWigglesAreNoMovement) {
  struct Case {
    int32_t Dx, Dy;
    bool Moved;
  };
  // The sum of both distances decides, and it must exceed 5: 3 + 2 is no movement, 3 + 3 is,
  // though neither axis alone passes 5.
  const Case cases[] = {{5, 0, false}, {0, -5, false}, {3, 2, false}, {6, 0, true}, {3, -3, true}, {-4, 4, true}};
  for (const Case& c : cases) {
    DetectorRig rig;
    EXPECT_FALSE(rig.detector->Move(50, 50)) << "the first point is only recorded";
    rig.now += 10;
    EXPECT_EQ(rig.detector->Move(50 + c.Dx, 50 + c.Dy), c.Moved) << c.Dx << "," << c.Dy;
    // The tick stays 0 until a real movement; recording the first point does not set it.
    EXPECT_EQ(rig.detector->MoveTick, c.Moved ? rig.now : 0u) << c.Dx << "," << c.Dy;
  }
}

TEST(MouseMoveDetector, CreepingNeverAddsUpToMovement) {
  DetectorRig rig;
  rig.detector->Move(0, 0);
  // Starts out idle, so a single step taken for movement would make the last check fail.
  rig.detector->Reset(true);
  // Five-pixel steps from the same recorded point never count, however many there are.
  for (int i = 1; i <= 20; ++i) EXPECT_FALSE(rig.detector->Move(i % 2 == 0 ? 0 : 5, 0)) << i;
  EXPECT_TRUE(rig.detector->IsIdle());
}

TEST(MouseMoveDetector, IdleAfterTheIntervalWithoutMovement) {
  DetectorRig rig;
  rig.detector->Reset(true);
  EXPECT_TRUE(rig.detector->IsIdle()) << "idle at once";
  rig.detector->Move(0, 0);
  rig.detector->Move(10, 10);
  EXPECT_FALSE(rig.detector->IsIdle());
  rig.now += 3000;
  EXPECT_FALSE(rig.detector->IsIdle()) << "exactly the interval is not more than it";
  rig.now += 1;
  EXPECT_TRUE(rig.detector->IsIdle());
  // A pending restart counts from the next question, not from the Reset.
  rig.detector->Reset(false);
  // Longer than the interval, yet not idle: this question itself starts the count, so the check
  // changes the detector's state.
  rig.now += 5000;
  EXPECT_FALSE(rig.detector->IsIdle());
  rig.now += 3001;
  EXPECT_TRUE(rig.detector->IsIdle());
}

TEST(MouseMoveDetector, TheTickCountWrapsAround) {
  DetectorRig rig;
  // The clock goes from 0xFFFFFF00 to 0x100; unsigned subtraction still gives 0x200, or 512 ticks,
  // which is under 3000.
  rig.now = 0xFFFFFF00u;
  rig.detector->Move(0, 0);
  rig.detector->Move(100, 0);
  rig.now += 0x200;  // past the wrap
  EXPECT_FALSE(rig.detector->IsIdle());
  rig.now += 3000;
  EXPECT_TRUE(rig.detector->IsIdle());
}

}  // namespace
}  // namespace slm
