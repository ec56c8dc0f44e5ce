/*
 * Exercises the functions that find a project's files on disk, relink them after a move, collect
 * and rename the files of objects, rescale keyframes, swap in converted videos and list text keys.
 * Most tests build a document from INI text, run a function on it and read the changed values back
 * from the same tree. The resolver tests depend on program-wide state, the open project file and
 * the current project folder, which their fixture resets. Tests that replace a global hook keep
 * the earlier value and put it back.
 */
#include "document/files/ObjectUtils.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmUtils.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/documents/kvIniParser2.h"
#include "foundation/text/kvUTF8.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmSlide.h"
#include "slide/objects/kvSlmText.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// Files (made empty) below a folder, their folders made on the way.
void MakeFiles(const TempDir& dir, const std::vector<std::string>& names) {
  // Names are relative to dir and may contain folders. The parent folder is made first because
  // opening a file for writing does not create it. The content is a single byte, as the tests
  // depend on the file being there and not on what it holds.
  for (const std::string& name : names) {
    std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
    test::WriteBytes(dir / name, "x");
  }
}

// The open project file, the current project folder and the active project are program-wide, so
// TearDown clears them. Otherwise a later test could search beside the project of an earlier one.
class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
  void TearDown() override {
    GetSlmProgram()->OpenProjectFile.clear();
    GetSlmProgram()->CurrentProjectFolder.clear();
    SetActiveProject(nullptr);
  }
  // GoogleTest makes a new fixture object for each test, so each one starts with its own folder.
  TempDir dir;
};

// The cases show the order of the search. The bare name beside the open project comes first, so
// new/a.jpg wins although new/pics/a.jpg exists too. Next the old project folder is cut off the
// stored path: C:/old/pics/a.jpg without C:/old/ leaves pics/a.jpg, which is looked up below new.
TEST_F(ResolverTest, AMissingFileIsLookedForNearTheMovedProject) {
  // The project was saved in C:\old and now lies in <dir>/new.
  struct Case {
    const char* Name;
    std::vector<std::string> Files;
    const char* Expected;  // below dir, or the stored path in our form when empty
  };
  const Case cases[] = {
      {"beside the project", {"new/a.jpg", "new/pics/a.jpg"}, "new/a.jpg"},
      {"relative to the old folder", {"new/pics/a.jpg"}, "new/pics/a.jpg"},
      {"nowhere", {"elsewhere/a.jpg"}, ""},
  };
  for (const Case& c : cases) {
    // Every case has a folder of its own, so that files left by one case cannot satisfy the search
    // of the next.
    TempDir root;
    MakeFiles(root, c.Files);
    // Show.slm itself is not created. Its path matters for the folder in which the search starts.
    GetSlmProgram()->OpenProjectFile = root.WPath("new/Show.slm");
    GetSlmProgram()->CurrentProjectFolder = u"C:/old/";
    // When nothing is found the stored path comes back, with its backslashes turned into forward
    // slashes. A file of the same name in an unrelated folder, elsewhere/a.jpg, is not picked up.
    const std::u16string expected = *c.Expected ? root.WPath(c.Expected) : u"C:/old/pics/a.jpg";
    EXPECT_EQ(ResolveProjectFile(u"C:\\old\\pics\\a.jpg", false), expected) << c.Name;
  }
}

TEST_F(ResolverTest, ExistingFilesStayUnlessTheSearchIsForcedAndConvertedTwinsStandIn) {
  // Neither b.png nor c.png exists. The converted twin of b.png lies at its stored place, that of
  // c.png beside the project, so the two lookups below take different routes.
  MakeFiles(dir, {"pics/a.jpg", "project/a.jpg", "gone/b.png_slmconv_.kvgfx", "project/c.png_slmconv_.kvgfx"});
  GetSlmProgram()->OpenProjectFile = dir.WPath("project/Show.slm");
  EXPECT_EQ(ResolveProjectFile(dir.WPath("pics/a.jpg"), false), dir.WPath("pics/a.jpg"));
  // The stored file still exists, but a forced search prefers the copy beside the project.
  EXPECT_EQ(ResolveProjectFile(dir.WPath("pics/a.jpg"), true), dir.WPath("project/a.jpg"));
  // The twin's name is the whole file name, extension included, with the suffix appended: b.png
  // gives b.png_slmconv_.kvgfx.
  EXPECT_EQ(ResolveProjectFile(dir.WPath("gone/b.png"), false), dir.WPath("gone/b.png_slmconv_.kvgfx"));
  // The folder gone holds neither c.png nor its twin, so the twin is looked for beside the project
  // as well.
  EXPECT_EQ(ResolveProjectFile(dir.WPath("gone/c.png"), false), dir.WPath("project/c.png_slmconv_.kvgfx"));
  // A sound has no converted twin.
  MakeFiles(dir, {"gone/d.mp3_slmconv_.kvgfx"});
  EXPECT_EQ(ResolveProjectFile(dir.WPath("gone/d.mp3"), false), dir.WPath("gone/d.mp3"));
  // An empty name stays empty and is not turned into the project's folder.
  EXPECT_EQ(ResolveProjectFile(u"", false), u"");
}

