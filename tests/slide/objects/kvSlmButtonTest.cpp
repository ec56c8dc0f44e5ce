/*
 * Checks buttons whose faces are made from a theme folder and whose caption is a text child.
 * Loading a button reads the theme, sizes the face to fit the caption and passes colour and scale
 * on to the caption. Mouse events go through the slide and switch button and caption together,
 * while a release also returns the action. Preloading makes the faces of the three states ahead,
 * so that a switch just changes the picture.
 */
#include "slide/objects/kvSlmButton.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/objects/kvSlmActionInfo.h"
#include "slide/SlideTestSupport.h"
#include "slide/generated/ButtonGenerator2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "slide/objects/kvSlmText.h"

namespace slm {
namespace {

// Gives each test a "glass" theme in the fixture's own folder. The theme folder has to be set
// before a slide is loaded, because loading reads the theme. The part cache is emptied before and
// after, so no face made from one test's theme files is found by another.
class Buttons : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearButtonPartCache();
    test::WriteButtonTheme(F.File("themes/glass"), "Color=#FFFF00\nBtnOffset=25\nBtnMinWidth=150\n");
    F.Host->ThemeFolder = UTF8ToWide(F.File("themes/"));
  }
  void TearDown() override { ClearButtonPartCache(); }
  // A button with a caption of that text and the caption's keyframes.
  static std::string ButtonNode(const std::string& theme, const std::string& caption, const std::string& keys = "",
                                int captionKeyFrames = 1) {
    // The button's keyframe gives ScaleY=20, the source of the height 20 expected below. The
    // caption's keyframes start at 60, so a scale of 75 later on can only come from the theme.
    std::string node = "  object B:Button\n    Theme=" + theme + "\n" + keys +
                       "    object K:KeyPoint\n      Time=0\n      ScaleX=20\n      ScaleY=20\n    end\n"
                       "    object Cap:Text\n      Text=" + caption + "\n";
    for (int i = 0; i < captionKeyFrames; ++i)
      node += "      object K" + std::to_string(i) + ":KeyPoint\n        Time=" + std::to_string(i * 1000) +
              "\n        ScaleX=60\n        ScaleY=60\n      end\n";
    return node + "    end\n  end\n";
  }
  TSlmButton* Button() { return dynamic_cast<TSlmButton*>(F.Find("B")); }
  TSlmText* Caption() { return dynamic_cast<TSlmText*>(F.Find("Cap")); }

  test::TSlideFixture F;
};

TEST_F(Buttons, OpacitiesAndSizesBeyondWhatTheyMeanReadAsBoundsOrDefaults) {
  struct Case {
    const char* Keys;
    float BtnOpacity, TxtOpacity, MinWidth, OffsetX;
  };
  // Too large or negative opacities stop at 100 and 0. The value 3.4e38 still fits a float, but
  // 1e39 does not, and the sizes written that way read as 150 and 100 instead of a bound.
  const Case cases[] = {
      {"    BtnOpacity=70\n    TxtOpacity=30\n    BtnMinWidth=90\n    BtnOffsetX=80\n", 70, 30, 90, 80},
      {"    BtnOpacity=3.4e38\n    TxtOpacity=-3\n    BtnMinWidth=1e39\n    BtnOffsetX=-1e39\n", 100, 0, 150, 100},
  };
  for (const Case& c : cases) {
    F.Load(ButtonNode("glass", "Go", c.Keys));
    TSlmButton* button = Button();
    ASSERT_NE(button, nullptr) << c.Keys;
    EXPECT_EQ(button->BtnOpacity, c.BtnOpacity) << c.Keys;
    EXPECT_EQ(button->TxtOpacity, c.TxtOpacity) << c.Keys;
    EXPECT_EQ(button->BtnMinWidth, c.MinWidth) << c.Keys;
    EXPECT_EQ(button->BtnOffsetX, c.OffsetX) << c.Keys;
  }
}

