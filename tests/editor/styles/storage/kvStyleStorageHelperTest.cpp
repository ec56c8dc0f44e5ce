// The storages of the Create Style form, and the style that ships with the program, found where
// the program looks for styles, exported and imported again.
#include "editor/styles/storage/kvStyleStorageHelper.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "editor/styles/StyleStorageTestSupport.h"
#include "editor/styles/builder/kvWizardBuilder.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/templates/kvXMLTemplates.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using test::IndexText;
using test::kGuidA;
using test::kGuidB;
using test::OutlineOf;
using test::U8;
using StyleStorageHelper = test::TStylesRootTest;

// Storage 0 is the shipped one and 1 the user's; an index outside the list, 2 or -1 here, gives
// null. The shipped index is written into the fixture's folder first, so that there is something
// to read when the storage is asked.
TEST_F(StyleStorageHelper, HoldsTheShippedAndTheUsersStorages) {
  fs::create_directories(mDir / ("builtin/" + kGuidA));
  // The guid appears three times and must agree: as the folder's name, inside the style and in the
  // row of the index.
  test::WriteTestStyle(mDir / ("builtin/" + kGuidA), OutlineOf({kGuidA, "Shipped", "Simple", ""}));
  test::WriteBytes(mDir / "builtin/styles.ini", IndexText({{kGuidA, "Shipped", "Simple", ""}}));
  auto helper = MakeRef<TStyleStorageHelper>(u"/buttons/", u"9.01");
  ASSERT_EQ(helper->GetCount(), 2);
  EXPECT_EQ(helper->GetStorage(0), helper->GetBuiltIn());
  EXPECT_EQ(helper->GetStorage(1), helper->GetUser());
  EXPECT_EQ(helper->GetStorage(2), nullptr);
  EXPECT_EQ(helper->GetStorage(-1), nullptr);
  EXPECT_EQ(helper->GetBuiltIn()->IndexPath(), GetStylesIndexPath());
  EXPECT_EQ(helper->GetUser()->IndexPath(), GetUserStylesIndexPath());
  EXPECT_TRUE(helper->GetBuiltIn()->ReadOnly);
  EXPECT_TRUE(helper->GetUser()->ReadOnly);
  EXPECT_EQ(helper->GetUser()->VersionText, u"9.01");
  EXPECT_EQ(helper->GetBuiltIn()->GetCount(), 1);
  EXPECT_FALSE(helper->UserHasStyle(UTF8ToWide(kGuidA)));  // no user index on disk
  fs::create_directories(User(kGuidB));
  test::WriteTestStyle(User(kGuidB), OutlineOf({kGuidB, "Mine", "Simple", ""}));
  test::WriteBytes(User("userstyles_v9.ini"), IndexText({{kGuidB, "Mine", "Simple", ""}}));
  // The user's storage was already asked while it had no index, so the files written since then
  // are taken in by a refresh before it is asked again.
  helper->RefreshAll();
  EXPECT_TRUE(helper->UserHasStyle(UTF8ToWide(kGuidB)));
  // The new storage goes to the end and its position comes back: two were there, so it is 2, the
  // index that gave null above. The temporary reference ends with this statement, so the helper
  // has to hold one of its own for the storage to live on.
  EXPECT_EQ(helper->AddStorage(MakeRef<TSLMStyleStorage>(GetOldUserStylesIndexPath()).Get()), 2);
  EXPECT_NE(helper->GetStorage(2), nullptr);
}


// Names the style's row in the shipped index, and after the import also its folder below the
// user's styles.
const std::string kShippedGuid = "{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}";

