/*
 * Exercises, on real files in a temporary folder, how a project's pictures are copied into its
 * "Show.resources" folder, how references to them are rewritten, and how unused copies are
 * deleted. The fixture points the process-wide path placeholders at that folder, so a reference
 * such as "%effects%/E/a.png" can name a user's original as well as the project's copy. The tests
 * then build a small INI document, run one operation on it and check both the files on disk and
 * the reference text. The later tests cover moving a project, reading a saved cache list, and
 * names that try to climb out of the folder with "..".
 */
#include "document/files/slmEffResourceUtils.h"

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheFilesUtils.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// The parent folders are made first, so a test can name a deep path without preparing it. Calling
// it again for the same path replaces the content, which the refresh and move tests rely on.
void PutFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  test::WriteBytes(path, bytes);
}

// "%styles%" and "%effects%" expand into the user's folders of a test folder, then into the
// project's resource folder (used even when missing), as a project installs them.
class ResourceTest : public ::testing::Test {
 protected:
  // The modifier list and the expansion hook are global, so both are saved before they are
  // replaced. Each placeholder gets two entries, and a test that wants a project's file has to put
  // it where the second one points: "%effects%/Glow/kept.png" is found at
  // Show.resources/Transitions/Glow/kept.png, not in a folder called Effects.
  void SetUp() override {
    test::ResetProgram();
    GetPathModifiers(mSavedList);
    mSavedHook = ExpandPathModifiers;
    TPathModifiersList list;
    AddPathModifier(list, u"%styles%", dir.WPath("user/Styles"), false);
    AddPathModifier(list, u"%styles%", dir.WPath("Show.resources/Styles"), true);
    // The two levels below "user" matter: "%effects%/../../outside.png" climbs from
    // user/my/Effects to user/outside.png, which is where the copy test puts a file for it to
    // find.
    AddPathModifier(list, u"%effects%", dir.WPath("user/my/Effects"), false);
    AddPathModifier(list, u"%effects%", dir.WPath("Show.resources/Transitions"), true);
    SetPathModifiers(list);
    ExpandPathModifiers = ExpandSlidePathModifiers;
  }
  // Without this, tests of other fixtures in the same process would go on expanding placeholders
  // into this test's temporary folder.
  void TearDown() override {
    SetPathModifiers(mSavedList);
    ExpandPathModifiers = mSavedHook;
  }
  // An empty name gives the resource folder itself, which some tests use to check that the folder
  // is gone or was never made.
  std::string Resources(const std::string& name) const { return dir / ("Show.resources/" + name); }

  // Google Test builds a new fixture object for each test, so each one starts with its own folder
  // and no files left over.
  TempDir dir;

 private:
  TPathModifiersList mSavedList;
  TExpandPathModifiersHook mSavedHook = nullptr;
};

