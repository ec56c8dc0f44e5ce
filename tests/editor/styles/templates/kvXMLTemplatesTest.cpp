// "style.xml" through the template model: reading in every encoding a user's editor saves
// (files converted by iconv), read-only and never created, damaged files refused, nothing expanded
// or fetched; the slide templates' values from the project; the repeat rule, the choice of a
// section by aspect; and the writers, whose files xmllint accepts and reads back to the texts that
// went in.
#include "editor/styles/templates/kvXMLTemplates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/styles/StyleTestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TStyleSlide;
using test::TStyleOutline;
using test::U8;

// The outline many tests here start from: picture places 1, 2 and 1, four together; durations
// 3000, 4000 and 5000 ms; transitions 500, 1000 and 1500. Many of the expected numbers below come
// from these.
TStyleOutline ThreeSlides() {
  TStyleOutline outline;
  outline.Slides = {test::Slide(1, false, 3000, 500), test::Slide(2, true, 4000, 1000), test::Slide(1, false, 5000, 1500)};
  return outline;
}

// --- reading the file --------------------------------------------------------------------------

TEST(StyleXmlReading, EveryEncodingOfTheSameTextReadsAlike) {
  SLM_REQUIRE_TOOLS("iconv");
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  // Two- and three-byte characters and an entity stand in the name, so a wrong decoding shows as a
  // wrong name.
  outline.TemplateAttributes = "name=\"\xC3\x89t\xC3\xA9 \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC &amp; co\" guid=\"{A}\"";
  // Needed for "source.slm", which the three copies written below find beside them; their picture
  // count, 1 + 2 + 1, comes from it.
  test::WriteTestStyle(dir.Path(), outline);
  const std::string utf8 = test::StyleXmlText(outline);
  struct Case {
    const char* Name;
    std::string File;
  };
  // The UTF-16 file is iconv's from the text with its byte-order mark, as an editor saves it.
  test::WriteBytes(dir / "bom.txt", "\xEF\xBB\xBF" + utf8);
  // UTF-16LE writes no mark of its own, so iconv is given the text with one, and EF BB BF becomes
  // FF FE, which the next check confirms.
  ASSERT_EQ(test::RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-16LE", dir / "bom.txt"}, dir / "utf16.xml"), 0);
  ASSERT_EQ(test::ReadBytes(dir / "utf16.xml").substr(0, 2), "\xFF\xFE");
  test::WriteBytes(dir / "plain.xml", utf8);
  test::WriteBytes(dir / "bom.xml", "\xEF\xBB\xBF" + utf8);
  for (const char* name : {"plain.xml", "bom.xml", "utf16.xml"}) {
    SCOPED_TRACE(name);
    // The loader hands over a reference; Adopt takes it without adding one, and the template is
    // released at the end of the turn.
    auto style = TRef<TXMLSLMTemplate>::Adopt(LoadStyleTemplate(dir.WPath(name), nullptr));
    ASSERT_TRUE(style);
    EXPECT_EQ(U8(style->GetName()), "\xC3\x89t\xC3\xA9 \xE2\x80\x93 \xE6\x9D\xB1\xE4\xBA\xAC & co");
    EXPECT_EQ(style->GetSlideCount(), 3);
    EXPECT_EQ(style->GetImageCount(), 4);
    auto element = TRef<TXMLElement>::Adopt(LoadTemplateElement(dir.WPath(name)));
    ASSERT_TRUE(element);
    EXPECT_EQ(element->GetName(), u"template");
    EXPECT_EQ(element->Parent(), nullptr);
  }
}

TEST(StyleXmlReading, OpensReadOnlyAndNeverCreatesTheFile) {
  test::TempDir dir;
  const std::string xml = test::WriteTestStyle(dir.Path(), ThreeSlides());
  ASSERT_EQ(::chmod(xml.c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "source.slm").c_str(), 0444), 0);
  // Without write permission on the folder no file can be created beside the style either, such as
  // a lock or a backup.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  const std::string before = test::ReadBytes(xml);
  {
    auto style = test::LoadTestStyle(xml);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->GetSlide(1)->GetTime(), 4000);
    auto element = TRef<TXMLElement>::Adopt(LoadTemplateElement(UTF8ToWide(xml)));
    EXPECT_TRUE(element);
  }
  EXPECT_EQ(test::ReadBytes(xml), before);
  // Write permission returns before the missing files are asked for, so that a loader that created
  // them would succeed and be noticed. The temporary folder also needs it to be emptied.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  for (const char* missing : {"none/style.xml", "style_1.xml"}) {
    EXPECT_EQ(LoadStyleTemplate(dir.WPath(missing), nullptr), nullptr) << missing;
    EXPECT_EQ(LoadTemplateElement(dir.WPath(missing)), nullptr) << missing;
    EXPECT_FALSE(test::Exists(dir / missing)) << missing;
  }
}

