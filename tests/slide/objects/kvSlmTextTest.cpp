#include "slide/objects/kvSlmText.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/text/kvUTF8.h"
#include "foundation/core/kvLists.h"
#include "imaging/geometry/kvRectUtils.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/generated/kvSlmTextParams.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

// A text node with its lines (as the document writes them) and a keyframe of that height.
std::string TextNode(const std::string& name, const std::string& text, const std::string& keys = "",
                     int scale = 10) {
  return "  object " + name + ":Text\n    Text=" + text + "\n" + keys + "    object K:KeyPoint\n      Time=0\n" +
         "      ScaleX=" + std::to_string(scale) + "\n      ScaleY=" + std::to_string(scale) + "\n    end\n  end\n";
}

class Texts : public ::testing::Test {
 protected:
  TSlmText* Get(const std::string& name) { return dynamic_cast<TSlmText*>(F.Find(name)); }
  test::TSlideFixture F;
};

TEST_F(Texts, RasterisesAtTheHeightItReachesAndDrawsTinted) {
  F.Load(TextNode("T", "Hello", "    TextColor=#FF0000\n    TextColorHover=#00FF00\n"));
  TSlmText* text = Get("T");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->Picture, nullptr);
  EXPECT_EQ(text->Picture->Name().rfind(u"Text: ", 0), 0u);
  // Scale.Y 10 is a tenth of the slide's 600 pixels; the raster is made at that height.
  EXPECT_NEAR(text->RasterScale * text->RasterSize.Y, 60, 0.5);
  auto drawer = F.Draw();
  auto images = drawer->Of("Image");
  ASSERT_EQ(images.size(), 2u);  // the shadow (texts have one by default), then the text
  const test::TDrawRecord& r = images[1];
  EXPECT_EQ(r.Picture, text->Picture);
  EXPECT_NEAR(r.AxisY.Y * (text->TextRect.Bottom - text->TextRect.Top), 60, 1e-3);
  EXPECT_EQ(r.Image.Tinted, 1);
  EXPECT_EQ(r.Image.TintColor, MakeRGB24(255, 0, 0));
  EXPECT_EQ(r.Image.Antialiased, 0);
  EXPECT_EQ(images[0].Picture, text->ShadowObject->Picture);
  // The ink's corner lands on the content's corner.
  EXPECT_NEAR(r.Origin.X, -text->Origin2D.X + text->TextOrigin.X + text->TextOffset.X, 1e-4);
  text->SetColorState(kColorStateHover);
  EXPECT_EQ(text->StateChanged, 1);
  drawer = F.Draw();
  EXPECT_EQ(drawer->Of("Image")[1].Image.TintColor, MakeRGB24(0, 255, 0));
}

TEST_F(Texts, EmptyAndMultiLineTexts) {
  F.Load(TextNode("Empty", "") + TextNode("Blank", "\"\\n\"") + TextNode("Two", "\"One\\nTwo\""));
  struct Case {
    const char* Name;
    int32_t Count;
    bool Empty;
    std::vector<std::u16string> Lines;
  };
  const Case cases[] = {
      {"Empty", 0, true, {u" "}},
      {"Blank", 0, true, {u" "}},
      {"Two", 2, false, {u"One", u"Two"}},
  };
  for (const Case& c : cases) {
    TSlmText* text = Get(c.Name);
    ASSERT_NE(text, nullptr) << c.Name;
    EXPECT_EQ(text->GetLineCount(), c.Count) << c.Name;
    EXPECT_EQ(text->IsEmpty, c.Empty) << c.Name;
    EXPECT_EQ(text->Lines, c.Lines) << c.Name;
  }
  TSlmText* two = Get("Two");
  two->SetLineCount(0);
  EXPECT_TRUE(two->IsEmpty);
  EXPECT_EQ(two->Lines, std::vector<std::u16string>{u" "});
  two->SetLine(0, u"Back");
  EXPECT_FALSE(two->IsEmpty);
  EXPECT_EQ(two->GetLineCount(), 1);
}