TEST_F(ResolverTest, AnOpenedProjectWhoseFolderMovedRelinksItsFiles) {
  MakeFiles(dir, {"new/pics/a.jpg", "new/b.jpg", "new/back.jpg", "new/sound.mp3", "new/kept.jpg"});
  // This folder is never created, so no stored name below it can be found where it points.
  const std::string old = dir / "old";
  // The stored names mix forward slashes and backslashes and sit in different places: the slide
  // background, images, a video and a sound nested in a music track. ProjectFilePath tells the
  // load where the project used to lie.
  const std::string text =
      "[Main]\r\nglobalversion=1\r\nminorversion=33\r\nProjectFilePath=" + old + "/Show.slm\r\n"
      "object Sound:Music\r\n  object t:TMusicTrack\r\n    object s:TMusicItem\r\n      FileName=" + old + "/sound.mp3\r\n"
      "    end\r\n  end\r\nend\r\n\r\n"
      "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=0\r\n\r\n"
      "[Slide1]\r\nbstyle=2\r\nbfn=" + old + "\\back.jpg\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=" + old + "/pics/a.jpg\r\n  end\r\n"
      "  object b:Image\r\n    ImageName=" + old + "\\b.jpg\r\n  end\r\n"
      "  object k:Video\r\n    FileName=" + old + "/kept.jpg\r\n    LoadFromDisk=1\r\n  end\r\n"
      "end\r\n\r\n";
  // The new place has to be set before the load, because the names are already relinked when
  // LoadProjectText returns.
  GetSlmProgram()->OpenProjectFile = dir.WPath("new/Show.slm");
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(text));
  ASSERT_TRUE(project);
  TIniObject* root = FindOrCreateRootObject(project->GetIniFile()->FindSection(u"Slide1"));
  EXPECT_EQ(ReadString(root->FindObject(u"a"), u"ImageName", u""), dir.WPath("new/pics/a.jpg"));
  EXPECT_EQ(ReadString(root->FindObject(u"b"), u"ImageName", u""), dir.WPath("new/b.jpg"));
  // new/kept.jpg exists, yet the stored name stays. LoadFromDisk=1 exempts this object from
  // relinking.
  EXPECT_EQ(ReadString(root->FindObject(u"k"), u"FileName", u""), UTF8ToWide(old + "/kept.jpg"));
  EXPECT_EQ(project->GetIniFile()->ReadString(u"Slide1", u"bfn", u""), dir.WPath("new/back.jpg"));
  TIniObject* sound = project->GetMusicObject()->FindObject(u"t")->FindObject(u"s");
  EXPECT_EQ(ReadString(sound, u"FileName", u""), dir.WPath("new/sound.mp3"));
}

