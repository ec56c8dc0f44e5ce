/*
 * Checks how the navigation panel loads a bar definition, places the bar in its area and turns
 * mouse events into actions. Each case loads a definition through the rig, then reads the
 * rectangles the panel computed or feeds it points derived from them. A definition has to be
 * loaded before any mouse call, because hit testing works on the placed rectangles. Both bar
 * styles are covered, along with definitions that are damaged or absent.
 */
#include "engine/overlay/SlmNavigationPanel3.h"

#include <gtest/gtest.h>

#include "engine/overlay/NavBar2.h"
#include "engine/overlay/OverlayTestSupport.h"
#include "engine/overlay/VideoNavBar.h"

namespace slm {
namespace {

class NavPanel : public ::testing::Test {
 protected:
  // Textures for both styles are written before any test loads a definition, so each test can
  // choose the classic or the video bar. The pictures are made with ImageMagick's convert, hence
  // the check for the tool first.
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    ASSERT_TRUE(test::WriteClassicTextures(rig.Dir));
    ASSERT_TRUE(test::WriteVideoTextures(rig.Dir));
  }
  test::TPanelRig rig;
};

TEST_F(NavPanel, PlacesTheClassicBarByViewScaleAndAnchor) {
  rig.Load(test::ClassicBarIni(), {u"pause", u"exit"});
  // A fatal assertion, because the lines below use a bar that would not exist after a failed load.
  ASSERT_NE(rig.Panel->Bar(), nullptr);
  // 10% of 220 is 22 pixels, the bar's own height: 80 x 22 in the centre of 400 x 220.
  EXPECT_EQ(rig.Panel->BarRect, (TRect{160, 99, 240, 121}));
  ASSERT_FALSE(rig.BarRects.empty());
  // The rectangle last reported to the rig must be the one the panel keeps for hit testing;
  // otherwise the bar would be drawn in one place and clicked in another.
  EXPECT_EQ(rig.BarRects.back(), rig.Panel->BarRect);
  // On an area 1080 high the bar is 108 high, its width in proportion.
  test::TPanelRig tall(TRect{0, 0, 1920, 1080});
  ASSERT_TRUE(test::WriteClassicTextures(tall.Dir));
  tall.Load(test::ClassicBarIni(), {u"pause", u"exit"});
  const TRect r = tall.Panel->BarRect;
  EXPECT_EQ(r.Bottom - r.Top, 108);
  EXPECT_EQ(r.Right - r.Left, 393) << "round(108 * 80 / 22)";
}

// Covers both routes to an action: a real press and release on a classic button, and direct calls
// of ButtonAction for names and indices that would otherwise each need their own layout.
TEST_F(NavPanel, TurnsButtonsIntoActions) {
  struct Case {
    std::u16string Button;
    uint8_t Kind;
  };
  const Case cases[] = {{u"pause", kActionPause}, {u"exit", kActionExit}};
  for (const Case& c : cases) {
    rig.Load(test::ClassicBarIni(), {c.Button});
    // The first button's face lies at (14..33, 1..20) of the bar, shown 1:1.
    const int32_t x = rig.Panel->BarRect.Left + 15, y = rig.Panel->BarRect.Top + 5;
    // Pressing only reports that the pointer is over the bar. The button's own action comes with
    // the release on the same face.
    EXPECT_EQ(rig.Panel->MouseDown(1, 0, x, y).Kind, kActionOverBar) << WideToUTF8(c.Button);
    EXPECT_EQ(rig.Panel->MouseUp(1, 0, x, y).Kind, c.Kind) << WideToUTF8(c.Button);
  }
  // The names of every kind, and the video bar's own buttons.
  rig.Load(test::ClassicBarIni(), {});
  const std::pair<std::u16string, uint8_t> names[] = {{u"home", kActionGotoSlide}, {u"forward", kActionNextSlide},
                                                      {u"backward", kActionPrevSlide}, {u"print", kActionPrint},
                                                      {u"help", kActionHelp}};
  for (const auto& [name, kind] : names) {
    // The bar's name list and its selection are both cut to one entry, so index 0 can only mean
    // the name under test.
    rig.Panel->Bar()->ButtonNames = {name};
    rig.Panel->Bar()->Selected = {0};
    // Action keeps its last value between calls, so it is cleared to stop a kind left by the
    // previous name from passing the check.
    rig.Panel->Action = TSlmActionInfo{};
    rig.Panel->ButtonAction(0);
    EXPECT_EQ(rig.Panel->Action.Kind, kind) << WideToUTF8(name);
  }
  rig.Load(test::VideoBarIni(), {});
  ASSERT_TRUE(rig.Panel->VideoStyle);
  // The video bar's built-in buttons have negative indices, -1 for play or pause and -2 for exit,
  // which keeps them apart from the selected buttons counted from 0.
  for (const auto& [index, kind] : {std::pair<int32_t, uint8_t>{-1, kActionPause}, {-2, kActionExit}}) {
    rig.Panel->Action = TSlmActionInfo{};
    rig.Panel->ButtonAction(index);
    EXPECT_EQ(rig.Panel->Action.Kind, kind) << index;
  }
}

TEST_F(NavPanel, RoutesOnlyLeftButtonEventsThatConcernTheBar) {
  rig.Load(test::ClassicBarIni(), {u"pause"});
  auto* bar = dynamic_cast<TNavBar*>(rig.Panel->Bar());
  ASSERT_NE(bar, nullptr);
  // Away from the bar: no action, no hover.
  EXPECT_EQ(rig.Panel->MouseMove(0, 10, 10).Kind, kActionNone);
  EXPECT_FALSE(rig.Panel->Hover);
  EXPECT_EQ(rig.Panel->MouseDown(1, 0, 10, 10).Kind, kActionNone);
  EXPECT_FALSE(rig.Panel->Pressed);
  // Another button over the bar only updates hover.
  EXPECT_EQ(rig.Panel->MouseDown(2, 0, 175, 104).Kind, kActionOverBar);
  EXPECT_FALSE(rig.Panel->Pressed);
  EXPECT_FALSE(bar->Pressing);
  EXPECT_EQ(rig.Panel->MouseUp(2, 0, 175, 104).Kind, kActionOverBar);
  // A press on the bar released outside still reaches the bar, which then lets go.
  rig.Panel->MouseDown(1, 0, 175, 104);
  EXPECT_TRUE(rig.Panel->Pressed);
  EXPECT_TRUE(bar->Pressing);
  EXPECT_EQ(rig.Panel->MouseMove(0, 20, 20).Kind, kActionNone);
  // The release lies outside the bar but must still be passed on because Pressed is set. Without
  // that, the bar would stay in its pressing state after the button is up.
  EXPECT_EQ(rig.Panel->MouseUp(1, 0, 20, 20).Kind, kActionNone) << "released away from the button";
  EXPECT_FALSE(rig.Panel->Pressed);
  EXPECT_FALSE(bar->Pressing);
  EXPECT_FALSE(rig.Panel->Hover);
}

// The starting scale is the screen's dpi over 96, so 144 gives 1.5. On 400 pixels that does not
// fit and is halved to 0.75. At 192 dpi on 400 pixels the bar collapses instead and keeps the
// scale of 2.
TEST_F(NavPanel, AVideoBarTakesTheScreensScaleHalvedUntilItFits) {
  struct Case {
    int32_t Dpi;
    int32_t AreaWidth;
    float Scale;
    bool Collapsed;
  };
  const Case cases[] = {{96, 400, 1.0f, false},
                        {144, 800, 1.5f, false},
                        {144, 400, 0.75f, false},
                        {192, 800, 2.0f, false},
                        {192, 400, 2.0f, true}};  // the spaces and digits alone leave no track
  for (const Case& c : cases) {
    test::TPanelRig video(TRect{0, 0, c.AreaWidth, 300});
    ASSERT_TRUE(test::WriteVideoTextures(video.Dir));
    // The dpi has to be set before the load, since the scale is chosen while the bar is loaded.
    SetScreenDpi(c.Dpi, c.Dpi);
    video.Load(test::VideoBarIni(), {});
    auto* bar = dynamic_cast<TVideoNavBar*>(video.Panel->Bar());
    ASSERT_NE(bar, nullptr) << c.Dpi;
    EXPECT_FLOAT_EQ(bar->Scale, c.Scale) << c.Dpi << " dpi on " << c.AreaWidth;
    EXPECT_EQ(bar->Collapsed, c.Collapsed) << c.Dpi << " dpi on " << c.AreaWidth;
    if (c.Collapsed) {
      EXPECT_TRUE(video.BarRects.empty()) << "a collapsed bar shows nothing";
      EXPECT_EQ(video.Panel->MouseDown(1, 0, 20, 290).Kind, kActionNone);
      // A collapsed bar has no rectangles to compare, so the placement checks below do not apply.
      continue;
    }
    // The bar at its pixel size at the bottom centre, the exit button in the top-right corner.
    const int32_t h = bar->BarHeight();
    // At scale 1.5 the bar is 60 high, so on an area of 800 x 300 it covers (0, 240, 800, 300) and
    // the square exit picture (740, 0, 800, 60).
    EXPECT_EQ(video.Panel->BarRect, (TRect{0, 300 - h, c.AreaWidth, 300})) << c.Dpi;
    EXPECT_EQ(video.Panel->SecondBarRect, (TRect{c.AreaWidth - h, 0, c.AreaWidth, h})) << c.Dpi;
  }
  // The dpi is not part of the rig, so it is put back to 96. The fitted case below then starts
  // from a screen scale of 1, and its 1.5 can only come from the area's height.
  SetScreenDpi(96, 96);
  // With the video scale the bar is fitted to its share of the area's height.
  test::TPanelRig fitted(TRect{0, 0, 800, 600});
  ASSERT_TRUE(test::WriteVideoTextures(fitted.Dir));
  fitted.Load(test::VideoBarIni(), {}, true);
  auto* bar = dynamic_cast<TVideoNavBar*>(fitted.Panel->Bar());
  ASSERT_NE(bar, nullptr);
  EXPECT_FLOAT_EQ(bar->Scale, 1.5f) << "60 of 40 pixels";
}

TEST_F(NavPanel, TheExitPictureTakesTheUpperHalfOfTheArea) {
  rig.Load(test::VideoBarIni(), {});
  auto* bar = dynamic_cast<TVideoNavBar*>(rig.Panel->Bar());
  ASSERT_NE(bar, nullptr);
  std::vector<int32_t> buttons;
  // Records the raw index the bar reports, before any translation into an action.
  bar->OnButton = [&](TCustomNavBar*, int32_t index) { buttons.push_back(index); };
  // The exit face (30 x 30) is centred in the 40 x 40 picture at the area's top-right corner.
  const TRect exit = rig.Panel->SecondBarRect;
  ASSERT_EQ(exit, (TRect{360, 0, 400, 40}));
  // The point (380, 20) is the middle of the exit picture. Unlike a classic button, exit is
  // reported on the press, with no release needed.
  rig.Panel->MouseDown(1, 0, exit.Left + 20, 20);
  EXPECT_EQ(buttons, std::vector<int32_t>{-2});
  EXPECT_TRUE(rig.Panel->InSecondPart);
  // Without the video exit there is no second picture.
  test::TPanelRig plain;
  ASSERT_TRUE(test::WriteVideoTextures(plain.Dir));
  plain.Load(test::VideoBarIni(), {}, false, false);
  EXPECT_TRUE(plain.SecondRects.empty());
  // The same point that hit the exit picture above must now miss, as the main bar lies at the
  // bottom of the area.
  EXPECT_FALSE(plain.Panel->HitTest(380, 20));
}

TEST_F(NavPanel, DamagedDefinitionsLeaveNoBarAndSayWhy) {
  const std::string classic = test::ClassicBarIni();
  // Works on a copy, so each case damages one place of an intact definition. If the text to
  // replace is not found, replace throws std::out_of_range, so a changed fixture cannot let a case
  // run undamaged.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string ini = classic;
    ini.replace(ini.find(from), from.size(), to);
    return ini;
  };
  struct Case {
    const char* Name;
    std::string Ini;
    const char* Error;
  };
  const Case cases[] = {
      {"cell bounds of three values", replaced("[Cell(1:1)]\r\nBounds=0,0,10,10", "[Cell(1:1)]\r\nBounds=0,0,10"),
       "Incorrect number of parameters in field \"Bounds\" in [Cell(1:1)]"},
      {"button bounds of three values", replaced("BtnTextureNormalBounds=0,0,20,20", "BtnTextureNormalBounds=0,0,20"),
       "Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But SLM found only 3 values."},
      {"object cell of one value", replaced("Cell=2,1", "Cell=2"), "Incorrect number of parameters in field \"Cell\""},
      {"a grid of a million cells", replaced("ColsCount=3", "ColsCount=1000000"), "out of range"},
      {"cells wider than any screen", replaced("[Cell(1:1)]\r\nBounds=0,0,10,10", "[Cell(1:1)]\r\nBounds=0,0,2000000000,10"),
       "too large"},
      {"a button wider than any screen",
       replaced("BgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n[Action-exit]",
                "BgTextureNormalBounds=0,0,99999,20\r\nflnm_BgTextureNormal=bg.png\r\n[Action-exit]"),
       "do not fit"},
  };
  for (const Case& c : cases) {
    rig.Load(c.Ini, {u"pause", u"exit"});
    const std::string error = WideToUTF8(rig.Panel->LoadError);
    EXPECT_EQ(rig.Panel->Bar(), nullptr) << c.Name;
    // Only a part of the message is compared, so the wording around it may change freely.
    EXPECT_NE(error.find(c.Error), std::string::npos) << c.Name << ": " << error;
    // The point (200, 110) is the centre of the area, where the intact bar would lie.
    EXPECT_FALSE(rig.Panel->HitTest(200, 110)) << c.Name;
    EXPECT_EQ(rig.Panel->MouseDown(1, 0, 200, 110).Kind, kActionNone) << c.Name;
  }
}

