/*
 * Tests the image holder that fades and pulses between named state images, with a render callback
 * that draws flat colours. A state's image is rendered when first needed and then cached by name,
 * while the timer and fade callbacks only write to a log. No real timer runs: a test sets a state,
 * advances the clock and calls Tick to move the shown frame on.
 */
#include "toolkit/controls/kvThemedControlImages.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/pixels/kvBitmapUtils.h"
#include "toolkit/controls/ControlTestSupport.h"

namespace slm {
namespace {

// State images are 4 x 4 squares of one colour per name; "None" renders nothing.
class ControlImages : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    images = MakeRef<TThemedControlImages>();
    images->OnRender = [this](const std::u16string& name, TPoint& offset, TImage*& image) {
      renders.push_back(name);
      offset = TPoint{1, 2};
      image = nullptr;
      if (name == u"None") return;
      auto* b = New<TDirectBitmap>(4, 4, FormatA8R8G8B8);
      b->FillRect(TRect{0, 0, 4, 4}, name == u"Red" ? 0xFFFF0000u : 0xFF0000FFu);
      image = ImageFromBitmap(b, true, name);
    };
    images->OnStartTimer = [this] { log.push_back("start"); };
    images->OnStopTimer = [this] { log.push_back("stop"); };
    images->OnFadeDone = [this] { log.push_back("done"); };
  }
  // Samples the fixed point 3, 4 of the control whatever the image's offset: with offset 1, 2 that
  // is image pixel 2, 2. Gives 0 when nothing is shown.
  TArgbColor Shown() {
    TImage* image;
    TPoint offset;
    if (!images->GetShown(image, offset)) return 0;
    return test::ImagePixel(image, 2 - (offset.X - 1), 2 - (offset.Y - 2));
  }
  TRef<TThemedControlImages> images;
  std::vector<std::u16string> renders;
  std::vector<std::string> log;
};

TEST_F(ControlImages, TheFirstStateShowsAtOnce) {
  images->SetState(u"Red", 500, false);
  // A fade of 500 ms was asked for, but with nothing on screen to fade from it ends at once.
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "done"}));
  EXPECT_FALSE(images->Fading);
  EXPECT_EQ(Shown(), 0xFFFF0000u);
  EXPECT_EQ(images->CurrentOffset, (TPoint{1, 2}));
}

TEST_F(ControlImages, FadesAndRendersEachStateOnce) {
  images->SetState(u"Red", 0, false);
  log.clear();
  images->SetState(u"Blue", 400, false);
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "start"}));
  struct Step {
    uint64_t Advance;
    int Blue;  // the blue channel shown, roughly
  };
  // Blue grows with time: 100 of 400 ms gives about 64, 200 gives 128 and 399 nearly 255. The last
  // millisecond is left for the step below, where the fade ends.
  const Step steps[] = {{100, 64}, {100, 128}, {199, 255}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    images->Tick();
    EXPECT_NEAR(static_cast<int>(Shown() & 0xFF), s.Blue, 3) << s.Advance;
  }
  clock.Advance(1);
  log.clear();
  images->Tick();
  EXPECT_EQ(log, (std::vector<std::string>{"stop", "done"}));
  EXPECT_EQ(Shown(), 0xFF0000FFu);
  images->SetState(u"Red", 0, false);
  images->SetState(u"Blue", 0, false);
  // Returning to a state takes its image from the cache, so each name is rendered once.
  EXPECT_EQ(renders, (std::vector<std::u16string>{u"Red", u"Blue"}));
  EXPECT_EQ(images->CacheCount(), 2);
}

TEST_F(ControlImages, ASwitchDuringAFadeStartsFromTheFrameOnScreen) {
  images->SetState(u"Red", 0, false);
  images->SetState(u"Blue", 400, false);
  clock.Advance(200);
  images->Tick();
  const TArgbColor halfway = Shown();
  images->SetState(u"Red", 400, false);
  // The clock has not moved, so the new fade is at its very start and must still show the mixed
  // colour.
  images->Tick();
  EXPECT_EQ(Shown(), halfway) << "no jump";
  clock.Advance(400);
  images->Tick();
  EXPECT_EQ(Shown(), 0xFFFF0000u);
}

TEST_F(ControlImages, PulsesSwingUntilTheNextState) {
  images->SetState(u"Red", 0, false);
  images->SetState(u"Blue", 1000, true);
  struct Step {
    uint64_t Advance;
    int Blue;
  };
  // A full swing there and back takes the 1000 ms, with the peak at 500. The last step adds one
  // and a half swings and so lands on the peak again.
  const Step steps[] = {{250, 128}, {250, 255}, {250, 128}, {250, 0}, {1500, 255}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    images->Tick();
    EXPECT_NEAR(static_cast<int>(Shown() & 0xFF), s.Blue, 3) << s.Advance;
  }
  // The one "done" comes from the first state, which was set without a fade.
  EXPECT_EQ(std::count(log.begin(), log.end(), "done"), 1) << "a pulse never ends by itself";
}

TEST_F(ControlImages, StatesWithoutAnImageShowNothingAndResetRendersAgain) {
  images->SetState(u"Red", 0, false);
  images->SetState(u"None", 300, false);
  EXPECT_EQ(Shown(), 0u);
  images->Reset();
  EXPECT_EQ(images->CacheCount(), 0);
  images->SetState(u"Red", 300, false);
  EXPECT_EQ(Shown(), 0xFFFF0000u) << "nothing on screen after a reset: no fade";
  // Reset empties the cache, so the same name has to be rendered a second time.
  EXPECT_EQ(std::count(renders.begin(), renders.end(), u"Red"), 2);
}

}  // namespace
}  // namespace slm
