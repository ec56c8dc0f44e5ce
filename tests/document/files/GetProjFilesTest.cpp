/*
 * Checks how the files used by a project are gathered from its document: pictures, backgrounds,
 * music, icon and button themes. Real files are created in a temporary folder so that present and
 * missing references can be told apart. One collection fills three lists: every reference met, the
 * same without repeats, and those not found on disk. The order in the lists is part of what is
 * checked, with slides first, then sound, then the settings of Main. Each test resets the program
 * object first, because theme folders are looked up through it.
 */
#include "document/files/GetProjFiles.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// Names may carry a suffix such as "|framesatlas"; it simply stays at the end of the full path.
std::vector<std::u16string> Below(const TempDir& dir, const std::vector<std::string>& names) {
  std::vector<std::u16string> paths;
  for (const std::string& name : names) paths.push_back(dir.WPath(name));
  return paths;
}

TEST(ProjectFiles, ListsEachReferenceAndReportsTheMissingOnes) {
  test::ResetProgram();
  TempDir dir;
  for (const char* name : {"back.jpg", "a.jpg", "anim.gif", "song.mp3", "icon.ico"}) test::WriteBytes(dir / name, "x");
  const std::string d = dir.Path() + "/";
  // The logo is switched off by opt_logo=0, so its file must appear in none of the lists, not even
  // among the missing ones, although it is not on disk.
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nopt_bstyle=2\r\nopt_bfn=" + d + "back.jpg\r\nopt_useicon=1\r\nopt_iconfn1=" + d + "icon.ico\r\n"
      "opt_logo=0\r\nopt_logo_fn=" + d + "logo.png\r\n"
      "object Sound:Music\r\n  object Track0:TMusicTrack\r\n    object Item0:TMusicItem\r\n"
      "      FileName=" + d + "song.mp3\r\n    end\r\n  end\r\nend\r\n\r\n"
      "[Times]\r\nopt_slidescount=2\r\n\r\n"
      "[Slide1]\r\nbstyle=2\r\nbfn=" + d + "back.jpg\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\n"
      "  object g:Image\r\n    ImageName=" + d + "lost.gif\r\n    AnimEnable=1\r\n  end\r\nend\r\n\r\n"
      "[Slide2]\r\nbstyle=2\r\nbfn=" + d + "other.jpg\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\nend\r\n\r\n"));
  auto files = MakeRef<TGetProjFiles>(document.Get());
  // With this set, a picture that has AnimEnable=1 is listed with the "|framesatlas" suffix.
  files->FrameAtlas = true;
  files->Collect(false, document.Get(), nullptr);
  // The background shared with Main is listed once, by Main; the picture of both slides twice.
  EXPECT_EQ(files->AllFiles, Below(dir, {"a.jpg", "lost.gif|framesatlas", "other.jpg", "a.jpg", "song.mp3", "back.jpg",
                                         "icon.ico"}));
  // A repeated file keeps the place of its first mention, so the second a.jpg drops out and the
  // rest stays in order.
  EXPECT_EQ(files->UniqueFiles, Below(dir, {"a.jpg", "lost.gif|framesatlas", "other.jpg", "song.mp3", "back.jpg",
                                            "icon.ico"}));
  // Missing files are listed by their bare path, without the atlas suffix.
  EXPECT_EQ(files->MissingFiles, Below(dir, {"lost.gif", "other.jpg"}));

  // A renaming map rewrites the references as they are met.
  TRef<TIniFile> map = TRef<TIniFile>::Adopt(test::LoadIniText("[Files]\r\n" + d + "a.jpg=" + d + "anim.gif\r\n"));
  files->FrameAtlas = false;
  // The second run on the same object starts with fresh lists; otherwise the first entry would
  // still be a.jpg. It also changes the document itself, so it has to come after the checks on the
  // original references.
  files->Collect(false, document.Get(), map.Get());
  EXPECT_EQ(files->AllFiles[0], dir.WPath("anim.gif"));
  TIniObject* renamed = document->FindSection(u"Slide2")->FindObject(u"Container")->FindObject(u"anim");
  ASSERT_NE(renamed, nullptr);  // named after its file, the object follows it
  EXPECT_EQ(renamed->FindKey(u"ImageName")->GetValue(), dir.WPath("anim.gif"));
}