TEST_F(Buttons, TheThemeMakesTheFaceAndColoursTheCaption) {
  // The doubled backslash leaves the escape for the slide reader to turn into a line break, which
  // gives the caption a second line to lose.
  F.Load(ButtonNode("glass", "\"Play\\nsecond line\""));
  TSlmButton* button = Button();
  TSlmText* caption = Caption();
  ASSERT_NE(button, nullptr);
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(button->Caption, caption);
  EXPECT_EQ(button->BaseHeight, 20);
  EXPECT_EQ(button->BtnMinWidth, 150);
  EXPECT_EQ(caption->TextColor, MakeRGB24(255, 255, 0));
  EXPECT_TRUE(caption->TranspForClick);
  EXPECT_EQ(caption->Lines, std::vector<std::u16string>{u"Play"});  // a caption keeps its first line
  // The caption's size is the theme's margin.
  EXPECT_EQ(TSlmObject::KeyFrameFieldValue(caption->Props->KeyFrames[0], kFieldScaleX), 75);
  EXPECT_EQ(button->CaptionMargin(), 25);
  // The face: at least the minimum width, and wide enough for the caption.
  const TFloatPoint measured = caption->MeasuredSize();
  const double h = 20, r = measured.X / measured.Y;
  // With height 20 the minimum is 150 percent, so 30. The margin takes 5, leaving 15 for the
  // caption: a caption twice as wide as high needs 15 * 2 + 20 = 50, while a ratio of 0.5 needs
  // about 28 and falls back to 30.
  const int32_t expected = std::max({20, int32_t(std::nearbyint(h * 1.5)),
                                     int32_t(std::nearbyint((h - std::nearbyint(0.25 * h)) * r + h))});
  EXPECT_EQ(button->ButtonWidth, expected);
  ASSERT_NE(button->Picture, nullptr);
  // The name carries the theme, the state and the width, so faces that differ in one of these have
  // different names.
  EXPECT_EQ(LowerCaseW(button->Picture->Name()), u"button: glass:0:" + IntToStrW(expected) + u":0:0:0");
  EXPECT_EQ(button->Size.X, expected);
  EXPECT_EQ(button->Size.Y, 20);
  // Scale.Y 20 is the button's height in percent of the slide's.
  const auto drawer = F.Draw();
  const auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 2u);  // the face, then the caption
  EXPECT_EQ(images[0].Item, "B");
  // An image's axis is the step for one unit of the picture, so it is multiplied by the face's
  // height of 20. The result is 20 percent of 600.
  EXPECT_NEAR(images[0].AxisY.Y * 20, 120, 1e-3);
  EXPECT_EQ(images[1].Item, "Cap");
}

TEST_F(Buttons, CaptionsOfAnyKeyframeCountLoad) {
  // A caption without keyframes has nowhere to put the theme's scale and must still load. With
  // three, the first takes 75 and the last keeps its own 60.
  for (int count : {0, 1, 3}) {
    F.Load(ButtonNode("glass", "Go", "", count));
    ASSERT_NE(Button(), nullptr) << count;
    ASSERT_EQ(Caption()->Props->KeyFrames.size(), size_t(count));
    if (count > 0) { EXPECT_EQ(TSlmObject::KeyFrameFieldValue(Caption()->Props->KeyFrames[0], kFieldScaleY), 75); }
    if (count == 3) { EXPECT_EQ(TSlmObject::KeyFrameFieldValue(Caption()->Props->KeyFrames[2], kFieldScaleY), 60); }
  }
}

TEST_F(Buttons, AMissingThemeFallsBackToAqua) {
  F.Load(ButtonNode("nothere", "Go"));
  EXPECT_EQ(Button()->Theme, u"nothere");  // neither theme reads: nothing changes
  EXPECT_EQ(Button()->BaseHeight, 0);
  // Until here only "glass" exists, so the fallback had nothing to read either. Loading again now
  // finds it, and the button takes over the name "aqua" as well.
  test::WriteButtonTheme(F.File("themes/aqua"), "Color=#00FFFF\nBtnOffset=10\n");
  F.Load(ButtonNode("nothere", "Go"));
  EXPECT_EQ(Button()->Theme, u"aqua");
  EXPECT_EQ(Button()->BaseHeight, 20);
  EXPECT_EQ(Caption()->TextColor, MakeRGB24(0, 255, 255));
}

