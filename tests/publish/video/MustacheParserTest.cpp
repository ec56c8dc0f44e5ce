/*
 * Checks a template filler on small templates in memory, on a byte-exact file with accented text,
 * and on the HTML page shipped in the data folder. A template comes from SetTemplate or
 * LoadFromFile, Render asks the OnValue and OnSection handlers about the tags, and the result is
 * read with Output as UTF-8, with GetResult as UTF-16, or from the file SaveToFile writes.
 * Handlers must therefore be set before Render, and Render must run before the result is read.
 */
#include "publish/video/MustacheParser.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A parser whose values and sections come from tables; it records the names it was asked for.
TRef<TMustacheParser> TableParser(std::map<std::u16string, std::u16string> values, std::set<std::u16string> on,
                                  std::set<std::u16string>* asked = nullptr) {
  TRef<TMustacheParser> parser = MakeRef<TMustacheParser>();
  // The lambda holds its own copy of the table, so the parser may outlive the arguments, but asked
  // stays a plain pointer and must live as long as the parser renders. A name outside the table
  // leaves text untouched, which is how {{unknown}} comes out empty.
  parser->OnValue = [values, asked](TMustacheParser*, const std::u16string& name, std::u16string& text) {
    if (asked) asked->insert(name);
    auto it = values.find(name);
    if (it != values.end()) text = it->second;
  };
  parser->OnSection = [on, asked](TMustacheParser*, const std::u16string& name) {
    if (asked) asked->insert(name);
    return on.count(name) > 0;
  };
  return parser;
}

TEST(TemplateFiller, FillsValuesSectionsAndComments) {
  struct Case {
    const char* Template;
    const char* Want;
  };
  const std::map<std::u16string, std::u16string> values = {
      {u"name", u"World"}, {u"empty", u""}, {u"FileName", u"Wedding (3).mp4"}, {u"title", u"Tom & \"Jerry\" <b>"}};
  const std::set<std::u16string> on = {u"if_loop", u"if_cont"};
  // A section that is off ends at the first closing tag of its name, not at the matching one: the
  // nested if_auto case skips a and b, prints c, drops the stray closing tag and prints d. A space
  // after # makes the name miss the table, so {{# if_loop}} counts as off.
  const Case cases[] = {
      {"Hello {{name}}!", "Hello World!"},
      {"Hello {{empty}}!", "Hello !"},
      {"Hello {{unknown}}!", "Hello !"},
      {"{{ name }} and {{\tname\r\n}}", "World and World"},
      {"{{#if_loop}}[loop]{{/if_loop}}", "[loop]"},
      {"{{#if_auto}}[auto]{{/if_auto}}", ""},
      {"{{^if_loop}}[x]{{/if_loop}}", ""},
      {"{{^if_auto}}[x]{{/if_auto}}", "[x]"},
      {"a{{!note}}b", "ab"},
      {"a{{b", "a{{b"},
      {"a{{b}", "a{{b}"},
      {"{{}}x{{ }}", "x"},
      {"a{{/if_loop}}b", "ab"},
      {"{{#if_cont}}<video{{#if_loop}} loop{{/if_loop}}>{{/if_cont}}", "<video loop>"},
      {"{{#if_auto}}a{{#if_auto}}b{{/if_auto}}c{{/if_auto}}d", "cd"},
      {"{{#if_loop}}runs to the end", "runs to the end"},
      {"{{# if_loop}}x{{/ if_loop}}", ""},
      {"<p>{{title}}</p>", "<p>Tom &amp; &quot;Jerry&quot; &lt;b&gt;</p>"},
      {"<source src=\"{{FileName}}\">", "<source src=\"Wedding (3).mp4\">"},
      {"{{name}}", "World"},
  };
  for (const Case& c : cases) {
    TRef<TMustacheParser> parser = TableParser(values, on);
    parser->SetTemplate(c.Template);
    parser->Render();
    EXPECT_EQ(parser->Output(), c.Want) << c.Template;
  }
  // No handlers: values are empty and sections off.
  TRef<TMustacheParser> bare = MakeRef<TMustacheParser>();
  bare->SetTemplate("[{{v}}{{#s}}on{{/s}}{{^s}}off{{/s}}]");
  bare->Render();
  EXPECT_EQ(bare->GetResult(), u"[off]");
}

