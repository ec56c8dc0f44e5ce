// Every transition family drawn by the drawer between two pictures, off screen on the OpenGL device:
// at the start the outgoing slide, at the end the incoming one, halfway a reference frame kept as a
// small PNG file per family and variant (SLM_UPDATE_RENDER_REFERENCES=1 writes them anew; look at
// them before committing).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "render/drawer/DrawerTestSupport.h"
#include "render/effects/SlmEffProps.h"
#include "render/targets/Dev3DRTPool.h"
#include "render/transitions/Dev3DEffects2.h"
#include "render/transitions/kvDrawFilter2.h"
#include "render/transitions/kvSlmTypes2.h"

namespace slm {
namespace {

constexpr int32_t kWidth = 96, kHeight = 64;

// Warm horizontal gradient crossed by dark diagonal stripes.
TRef<TSysBitmap> OutgoingPicture() {
  TRef<TSysBitmap> b = test::NewBitmap(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t g = uint32_t(x * 255 / (kWidth - 1));
      const bool stripe = (x + y) % 24 < 4;
      b->ScanLine32(y)[x] = stripe ? 0xFF402010u : 0xFF000000u | 0xE0u << 16 | g << 8 | 0x20u;
    }
  return b;
}

// Cool vertical gradient with a light disc and a grid.
TRef<TSysBitmap> IncomingPicture() {
  TRef<TSysBitmap> b = test::NewBitmap(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const uint32_t g = uint32_t(y * 255 / (kHeight - 1));
      const int32_t dx = x - 60, dy = y - 28;
      uint32_t p = 0xFF000000u | 0x10u << 16 | g << 8 | 0xD0u;
      if (dx * dx + dy * dy < 15 * 15) p = 0xFFF0F0F0u;
      if (x % 16 == 0 || y % 16 == 0) p = 0xFF102040u;
      b->ScanLine32(y)[x] = p;
    }
  return b;
}

TRef<test::TCallbackItem> PictureItem(TImage* image) {
  return test::Item([image](TDeviceDrawer* d) {
    TImageDrawParams p;
    d->DrawImage(image, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  });
}

struct Case {
  const char* Name;  // the reference's name
  uint32_t Family;
  std::vector<int32_t> Flags;
  std::vector<int32_t> Ints;
  std::vector<float> Reals = {};
  double ReferenceTime = 500;  // of 1000
};

const Case kCases[] = {
    {"dissolve", kFamilyDissolve, {0}, {}},
    {"circle", kFamilyShapes, {2}, {50, 50}},
    {"circle_reverse_corner", kFamilyShapes, {0, 2}, {0, 100}},
    {"rhomb", kFamilyShapes, {3}, {30, 40}},
    {"square_outside", kFamilyShapes, {4}, {150, 50}},
    {"gates_hlines_reverse", kFamilyGates, {0}, {}},
    {"gates_vlines_reverse", kFamilyGates, {1}, {}},
    {"gates_diagonal_1", kFamilyGates, {2}, {}},
    {"gates_diagonal_3", kFamilyGates, {3}, {}},
    {"gates_hlines", kFamilyGates, {4}, {}},
    {"gates_vlines", kFamilyGates, {5}, {}},
    {"gates_diagonal_2", kFamilyGates, {6}, {}},
    {"gates_diagonal_4", kFamilyGates, {7}, {}},
    {"page_0", kFamilyPage, {0}, {}},
    {"page_1", kFamilyPage, {1}, {}},
    {"page_2", kFamilyPage, {2}, {}},
    {"page_3", kFamilyPage, {3}, {}},
    {"page_4", kFamilyPage, {4}, {}},
    {"page_5", kFamilyPage, {5}, {}},
    {"page_6", kFamilyPage, {6}, {}},
    {"page_7", kFamilyPage, {7}, {}},
    {"mosaic", kFamilyMosaic, {0}, {8, 6, 60, 12345}},
    {"mosaic_together", kFamilyMosaic, {0}, {4, 4, 0, 1}},
    {"push_right", kFamilyPush, {0}, {}},
    {"push_bottom", kFamilyPush, {1}, {}},
    {"push_left", kFamilyPush, {2}, {}},
    {"push_top", kFamilyPush, {3}, {}},
    {"slide_right", kFamilySlide, {0}, {}},
    {"slide_bottom", kFamilySlide, {1}, {}},
    {"slide_left", kFamilySlide, {2}, {}},
    {"slide_top", kFamilySlide, {3}, {}},
    {"custom_without_creator", kFamilyCustom, {}, {}},
    {"clock", kFamilyHourhand, {6}, {}},
    {"clock_mirrored", kFamilyHourhand, {1, 6}, {}},
    {"broom_up", kFamilyHourhand, {3}, {}, {0.25f}},
    {"broom_right", kFamilyHourhand, {7}, {}, {0.25f}},
    {"broom_down", kFamilyHourhand, {9}, {}, {0.25f}},
    {"broom_left", kFamilyHourhand, {5}, {}, {0.25f}},
    {"broom_up_right", kFamilyHourhand, {4}, {}, {0.25f}},
    {"broom_down_right", kFamilyHourhand, {10}, {}, {0.25f}},
    {"broom_down_left", kFamilyHourhand, {8}, {}, {0.25f}},
    {"broom_up_left", kFamilyHourhand, {2}, {}, {0}},
    {"broom_up_backwards", kFamilyHourhand, {1, 3}, {}, {0.25f}},
    {"roll_right", kFamilyCurling, {6}, {1}, {0.1f, 0.125f}},
    {"roll_down", kFamilyCurling, {8}, {0}, {0.1f, 0.125f}},
    {"roll_left", kFamilyCurling, {5}, {1}, {0.1f, 0.125f}},
    {"roll_up", kFamilyCurling, {3}, {1}, {0.1f, 0.125f}},
    {"roll_diagonal", kFamilyCurling, {2}, {1}, {0.1f, 0.125f}},
    {"roll_diagonal_4", kFamilyCurling, {4}, {1}, {0.1f, 0.125f}},
    {"roll_backwards", kFamilyCurling, {1, 6}, {1}, {0.1f, 0.125f}},
    {"roll_coloured_volume", kFamilyCurling, {6, 10, 11}, {1, 0x00206080}, {0.15f, 0.5f}},
    {"flip_right", kFamilyFlip, {0}, {}, {0.5f}},
    // Halfway the card is edge-on and the frame black: before it the outgoing slide turns, after it
    // the incoming one.
    {"flip_right_early", kFamilyFlip, {0}, {}, {0.5f}, 300},
    {"flip_right_late", kFamilyFlip, {0}, {}, {0.5f}, 700},
    {"flip_left_spinning_late", kFamilyFlip, {2, 4}, {}, {0.5f}, 700},
    {"flip_bottom", kFamilyFlip, {1}, {}, {0.5f}},
    {"flip_left_spinning", kFamilyFlip, {2, 4}, {}, {0.5f}},
    {"flip_top_eased", kFamilyFlip, {3, 5}, {}, {0.5f}},
    {"swap_right", kFamilySwap, {0}, {}, {4, 1, 60}},
    {"swap_bottom", kFamilySwap, {1}, {}, {4, 1, 60}},
    {"swap_left", kFamilySwap, {2}, {}, {1, 0.5f, 30}},
    {"swap_top", kFamilySwap, {3}, {}, {1, 0.5f, 0}},
};

TRef<TSlmFilter> Transition(const Case& c) {
  auto effect = MakeRef<TSlmEffect>(c.Family);
  effect->Flags.assign(12, false);
  for (int32_t f : c.Flags) effect->Flags[size_t(f)] = true;
  effect->IntParams = c.Ints;
  effect->IntParams.resize(4, 0);
  effect->FloatParams = c.Reals;
  effect->FloatParams.resize(3, 0.0f);
  auto transition = MakeRef<TSlmFilter>();
  transition->Effect = effect;
  transition->Duration = 1000;
  transition->SmoothLine = 0.1f;
  return transition;
}

class TransitionFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Out.Drawer->IsReady());
    OutgoingBitmap = OutgoingPicture();
    IncomingBitmap = IncomingPicture();
    OutgoingImage = test::PictureOf(OutgoingBitmap.Get());
    IncomingImage = test::PictureOf(IncomingBitmap.Get());
    Outgoing = PictureItem(OutgoingImage.Get());
    Incoming = PictureItem(IncomingImage.Get());
    OutgoingFrame = Out.Render(Outgoing.Get());
    IncomingFrame = Out.Render(Incoming.Get());
  }
  TRef<TSysBitmap> At(TSlmFilter* transition, double time) {
    transition->Time = time;
    return Out.Render([&](TDeviceDrawer* d) { d->DrawTransition(Outgoing.Get(), Incoming.Get(), transition); });
  }

