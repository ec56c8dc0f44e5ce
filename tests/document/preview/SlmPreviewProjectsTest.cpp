/*
 * Checks the small projects that are built to preview a transition or an effect. A transition
 * preview copies the chosen slide and the one before it out of a project, renumbers them from one
 * and gives the chosen slide the effect under test. An effect preview instead makes two slides
 * whose images stand for the effect buffers. Both builders return a new document owned by the
 * caller, and the transition test also confirms that the source project stays unchanged.
 */
#include "document/preview/SlmPreviewProjects.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

// Three slides whose opt_synchpos values are end times: they last 4000, then 9000 - 4000 = 5000,
// then 12000 - 9000 = 3000. Sound, music, an end action, a nested video and the logo are there to
// be removed or altered by the builder, and the last three sections differ only in how their names
// begin.
const char kPreviewSource[] =
    "[Main]\r\nopt_repeat=once\r\nopt_logo=1\r\nobject Sound:Music\r\nend\r\n\r\n"
    "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=9000\r\nopt_synchpos3=12000\r\n\r\n"
    "[Slide1]\r\nPers_EndAction=pause\r\nname=first\r\nobject Container:Root\r\n"
    "  object box:Image\r\n    object v:Video\r\n      FileName=/v.mp4\r\n    end\r\n  end\r\nend\r\n\r\n"
    "[Slide2]\r\nname=second\r\nobject TheEffect:AnEffect\r\n  ref=old\r\nend\r\nobject s:Music\r\nend\r\n\r\n"
    "[Slide3]\r\nname=third\r\n\r\n"
    "[effect_glow1]\r\nx=1\r\n\r\n[Effect_other]\r\nx=2\r\n\r\n[effects]\r\nx=3\r\n\r\n";

// Gives the transition object of a section, or null when the section is missing. The pointer
// belongs to the document and must not outlive it.
TIniObject* EffectOf(TIniFile* document, const char16_t* section) {
  TIniSection* slide = document->FindSection(section);
  return slide ? slide->FindObject(u"TheEffect") : nullptr;
}

TEST(PreviewProjects, ATransitionIsCutOutWithTheSlidesAroundIt) {
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(kPreviewSource));
  TRef<TIniFile> effects = TRef<TIniFile>::Adopt(test::LoadIniText("[E]\r\nobject TheEffect:AnEffect\r\n  ref=glow\r\nend\r\n"));
  // This points into the effects document, so that reference has to live through both builds
  // below.
  TIniObject* effect = effects->FindSection(u"E")->FindObject(u"TheEffect");
  int32_t duration = -1;
  // Slides count from zero here, so 2 picks Slide3 and brings Slide2 along as its predecessor.
  TRef<TIniFile> two = TRef<TIniFile>::Adopt(BuildTransitionPreviewProject(project.Get(), 2, effect, duration));
  // The chosen slide begins after its predecessor's 5000, which is also the first end time; the
  // second is 5000 + 3000 = 8000.
  EXPECT_EQ(duration, 5000);
  EXPECT_EQ(two->ReadString(u"Times", u"opt_slidescount", u""), u"2");
  EXPECT_EQ(two->ReadString(u"Times", u"opt_synchpos1", u""), u"5000");
  EXPECT_EQ(two->ReadString(u"Times", u"opt_synchpos2", u""), u"8000");
  EXPECT_EQ(two->ReadString(u"Slide1", u"name", u""), u"second");
  EXPECT_EQ(two->ReadString(u"Slide2", u"name", u""), u"third");
  // The leading slide loses its own "old" transition for a quick one, and the effect under test
  // goes on the second slide.
  EXPECT_EQ(ReadString(EffectOf(two.Get(), u"Slide1"), u"ref", u""), u"quick");
  EXPECT_EQ(ReadString(EffectOf(two.Get(), u"Slide1"), u"stdidx", u""), u"3");
  EXPECT_EQ(ReadString(EffectOf(two.Get(), u"Slide2"), u"ref", u""), u"glow");
  EXPECT_EQ(two->FindSection(u"Slide1")->FindObject(u"s"), nullptr);  // its music is dropped
  TIniSection* main = two->FindSection(u"Main");
  test::ExpectKeyValues(main, {{u"opt_repeat", u"repeat"}, {u"opt_syncmode", u"1"}, {u"opt_manualshow", u"0"},
                               {u"opt_pausewheninactive", u"0"}, {u"opt_logo", u"0"}, {u"opt_scr_unsharpamount", u"0"}});
  EXPECT_EQ(main->FindObject(u"Sound"), nullptr);
  // Main had no effect object: the preview's is the default transition.
  EXPECT_EQ(ReadString(main->FindObject(u"TheEffect"), u"ref", u""), u"default");
  EXPECT_EQ(ReadString(main->FindObject(u"TheEffect"), u"stdidx", u""), u"0");
  // Only the sections named "effect_..." come along.
  EXPECT_NE(two->FindSection(u"effect_glow1"), nullptr);
  EXPECT_EQ(two->FindSection(u"effects"), nullptr);
  // The project is left as it was.
  EXPECT_EQ(ReadString(EffectOf(project.Get(), u"Slide2"), u"ref", u""), u"old");
  EXPECT_NE(project->FindSection(u"Main")->FindObject(u"Sound"), nullptr);

  // The first slide has no predecessor, so the preview holds one slide, starts at 0 and keeps its
  // length of 4000.
  TRef<TIniFile> one = TRef<TIniFile>::Adopt(BuildTransitionPreviewProject(project.Get(), 0, effect, duration));
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(one->ReadString(u"Times", u"opt_slidescount", u""), u"1");
  EXPECT_EQ(one->ReadString(u"Times", u"opt_synchpos1", u""), u"4000");
  EXPECT_EQ(one->FindSection(u"Slide2"), nullptr);
  EXPECT_EQ(ReadString(EffectOf(one.Get(), u"Slide1"), u"ref", u""), u"glow");
  // Copied slides are muted and lose their end action.
  EXPECT_EQ(one->ReadString(u"Slide1", u"Pers_EndAction", u"x"), u"");
  // The video lies two levels below the slide's root object, so muting has to descend through
  // nested objects.
  TIniObject* video = one->FindSection(u"Slide1")->FindObject(u"Container")->FindObject(u"box")->FindObject(u"v");
  EXPECT_EQ(ReadString(video, u"Mute", u""), u"1");
}

