// Files become slides in the main window off screen, with pictures, sounds and videos made at test
// time by ImageMagick and ffmpeg: which files make slides, where they go, how long they last, which
// videos wait for the conversion offer, what the offer does, and how a slide's file is replaced.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/tree/SlmGlobalParams.h"
#include "document/tree/kvSlmUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/objecteditor/dialogs/UnitConvertVideo.h"
#include "foundation/documents/kvIni.h"
#include "media/tasks/kvConvertMonitor.h"
#include "media/video/FFMpegVideoSource.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Media files are made under dir/media, MakeWindow brings up the window with its project, and Add
// hands file names to it. The checks then read the slides back through SlideAt and MainObject,
// which need that window.
class AddFilesAsSlides : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // The base goes first because dir, from which media is built, comes from it.
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    InstallFrameSources();
    media = dir / "media";
    fs::create_directories(media);
  }
  void TearDown() override {
    // The window goes first, while the base fixture it runs on is still up.
    FreeWindow();
    // The question asked the conversion monitor; its thread ends with the test.
    FinalizeConvertMonitor();
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }

  // ImageMagick picks the format from the extension in the name. A failed tool is recorded but the
  // path is still returned, so the test goes on.
  std::string Picture(const std::string& name, const char* colour = "#3070c0") {
    const std::string file = media + "/" + name;
    EXPECT_TRUE(test::MakeWithTool({"convert", "-size", "64x48", std::string("xc:") + colour, file})) << name;
    return file;
  }
  // One frame of H.264 at the size, or seconds of a small clip at 5 frames a second.
  std::string H264(const std::string& name, const std::string& size, double seconds = 0.2) {
    const std::string file = media + "/" + name;
    // The default 0.2 seconds at 5 frames a second is exactly one frame, and 7 seconds are 35. The
    // test pattern is RGB, so yuv420p is asked for to get the usual 4:2:0 H.264 and not a
    // full-chroma stream.
    EXPECT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=5:duration=" + std::to_string(seconds),
                              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", file}))
        << name;
    return file;
  }
  // Two frames shown for the given hundredths of a second each, looping.
  std::string AnimatedGif(const std::string& name, int delay) {
    const std::string file = media + "/" + name;
    // A delay of 450 gives a rate of 100/450, so 4.5 seconds a frame, and a duration of 9 seconds,
    // which holds two frames. Dividing by 100.0 keeps the fraction that whole-number division
    // would drop.
    EXPECT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i",
                              "testsrc=size=16x16:rate=100/" + std::to_string(delay) + ":duration=" + std::to_string(delay * 2 / 100.0),
                              "-loop", "0", file}))
        << name;
    return file;
  }
  // The play length ffprobe reads: frames / rate in ms.
  static int32_t ProbedLength(const std::string& file) {
    // 35 frames at 5 a second give 7000 ms. A rate that is missing or zero gives -1, so the
    // comparison with a slide's duration fails and nothing is divided by zero.
    auto probe = test::Probe(file);
    const double rate = test::RateOf(probe["streams.stream.0.r_frame_rate"]);
    return rate > 0 ? static_cast<int32_t>(std::lround(std::atof(probe["streams.stream.0.nb_frames"].c_str()) / rate * 1000)) : -1;
  }

  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  TSlide* SlideAt(int32_t index) { return Slides()->GetItem(index); }
  // The slide's main object.
  TIniObject* MainObject(int32_t index) { return FindMainImageObject(SlideAt(index)->GetRootObject()); }
  // A time of -1 means that no time is given and the index decides. The default index is far past
  // any slide count and is clamped, so the files go after the last slide. A given time decides
  // even though the index keeps its default.
  bool Add(const std::vector<std::string>& files, int32_t time = -1, int32_t index = 1 << 30) {
    std::vector<std::u16string> names;
    for (const std::string& f : files) names.push_back(UTF8ToWide(f));
    return window->AddFilesAsSlides(time, index, names);
  }

  std::string media;
};

