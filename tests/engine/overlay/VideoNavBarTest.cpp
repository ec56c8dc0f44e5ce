/*
 * Checks the video bar itself: its layout in pixels, the time it shows, and how presses and drags
 * become button, seek and volume reports. Load builds the bar through the panel rig and attaches
 * callbacks that collect those reports in the fixture's vectors. The tests then send mouse events
 * in the bar's own coordinates and compare the vectors, the bar's state or pixels of its picture.
 * The play state is read from the rig when UpdateState is called, so a change there shows only
 * after that call.
 */
#include "engine/overlay/VideoNavBar.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/overlay/NavBar2.h"
#include "engine/overlay/OverlayTestSupport.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

using test::PixelAt;

// The fixture's bar at scale 1 on 400 pixels: play button 5..34, seek track 41..187 (12 digits)
// or 41..139 (18 digits), sound button 291..320, volume track 330..390; knob 10 x 10.
class VideoBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    ASSERT_TRUE(test::WriteVideoTextures(rig.Dir));
  }
  // Returns null when the bar could not be loaded, so callers assert on the result before using
  // it. Loading again replaces the panel's bar, and a pointer from an earlier call must not be
  // used after that.
  TVideoNavBar* Load(double length = 60000, const std::vector<std::u16string>& buttons = {}) {
    rig.Load(test::VideoBarIni(), buttons, false, true, 0.5, length);
    auto* bar = dynamic_cast<TVideoNavBar*>(rig.Panel->Bar());
    EXPECT_NE(bar, nullptr) << WideToUTF8(rig.Panel->LoadError);
    if (bar != nullptr) {
      // The parameter hides the member of the same name, so this-> is needed to reach the vector.
      bar->OnButton = [this](TCustomNavBar*, int32_t index) { this->buttons.push_back(index); };
      bar->OnSeek = [this](TCustomNavBar*, double ms) { seeks.push_back(ms); };
      bar->OnSetVolume = [this](TCustomNavBar*, double volume) { volumes.push_back(volume); };
    }
    return bar;
  }
  test::TPanelRig rig;
  std::vector<int32_t> buttons;
  std::vector<double> seeks;
  std::vector<double> volumes;
};

TEST_F(VideoBar, ReservesDigitsForHoursOnlyWhenTheShowNeedsThem) {
  struct Case {
    double Length;
    bool Hours;
    int32_t TrackEnd;
  };
  // A digit is 8 pixels wide, so 12 digits end the track at 283 - 96 = 187 and 18 digits at 283 -
  // 144 = 139. Exactly one hour already needs the longer form.
  const Case cases[] = {{90 * 60000.0, true, 283 - 18 * 8}, {59 * 60000.0, false, 283 - 12 * 8},
                        {3600000.0, true, 283 - 18 * 8}};
  for (const Case& c : cases) {
    TVideoNavBar* bar = Load(c.Length);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->ShowHours, c.Hours) << c.Length;
    EXPECT_EQ(bar->TrackStart(), 41);
    EXPECT_EQ(bar->DigitsEnd(), 283);
    EXPECT_EQ(bar->TrackEnd(), c.TrackEnd) << c.Length;
  }
  // An extra button moves the track's start by one button.
  TVideoNavBar* bar = Load(60000, {u"forward"});
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Selected, std::vector<int32_t>{1});
  // One button is 30 pixels wide: 41 + 30 = 71.
  EXPECT_EQ(bar->TrackStart(), 71);
}

TEST_F(VideoBar, ShowsTheTimeWithinTheCurrentLoop) {
  TVideoNavBar* bar = Load(60000);
  ASSERT_NE(bar, nullptr);
  bar->UpdateState(125000);
  // The show loops every 60000 ms, so 125000 lies 5000 into the third pass.
  EXPECT_DOUBLE_EQ(bar->LoopPosition(), 5000);
  EXPECT_EQ(bar->LastShownSeconds, 5) << "00:05 / 01:00";
  // The knob's centre can travel 136 pixels, the track less one knob width. Whole-number division
  // gives 11, so the centre is at 57.
  EXPECT_EQ(bar->KnobCentre(), 41 + 5 + (187 - 41 - 10) * 5000 / 60000);
  // The digits are drawn in white between the track and the sound button.
  int32_t white = 0;
  for (int32_t x = 187 + 7; x < 283; ++x)
    for (int32_t y = 0; y < 40; ++y)
      if ((PixelAt(bar->Bitmap(), x, y) & 0x00FFFFFF) > 0x00C0C0C0) ++white;
  EXPECT_GT(white, 20);
}

