/*
 * Checks the text comment of a slide: finding it in the slide's object tree, writing it and
 * drawing its preview. A comment is a text object marked with IsComment, and its place and scale
 * live in its first keyframe. WriteTextComment creates the object on the first call and updates
 * the same one later, so the writing test is a chain in which each step builds on the keyframe
 * left by the one before. Scales are compared with heights measured here through the same font
 * services, which must be installed first.
 */
#include "document/timing/SlmTextComments2.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

// Puts the objects inside the slide's root container. The caller adopts the returned document, and
// the nodes found in it are usable as long as that reference lives.
TIniFile* CommentDocument(const std::string& objects) {
  return test::LoadIniText("[Slide1]\r\nobject Container:Root\r\n" + objects + "end\r\n\r\n");
}

TIniObject* SlideRoot(TIniFile* document) { return document->FindSection(u"Slide1")->FirstObject(); }

// The measured height of the lines at scale 1 (bold, struck-out Arial), and of one line.
double MeasuredLines(const std::vector<std::u16string>& lines, double* oneLine = nullptr) {
  TFontParams font;
  font.Name = u"Arial";
  // Bold and struck out, the same bits the writing test puts in FontStyle; with another style the
  // measured heights would not match the written scale.
  font.Style = 1 | 8;
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, lines));
  if (oneLine != nullptr) *oneLine = TSimpleVectorText::GetLineHeight(text.Get(), 1);
  return MeasureVectorText(text.Get(), 0, 1).Y;
}

TEST(TextComments, OnlyMarkedTextsOutsideKeyframesAreComments) {
  // Neither text counts: the outer one is marked 0, and the marked one sits inside a keyframe.
  TRef<TIniFile> inKey = TRef<TIniFile>::Adopt(CommentDocument(
      "  object t:Text\r\n    IsComment=0\r\n    object KeyPoint1:KeyPoint\r\n"
      "      object k:Text\r\n        IsComment=1\r\n      end\r\n    end\r\n  end\r\n"));
  EXPECT_EQ(FindTextComment(SlideRoot(inKey.Get())), nullptr);
  EXPECT_EQ(FindTextComment(nullptr), nullptr);
  // Filled beforehand to show that reading empties the list even when the slide has no comment.
  std::vector<std::u16string> lines{u"stale"};
  ReadTextCommentLines(SlideRoot(inKey.Get()), &lines);
  EXPECT_TRUE(lines.empty());

  // A comment may sit deeper in the tree, here inside a picture. Its stored text holds a backslash
  // and an n, which reading turns into a line break, and the inner quotes survive.
  TRef<TIniFile> nested = TRef<TIniFile>::Adopt(CommentDocument(
      "  object box:Image\r\n    object c:Text\r\n      IsComment=1\r\n"
      "      Text=\"first\\nsecond \"quoted\"\"\r\n    end\r\n  end\r\n"));
  TIniObject* found = FindTextComment(SlideRoot(nested.Get()));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetName(), u"c");
  ReadTextCommentLines(SlideRoot(nested.Get()), &lines);
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"first", u"second \"quoted\""}));
}