TEST_F(Texts, OnlyColourChangesThatTouchThePictureRasteriseAgain) {
  F.Load(TextNode("T", "Hi"));
  TSlmText* text = Get("T");
  struct Step {
    int Which;  // 0 normal, 1 hover, 2 click
    TRgbColor Colour;
    bool Rasterise;
  };
  const TRgbColor red = MakeRGB24(255, 0, 0), green = MakeRGB24(0, 255, 0), white = MakeRGB24(255, 255, 255);
  const Step steps[] = {
      {1, red, true},     // the three were equal: the colour was part of the picture
      {1, green, false},  // they differ before and after: only the tint changes
      {2, green, false},
      {0, green, true},   // now all three are equal again
      {0, green, false},  // no change
      {0, white, true},
  };
  int i = 0;
  for (const Step& s : steps) {
    text->TextChanged = false;
    if (s.Which == 0) text->SetColor(s.Colour);
    if (s.Which == 1) text->SetHoverColor(s.Colour);
    if (s.Which == 2) text->SetClickColor(s.Colour);
    EXPECT_EQ(text->TextChanged, s.Rasterise) << "step " << i++;
  }
}

TEST_F(Texts, HugeTextsAreRasterisedAtACappedScale) {
  F.Load(TextNode("T", "Big", "", 40000));
  TSlmText* text = Get("T");
  const double h = text->RasterScale * text->RasterSize.Y, w = text->RasterScale * text->RasterSize.X;
  EXPECT_LE(h, kMaxGeneratedSide);
  EXPECT_LE(w, kMaxGeneratedSide);
  EXPECT_LE(w * h, double(kMaxGeneratedPixels));
  // Halving stopped at the first scale that fits.
  EXPECT_TRUE(2 * h > kMaxGeneratedSide || 2 * w > kMaxGeneratedSide || 4 * w * h > double(kMaxGeneratedPixels));
  ASSERT_NE(text->Picture, nullptr);
  EXPECT_LE(text->Picture->Height(), kMaxGeneratedSide);
}

TEST_F(Texts, OneCommentPerTree) {
  F.Load(TextNode("A", "a", "    IsComment=1\n") + TextNode("B", "b", "    IsComment=1\n") + TextNode("C", "c"));
  EXPECT_FALSE(Get("A")->IsComment);
  EXPECT_TRUE(Get("B")->IsComment);
  Get("C")->SetIsComment(true);
  EXPECT_FALSE(Get("B")->IsComment);
  EXPECT_TRUE(Get("C")->IsComment);
}

TEST_F(Texts, MacrosAnswerFromTheSlideAndTheMainPicture) {
  SLM_REQUIRE(test::HaveTools({"convert-im6.q16", "exiftool"}), "ImageMagick or exiftool missing");
  const std::string jpeg = F.File("main.jpg");
  bool ok = false;
  test::RunOutput({"convert-im6.q16", "-size", "40x30", "xc:gray", jpeg}, &ok);
  ASSERT_TRUE(ok);
  test::RunOutput({"exiftool", "-q", "-overwrite_original", "-ModifyDate=2021:03:04 05:06:07",
                   "-IPTC:City=Berlin", "-IPTC:By-line=Ann", "-IPTC:By-line=Bob", "-UserComment=  Hi there  ", jpeg},
                  &ok);
  ASSERT_TRUE(ok);
  F.Host->SlidesCount = 7;
  const std::string date = test::RunOutput({"exiftool", "-s3", "-d", "%Y:%m:%d", "-ModifyDate", jpeg});
  const std::string time = test::RunOutput({"exiftool", "-s3", "-d", "%H:%M:%S", "-ModifyDate", jpeg});
  const std::string city = test::RunOutput({"exiftool", "-s3", "-IPTC:City", jpeg});
  const std::string authors = test::RunOutput({"exiftool", "-s3", "-sep", ", ", "-IPTC:By-line", jpeg});
  struct Case {
    const char* Text;
    std::string Expected;
  };
  const Case cases[] = {
      {"<%SlideIndex%>/<%SlidesCount%>", "1/7"},
      {"<%MainImg.Width%>x<%MainImg.Height%>", "40x30"},
      {"<%MainImg.FileNameExt%>", "main.jpg"},
      {"<%MainImg.Exif.Date%> <%MainImg.Exif.Time%>", date + " " + time},
      {"<%MainImg.Exif.Comment%>", "Hi there"},
      {"<%MainImg.IPTC.City%>", city},
      {"<%mainimg.iptc.authorbyline%>", authors},
      {"<%MainImg.IPTC.Headline%>", " "},  // no such dataset: an empty text is one blank
      {"<%Unknown%>", "<%Unknown%>"},
  };
  std::string nodes = "  object Pic:Image\n    ImageName=" + jpeg + "\n    ImageIndex=0\n  end\n";
  for (size_t i = 0; i < std::size(cases); ++i) nodes += TextNode("T" + std::to_string(i), cases[i].Text);
  F.Load(nodes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    TSlmText* text = Get("T" + std::to_string(i));
    ASSERT_EQ(text->ExpandedLines.size(), 1u) << cases[i].Text;
    EXPECT_EQ(WideToUTF8(text->ExpandedLines[0]), cases[i].Expected) << cases[i].Text;
  }
}