TEST_F(VideoBar, TheSoundButtonMutesAndRestores) {
  TVideoNavBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  // Setting the volume from code does not call OnSetVolume, so the list checked below holds only
  // the two clicks. The value also differs from the 0.5 given at loading, which shows that the
  // latest volume is the one restored.
  bar->SetVolume(0.6);
  const int32_t sound = bar->SoundLeft() + 15;
  ASSERT_EQ(sound, 306);
  bar->MouseEvent(1, 0, sound, 20, kNavMouseDown);
  bar->MouseEvent(1, 0, sound, 20, kNavMouseUp);
  EXPECT_EQ(bar->Volume, 0);
  EXPECT_EQ(PixelAt(bar->Bitmap(), sound, 20), 0xFFFFFF00u) << "the muted face (yellow)";
  bar->MouseEvent(1, 0, sound, 20, kNavMouseDown);
  bar->MouseEvent(1, 0, sound, 20, kNavMouseUp);
  EXPECT_EQ(volumes, (std::vector<double>{0, 0.6}));
  EXPECT_EQ(PixelAt(bar->Bitmap(), sound, 20), 0xFF0000FFu) << "the sound face (blue)";
}

// A playing show gets one -1 on the press to pause it and another on the release to resume. A show
// that was already paused gets none and stays paused.
TEST_F(VideoBar, DraggingTheKnobPausesAPlayingShowUntilReleased) {
  struct Case {
    bool Playing;
    std::vector<int32_t> Buttons;
  };
  const Case cases[] = {{true, {-1, -1}}, {false, {}}};
  for (const Case& c : cases) {
    rig.Playing = c.Playing;
    TVideoNavBar* bar = Load();
    ASSERT_NE(bar, nullptr);
    // Takes the play state over from the rig, which the next check and the drag both depend on.
    bar->UpdateState(0);
    ASSERT_EQ(bar->Paused, !c.Playing);
    const int32_t knob = bar->KnobCentre();
    bar->MouseEvent(1, 0, knob, 20, kNavMouseDown);
    EXPECT_TRUE(bar->DraggingKnob);
    EXPECT_TRUE(bar->Paused);
    // 68 is half of the knob's travel of 136, so the position becomes 30000 of 60000.
    bar->MouseEvent(1, 0, knob + 68, 20, kNavMouseMove);
    // The release is lower than the press, yet it still ends the drag and reports the position a
    // second time.
    bar->MouseEvent(1, 0, knob + 68, 35, kNavMouseUp);
    EXPECT_EQ(buttons, c.Buttons) << c.Playing;
    EXPECT_EQ(bar->Paused, !c.Playing) << c.Playing;
    ASSERT_EQ(seeks.size(), 2u) << "the move and the release";
    EXPECT_DOUBLE_EQ(seeks.back(), 60000.0 * 68 / 136) << "the knob keeps its grab point";
    buttons.clear();
    seeks.clear();
  }
}

TEST_F(VideoBar, APressOnTheTrackSeeksWhereItIsReleased) {
  TVideoNavBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  bar->UpdateState(0);  // knob at 46
  bar->MouseEvent(1, 0, 120, 20, kNavMouseDown);
  bar->MouseEvent(1, 0, 120, 20, kNavMouseUp);
  // The press alone reports no position here; the single entry comes from the release.
  ASSERT_EQ(seeks.size(), 1u);
  // Away from the knob the point itself is the knob's centre: (120 - 41 - 5) of 136 pixels.
  EXPECT_NEAR(seeks[0], 60000.0 * 74 / 136, 1e-6);
  // Past the track's end the position stops at the length.
  bar->MouseEvent(1, 0, 186, 20, kNavMouseDown);
  bar->MouseEvent(1, 0, 186, 20, kNavMouseUp);
  EXPECT_DOUBLE_EQ(seeks.back(), 60000);
}

