// The template text extractor: directives built from a template, values found in texts (lists
// with numbered names, case-sensitive matching), the errors of bad templates, and ExtractValues
// with the program's own "TEMPLATE_4" on replies shaped like the video service's.
#include "publish/upload/TemplateParser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

using TValues = std::vector<std::pair<std::string, std::string>>;

TValues ValuesOf(const std::string& templateText, const std::string& text) {
  TValues values;
  TParser parser(templateText);
  parser.Parse(text, [&](const std::string& name, const std::string& value) { values.emplace_back(name, value); });
  return values;
}

TRef<TMemoryStream> StreamOf(const std::string& text) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  stream->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
                static_cast<int32_t>(text.size()));
  return stream;
}

TEST(TemplateParser, FindsTheValuesBetweenTheFixedTexts) {
  const std::string list = "<*TEXT=<ul>*><*LIST=<ul>*><*TEXT=<li>*><*VALUE=v*><*TEXT=</li>*><*/LIST=</ul>*>";
  struct Case {
    const char* What;
    std::string Template;
    std::string Text;
    TValues Expected;
  };
  const Case cases[] = {
      {"no directives", "just words\n# and a heading", "<id>1</id>", {}},
      {"one value", "#heading\n<*TEXT=<id>*>\n<*VALUE=id*>\n<*TEXT=</id>*>", "a<id>42</id><id>7</id>", {{"id", "42"}}},
      {"no opening text", "<*TEXT=<id>*><*VALUE=id*><*TEXT=</id>*>", "<entry/>", {}},
      {"no closing text", "<*TEXT=<id>*><*VALUE=id*><*TEXT=</id>*>", "<id>42", {}},
      {"capitals do not match", "<*TEXT=<id>*><*VALUE=id*><*TEXT=</id>*>", "<ID>42</ID>", {}},
      {"a value runs to the end without a closing text", "<*TEXT=key=*><*VALUE=k*>", "x key=abc", {{"k", "abc"}}},
      {"two values in a row of texts", "<*TEXT=a=*><*VALUE=a*><*TEXT=;*><*TEXT=b=*><*VALUE=b*><*TEXT=;*>", "a=1;b=2;",
       {{"a", "1"}, {"b", "2"}}},
      // The list's start marker is the opening <ul> itself: the first text skips to it, the list
      // finds it again only when the list starts after it.
      {"three blocks before the end marker", "<*LIST=<ul>*><*TEXT=<li>*><*VALUE=v*><*TEXT=</li>*><*/LIST=</ul>*>",
       "<ul><li>a</li><li>b</li><li>c</li></ul><li>d</li>", {{"v0", "a"}, {"v1", "b"}, {"v2", "c"}}},
      {"a list whose start marker is missing", list, "<ol><li>a</li></ol>", {}},
      {"an empty end marker runs to the end", "<*LIST=[*><*TEXT=(*><*VALUE=x*><*TEXT=)*><*/LIST=*>", "[(1)(2)", {{"x0", "1"}, {"x1", "2"}}},
      {"comments are dropped", "<*#note*><*TEXT=<id>*><*#another*><*VALUE=id*><*TEXT=</id>*>", "<id>9</id>", {{"id", "9"}}},
      {"an opening inside a directive is text", "<*TEXT=<<*x*><*VALUE=v*><*TEXT=>*>", "<<*x1>", {{"v", "1"}}},
      {"an unclosed directive is dropped", "<*TEXT=<id>*><*VALUE=id*><*TEXT=</id>*><*TEXT=never", "<id>5</id>", {{"id", "5"}}},
      // A value after a list starts after the list's start marker.
      {"a block that matches nothing ends", "<*LIST=[*><*/LIST=]*><*VALUE=rest*>", "[]tail", {{"rest", "]tail"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ValuesOf(c.Template, c.Text), c.Expected) << c.What;
}

TEST(TemplateParser, BadTemplatesRaiseTheirErrors) {
  struct Case {
    const char* What;
    const char* Template;
    const char* Message;
  };
  const Case cases[] = {
      {"a directive of no kind", "<*WORD=x*>", "неправильный тип"},
      {"a text without its text", "<*TEXT=*>", "не задан текст"},
      {"a value without its name", "<*VALUE=*>", "не задан текст"},
      {"a list without its end", "<*LIST=a*><*TEXT=b*>", "Не найден \"/LIST\""},
  };
  for (const Case& c : cases) {
    try {
      TParser parser{std::string(c.Template)};
      ADD_FAILURE() << c.What << ": built";
    } catch (const EParserError& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.What;
    }
  }
  // An empty end marker is allowed; a list within a list takes its end, so the outer one ends
  // without its own when it runs.
  EXPECT_NO_THROW(TParser{std::string("<*LIST=a*><*/LIST=*>")});
  TParser nested{std::string("<*LIST=(*><*LIST=[*><*TEXT=x*><*/LIST=]*><*TEXT=y*>")};
  try {
    nested.Parse(std::string("(["), [](const std::string&, const std::string&) {});
    ADD_FAILURE() << "the nested list ran";
  } catch (const EParserError& e) {
    EXPECT_STREQ(e.what(), "Последний итем должен быть \"/LIST\"");
  }
}

TEST(TemplateParser, ExtractValuesReadsTheVideoIdentifierWithTheProgramsTemplate) {
  struct Case {
    const char* What;
    std::string Reply;
    std::u16string Id;
  };
  const Case cases[] = {
      {"an upload reply",
       "<?xml version='1.0'?><entry xmlns='http://www.w3.org/2005/Atom'><id>tag:service,2008:video:Ab_1-x</id>"
       "<title>t</title><link><id>other</id></link></entry>",
       u"tag:service,2008:video:Ab_1-x"},
      {"a refusal without an id", "<errors><error><code>TooLong</code></error></errors>", u""},
      {"an empty body", "", u""},
  };
  for (const Case& c : cases) {
    TRef<TMemoryStream> text = StreamOf(c.Reply);
    text->SetPosition(text->GetSize());  // read from its start whatever its position
    TRef<TIniFile> values = TRef<TIniFile>::Adopt(ExtractValues(u"TEMPLATE_4", text.Get()));
    ASSERT_TRUE(values) << c.What;
    EXPECT_EQ(values->ReadString(u"Values", u"id", u""), c.Id) << c.What;
  }
}

TEST(TemplateParser, ExtractValuesNeverRaises) {
  static const char kListWithoutEnd[] = "<*LIST=a*><*VALUE=v*>";
  static const char kLastItem[] = "<*TEXT=a=*><*VALUE=a*><*TEXT=;*><*LIST=(*><*LIST=[*><*TEXT=x*><*/LIST=]*><*TEXT=y*>";
  RegisterProgramResource("TESTNOEND", reinterpret_cast<const uint8_t*>(kListWithoutEnd), sizeof kListWithoutEnd - 1);
  RegisterProgramResource("TESTLASTITEM", reinterpret_cast<const uint8_t*>(kLastItem), sizeof kLastItem - 1);
  TRef<TMemoryStream> text = StreamOf("a=1;([x]");
  struct Case {
    const char* What;
    const char16_t* Template;
    const char16_t* A;
  };
  const Case cases[] = {
      {"a missing template", u"NOSUCHTEMPLATE", u""},
      {"a template that cannot be built", u"TESTNOEND", u""},
      {"a parse that fails after a value", u"TESTLASTITEM", u"1"},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> values;
    ASSERT_NO_THROW(values = TRef<TIniFile>::Adopt(ExtractValues(c.Template, text.Get()))) << c.What;
    ASSERT_TRUE(values) << c.What;
    EXPECT_EQ(values->ReadString(u"Values", u"a", u""), c.A) << c.What;
  }
}

// Templates and texts put together from the directives' pieces at random (a fixed seed, so a
// failure repeats): building and parsing end, with a value or an EParserError, and never read
// outside the text (the sanitizer builds watch that).
TEST(TemplateParser, PiecesPutTogetherAtRandomNeverBreakIt) {
  static const char* const kPieces[] = {"<*", "*>", "TEXT=", "VALUE=", "LIST=", "/LIST=", "#", "<id>", "</id>", "a", "",
                                        "<", ">", "*", "=", "[", "]", "\n"};
  uint32_t state = 12345;
  const auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  const auto piecesText = [&](uint32_t count) {
    std::string text;
    for (uint32_t i = 0; i < count; ++i) text += kPieces[next(static_cast<uint32_t>(std::size(kPieces)))];
    return text;
  };
  int built = 0, values = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string templateText = piecesText(1 + next(24));
    const std::string text = piecesText(next(40));
    try {
      TParser parser(templateText);
      ++built;
      parser.Parse(text, [&](const std::string& name, const std::string& value) {
        ++values;
        EXPECT_FALSE(name.empty());
        EXPECT_LE(value.size(), text.size());
      });
    } catch (const EParserError&) {
      // A bad template or list: the errors of their kind.
    }
  }
  EXPECT_GT(built, 100) << "the pieces make templates that build";
  EXPECT_GT(values, 10) << "and some of them find values";
}

}  // namespace
}  // namespace slm
