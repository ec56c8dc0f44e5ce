/*
 * Checks the helpers that inspect a show or prepare it: whether a slide is static, where it
 * starts, whether the screen is wide, which fonts and videos are used, and how one sound replaces
 * the others. Each test builds its input from INI text and calls the helpers directly on the
 * document or on a project loaded from it. Helpers that change the document are judged by reading
 * the tree afterwards.
 */
#include "document/files/SlmIniUtils.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/files/ObjectUtils.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

TEST(ShowPreparation, StaticSlidesSyncPositionsAndWideScreens) {
  struct StaticCase {
    const char* Name;
    std::string Objects;
    // The expected answers for the second argument of IsStaticSlide being false and true.
    bool Static, StaticIgnoringDeltas;
  };
  const std::string key = "object KeyPoint1:KeyPoint\r\nend\r\n";
  // Keyframes are counted per object: two objects with one each are still static, one object with
  // two is not. Nested objects count as well. A delay alone makes a slide non-static, unless
  // delays are ignored.
  const StaticCase statics[] = {
      {"one keyframe each", "object a:Image\r\n" + key + "end\r\nobject b:Image\r\n" + key + "end\r\n", true, true},
      {"two keyframes", "object a:Image\r\n" + key + "object KeyPoint2:KeyPoint\r\nend\r\nend\r\n", false, false},
      {"a nested object with two",
       "object a:Image\r\nobject b:Image\r\n" + key + "object KeyPoint2:KeyPoint\r\nend\r\nend\r\nend\r\n", false, false},
      {"a delay", "object a:Image\r\nDeltaTime1=300\r\n" + key + "end\r\n", false, true},
  };
  for (const StaticCase& c : statics) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(
        test::LoadIniText("[Slide1]\r\nobject Container:Root\r\n" + c.Objects + "end\r\n\r\n"));
    EXPECT_EQ(IsStaticSlide(document->FindSection(u"Slide1"), false), c.Static) << c.Name;
    EXPECT_EQ(IsStaticSlide(document->FindSection(u"Slide1"), true), c.StaticIgnoringDeltas) << c.Name;
  }
  // A missing section counts as static.
  EXPECT_TRUE(IsStaticSlide(nullptr, false));

  TRef<TIniFile> times = TRef<TIniFile>::Adopt(test::LoadIniText("[Times]\r\nopt_synchpos0=99\r\nopt_synchpos2=4000\r\n"));
  // The first position is 0 even though the document stores 99 for it; a position that is not
  // stored, such as 3 below, is 0 too.
  EXPECT_EQ(GetSyncPos(0, times.Get()), 0);
  EXPECT_EQ(GetSyncPos(2, times.Get()), 4000);
  EXPECT_EQ(GetSyncPos(3, times.Get()), 0);

  struct ScreenCase {
    const char* Size;
    bool Wide;
  };
  // 1280 x 800 gives 1.6 and is wide, 1024 x 768 gives about 1.33 and is not. A missing size or a
  // height of 0 yields no usable ratio and counts as not wide.
  const ScreenCase screens[] = {{"opt_scr_width=1920\r\nopt_scr_height=1080\r\n", true},
                                {"opt_scr_width=1280\r\nopt_scr_height=800\r\n", true},
                                {"opt_scr_width=1366\r\nopt_scr_height=768\r\n", true},
                                {"opt_scr_width=1024\r\nopt_scr_height=768\r\n", false},
                                {"", false},
                                {"opt_scr_width=1024\r\nopt_scr_height=0\r\n", false}};
  for (const ScreenCase& c : screens) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(std::string("[Main]\r\n") + c.Size));
    double ratio = 0;
    EXPECT_EQ(IsWideScreenShow(document.Get(), ratio), c.Wide) << c.Size;
  }
}

TEST(ShowPreparation, OneSoundReplacesTheWholeSoundOfAShow) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\r\nobject Old:Music\r\nend\r\n\r\n"
      "[Slide1]\r\nobject s:Music\r\nend\r\nobject Container:Root\r\n  object v:Video\r\n    FileName=/v.mp4\r\n"
      "  end\r\nend\r\n\r\n[Slide2]\r\nobject s:Music\r\nend\r\n\r\n"
      "[Tracks]\r\nobject c:VideoClip\r\n  FileName=/c.mp4\r\nend\r\n\r\n"));
  // Music objects are removed from the slides and from Main, while videos and clips stay and are
  // muted. The new sound then hangs in Main as Music, Track1, Item1.
  ReplaceShowSound(document.Get(), u"/prepared.mp3", 61000);
  for (const char16_t* slide : {u"Slide1", u"Slide2"})
    EXPECT_EQ(document->FindSection(slide)->FindObject(u"s"), nullptr);
  EXPECT_EQ(ReadString(document->FindSection(u"Slide1")->FindObject(u"Container")->FindObject(u"v"), u"Mute", u""), u"1");
  EXPECT_EQ(ReadString(document->FindSection(u"Tracks")->FindObject(u"c"), u"Mute", u""), u"1");
  TIniSection* main = document->FindSection(u"Main");
  EXPECT_EQ(main->FindObject(u"Old"), nullptr);
  TIniObject* item = main->FindObject(u"Music")->FindObject(u"Track1")->FindObject(u"Item1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(ReadString(item, u"FileName", u""), u"/prepared.mp3");
  EXPECT_EQ(ReadString(item, u"Duration", u""), u"61000");
}

TEST(ShowPreparation, FontsRotationsAndVideoUseOfAProject) {
  test::ResetProgram();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nglobalversion=1\r\nobject Sound:Music\r\n  object Track0:TMusicTrack\r\n"
      "    object Item0:TMusicItem\r\n      FileName=/film.MP4\r\n    end\r\n  end\r\nend\r\n\r\n"
      "[Times]\r\nopt_slidescount=2\r\n\r\n"
      "[Slide1]\r\nobject Container:Root\r\n  object t:Text\r\n    FontName=Arial\r\n  end\r\n"
      "  object u:Text\r\n    FontName=arial\r\n  end\r\nend\r\n\r\n"
      "[Slide2]\r\nobject Container:Root\r\n  object t:Text\r\n    FontName=Georgia\r\n  end\r\nend\r\n\r\n"));
  ASSERT_TRUE(project);
  // Arial and arial fall together: names are put in lower case and listed once.
  EXPECT_EQ(CollectFontNames(project.Get()), (std::vector<std::u16string>{u"arial", u"georgia"}));
  // No slide here has a video object. The film in the music track is enough, and its extension is
  // recognised in upper case.
  EXPECT_TRUE(ShowUsesVideo(project.Get()));

  TRef<TSlmProject> silent = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_slidescount=1\r\n\r\n"
      "[Slide1]\r\nobject Container:Root\r\n  object a:Image\r\n    ImageName=/a.jpg\r\n  end\r\nend\r\n\r\n"));
  ASSERT_TRUE(silent);
  EXPECT_FALSE(ShowUsesVideo(silent.Get()));
  // A picture whose rotation cannot be read (or is 1) gets no key.
  TRef<TIniFile> show = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\r\n\r\n"));
  WriteRotationStates(show.Get(), silent.Get());
  // With no key to write, the section is not created either.
  EXPECT_EQ(show->FindSection(u"RotationState"), nullptr);
}

}  // namespace
}  // namespace slm