TEST_F(ResolverTest, RelocatingAnUnpackedDocumentLooksBesideItsFile) {
  // The files a.jpg and bg.jpg are found beside the document, while there.jpg already exists at
  // its stored path and must keep it.
  MakeFiles(dir, {"pack/a.jpg", "pack/bg.jpg", "pack/there.jpg"});
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[effect_1]\r\nopt_bfn=C:\\gone\\bg.jpg\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=C:\\gone\\a.jpg\r\n  end\r\n"
      "  object t:Image\r\n    ImageName=" + (dir / "pack/there.jpg") + "\r\n  end\r\nend\r\n\r\n"));
  // The base of the search is passed in here, as no project is open. The function works on a bare
  // INI document and covers effect sections too, with their background under opt_bfn.
  RelocateProjectFiles(dir.WPath("pack/Effect.slm"), document.Get());
  TIniObject* root = FindOrCreateRootObject(document->FindSection(u"effect_1"));
  EXPECT_EQ(ReadString(root->FindObject(u"a"), u"ImageName", u""), dir.WPath("pack/a.jpg"));
  EXPECT_EQ(ReadString(root->FindObject(u"t"), u"ImageName", u""), dir.WPath("pack/there.jpg"));
  EXPECT_EQ(document->ReadString(u"effect_1", u"opt_bfn", u""), dir.WPath("pack/bg.jpg"));
  // The base holds only while relocating.
  EXPECT_EQ(ResolveProjectFile(u"C:\\gone\\a.jpg", false), u"C:/gone/a.jpg");
}

// The two scanners run over the same tree and their order matters. The second one writes new names
// into the objects, so the plain scan has to come first to see the stored ones.
TEST(ObjectFilesScanner, CollectsRenamesAndListsAnimatedPicturesWithTheirAtlas) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    ImageName=/p/anim.GIF\r\n    AnimEnable=1\r\n  end\r\n"
      "  object s:Image\r\n    ImageName=/p/still.gif\r\n    AnimEnable=0\r\n  end\r\n"
      "  object d:Video\r\n    FileName=/p/disk.mp4\r\n    LoadFromDisk=1\r\n  end\r\n"
      "  object o:Image\r\n    ImageName=/p/Old.jpg\r\n  end\r\n"
      "  object o2:Image\r\n    ImageName=/p/old.jpg\r\n  end\r\nend\r\n\r\n"
      "[Renames]\r\n/p/old.jpg=/q/new.jpg\r\n\r\n"));
  TIniObject* root = FindOrCreateRootObject(document->FindSection(u"Slide1"));
  // Without a rename section the names come back in document order and as they are spelled, so
  // Old.jpg and old.jpg are two entries. The video with LoadFromDisk=1 is left out.
  TObjectFilesScanner plain(nullptr, nullptr);
  EXPECT_EQ(plain.CollectFiles(root), (std::vector<std::u16string>{u"/p/anim.GIF", u"/p/still.gif", u"/p/Old.jpg",
                                                                    u"/p/old.jpg"}));
  TObjectFilesScanner atlas(nullptr, document->FindSection(u"Renames"));
  atlas.AtlasFlag = true;
  // An animated GIF is listed in lower case with the atlas suffix; still.gif has AnimEnable=0 and
  // stays plain. The rename lookup ignores case, so both spellings of old.jpg become /q/new.jpg,
  // and the list keeps the duplicate.
  EXPECT_EQ(atlas.CollectFiles(root), (std::vector<std::u16string>{u"/p/anim.gif|framesatlas", u"/p/still.gif",
                                                                    u"/q/new.jpg", u"/q/new.jpg"}));
  // Collecting with a rename section also changes the object itself, not just the returned list.
  EXPECT_EQ(ReadString(root->FindObject(u"o"), u"ImageName", u""), u"/q/new.jpg");
}