// An effect keeps its pictures in two places: its own object holds the background in "bfn", while
// "slide_1=glow1" leads to the section "effect_glow1", whose objects hold an ImageName. That is
// why the call takes the whole document as well as the effect object.
TEST_F(ResourceTest, AnEffectsFilesAreCopiedIntoItsFolderAndTheReferencesRewritten) {
  PutFile(dir / "pics/mask.png", "mask");
  PutFile(dir / "pics/back.jpg", "back");
  PutFile(Resources("Transitions/Glow/kept.png"), "kept");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nobject TheEffect:AnEffect\r\n  object Glow:custom\r\n    slide_1=glow1\r\n    bstyle=2\r\n"
      "    bfn=" + (dir / "pics/back.jpg") + "\r\n  end\r\nend\r\n\r\n"
      "[effect_glow1]\r\nobject Container:Root\r\n"
      "  object mask:Image\r\n    ImageName=" + (dir / "pics/mask.png") + "\r\n  end\r\n"
      "  object kept:Image\r\n    ImageName=%effects%\\Glow\\kept.png\r\n  end\r\n"
      "  object gone:Image\r\n    ImageName=" + (dir / "pics/gone.png") + "\r\n  end\r\nend\r\n\r\n"));
  auto manager = MakeRef<TSLMResourceManager>();
  manager->Folder = dir.WPath("Show.resources");
  TIniObject* effect = document->FindSection(u"Main")->FindObject(u"TheEffect")->FindObject(u"Glow");
  // The result is 0 although gone.png does not exist, so a caller cannot learn from it that a
  // source was missing.
  EXPECT_EQ(manager->ProcessEffectFiles(document.Get(), effect, kResourceCopy | kResourceRewrite, u"%effects%/Glow"), 0);
  EXPECT_EQ(ReadString(effect, u"bfn", u""), u"%effects%/Glow/back.jpg");
  TIniSection* variant = document->FindSection(u"effect_glow1");
  TIniObject* root = variant->FirstObject();
  EXPECT_EQ(ReadString(root->FindObject(u"mask"), u"ImageName", u""), u"%effects%/Glow/mask.png");
  // A reference that already points into the effect's folder keeps its exact text, backslashes
  // included, while the rewritten ones use forward slashes.
  EXPECT_EQ(ReadString(root->FindObject(u"kept"), u"ImageName", u""), u"%effects%\\Glow\\kept.png");
  EXPECT_EQ(test::ReadBytes(Resources("Transitions/Glow/mask.png")), "mask");
  EXPECT_EQ(test::ReadBytes(Resources("Transitions/Glow/back.jpg")), "back");
  // A missing source is mapped but nothing is copied.
  EXPECT_FALSE(test::Exists(Resources("Transitions/Glow/gone.png")));
  // The rewritten references now find the copies.
  EXPECT_EQ(ExpandedPath(u"%effects%/Glow/mask.png"), UTF8ToWide(Resources("Transitions/Glow/mask.png")));
}

// The mapping goes by source path, not by file name. a/x.png takes "x.png", b/x.png finds that
// name taken and gets "x (2).png", and asking for a/x.png again returns the first answer without a
// new entry.
TEST_F(ResourceTest, TwoFilesOfOneNameGetTwoCopiesAndOneFileOne) {
  PutFile(dir / "a/x.png", "first");
  PutFile(dir / "b/x.png", "second");
  auto manager = MakeRef<TSLMResourceManager>();
  manager->Folder = dir.WPath("Show.resources");
  bool isNew = false;
  const std::u16string first = manager->MapToCache(dir.WPath("a/x.png"), isNew, u"%effects%/E");
  EXPECT_TRUE(isNew);
  const std::u16string second = manager->MapToCache(dir.WPath("b/x.png"), isNew, u"%effects%/E");
  EXPECT_TRUE(isNew);
  EXPECT_EQ(first, u"%effects%/E/x.png");
  EXPECT_EQ(second, u"%effects%/E/x (2).png");
  // isNew is still true from the call before, so the check below shows that the call writes false
  // and does not merely leave the flag alone.
  EXPECT_EQ(manager->MapToCache(dir.WPath("a/x.png"), isNew, u"%effects%/E"), first);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(manager->GetEntryCount(), 2);
  // A plain subfolder lies in the resource folder.
  EXPECT_EQ(manager->MapToCache(dir.WPath("a/y.png"), isNew, u"Styles"), UTF8ToWide(Resources("Styles/y.png")));
  // A file already in the folder with other content is not overwritten by another source's copy.
  PutFile(Resources("Styles/z.png"), "old");
  // This manager has never mapped Styles/z.png, so the clash can be seen only on disk. Both
  // contents are three bytes long, so size alone would not tell them apart.
  PutFile(dir / "c/z.png", "new");
  EXPECT_EQ(manager->MapToCache(dir.WPath("c/z.png"), isNew, u"Styles"), UTF8ToWide(Resources("Styles/z (2).png")));
}