TEST(StyleXmlReading, DamagedFilesGiveNoTemplate) {
  test::CaptureReports reports;  // the reader's syntax errors are reported, then refused here
  test::TempDir dir;
  // A good project lies beside the style, so a refusal can only come from the XML.
  test::WriteBytes(dir / "source.slm", test::StyleProjectText(ThreeSlides()));
  const std::string good = test::StyleXmlText(ThreeSlides());
  std::string utf16NoMark;
  // Builds UTF-16LE by hand: each ASCII byte is followed by a zero, and no mark tells the reader
  // so. The braces make a string of two characters.
  for (char c : good) utf16NoMark += std::string{c, '\0'};
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  // The binary case gives its length, 16, because the text would otherwise end at the first of its
  // zeros.
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"no template", "<style><body/></style>"},
      {"not xml", "[Main]\r\nname=x\r\n"},
      {"stray markup", "<template><1/></template>"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"UTF-16 without mark", utf16NoMark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    test::WriteBytes(dir / "style.xml", c.Bytes);
    EXPECT_EQ(LoadStyleTemplate(dir.WPath("style.xml"), nullptr), nullptr);
    EXPECT_EQ(LoadTemplateElement(dir.WPath("style.xml")), nullptr);
    EXPECT_EQ(test::ReadBytes(dir / "style.xml"), c.Bytes);
  }
  // Not a plain file: a pipe is never read (it could block for ever).
  ASSERT_EQ(::mkfifo((dir / "pipe.xml").c_str(), 0600), 0);
  EXPECT_EQ(LoadStyleTemplate(dir.WPath("pipe.xml"), nullptr), nullptr);
  EXPECT_EQ(LoadTemplateElement(dir.WPath("pipe.xml")), nullptr);
}

TEST(StyleXmlReading, DeclaredEntitiesAreNotExpandedAndNothingIsFetched) {
  test::CaptureReports reports;
  test::TempDir dir;
  // The file exists, so a reader that followed the outer entity would show its text in the name.
  test::WriteBytes(dir / "secret.txt", "SECRET");
  const std::string doctype = "<!DOCTYPE template [<!ENTITY inner \"boom\"><!ENTITY outer SYSTEM \"file://" +
                              dir.Path() + "/secret.txt\">]>\n";
  // In the comment attribute stand a character reference and a predefined entity, which need no
  // declaration and are resolved.
  test::WriteBytes(dir / "style.xml", doctype + "<template name=\"a&inner;b&outer;c\" comment=\"&#x41;&lt;\"><body/></template>");
  auto style = TRef<TXMLSLMTemplate>::Adopt(LoadStyleTemplate(dir.WPath("style.xml"), nullptr));
  ASSERT_TRUE(style);
  // Unknown references stay as written; the declared ones are unknown.
  EXPECT_EQ(U8(style->GetName()), "a&inner;b&outer;c");
  EXPECT_EQ(U8(style->GetComment()), "A<");
}

TEST(StyleXmlReading, TheProjectFollowsTheFilenameAttribute) {
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  ASSERT_EQ(::mkdir((dir / "styles").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "styles/{G}").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
  // Only this spelling, with a capital S, lies on disk; the first case asks for "source.slm" and
  // has to find it.
  test::WriteBytes(dir / "styles/{G}/Source.slm", test::StyleProjectText(outline));
  InitFileAccessorUnit();  // its start would put the default macros back
  TPathModifiersList saved;
  GetPathModifiers(saved);
  TPathModifiersList modifiers;
  AddPathModifier(modifiers, u"%styles%", dir.WPath("styles"), true);
  SetPathModifiers(modifiers);
  struct Case {
    std::string FileName;  // as written in the attribute
    bool Found;
  };
  const Case cases[] = {
      {"%styles%\\{G}\\source.slm", true},  // macro, separators of the document, the name's case
      {"Source.slm", true},                 // relative to "style.xml"
      {"..\\{G}\\Source.slm", true},
      {dir.Path() + "/styles/{G}/Source.slm", true},
      {"missing.slm", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.FileName);
    // The slide links "Slide2", which has two picture places, so a count of 2 proves that the
    // project was read and 0 that it was not.
    test::WriteBytes(dir / "elsewhere/style.xml",
                     "<template name=\"n\" filename=\"" + c.FileName + "\"><body><slide><sectionlink section=\"Slide2\"/>"
                     "</slide></body></template>");
    // A relative name counts from the folder of "style.xml", so these two cases put that file
    // beside the project: "..\{G}\Source.slm" then goes up to "styles" and down again. The others
    // stay in "elsewhere", where only the macro or a full path leads to the project.
    const std::string xml = c.FileName.rfind("..", 0) == 0 || c.FileName == "Source.slm"
                                ? dir / "styles/{G}/style.xml"
                                : dir / "elsewhere/style.xml";
    if (xml != dir / "elsewhere/style.xml") test::WriteBytes(xml, test::ReadBytes(dir / "elsewhere/style.xml"));
    auto style = test::LoadTestStyle(xml);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->GetProject() != nullptr, c.Found);
    EXPECT_EQ(style->GetImageCount(), c.Found ? 2 : 0);
  }
  SetPathModifiers(saved);
}