TEST_F(NavPanel, AMissingDefinitionIsNoBarAndNoError) {
  rig.Panel->ButtonNames = {u"pause"};
  // Unlike a damaged definition, a file that does not exist leaves LoadError empty, and mouse
  // events must still work without a bar.
  rig.Panel->LoadBar(rig.Dir.WPath("nothing-here.ini"), false, true, 1, 1000);
  EXPECT_EQ(rig.Panel->Bar(), nullptr);
  EXPECT_TRUE(rig.Panel->LoadError.empty());
  EXPECT_EQ(rig.Panel->MouseMove(0, 200, 110).Kind, kActionNone);
}

TEST_F(NavPanel, LoadsPicturesAsBitmapsWithAlpha) {
  // LoadBitmap hands its caller a reference to release, so the result is adopted rather than
  // shared.
  TRef<TSysBitmap> bitmap = TRef<TSysBitmap>::Adopt(rig.Panel->LoadBitmap(rig.Dir.WPath("bg.png")));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->PixelFormat(), FormatA8R8G8B8);
  EXPECT_EQ(bitmap->Width(), 24);
  EXPECT_EQ(rig.Panel->LoadBitmap(rig.Dir.WPath("missing.png")), nullptr);
  // The file begins with the eight-byte PNG signature, so a check of the signature alone would
  // accept it. The length 17 counts those 8 bytes, 8 of text and the closing zero.
  test::WriteBytes(rig.Dir / "broken.png", std::string("\x89PNG\r\n\x1a\n garbage", 17));
  EXPECT_EQ(rig.Panel->LoadBitmap(rig.Dir.WPath("broken.png")), nullptr);
  // Names that climb out of their folder are refused by the accessor.
  EXPECT_EQ(rig.Panel->LoadBitmap(rig.Dir.WPath("../") + rig.Dir.WPath("bg.png").substr(1)), nullptr);
}

}  // namespace
}  // namespace slm
