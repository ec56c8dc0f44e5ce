/*
 * Runs the user's effect library against a temporary effects folder and checks what ends up in
 * memory, in the library document and on disk. A library document holds only the definitions of
 * transitions; the content of each lies in a source file in a folder named after it, read through
 * GetVariantSection and written by Save. The tests follow that split through creating, importing,
 * renaming, damaging and deleting transitions. The later ones cover the time scaling of key
 * points, the project made for editing a transition, and the merge done when a project is opened.
 */
#include "editor/styles/effects/slmUserEffects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/convert/OpenSlmProject.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/styles/effects/EffectsTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

using UserEffects = test::EffectFoldersTest;

// Adopt takes over the reference that LoadIniText returns, so the caller's TRef is the one that
// releases the document. A failed parse is recorded but does not stop the test.
TRef<TIniFile> LibraryDocument(const std::string& text) {
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  EXPECT_TRUE(document);
  return document;
}

// Null both when no effect has the name and when the effect found is not a user effect, so callers
// can check for the two in one assertion.
TUserEffectProp* UserEffect(TSLMEffectManager* manager, const std::u16string& name) {
  return dynamic_cast<TUserEffectProp*>(manager->FindEffect(name));
}

// Only "base" is created on disk, which is what separates the second and third rows: a base folder
// counts only if it exists, otherwise the path falls back to the effects folder. Names that could
// lead out of the folder, such as ".." or one with a backslash, get no source path at all.
TEST_F(UserEffects, SourcesLieInAFolderNamedAfterTheTransition) {
  fs::create_directories(dir / "base");
  struct Case {
    const char* Label;
    std::string Name;
    std::string Base;      // "" none
    std::string Expected;  // relative to the test folder; "" no source file
  };
  const Case cases[] = {
      {"no base folder", "abc", "", "effects/abc/abc.effsrc"},
      {"a base folder", "abc", "base", "base/abc/abc.effsrc"},
      {"a missing base folder", "abc", "gone", "effects/abc/abc.effsrc"},
      {"a GUID, lower case", "{9A0B-CD}", "", "effects/{9a0b-cd}/{9a0b-cd}.effsrc"},
      {"a name that climbs", "..", "", ""},
      {"a name with a folder", "a\\b", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition(c.Name)));
    auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), c.Base.empty() ? u"" : dir.WPath(c.Base));
    TUserEffectProp* effect = UserEffect(manager.Get(), UTF8ToWide(c.Name));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(WideToUTF8(effect->SourcePath()), c.Expected.empty() ? "" : dir / c.Expected);
  }
}

// Looking up a variant without creating it still has effects: the transition's folder and an
// in-memory source document are there afterwards, but no file is written. The document already
// carries the minor version 33.
TEST_F(UserEffects, AMissingSourceGivesNoSectionButAFolderAndANewDocument) {
  TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition("abc")));
  auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  TUserEffectProp* effect = UserEffect(manager.Get(), u"abc");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetVariantSection(0, false), nullptr);
  EXPECT_TRUE(fs::is_directory(Effects() + "/abc"));
  EXPECT_FALSE(test::Exists(Effects() + "/abc/abc.effsrc"));
  ASSERT_NE(effect->SourceDocument(), nullptr);
  EXPECT_EQ(effect->SourceDocument()->ReadString(u"Main", u"minorversion", u""), u"33");
  // Nothing went into the library document.
  EXPECT_EQ(document->FindSection(u"effect_abc"), nullptr);

  // A read-only library makes no folder.
  TRef<TIniFile> store = LibraryDocument(test::EffectLibraryText(test::CustomDefinition("def")));
  auto readOnly = MakeRef<TSLMUserEffectManager>(store.Get(), u"");
  // Set before the first lookup, since a lookup is what would make the folder. Even a request to
  // create the section then gives null.
  readOnly->ReadOnly = true;
  EXPECT_EQ(UserEffect(readOnly.Get(), u"def")->GetVariantSection(0, true), nullptr);
  EXPECT_FALSE(test::Exists(Effects() + "/def"));
}