TEST(StyleXmlReading, AMissingProjectIsAskedForAgainAndTheLoaderServesIt) {
  test::TempDir dir;
  // Only the XML is written; the style loads without its project, which then reads as null, and
  // the transition as 0.
  test::WriteBytes(dir / "style.xml", test::StyleXmlText(ThreeSlides()));
  auto style = test::LoadTestStyle(dir / "style.xml");
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetProject(), nullptr);
  EXPECT_EQ(style->GetSlide(1)->GetEffectTime(), 0);
  test::WriteBytes(dir / "source.slm", test::StyleProjectText(ThreeSlides()));
  // The first failure is not remembered: the project is looked for again on the next call, and the
  // slide reads 1000 instead of the earlier 0.
  ASSERT_NE(style->GetProject(), nullptr);
  EXPECT_EQ(style->GetSlide(1)->GetEffectTime(), 1000);
  // A loader gives the document; the template keeps the one reference it was handed.
  std::vector<std::u16string> asked;
  TIniFile* given = nullptr;
  // The lambda writes to asked and given by reference, and returns a document with one reference
  // that passes to the template.
  auto loaded = TRef<TXMLSLMTemplate>::Adopt(LoadStyleTemplate(dir.WPath("style.xml"), [&](const std::u16string& path) {
    asked.push_back(path);
    given = test::LoadIniText(test::StyleProjectText(ThreeSlides()));
    return given;
  }));
  ASSERT_TRUE(loaded);
  // The project was asked for during the load, before GetProject was called, and just once, with
  // the full path beside "style.xml".
  EXPECT_EQ(asked, std::vector<std::u16string>{dir.WPath("source.slm")});
  EXPECT_EQ(loaded->GetProject(), given);
  // A count of 1 means the reference was taken over and not doubled; given is a plain pointer and
  // is valid only while loaded lives.
  EXPECT_EQ(given->RefCount(), 1);
  EXPECT_EQ(loaded->GetSlide(0)->GetImageCount(), 1);
}

// --- values of the style and its slides ---------------------------------------------------------

TEST(StyleTemplate, AttributesPropertiesAndKeys) {
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  outline.TemplateAttributes =
      "name=\"N\" guid=\"{G}\" subtype=\"Travel\" author=\"A &quot;B&quot;\" comment=\"c1&#x0A;c2\" aspect=\"16:9\" autotime=\"true\"";
  outline.BodyInside =
      "<properties><prop guid=\"speed\" subtype=\"function\" caption=\"Speed\" measure=\"%\" fields=\"x\" a=\"-5\" b=\"20\"/>"
      "<prop guid=\"title\" subtype=\"text\"/></properties>";
  outline.Slides[1].Objects = "  object Frame:Box\r\n    Colors=1, 2,3\r\n    object Inner:Text\r\n      Text=hi\r\n    end\r\n  end\r\n";
  outline.Slides[1].XmlInside =
      "<properties><prop guid=\"colour\" subtype=\"copy\"/></properties>"
      "<subst><key guid=\"speed\" name=\"Frame:Colors\" subfield=\"1\" offset=\"7\"/>"
      "<key guid=\"title\" name=\"Frame:Inner:Text\" subfield=\"x\"/><key guid=\"colour\" name=\"Frame\" fields=\"a,b\"/>"
      "<key guid=\"nowhere\" name=\"Nothing:Here\"/></subst>";
  outline.Slides[2].XmlInside = "<subst><key guid=\"SPEED\" name=\"Pic1:ImageIndex\"/></subst>";
  auto style = test::LoadTestStyle(test::WriteTestStyle(dir.Path(), outline));
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetGuid(), u"{G}");
  EXPECT_EQ(style->GetSubtype(), u"Travel");
  EXPECT_EQ(style->GetAuthor(), u"A \"B\"");
  EXPECT_EQ(style->GetComment(), u"c1\nc2");
  EXPECT_EQ(style->GetAspect(), u"16:9");
  EXPECT_TRUE(style->IsAutoTime());  // "True" compared without case
  // The keys belong to the slides, so the style's own list is empty although FindKey on the style
  // finds them.
  EXPECT_EQ(style->KeyCount(), 0);
  ASSERT_EQ(style->PropCount(), 2);
  TBaseProp* speed = style->FindProp(u"SPEED");
  ASSERT_EQ(speed, style->GetProp(0));
  EXPECT_EQ(speed->GetSubtype(), u"function");
  EXPECT_EQ(speed->GetCaption(), u"Speed");
  EXPECT_EQ(speed->GetMeasure(), u"%");
  EXPECT_EQ(speed->GetFields(), u"x");
  EXPECT_EQ(speed->GetAttribute(u"a"), u"-5");
  EXPECT_EQ(speed->GetAttribute(u"b"), u"20");
  EXPECT_EQ(style->GetProp(2), nullptr);

  TSlideTemplate* slide = style->GetSlide(1);
  ASSERT_EQ(slide->PropCount(), 1);
  EXPECT_EQ(slide->GetProp(0)->GetSubtype(), u"copy");
  ASSERT_EQ(slide->KeyCount(), 4);
  struct Case {
    const char16_t* Guid;
    int32_t Subfield;
    int32_t Offset;
    const char16_t* Fields;
    const char16_t* Target;  // the target's value; null for no target
  };
  // A subfield that is missing or no number reads as -1 and a missing offset as 0. "Frame" alone
  // leads to the object itself, whose value is its kind, "Box". A path that leads nowhere still
  // gives a key, only without a target.
  const Case cases[] = {
      {u"speed", 1, 7, u"", u"1, 2,3"},
      {u"title", -1, 0, u"", u"hi"},
      {u"colour", -1, 0, u"a,b", u"Box"},
      {u"nowhere", -1, 0, u"", nullptr},
  };
  for (int32_t i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(U8(c.Guid));
    TBaseKey* key = slide->GetKey(i);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetGuid(), c.Guid);
    EXPECT_EQ(key->GetSubfield(), c.Subfield);
    EXPECT_EQ(key->GetOffset(), c.Offset);
    EXPECT_EQ(key->GetFields(), c.Fields);
    if (c.Target == nullptr) {
      EXPECT_EQ(key->GetTarget(), nullptr);
      continue;
    }
    ASSERT_NE(key->GetTarget(), nullptr);
    EXPECT_EQ(key->GetTarget()->GetValue(), c.Target);
  }
  // The style finds a key in its slides, the lower slide first; none without a match.
  EXPECT_EQ(style->FindKey(u"speed"), slide->GetKey(0));
  EXPECT_EQ(style->FindKey(u"absent"), nullptr);
  EXPECT_EQ(style->GetSlide(0)->KeyCount(), 0);
  EXPECT_EQ(style->GetSlide(2)->FindKey(u"speed")->GetTarget()->GetValue(), u"1");
}