  test::OffscreenDrawer Out{kWidth, kHeight};
  TRef<TSysBitmap> OutgoingBitmap, IncomingBitmap, OutgoingFrame, IncomingFrame;
  TRef<TImage> OutgoingImage, IncomingImage;
  TRef<test::TCallbackItem> Outgoing, Incoming;
};

TEST_F(TransitionFamilies, EveryFamilyRunsFromTheOutgoingToTheIncomingSlide) {
  auto same = [](TSysBitmap* frame) {
    return [frame](int32_t x, int32_t y) { return test::PixelAt(frame, x, y); };
  };
  for (const Case& c : kCases) {
    TRef<TSlmFilter> transition = Transition(c);
    TRef<TSysBitmap> start = At(transition.Get(), 0);
    ASSERT_TRUE(transition->Filter) << c.Name;
    const TDrawFilter* made = transition->Filter.Get();
    EXPECT_TRUE(test::SamePixels(start.Get(), same(OutgoingFrame.Get()), 2, false)) << c.Name << " at 0";
    TRef<TSysBitmap> half = At(transition.Get(), c.ReferenceTime);
    test::ExpectFrameMatches(half.Get(), "Transition_" + std::string(c.Name));
    TRef<TSysBitmap> end = At(transition.Get(), 999.99);
    // The clock's hand reaches twelve o'clock only at the end itself: until then its soft band
    // still lies over the twelve-o'clock ray, and the mitre where it meets that ray's band runs
    // straight down, so the band's columns are left out here.
    const bool clock = dynamic_cast<const TClockEffect*>(made) != nullptr;
    const float bandLeft = kWidth / 2 - made->EdgeWidth / 2, bandRight = kWidth / 2 + made->EdgeWidth / 2;
    EXPECT_TRUE(test::SamePixels(end.Get(), [&](int32_t x, int32_t y) {
      if (clock && x + 1 > bandLeft && x < bandRight) return test::PixelAt(end.Get(), x, y);
      return test::PixelAt(IncomingFrame.Get(), x, y);
    }, 2, false)) << c.Name << " at 1";
    // One filter serves the whole transition.
    EXPECT_EQ(transition->Filter.Get(), made) << c.Name;
    TRef<TSysBitmap> over = At(transition.Get(), 1000);
    EXPECT_TRUE(test::SamePixels(over.Get(), same(IncomingFrame.Get()), 0, false)) << c.Name << " after the end";
  }
}