// A full round trip: create a transition, fill a variant, save it, and read it back through a
// second manager that has only the library document and the disk to go by.
TEST_F(UserEffects, SavedVariantsComeBackFromTheirSourceWithTheirPictures) {
  test::PutFile(dir / "outside/photo.jpg", "jpeg bytes");
  auto document = MakeRef<TIniFile>();
  auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  auto* effect = dynamic_cast<TUserEffectProp*>(manager->NewCustomEffect());
  ASSERT_NE(effect, nullptr);
  const std::u16string name = effect->GetName();
  // The second argument asks for the section to be created. With false, a new transition without
  // content would give null, as the test above shows.
  TIniSection* section = effect->GetVariantSection(0, true);
  ASSERT_NE(section, nullptr);
  FillDefaultCustomVariant(section);
  TIniObject* picture = TIniObject::Create(section->FindObjectOfClass(u"Container", u"Root"), u"Photo", u"Image");
  // The picture starts outside the transition's folder, so finding it there later proves that Save
  // copied it and did not just keep the old path.
  picture->WriteString(u"ImageName", dir.WPath("outside/photo.jpg"));
  effect->Save();

  const std::string folder = Effects() + "/" + WideToUTF8(name);
  ASSERT_TRUE(test::Exists(folder + "/" + WideToUTF8(name) + ".effsrc"));
  EXPECT_EQ(test::ReadBytes(folder + "/photo.jpg"), "jpeg bytes");
  EXPECT_EQ(effect->ReadValue(u"minorversion"), u"33");
  EXPECT_EQ(document->FindSection(u"effect_" + name), nullptr) << "the content stays out of the library";

  // Another manager over the same library reads the content from the file, the picture's path
  // rewritten to the copy.
  auto again = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  TIniSection* read = UserEffect(again.Get(), name)->GetVariantSection(0, false);
  ASSERT_NE(read, nullptr);
  TIniObject* photo = FindObject(read->FindObjectOfClass(u"Container", u"Root"), u"Photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(WideToUTF8(photo->ReadString(u"ImageName", u"")), folder + "/photo.jpg");
}

// Here the library document still carries [effect_abc] itself and there is no source file. The
// lookup finds that section without being asked to create one, and Save is what puts it into the
// file.
TEST_F(UserEffects, VariantsTheLibraryStillKeepsMoveIntoTheSource) {
  TRef<TIniFile> document = LibraryDocument(
      test::EffectLibraryText(test::CustomDefinition("abc"), "[effect_abc]\r\nCoverMode=1\r\nKept=inline\r\n"));
  auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  TUserEffectProp* effect = UserEffect(manager.Get(), u"abc");
  TIniSection* section = effect->GetVariantSection(0, false);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->ReadString(u"Kept", u""), u"inline");
  effect->Save();
  EXPECT_NE(test::ReadBytes(Effects() + "/abc/abc.effsrc").find("Kept=inline"), std::string::npos);
}

// A transition imported from a pack becomes a new custom transition of the user's library under a
// GUID name of its own, each import another one, its variants in the source file of that name.
TEST_F(UserEffects, ImportedTransitionsGetNewGuidNamesAndTheirOwnSources) {
  TRef<TIniFile> pack = LibraryDocument(
      test::EffectLibraryText(test::CustomDefinition("packfx"), "[effect_packfx]\r\nCoverMode=1\r\nFrom=pack\r\n"));
  // The pack is opened with the plain manager, so its transition has no source file and its
  // variants lie in the pack's own document.
  auto packManager = MakeRef<TSLMEffectManager>(pack.Get(), 0, 0);
  TEffectProp* source = packManager->FindEffect(u"packfx");
  ASSERT_NE(source, nullptr);
  auto library = MakeRef<TIniFile>();
  auto manager = MakeRef<TSLMUserEffectManager>(library.Get(), u"");
  std::vector<std::u16string> names;
  // The same source is imported twice, to show that the second import neither reuses nor
  // overwrites the first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto* imported = dynamic_cast<TUserEffectProp*>(manager->NewCustomEffect());
    ASSERT_NE(imported, nullptr);
    // Assign copies the pack's content into the new transition and Save writes it to the file. The
    // name stays the one given by NewCustomEffect.
    imported->Assign(source, true);
    imported->Save();
    const std::u16string name = imported->GetName();
    // A GUID in braces: 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(name.size(), 38u) << WideToUTF8(name);
    EXPECT_EQ(name.front(), u'{');
    EXPECT_EQ(imported->ReadValue(u"slide_1"), u"packfx") << "the variant keeps its value";
    // The path is built from the name as it stands. As source paths are in lower case, the
    // comparison also requires the generated name to have no capitals.
    const std::string file = Effects() + "/" + WideToUTF8(name) + "/" + WideToUTF8(name) + ".effsrc";
    EXPECT_EQ(WideToUTF8(imported->SourcePath()), file);
    EXPECT_NE(test::ReadBytes(file).find("From=pack"), std::string::npos) << file;
    names.push_back(name);
  }
  EXPECT_NE(names[0], names[1]);
  EXPECT_EQ(manager->FindEffect(u"packfx"), nullptr) << "the pack's name is not taken";
  EXPECT_EQ(library->FindSection(u"effect_packfx"), nullptr) << "the content stays out of the library";
}

