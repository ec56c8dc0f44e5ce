// Text images against committed reference pictures: vector text through the producer in the three
// metric-compatible faces, at several sizes and styles, with a right-to-left run, and the quick
// text image of the font service. References live in tests/toolkit/data/text_<case>.png; run with
// SLM_UPDATE_TEXT_REFERENCES=1 to rewrite them (then look at them before committing).
#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"
#include "toolkit/PictureTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/text/PlatformText.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvFontUtils.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/text/kvTextProducer2.h"
#include "imaging/codecs/kvZStreams.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Pixels whose largest channel difference (alpha included) exceeds kChannelTolerance count as
// different; up to 1% of the pixels (and at least 3) may differ. That absorbs outlines moved by a
// tenth of a pixel (FreeType and rounding differences) and rejects a move of a fifth; a wrong
// glyph, style, baseline or order changes far more.
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.01;
constexpr int kDifferingMinimum = 3;

using test::Compare;
using test::Comparison;
using test::Picture;
using test::PictureOf;
using test::ReadPng;
using test::WritePng;

inline Comparison Compare(const Picture& actual, const Picture& expected) {
  return test::Compare(actual, expected, kChannelTolerance, kDifferingShare, kDifferingMinimum);
}

// --- the cases -----------------------------------------------------------------------------------

constexpr TRgbColor kBlack{0, 0, 0};
constexpr TRgbColor kWhite{255, 255, 255};

struct TextCase {
  const char* Name;
  bool Quick;  // the font service's RenderText instead of the vector producer
  const char16_t* Face;
  float Size;     // points
  uint8_t Style;  // font style bits; underline and strikeout go to ProduceEx for vector text
  std::vector<std::u16string> Lines;
  double Scale = 1;
  uint8_t Alignment = 0;
  TArgbColor Ink = 0xFF000000;
  TArgbColor Paper = 0xFFFFFFFF;  // 0x00 + ink colour keeps the coverage in the alpha channel
};

const TextCase kCases[] = {
    {"sans_12", false, u"Arial", 12, 0, {u"Hamburgefonstiv 0123456789"}},
    {"sans_24_two_lines", false, u"Arial", 24, 0, {u"Wavy fjord", u"AVATAR Ty."}, 1, 1},
    {"sans_bold_italic", false, u"Arial", 16, kFontBold | kFontItalic, {u"Bold italic Qg"}},
    {"serif_16", false, u"Times New Roman", 16, 0, {u"Typography & Quills"}},
    {"serif_italic_scaled", false, u"Times New Roman", 12, kFontItalic, {u"Italic fjord"}, 1.5},
    {"serif_bold_colour", false, u"Times New Roman", 14, kFontBold, {u"Bold serif"}, 1, 0, 0xFF1F3F9F,
     0xFFFFF0C0},
    {"mono_14_alpha", false, u"Courier New", 14, 0, {u"mono{i,l,1}=[0O]"}, 1, 0, 0xFF000000, 0x00000000},
    {"sans_underline", false, u"Arial", 16, kFontUnderline, {u"Underlined gjpqy"}},
    {"serif_strikeout", false, u"Times New Roman", 16, kFontStrikeOut, {u"Struck out text"}},
    {"sans_hebrew", false, u"Arial", 16, 0, {u"Latin \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD end."}},
    {"quick_sans_12", true, u"Arial", 12, 0, {u"Quick text image"}},
    {"quick_serif_underline", true, u"Times New Roman", 14, kFontUnderline, {u"Quick underline"}},
};