// Without a slide count in a Times section only the first slide is read, so /two.jpg is not
// expected although Slide2 exists.
TEST(ProjectFiles, WithoutTimesOneSlideIsListedAndMissingThemesBringAquaOnce) {
  test::ResetProgram();
  TempDir dir;
  std::filesystem::create_directories(dir / "buttons/aqua");
  std::filesystem::create_directories(dir / "buttons/glass");
  test::WriteBytes(dir / "buttons/aqua/play.png", "x");
  test::WriteBytes(dir / "buttons/glass/play.png", "x");
  test::WriteBytes(dir / "secret.png", "x");
  // The collector finds the themes through this program-wide setting, not through an argument, so
  // it must be set before Collect runs.
  GetSlmProgram()->ButtonsFolder = dir.WPath("buttons");
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\n\r\n"
      "[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=/one.jpg\r\n  end\r\n"
      "  object b1:Button\r\n    Theme=Glass\r\n  end\r\n  object b2:Button\r\n    Theme=gone\r\n  end\r\n"
      "  object b3:Button\r\n    Theme=missing\r\n  end\r\n  object b4:Button\r\n    Theme=..\r\n  end\r\nend\r\n\r\n"
      "[Slide2]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=/two.jpg\r\n  end\r\nend\r\n\r\n"));
  auto files = MakeRef<TGetProjFiles>(document.Get());
  files->Collect(true, document.Get(), nullptr);
  // "Glass" is matched to the lower-case folder. The other three themes, "..", "gone" and
  // "missing", all lead to aqua, whose file is listed once. The ".." name would point at the
  // parent folder, where secret.png lies, and that file must not turn up.
  EXPECT_EQ(files->AllFiles, (std::vector<std::u16string>{u"/one.jpg", dir.WPath("buttons/glass/play.png"),
                                                          dir.WPath("buttons/aqua/play.png")}));
}

TEST(ProjectFiles, TheFileMapListsOnlyConvertedPictures) {
  test::ResetProgram();
  TRef<TIniFile> show = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\n\r\n"));
  // Neither sound nor video counts as a converted picture, so not even an empty FileMap section
  // may be created. The empty list below must behave in the same way.
  WriteFileMap({u"/a/song.mp3", u"/a/clip.mp4"}, show.Get(), nullptr);
  EXPECT_EQ(show->FindSection(u"FileMap"), nullptr);
  WriteFileMap({}, show.Get(), nullptr);
  EXPECT_EQ(show->FindSection(u"FileMap"), nullptr);
}

TEST(ProjectFiles, ALoadedProjectHandsBackEveryFileItUses) {
  test::ResetProgram();
  TempDir dir;
  for (const char* name : {"a.jpg", "back.jpg", "song.mp3"}) test::WriteBytes(dir / name, "x");
  const std::string d = dir.Path() + "/";
  // Both slides use a.jpg and only the second one refers to a file that was not created, so the
  // three lists must all differ.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nglobalversion=1\r\nProjectFilePath=" + d + "Show.slm\r\nopt_bstyle=2\r\nopt_bfn=" + d + "back.jpg\r\n"
      "object Sound:Music\r\n  object Track0:TMusicTrack\r\n    object Item0:TMusicItem\r\n"
      "      FileName=" + d + "song.mp3\r\n    end\r\n  end\r\nend\r\n\r\n"
      "[Times]\r\nopt_slidescount=2\r\n\r\n"
      "[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\nend\r\n\r\n"
      "[Slide2]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=" + d + "a.jpg\r\n  end\r\n"
      "  object b:Image\r\n    ImageName=" + d + "lost.png\r\n  end\r\nend\r\n\r\n"));
  // Stops here if loading gave no project, since the collection below is built from it.
  ASSERT_TRUE(project);
  // The collection outlives the document it was built from, with its lists intact.
  TRef<TGetProjFiles> files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(project.Get(), nullptr, false, false));
  EXPECT_EQ(files->AllFiles, Below(dir, {"a.jpg", "a.jpg", "lost.png", "song.mp3", "back.jpg"}));
  EXPECT_EQ(files->UniqueFiles, Below(dir, {"a.jpg", "lost.png", "song.mp3", "back.jpg"}));
  EXPECT_EQ(files->MissingFiles, Below(dir, {"lost.png"}));
}

}  // namespace
}  // namespace slm
