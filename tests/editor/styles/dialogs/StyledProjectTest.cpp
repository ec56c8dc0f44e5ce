// What the Slide Styles dialog hands the main window, from a preview the wizard builder made over a
// real style: the style options of every slide, the kept durations, the last slide cut by the
// following transition (never before its own transition ends) with its key points following, the
// transitions the slides need taken from the effect libraries; and the rename and re-categorise
// operations over a real user storage.
#include "editor/styles/dialogs/vclSLMStyleDlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "editor/styles/StyleStorageTestSupport.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::Slide;
using test::TStyleOutline;

// A library file defining one custom effect.
std::string EffectLibraryText(const std::string& name) {
  return "[Main]\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n  object " + name + ":custom\r\n    slide_1=" + name +
         "v\r\n    revision=7\r\n  end\r\nend\r\n\r\n[effect_" + name + "v]\r\nobject Container:Root\r\nend\r\n";
}

// The styles root of the storage tests, with "%effects%" over a shipped library and the user's.
class StyledProject : public test::TStylesRootTest {
 protected:
  void SetUp() override {
    test::TStylesRootTest::SetUp();
    TPathModifiersList list;
    GetPathModifiers(list);
    AddPathModifier(list, u"%effects%", mDir.WPath("effects"), false);
    AddPathModifier(list, u"%effects%", mDir.WPath("usereffects"), true);
    SetPathModifiers(list);
    std::filesystem::create_directories(mDir / "effects");
    std::filesystem::create_directories(mDir / "usereffects");
    test::WriteBytes(mDir / "effects/effectstore.ini", EffectLibraryText("storeswirl"));
    test::WriteBytes(mDir / "usereffects/effectuser.ini", EffectLibraryText("userwipe"));
  }

  // The preview of the outline for two pictures, as the background builder makes it.
  TRef<TIniFile> Preview(const TStyleOutline& outline, int32_t followingTransition) {
    std::filesystem::create_directories(mDir / "style");
    style = test::LoadTestStyle(test::WriteTestStyle(mDir / "style", outline));
    auto builder = MakeRef<TWizardBuilder>(style.Get());
    std::vector<TPictureInfo> pictures(2);
    pictures[0].FileName = u"/pictures/a.jpg";
    pictures[1].FileName = u"/pictures/b.jpg";
    for (TPictureInfo& p : pictures) p.Aspect = 1.5;
    builder->AddPictures(pictures, 2);
    builder->PrepareSlides(followingTransition);
    auto document = MakeRef<TIniFile>();
    EXPECT_TRUE(builder->BuildProject(document.Get()));
    return document;
  }

  TRef<TXMLSLMTemplate> style;
};

int32_t SyncPos(TIniFile* document, int32_t n) {
  return document->ReadInteger(u"Times", u"opt_synchpos" + IntToStrW(n), -1);
}

// The last slide's key point named so: its origin and time.
std::pair<std::u16string, int32_t> KeyPointOf(TIniFile* document, int32_t slide, const std::u16string& name) {
  TIniSection* section = document->FindSection(u"Slide" + IntToStrW(slide));
  TIniObject* found = nullptr;
  if (section)
    for (TIniObject* root = section->FirstObject(); root; root = section->NextObject(root))
      for (TIniObject* object = root->FirstObject(); object; object = root->NextObject(object))
        for (TIniObject* key = object->FirstObject(); key; key = object->NextObject(key))
          if (key->GetName() == name) found = key;
  if (!found) return {u"<none>", -1};
  return {found->ReadString(u"Origin", u""), ReadInteger(found->FindKey(u"Time"), 0)};
}

TEST_F(StyledProject, StyleOptionsGoBackAndForthAsOneEscapedValue) {
  auto settings = MakeRef<TIniSection>();
  settings->SetName(u"{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}");
  settings->WriteString(u"time", u"1.5");
  settings->WriteString(u"Text", u"\"Summer\\nat the sea\"");
  const TByteString value = StyleOptionsValue(settings.Get());
  EXPECT_EQ(value.ToStdString().find('\n'), std::string::npos) << "one INI value holds no line break";
  auto back = MakeRef<TIniSection>();
  ASSERT_TRUE(ReadStyleOptionsValue(value, back.Get()));
  EXPECT_EQ(back->GetName(), settings->GetName());
  EXPECT_EQ(back->ReadString(u"time", u""), u"1.5");
  EXPECT_EQ(back->ReadString(u"Text", u""), u"\"Summer\\nat the sea\"");

  // A value with no section gives empty settings without a name; a broken escape leaves them alone.
  ASSERT_TRUE(ReadStyleOptionsValue(WideToByteString(u"time=1"), back.Get()));
  EXPECT_EQ(back->GetName(), u"");
  back->SetName(u"kept");
  EXPECT_FALSE(ReadStyleOptionsValue(WideToByteString(u"[a]\\q"), back.Get()));
  EXPECT_EQ(back->GetName(), u"kept");
}