TEST_F(Buttons, PointerLooksFollowTheMouse) {
  F.Load(ButtonNode("glass", "Go", "    Action=nextslide\n") +
         "  object Link:Text\n    Text=Link\n    Action=gotoslide(2)\n    TextColorHover=#00FF00\n"
         "    object K:KeyPoint\n      Time=0\n      ScaleY=10\n      ScaleX=10\n      Position=0,60\n    end\n  end\n");
  TSlmButton* button = Button();
  TSlmText* link = dynamic_cast<TSlmText*>(F.Find("Link"));
  ASSERT_NE(link, nullptr);
  // Read from the loaded text, so the point stays on the link wherever its Position puts it.
  const TFloatPoint onLink{link->Frame.Origin.X, link->Frame.Origin.Y};
  struct Step {
    uint32_t Shift;
    TFloatPoint Point;
    int32_t Kind;
    uint8_t ButtonState, CaptionState, LinkState;
    const char* Action;
  };
  // The steps build on each other and must stay in this order. Kind 0 is a move, 1 a press and 2 a
  // release. A press alone gives no action; the release over the same object does and leaves it in
  // the hover look. Moving away returns button and caption to normal together.
  const Step steps[] = {
      {0, {0, 0}, 0, kButtonHover, kColorStateHover, 0, ""},
      {0, {0, 0}, 1, kButtonPressed, kColorStateClick, 0, ""},
      {16, {0, 0}, 0, kButtonPressed, kColorStateClick, 0, ""},  // held
      {0, {0, 0}, 2, kButtonHover, kColorStateHover, 0, "nextslide"},
      {0, {300, -250}, 0, kButtonNormal, kColorStateNormal, 0, ""},
      {0, onLink, 0, kButtonNormal, kColorStateNormal, kColorStateHover, ""},
      {0, onLink, 1, kButtonNormal, kColorStateNormal, kColorStateClick, ""},
      {0, onLink, 2, kButtonNormal, kColorStateNormal, kColorStateHover, "gotoslide(2)"},
  };
  int i = 0;
  for (const Step& s : steps) {
    // Made new for each step, so an action from an earlier release cannot show up again. Steps
    // without an action are compared with an untouched TSlmActionInfo.
    TSlmActionInfo action;
    F.Slide->HandleMouse(s.Shift, s.Point.X, s.Point.Y, 1, s.Kind, action, true);
    EXPECT_EQ(button->State, s.ButtonState) << "step " << i;
    EXPECT_EQ(Caption()->ColorState, s.CaptionState) << "step " << i;
    EXPECT_EQ(link->ColorState, s.LinkState) << "step " << i;
    TSlmActionInfo expected;
    if (*s.Action) ParseObjectAction(UTF8ToWide(s.Action), expected);
    EXPECT_EQ(action.Kind, expected.Kind) << "step " << i;
    EXPECT_EQ(action.Param, expected.Param) << "step " << i;
    ++i;
  }
}

TEST_F(Buttons, PreloadPreparesEveryStateSoSwitchingMakesNoFace) {
  F.Load(ButtonNode("glass", "Go", "    BtnOpacity=50\n"));
  TSlmButton* button = Button();
  auto drawer = MakeRef<test::TRecordingDrawer>();
  button->Preload(drawer.Get());
  ASSERT_NE(button->HoverPicture, nullptr);
  ASSERT_NE(button->PressedPicture, nullptr);
  ASSERT_NE(button->NormalPicture, nullptr);
  // The normal face is the one loading already made, not a second copy.
  EXPECT_EQ(button->NormalPicture, button->Picture);
  std::vector<std::u16string> prepared;
  for (const auto& r : drawer->Of("Prepare")) prepared.push_back(LowerCaseW(r.PictureName));
  for (int state = 0; state < 3; ++state) {
    // The number after the theme is the state, so the drawer must have been handed a separate face
    // for 0, 1 and 2.
    const std::u16string face = u"button: glass:" + IntToStrW(state) + u":" + IntToStrW(button->ButtonWidth) + u":0:0:0";
    EXPECT_NE(std::find(prepared.begin(), prepared.end(), face), prepared.end()) << state;
  }
  button->SetState(kButtonHover);
  // Comparing pointers shows that the switch takes the preloaded face instead of making an equal
  // one.
  EXPECT_EQ(button->Picture, button->HoverPicture);
  button->SetState(kButtonNormal);
  EXPECT_EQ(button->Picture, button->NormalPicture);
  const auto images = F.Draw()->Of("Image");
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(images[0].Image.Opacity, 50);
  button->ReleaseDeviceData(drawer.Get());
  int faces = 0;
  // Counts only names that begin with the face prefix, so other pictures released along with the
  // button do not matter.
  for (const auto& r : drawer->Of("Release")) faces += LowerCaseW(r.PictureName).rfind(u"button: ", 0) == 0;
  EXPECT_EQ(faces, 3);
}

}  // namespace
}  // namespace slm