// References are resolved whatever the case of the placeholder and with either slash:
// "%STYLES%\\Blue\\b.png" is read from user/Styles/Blue/b.png and lands in
// Show.resources/Styles/Blue/b.png, keeping its subfolder.
TEST_F(ResourceTest, CopiesAreRefreshedOnlyWhenTheyDiffer) {
  PutFile(dir / "user/my/Effects/E/a.png", "aaaa");
  PutFile(dir / "user/Styles/Blue/b.png", "bb");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=%effects%/E/a.png\r\n  end\r\n"
      "  object b:Image\r\n    ImageName=%STYLES%\\Blue\\b.png\r\n  end\r\n"
      "  object up:Image\r\n    ImageName=%effects%/../../outside.png\r\n  end\r\n"
      "  object plain:Image\r\n    ImageName=" + (dir / "user/my/Effects/E/a.png") + "\r\n  end\r\nend\r\n\r\n"));
  PutFile(dir / "user/outside.png", "no");  // where the escaping reference expands to
  CopyReferencedResources(dir.WPath("Show.resources"), document.Get());
  EXPECT_EQ(test::ReadBytes(Resources("Transitions/E/a.png")), "aaaa");
  EXPECT_EQ(test::ReadBytes(Resources("Styles/Blue/b.png")), "bb");
  // On the target side the same dots would lead from Show.resources/Transitions up to the test
  // folder itself, so a copy that followed them would appear here.
  EXPECT_FALSE(test::Exists(dir / "outside.png"));
  EXPECT_FALSE(test::Exists(Resources("outside.png")));

  // A copy of the same size and day stays; one of another size is replaced.
  PutFile(dir / "user/my/Effects/E/a.png", "AAAA");
  // b.png grows from two bytes to three and is copied again, while "aaaa" to "AAAA" keeps four
  // bytes on the same day and is not. An edit that changes neither size nor day therefore does not
  // reach the project.
  PutFile(dir / "user/Styles/Blue/b.png", "BBB");
  CopyReferencedResources(dir.WPath("Show.resources"), document.Get());
  EXPECT_EQ(test::ReadBytes(Resources("Transitions/E/a.png")), "aaaa");
  EXPECT_EQ(test::ReadBytes(Resources("Styles/Blue/b.png")), "BBB");
}

// The one reference is written "%effects%\\E\\USED.png" and still protects used.png, so names are
// matched without regard to case or slash direction. Folders left empty go as well: F loses its
// single file, and Styles disappears together with S.
TEST_F(ResourceTest, PruningDeletesWhatNothingRefersTo) {
  PutFile(Resources("Transitions/E/used.png"), "u");
  PutFile(Resources("Transitions/E/old.png"), "o");
  PutFile(Resources("Transitions/F/old.png"), "o");
  PutFile(Resources("Styles/S/old.png"), "o");
  PutFile(Resources("resource.cache"), "folder=x\r\n");
  PutFile(dir / "outside/keep.png", "k");
  std::filesystem::create_symlink(dir / "outside", Resources("Transitions/link"));
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=%effects%\\E\\USED.png\r\n  end\r\n"
      "end\r\n\r\n"));
  PruneProjectResources(dir.WPath("Show.resources"), document.Get());
  EXPECT_TRUE(test::Exists(Resources("Transitions/E/used.png")));
  EXPECT_FALSE(test::Exists(Resources("Transitions/E/old.png")));
  EXPECT_FALSE(test::Exists(Resources("Transitions/F")));
  EXPECT_FALSE(test::Exists(Resources("Styles")));
  EXPECT_FALSE(test::Exists(Resources("resource.cache")));
  // A link is removed, never followed.
  EXPECT_FALSE(test::Exists(Resources("Transitions/link")));
  // The link's target still exists, so the failed lookup above means that the link itself is gone
  // and not just dangling.
  EXPECT_TRUE(test::Exists(dir / "outside/keep.png"));

  // With no reference left, used.png goes too, and the emptied folders are removed up to and
  // including the resource folder.
  TRef<TIniFile> empty = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\n\r\n"));
  PruneProjectResources(dir.WPath("Show.resources"), empty.Get());
  EXPECT_FALSE(test::Exists(Resources("")));
}