Picture Render(const TextCase& c) {
  const uint8_t faceStyle = c.Quick ? c.Style : c.Style & (kFontBold | kFontItalic);
  const TFontParams font = MakeFontParams(c.Face, faceStyle, !c.Quick, c.Size, kBlack, kWhite);
  TImage* image = nullptr;
  if (c.Quick) {
    TPoint offset;
    image = RenderTextImage(font, c.Lines.front(), 1, static_cast<int32_t>(c.Lines.front().size()), offset);
  } else {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, c.Lines));
    auto producer = MakeRef<TTextProducer>();
    producer->SetText(text.Get(), false);
    producer->Alignment = c.Alignment;
    image = producer->ProduceEx(c.Ink, c.Paper, c.Scale, (c.Style & kFontUnderline) != 0,
                                (c.Style & kFontStrikeOut) != 0, TFloatPoint{}, u"");
  }
  Picture picture;
  if (image != nullptr) {
    picture = PictureOf(image);
    image->Free();
  }
  return picture;
}

fs::path TextReferencePath(const TextCase& c) {
  return test::ReferencePicturePath(std::string("text_") + c.Name + ".png");
}

fs::path TextActualPath(const TextCase& c) {
  return test::ActualPicturePath("text-image-actual", std::string("text_") + c.Name + ".png");
}

class TextImage : public ::testing::TestWithParam<TextCase> {
 protected:
  void SetUp() override {
    // The references were drawn with the Liberation faces: any other face differs by design.
    const std::pair<const char16_t*, const char16_t*> faces[] = {
        {u"Arial", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"}};
    bool liberation = true;
    for (const auto& [asked, expected] : faces) liberation = liberation && platform::PlatformMatchFont(asked, 0).Family == expected;
    SLM_REQUIRE(liberation, "the metric-compatible Liberation faces are not what fontconfig picks");
    InstallToolkitTextServices();
    FontCache()->Clear();
  }
  void TearDown() override { FontCache()->Clear(); }
};

TEST_P(TextImage, MatchesTheReference) {
  const TextCase& c = GetParam();
  const Picture actual = Render(c);
  ASSERT_GT(actual.Width, 0);
  ASSERT_GT(actual.Height, 0);
  ASSERT_EQ(actual.Pixels.size(), static_cast<size_t>(actual.Width) * actual.Height);

  const char* update = std::getenv("SLM_UPDATE_TEXT_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    WritePng(TextReferencePath(c), actual);
    Picture back;
    ASSERT_TRUE(ReadPng(TextReferencePath(c), back));
    EXPECT_EQ(back.Pixels, actual.Pixels) << "the written reference does not read back";
    return;
  }

  Picture expected;
  const bool found = ReadPng(TextReferencePath(c), expected);
  const Comparison result = Compare(actual, expected);
  if (!result.Within()) WritePng(TextActualPath(c), actual);
  EXPECT_TRUE(found) << "no reference " << TextReferencePath(c);
  EXPECT_TRUE(result.Within()) << "size " << actual.Width << "x" << actual.Height << " (reference " << expected.Width
                               << "x" << expected.Height << "), " << result.Differing << " pixels differ by more than "
                               << kChannelTolerance << " (worst " << result.Worst << "); actual image written to "
                               << TextActualPath(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextImage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Name); });

// The comparison itself: our PNG round trip is exact, and the same text one pixel lower (a moved
// baseline) is far outside the tolerance.
TEST_F(TextImage, RoundTripIsExactAndAMovedBaselineFails) {
  const Picture picture = Render(kCases[0]);
  ASSERT_GT(picture.Height, 2);
  const fs::path path = fs::temp_directory_path() / ("slm_text_image_" + std::to_string(::getpid()) + ".png");
  WritePng(path, picture);
  Picture back;
  ASSERT_TRUE(ReadPng(path, back));
  fs::remove(path);
  EXPECT_EQ(back.Width, picture.Width);
  EXPECT_EQ(back.Height, picture.Height);
  EXPECT_EQ(back.Pixels, picture.Pixels);

  Picture lower = picture;
  std::copy(picture.Pixels.begin(), picture.Pixels.end() - picture.Width, lower.Pixels.begin() + picture.Width);
  std::fill(lower.Pixels.begin(), lower.Pixels.begin() + picture.Width, 0xFFFFFFFFu);
  EXPECT_TRUE(Compare(picture, picture).Within());
  EXPECT_FALSE(Compare(lower, picture).Within());
}

}  // namespace
}  // namespace slm