TEST_F(AddFilesAsSlides, ThreePicturesAndAnMp3BecomeThreeSelectedSlidesAndTheMp3GoesToTheMusicPage) {
  SLM_REQUIRE_TOOLS("convert", "ffmpeg");
  const std::string mp3 = media + "/tune.mp3";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", mp3}));
  const std::vector<std::string> pictures = {Picture("beach.jpg"), Picture("Sunset 10.png", "#c07030"),
                                             Picture("dune.bmp", "#30c070")};
  fs::create_directories(media + "/Holidays");
  MakeWindow();
  std::vector<std::u16string> sounds;
  // The hook takes the place of the options dialog and keeps the sounds it would have been opened
  // with.
  window->OpenProjectOptionsWithSounds = [&](const std::vector<std::u16string>& files) { sounds = files; };
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, {}) == false) << "no files, no slides";

  // The file panel's activation takes the window's own road: after the last slide.
  ASSERT_TRUE(AddFilesAsSlidesHook);
  // Six names go in and three slides come out, in the order given. The sound takes its own road,
  // while the folder and gone.jpg, which was never made, are passed over without stopping the
  // rest.
  AddFilesAsSlidesHook(window, {UTF8ToWide(pictures[0]), UTF8ToWide(mp3), UTF8ToWide(media + "/Holidays"),
                                UTF8ToWide(media + "/gone.jpg"), UTF8ToWide(pictures[1]), UTF8ToWide(pictures[2])});
  ASSERT_EQ(Slides()->GetCount(), 3);
  const char* names[] = {"beach", "Sunset 10", "dune"};
  for (int32_t i = 0; i < 3; ++i) {
    TSlide* slide = SlideAt(i);
    EXPECT_TRUE(slide->IsSelected()) << i;
    EXPECT_EQ(WideToUTF8(slide->GetSlideName()), names[i]);
    EXPECT_EQ(WideToUTF8(slide->GetMainFileName()), pictures[static_cast<size_t>(i)]);
    EXPECT_EQ(slide->MainFileSize, static_cast<int64_t>(fs::file_size(pictures[static_cast<size_t>(i)])));
    EXPECT_EQ(slide->GetDuration(), 5000) << "the default slide duration";
    TIniObject* main = MainObject(i);
    // This check is fatal because the object is read in the next lines.
    ASSERT_NE(main, nullptr) << i;
    EXPECT_TRUE(IsObjectOfClass(main, u"Image"));
    EXPECT_EQ(main->ReadString(u"ImageIndex", u""), u"1");
    EXPECT_TRUE(window->FileMarks()->IsUsed(UTF8ToWide(pictures[static_cast<size_t>(i)]))) << i;
  }
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(WideToUTF8(sounds[0]), mp3);
  EXPECT_TRUE(TForm1::IsModified());
  EXPECT_TRUE(window->GetProject()->GetUndo()->CanUndo()) << "one undo state for the insertion";
  EXPECT_TRUE(window->PendingVideos.empty());
}

TEST_F(AddFilesAsSlides, TheFilePanelsAddCommandsTakeItsSelectionOrAllItsFiles) {
  SLM_REQUIRE_TOOLS("convert");
  Picture("beach.jpg");
  Picture("dune.png", "#30c070");
  fs::create_directories(media + "/Holidays");
  MakeWindow();
  TFrameFileListHelper* list = window->FileTree()->FileList();
  test::ShowListing(list, UTF8ToWide(media), {"Holidays/", "beach.jpg", "dune.png"});
  // The row is looked up by name, as the list also holds folder rows and its order is not this
  // test's concern. Focusing the row makes it the one selected file.
  for (int32_t i = 0; i < list->ItemCount(); ++i)
    if (list->GetItem(i)->FileName == u"dune.png") list->SetFocusedIndex(i);
  ASSERT_EQ(list->SelectedCount(), 1);
  ASSERT_TRUE(window->RunMenuCommand("Addpicture1"));
  ASSERT_EQ(Slides()->GetCount(), 1);
  EXPECT_EQ(SlideAt(0)->GetSlideName(), u"dune");
  // dune.png already has a slide and still gets a second one: 1 slide and 2 files make 3. Files in
  // use are not filtered out.
  ASSERT_TRUE(window->RunMenuCommand("Addallpictures1"));
  ASSERT_EQ(Slides()->GetCount(), 3) << "every file after the last slide, the folder and the parent skipped";
  EXPECT_EQ(SlideAt(1)->GetSlideName(), u"beach");
  EXPECT_EQ(SlideAt(2)->GetSlideName(), u"dune");
}