// A keyframe's time counts from its Origin. To scale it, the moment on the slide is worked out
// with the old transition times, multiplied, and then stored relative to an origin chosen from the
// new times. A keyframe without an Origin counts from the start of the slide, so 1000 becomes
// 2000.
TEST(ObjectFilesScanner, KeyframeTimesScaleWithTheSlide) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[S]\r\nobject Container:Root\r\n"
      "  object a:Image\r\n    DeltaTime1=5\r\n"
      "    object KeyPoint1:KeyPoint\r\n      Time=1000\r\n    end\r\n"
      "    object KeyPoint2:KeyPoint\r\n      Time=500\r\n      Origin=NextEffectBegin\r\n    end\r\n"
      "    object KeyPoint3:KeyPoint\r\n      Time=-250\r\n      Origin=PrevEffectEnd\r\n    end\r\n"
      "    object KeyPoint4:KeyPoint\r\n      Time=5\r\n    end\r\n"
      "    object KeyPoint5:KeyPoint\r\n      Time=1000\r\n      Origin=PrevEffectEnd\r\n    end\r\n"
      "  end\r\nend\r\n\r\n"));
  TIniObject* root = FindOrCreateRootObject(document->FindSection(u"S"));
  // Old slide: transition in ends at 500, next begins at 2500 and lasts 500; new: twice as long.
  ScaleKeyPointTimes(root, TSlideEffectTimes{2500, 500, 500}, TSlideEffectTimes{5000, 1000, 1000}, 2.0);
  TIniObject* image = root->FindObject(u"a");
  struct Case {
    const char16_t* Name;
    const char16_t* Origin;
    const char16_t* Time;
  };
  const Case cases[] = {
      {u"KeyPoint1", u"SlideBegin", u"2000"},
      {u"KeyPoint2", u"SlideEnd", u"0"},         // (2500 + 500) x 2 = 6000 = 5000 + 1000
      {u"KeyPoint3", u"SlideBegin", u"500"},     // (500 - 250) x 2
      {u"KeyPoint4", u"SlideBegin", u"10"},
      {u"KeyPoint5", u"SlideBegin", u"3000"},    // (500 + 1000) x 2
  };
  for (const Case& c : cases) {
    TIniObject* key = image->FindObject(c.Name);
    EXPECT_EQ(ReadString(key, u"Origin", u""), c.Origin) << WideToUTF8(c.Name);
    EXPECT_EQ(ReadString(key, u"Time", u""), c.Time) << WideToUTF8(c.Name);
  }
  EXPECT_EQ(ReadString(image, u"DeltaTime1", u""), u"10");
  // The object had no DeltaTime2. Scaling writes the missing value as 0.
  EXPECT_EQ(ReadString(image, u"DeltaTime2", u""), u"0");
  // Moments that land on a transition edge take it as their origin; halves round to even.
  ScaleKeyPointTimes(root, TSlideEffectTimes{5000, 1000, 1000}, TSlideEffectTimes{5000, 1000, 1000}, 0.5);
  // KeyPoint1 stood at 2000 and half of that is 1000, just where the transition in now ends, so
  // the origin changes from SlideBegin.
  EXPECT_EQ(ReadString(image->FindObject(u"KeyPoint1"), u"Origin", u""), u"PrevEffectEnd");
  EXPECT_EQ(ReadString(image->FindObject(u"KeyPoint4"), u"Time", u""), u"5");
  EXPECT_EQ(ReadString(image, u"DeltaTime1", u""), u"5");
  // Halving 5 gives 2.5, a tie that goes to the even 2. Rounding halves up would give 3.
  ScaleKeyPointTimes(root, TSlideEffectTimes{5000, 1000, 1000}, TSlideEffectTimes{5000, 1000, 1000}, 0.5);
  EXPECT_EQ(ReadString(image->FindObject(u"KeyPoint4"), u"Time", u""), u"2");
  EXPECT_EQ(ReadString(image, u"DeltaTime1", u""), u"2");
}