// The folder is derived from the project's path: old/Show.slm stands for old/Show.resources and
// new/Moved.slm for new/Moved.resources. Neither .slm file exists here, so the paths alone decide.
TEST_F(ResourceTest, AMovedProjectTakesItsResourcesAlongAndTheOldTreeStays) {
  PutFile(dir / "old/Show.resources/Styles/a.png", "a");
  EXPECT_TRUE(CarryProjectResources(dir.WPath("old/Show.slm"), dir.WPath("new/Moved.slm")));
  EXPECT_EQ(test::ReadBytes(dir / "new/Moved.resources/Styles/a.png"), "a");
  EXPECT_TRUE(test::Exists(dir / "old/Show.resources/Styles/a.png"));
  // An existing folder is never overwritten.
  PutFile(dir / "old/Show.resources/Styles/a.png", "changed");
  // True does not mean that something was copied: it is also the answer when the target folder
  // already exists and is left as it was, and below when the source is a link.
  EXPECT_TRUE(CarryProjectResources(dir.WPath("old/Show.slm"), dir.WPath("new/Moved.slm")));
  EXPECT_EQ(test::ReadBytes(dir / "new/Moved.resources/Styles/a.png"), "a");
  // False is the answer when there is no earlier project path, or when both paths name the same
  // project.
  EXPECT_FALSE(CarryProjectResources(u"", dir.WPath("new/Moved.slm")));
  EXPECT_FALSE(CarryProjectResources(dir.WPath("new/Moved.slm"), dir.WPath("new/Moved.slm")));
  // A stored path naming a link is not followed.
  std::filesystem::create_directories(dir / "secret");
  PutFile(dir / "secret/x.png", "s");
  std::filesystem::create_symlink(dir / "secret", dir / "Linked.resources");
  EXPECT_TRUE(CarryProjectResources(dir.WPath("Linked.slm"), dir.WPath("new/Other.slm")));
  EXPECT_FALSE(test::Exists(dir / "new/Other.resources"));
}

TEST_F(ResourceTest, CacheFilesAndMovedCacheFolders) {
  PutFile(Resources("resource.cache"),
          "\xef\xbb\xbf" "folder=/old/R\xc3\xa9sum\xc3\xa9.resources\r\nobject one:cache\r\n  filename=/src/a.png\r\n"
          "  cachename=/old/R\xc3\xa9sum\xc3\xa9.resources/Styles/a.png\r\nend\r\n"
          "object two:Cache\r\n  filename=/src/b.png\r\n  cachename=%effects%/E/b.png\r\nend\r\n"
          "object three:other\r\n  filename=/src/c.png\r\nend\r\n");
  auto manager = MakeRef<TSLMResourceManager>();
  // "cache" and "Cache" both count as entries and the object of type "other" is skipped, which
  // makes two. The file starts with a UTF-8 byte order mark, which must not become part of the
  // "folder" key.
  EXPECT_EQ(manager->LoadCacheFile(UTF8ToWide(Resources("resource.cache"))), 2);
  EXPECT_EQ(manager->Folder, u"/old/R\u00e9sum\u00e9.resources");
  // The old folder is given in capitals, with É for é, and still matches, so the comparison
  // ignores case beyond ASCII. The copy /old/Résumé.resources/Styles/a.png becomes
  // /new/Show.resources/Styles/a.png.
  manager->MoveCacheFolder(u"/OLD/R\u00c9SUM\u00c9.resources", u"/new/Show.resources");
  // The by-cache list answers the moved name; the old one is no copy any more.
  bool isNew = true;
  // Asking for a path that is itself a copy returns that path and adds no entry; otherwise a copy
  // would be copied again under another name.
  EXPECT_EQ(manager->MapToCache(u"/new/Show.resources/Styles/a.png", isNew, u""), u"/new/Show.resources/Styles/a.png");
  EXPECT_FALSE(isNew);
  EXPECT_EQ(manager->GetEntryCount(), 2);
  // This entry is stored with a placeholder, not with the old folder's path, so the move leaves it
  // unchanged.
  EXPECT_EQ(manager->MapToCache(u"/src/b.png", isNew, u"%effects%/E"), u"%effects%/E/b.png");
  // A missing file leaves the lists empty and the provider's folder.
  auto provided = MakeRef<TSLMResourceManager>([] { return std::u16string(u"/p/Show.resources"); });
  EXPECT_EQ(provided->LoadCacheFile(dir.WPath("missing.cache")), 0);
  EXPECT_EQ(provided->GetEntryCount(), 0);
  EXPECT_EQ(provided->GetFolder(), u"/p/Show.resources");
}