TEST_F(AddFilesAsSlides, NewSlidesTakeTheProjectsFitModeZoomAndShadow) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string picture = Picture("beach.jpg");
  MakeWindow();
  TSlmProject* project = window->GetProject();
  // The part after the last colon in these keys is the default for reading, so opt_scrpercent
  // would read as 100 if unset. The values set here differ from the defaults, so a setting that
  // was ignored would show up below.
  project->SetInt(u"::opt_slidemode:0", 1);
  project->SetInt(u"::opt_scrpercent:100", 80);
  project->SetBool(u"::opt_global_ShadowEnable:0", true);
  project->SetString(u"::opt_global_ShadowSize:", u"9");
  std::vector<std::vector<std::u16string>> comments;
  // The hook records the lines it is given, so the splitting of the default text can be checked
  // without a text object.
  window->AddDefaultTextComment = [&](TIniList*, const std::vector<std::u16string>& lines) { comments.push_back(lines); };
  project->SetString(u"::Comment_DefText:", u"First\\nC:\\\\Photos");
  ASSERT_TRUE(Add({picture}));
  TIniObject* main = MainObject(0);
  ASSERT_NE(main, nullptr);
  TIniObject* key = nullptr;
  // The call also hands back a key point through its second argument. The zoom is stored there and
  // not on the object, and the fatal check guards the reads of key below.
  ASSERT_EQ(CountKeyPoints(main, key), 1);
  EXPECT_EQ(main->ReadString(u"FitMode", u""), u"Cover");
  EXPECT_EQ(key->ReadString(u"ScaleX", u""), u"80");
  EXPECT_EQ(key->ReadString(u"ScaleY", u""), u"80");
  EXPECT_EQ(main->ReadString(u"ShadowEnable", u""), u"1");
  EXPECT_EQ(main->ReadString(u"ShadowSize", u""), u"9");
  // The test never sets the shadow colour, so the object is compared with what the project itself
  // answers, with the same default on both sides.
  EXPECT_EQ(main->ReadString(u"ShadowColor", u"<none>"), project->GetString(u"::opt_global_ShadowColor:<none>"));
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0], (std::vector<std::u16string>{u"First", u"C:\\Photos"}));
}

