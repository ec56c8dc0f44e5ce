/*
 * Checks the text parsers and tree helpers used for templates. The first tests go from text to
 * values and, for names, bar lists and aspect values, back again. The others load a small document
 * and resolve paths in it, walk or move its objects, and convert key point times between origins.
 * Failure is reported as false, null or a fixed fallback value, and the tests pin down which one.
 */
#include "document/tree/kvTemplateIniUtils.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using test::IniText;
using test::LoadIniText;

TEST(TemplateNames, EscapeAndDecodeBack) {
  struct Case {
    const char16_t* Name;
    const char16_t* Stored;
  };
  // A space is stored as an underscore, so a real underscore needs the escape itself: & and four
  // hexadecimal digits, here &005F. The closing bracket and the accented letter stay as they are.
  const Case cases[] = {{u"A;B C_D", u"A&003BB_C&005FD"}, {u"x=", u"x&003D"}, {u"\u00e9[1]", u"\u00e9&005B1]"},
                        {u"a\tb&", u"a&0009b&0026"}};
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeTemplateName(c.Name), c.Stored) << WideToUTF8(c.Name);
    EXPECT_EQ(DecodeTemplateName(c.Stored), c.Name) << WideToUTF8(c.Stored);
  }
  EXPECT_EQ(DecodeTemplateName(u"&00"), std::u16string(1, u'\0'));  // missing digits count as 0
  EXPECT_EQ(DecodeTemplateName(u"&00zz"), std::u16string(1, u'\0'));
}

TEST(TemplateTexts, SmallParsersFollowTheirExamples) {
  int32_t index = -1, sub = -1;
  EXPECT_TRUE(ParseReference(u"%reference%12", index, sub));
  EXPECT_EQ(index, 12);
  // Without a second number sub is set to 0, which replaces the -1 from before.
  EXPECT_EQ(sub, 0);
  EXPECT_TRUE(ParseReference(u"%REFERENCE%3,4", index, sub));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(sub, 4);
  EXPECT_FALSE(ParseReference(u"%reference%x", index, sub));
  EXPECT_FALSE(ParseReference(u"%ref%1", index, sub));
  double ratio = 0;
  EXPECT_TRUE(ParseRatio(u"16:9", ratio));
  EXPECT_EQ(ratio, 1.7777777777777777);
  for (const char16_t* bad : {u"4:0", u"x:3", u"16"}) {
    EXPECT_FALSE(ParseRatio(bad, ratio)) << WideToUTF8(bad);
    // A text that cannot be used, including one with a zero divisor, still sets the ratio, to 4:3.
    EXPECT_EQ(ratio, 4.0 / 3.0);
  }
  // Only a run of exactly two marks is replaced; one or three stay as they are.
  EXPECT_EQ(ReplaceDoubleMark(u"x ## y", u"7"), u"x 7 y");
  EXPECT_EQ(ReplaceDoubleMark(u"x # y", u"7"), u"x # y");
  EXPECT_EQ(ReplaceDoubleMark(u"x ### y", u"7"), u"x ### y");
  std::vector<std::u16string> parts;
  EXPECT_EQ(SplitColonPath(u"ab:c", parts, 9), 2);
  EXPECT_EQ(parts, (std::vector<std::u16string>{u"ab", u"c"}));
  // A colon at the end opens no further empty part.
  EXPECT_EQ(SplitColonPath(u"ab:", parts, 9), 1);
  // The last argument is the highest index that is stored, not a count: with 0 one part is kept,
  // while the result still counts all three.
  EXPECT_EQ(SplitColonPath(u"a:b:c", parts, 0), 3);
  EXPECT_EQ(parts.size(), 1u);
  EXPECT_EQ(SplitTrimmedList(u" a , \tb", parts, 9), 2);
  // Blanks are dropped in front of a part only, so the one after a stays.
  EXPECT_EQ(parts, (std::vector<std::u16string>{u"a ", u"b"}));
  EXPECT_EQ(SplitTrimmedList(u"", parts, 9), 1);
  SplitAtBars(u"a||b", parts);
  // Empty parts are kept, otherwise joining could not give back the same text.
  EXPECT_EQ(parts, (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_EQ(JoinWithBars(parts), u"a||b");
  EXPECT_EQ(TrimBlanks(u" \t x y \r\n"), u"x y");
  EXPECT_TRUE(IsPlainName(u"name"));
  for (const char16_t* bad : {u"", u"\\x", u"a:b"}) EXPECT_FALSE(IsPlainName(bad)) << WideToUTF8(bad);
}

TEST(KeyPointTimes, OriginsConvertBothWays) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(
      "[S]\r\nobject Container:Root\r\n  object a:Image\r\n"
      "    object k1:KeyPoint\r\n      Origin=NextEffectBegin\r\n      Time=500\r\n    end\r\n"
      "    object k2:KeyPoint\r\n      Origin=SlideEnd\r\n    end\r\n"
      "    object k3:KeyPoint\r\n      Origin=PrevEffectEnd\r\n      Time=0\r\n    end\r\n"
      "    object k4:KeyPoint\r\n      Time=300\r\n    end\r\n  end\r\nend\r\n"));
  TIniSection* slide = ini->FindSection(u"S");
  TIniObject* image = FindObjectByPath(slide, u"Container:a");
  ASSERT_NE(image, nullptr);
  // The three numbers are the end of the previous effect, the begin of the next one and its
  // length. So 500 after NextEffectBegin is 4000 + 500 = 4500.
  EXPECT_EQ(GetKeyPointTime(image->FindObject(u"k1"), 1000, 4000, 1500), 4500);
  KeyPointsToSlideBegin(slide, 1000, 4000, 1500);
  struct Case {
    const char16_t* Key;
    const char16_t* Origin;
    const char16_t* Time;
  };
  // SlideEnd lies at 4000 + 1500 = 5500 and PrevEffectEnd at 1000. k4 has no origin and counts
  // from the slide's begin already.
  const Case begin[] = {{u"k1", u"SlideBegin", u"4500"}, {u"k2", u"SlideBegin", u"5500"},
                        {u"k3", u"SlideBegin", u"1000"}, {u"k4", u"SlideBegin", u"300"}};
  for (const Case& c : begin) {
    EXPECT_EQ(ReadString(image->FindObject(c.Key), u"Origin", u""), c.Origin) << WideToUTF8(c.Key);
    EXPECT_EQ(ReadString(image->FindObject(c.Key), u"Time", u""), c.Time) << WideToUTF8(c.Key);
  }
  KeyPointsToOrigins(slide, 1000, 4000, 1500);
  // On the way back only a time that falls exactly on the slide's end or the previous effect's end
  // gets that origin again. k1 at 4500 falls on neither and keeps SlideBegin, so the times survive
  // the round trip but not every origin.
  const Case back[] = {{u"k1", u"SlideBegin", u"4500"}, {u"k2", u"SlideEnd", u"0"},
                       {u"k3", u"PrevEffectEnd", u"0"}, {u"k4", u"SlideBegin", u"300"}};
  for (const Case& c : back) {
    EXPECT_EQ(ReadString(image->FindObject(c.Key), u"Origin", u""), c.Origin) << WideToUTF8(c.Key);
    EXPECT_EQ(ReadString(image->FindObject(c.Key), u"Time", u""), c.Time) << WideToUTF8(c.Key);
  }
}