TEST(PreviewProjects, AnEffectPreviewShowsTheTwoEffectBuffers) {
  TRef<TIniFile> project = TRef<TIniFile>::Adopt(test::LoadIniText(kPreviewSource));
  TRef<TIniFile> preview = TRef<TIniFile>::Adopt(BuildEffectPreviewProject(project.Get(), 5000));
  EXPECT_EQ(preview->ReadString(u"Times", u"opt_synchpos1", u""), u"5000");
  EXPECT_EQ(preview->ReadString(u"Times", u"opt_synchpos2", u""), u"12000");
  EXPECT_EQ(preview->ReadString(u"Times", u"opt_slidescount", u""), u"2");
  std::u16string guids[2];
  for (int32_t k = 1; k <= 2; ++k) {
    // Building the digit from k works only for single digits, which is enough for slides 1 and 2.
    const std::u16string section = u"Slide" + std::u16string(1, static_cast<char16_t>(u'0' + k));
    TIniObject* root = preview->FindSection(section)->FindObject(u"Container");
    ASSERT_NE(root, nullptr);
    TIniObject* image = root->FindObject(section == u"Slide1" ? u"slide1" : u"slide2");
    ASSERT_NE(image, nullptr);
    // Each slide shows a different effect buffer, numbered like the slide.
    EXPECT_EQ(ReadString(image, u"ReplaceWithEffectBuffer", u""), k == 1 ? u"1" : u"2");
    EXPECT_EQ(ReadString(image, u"ImageName", u""), u"IAmRandomFileName");
    EXPECT_NE(image->FindObject(u"KeyPoint1"), nullptr);
    guids[k - 1] = ReadString(image, u"GUID", u"");
  }
  // The two images need identifiers of their own, although they share the same image name.
  EXPECT_NE(guids[0], guids[1]);
  EXPECT_EQ(ReadString(EffectOf(preview.Get(), u"Slide1"), u"ref", u""), u"quick");
  EXPECT_EQ(ReadString(EffectOf(preview.Get(), u"Slide2"), u"ref", u""), u"default");

  TRef<TIniFile> withTime = TRef<TIniFile>::Adopt(
      test::LoadIniText("[Main]\r\nobject TheEffect:AnEffect\r\n  time=3000\r\nend\r\n\r\n[Times]\r\n\r\n"));
  TRef<TIniFile> timed = TRef<TIniFile>::Adopt(BuildEffectPreviewProject(withTime.Get(), 5000));
  // With a time of 3000 in Main the second end is 5000 + 3000 + 5000 = 13000. The project above
  // has no such key and got 12000, as if the time were 2000.
  EXPECT_EQ(timed->ReadString(u"Times", u"opt_synchpos2", u""), u"13000");
}

}  // namespace
}  // namespace slm