TEST(ObjectFilesScanner, ClipProvidersAndConvertedVideos) {
  test::ResetProgram();
  // Video v2 lies inside v1 and has no file name of its own. It points by ClipGUID to the clip in
  // Tracks, which holds the name.
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::LoadProjectText(
      "[Main]\r\nglobalversion=1\r\n\r\n[Times]\r\nopt_slidescount=3\r\n\r\n"
      "[Slide1]\r\n\r\n[Slide2]\r\n\r\n"
      "[Slide3]\r\nobject Container:Root\r\n"
      "  object v1:Video\r\n    GUID={V1}\r\n    FileName=/in.avi\r\n    WaitForConvert=1\r\n    ImageIndex=1\r\n"
      "    object v2:Video\r\n      GUID={V2}\r\n      ClipGUID={C1}\r\n    end\r\n  end\r\n"
      "  object v3:Video\r\n    GUID={V3}\r\n    FileName=/other.avi\r\n  end\r\nend\r\n\r\n"
      "[Tracks]\r\nobject c:VideoClip\r\n  ClipGUID={C1}\r\n  MasterID={V2}\r\n  FileName=/in.avi\r\n  WaitForConvert=1\r\nend\r\n\r\n"));
  ASSERT_TRUE(project);
  auto wrapper = MakeRef<TCBWrapper>(project.Get());
  struct Case {
    const char16_t* Name;
    TIniList* Expected;
  };
  TIniFile* document = project->GetIniFile();
  // Names are matched without regard to case. Slide0 and Slide4 lie outside the three slides of
  // the project and give null, not a new section.
  const Case cases[] = {
      {u"Slide3", document->FindSection(u"Slide3")}, {u"slide3", document->FindSection(u"Slide3")},
      {u"Slide0", nullptr},                          {u"Slide4", nullptr},
      {u"Tracks", document->FindSection(u"Tracks")},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapper->GetSection(c.Name), c.Expected) << WideToUTF8(c.Name);
  // Checked first, to prove that the call below makes the section. Slide3x does not count as a
  // slide number, so it is created where Slide4 was refused.
  EXPECT_EQ(document->FindSection(u"Slide3x"), nullptr);
  TIniList* made = wrapper->GetSection(u"Slide3x");
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(made, document->FindSection(u"Slide3x"));

  TIniObject* root = FindOrCreateRootObject(document->FindSection(u"Slide3"));
  // Of the three videos, v1 alone has an ImageIndex.
  EXPECT_EQ(FindLastNumberedVideoGuid(root), u"{V1}");
  bool clipUsed = false;
  // The matching object and the matching clip of the video inside it change; the third does not.
  EXPECT_TRUE(ReplaceConvertedVideo(project.Get(), root, u"/in.avi", u"/out/in.mp4", false, clipUsed));
  EXPECT_TRUE(clipUsed);
  TIniObject* clip = FindVideoClipByGuid(document->FindSection(u"Tracks"), u"{C1}");
  EXPECT_EQ(ReadString(clip, u"FileName", u""), u"/out/in.mp4");
  EXPECT_EQ(ReadString(clip, u"WaitForConvert", u""), u"0");
  EXPECT_EQ(ReadString(root->FindObject(u"v3"), u"FileName", u""), u"/other.avi");
  // v3 has the right file name but is not marked WaitForConvert, so it is left alone until the
  // fifth argument is true.
  EXPECT_FALSE(ReplaceConvertedVideo(project.Get(), root, u"/other.avi", u"/x.mp4", false, clipUsed));
  EXPECT_TRUE(ReplaceConvertedVideo(project.Get(), root, u"/other.avi", u"/x.mp4", true, clipUsed));
  // The flag was true after the first replacement. v3 has no clip, so the flag has been set back
  // and does not carry over.
  EXPECT_FALSE(clipUsed);

  // The list may name clips and objects alike, and {c1} matches {C1} because case is ignored.
  MarkWaitingConversions(project.Get(), {u"{c1}", u"{V3}"});
  EXPECT_EQ(ReadString(clip, u"WaitForConvert", u""), u"1");
  EXPECT_EQ(ReadString(root->FindObject(u"v3"), u"WaitForConvert", u""), u"1");
  const auto monitor = ConvertedFileLookup;
  // Answers for the new name of v3 alone. The clip is waiting as well, but the lookup has nothing
  // for /out/in.mp4, so its name must survive.
  ConvertedFileLookup = [](const std::u16string& input, std::u16string& output) {
    if (input != u"/x.mp4") return false;
    output = u"/done/x2.mp4";
    return true;
  };
  ApplyFinishedConversions(project.Get(), root);
  ConvertedFileLookup = monitor;
  EXPECT_EQ(ReadString(root->FindObject(u"v3"), u"FileName", u""), u"/done/x2.mp4");
  EXPECT_EQ(ReadString(clip, u"FileName", u""), u"/out/in.mp4");
}

// A file source that answers nothing and remembers what was asked of it.
class TAskedSource : public TFileSource {
 public:
  std::vector<std::u16string> Names;
  TStream* OpenStream(const std::u16string& name) override {
    // Requests for other kinds of files are let through unrecorded; rfind with position 0 tests
    // for the prefix.
    if (name.rfind(u"VectTxt2", 0) == 0) Names.push_back(name);
    return nullptr;
  }

 protected:
  // Being protected, the destructor rules out objects on the stack and deletes from outside. The
  // test holds the source through a counted reference.
  ~TAskedSource() override = default;
};