TEST_F(StyledProject, EverySlideTakesTheOptionsAndTheLastEndsEarlierButNotBeforeItsTransition) {
  struct Case {
    const char* Label;
    int32_t LastMs, LastEffectMs;
    bool Keep;
    int32_t Following;      // the transition after the styled slides
    int32_t AfterEffect;    // the preview's "aftereffecttime"
    bool KeepDurations;
    int32_t LastEnd;        // the last slide's end in the result, from the previous end
  };
  const Case cases[] = {
      {"kept, cut by the following transition", 4000, 1000, true, 1000, 0, true, 3000},
      {"kept, the cut stops at the slide's own transition", 1500, 1000, true, 1000, 0, true, 1000},
      {"kept without a following transition", 4000, 1000, true, 0, 600, true, 4000},
      {"not kept: cut by the preview's after-effect time", 4000, 1000, false, 1000, 600, false, 3400},
      {"not kept, no after-effect time", 4000, 1000, false, 1000, 0, false, 4000},
  };
  for (const Case& c : cases) {
    TStyleOutline outline;
    outline.Slides = {Slide(1, false), Slide(1, false, c.LastMs, c.LastEffectMs)};
    // The last slide's key points: at its end, at the end of the transition into it.
    outline.Slides[1].Objects =
        "  object Pic9:Image\r\n    ImageName=TextWithSize:800:600\r\n"
        "    object KEnd:KeyPoint\r\n      Origin=SlideEnd\r\n      Time=0\r\n    end\r\n"
        "    object KIn:KeyPoint\r\n      Origin=PrevEffectEnd\r\n      Time=0\r\n    end\r\n  end\r\n";
    TRef<TIniFile> preview = Preview(outline, c.Following);
    preview->WriteInteger(u"Main", u"aftereffecttime", c.AfterEffect);
    const TByteString options = WideToByteString(u"[{G}]\\ntime=1\\n");
    TByteString before, after;
    preview->SaveToEscapedBytes(before);
    TRef<TIniFile> result =
        TRef<TIniFile>::Adopt(BuildStyledProject(preview.Get(), options, c.Keep, c.Following, c.KeepDurations));
    ASSERT_TRUE(result) << c.Label;
    preview->SaveToEscapedBytes(after);
    EXPECT_EQ(after.ToStdString(), before.ToStdString()) << c.Label << ": the preview stays as it was";
    for (int32_t n = 1; n <= 2; ++n) {
      TIniSection* section = result->FindSection(u"Slide" + IntToStrW(n));
      ASSERT_NE(section, nullptr) << c.Label;
      EXPECT_EQ(GetRawValue(section->FindKey(u"StyleOptions")).ToStdString(), options.ToStdString()) << c.Label;
      EXPECT_EQ(section->ReadString(u"KFSD", u"-"), c.KeepDurations ? u"1" : u"-") << c.Label;
    }
    EXPECT_EQ(SyncPos(result.Get(), 1), SyncPos(preview.Get(), 1)) << c.Label;
    EXPECT_EQ(SyncPos(result.Get(), 2) - SyncPos(result.Get(), 1), c.LastEnd) << c.Label;
    const bool cut = (c.Keep ? c.Following : c.AfterEffect) != 0;
    EXPECT_EQ(result->FindSection(u"Main")->FindKey(u"aftereffecttime") == nullptr, cut) << c.Label;
    // Kept, the key point at the end stays at the end (through the following transition); cut by
    // the after-effect time it keeps its moment. The one at the end of the incoming transition
    // stays there.
    const std::pair<std::u16string, int32_t> end = KeyPointOf(result.Get(), 2, u"KEnd");
    if (c.Keep || !cut) EXPECT_EQ(end.first, u"SlideEnd") << c.Label;
    else EXPECT_EQ(end, std::make_pair(std::u16string(u"SlideBegin"), c.LastMs)) << c.Label;
    EXPECT_EQ(KeyPointOf(result.Get(), 2, u"KIn").first, u"PrevEffectEnd") << c.Label;
  }
}

TEST_F(StyledProject, TransitionsTheSlidesNameComeFromTheLibraryThenTheUsersEffects) {
  TStyleOutline outline;
  outline.Slides = {Slide(1, false), Slide(1, false), Slide(1, false)};
  TRef<TIniFile> preview = Preview(outline, 0);
  const std::u16string refs[] = {u"storeswirl", u"userwipe", u"nowhere"};
  for (int32_t n = 1; n <= 3; ++n) {
    TIniSection* section = preview->FindSection(u"Slide" + IntToStrW(n));
    TIniObject* effect = section->FindObjectOfClass(u"TheEffect", u"AnEffect");
    ASSERT_NE(effect, nullptr);
    effect->WriteString(u"ref", refs[n - 1]);
  }
  TRef<TIniFile> result = TRef<TIniFile>::Adopt(BuildStyledProject(preview.Get(), TByteString(), true, 0, false));
  auto effects = MakeRef<TSLMEffectManager>(result.Get(), 0, 0);
  ASSERT_GE(effects->IndexOfEffect(u"storeswirl"), 0);
  EXPECT_EQ(effects->GetEffect(effects->IndexOfEffect(u"storeswirl"))->ReadValue(u"revision"), u"7");
  EXPECT_GE(effects->IndexOfEffect(u"userwipe"), 0);
  EXPECT_LT(effects->IndexOfEffect(u"nowhere"), 0) << "a transition found nowhere is not invented";
  EXPECT_NE(result->FindSection(u"effect_storeswirlv"), nullptr) << "its variant comes along";
  // Asked again, nothing more is copied.
  EXPECT_EQ(AddMissingStyleEffects(result.Get()), 0);
}