TEST_F(AddFilesAsSlides, LargeH264VideosWaitForTheConversionOffer) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  struct Case {
    const char* Size;
    bool Offered;
  };
  // 1024x768 is taller than 1280x720 but has fewer pixels, 786,432 against 921,600, so a rule that
  // looked at the height alone would fail here.
  const Case cases[] = {{"1920x1080", true}, {"1280x720", true}, {"1024x768", false}};
  MakeWindow();
  std::vector<std::string> offered;
  for (const Case& c : cases) {
    const std::string file = H264(std::string("clip-") + c.Size + ".mp4", c.Size);
    ASSERT_TRUE(Add({file}));
    TSlide* slide = SlideAt(Slides()->GetCount() - 1);
    TIniObject* main = MainObject(Slides()->GetCount() - 1);
    ASSERT_NE(main, nullptr) << c.Size;
    EXPECT_TRUE(IsObjectOfClass(main, u"Video")) << c.Size;
    EXPECT_EQ(slide->GetDuration(), ProbedLength(file)) << c.Size << ": the play length";
    // The emptiness test comes first because back() on an empty vector is undefined. For the clip
    // that is not offered, the last entry is still the 1280x720 one, so the names differ.
    const bool pending = !window->PendingVideos.empty() && WideToUTF8(window->PendingVideos.back()) == file;
    EXPECT_EQ(pending, c.Offered) << c.Size;
    if (c.Offered) {
      offered.push_back(file);
      // The two pending lists grow together: one holds the file, the other the GUID of the object
      // that shows it.
      EXPECT_EQ(window->PendingObjects.back(), main->ReadString(u"GUID", u"")) << c.Size;
    }
  }
  ASSERT_EQ(window->PendingVideos.size(), 2u);

  // Declined: nothing is marked, and both lists are empty again.
  std::vector<std::u16string> asked;
  // The file names are copied while the form exists, and the answer stands for the user's Cancel.
  window->ShowConvertQuestion = [&](TFormAskConvertVideo* form) {
    asked = form->FilesToConvert();
    return mrCancel;
  };
  // The offer empties the list whatever the answer is, so the GUIDs are kept for the second round.
  const std::vector<std::u16string> objects = window->PendingObjects;
  window->OfferVideoConversion();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(WideToUTF8(asked[0]), offered[0]);
  EXPECT_EQ(WideToUTF8(asked[1]), offered[1]);
  EXPECT_TRUE(window->PendingVideos.empty());
  EXPECT_TRUE(window->PendingObjects.empty());
  EXPECT_EQ(MainObject(0)->ReadString(u"WaitForConvert", u""), u"");

  // Confirmed: the objects wait for their conversions.
  window->PendingVideos.push_back(UTF8ToWide(offered[0]));
  // Only one video is put back but both GUIDs are, and both objects end up marked: the marking
  // follows PendingObjects, not the list of files.
  window->PendingObjects = objects;
  window->ShowConvertQuestion = [](TFormAskConvertVideo*) { return mrOk; };
  window->OfferVideoConversion();
  EXPECT_EQ(MainObject(0)->ReadString(u"WaitForConvert", u""), u"1");
  EXPECT_EQ(MainObject(1)->ReadString(u"WaitForConvert", u""), u"1");
  EXPECT_EQ(MainObject(2)->ReadString(u"WaitForConvert", u""), u"") << "1024x768 plays as it is";
  EXPECT_TRUE(window->PendingObjects.empty());
}

TEST_F(AddFilesAsSlides, AnimatedPicturesLastAtLeastTheDefaultDuration) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  struct Case {
    int Delay;  // hundredths of a second per frame, two frames
    int32_t Duration;
  };
  // Two frames of 1 second play for 2000 ms, below the default of 5000, so the default holds. Two
  // frames of 4.5 seconds play for 9000 ms, so the slide grows to fit them.
  const Case cases[] = {{100, 5000}, {450, 9000}};
  MakeWindow();
  for (const Case& c : cases) {
    ASSERT_TRUE(Add({AnimatedGif("anim" + std::to_string(c.Delay) + ".gif", c.Delay)}));
    EXPECT_EQ(SlideAt(Slides()->GetCount() - 1)->GetDuration(), c.Duration) << c.Delay;
  }
}

