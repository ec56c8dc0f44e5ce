/*
 * Checks how old keyframes, view ports, masks and boxes are upgraded, by opening whole projects as
 * text and reading the resulting tree. The text goes through test::OpenProjectText, which hands
 * back the document together with its warnings, and the tests then follow colon-separated paths
 * such as K0:Speed down from a slide. MinorVersion in the text decides which steps run: 27 for the
 * speed tests, 28 for the view port test. Apart from the direct look at the speed table, the
 * expectations therefore describe the result of the full pass, not of one step alone.
 */
#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "foundation/documents/kvIni.h"

namespace slm {
namespace {

using convert::RdStr;

TEST(KeyframeUpgrade, TheSpeedTableHoldsTheTellingCells) {
  struct Case {
    int Row, Column, P, Q;
  };
  // Cells 0,50 and 50,100 mirror each other: 23,117 against 117,23. The last three cells are
  // expected to be 0,0.
  const Case cases[] = {{24, 75, 79, 82}, {0, 1, 3, 143}, {0, 50, 23, 117}, {25, 75, 82, 82},
                        {50, 100, 117, 23}, {0, 100, 0, 0}, {60, 60, 0, 0}, {100, 3, 0, 0}};
  for (const Case& c : cases) {
    // Both outputs start at 255, so a 0,0 cell proves that the call writes zeros instead of
    // leaving its arguments untouched.
    uint8_t p = 255, q = 255;
    convert::SpeedTableCell(c.Row, c.Column, p, q);
    EXPECT_EQ(p, c.P) << c.Row << "," << c.Column;
    EXPECT_EQ(q, c.Q) << c.Row << "," << c.Column;
  }
}

// K3 stands second in the text but last in time, so keyframe numbers in a speed line reach the
// expected nodes only if the keyframes are first sorted by absolute time. The caller passes one
// complete speed line. secondTime moves K1 alone; "0" puts it level with K0.
std::string SpeedProject(const std::string& speed, const std::string& secondTime = "500") {
  return "[Main]\r\nMinorVersion=27\r\nobject TheEffect:AnEffect\r\n  time=1000\r\nend\r\n\r\n"
         "[times]\r\nopt_synchpos1=5000\r\n\r\n"
         "[Slide1]\r\nobject TheEffect:AnEffect\r\n  ref=default\r\nend\r\nobject Container:Root\r\n"
         "  object Z:Image\r\n    " + speed + "\r\n"
         "    object K0:KeyPoint\r\n      Time=0\r\n    end\r\n"
         "    object K3:KeyPoint\r\n      Time=100\r\n      Origin=NextEffectBegin\r\n    end\r\n"
         "    object K1:KeyPoint\r\n      Time=" + secondTime + "\r\n      Colorisation=255,0,16,505\r\n    end\r\n"
         "    object K2:KeyPoint\r\n      Time=1000\r\n      Origin=PrevEffectEnd\r\n      Colorisation=1,2,3\r\n    end\r\n"
         "  end\r\nend\r\n";
}

TEST(KeyframeUpgrade, SpeedSegmentsBecomeModifiersOnTheirFirstKeyframe) {
  // Keyframes by absolute time: K0 (0), K1 (500), K2 (1000 + 1000), K3 (5000 + 100).
  test::TOpenResult opened = test::OpenProjectText(SpeedProject("ZoomSpeed=1;x;1;0;3;0.25;0.75"));
  ASSERT_TRUE(opened.Document);
  TIniObject* z = test::NodeAt(opened.Document->FindSection(u"Slide1"), u"Container:Z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(FindKey(z, u"ZoomSpeed"), nullptr);
  // The last four fields of the speed line are first keyframe 0, last keyframe 3, and the values
  // 0.25 and 0.75. The modifier sits on the first keyframe, K0.
  TIniObject* speed = test::NodeAt(z, u"K0:Speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->GetValue(), u"SpeedModifier");
  EXPECT_EQ(RdStr(speed, u"kind"), u"bezier");
  EXPECT_EQ(RdStr(speed, u"dst"), u"Scale.t");
  EXPECT_EQ(RdStr(speed, u"x1"), u"31");
  EXPECT_EQ(RdStr(speed, u"x2"), u"32");
  EXPECT_EQ(RdStr(speed, u"Preset"), u"Quarter");
  // Only the keyframes strictly inside the segment carry the group mark: K1 and K2, not the
  // closing K3. Counted in text order, number 3 would be K2, and K3 would be marked instead.
  EXPECT_EQ(RdStr(test::NodeAt(z, u"K1"), u"grps"), u"251");
  EXPECT_EQ(RdStr(test::NodeAt(z, u"K2"), u"grps"), u"251");
  EXPECT_EQ(RdStr(test::NodeAt(z, u"K3"), u"grps"), u"");
  // Colourisation of four whole numbers becomes a filter; three fields are only removed.
  TIniObject* filter = test::NodeAt(z, u"K1:Colorization");
  ASSERT_NE(filter, nullptr);
  // From 255,0,16,505 the first three numbers give the hex pairs FF, 00 and 10, and 505 gives 50,
  // without a fraction and not rounded up to 51.
  EXPECT_EQ(RdStr(filter, u"Amount"), u"50");
  EXPECT_EQ(RdStr(filter, u"Color"), u"#FF0010");
  EXPECT_EQ(FindKey(test::NodeAt(z, u"K1"), u"Colorisation"), nullptr);
  EXPECT_EQ(FindKey(test::NodeAt(z, u"K2"), u"Colorisation"), nullptr);
  EXPECT_EQ(test::NodeAt(z, u"K2:Colorization"), nullptr);
}

TEST(KeyframeUpgrade, SpeedSegmentsThatChangeNothingOrNameNoKeyframeAddNoModifier) {
  struct Case {
    const char* Speed;
    const char* SecondTime;
    const char16_t* ModifierAt;  // null: none anywhere
    bool Warns;
  };
  const Case cases[] = {
      {"PanSpeed=0;1;0;3;0;1", "500", nullptr, false},          // linear
      {"PanSpeed=0;1;3;0;0.5;0.5", "500", nullptr, false},       // first not below last
      {"PanSpeed=0;1;0;9;0.5;0.5", "500", nullptr, true},        // no keyframe 9
      {"PanSpeed=0;4;0;9;0.5", "500", nullptr, true},            // too few fields
      {"RotateSpeed=0;1;0;1;0.5;0.9", "0", u"K0:Speed", false},   // a tie keeps document order: K0, K1
  };
  // Dropping a segment is silent when it is merely pointless, but warns when the line is malformed
  // or names a keyframe that does not exist.
  for (const Case& c : cases) {
    test::TOpenResult opened = test::OpenProjectText(SpeedProject(c.Speed, c.SecondTime));
    ASSERT_TRUE(opened.Document) << c.Speed;
    TIniObject* z = test::NodeAt(opened.Document->FindSection(u"Slide1"), u"Container:Z");
    EXPECT_EQ(!opened.Warnings.empty(), c.Warns) << c.Speed;
    int modifiers = 0;
    // Counting over all four keyframes also catches a modifier that landed on the wrong one, which
    // a look at the expected place alone would miss.
    for (const char16_t* key : {u"K0:Speed", u"K1:Speed", u"K2:Speed", u"K3:Speed"}) modifiers += test::NodeAt(z, key) != nullptr;
    EXPECT_EQ(modifiers, c.ModifierAt == nullptr ? 0 : 1) << c.Speed;
    if (c.ModifierAt != nullptr) {
      EXPECT_NE(test::NodeAt(z, c.ModifierAt), nullptr) << c.Speed;
    }
    // The old keys must disappear even when their segment was discarded.
    EXPECT_EQ(FindKey(z, u"PanSpeed"), nullptr) << c.Speed;
    EXPECT_EQ(FindKey(z, u"RotateSpeed"), nullptr) << c.Speed;
  }
}

TEST(KeyframeUpgrade, ViewPortsMasksVideoAndBoxes) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=28\r\n\r\n[Slide1]\r\nobject Container:Root\r\n"
      "  object Port:viewport\r\n    object K:KeyPoint\r\n    end\r\n    object Pic:Image\r\n      AspectParams=1,50,10,-5\r\n"
      "      EnableAspect=1\r\n      object K:KeyPoint\r\n      end\r\n    end\r\n"
      "    object M:mask\r\n    end\r\n    object V:videomask\r\n      Invert=1\r\n      ChromaDelta=3\r\n"
      "      object K:KeyPoint\r\n      end\r\n    end\r\n"
      "    object Bad:videomask\r\n      object Inside:Image\r\n      end\r\n    end\r\n  end\r\n"
      "  object Clear:Box\r\n    object K:KeyPoint\r\n      Opacity=0\r\n    end\r\n  end\r\n"
      "  object Half:Box\r\n    object K:KeyPoint\r\n      Opacity=50\r\n    end\r\n  end\r\n"
      "  object Stencil:MaskStencil\r\n    object Shown:Image\r\n    end\r\n"
      "    object Inner:ViewPort\r\n      object Hidden:Image\r\n      end\r\n    end\r\n  end\r\n"
      "end\r\n");
  ASSERT_TRUE(opened.Document);
  TIniObject* root = test::NodeAt(opened.Document->FindSection(u"Slide1"), u"Container");
  TIniObject* port = test::NodeAt(root, u"Port");
  // The view port keeps its own keyframe directly below it, while its picture moves down into a
  // new Content1 node. That node's GUID has 38 characters: 36 plus the braces.
  EXPECT_NE(test::NodeAt(port, u"K"), nullptr);
  EXPECT_EQ(RdStr(test::NodeAt(port, u"Content1"), u"GUID").size(), 38u);
  TIniObject* pic = test::NodeAt(port, u"Content1:Pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(RdStr(pic, u"Aspect"), u"1");
  // The second AspectParams field, 50, turns into its reciprocal in per cent: 100 * 100 / 50 =
  // 200. The last field, -5, is carried over as it is.
  EXPECT_EQ(RdStr(test::NodeAt(pic, u"K"), u"Zoom"), u"200");
  EXPECT_EQ(RdStr(test::NodeAt(pic, u"K"), u"OffsY"), u"-5");
  EXPECT_EQ(test::NodeAt(port, u"Stencil1:M")->GetValue(), u"Image");
  TIniObject* video = test::NodeAt(port, u"Stencil1:V");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetValue(), u"Video");
  EXPECT_EQ(RdStr(video, u"ChromaEnable"), u"1");
  // Invert and the colour become child nodes of the mask's keyframe, whereas the chroma switch
  // stays on the video itself.
  EXPECT_NE(test::NodeAt(video, u"K:Invert"), nullptr);
  EXPECT_EQ(RdStr(test::NodeAt(video, u"K:Colorization"), u"Color"), u"#808080");
  // A video mask with an object inside is not converted: it keeps its class and its place directly
  // under the port, and the upgrade warns.
  EXPECT_EQ(test::NodeAt(port, u"Bad")->GetValue(), u"videomask");
  EXPECT_EQ(test::NodeAt(port, u"Stencil1:Bad"), nullptr);
  EXPECT_FALSE(opened.Warnings.empty());
  // Boxes without any visible keyframe become solid and transparent.
  TIniObject* clear = test::NodeAt(root, u"Clear");
  EXPECT_EQ(RdStr(clear, u"FillMode"), u"Solid");
  EXPECT_EQ(RdStr(clear, u"Color1"), u"0,0,0,0");
  // The only keyframe had opacity 0. The box stays invisible through its transparent fill, so the
  // keyframe can go to 100. Half, at 50, counts as visible and is left alone.
  EXPECT_EQ(RdStr(test::NodeAt(clear, u"K"), u"Opacity"), u"100");
  EXPECT_EQ(RdStr(test::NodeAt(root, u"Half"), u"FillMode"), u"");
  EXPECT_EQ(RdStr(test::NodeAt(root, u"Half:K"), u"Opacity"), u"50");
  // Alpha is restored under a stencil, but not through a view port inside it.
  EXPECT_EQ(RdStr(test::NodeAt(root, u"Stencil:Shown"), u"RestoreAlpha"), u"1");
  // The path runs through Content1 because Inner was upgraded as well, although its class is
  // spelled ViewPort here and viewport above.
  EXPECT_EQ(RdStr(test::NodeAt(root, u"Stencil:Inner:Content1:Hidden"), u"RestoreAlpha"), u"");
}

}  // namespace
}  // namespace slm