TEST(StyleTemplate, SlideTimesComeFromTheProject) {
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  outline.Slides.push_back(test::Slide(0, true, 4000, 700));
  outline.Slides.push_back(test::Slide(0, true, 4000, 700));
  auto xml = test::StyleXmlText(outline);
  // Slide 4 links "Main" (no numbered slide), slide 5 nothing at all.
  xml.replace(xml.find("section=\"Slide4\""), 16, "section=\"Main\"");
  // 31 is the length of the element searched for, as 16 above is that of the attribute; both have
  // to follow a change of the text.
  xml.replace(xml.find("<sectionlink section=\"Slide5\"/>"), 31, "");
  test::WriteBytes(dir / "source.slm", test::StyleProjectText(outline));
  test::WriteBytes(dir / "style.xml", xml);
  auto style = test::LoadTestStyle(dir / "style.xml");
  ASSERT_TRUE(style);
  struct Case {
    // The next transition goes by the project's numbering: the third slide gets 700 from section
    // "Slide4", not the 2000 of the fourth template, which links "Main". A slide without a
    // numbered section lasts 5000, not the 4000 the project has for "Slide4" and "Slide5".
    int32_t Time, Effect, NextEffect;
  };
  // The unlinked slides take the default transition (2000).
  const Case cases[] = {{3000, 500, 1000}, {4000, 1000, 1500}, {5000, 1500, 700}, {5000, 2000, 2000}, {5000, 2000, 2000}};
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    TSlideTemplate* slide = style->GetSlide(i);
    EXPECT_EQ(slide->GetTime(), cases[i].Time);
    EXPECT_EQ(slide->GetEffectTime(), cases[i].Effect);
    EXPECT_EQ(slide->GetNextEffectTime(), cases[i].NextEffect);
  }
}