TEST(TextComments, WritingMakesTheCommentOnceAndPlacesIt) {
  test::InstallTextServices();
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(CommentDocument(""));
  TIniObject* root = SlideRoot(document.Get());
  TTextCommentParams params;
  params.FontStyle = 1 | 8;
  params.Alignment = 2;
  // The members come out in reverse order, as "30,20,10" in the stored key.
  params.TextColor = TRgbColor{10, 20, 30};
  params.Lines = {u"One line", u"and \"two\""};
  // Place 2 is one of the right-hand corners, 3 the margin in percent and 4 the height of a line
  // in percent. The margin gives 100 - 3 = 97 for Position, while CenterPos stays at the full 100
  // so that the block's own corner lands on that point.
  WriteTextComment(root, params, u"Comment", 2, 3, 4, false, false);
  TIniObject* comment = FindTextComment(root);
  ASSERT_NE(comment, nullptr);
  const std::u16string guid = ReadString(comment, u"GUID", u"");
  // 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(guid.size(), 38u);
  test::ExpectKeyValues(comment, {{u"FitMode", u"Cover"}, {u"PosMode", u"Percent"}, {u"TextAlign", u"Right"},
                                  {u"TextColor", u"30,20,10"}, {u"FontStyle", u"Bold,StrikeOut"},
                                  {u"ShadowEnable", u"0"}, {u"DeltaTime1", u"0"}});
  TIniObject* key = comment->FirstObject();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetName(), u"KeyPoint1");
  EXPECT_EQ(ReadString(key, u"Position", u""), u"97,-97");
  EXPECT_EQ(ReadString(key, u"CenterPos", u""), u"100,-100");
  // The block's height in percent: 4 % per line height, over the measured height of the lines.
  double oneLine = 0;
  const double measured = MeasuredLines(params.Lines, &oneLine);
  ASSERT_GT(oneLine, 0);
  const double twoLines = ReadFloat(key->FindKey(u"ScaleY"), 0);
  // If the block measured exactly twice one line, this would be 8.
  EXPECT_NEAR(twoLines, 4 * measured / oneLine, 1e-9);
  EXPECT_EQ(ReadString(key, u"ScaleX", u""), ReadString(key, u"ScaleY", u""));
  std::vector<std::u16string> lines;
  ReadTextCommentLines(root, &lines);
  EXPECT_EQ(lines, params.Lines);

  // Writing again keeps the object and its GUID; new text without style keeps each line's size.
  params.Lines.push_back(u"three");
  // Place 7 would be "-97,0", yet Position stays "97,-97": with both flags false an existing
  // comment keeps its place.
  WriteTextComment(root, params, u"Other", 7, 3, 4, false, false);
  EXPECT_EQ(FindTextComment(root), comment);
  EXPECT_EQ(ReadString(comment, u"GUID", u""), guid);
  EXPECT_EQ(ReadString(key, u"Position", u""), u"97,-97");
  // The scale grows in proportion to the measured height, so three lines take more room and none
  // of them shrinks.
  EXPECT_NEAR(ReadFloat(key->FindKey(u"ScaleY"), 0), twoLines * MeasuredLines(params.Lines) / measured, 1e-6);
  EXPECT_GT(MeasuredLines(params.Lines), measured);
  ReadTextCommentLines(root, &lines);
  EXPECT_EQ(lines.size(), 3u);

  // Positions of the table, any other index centred; kept text stays.
  struct Place {
    int32_t Index;
    const char16_t* Position;
    const char16_t* Center;
  };
  // Index -1 lies outside the table and gets the same centre as 8. A side that is centred has
  // neither margin nor anchor, hence the zeros.
  const Place places[] = {{0, u"-97,-97", u"-100,-100"}, {4, u"97,97", u"100,100"}, {5, u"0,97", u"0,100"},
                          {7, u"-97,0", u"-100,0"},      {8, u"0,0", u"0,0"},       {-1, u"0,0", u"0,0"}};
  params.Lines = {u"ignored"};
  for (const Place& p : places) {
    // With both flags true the place is applied and the text is kept, the reverse of the call
    // above, so the three lines outlive "ignored".
    WriteTextComment(root, params, u"Comment", p.Index, 3, 4, true, true);
    EXPECT_EQ(ReadString(key, u"Position", u""), p.Position) << p.Index;
    EXPECT_EQ(ReadString(key, u"CenterPos", u""), p.Center) << p.Index;
  }
  ReadTextCommentLines(root, &lines);
  EXPECT_EQ(lines.size(), 3u);
}

TEST(TextComments, ThePreviewDrawsTextOnlyWhenThereIsSome) {
  test::InstallTextServices();
  auto picture = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(160, 90, FormatR8G8B8));
  // Counts pixels with strong green. The text is pure green, the middle member, so the order of
  // red and blue does not matter.
  auto lit = [&] {
    int32_t count = 0;
    for (int32_t y = 0; y < picture->Height(); ++y)
      for (int32_t x = 0; x < picture->Width(); ++x) count += picture->Row24(y)[x].G > 128 ? 1 : 0;
    return count;
  };
  TTextCommentParams params;
  params.TextColor = TRgbColor{0, 255, 0};
  // Two lines without characters: the list is not empty, but there is nothing to draw.
  params.Lines = {u"", u""};
  RenderTextComment(params, TPoint{160, 90}, picture.Get(), 30);
  EXPECT_EQ(lit(), 0);
  params.Lines = {u"Hello"};
  params.ShadowEnabled = 1;
  params.ShadowSize = 10;
  params.ShadowOpacity = 100;
  params.ShadowDistance = 20;
  params.ShadowAngle = 45;
  RenderTextComment(params, TPoint{160, 90}, picture.Get(), 30);
  EXPECT_GT(lit(), 20);

  struct Case {
    double Radius, Distance, Angle;
    TPoint Offset;
  };
  // The angle is in radians, and the radius takes a margin off both coordinates: 3 for a radius of
  // 1, 1 for 0.4. At a right angle a distance of 10 is (0, 10), less 3 gives (-3, 7).
  const Case cases[] = {{0, 10, 0, {10, 0}}, {1, 10, 3.141592653589793 / 2, {-3, 7}}, {0.4, 0, 0, {-1, -1}}};
  for (const Case& c : cases) {
    const TPoint offset = TextShadowOffset(c.Radius, c.Distance, c.Angle);
    EXPECT_EQ(offset.X, c.Offset.X) << c.Radius;
    EXPECT_EQ(offset.Y, c.Offset.Y) << c.Radius;
  }
}

}  // namespace
}  // namespace slm