TEST_F(AddFilesAsSlides, DroppedFilesGoWhereTheyFall) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg"), c = Picture("c.jpg"), d = Picture("d.jpg");
  MakeWindow();
  // Both slides get the default 5000 ms, so the drop at 2500 below falls in the middle of the
  // first one.
  ASSERT_TRUE(Add({a, b}));
  // On the timeline inside the first slide; on the slide list at index 1 (clamped indexes too).
  ASSERT_TRUE(Add({c}, 2500));
  EXPECT_EQ(WideToUTF8(SlideAt(1)->GetMainFileName()), c);
  // The new slide starts at the drop time itself and is not moved to the nearest slide border.
  EXPECT_EQ(Slides()->GetStartTime(1), 2500);
  // The order was a, c, b. Index 1 is the place the new slide takes, so c and b move back by one.
  ASSERT_TRUE(Add({d}, -1, 1));
  EXPECT_EQ(WideToUTF8(SlideAt(1)->GetMainFileName()), d);
  EXPECT_EQ(Slides()->GetSelectedCount(), 1) << "only the new slide is selected";
  EXPECT_EQ(Slides()->GetCurrentIndex(), 1);
  // A negative index is clamped to 0, so the file lands before the first slide.
  ASSERT_TRUE(Add({a}, -1, -5));
  EXPECT_EQ(SlideAt(0)->GetSlideName(), u"a");
  // Two slides at the start and three single additions make five, so dropping into the middle of a
  // slide leaves no extra slide behind.
  EXPECT_EQ(Slides()->GetCount(), 5);
}

TEST_F(AddFilesAsSlides, ReplacingAPictureKeepsTheDurationAndANameTheUserGave) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg"), c = Picture("c.png", "#101010");
  MakeWindow();
  ASSERT_TRUE(Add({a, b}));
  // 7300 differs from the default 5000, so a duration reset by the replacement would be noticed.
  SlideAt(0)->SetDuration(7300);
  SlideAt(1)->SetSlideName(u"My own name");
  Slides()->SetCurrentIndex(0, true);
  // The path comes in quotes, as a pasted path may.
  window->ReplaceSlideFile(0, u"\"" + UTF8ToWide(c) + u"\"");
  EXPECT_EQ(WideToUTF8(SlideAt(0)->GetMainFileName()), c) << "the quotes are gone";
  EXPECT_EQ(SlideAt(0)->GetDuration(), 7300);
  EXPECT_EQ(SlideAt(0)->GetSlideName(), u"c") << "named after its old file, it follows the new one";
  EXPECT_EQ(SlideAt(0)->MainFileSize, static_cast<int64_t>(fs::file_size(c)));
  // Only this slide used a.jpg, so its mark goes with the replacement, and the new file gets one.
  EXPECT_FALSE(window->FileMarks()->IsUsed(UTF8ToWide(a)));
  EXPECT_TRUE(window->FileMarks()->IsUsed(UTF8ToWide(c)));
  // The same file may serve two slides. This slide's name no longer matched its old file, so it is
  // kept.
  window->ReplaceSlideFile(1, UTF8ToWide(c));
  EXPECT_EQ(SlideAt(1)->GetSlideName(), u"My own name");
  EXPECT_EQ(WideToUTF8(SlideAt(1)->GetMainFileName()), c);

  // A file that is gone blanks the name and nothing else; an index outside the slides does nothing.
  window->ReplaceSlideFile(1, UTF8ToWide(media + "/gone.jpg"));
  EXPECT_EQ(SlideAt(1)->GetSlideName(), u"Blank slide");
  EXPECT_EQ(SlideAt(1)->MainFileSize, 0);
  // With two slides, 2 is the first index past the end and -1 lies just before the start, so both
  // borders are tried.
  window->ReplaceSlideFile(2, UTF8ToWide(a));
  window->ReplaceSlideFile(-1, UTF8ToWide(a));
  EXPECT_EQ(Slides()->GetCount(), 2);
}