TEST(ObjectPaths, ResolveObjectsAndKeys) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText(
      "[S]\r\nobject Image1:Image\r\n  object Text1:Text\r\n    FontName=Arial\r\n  end\r\nend\r\n"
      "object Box:Box\r\nend\r\nobject Box2:Box\r\nend\r\n\r\n[T]\r\n"));
  TIniSection* s = ini->FindSection(u"S");
  EXPECT_EQ(GetValue(ResolveObjectPath(s, u"Image1:Text1:FontName", false)), u"Arial");
  EXPECT_EQ(ResolveObjectPath(s, u"image1", false), s->FindObject(u"Image1"));
  EXPECT_EQ(ResolveObjectPath(s, u"Image1:Text1:Size", false), nullptr);
  // With true the missing last step is created instead of giving null.
  EXPECT_NE(ResolveObjectPath(s, u"Image1:Text1:Size", true), nullptr);
  EXPECT_EQ(FindObjectByPath(s, u"Image1:Text1:FontName"), nullptr);  // a key, no object
  EXPECT_EQ(FindNextObjectOfClass(s, u"box", nullptr), s->FindObject(u"Box"));
  EXPECT_EQ(FindNextObjectOfClass(s, u"box", s->FindObject(u"Box")), s->FindObject(u"Box2"));
  std::vector<std::u16string> order;
  // Children are offered before their parent, so the walk meets Text1 first; the result tells
  // whether the callback stopped it.
  bool stopped = ForEachObject(s, [&](TIniObject* o, bool& stop) {
    order.push_back(o->GetName());
    stop = o->GetName() == u"Text1";
  });
  EXPECT_TRUE(stopped);
  EXPECT_EQ(order, std::vector<std::u16string>{u"Text1"});  // the parent of the stopper is not offered
  order.clear();
  ForEachObjectOfClass(s, u"Image", [&](TIniObject* o, bool& stop) {
    order.push_back(o->GetName());
    stop = true;
  });
  EXPECT_EQ(order, std::vector<std::u16string>{u"Image1"});
  MoveObjects(s, ini->FindSection(u"T"));
  EXPECT_EQ(IniText(ini.Get()).substr(0, 6), "[S]\r\n\r");
  // Three and not four: Text1 moves along inside Image1.
  EXPECT_EQ(GetCount(ini->FindSection(u"T")->Objects()), 3);
}

TEST(SlideSpans, ComeFromTheSyncPositions) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText("[Times]\r\nopt_synchpos1=4000\r\nopt_synchpos2=3000\r\n"));
  TIniSection* times = ini->FindSection(u"Times");
  EXPECT_EQ(GetSlideSpan(times, 1), 4000);
  // The second position lies before the first, 3000 - 4000, and a negative span counts as 0.
  EXPECT_EQ(GetSlideSpan(times, 2), 0);
  EXPECT_EQ(ReadSyncPos(times, 9), 0);
}

TEST(AspectParams, WriteAndReadBack) {
  TRef<TIniFile> ini = TRef<TIniFile>::Adopt(LoadIniText("[S]\r\nobject a:Image\r\nend\r\n"));
  TIniObject* image = ini->FindSection(u"S")->FindObject(u"a");
  double ratio = 0, fraction = 0, pair[2] = {0, 0};
  EXPECT_FALSE(ReadAspectParams(image, ratio, fraction, pair));
  const double written[2] = {0.25, 0.125};
  WriteAspectParams(image, written, 1.5, 0.5);
  // The ratio is stored as it is, the other three values as percentages: 0.5, 0.25 and 0.125
  // become 50, 25 and 12.5. Reading divides them by 100 again.
  EXPECT_EQ(ReadString(image, u"AspectParams", u""), u"1.5,50,25,12.5");
  ASSERT_TRUE(ReadAspectParams(image, ratio, fraction, pair));
  EXPECT_EQ(ratio, 1.5);
  EXPECT_EQ(fraction, 0.5);
  EXPECT_EQ(pair[1], 0.125);
}

}  // namespace
}  // namespace slm
