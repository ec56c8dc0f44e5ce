/*
 * Tests the pages of the style wizard, from the arithmetic of a slide range up to the style
 * written to the user storage. The first two tests call the range and aspect rules directly. The
 * others set the pages over a small project, type into their controls and read back the controls,
 * the element that BuildTemplate returns or the files that CreateStyle leaves on disk. The storage
 * helper, the control tree and the pages are made in that order, and a test that needs stored
 * styles writes them before the helper is made.
 */
#include "editor/styles/wizard/kvStyleWizardHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/storage/kvStyleStorageHelper.h"
#include "editor/styles/StylePackTestSupport.h"
#include "editor/styles/wizard/StyleWizardTestSupport.h"
#include "foundation/documents/kvDOM.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "support/TextTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/popups/kvPopupHelpers.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::TUserSlide;
using test::U8;

// --- the rules -----------------------------------------------------------------------------------

TEST(StyleSlideRange, EnteredValuesKeepTheRangeInsideTheProject) {
  // The steps of a case run in the order given, and that order matters: the field entered last is
  // kept as far as the project allows, and the others give way to it.
  enum TField { First, Count, FixedStart, FixedLast };
  struct Step {
    TField Field;
    int32_t Value;
  };
  // StartIndex counts from 0 while First counts from 1, so a StartIndex of 7 becomes First 8. The
  // last four numbers are the range expected after all the steps.
  struct Case {
    const char* What;
    int32_t Total, StartIndex, SlideCount;
    std::vector<Step> Steps;
    int32_t First, Count, FixedStart, FixedLast;
  };
  // Each expected range has First at 1 or more, First + Count - 1 no greater than Total, and
  // FixedStart + FixedLast below Count, so at least one slide is left to repeat. For example, with
  // 5 slides and FixedLast 3, entering FixedStart 2 would leave 5 - 2 - 3 = 0, so FixedLast drops
  // to 2.
  const Case cases[] = {
      {"first 8 of 10 with 5 slides shrinks the count", 10, 0, 5, {{First, 8}}, 8, 3, 0, 0},
      {"5 slides from slide 8 move the start back", 10, 7, 1, {{Count, 5}}, 6, 5, 0, 0},
      {"all fixed at the start leaves one to repeat", 10, 0, 4, {{FixedLast, 2}, {FixedStart, 4}}, 1, 4, 3, 0},
      {"fixed last gives way to fixed start", 10, 0, 5, {{FixedLast, 3}, {FixedStart, 2}}, 1, 5, 2, 2},
      {"fixed start gives way to fixed last", 10, 0, 5, {{FixedStart, 3}, {FixedLast, 4}}, 1, 5, 0, 4},
      {"a smaller count cuts the fixed slides", 10, 0, 6, {{FixedStart, 2}, {FixedLast, 3}, {Count, 3}}, 1, 3, 2, 0},
      {"a first slide before the first", 10, 3, 2, {{First, 0}}, 1, 2, 0, 0},
      {"a first slide past the last", 10, 0, 4, {{First, 12}}, 10, 1, 0, 0},
      {"no slides at all", 10, 2, 3, {{Count, 0}}, 3, 1, 0, 0},
      {"more slides than there are", 10, 4, 2, {{Count, 20}}, 1, 10, 0, 0},
      {"negative fixed slides", 10, 0, 5, {{FixedStart, -2}}, 1, 5, 0, 0},
      {"a negative start is the first slide", 10, -1, 3, {}, 1, 3, 0, 0},
      {"a start past the end is the last slide", 10, 15, 4, {}, 10, 1, 0, 0},
      {"a count of none takes one slide", 10, 0, 0, {}, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // A new range for each case, so no fixed counts carry over from the case before.
    TStyleSlideRange range;
    range.Reset(c.Total, c.StartIndex, c.SlideCount);
    for (const Step& s : c.Steps) {
      switch (s.Field) {
        case First: range.EnterFirst(s.Value); break;
        case Count: range.EnterCount(s.Value); break;
        case FixedStart: range.EnterFixedStart(s.Value); break;
        case FixedLast: range.EnterFixedLast(s.Value); break;
      }
    }
    // The checks don't stop the test, so one run reports each wrong row by its description.
    EXPECT_EQ(range.First, c.First) << c.What;
    EXPECT_EQ(range.Count, c.Count) << c.What;
    EXPECT_EQ(range.FixedStart, c.FixedStart) << c.What;
    EXPECT_EQ(range.FixedLast, c.FixedLast) << c.What;
  }
}

TEST(StyleAspect, ShowSizesGiveTheirAspectTexts) {
  struct Case {
    int32_t Width, Height;
    const char* Aspect;
  };
  // The match goes by ratio, not by known sizes: 1000 x 600 is 5:3 and gives "15:9", 1280 x 800 is
  // 8:5 and gives "16:10". A ratio without a text, such as 1000 x 700, gives an empty string, and
  // so does a size with a zero or negative side.
  const Case cases[] = {{1920, 1080, "16:9"}, {1000, 600, "15:9"}, {1000, 700, ""},   {1280, 1024, "5:4"},
                        {1024, 768, "4:3"},   {1440, 960, "3:2"},  {1280, 800, "16:10"}, {800, 0, ""},
                        {0, 0, ""},           {-1920, 1080, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(U8(AspectTextOfSize(c.Width, c.Height)), c.Aspect) << c.Width << " x " << c.Height;
  // The project's size is read from the two opt_scr keys in [Main]. Without them the aspect is
  // empty, the same answer as for a size of zero.
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\nopt_scr_width=1000\r\nopt_scr_height=600\r\n"));
  EXPECT_EQ(U8(GetProjectAspect(project.Get())), "15:9");
  TRef<TIniFile> sizeless = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\n"));
  EXPECT_EQ(U8(GetProjectAspect(sizeless.Get())), "");
}

// --- the pages -----------------------------------------------------------------------------------

class StyleWizardPages : public test::StyleWizardFixture {
 protected:
  void TearDown() override {
    // The pages stand on the tree's root and were handed the helper, so they go before both. The
    // null checks cover a test that stops before everything has been made.
    if (pages) pages->Free();
    pages = nullptr;
    delete tree;
    tree = nullptr;
    if (helper) helper->Free();
    helper = nullptr;
    test::StyleWizardFixture::TearDown();
  }
  // The pages over the project from the first slide (counted from 1), the user storage writable.
  void Open(TIniFile* project, int32_t first, int32_t count) {
    helper = New<TStyleStorageHelper>(u"", u"");
    helper->GetUser()->ReadOnly = false;
    tree = new test::TStandaloneTree(512, 700);
    pages = New<TStyleWizardHelper>(tree->Root);
    // Storage, project, texts and range all go in before Refresh, which brings the controls in
    // line with them. From then on the tests change the controls and expect the pages to follow.
    pages->SetStorageHelper(helper);
    pages->SetProject(project);
    pages->SetInfo(u"Sunset", u"Travel", u"Ann", u"");
    pages->SetRange(first, count);
    pages->Refresh();
  }
  TStyleSlidesOptionItem* Slides() const { return pages->SlidesItem; }
  TStyleDescriptionItem* Description() const { return pages->DescriptionItem; }
  // The style the pages make now; its key (the test fails without one).
  std::u16string Create() {
    std::u16string key;
    // EXPECT and not ASSERT, because a fatal gtest assertion can't be used in a function that
    // returns a value. The test therefore runs on after a failure here.
    EXPECT_TRUE(pages->CreateStyle(key));
    EXPECT_TRUE(IsStyleGuid(key)) << U8(key);
    return key;
  }

  // These stay null until Open, or a test that builds the pages itself, fills them; TearDown frees
  // them.
  TStyleStorageHelper* helper = nullptr;
  test::TStandaloneTree* tree = nullptr;
  TStyleWizardHelper* pages = nullptr;
};

TEST_F(StyleWizardPages, TypedNumbersFollowTheRangeRulesAndTheValuesFollowTheRange) {
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg"), c = Picture("c.jpg");
  // Ten slides, of which only the last three get pictures. The index counts from 0, so slides[7]
  // is slide 8 in the edits. The slides left at their defaults last 4 seconds with a transition of
  // 1 second, which the durations below rely on.
  std::vector<TUserSlide> slides(10);
  slides[7] = {4000, 1000, {a}, ""};
  slides[8] = {5000, 1000, {a, b}, ""};
  // One file named twice in other letter cases is one picture of its slide.
  slides[9] = {6000, 1000, {c, mDir / "Pics/C.JPG"}, ""};
  TRef<TIniFile> project = Project(slides);
  Open(project.Get(), 1, 5);
  EXPECT_EQ(U8(Slides()->FirstEdit->GetText()), "1");
  EXPECT_EQ(U8(Slides()->CountEdit->GetText()), "5");
  // As typed: slide 8 of 10 leaves room for 3.
  Slides()->FirstEdit->SetText(u"8");
  // Slides 8, 9 and 10 are all that remain, so the count falls from 5 to 3 in the edit and in the
  // range alike.
  EXPECT_EQ(U8(Slides()->CountEdit->GetText()), "3");
  EXPECT_EQ(pages->Range().Count, 3);
  // 1 + 2 + 1 pictures: "b.jpg" and "a.jpg" count on slide 9 even though slide 8 shows "a.jpg"
  // too, while the two spellings on slide 10 count once.
  EXPECT_EQ(U8(Slides()->PictureCountValue->Text), "4");
  // 4 + 5 + 6 seconds, and no slide after the last one adds no transition.
  EXPECT_EQ(U8(Slides()->DurationValue->Text), "15.0 ?s");
  // Five slides can't start at 8, so the start moves back to 10 - 5 + 1 = 6.
  Slides()->CountEdit->SetText(u"5");
  EXPECT_EQ(U8(Slides()->FirstEdit->GetText()), "6");
  // Slides 6 to 10: two without pictures, then 1 + 2 + 1.
  EXPECT_EQ(U8(Slides()->PictureCountValue->Text), "4");
  // Two slides fit from slide 6, so the start stays where it is.
  Slides()->CountEdit->SetText(u"2");
  // Slides 6 and 7 of 4 seconds each, then the transition into slide 8.
  EXPECT_EQ(U8(Slides()->DurationValue->Text), "9.0 ?s");
  // A text being typed is left alone until it is a number.
  Slides()->FixedStartEdit->SetText(u"");
  EXPECT_EQ(U8(Slides()->FixedStartEdit->GetText()), "");
  // Of two slides one must stay free to repeat, so the 4 is cut to 1 and the edit is rewritten
  // with it.
  Slides()->FixedStartEdit->SetText(u"4");
  EXPECT_EQ(U8(Slides()->FixedStartEdit->GetText()), "1");
}

TEST_F(StyleWizardPages, TheNewStyleTakesTheRangeAndItsFixedEnds) {
  const std::string a = Picture("a.jpg", "80x60");
  std::vector<TUserSlide> slides(7);
  // Each slide gets its own times so that a mix-up shows: slide 3 has index 2 and so lasts 5000 ms
  // with a transition of 700 ms. The last text adds two keys to the slide's section, one that the
  // slides outside the range keep and one that they lose.
  for (int32_t i = 0; i < 7; ++i) slides[i] = {3000 + 1000 * i, 500 + 100 * i, {a}, "KFSD=1\r\nSlideID=keep\r\n"};
  TRef<TIniFile> project = Project(slides);
  // The whole project as text, to show that making a style works on a copy and leaves the form's
  // project alone.
  const std::string before = test::IniText(project.Get());
  Open(project.Get(), 3, 3);
  Slides()->FixedStartEdit->SetText(u"1");
  Slides()->FixedLastEdit->SetText(u"1");
  // Slides 3, 4 and 5 (5, 6 and 7 s) with the transition into slide 6 (1 s).
  EXPECT_EQ(U8(Slides()->DurationValue->Text), "19.0 ?s");
  // The comment holds characters that XML must escape, and a line break. A parser turns a bare
  // line break in an attribute into a space, so the text only comes back whole if the break is
  // written as character references.
  Description()->CommentMemo->SetText(u"Warm <light> & \"long\" shadows\r\nSecond line");
  const std::u16string key = Create();
  EXPECT_EQ(test::IniText(project.Get()), before) << "the form's project stays as it was";
  // The index is read from disk further down, so it has to be saved first.
  ASSERT_TRUE(helper->GetUser()->SaveIndex());

  const std::string xml = StyleFolder(key) + "/style.xml";
  // Fatal, since the XPath queries below mean nothing on a file that doesn't parse.
  ASSERT_EQ(test::RunTool({"xmllint", "--noout", xml}), 0);
  EXPECT_EQ(test::XPath(xml, "string(/template/@name)"), "Sunset");
  EXPECT_EQ(test::XPath(xml, "string(/template/@subtype)"), "Travel");
  EXPECT_EQ(test::XPath(xml, "string(/template/@type)"), "Slide");
  // Counted and not read as a string, because string() gives the same empty text for a missing
  // attribute and an empty one.
  EXPECT_EQ(test::XPath(xml, "count(/template/@aspect)"), "0");
  EXPECT_EQ(test::XPath(xml, "string(/template/@comment)"), "Warm <light> & \"long\" shadows\r\nSecond line");
  EXPECT_EQ(test::XPath(xml, "count(/template/body/slide)"), "3");
  struct Expected {
    const char* Name;
    const char* Repeat;
  };
  // With one slide fixed at each end of three, only the middle one repeats. The slides keep their
  // numbers from the project, so the first slide of the style is "Slide3".
  const Expected expected[] = {{"Slide3", "False"}, {"Slide4", "True"}, {"Slide5", "False"}};
  for (int32_t i = 0; i < 3; ++i) {
    const std::string slide = "/template/body/slide[" + std::to_string(i + 1) + "]";
    EXPECT_EQ(test::XPath(xml, "string(" + slide + "/@name)"), expected[i].Name) << i;
    EXPECT_EQ(test::XPath(xml, "string(" + slide + "/@repeat)"), expected[i].Repeat) << expected[i].Name;
    EXPECT_EQ(test::XPath(xml, "string(" + slide + "/@settime)"), "True") << expected[i].Name;
    EXPECT_EQ(test::XPath(xml, "string(" + slide + "/sectionlink/@section)"), expected[i].Name) << i;
  }

  // The index entry as an outside INI reader sees it.
  const std::string index = User("userstyles_v9.ini");
  EXPECT_EQ(test::IniValue(index, U8(key), "name"), "Sunset");
  EXPECT_EQ(test::IniValue(index, U8(key), "subtype"), "Travel");
  EXPECT_EQ(test::IniValue(index, U8(key), "author"), "Ann");
  // The path starts with a placeholder for the styles folder and uses backslashes, so the entry
  // doesn't hold the folder's place on this machine.
  EXPECT_EQ(test::IniValue(index, U8(key), "filename"), "%styles%\\" + U8(key) + "\\style.xml");

  // The slides around the range keep only their transition (and KFSD); the range keeps the rest.
  auto saved = MakeRef<TIniFile>();
  ASSERT_TRUE(saved->LoadFromFile(UTF8ToWide(StyleFolder(key) + "/source.slm")));
  // The two slides before the range and the two after it. Their transition times must be the
  // original ones: slide 6 has 500 + 100 * 5 = 1000 ms.
  for (int32_t n : {1, 2, 6, 7}) {
    TIniSection* section = saved->FindSection(u"Slide" + IntToStrW(n));
    ASSERT_NE(section, nullptr) << n;
    ASSERT_NE(section->FindObject(u"TheEffect"), nullptr) << n;
    EXPECT_EQ(ReadString(section->FindObject(u"TheEffect"), u"time", u""), IntToStrW(500 + 100 * (n - 1))) << n;
    EXPECT_EQ(section->ReadString(u"KFSD", u""), u"1") << n;
    EXPECT_EQ(section->FindObject(u"Container"), nullptr) << n;
    EXPECT_EQ(section->FindKey(u"SlideID"), nullptr) << n;
  }
  for (int32_t n : {3, 4, 5}) EXPECT_NE(saved->FindSection(u"Slide" + IntToStrW(n))->FindObject(u"Container"), nullptr) << n;

  // The storage reads the style back with its lead and tail.
  TRootTemplate* style = helper->GetUser()->GetTemplate(key);
  ASSERT_NE(style, nullptr);
  // The storage hands out the base type; the slide, lead and tail counts are asked of the XML
  // style behind it.
  auto* xmlStyle = dynamic_cast<TXMLSLMTemplate*>(style);
  ASSERT_NE(xmlStyle, nullptr);
  EXPECT_EQ(xmlStyle->GetSlideCount(), 3);
  EXPECT_EQ(xmlStyle->LeadCount(), 1);
  EXPECT_EQ(xmlStyle->TailCount(), 1);
  // The last style slide still knows the transition that follows it.
  EXPECT_EQ(xmlStyle->GetSlide(2)->GetNextEffectTime(), 1000);
}

TEST_F(StyleWizardPages, AnEmptyNameTakesTheFirstFreeDefaultName) {
  // "My Style" and "My Style 2" are stored already.
  UserStorage({{test::kGuidA, "My Style", "User Styles", ""}, {test::kGuidB, "My Style 2", "Travel", ""}});
  TRef<TIniFile> project = Project({TUserSlide{}, TUserSlide{}});
  Open(project.Get(), 1, 2);
  struct Case {
    const char16_t* Typed;
    const char* Stored;
  };
  // Spaces alone count as an empty name, and spaces around a name are cut off. The second row gets
  // "My Style 3" again, so building the element doesn't use up the name.
  const Case cases[] = {{u"", "My Style 3"}, {u"   ", "My Style 3"}, {u"  Dusk  ", "Dusk"}};
  for (const Case& c : cases) {
    Description()->NameEdit->SetText(c.Typed);
    // BuildTemplate only returns the element, which the caller takes over. Nothing is stored, so
    // one set of pages serves all the rows.
    TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(pages->BuildTemplate(nullptr));
    std::u16string name;
    element->GetAttribute(u"name", name);
    EXPECT_EQ(U8(name), c.Stored) << U8(c.Typed);
  }
  // The shown default in the interface's language is stored as the program's own name.
  pages->SetTextLookup([](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = key == u"My_Style" ? u"Mein Stil" : def;
  });
  Description()->NameEdit->SetText(u"Mein Stil");
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(pages->BuildTemplate(nullptr));
  std::u16string name;
  element->GetAttribute(u"name", name);
  // "My Style" is stored already, yet no number is added: a typed name, unlike an empty one, isn't
  // moved on to a free one.
  EXPECT_EQ(U8(name), "My Style");
}

TEST_F(StyleWizardPages, TheAspectIsStoredOnlyForStylesOfTheProjectsAspect) {
  // 1000 x 600 is 15:9, the aspect that the caption and the stored style must show.
  TRef<TIniFile> project = Project({TUserSlide{}, TUserSlide{}}, 1000, 600);
  Open(project.Get(), 1, 2);
  EXPECT_TRUE(pages->AspectItem->AnyAspect->Checked);
  pages->SetTextLookup([](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    // The first "##" stands for the aspect. The "###" after it must survive, so only one place is
    // filled in.
    text = key == u"StyleAspectCurrent" ? u"Only for ## shows (not ###)" : def;
  });
  pages->SetAnyAspect(false);
  // The new lookup and the new choice reach the controls with this call.
  pages->Refresh();
  EXPECT_EQ(U8(pages->AspectItem->SameAspect->CaptionControl()->Text), "Only for 15:9 shows (not ###)");
  EXPECT_TRUE(pages->AspectItem->SameAspect->Checked);
  const std::u16string key = Create();
  TStyleInfo info;
  ASSERT_TRUE(helper->GetUser()->FindStyle(key, info, kStyleKeyGuid));
  EXPECT_EQ(U8(info.Aspect), "15:9");
  // Any aspect: none is stored.
  pages->AspectItem->AnyAspect->SetChecked(true);
  pages->AspectItem->SameAspect->SetChecked(false);
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(pages->BuildTemplate(nullptr));
  std::u16string aspect;
  // GetAttribute returns false for a missing attribute, so this tells no aspect from an empty one.
  EXPECT_FALSE(element->GetAttribute(u"aspect", aspect));
}

TEST_F(StyleWizardPages, TheCategoriesAreShownByTheirNamesAndStoredAsTheyAre) {
  UserStorage({{test::kGuidA, "One", "Travel", ""}, {test::kGuidB, "Two", "family", ""}, {test::kGuidC, "Three", "Autumn", ""}});
  TRef<TIniFile> project = Project({TUserSlide{}});
  // Built by hand and not through Open, because the category and its lookup must be in place
  // before the first Refresh. The storage isn't made writable, as this test only builds elements.
  helper = New<TStyleStorageHelper>(u"", u"");
  tree = new test::TStandaloneTree(512, 700);
  pages = New<TStyleWizardHelper>(tree->Root);
  pages->SetStorageHelper(helper);
  pages->SetProject(project.Get());
  pages->SetInfo(u"", u"Travel", u"", u"");
  // "Travel" is shown in the interface's language; the list follows the shown names.
  pages->SetCategoryLookup([](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    text = key == u"Travel" ? u"Reisen" : def;
  });
  pages->SetRange(1, 1);
  pages->Refresh();
  EXPECT_EQ(U8(Description()->CategoryEdit->GetText()), "Reisen");
  std::vector<std::string> shown;
  for (int32_t i = 0; i < Description()->Categories->Items->GetCount(); ++i)
    shown.push_back(U8(Description()->Categories->Items->GetString(i)));
  // Sorted without regard to case: by character codes "family" would come last. "User Styles" is
  // offered although no stored style uses it.
  EXPECT_EQ(shown, (std::vector<std::string>{"Autumn", "family", "Reisen", "User Styles"}));
  std::vector<std::string> stored;
  for (int32_t i = 0; i < pages->RawCategories->GetCount(); ++i) stored.push_back(U8(pages->RawCategories->GetString(i)));
  // The stored names run parallel to the shown ones: "Reisen" and "Travel" both sit at index 2.
  // Sorting or changing one list alone would store the wrong category.
  EXPECT_EQ(stored, (std::vector<std::string>{"Autumn", "family", "Travel", "User Styles"}));
  TRef<TXMLElement> element = TRef<TXMLElement>::Adopt(pages->BuildTemplate(nullptr));
  std::u16string subtype;
  element->GetAttribute(u"subtype", subtype);
  EXPECT_EQ(U8(subtype), "Travel");
  // A new category is stored as typed, trimmed.
  Description()->CategoryEdit->SetText(u" Winter ");
  element = TRef<TXMLElement>::Adopt(pages->BuildTemplate(nullptr));
  element->GetAttribute(u"subtype", subtype);
  EXPECT_EQ(U8(subtype), "Winter");
}

TEST_F(StyleWizardPages, NothingIsStoredWithoutSlidesOrWhenReplacingIsRefused) {
  UserStorage({{test::kGuidA, "Sunset", "Travel", ""}});
  TRef<TIniFile> empty = Project({});
  Open(empty.Get(), 1, 1);
  // Filled beforehand to show that a failed CreateStyle empties the key and doesn't leave the old
  // one standing.
  std::u16string key = u"left over";
  EXPECT_FALSE(pages->CreateStyle(key));
  EXPECT_TRUE(key.empty());
  TRef<TIniFile> project = Project({TUserSlide{}, TUserSlide{}});
  // The same pages go on with a project that has slides, so this time the refusal is the reason
  // for the failure.
  pages->SetProject(project.Get());
  pages->Refresh();
  // "Sunset" in "Travel" exists: a refused replacement stores nothing.
  int32_t asked = 0;
  helper->GetUser()->OnConfirmReplace = [&](TSLMStyleStorage*, const std::u16string&) {
    ++asked;
    return false;
  };
  // Taken just before the call, so the comparison below sees only what CreateStyle itself changes
  // in the user's folder.
  const std::vector<std::string> before = test::TreeOf(User());
  EXPECT_FALSE(pages->CreateStyle(key));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(test::TreeOf(User()), before);
}

}  // namespace
}  // namespace slm