TEST(StyleTemplate, ASlideWithoutDurationRefusesTheStyleWithAnError) {
  test::CaptureReports reports;
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  outline.Slides[1].DurationMs = 0;
  auto style = test::LoadTestStyle(test::WriteTestStyle(dir.Path(), outline));
  // The style still loads; the missing duration shows only when the time of that slide is asked
  // for, and the first slide keeps working.
  ASSERT_TRUE(style);
  EXPECT_EQ(style->GetSlide(0)->GetTime(), 3000);
  try {
    style->GetSlide(1)->GetTime();
    ADD_FAILURE() << "no error";
  } catch (const EStyleTemplateError& e) {
    // The message has to name both the style and the section, so that whoever reads it can find
    // the slide concerned.
    EXPECT_NE(e.Message().find("Test style"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Slide2"), std::string::npos) << e.Message();
  }
  // The error is only thrown: nothing goes to the debug log and no message box is shown.
  EXPECT_TRUE(reports.DebugLines().empty());
  EXPECT_TRUE(reports.Boxes().empty());
}

TEST(StyleTemplate, PicturePlacesAndTextComments) {
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  // Distinct ImageIndex texts of pictures and videos at any depth; other kinds and empty values
  // do not count.
  outline.Slides[0].Objects =
      "  object V:Video\r\n    ImageIndex=3\r\n    object Deep:Image\r\n      ImageIndex=7\r\n    end\r\n  end\r\n"
      "  object Again:Image\r\n    ImageIndex=3\r\n  end\r\n  object Empty:Image\r\n    ImageIndex=\r\n  end\r\n"
      "  object T:Text\r\n    ImageIndex=9\r\n  end\r\n"
      "  object Note:Text\r\n    IsComment=1\r\n    Text=\"line one\\nline two\"\r\n  end\r\n";
  auto style = test::LoadTestStyle(test::WriteTestStyle(dir.Path(), outline));
  ASSERT_TRUE(style);
  // The slide's own picture gives 1, V gives 3 and Deep inside it 7; Again repeats 3 and adds
  // nothing, and the 9 belongs to a text.
  EXPECT_EQ(style->GetSlide(0)->GetImageCount(), 3);  // 1, 3, 7
  // The style adds up the counts of its slides and does not compare texts between them, so a 1 in
  // two slides counts twice.
  EXPECT_EQ(style->GetImageCount(), 3 + 2 + 1);
  EXPECT_TRUE(style->GetSlide(0)->HasTextComment());
  EXPECT_FALSE(style->GetSlide(1)->HasTextComment());
  // The written \n inside the quoted text is read as a line break and splits the comment into two
  // lines.
  EXPECT_EQ(style->GetSlide(0)->GetTextComment(), (std::vector<std::u16string>{u"line one", u"line two"}));
  EXPECT_TRUE(style->GetSlide(1)->GetTextComment().empty());
}

TEST(StyleTemplate, RepeatUnlessFalse) {
  struct Case {
    const char* Attribute;  // null: none
    bool Repeat;
  };
  // Just the word "false", in any mixture of case, stops the repeating; "no", "0" and an empty
  // value do not.
  const Case cases[] = {{nullptr, true}, {"True", true}, {"", true}, {"no", true}, {"0", true},
                        {"False", false}, {"false", false}, {"FALSE", false}};
  test::TempDir dir;
  std::string body;
  for (const Case& c : cases)
    body += c.Attribute ? "<slide repeat=\"" + std::string(c.Attribute) + "\"/>" : "<slide/>";
  test::WriteBytes(dir / "style.xml", "<template><body>" + body + "</body></template>");
  auto style = test::LoadTestStyle(dir / "style.xml");
  ASSERT_TRUE(style);
  ASSERT_EQ(style->GetSlideCount(), 8);
  for (int32_t i = 0; i < 8; ++i)
    EXPECT_EQ(style->GetSlide(i)->IsRepeat(), cases[i].Repeat) << (cases[i].Attribute ? cases[i].Attribute : "(none)");
  EXPECT_FALSE(style->IsFixed());
}

TEST(StyleTemplate, ShowSlidesTakeTheLeadTheRepeatingRunAndTheTail) {
  struct Case {
    const char* Name;
    std::vector<bool> Repeats;
    int32_t Lead, Tail, Count;
    std::vector<int32_t> Expected;  // the template index of each show slide; -1 for none
  };
  // Lead and tail frame the show and the run between them is cycled: with 10 slides, lead 1 and a
  // run of 3, show slide 5 takes 1 + (5 - 1) % 3 = 2. In the last case 3 - 1 - 2 leaves no room
  // for the run, so it is passed over. Without a repeating slide, lead and tail are 0 and the
  // index is used as it is until the templates run out.
  const Case cases[] = {
      {"lead 1, three repeating, tail 1", {false, true, true, true, false}, 1, 1, 10, {0, 1, 2, 3, 1, 2, 3, 1, 2, 4}},
      {"fixed past its end", {false, false, false}, 0, 0, 5, {0, 1, 2, -1, -1}},
      {"all repeating", {true, true}, 0, 0, 5, {0, 1, 0, 1, 0}},
      {"a short show keeps the tail", {false, true, false, false}, 1, 2, 3, {0, 2, 3}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string body;
    for (bool repeat : c.Repeats) body += repeat ? "<slide/>" : "<slide repeat=\"False\"/>";
    test::WriteBytes(dir / "style.xml", "<template><body>" + body + "</body></template>");
    auto style = test::LoadTestStyle(dir / "style.xml");
    ASSERT_TRUE(style);
    EXPECT_EQ(style->LeadCount(), c.Lead);
    EXPECT_EQ(style->TailCount(), c.Tail);
    for (int32_t i = 0; i < c.Count; ++i) {
      TSlideTemplate* slide = style->GetSlideForIndex(i, c.Count);
      EXPECT_EQ(slide != nullptr ? slide->Index() : -1, c.Expected[i]) << "show slide " << i;
    }
    EXPECT_EQ(style->GetSlideForIndex(-1, c.Count), nullptr);
    // GetNextSlide follows the order of the templates and not that of the show: it does not wrap,
    // even when the slides repeat.
    TSlideTemplate* last = style->GetSlide(style->GetSlideCount() - 1);
    EXPECT_EQ(style->GetNextSlide(last), nullptr);
    EXPECT_EQ(style->GetNextSlide(style->GetSlide(0)), style->GetSlide(1));
  }
}

TEST(StyleTemplate, TheSectionOfTheNearestAspectOnTheSameSideOfOneIsCopied) {
  test::TempDir dir;
  TStyleOutline outline;
  outline.Slides = {test::Slide(1), test::Slide(1), test::Slide(1)};
  // Two sections beyond the numbered slides, each marked with its name, so that the value copied
  // tells which one was chosen.
  test::WriteBytes(dir / "source.slm", test::StyleProjectText(outline) + "[Wide]\r\nMark=wide\r\n\r\n[Square]\r\nMark=square\r\n\r\n");
  struct Case {
    const char* Links;  // the slide's section links
    double Aspect;
    const char* Copied;  // "Mark" of the copied section; null when nothing is copied
  };
  // The distance is the plain difference of the ratios: for 1.7 it is 0.078 to 16:9 and 0.367 to
  // 4:3, so "Wide" wins. For 1.3334 the difference to 4:3 is below 0.0001.
  const Case cases[] = {
      // 1.5 lies 0.167 from 4:3 and 0.278 from 16:9: the nearer one wins, in either order.
      {"<sectionlink section=\"Wide\" size=\"16:9\"/><sectionlink section=\"Square\" size=\"4:3\"/>", 1.5, "square"},
      {"<sectionlink section=\"Square\" size=\"4:3\"/><sectionlink section=\"Wide\" size=\"16:9\"/>", 1.5, "square"},
      {"<sectionlink section=\"Wide\" size=\"16:9\"/><sectionlink section=\"Square\" size=\"4:3\"/>", 1.7, "wide"},
      // An exact match (to a thousandth) ends the search.
      {"<sectionlink section=\"Wide\" size=\"16:9\"/><sectionlink section=\"Square\" size=\"4:3\"/>", 1.3334, "square"},
      // Portrait pictures do not compete with landscape sections ...
      {"<sectionlink section=\"Wide\" size=\"16:9\"/><sectionlink section=\"Square\" size=\"4:3\"/>", 0.75, nullptr},
      // ... unless a link without a usable size comes first.
      {"<sectionlink section=\"Square\"/><sectionlink section=\"Wide\" size=\"16:9\"/>", 0.75, "square"},
      {"<sectionlink section=\"Square\" size=\"x:1\"/><sectionlink section=\"Wide\" size=\"16:9\"/>", 1.7, "wide"},
      // An aspect of exactly 1 needs "1:1" or a link without size.
      {"<sectionlink section=\"Wide\" size=\"16:9\"/><sectionlink section=\"Square\" size=\"1:1\"/>", 1.0, "square"},
      {"<sectionlink section=\"Wide\" size=\"16:9\"/>", 1.0, nullptr},
      // A missing section copies as an empty one.
      {"<sectionlink section=\"Nowhere\" size=\"16:9\"/>", 1.7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Links) + " at " + std::to_string(c.Aspect));
    test::WriteBytes(dir / "style.xml", std::string("<template filename=\"source.slm\"><body><slide>") + c.Links +
                                            "</slide></body></template>");
    auto style = test::LoadTestStyle(dir / "style.xml");
    ASSERT_TRUE(style);
    // The mark "before" shows whether the target was touched when nothing is to be copied.
    auto target = TRef<TIniFile>::Adopt(test::LoadIniText("[Target]\r\nMark=before\r\n"));
    TIniSection* section = target->FindSection(u"Target");
    TPictureInfo picture;
    picture.Aspect = c.Aspect;
    // The return value says whether a section was chosen. Copying replaces what the target held:
    // for the section "Nowhere" the result is still true and "before" is gone.
    EXPECT_EQ(style->GetSlide(0)->LoadSection(picture, section), c.Copied != nullptr);
    EXPECT_EQ(U8(section->ReadString(u"Mark", u"")), c.Copied != nullptr ? c.Copied : "before");
  }
  // The template's project stays as it was.
  auto style = test::LoadTestStyle(dir / "style.xml");
  EXPECT_EQ(style->GetProject()->FindSection(u"Nowhere"), nullptr);
}

TEST(StyleTemplate, MediaFilesAreListedOnceInOrder) {
  test::TempDir dir;
  TStyleOutline outline = ThreeSlides();
  outline.Slides[0].SlideKeys = "Image=b.jpg\r\n";
  outline.Slides[1].Objects = "  object M:Image\r\n    Image=a.jpg\r\n  end\r\n  object W:Video\r\n    Video=/media/w.mp4\r\n  end\r\n";
  // Differs from "a.jpg" only in case and therefore counts as the same file. A is 0x41 and a is
  // 0x61, so "A.JPG" sorts first and is the one kept.
  outline.Slides[2].Objects = "  object M2:Image\r\n    Image=A.JPG\r\n  end\r\n";
  auto style = test::LoadTestStyle(test::WriteTestStyle(dir.Path(), outline));
  ASSERT_TRUE(style);
  auto list = MakeRef<TStringList>();
  // Relative names are completed with the style's folder, a full path stays as it is, and the
  // project file itself is in the list.
  style->GetMediaFiles(list.Get());
  // Sorted by code unit; of "A.JPG" and "a.jpg" the first stays.
  const std::vector<std::u16string> expected = {u"/media/w.mp4", dir.WPath("A.JPG"), dir.WPath("b.jpg"),
                                                dir.WPath("source.slm")};
  EXPECT_EQ(StringsOf(list.Get()), expected);
  EXPECT_EQ(style->GetFolder(), dir.WPath() + u"/");
}

// --- writing ------------------------------------------------------------------------------------

TEST(StyleXmlWriting, EscapesWhatMarkupNeedsAndDropsWhatXmlForbids) {
  struct Case {
    std::u16string Text;
    std::string Escaped;
  };
  // The apostrophe stays, because attributes are written in double quotes. The literals are split
  // after \x01 and \x1F, since a hex escape would swallow the b or c that follows, and the length
  // 7 keeps the zero inside the text.
  const Case cases[] = {
      {u"a\tb", "a&#x09;b"},
      {u"<\"&'>", "&#x3C;&#x22;&#x26;'&#x3E;"},
      {u"line\r\nnext", "line&#x0D;&#x0A;next"},
      {std::u16string(u"a\x01" "b\x1F" "c\0d", 7), "abcd"},
      {u"x\uFFFEy\uFFFF", "xy"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},                          // a pair: four bytes
      {std::u16string{u'a', char16_t(0xD83D), u'b', char16_t(0xDE00)}, "ab"},  // halves alone: dropped
      {u"\u00E9\u6771", "\xC3\xA9\xE6\x9D\xB1"},
      {u"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeXMLText(c.Text), c.Escaped) << U8(c.Text);
  // Long texts stay whole.
  const std::u16string text(70000, u'x');
  EXPECT_EQ(EscapeXMLText(text).size(), 70000u);
}

// Makes an element and, when a parent is given, appends it there. The caller always gets a
// reference of its own, so the result may be dropped at once, as for "sectionlink" below.
TRef<TNamedXMLElement> Element(const std::u16string& name, TXMLElement* parent = nullptr) {
  auto e = TRef<TNamedXMLElement>::Adopt(New<TNamedXMLElement>(name));
  if (parent != nullptr) {
    parent->InsertChild(parent->ChildCount(), e.Get());
    // InsertChild takes over a reference, as it does with the nodes passed in straight from New
    // below; this one is the parent's, and e keeps its own.
    e->AddRef();
  }
  return e;
}

TEST(StyleXmlWriting, ElementsWithIndentAndNoLineBreaks) {
  auto root = Element(u"template");
  root->SetAttribute(u"name", u"x");
  auto body = Element(u"body", root.Get());
  auto stream = MakeRef<TMemoryStream>();
  EXPECT_TRUE(WriteXMLElement(root.Get(), stream.Get(), 0));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->Memory()), stream->GetSize()),
            "<template name=\"x\">  <body/></template>");
  // A deeper tree, with a text, a comment and a CDATA node, at depth 1; and as lines.
  auto slide = Element(u"slide", body.Get());
  // Text, comment and CDATA nodes take their content as finished markup, so the text is given
  // already escaped.
  slide->InsertChild(0, New<TXMLText>(u"t&amp;"));
  slide->InsertChild(1, New<TXMLComments>(u"<!-- c -->"));
  slide->InsertChild(2, New<TXMLCDATA>(u"<![CDATA[d]]>"));
  Element(u"sectionlink", slide.Get())->SetAttribute(u"section", u"Slide1");
  auto deep = MakeRef<TMemoryStream>();
  // Depth 1 shifts the tree by two spaces, which puts "sectionlink" at eight. The text is written
  // without an indent, and the comment and CDATA nodes leave nothing in the output.
  WriteXMLElement(root.Get(), deep.Get(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(deep->Memory()), deep->GetSize()),
            "  <template name=\"x\">    <body>      <slide>t&amp;        <sectionlink section=\"Slide1\"/>      "
            "</slide>    </body>  </template>");
  std::vector<std::u16string> lines;
  // As lines the same two nodes do leave a trace: an empty line each.
  XMLElementToLines(root.Get(), lines, 0);
  const std::vector<std::u16string> expected = {u"<template name=\"x\">", u"  <body>",   u"    <slide>",
                                                u"t&amp;",              u"",           u"",
                                                u"      <sectionlink section=\"Slide1\"/>",
                                                u"    </slide>",        u"  </body>", u"</template>"};
  EXPECT_EQ(lines, expected);
}

TEST(StyleXmlWriting, WrittenFilesPassXmllintAndReadBackWhole) {
  SLM_REQUIRE_TOOLS("xmllint");
  test::TempDir dir;
  const std::u16string texts[] = {
      u"Plain", u"tab\there", u"ctl\x01\x02\x1F" u"end", u"quote \" amp & lt < gt >", u"cr\rlf\ncrlf\r\n",
      u"\u00C9t\u00E9 \u6771\u4EAC \U0001F600", std::u16string(u"nul\0x", 5), u"' apostrophe",
  };
  auto root = Element(u"template");
  SetEscapedAttribute(root.Get(), u"name", texts[0]);
  auto body = Element(u"body", root.Get());
  for (const std::u16string& text : texts) {
    auto prop = Element(u"prop", body.Get());
    SetEscapedAttribute(prop.Get(), u"caption", text);
    // SetEscapedAttribute escapes by itself, a text node does not, so the text is escaped by hand
    // here.
    prop->InsertChild(0, New<TXMLText>(UTF8ToWide(EscapeXMLText(text))));
  }
  const std::string path = dir / "style.xml";
  ASSERT_TRUE(SaveXMLElementToFile(root.Get(), UTF8ToWide(path)));
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", path}), 0) << test::ReadBytes(path);
  auto back = TRef<TXMLElement>::Adopt(LoadTemplateElement(UTF8ToWide(path)));
  ASSERT_TRUE(back);
  TXMLElement* readBody = back->FindChild(u"body");
  ASSERT_NE(readBody, nullptr);
  int32_t i = 0;
  // i runs beside the elements, which come back in the order in which the texts were put in.
  for (TXMLElement* prop = readBody->FindChild(u"prop"); prop != nullptr; prop = readBody->FindNextChild(u"prop", prop), ++i) {
    // What XML cannot hold is dropped; everything else comes back, as xmllint reads it too.
    std::u16string kept;
    // The surrogate range is kept because these texts hold surrogates only in pairs, those of the
    // emoji. From "nul\0x" remains "nulx".
    for (char16_t c : texts[i])
      if (c >= 0x20 || c == u'\t' || c == u'\r' || c == u'\n' || (c >= 0xD800 && c <= 0xDFFF)) kept += c;
    std::u16string caption;
    prop->GetAttribute(u"caption", caption);
    EXPECT_EQ(caption, kept) << i;
    // The text is followed by the indent of the closing tag.
    EXPECT_EQ(prop->GetText(), kept + u"    ") << i;
    const std::string xpath = "string(/template/body/prop[" + std::to_string(i + 1) + "]/@caption)";
    test::RunTool({"xmllint", "--xpath", xpath, path}, dir / "value.txt");
    // An attribute's line breaks and tabs survive xmllint's normalisation as references only.
    EXPECT_EQ(test::ReadBytes(dir / "value.txt"), WideToUTF8(kept) + "\n") << i;
  }
  // Without this check a file read back with too few elements would pass, as the loop would just
  // end sooner.
  EXPECT_EQ(i, 8);
  // A write that cannot be made reports false and leaves what was there.
  ASSERT_EQ(::mkdir((dir / "taken.xml").c_str(), 0755), 0);
  EXPECT_FALSE(SaveXMLElementToFile(root.Get(), dir.WPath("taken.xml")));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.xml"));
  EXPECT_FALSE(SaveXMLElementToFile(root.Get(), dir.WPath("missing/style.xml")));
  EXPECT_FALSE(test::Exists(dir / "missing"));
}

TEST(StyleXmlWriting, WhatALenientReadingKeptIsWrittenWellFormed) {
  SLM_REQUIRE_TOOLS("xmllint");
  test::TempDir dir;
  // Holds what a strict reader refuses: a name never declared, a bare ampersand, and references to
  // U+0001 and to half a surrogate pair. The double quotes inside single ones need escaping once
  // the value is written in double quotes.
  test::WriteBytes(dir / "in.xml",
                   "<template name='say \"hi\"' a=\"x &undeclared; y &amp; z &#x41; &#x1; w & v\" b='&#65;&#xD800;'>"
                   "<body>t &zz; &lt; \xF0\x9F\x98\x80</body></template>");
  auto element = TRef<TXMLElement>::Adopt(LoadTemplateElement(dir.WPath("in.xml")));
  ASSERT_TRUE(element);
  ASSERT_TRUE(SaveXMLElementToFile(element.Get(), dir.WPath("out.xml")));
  ASSERT_EQ(test::RunTool({"xmllint", "--noout", dir / "out.xml"}), 0) << test::ReadBytes(dir / "out.xml");
  struct Case {
    const char* Path;
    const char* Value;  // as xmllint reads the written file
  };
  // Valid references have become their characters. What cannot be resolved is kept as plain text:
  // its ampersand is escaped in the written file, so xmllint reads the reference back letter by
  // letter. Body lies at depth 1, hence two spaces at its end.
  const Case cases[] = {
      {"string(/template/@name)", "say \"hi\""},
      {"string(/template/@a)", "x &undeclared; y & z A &#x1; w & v"},
      {"string(/template/@b)", "A&#xD800;"},
      {"string(/template/body)", "t &zz; < \xF0\x9F\x98\x80  "},  // the closing tag's indent follows
  };
  for (const Case& c : cases) {
    test::RunTool({"xmllint", "--xpath", c.Path, dir / "out.xml"}, dir / "value.txt");
    EXPECT_EQ(test::ReadBytes(dir / "value.txt"), std::string(c.Value) + "\n") << c.Path;
  }
  // Our own reader reads the same values back.
  auto back = TRef<TXMLElement>::Adopt(LoadTemplateElement(dir.WPath("out.xml")));
  ASSERT_TRUE(back);
  std::u16string name;
  back->GetAttribute(u"name", name);
  EXPECT_EQ(name, u"say \"hi\"");
}

}  // namespace
}  // namespace slm