TEST_F(UserEffects, RenamingReadsTheSourceOfTheNewName) {
  // The target file exists before the rename and keeps its section under the old name, with
  // CoverMode 7 to tell it apart from the value written in memory.
  test::PutFile(Effects() + "/new/new.effsrc", "[Main]\r\nminorversion=33\r\n[effect_old]\r\nCoverMode=7\r\n");
  TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition("old")));
  auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  TUserEffectProp* effect = UserEffect(manager.Get(), u"old");
  // This edit is never saved. After the rename the lookup gives 7 and not 1, so unsaved content of
  // the old source is not carried over to the new name.
  effect->GetVariantSection(0, true)->WriteString(u"CoverMode", u"1");
  effect->Rename(u"new", u"custom");
  EXPECT_EQ(WideToUTF8(effect->SourcePath()), Effects() + "/new/new.effsrc");
  // The variant item still names "old": its section is found in the new file.
  TIniSection* section = effect->GetVariantSection(0, false);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->ReadString(u"CoverMode", u""), u"7");
}

// A file that can't be parsed is treated as unreadable, not as missing. The transition can still
// be given a section in memory, but Save must leave the file byte for byte as it was, so that the
// user's data is not lost.
TEST_F(UserEffects, ADamagedSourceIsNeitherUsedNorOverwritten) {
  const std::string damaged = "not a project at all";
  test::PutFile(Effects() + "/abc/abc.effsrc", damaged);
  TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition("abc")));
  auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
  TUserEffectProp* effect = UserEffect(manager.Get(), u"abc");
  EXPECT_EQ(effect->GetVariantSection(0, false), nullptr);
  EXPECT_TRUE(effect->SourceUnreadable());
  // Creating a section succeeds here, so the Save below has something to write and its restraint
  // is really tested.
  ASSERT_NE(effect->GetVariantSection(0, true), nullptr);
  effect->Save();
  EXPECT_EQ(test::ReadBytes(Effects() + "/abc/abc.effsrc"), damaged);
}