// Halfway the frame is neither slide alone (independent of the reference frames).
TEST_F(TransitionFamilies, HalfwayTheFrameIsNeitherSlideAlone) {
  for (const Case& c : kCases) {
    TRef<TSlmFilter> transition = Transition(c);
    TRef<TSysBitmap> half = At(transition.Get(), 500);
    int fromOutgoing = 0, fromIncoming = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t p = test::PixelAt(half.Get(), x, y);
        fromOutgoing += test::ChannelDistance(p, test::PixelAt(OutgoingFrame.Get(), x, y)) <= 2;
        fromIncoming += test::ChannelDistance(p, test::PixelAt(IncomingFrame.Get(), x, y)) <= 2;
      }
    EXPECT_LT(fromOutgoing, kWidth * kHeight) << c.Name;
    EXPECT_LT(fromIncoming, kWidth * kHeight) << c.Name;
  }
}

// A family whose flags name no filter is a cut: the incoming slide from the first frame on.
TEST_F(TransitionFamilies, FamiliesWithoutAFilterAreCuts) {
  const Case cuts[] = {{"shapes without a shape", kFamilyShapes, {0}, {50, 50}},
                       {"page without a direction", kFamilyPage, {}, {}},
                       {"push without a direction", kFamilyPush, {}, {}},
                       {"hourhand without a direction", kFamilyHourhand, {1}, {}},
                       {"flip without a direction", kFamilyFlip, {4, 5}, {}},
                       {"swap without a direction", kFamilySwap, {}, {}}};
  for (const Case& c : cuts) {
    TRef<TSlmFilter> transition = Transition(c);
    TRef<TSysBitmap> start = At(transition.Get(), 0);
    EXPECT_FALSE(transition->Filter) << c.Name;
    EXPECT_TRUE(test::SamePixels(start.Get(), [&](int32_t x, int32_t y) {
      return test::PixelAt(IncomingFrame.Get(), x, y);
    }, 0, false)) << c.Name;
  }
}

// A mosaic of a huge grid (from an effect definition) runs like one of the finest cells that show,
// 8 pixels a side, instead of running out of memory or time.
TEST_F(TransitionFamilies, AMosaicOfAHugeGridRunsLikeOneOfTheFinestCells) {
  const Case huge{"mosaic of a huge grid", kFamilyMosaic, {0}, {100000, 100000, 60, 7}};
  const Case pixels{"mosaic of 8-pixel cells", kFamilyMosaic, {0}, {kWidth / 8, kHeight / 8, 60, 7}};
  TRef<TSlmFilter> a = Transition(huge), b = Transition(pixels);
  TRef<TSysBitmap> fine = At(a.Get(), 500), expected = At(b.Get(), 500);
  EXPECT_TRUE(test::SamePixels(fine.Get(), [&](int32_t x, int32_t y) { return test::PixelAt(expected.Get(), x, y); }, 0));
}

// A slide that raises while it is rendered for the transition leaves no target with the effecter and
// no render target pushed; the next frame draws the transition as usual.
TEST_F(TransitionFamilies, ASlideThatRaisesGivesTheTargetBack) {
  TRef<TSlmFilter> transition = Transition(kCases[1]);
  transition->Time = 500;
  auto failing = test::Item([](TDeviceDrawer*) { throw std::runtime_error("broken slide"); });
  bool raised = false;
  Out.Render([&](TDeviceDrawer* d) {
    try {
      d->DrawTransition(Outgoing.Get(), failing.Get(), transition.Get());
    } catch (const std::runtime_error&) {
      raised = true;
    }
  });
  EXPECT_TRUE(raised);
  TCustomD3DEffecter* effecter = Out.Drawer->Effecter();
  ASSERT_NE(effecter, nullptr);
  EXPECT_EQ(effecter->TargetA, nullptr);
  EXPECT_EQ(Out.Drawer->Screen()->GetTargetDepth(), 1);
  TRef<TSysBitmap> half = At(transition.Get(), 500);
  test::ExpectFrameMatches(half.Get(), "Transition_" + std::string(kCases[1].Name));
}

}  // namespace
}  // namespace slm