TEST_F(ResourceTest, NamesFromAProjectNeverLeadOutsideTheResourceFolder) {
  PutFile(dir / "pics/mask.png", "mask");
  PutFile(dir / "user/Styles/x.png", "style");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nobject TheEffect:AnEffect\r\n  object Evil:custom\r\n    slide_1=evil\r\n  end\r\nend\r\n\r\n"
      "[effect_evil]\r\nobject Container:Root\r\n"
      "  object mask:Image\r\n    ImageName=" + (dir / "pics/mask.png") + "\r\nend\r\nend\r\n\r\n"
      "[Slide1]\r\nbstyle=2\r\nbfn=%styles%/../Styles/x.png\r\n\r\n"));
  auto manager = MakeRef<TSLMResourceManager>();
  manager->Folder = dir.WPath("Show.resources");
  TIniObject* effect = document->FindSection(u"Main")->FindObject(u"TheEffect")->FindObject(u"Evil");
  // The two target names aim at different places. "%effects%/../../escaped" would climb from
  // Show.resources/Transitions to the test folder, and "../../escaped" from Show.resources to the
  // parent of the test folder, so both places are checked below.
  manager->ProcessEffectFiles(document.Get(), effect, kResourceCopy | kResourceRewrite, u"%effects%/../../escaped");
  manager->ProcessEffectFiles(document.Get(), effect, kResourceCopy | kResourceRewrite, u"../../escaped");
  // The dots in this reference lead back to user/Styles/x.png, which exists. The picture is thus
  // left uncopied because of the ".." in its path and not because it is missing.
  ProcessSlideStyleFiles(document->FindSection(u"Slide1"), kResourceCopy | kResourceRewrite, manager.Get(), u"Styles");
  EXPECT_FALSE(test::Exists(dir / "escaped"));
  EXPECT_FALSE(test::Exists((std::filesystem::path(dir.Path()).parent_path() / "escaped").string()));
  EXPECT_FALSE(test::Exists(Resources("")));
  // What could not be copied keeps its reference.
  EXPECT_EQ(ReadString(document->FindSection(u"effect_evil")->FirstObject()->FindObject(u"mask"), u"ImageName", u""),
            dir.WPath("pics/mask.png"));
  EXPECT_EQ(document->ReadString(u"Slide1", u"bfn", u""), u"%styles%/../Styles/x.png");
}

TEST(ResourcePaths, OnlyRelativePathsBelowTheirFolderAreContained) {
  struct Case {
    const char16_t* Path;
    bool Contained;
  };
  // The test is on the text alone and is stricter than asking where a path ends up: "./a.png",
  // "a//b" and "a/" stay inside and are still refused. A part is refused for being exactly "..",
  // so the folder name "..a" passes.
  const Case cases[] = {{u"a.png", true},       {u"Glow/a.png", true},  {u"", false},       {u"/etc/passwd", false},
                        {u"../a.png", false},   {u"a/../../b", false},  {u"a//b", false},   {u"C:/x", false},
                        {u"./a.png", false},    {u"a/", false},         {u"..a/b", true}};
  for (const Case& c : cases) EXPECT_EQ(IsContainedPath(c.Path), c.Contained) << WideToUTF8(c.Path);
}

}  // namespace
}  // namespace slm