TEST_F(UserEffects, DeletingRemovesOnlyTheTransitionsOwnFolder) {
  test::PutFile(dir / "elsewhere/keep.txt", "keep");
  test::PutFile(Effects() + "/mine/mine.effsrc", "[Main]\r\n");
  test::PutFile(Effects() + "/mine/photo.jpg", "photo");
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (Effects() + "/linked").c_str()), 0);
  test::PutFile(Effects() + "/effectuser.ini", "kept");
  struct Case {
    const char* Label;
    std::string Name;
    bool ReadOnly;
    bool Deleted;
    std::vector<std::string> Left;  // names in the effects folder afterwards
  };
  // The rows share one effects folder and run in order, so each list of what is left builds on the
  // row before. The read-only row comes first because "mine" must still be there for the second.
  // For the link only the link itself goes, and for ".." or a missing folder nothing on disk
  // changes, though the definition is removed all the same.
  const Case cases[] = {
      {"read-only", "mine", true, false, {"effectuser.ini", "linked", "mine"}},
      {"its folder", "mine", false, true, {"effectuser.ini", "linked"}},
      {"a link named like it", "linked", false, true, {"effectuser.ini"}},
      {"a name that climbs", "..", false, true, {"effectuser.ini"}},
      {"no folder", "none", false, true, {"effectuser.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition(c.Name)));
    auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
    manager->ReadOnly = c.ReadOnly;
    // The result and the manager's list must agree: a refused deletion returns false and leaves
    // the effect findable.
    EXPECT_EQ(manager->DeleteEffect(manager->FindEffect(UTF8ToWide(c.Name))), c.Deleted);
    EXPECT_EQ(manager->IndexOfEffect(UTF8ToWide(c.Name)) < 0, c.Deleted);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Effects())) left.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no particular order, so they are sorted before
    // being compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.Left);
    // Checked after every row: the link's target must survive the removal of the link, and the
    // effects folder must survive the name that climbs.
    EXPECT_EQ(test::ReadBytes(dir / "elsewhere/keep.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(Effects()));
  }
}

// What counts is whether the definition has a time line, not whether it is usable. An empty or
// invalid one gives 0, and only a definition without the line takes the library's 2000.
TEST_F(UserEffects, ADefinitionsOwnTimeCountsElseTheLibrarys) {
  struct Case {
    const char* Label;
    std::string Extra;
    int32_t Expected;
  };
  const Case cases[] = {
      {"own", "    time=1500\r\n", 1500},
      {"empty", "    time=\r\n", 0},
      {"invalid", "    time=soon\r\n", 0},
      {"none", "", 2000},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = LibraryDocument(test::EffectLibraryText(test::CustomDefinition("abc", c.Extra)));
    auto manager = MakeRef<TSLMUserEffectManager>(document.Get(), u"");
    EXPECT_EQ(manager->FindEffect(u"abc")->GetTime(), c.Expected) << c.Label;
  }
}

// A beginning becomes (Time + Offset) * Factor, so 300 with an offset of 100 and a factor of 2
// gives 800. A missing or invalid time counts as 0, which makes (0 + 50) * 2 = 100. Halves round
// to even: 5 * 0.5 = 2.5 becomes 2. A key point tied to the slide's end keeps both its origin and
// its time.
TEST(ScaleKeyPointTimes, BeginningsScaleAndTheEndOfTheTransitionBecomesABeginning) {
  struct Case {
    const char* Label;
    std::string KeyPoint;  // the lines inside the key point
    int32_t Offset;
    double Factor;
    std::u16string Origin;
    std::u16string Time;
  };
  const Case cases[] = {
      {"slide begin", "Origin=SlideBegin\r\nTime=300\r\n", 0, 2, u"SlideBegin", u"600"},
      {"previous transition's end", "Origin=PrevEffectEnd\r\nTime=300\r\n", 0, 2, u"SlideBegin", u"600"},
      {"with an offset", "Origin=PrevEffectEnd\r\nTime=300\r\n", 100, 2, u"SlideBegin", u"800"},
      {"ties to even", "Origin=SlideBegin\r\nTime=5\r\n", 0, 0.5, u"SlideBegin", u"2"},
      {"no time", "Origin=SlideBegin\r\n", 0, 2, u"SlideBegin", u"0"},
      {"invalid time", "Origin=PrevEffectEnd\r\nTime=x\r\n", 50, 2, u"SlideBegin", u"100"},
      {"the slide's end stays", "Origin=SlideEnd\r\nTime=300\r\n", 0, 2, u"SlideEnd", u"300"},
  };
  for (const Case& c : cases) {
    // A key point of a child object, below the root.
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
        "[Slide1]\r\nobject Container:Root\r\n  object Pic:Image\r\n    object KeyPoint1:KeyPoint\r\n" + c.KeyPoint +
        "    end\r\n  end\r\nend\r\n"));
    TIniSection* section = document->FindSection(u"Slide1");
    ScaleKeyPointTimes(section, c.Offset, c.Factor);
    // Looked up after the scaling and through two levels of objects, which shows that the function
    // reaches key points of nested children.
    TIniObject* key = FindObject(FindObject(FindObject(section, u"Container"), u"Pic"), u"KeyPoint1");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadString(u"Origin", u""), c.Origin) << c.Label;
    EXPECT_EQ(key->ReadString(u"Time", u""), c.Time) << c.Label;
  }
}

// The factor is the new duration over the variant's own time: 2000 / 1000 = 2, so the key point
// moves from 300 to 600.
TEST_F(UserEffects, TheSourceProjectHasOneSlideOfTheDurationWithItsFirstState) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[effect_x]\r\nCustomEffTime=1000\r\nCoverMode=1\r\nobject Container:Root\r\n  object Pic:Image\r\n"
      "    object KeyPoint1:KeyPoint\r\n      Origin=SlideBegin\r\n      Time=300\r\n    end\r\n  end\r\nend\r\n"));
  TIniSection* variant = document->FindSection(u"effect_x");
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewEffectSourceProject(variant, 2000));
  ASSERT_EQ(project->GetSlides()->GetCount(), 1);
  TSlide* slide = project->GetSlides()->GetItem(0);
  EXPECT_EQ(slide->GetDuration(), 2000);
  // State 0 is the first undo state, so the new project starts with its content already committed.
  EXPECT_EQ(project->GetUndo()->GetCurrentState(), 0);
  // The given section was scaled before it was copied.
  TIniSection* committed = project->GetIniFile()->FindSection(u"Slide1");
  ASSERT_NE(committed, nullptr);
  // Takes the common base of sections and objects, so it serves both the variant and the committed
  // slide. The path down to the key point must exist, as no step is checked for null.
  auto time = [](TIniList* section) {
    return FindObject(FindObject(FindObject(section, u"Container"), u"Pic"), u"KeyPoint1")->ReadString(u"Time", u"");
  };
  // The caller's section is changed in place, so a variant passed in does not keep its old times.
  EXPECT_EQ(time(variant), u"600");
  EXPECT_EQ(time(committed), u"600");
  EXPECT_EQ(committed->ReadString(u"CoverMode", u""), u"1");

  // Without a section the slide shows the two effect buffers.
  TRef<TSlmProject> plain = TRef<TSlmProject>::Adopt(NewEffectSourceProject(nullptr, 1500));
  TIniSection* slide1 = plain->GetIniFile()->FindSection(u"Slide1");
  ASSERT_NE(slide1, nullptr);
  int32_t buffers = 0;
  TIniObject* root = slide1->FindObjectOfClass(u"Container", u"Root");
  ASSERT_NE(root, nullptr);
  // Only direct children of the root are counted, by whether they carry the buffer key at all and
  // not by its value.
  for (TIniObject* child = root->FirstObject(); child != nullptr; child = root->NextObject(child))
    buffers += child->ReadString(u"ReplaceWithEffectBuffer", u"").empty() ? 0 : 1;
  EXPECT_EQ(buffers, 2);
  EXPECT_EQ(plain->GetSlides()->GetItem(0)->GetDuration(), 1500);
}