TEST_F(Texts, PictureMacrosNeedAPictureObject) {
  F.Load(TextNode("T", "[<%MainImg.IPTC.City%>|<%MainImg.Width%>]"));
  ASSERT_EQ(Get("T")->ExpandedLines.size(), 1u);
  EXPECT_EQ(Get("T")->ExpandedLines[0], u"[|]");
}

TEST_F(Texts, HitsNeedTheInkOfALine) {
  F.Load(TextNode("T", "\"i\\nWWWWWWWW\"", "", 30));
  TSlmText* text = Get("T");
  auto screen = [&](float lx, float ly) {
    const TVec3 p{text->Frame.Origin.X + text->Frame.Axis1.X * lx + text->Frame.Axis2.X * ly,
                  text->Frame.Origin.Y + text->Frame.Axis1.Y * lx + text->Frame.Axis2.Y * ly, 0};
    return TFloatPoint{p.X, p.Y};
  };
  const TFloatPoint o = text->Origin2D;
  const TFloatPoint s = text->Size;
  float x = 0, y = 0;
  // The line rectangles come with the rendered picture, as the drawer asks for it.
  ASSERT_NE(text->Picture->GetBitmap(), nullptr);
  // The lines are stacked a line height apart (a font without a size once gave its line metrics
  // at size 0 and the lines were drawn over each other).
  int32_t index = 0;
  TList* tags = text->Picture->Store()->GetTags();
  ASSERT_TRUE(tags != nullptr && tags->FindClass<TRectListWrapper>(index));
  const TRectList& lines = static_cast<TRectListWrapper*>(tags->GetItem(index))->List();
  ASSERT_EQ(lines.Count, 2);
  EXPECT_GE(lines.Items[1].Top, lines.Items[0].Bottom);
  EXPECT_NEAR(text->TextRect.Bottom - text->TextRect.Top, 2 * text->LineHeight, 1);
  // And the ink lies in the text body.
  const std::vector<uint32_t> pixels = test::PixelsOf(text->Picture);
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < text->Picture->Height(); ++y)
    for (int32_t x = 0; x < text->Picture->Width(); ++x)
      if (pixels[size_t(y) * text->Picture->Width() + x] >> 24) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_GE(top, text->TextRect.Top - 2);
  EXPECT_LE(bottom, text->TextRect.Bottom + 2);
  EXPECT_GT(bottom - top, (text->TextRect.Bottom - text->TextRect.Top) / 2);
  EXPECT_TRUE(text->HitTest(screen(o.X + s.X / 2, o.Y + s.Y * 0.75f), x, y));
  // The corner beside the short first line is inside the content but holds no ink.
  EXPECT_FALSE(text->HitTest(screen(o.X + s.X - 2, o.Y + 2), x, y));
  EXPECT_FALSE(text->HitTest(screen(o.X - 5, o.Y + s.Y / 2), x, y));
}

TEST_F(Texts, InTheEditorTheOldPictureStaysUntilTheNewOneArrives) {
  test::TPumpApplication* app = test::PumpApplication();
  F.Host->StartAsyncProducer();
  F.Load(TextNode("T", "One"));
  TSlmText* text = Get("T");
  TImage* first = text->Picture;
  ASSERT_NE(first, nullptr);  // the first picture is made at once
  text->SetLine(0, u"Two words");
  F.Update(0);
  EXPECT_EQ(text->Picture, first);  // still the old text while the new one is made
  ASSERT_TRUE(app->PumpUntil([&] { return text->Picture != first; }));
  std::u16string expected;
  TTextParams params = text->TextParams;
  BuildTextPictureName(MarkTextCase({u"Two words"}), params, expected);
  EXPECT_EQ(text->Picture->Name(), expected);
  EXPECT_EQ(text->ContentChanged, 1);
  EXPECT_NE(text->ShadowObject, nullptr);  // the shadow came with it
}

}  // namespace
}  // namespace slm