TEST_F(AddFilesAsSlides, AVideosSlideFollowsTheNewLengthOnlyWhileItHasTheOldOne) {
  SLM_REQUIRE_TOOLS("ffmpeg", "convert");
  // Both clips are longer than the default 5000 ms and differ from each other, so each expected
  // duration can have only one source.
  const std::string seven = H264("seven.mp4", "64x48", 7), twelve = H264("twelve.mp4", "64x48", 12);
  const std::string picture = Picture("still.jpg");
  MakeWindow();
  // Slides 0 and 1 start out the same. Only the second is timed by hand, so any later difference
  // between them comes from that.
  ASSERT_TRUE(Add({seven, seven, picture}));
  ASSERT_EQ(SlideAt(0)->GetDuration(), ProbedLength(seven));
  // 9000 is the length of neither clip, so this slide no longer counts as following its video.
  SlideAt(1)->SetDuration(9000);
  window->ReplaceSlideFile(0, UTF8ToWide(twelve));
  window->ReplaceSlideFile(1, UTF8ToWide(twelve));
  // The slide still had the old clip's 7000 ms, so it takes the 12000 of the new one.
  EXPECT_EQ(SlideAt(0)->GetDuration(), ProbedLength(twelve));
  EXPECT_EQ(SlideAt(1)->GetDuration(), 9000) << "a slide the user timed keeps its time";
  EXPECT_EQ(WideToUTF8(SlideAt(0)->GetMainFileName()), twelve);
  EXPECT_EQ(SlideAt(0)->GetSlideName(), u"twelve");

  // A picture's slide that becomes a video takes its length and a video object; back again, a
  // picture object.
  window->ReplaceSlideFile(2, UTF8ToWide(seven));
  // The picture's slide lasted 5000 ms and takes the clip's 7000. There was no old video length to
  // compare with, so the change of kind alone decides.
  EXPECT_EQ(SlideAt(2)->GetDuration(), ProbedLength(seven));
  ASSERT_NE(MainObject(2), nullptr);
  EXPECT_TRUE(IsObjectOfClass(MainObject(2), u"Video"));
  // The object's class has to change back as well. A file name swapped inside a video object would
  // pass the check of the name but not that of the class.
  window->ReplaceSlideFile(2, UTF8ToWide(picture));
  EXPECT_TRUE(IsObjectOfClass(MainObject(2), u"Image"));
  EXPECT_EQ(WideToUTF8(SlideAt(2)->GetMainFileName()), picture);
}

TEST_F(AddFilesAsSlides, ChangeImageFileWorksOnOneSelectedSlideAndCommits) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string a = Picture("a.jpg"), b = Picture("b.jpg"), c = Picture("c.jpg");
  MakeWindow();
  ASSERT_TRUE(Add({a, b}));
  int32_t asked = 0;
  std::u16string filter, shown;
  // The name goes both ways: it arrives as the slide's present file and leaves as the chosen one.
  // Returning true stands for the user's OK.
  window->ChooseSlideFile = [&](const std::u16string& f, std::u16string& name) {
    ++asked;
    filter = f;
    shown = name;
    name = UTF8ToWide(c);
    return true;
  };
  // With both slides selected the button must not even ask, so the counter stays at 0.
  Slides()->SetAllSelected(true);
  window->EditSlidePictureButtonClick(nullptr);
  EXPECT_EQ(asked, 0) << "two slides selected";
  // Making slide 1 current leaves it as the only one selected, which the command needs.
  Slides()->SetCurrentIndex(1, true);
  // The undo state is read after the selection has changed, so the growth checked at the end
  // belongs to the command alone.
  const int32_t states = window->GetProject()->GetUndo()->GetCurrentState();
  ASSERT_TRUE(window->RunMenuCommand("ChangeImageFile1"));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(WideToUTF8(shown), b);
  // If *.jpg were absent, find would give npos, the largest value, and the comparison would fail
  // as well.
  EXPECT_EQ(filter.find(u"*.jpg") < filter.find(u"*.mp4"), true) << "all supported files come first";
  EXPECT_EQ(WideToUTF8(SlideAt(1)->GetMainFileName()), c);
  EXPECT_GT(window->GetProject()->GetUndo()->GetCurrentState(), states);
}

}  // namespace
}  // namespace slm
