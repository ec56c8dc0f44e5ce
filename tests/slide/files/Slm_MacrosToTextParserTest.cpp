/*
 * Checks how the text parser replaces macros in a text, with a callback standing for the slide
 * show. The parser hands each known macro to the callback and, for the file name macros, cuts the
 * wanted part out of the one full path it gets back. A table feeds the callback and a list records
 * its questions, so both the text and the requests can be checked.
 */
#include "slide/files/Slm_MacrosToTextParser.h"

#include <gtest/gtest.h>

#include <map>

#include "support/TextTestSupport.h"

namespace slm {
namespace {

// Answers from a table and records what was asked.
struct TAnswers {
  std::map<std::u16string, std::u16string> Values;
  std::vector<std::u16string> Asked;
  TRef<TMTParser> Parser() {
    // The callback captures this, so the TAnswers object must outlive the parser made here.
    return MakeRef<TMTParser>([this](TMTParser*, const std::u16string& macro, std::u16string& value) {
      Asked.push_back(macro);
      // This lookup minds letter case, yet <%slideindex%> finds its value: the parser asks with
      // its own spelling of the macro, not with the one in the text.
      auto it = Values.find(macro);
      if (it == Values.end()) return false;
      value = it->second;
      return true;
    });
  }
};

TEST(TextMacros, ExpandsEveryKindOfMacro) {
  TAnswers answers;
  answers.Values = {{u"<%SlideIndex%>", u"3"},
                    {u"<%SlidesCount%>", u"12"},
                    {u"<%MainImg.PathNameExt%>", u"D:\\Photos\\Trip\\img01.jpg"},
                    {u"<%MainImg.Exif.Date%>", u"2021:03:04 05:06:07"},
                    {u"<%MainImg.Exif.Time%>", u"2021:03:04 05:06:07"},
                    {u"<%MainImg.IPTC.City%>", u""}};
  auto parser = answers.Parser();
  struct Case {
    const char16_t* Text;
    const char16_t* Expected;
  };
  // An empty result comes out as one space, both for an empty text and for a macro whose value is
  // empty. Unknown or unclosed macros stay as written.
  const Case cases[] = {
      {u"Slide <%slideindex%> of <%SLIDESCOUNT%>", u"Slide 3 of 12"},
      {u"<%MainImg.FileName%>", u"img01"},
      {u"<%MainImg.FileNameExt%>", u"img01.jpg"},
      {u"<%MainImg.FolderPath%>", u"D:\\Photos\\Trip\\"},
      {u"<%MainImg.FolderName%>", u"Trip"},
      {u"<%MainImg.PathName%>", u"D:\\Photos\\Trip\\img01"},
      {u"<%MainImg.Exif.Date%> at <%MainImg.Exif.Time%>", u"2021:03:04 at 05:06:07"},
      {u"<%MainImg.IPTC.City%>", u" "},
      {u"<%Unknown%> <%SlideIndex", u"<%Unknown%> <%SlideIndex"},
      {u"", u" "},
  };
  for (const Case& c : cases) {
    std::u16string result;
    parser->Expand(c.Text, result);
    EXPECT_EQ(result, c.Expected) << test::U8(c.Text);
  }
}

TEST(TextMacros, ValuesAreInsertedOnceAndAskedPerOccurrence) {
  TAnswers answers;
  // The value contains its own macro: expanding inserted text again would never end.
  answers.Values = {{u"<%SlideIndex%>", u"<%SlideIndex%>!"}};
  auto parser = answers.Parser();
  std::u16string result;
  parser->Expand(u"<%SlideIndex%>-<%SlideIndex%>", result);
  EXPECT_EQ(result, u"<%SlideIndex%>!-<%SlideIndex%>!");
  EXPECT_EQ(std::count(answers.Asked.begin(), answers.Asked.end(), u"<%SlideIndex%>"), 2);
}

TEST(TextMacros, FolderNameNeedsTwoSeparators) {
  TAnswers answers;
  answers.Values = {{u"<%MainImg.PathNameExt%>", u"img.jpg"}};
  auto parser = answers.Parser();
  std::u16string result;
  parser->Expand(u"[<%MainImg.FolderName%>][<%MainImg.FolderPath%>][<%MainImg.PathName%>]", result);
  EXPECT_EQ(result, u"[][][img]");
}

}  // namespace
}  // namespace slm