TEST(TemplateFiller, DeepNestingNeitherCrashesNorLosesText) {
  std::string deep;
  // No section is closed, so a parser that recursed once per opening tag would go 200000 calls
  // deep and exhaust the stack.
  for (int i = 0; i < 200000; ++i) deep += "{{#s}}";
  deep += "core";
  TRef<TMustacheParser> parser = TableParser({}, {u"s"});
  parser->SetTemplate(deep);
  parser->Render();
  EXPECT_EQ(parser->Output(), "core");
}

TEST(TemplateFiller, KeepsTheByteOrderMarkInTheFileOnly) {
  test::TempDir dir;
  const std::string in = dir / "videohtml.ini", out = dir / "Wedding.html";
  // A \x escape takes all hex digits that follow it, so each one here is followed by another
  // escape or by a character that is no hex digit.
  test::WriteBytes(in, "\xEF\xBB\xBF{{name}} \xC3\xA9t\xC3\xA9 {{caf\xC3\xA9}}");
  std::set<std::u16string> asked;
  TRef<TMustacheParser> parser = TableParser({{u"name", u"Été"}, {u"café", u"crème"}}, {}, &asked);
  ASSERT_TRUE(parser->LoadFromFile(UTF8ToWide(in)));
  EXPECT_TRUE(parser->HasByteOrderMark());
  // -1 starts after the mark, so the result lacks it, and SaveToFile puts it back.
  parser->Render(-1);
  EXPECT_EQ(parser->GetResult(), u"Été été crème");
  EXPECT_EQ(asked, (std::set<std::u16string>{u"name", u"café"}));
  ASSERT_TRUE(parser->SaveToFile(UTF8ToWide(out)));
  EXPECT_EQ(test::ReadBytes(out), "\xEF\xBB\xBF\xC3\x89t\xC3\xA9 \xC3\xA9t\xC3\xA9 cr\xC3\xA8me");

  // Rendering from a given byte: the mark's bytes are then part of the text.
  parser->Render(0);
  EXPECT_EQ(parser->Output().substr(0, 3), "\xEF\xBB\xBF");

  // Without a mark none is written; a file that cannot be read leaves the template empty.
  parser->SetTemplate("plain");
  parser->Render();
  ASSERT_TRUE(parser->SaveToFile(UTF8ToWide(out)));
  // The same file held a longer text before, so equality also shows that saving replaces the whole
  // content.
  EXPECT_EQ(test::ReadBytes(out), "plain");
  EXPECT_FALSE(parser->LoadFromFile(UTF8ToWide(dir / "missing.ini")));
  // The template was "plain" until now, so a failed load clears it rather than keeping the old
  // one.
  EXPECT_EQ(parser->Template(), "");
  // A folder in the way of the output: false, and nothing half written beside it.
  EXPECT_FALSE(parser->SaveToFile(UTF8ToWide(dir.Path())));
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

TEST(TemplateFiller, TheShippedPageHoldsTheVideoWithItsPlayerSettings) {
  const std::string file = std::string(SLM_SOURCE_DIR) + "/data/videohtml.ini";
  TRef<TMustacheParser> parser = TableParser(
      {{u"name", u"Wedding"}, {u"FileName", u"Wedding.mp4"}, {u"value_w", u"854"}, {u"value_h", u"480"},
       {u"res_w", u"1280"}, {u"res_h", u"720"}},
      {u"if_cont", u"if_loop"});
  ASSERT_TRUE(parser->LoadFromFile(UTF8ToWide(file)));
  parser->Render();
  const std::string page = parser->Output();
  const size_t video = page.find("<video"), end = page.find("</video>");
  ASSERT_NE(video, std::string::npos) << page;
  ASSERT_NE(end, std::string::npos) << page;
  // Cut out so that an attribute found elsewhere in the page cannot satisfy the checks.
  const std::string element = page.substr(video, end - video);
  EXPECT_NE(element.find("width=\"854\" height=\"480\" controls loop"), std::string::npos) << element;
  EXPECT_EQ(element.find("autoplay"), std::string::npos) << element;
  EXPECT_NE(element.find("src=\"Wedding.mp4\""), std::string::npos) << element;
  EXPECT_NE(page.find("<title>Wedding</title>"), std::string::npos);
  EXPECT_EQ(page.find("{{"), std::string::npos) << "every tag is filled";
}

}  // namespace
}  // namespace slm
