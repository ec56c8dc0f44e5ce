// The navigation bar that ships with the programs ("Video style", the one new projects name),
// loaded from the data folder as a show loads it and drawn on a 1280-pixel wide show.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/overlay/OverlayTestSupport.h"
#include "engine/overlay/VideoNavBar.h"

namespace slm {
namespace {

using test::PixelAt;

const std::string kShippedBar = std::string(SLM_SOURCE_DIR) + "/data/NavBar/Video style.zt/NavBar.ini";

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// At scale 1 on 1280 pixels the bar is 48 high; buttons of 36 start 6 from the left and 6 from the
// top: play/pause 6..41, backward 42..77, forward 78..113; the track starts at 124; the sound
// button starts at 1280 - 12 - 80 - 6 - 36 = 1146.
class ShippedBar : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kShippedBar)) << kShippedBar;
    rig.Panel->ButtonNames = {u"backward", u"forward"};
    rig.Panel->LoadBar(UTF8ToWide(kShippedBar), false, true, 0.5, 60000);
    bar = dynamic_cast<TVideoNavBar*>(rig.Panel->Bar());
    ASSERT_NE(bar, nullptr) << WideToUTF8(rig.Panel->LoadError);
    bar->OnButton = [this](TCustomNavBar*, int32_t index) { buttons.push_back(index); };
  }
  void Click(int32_t x, int32_t y) {
    bar->MouseEvent(1, 0, x, y, kNavMouseDown);
    bar->MouseEvent(1, 0, x, y, kNavMouseUp);
  }
  test::TPanelRig rig{TRect{0, 0, 1280, 720}};
  TVideoNavBar* bar = nullptr;
  std::vector<int32_t> buttons;
};

TEST_F(ShippedBar, LoadsAsAVideoBarAndLaysOutItsParts) {
  EXPECT_TRUE(rig.Panel->LoadError.empty()) << WideToUTF8(rig.Panel->LoadError);
  EXPECT_FALSE(bar->Collapsed);
  EXPECT_FLOAT_EQ(bar->Scale, 1.0f);
  EXPECT_EQ(bar->ButtonNames, (std::vector<std::u16string>{u"backward", u"forward"}));
  EXPECT_EQ(bar->Selected, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(bar->BarHeight(), 48);
  EXPECT_EQ(bar->ButtonWidth(), 36);
  EXPECT_EQ(bar->KnobWidth(), 14) << "the knob picture was read";
  EXPECT_EQ(bar->TrackStart(), 124);
  EXPECT_EQ(bar->SoundLeft(), 1146);
  EXPECT_EQ(bar->VolumeEnd(), 1268);
  EXPECT_GT(bar->TrackEnd() - bar->TrackStart(), 800);
  ASSERT_NE(bar->Bitmap(), nullptr);
  EXPECT_EQ(bar->Bitmap()->Width(), 1280);
  EXPECT_EQ(bar->Bitmap()->Height(), 48);
  ASSERT_FALSE(rig.BarRects.empty());
  EXPECT_EQ(rig.BarRects.back().Right - rig.BarRects.back().Left, 1280);
  EXPECT_EQ(rig.BarRects.back().Bottom - rig.BarRects.back().Top, 48);
}

// Each face lands in its button: a point inside the shape is white, a point beside it shows the
// dark back.
TEST_F(ShippedBar, DrawsEveryButtonFaceWhereItsButtonIs) {
  bar->UpdateState(10);
  struct Case {
    const char* Part;
    int32_t X, Y;
    bool Face;
  } const cases[] = {
      {"pause, left bar", 6 + 13, 24, true},   {"pause, between its bars", 6 + 18, 24, false},
      {"backward", 42 + 14, 24, true},         {"forward", 78 + 22, 24, true},
      {"knob at the start", 124 + 7, 24, true}, {"sound", 1146 + 10, 24, true},
      {"between the buttons", 42 + 2, 8, false},
  };
  for (const Case& c : cases) {
    const uint32_t pixel = PixelAt(bar->Bitmap(), c.X, c.Y);
    if (c.Face) EXPECT_EQ(pixel, kWhite) << c.Part;
    else {
      EXPECT_NE(pixel, kWhite) << c.Part;
      EXPECT_GT(pixel >> 24, 0x80u) << c.Part << ": the back is drawn";
    }
  }
  EXPECT_EQ(PixelAt(bar->Bitmap(), 400, 24), 0xFF8A8A90u) << "the track line";
  rig.Playing = false;
  bar->UpdateState(20);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 6 + 18, 24), kWhite) << "paused: the play face";
  // The exit button is its own picture, its face in the centre.
  ASSERT_NE(bar->SecondBitmap(), nullptr);
  EXPECT_EQ(PixelAt(bar->SecondBitmap(), 24, 24), kWhite);
  EXPECT_EQ(PixelAt(bar->SecondBitmap(), 24, 8) >> 24, 0u);
}

TEST_F(ShippedBar, ItsButtonsAnswerWhereTheyAreDrawn) {
  Click(42 + 18, 24);
  Click(78 + 18, 24);
  Click(6 + 18, 24);
  EXPECT_EQ(buttons, (std::vector<int32_t>{0, 1, -1}));
}

}  // namespace
}  // namespace slm