TEST(ShippedStyle, IsFoundWhereTheProgramLooksAndTravelsInAPackage) {
  SLM_REQUIRE_TOOLS("xmllint", "identify", "unzip");
  TSlmProgram* program = test::ResetProgram();
  // Whatever happens, the next test finds the macros as they were.
  struct TRestore {
    TPathModifiersList Modifiers;
    // Copied while the guard is constructed, which is before the test puts its own hook in place.
    std::function<void(const std::vector<TPathModifierCandidate>&)> Hook = SetPathModifiersHook;
    TRestore() {
      ExpandedPathModifiers(u"");
      GetPathModifiers(Modifiers);
    }
    // Runs also when a failed ASSERT leaves the test early. The guard is declared before the
    // storages and the temporary folder, so it is destroyed after them and the macros stay in
    // place while they are released.
    ~TRestore() {
      SetPathModifiers(Modifiers);
      SetPathModifiersHook = Hook;
    }
  } restore;
  // The program's own candidates for "%styles%", installed as the main window installs them.
  SetPathModifiersHook = [](const std::vector<TPathModifierCandidate>& list) {
    TPathModifiersList items;
    for (const TPathModifierCandidate& c : list) AddPathModifier(items, c.Macro, c.Folder, c.UseWhenMissing);
    SetPathModifiers(items);
  };
  auto document = MakeRef<TIniFile>();
  // The hook must already be set here, since it is what turns the candidates into the macros that
  // the paths below are expanded with.
  UpdatePathModifiersForDocument(document.Get(), u"");
  InstallStyleMediaHooks();

  auto helper = MakeRef<TStyleStorageHelper>(program->ButtonsFolderSlash, program->Version + program->Release);
  TSLMStyleStorage* shipped = helper->GetBuiltIn();
  const std::string index = U8(ExpandStylePath(GetStylesIndexPath()));
  // canonical() resolves links and dot segments, so two spellings of one file compare equal; it
  // throws when the file does not exist, which fails the test too.
  EXPECT_EQ(fs::canonical(index), fs::canonical(SLM_SOURCE_DIR "/data/Themes/styles.ini"));
  EXPECT_EQ(test::ReadBytes(index).substr(0, 3), "\xEF\xBB\xBF");
  TStyleInfo info;
  // Fills info from the index; the checks that follow hold its name, subtype, picture count and
  // fixed flag against what the style's own file says.
  ASSERT_TRUE(shipped->FindStyle(UTF8ToWide(kShippedGuid), info, kStyleKeyGuid));
  auto* style = dynamic_cast<TXMLSLMTemplate*>(shipped->GetTemplate(UTF8ToWide(kShippedGuid)));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->GetName(), info.Name);
  EXPECT_EQ(style->GetSubtype(), info.Subtype);
  EXPECT_EQ(style->GetImageCount(), info.Count);
  EXPECT_EQ(style->IsFixed(), info.Fixed);
  // With one lead and one tail slide, two of the four are left to repeat, so the six slides built
  // below are 1 + 2 * 2 + 1.
  EXPECT_EQ(style->GetSlideCount(), 4);
  EXPECT_EQ(style->LeadCount(), 1);
  EXPECT_EQ(style->TailCount(), 1);
  ASSERT_NE(style->GetProject(), nullptr);
  for (int32_t i = 0; i < style->GetSlideCount(); ++i) {
    EXPECT_GT(style->GetSlide(i)->GetTime(), 0) << i;
    EXPECT_EQ(style->GetSlide(i)->GetImageCount(), 1) << i;
  }
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", U8(ExpandStylePath(info.FileName))}), 0);
  auto media = MakeRef<TStringList>();
  style->GetMediaFiles(media.Get());
  EXPECT_GE(media->GetCount(), 1);
  for (int32_t i = 0; i < media->GetCount(); ++i) EXPECT_TRUE(test::Exists(U8(media->GetString(i)))) << U8(media->GetString(i));
  // It builds a show of the user's pictures, as the Slide Styles dialog builds one.
  {
    auto builder = MakeRef<TWizardBuilder>(style);
    std::vector<TPictureInfo> pictures(6);
    for (size_t i = 0; i < pictures.size(); ++i) {
      pictures[i].FileName = UTF8ToWide(SLM_SOURCE_DIR "/data/Examples/Sample Project/Cake.jpg");
      pictures[i].Aspect = 16.0 / 9.0;
    }
    builder->AddPictures(pictures, static_cast<int32_t>(pictures.size()));
    builder->PrepareSlides(0);
    EXPECT_EQ(builder->GetSlideCount(), 6);
    auto show = MakeRef<TIniFile>();
    EXPECT_TRUE(builder->BuildProject(show.Get()));
    EXPECT_EQ(show->ReadInteger(u"Times", u"opt_slidescount", 0), 6);
  }
  // Its pictures are real pictures.
  const std::string folder = U8(ExtractFilePathW(ExpandStylePath(info.FileName), false));
  // 960 by 540 is 16:9, the aspect given to the pictures above.
  EXPECT_EQ(test::RunOutput({"identify", "-format", "%w:%h", folder + "/backdrop.png"}), "960:540");

  // Exported from the shipped folder and imported by the user: a copy of its own, every file it
  // names inside its folder.
  test::TempDir dir;
  ASSERT_TRUE(shipped->ExportPackage(UTF8ToWide(kShippedGuid), kStyleKeyGuid, dir.WPath("shipped.slmstyle")));
  EXPECT_EQ(test::RunTool({"unzip", "-t", dir / "shipped.slmstyle"}), 0);
  // From here on "%styles%" means a folder inside the temporary one. The export had to come first,
  // because the shipped storage finds its files through the same macro.
  TPathModifiersList own;
  AddPathModifier(own, u"%styles%", dir.WPath("user"), true);
  SetPathModifiers(own);
  auto user = MakeRef<TSLMStyleStorage>(GetUserStylesIndexPath());
  std::u16string key;
  EXPECT_EQ(user->ImportPackage(dir.WPath("shipped.slmstyle"), key), kStyleDone);
  EXPECT_EQ(U8(key), kShippedGuid);
  TRootTemplate* copy = user->GetTemplate(key);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), info.Name);
  EXPECT_TRUE(test::Exists(dir / ("user/" + kShippedGuid + "/backdrop.png")));
}

}  // namespace
}  // namespace slm