// The start-up unit's creators give user managers; a project opened with merging takes the newer
// content of a user transition from its source file, and gives its own newer content to it.
TEST_F(UserEffects, OpenedProjectsMergeWithTheUsersTransitionSources) {
  // The creator is a hook that has to be filled in before use. If it were empty, the calls below
  // could not give user managers.
  ASSERT_NE(CreateUserEffectManager, nullptr);
  auto empty = MakeRef<TIniFile>();
  EXPECT_NE(dynamic_cast<TSLMUserEffectManager*>(MakeUserEffectManager(empty.Get()).Get()), nullptr);
  TRef<TSLMEffectManager> inFolder = MakeUserEffectManager(empty.Get(), dir.WPath("base"));
  ASSERT_NE(dynamic_cast<TSLMUserEffectManager*>(inFolder.Get()), nullptr);
  // The folder was passed without a trailing slash and is stored with one, so names can be
  // appended to it directly.
  EXPECT_EQ(static_cast<TSLMUserEffectManager*>(inFolder.Get())->BaseFolder, dir.WPath("base/"));

  // The revisions decide each direction of the merge. {u1} is 5 here against 2 in the project, so
  // the user's content wins; {u2} is 1 against 7, so the project's does. Only {u1} gets a source
  // file beforehand, so the one for {u2} can only come from opening the project.
  test::PutFile(Effects() + "/effectuser.ini",
                   test::EffectLibraryText(test::CustomDefinition("{u1}", "    revision=5\r\n") +
                                           test::CustomDefinition("{u2}", "    revision=1\r\n")));
  test::PutFile(Effects() + "/{u1}/{u1}.effsrc", "[Main]\r\nminorversion=33\r\n[effect_{u1}]\r\nCoverMode=1\r\nFrom=user\r\n");
  const std::string project =
      "[Main]\r\nMinorVersion=33\r\nobject TheEffect:AnEffect\r\n  time=2000\r\n" +
      test::CustomDefinition("{u1}", "    revision=2\r\n") + test::CustomDefinition("{u2}", "    revision=7\r\n") +
      "end\r\n[Times]\r\nopt_slidescount=0\r\n[effect_{u1}]\r\nCoverMode=1\r\nFrom=project\r\n"
      "[effect_{u2}]\r\nCoverMode=1\r\nFrom=project\r\n";
  test::PutFile(dir / "show.slm", project);
  TSlmProgram* program = GetSlmProgram();
  bool converted = false, newer = false;
  auto document = TRef<TIniFile>::Adopt(OpenProjectFile(dir.WPath("show.slm"), program->ButtonsFolderSlash,
                                                        program->Version + program->Release, true, converted, newer,
                                                        false));
  ASSERT_TRUE(document);
  // The project's own section said "project", so this value shows that the opened document took
  // over the content of the user's source file.
  EXPECT_EQ(document->ReadString(u"effect_{u1}", u"From", u""), u"user");
  // The project's newer transition went to the user's source file, not into the library.
  const std::string source = test::ReadBytes(Effects() + "/{u2}/{u2}.effsrc");
  EXPECT_NE(source.find("From=project"), std::string::npos) << source;
  // The library file may gain definitions but no section with a transition's content, which
  // belongs in the source files alone.
  EXPECT_EQ(test::ReadBytes(Effects() + "/effectuser.ini").find("[effect_"), std::string::npos);
}

}  // namespace
}  // namespace slm