TEST_F(StyledProject, RenamesAndMovesChangeOnlyOnRealChangesAndLetterCaseIsOne) {
  using test::TEntry;
  const std::string d = "{D0000000-0000-0000-0000-00000000000D}";
  struct Case {
    const char* Label;
    int32_t Operation;  // 0 rename style A, 1 move style A, 2 rename A's category
    const char16_t* Entered;
    bool Changed;
    // The names and categories of A, its 4:3 variant B, and C of the same category, afterwards.
    const char* A;
    const char* B;
    const char* C;
  };
  const Case cases[] = {
      {"the same name", 0, u"Beach", false, "Beach/Travel", "Beach/Travel", "Dunes/Travel"},
      {"another letter case", 0, u"beach", true, "beach/Travel", "beach/Travel", "Dunes/Travel"},
      {"an empty name", 0, u"", false, "Beach/Travel", "Beach/Travel", "Dunes/Travel"},
      {"a new category: the style and its variants move", 1, u"Sea", true, "Beach/Sea", "Beach/Sea", "Dunes/Travel"},
      {"its category in another case: the category is renamed", 1, u"travel", true, "Beach/travel", "Beach/travel",
       "Dunes/travel"},
      {"its own category exactly", 1, u"Travel", false, "Beach/Travel", "Beach/Travel", "Dunes/Travel"},
      {"a category renamed", 2, u"Journeys", true, "Beach/Journeys", "Beach/Journeys", "Dunes/Journeys"},
      {"a category renamed to itself", 2, u"Travel", false, "Beach/Travel", "Beach/Travel", "Dunes/Travel"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(User());
    std::filesystem::create_directories(User());
    TRef<TSLMStyleStorage> storage = UserStorage({{test::kGuidA, "Beach", "Travel", "16:9"},
                                                  {test::kGuidB, "Beach", "Travel", "4:3"},
                                                  {test::kGuidC, "Dunes", "Travel", ""},
                                                  {d, "Beach", "Other", ""}});
    TStyleInfo a;
    ASSERT_TRUE(storage->FindStyle(UTF8ToWide(test::kGuidA), a, kStyleKeyGuid)) << c.Label;
    bool changed = false;
    if (c.Operation == 0) changed = RenameStyleTo(storage.Get(), a, c.Entered);
    else if (c.Operation == 1) changed = MoveStyleToCategory(storage.Get(), a, c.Entered);
    else changed = RenameStyleCategory(storage.Get(), a.Subtype, c.Entered);
    EXPECT_EQ(changed, c.Changed) << c.Label;
    // Read back from the saved index, as the next dialog sees it.
    auto again = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
    auto text = [&](const std::string& guid) {
      TStyleInfo info;
      again->FindStyle(UTF8ToWide(guid), info, kStyleKeyGuid);
      return WideToUTF8(info.Name + u"/" + info.Subtype);
    };
    EXPECT_EQ(text(test::kGuidA), c.A) << c.Label;
    EXPECT_EQ(text(test::kGuidB), c.B) << c.Label;
    EXPECT_EQ(text(test::kGuidC), c.C) << c.Label;
    EXPECT_EQ(text(d), "Beach/Other") << c.Label << ": a style of another category stays";
  }
}

TEST_F(StyledProject, AnEnteredCategoryTextMapsBackToTheCategoryItShows) {
  // A language that shows the category "Travel stories" (key "Travel_stories") as "Journeys".
  FreeLanguageDocuments();
  test::WriteBytes(mDir / "English.ini", "\xEF\xBB\xBF[StyleCategory]\r\nTravel_stories=Journeys\r\n");
  LoadLanguageDocuments("English", {mDir.WPath("")});
  struct Case {
    const char16_t* Entered;
    const char16_t* Category;
  };
  const Case cases[] = {{u"Journeys", u"Travel stories"}, {u"journeys", u"journeys"}, {u"Holidays", u"Holidays"}};
  for (const Case& c : cases) EXPECT_EQ(CategoryOfEnteredText(c.Entered), c.Category) << WideToUTF8(c.Entered);
  FreeLanguageDocuments();
}

}  // namespace
}  // namespace slm
