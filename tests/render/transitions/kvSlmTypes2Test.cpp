/*
 * Tests the clock of the filter base class and the ownership chain of a transition. One filter is
 * given times inside and outside its duration; another hangs in a transition whose release must
 * free the whole chain, seen through a counter raised by the filter's destructor and through the
 * section's reference count.
 */
#include "render/transitions/kvSlmTypes2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

// Counts its own frees, so the tests see what a transition releases.
class TCountedFilter : public TDrawFilter {
 public:
  // The counter is held by reference and written in the destructor, so it must outlive the filter.
  explicit TCountedFilter(int& freed) : mFreed(freed) {}
  void Draw(TEffController*) override {}

 protected:
  ~TCountedFilter() override { ++mFreed; }

 private:
  int& mFreed;
};

TEST(TransitionFilter, TimeIsClampedToTheDuration) {
  int freed = 0;
  auto filter = MakeRef<TCountedFilter>(freed);
  filter->Init(TRect{0, 0, 800, 600}, 2000, 3);
  EXPECT_DOUBLE_EQ(filter->InvDuration, 1.0 / 2000);
  EXPECT_EQ(filter->OutputRect, (TRect{0, 0, 800, 600}));
  struct Case {
    float Given, Stored;
  };
  // Not a number fails every ordered comparison, so the clamp has to be arranged for it to end up
  // as 0.
  const Case cases[] = {{-5, 0}, {0, 0}, {500, 500}, {2000, 2000}, {2500, 2000},
                        {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    filter->SetTime(c.Given);
    EXPECT_EQ(filter->Time, c.Stored) << c.Given;
  }
  filter->SetTime(500);
  EXPECT_DOUBLE_EQ(filter->Progress(), 0.25);
  // A zero duration has no reciprocal: progress stays 0, never infinite.
  filter->Init(TRect{0, 0, 800, 600}, 0, 3);
  EXPECT_EQ(filter->InvDuration, 0);
  filter->SetTime(100);
  EXPECT_EQ(filter->Time, 0);
  EXPECT_EQ(filter->Progress(), 0);
}

TEST(TransitionDescriptor, SmoothLineBelowATenthBecomesTheMinimum) {
  auto effect = MakeRef<TSlmEffect>(7u);
  EXPECT_EQ(effect->Family, 7u);
  EXPECT_EQ(effect->SmoothLine, 0.001);
  EXPECT_EQ(effect->VariantCount, 0);
  struct Case {
    double Given, Stored;
  };
  const Case cases[] = {{0.05, 0.001}, {0.0999, 0.001}, {-1, 0.001}, {0.1, 0.1}, {0.5, 0.5}};
  for (const Case& c : cases) {
    effect->SetSmoothLine(c.Given);
    EXPECT_EQ(effect->SmoothLine, c.Stored) << c.Given;
  }
}

TEST(TransitionDescriptor, TheTransitionReleasesItsEffectFilterAndSection) {
  int freed = 0;
  auto filter = MakeRef<TSlmFilter>();
  filter->Effect = MakeRef<TSlmEffect>(1u);
  auto section = MakeRef<TIniSection>();
  filter->Effect->Section = section;
  filter->Filter = MakeRef<TCountedFilter>(freed);
  // One reference is the test's own, the other the effect's.
  EXPECT_EQ(section->RefCount(), 2);
  filter.Reset();
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(section->RefCount(), 1);  // the effect went and let its section go
}

TEST(TransitionDescriptor, TimeOffsetsAddInPlace) {
  double time = 1500.25;
  AddTimeOffset(time, 60000);
  EXPECT_EQ(time, 61500.25);
  // Both values are whole quarters, which a double holds exactly, so the sum can be compared
  // without a tolerance.
  AddTimeOffset(time, -61500.25);
  EXPECT_EQ(time, 0);
}

}  // namespace
}  // namespace slm