// A show with texts on two slides (one drawn from its picture), in the help dialog, in a custom
// dialog and in a custom transition's effect section.
const char kTextShow[] =
    "[Main]\nglobalversion=1\nopt_customdialogscount=1\nobject TheEffect:AnEffect\n  object Spin:custom\n"
    "    islocal=1\n    slide_1=spin\n  end\nend\n"
    "[Slide1]\nobject Container:Root\n  object a:Text\n    Text=Hello\n    FontName=Arial\n    FontStyle=Bold\n  end\n"
    "  object r:Text\n    Text=Drawn from its picture\n    Rasterize=1\n  end\nend\n"
    "[Slide2]\nobject Container:Root\n  object b:Text\n    Text=\"Slide <%SlideIndex%> of <%SlidesCount%>\"\n  end\nend\n"
    "[dialog_help]\nobject Container:Root\n  object h:Text\n    Text=Help\n  end\nend\n"
    "[dialog_1_]\nobject Container:Root\n  object c:Text\n    Text=\"Two\\nlines\"\n  end\nend\n"
    "[effect_spin]\nobject Container:Root\n  object s:Text\n    Text=Spinning\n  end\nend\n"
    "[Times]\nopt_synchpos1=3000\nopt_synchpos2=6000\nopt_slidescount=2\n";

// Compares two separate routes to the same names: the keys collected from the document, and the
// names the slides request when they are loaded and measured. A packed show works only if the two
// agree.
TEST(ShowTextKeys, EveryTextTheShowDrawsIsCollectedUnderTheNameThePlayerAsksFor) {
  test::InstallTextServices();
  InstallSlideImagingServices();
  auto document = TRef<TIniFile>::Adopt(test::LoadIniText(kTextShow));
  // The hook is global, so its earlier value is put back as soon as the keys are collected.
  const TSlideTextKeysHook saved = SlideTextKeysHook;
  InstallShowTextKeys();
  const std::vector<std::u16string> keys = CollectShowTextKeys(document.Get());
  SlideTextKeysHook = saved;
  // The show has six texts. The one with Rasterize=1 is drawn from its picture and needs no key.
  ASSERT_EQ(keys.size(), 5u);
  // Letters whose case lower-casing changes are marked: the packed show's index ignores case.
  EXPECT_EQ(keys[0], u"VectTxt2: Arial:Bold:\"<H>ello\"");
  for (const std::u16string& key : keys) EXPECT_EQ(key.find(u"picture"), std::u16string::npos) << WideToUTF8(key);

  // The player draws each text of the same sections and asks its file source for the outlines.
  auto source = MakeRef<TAskedSource>();
  auto accessor = MakeRef<TFileAccessor>(source.Get());
  auto host = TRef<TSlmSlideHost>::Adopt(New<TSlmSlideHost>(accessor.Get(), false, u"", StandaloneHostCallbacks(640, 480)));
  // The same number as opt_slidescount in the show, since the text of slide 2 contains
  // <%SlidesCount%>.
  host->SlidesCount = 2;
  struct Section {
    const char16_t* name;
    int32_t index;
  };
  // The order has to follow that of the collected keys, because the lists are compared element by
  // element. An index of -1 marks a dialog.
  const Section sections[] = {{u"Slide1", 0}, {u"Slide2", 1}, {u"dialog_help", -1}, {u"dialog_1_", -1}, {u"effect_spin", 0}};
  for (const Section& s : sections) {
    TRef<TSlmSlide> slide = s.index < 0 ? TRef<TSlmSlide>(MakeRef<TSlmDialog>(host.Get(), 0)) : MakeRef<TSlmSlide>(host.Get(), 0);
    slide->Load(document->FindSection(u"Main"), document->FindSection(s.name), document->FindSection(u"Times"), false,
                s.index, 0, 0, s.index < 0);
    std::vector<TSlmText*> texts;
    CollectTexts(slide.Get(), texts);
    // Measuring is enough to make a text request its outlines, so nothing has to be painted.
    // Rasterized texts are skipped, as they were in the collected list.
    for (TSlmText* text : texts)
      if (!text->Rasterize) text->MeasuredSize();
  }
  std::vector<std::u16string> expected;
  // The names asked for are in the escaped INI form, so the keys are escaped before the
  // comparison.
  for (const std::u16string& key : keys) expected.push_back(EscapeIniValue(key).ToWide());
  EXPECT_EQ(source->Names, expected);
}

}  // namespace
}  // namespace slm