TEST_F(VideoBar, TheVolumeKnobStartsAtTheTrackStart) {
  // Loads through the rig directly, because Load passes a volume of 0.5. With -1 the knob rests at
  // the left end of its track.
  rig.Load(test::VideoBarIni(), {}, false, true, -1, 60000);  // no volume given yet
  auto* bar = dynamic_cast<TVideoNavBar*>(rig.Panel->Bar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->VolumeStart(), 330);
  EXPECT_EQ(bar->VolumeKnobCentre(), 335);
  bar->SetVolume(1);
  // The volume track of 60 pixels leaves the 10-pixel knob 50 to travel, from 335 to 385. At 360
  // it has covered 25 of them, a volume of 0.5.
  EXPECT_EQ(bar->VolumeKnobCentre(), 385);
  // Dragging the volume knob sets the volume from the point.
  bar->OnSetVolume = [this](TCustomNavBar*, double volume) { volumes.push_back(volume); };
  bar->MouseEvent(1, 0, 385, 20, kNavMouseDown);
  bar->MouseEvent(1, 0, 360, 20, kNavMouseMove);
  bar->MouseEvent(1, 0, 360, 20, kNavMouseUp);
  ASSERT_FALSE(volumes.empty());
  EXPECT_DOUBLE_EQ(volumes.back(), 25.0 / 50);
}

TEST_F(VideoBar, ThePlayButtonShowsTheShowsState) {
  TVideoNavBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  bar->UpdateState(10);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 20, 20), 0xFF00FF00u) << "playing: the pause face";
  rig.Playing = false;
  // The face changes only when the state is updated, so this call has to follow the change in the
  // rig.
  bar->UpdateState(20);
  EXPECT_EQ(PixelAt(bar->Bitmap(), 20, 20), 0xFFFF0000u) << "paused: the play face";
  bar->MouseEvent(1, 0, 20, 20, kNavMouseDown);
  EXPECT_EQ(buttons, std::vector<int32_t>{-1});
  // The exit picture holds the exit face (white) in its centre.
  ASSERT_NE(bar->SecondBitmap(), nullptr);
  EXPECT_EQ(PixelAt(bar->SecondBitmap(), 20, 20), 0xFFFFFFFFu);
  // The shift leaves the alpha byte alone: outside the face the exit picture is fully transparent.
  EXPECT_EQ(PixelAt(bar->SecondBitmap(), 1, 1) >> 24, 0u);
}

TEST_F(VideoBar, MissingPicturesLeaveTheirPartsOut) {
  // The files are removed before the bar is loaded, and each removal is checked so that a renamed
  // texture cannot turn this into a test with all pictures present.
  for (const char* name : {"back.png", "knob.png", "normal.png"}) ASSERT_EQ(std::remove((rig.Dir / name).c_str()), 0);
  TVideoNavBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->KnobWidth(), 10) << "a missing knob is as wide as the track is high";
  EXPECT_EQ(PixelAt(bar->Bitmap(), 20, 20) >> 24, 0u) << "no face, no background";
  bar->UpdateState(30000);
  bar->MouseEvent(1, 0, 20, 20, kNavMouseDown);
  // The button still answers without its picture, since its place comes from the layout.
  EXPECT_EQ(buttons, std::vector<int32_t>{-1});
}

TEST_F(VideoBar, AFolderWithoutDelimiterIsRefused) {
  TRef<TCustomNavBar> bar = TRef<TCustomNavBar>::Adopt(CreateNavBar(u"video"));
  ASSERT_NE(dynamic_cast<TVideoNavBar*>(bar.Get()), nullptr);
  // Supplies no pictures, so the load does not depend on any files.
  bar->OnLoadBitmap = [](TCustomNavBar*, const std::u16string&) -> TSysBitmap* { return nullptr; };
  TRef<TIniFile> document = MakeRef<TIniFile>();
  try {
    bar->Load(document.Get(), u"NavBarFolder");
    // Reached only if no exception was thrown. FAIL records the failure and returns from the test,
    // so it is not caught below.
    FAIL() << "loaded";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Path delimiter nof found!"), std::string::npos) << e.what();
  }
  TRef<TCustomNavBar> classic = TRef<TCustomNavBar>::Adopt(CreateNavBar(u""));
  EXPECT_NE(dynamic_cast<TNavBar*>(classic.Get()), nullptr);
}

TEST_F(VideoBar, ACollapsedBarIgnoresEverything) {
  // The area must be narrowed before the load. At scale 1 everything except the track takes 41 +
  // 213 = 254 pixels, more than the 150 given here, so the bar collapses.
  rig.Panel->Area = TRect{0, 0, 150, 220};
  TVideoNavBar* bar = Load();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Collapsed);
  EXPECT_EQ(bar->Bitmap(), nullptr);
  // With no picture to draw on, each of these calls must return without effect and must not create
  // one.
  bar->MouseEvent(1, 0, 20, 20, kNavMouseDown);
  bar->UpdateState(1000);
  bar->SetVolume(0.2);
  EXPECT_TRUE(buttons.empty());
  EXPECT_EQ(bar->Bitmap(), nullptr);
}

}  // namespace
}  // namespace slm
