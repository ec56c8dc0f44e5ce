// The main window's slide and file commands off screen: lossless rotation of pictures whose EXIF
// orientation exiftool set (the bytes compared with cmp), the outside editor's first-time chooser,
// a picture saved by another program coming back into the slide list, blank slides, removing,
// clearing and shuffling, and the file information command's choice of file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "imaging/cache/RotationsLib2.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "platform/window/WindowLayer.h"
#include "slide/files/SlideImagingServices.h"
#include "platform/WindowTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Gives the slide and file command tests a main window with its commands, slide imaging and folder
// monitor installed, plus a scratch folder for pictures. Tests call MakeWindow themselves, because
// the settings text differs between them, and then fill the file panel with ShowPictures or the
// project with AddSlides before running a command by name. The helpers that go through window need
// MakeWindow to have run first; Picture and Turn need no more than the folder.
class SlideCommands : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    InstallSlideImagingServices();
    TForm1::InstallSlideCommands();
    // The creator that was registered before is kept so that TearDown can put it back; the
    // registration outlives a single test.
    previousMonitor = RegisterFolderMonitor();
    folder = dir / "pictures";
    fs::create_directories(folder);
  }
  void TearDown() override {
    // The hook may hold references to locals of a test body that has already returned, so it is
    // cleared before freeing the window can run any more code.
    ProjectBoxHook = nullptr;
    FreeWindow();
    // The window goes first, then finalizing is repeated until it reports 0 monitors left.
    // Restoring the previous creator earlier would change the registration while monitors of this
    // test are still ending.
    EXPECT_TRUE(test::WaitUntil([] { return FinalizeFolderMonitors() == 0; }, test::kHangMs));
    SetFolderMonitorCreator(previousMonitor);
    test::MainWindowFixture<test::ControlsTest>::TearDown();
    ClearMenuCommandHooks();
  }
  // A picture of the size made by ImageMagick, with the EXIF orientation given (0: none).
  std::string Picture(const std::string& name, int orientation, const std::string& size = "64x48") {
    const std::string file = folder + "/" + name;
    EXPECT_EQ(test::RunTool({"convert", "-size", size, "xc:#4080c0", file}), 0);
    // With -n exiftool takes the orientation as its number instead of a description, and
    // -overwrite_original keeps it from leaving a backup copy in the folder. Orientation 0 skips
    // the step, so the file gets no tag from here.
    if (orientation > 0)
      EXPECT_EQ(test::RunTool({"exiftool", "-q", "-n", "-overwrite_original", "-Orientation=" + std::to_string(orientation), file}), 0);
    return file;
  }
  // The file panel shows the folder's files; the one named is focused and selected alone, or all
  // are selected without a name.
  TFrameFileListHelper* ShowPictures(const std::vector<std::string>& names, const char* single = nullptr) {
    TFrameFileListHelper* list = window->FileTree()->FileList();
    test::ShowListing(list, UTF8ToWide(folder), names);
    // Names are compared without their folder, so single must be the bare file name. A name that
    // is not in the listing leaves the focus as it was and raises no failure here; callers that
    // depend on it check the selected count.
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (single && list->GetItem(i)->FileName == UTF8ToWide(single)) list->SetFocusedIndex(i);
    if (!single) list->SelectAll();
    return list;
  }
  // A slide of the window's project per file, the picture its main object.
  void AddSlides(const std::vector<std::string>& files) {
    TSlides* slides = window->GetProject()->GetSlides();
    // The files are not checked here, and several tests pass paths that were never created. The
    // same path may also come twice, which gives two slides sharing one picture.
    for (const std::string& file : files) {
      TSlide* slide = slides->AddSlide();
      std::u16string guid;
      AddMediaObjectWithGuid(slide->GetRootObject(), UTF8ToWide(file), 0, guid);
    }
  }
  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  // Returns the orientation number in effect for the file, 1 meaning upright. The second value
  // ReadRotationAngle reports is dropped.
  int32_t Turn(const std::string& file) {
    int32_t stored = 0;
    return ReadRotationAngle(UTF8ToWide(file), stored);
  }
  std::string folder;
  TFolderMonitorCreator previousMonitor = nullptr;
};

TEST_F(SlideCommands, RotationRecordsTheTurnAndLeavesThePicturesBytesAlone) {
  SLM_REQUIRE_TOOLS("convert", "exiftool", "cmp");
  MakeWindow();
  struct Case {
    const char* Name;
    int Exif;        // set with exiftool
    int Clockwise;   // after Rotate1 (tag 1)
    int Back;        // after Rotateclockwiselossless1 (tag -1)
  };
  // The numbers are EXIF orientations. A clockwise turn goes 1 to 6, 6 to 3, 3 to 8 and 8 to 1.
  // The untagged plain.jpg counts as 1, so it becomes 6 and returns to 1, not to 0. The mirrored
  // orientation 2 is expected to stay 2 in both directions.
  const Case cases[] = {
      {"plain.jpg", 0, 6, 1}, {"mirrored.jpg", 2, 2, 2}, {"right.jpg", 6, 3, 6}, {"left.jpg", 8, 1, 8}, {"down.jpg", 3, 8, 3},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    const std::string file = Picture(c.Name, c.Exif);
    // The copy is taken before any command runs and lies outside the listed folder, so it can
    // serve as the reference for cmp at the end.
    fs::copy_file(file, dir / (std::string(c.Name) + ".orig"));
    names.push_back(c.Name);
  }
  // Without a single name the whole list is selected, so one command has to turn all five
  // pictures.
  ShowPictures(names);
  ASSERT_TRUE(window->RunMenuCommand("Rotate1"));
  for (const Case& c : cases) EXPECT_EQ(Turn(folder + "/" + c.Name), c.Clockwise) << c.Name;
  // This turn starts from the result of the first one, so Back follows from the Clockwise column:
  // right.jpg goes 6, 3, 6.
  ASSERT_TRUE(window->RunMenuCommand("Rotateclockwiselossless1"));
  for (const Case& c : cases) {
    EXPECT_EQ(Turn(folder + "/" + c.Name), c.Back) << c.Name;
    // cmp exits with 0 only for identical files. Since Turn has reported new values in between,
    // the turn must be recorded somewhere other than in the picture.
    EXPECT_EQ(test::RunTool({"cmp", "-s", folder + "/" + c.Name, dir / (std::string(c.Name) + ".orig")}), 0)
        << c.Name << ": the picture's bytes changed";
  }
}

TEST_F(SlideCommands, RotatingSlidesTurnsTheirMainPicturesOnce) {
  SLM_REQUIRE_TOOLS("convert", "exiftool");
  MakeWindow();
  const std::string right = Picture("right.jpg", 6), other = Picture("other.jpg", 0);
  AddSlides({right, right, other});
  Slides()->SetAllSelected(false);
  Slides()->GetItem(0)->SetSelected(true);
  Slides()->GetItem(1)->SetSelected(true);
  ASSERT_TRUE(RunMainCommand(window, "RotateSlidesCW"));
  // One turn takes 6 to 3. Turning once per selected slide would give 8, as both slides show the
  // same file.
  EXPECT_EQ(Turn(right), 3) << "two slides of one picture turn it once";
  // The picture carries no orientation tag, and its reading of 1 means that nothing was recorded
  // for it.
  EXPECT_EQ(Turn(other), 1) << "not selected";
  ASSERT_TRUE(RunMainCommand(window, "RotateSlidesCCW"));
  EXPECT_EQ(Turn(right), 6);
}

TEST_F(SlideCommands, TheFirstEditAsksForTheEditorAndCancellingOpensNothing) {
  SLM_REQUIRE_TOOLS("convert");
  MakeWindow("GfxEditorFirst=1");
  Picture("a.jpg", 0);
  ShowPictures({"a.jpg"}, "a.jpg");
  std::vector<std::vector<std::u16string>> started;
  std::vector<std::u16string> opened;
  window->RunOutsideProgram = [&](const std::vector<std::u16string>& args) {
    started.push_back(args);
    return true;
  };
  window->OpenThroughShell = [&](const std::u16string& target) { opened.push_back(target); };
  int32_t asked = 0;
  bool confirm = false;
  // Stands in for the chooser dialog: ok carries the answer and path the program chosen. On
  // cancelling, the current path is handed back unchanged.
  window->ChooseEditorHook = [&](int32_t kind, const std::u16string& current, bool& ok, std::u16string& path) {
    ++asked;
    EXPECT_EQ(kind, 0);
    ok = confirm;
    path = confirm ? u"/opt/paint/paint" : current;
  };
  TSlmProgram* program = GetSlmProgram();

  ASSERT_TRUE(window->RunMenuCommand("Openpicture1"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(started.empty());
  EXPECT_TRUE(opened.empty());
  // Cancelling leaves the first-time flag set, which is why the next run asks again.
  EXPECT_EQ(program->GetInt(u":Main:GfxEditorFirst:1"), 1);

  confirm = true;
  ASSERT_TRUE(window->RunMenuCommand("Openpicture1"));
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0], (std::vector<std::u16string>{u"/opt/paint/paint", UTF8ToWide(folder + "/a.jpg")}));
  // Accepting clears the flag and stores the path together; the later runs depend on both.
  EXPECT_EQ(program->GetInt(u":Main:GfxEditorFirst:1"), 0);
  EXPECT_EQ(program->GetString(u":Main:GfxEditorPath2"), u"/opt/paint/paint");

  // From now on the editor runs without asking; with no editor the desktop opens the file.
  ASSERT_TRUE(window->RunMenuCommand("Openpicture1"));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(started.size(), 2u);
  program->SetString(u":Main:GfxEditorPath2", u"");
  ASSERT_TRUE(window->RunMenuCommand("Openpicture1"));
  // Exactly one entry also shows that none of the earlier runs went through the shell.
  EXPECT_EQ(opened, std::vector<std::u16string>{UTF8ToWide(folder + "/a.jpg")});
}

TEST_F(SlideCommands, APictureSavedByAnotherProgramComesBackIntoTheSlideList) {
  SLM_REQUIRE_TOOLS("convert");
  MakeWindow("GfxEditorFirst=0");
  const std::string file = Picture("beach.jpg", 0);
  AddSlides({file});
  // The user picks the slide in the list.
  TSlmSlideView* view = window->SlidePanel()->SlideView();
  view->SyncAll();
  ASSERT_EQ(view->ItemTotal(), 1);
  view->SelectOnly(0, false, false);
  // The selection reaches the project's slides through the message queue, so messages are pumped
  // until it arrives. Open2Click needs it, as it works on the selected slide.
  ASSERT_TRUE(test::WaitUntil([&] {
    app->ProcessMessages();
    return Slides()->GetSelectedCount() == 1;
  }, test::kHangMs));
  // An empty handler keeps the test from starting a real desktop program, while the command still
  // begins watching the file.
  window->OpenThroughShell = [](const std::u16string&) {};
  window->Open2Click(nullptr);
  EXPECT_EQ(window->WatchedFile(), UTF8ToWide(file));
  ASSERT_EQ(Slides()->GetSelectedCount(), 1);
  // Emptied after the open command, so that an UpdateSelectionInfo found below must come from the
  // rewritten file.
  log.Commands.clear();
  // The outside program writes the picture anew.
  ASSERT_EQ(test::RunTool({"convert", "-size", "200x150", "plasma:", file}), 0);
  // The change is noticed asynchronously, and its report needs the message loop, so messages are
  // pumped on each check until the time limit.
  EXPECT_TRUE(test::WaitUntil([&] {
    app->ProcessMessages();
    return log.Has("UpdateSelectionInfo");
  }, test::kHangMs)) << "the change was not reported";
}

TEST_F(SlideCommands, BlankSlidesGoInAtTheCurrentSlideOrAtTheEnd) {
  MakeWindow();
  AddSlides({dir / "a.jpg", dir / "b.jpg", dir / "c.jpg"});
  TSlides* slides = Slides();
  slides->SetAllSelected(false);
  slides->SetCurrentIndex(1, false);
  slides->GetItem(1)->SetSelected(true);
  // With one slide selected the new one takes the current position: index 1 becomes the blank
  // slide and b.jpg moves to 2. The selection moves to the blank slide as well.
  ASSERT_TRUE(window->RunMenuCommand("InsertBlancSlide1"));
  ASSERT_EQ(slides->GetCount(), 4);
  EXPECT_EQ(slides->GetItem(1)->GetSlideName(), u"Blank slide");
  EXPECT_TRUE(slides->GetItem(1)->IsSelected());
  EXPECT_EQ(slides->GetSelectedCount(), 1);
  // Two selected: at the end.
  slides->GetItem(2)->SetSelected(true);
  ASSERT_TRUE(window->RunMenuCommand("InsertBlancSlide1"));
  ASSERT_EQ(slides->GetCount(), 5);
  EXPECT_EQ(slides->GetItem(4)->GetSlideName(), u"Blank slide");
  EXPECT_TRUE(TForm1::IsModified());
}

TEST_F(SlideCommands, InTheTimelineABlankSlideAfterTheLastStartIsAppended) {
  MakeWindow();
  AddSlides({dir / "a.jpg", dir / "b.jpg"});
  TSlides* slides = Slides();
  window->SlidePanel()->SetMode(kPanelModeTimeline);
  const int32_t lastStart = slides->GetStartTime(1);
  // The position lies 100 past the start of the last slide, so inserting at that slide's index
  // would push its start back. Appending at index 2 leaves it alone.
  slides->SetTimePosition(lastStart + 100, false);
  ASSERT_TRUE(window->RunMenuCommand("InsertBlancSlide1"));
  ASSERT_EQ(slides->GetCount(), 3);
  EXPECT_EQ(slides->GetItem(2)->GetSlideName(), u"Blank slide");
  EXPECT_EQ(slides->GetStartTime(1), lastStart) << "the slides before keep their times";
}

TEST_F(SlideCommands, RemovingClearingAndShuffling) {
  MakeWindow();
  AddSlides({dir / "a.jpg", dir / "b.jpg", dir / "c.jpg", dir / "d.jpg"});
  TSlides* slides = Slides();
  slides->SetAllSelected(false);
  slides->GetItem(1)->SetSelected(true);
  ASSERT_TRUE(window->RunMenuCommand("Removefromlist1"));
  ASSERT_EQ(slides->GetCount(), 3);
  EXPECT_EQ(slides->GetItem(1)->GetMainFileName(), UTF8ToWide(dir / "c.jpg"));

  // One selected slide: the whole list is shuffled (here reversed by the random source).
  window->ShuffleRandom = [](int32_t) { return 0; };
  slides->SetAllSelected(false);
  slides->GetItem(0)->SetSelected(true);
  std::vector<std::u16string> before;
  for (int32_t i = 0; i < slides->GetCount(); ++i) before.push_back(slides->GetItem(i)->GetMainFileName());
  ASSERT_TRUE(window->RunMenuCommand("Randomorder1"));
  std::vector<std::u16string> after;
  for (int32_t i = 0; i < slides->GetCount(); ++i) after.push_back(slides->GetItem(i)->GetMainFileName());
  EXPECT_NE(after, before);
  EXPECT_EQ(slides->GetSelectedCount(), slides->GetCount()) << "all took part";
  // In the timeline the order stays.
  window->SlidePanel()->SetMode(kPanelModeTimeline);
  // The command still counts as handled in timeline mode, so the unchanged order is what shows
  // that it did nothing.
  ASSERT_TRUE(window->RunMenuCommand("Randomorder1"));
  std::vector<std::u16string> still;
  for (int32_t i = 0; i < slides->GetCount(); ++i) still.push_back(slides->GetItem(i)->GetMainFileName());
  EXPECT_EQ(still, after);

  // Clearing asks; Cancel keeps the slides, OK removes them.
  std::vector<TProjectBox> boxes;
  // The answers use the Windows button numbers: 2 is Cancel and 1 is OK.
  int32_t answer = 2;
  ProjectBoxHook = [&](TFormServices*, const TProjectBox& box) {
    boxes.push_back(box);
    return answer;
  };
  ASSERT_TRUE(window->RunMenuCommand("Clearimagelist1"));
  EXPECT_EQ(slides->GetCount(), 3);
  answer = 1;
  ASSERT_TRUE(window->RunMenuCommand("Clearimagelist1"));
  EXPECT_EQ(slides->GetCount(), 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Kind, TProjectBox::Checked);
  EXPECT_EQ(boxes[0].Name, "ClearAllSlides");
  // 0x21 is 0x01 for the OK and Cancel buttons plus 0x20 for the question icon.
  EXPECT_EQ(boxes[0].Flags, 0x21u) << "OK, Cancel and the question icon";
  // Nothing left: nothing asked.
  ASSERT_TRUE(window->RunMenuCommand("Clearimagelist1"));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(SlideCommands, ASlideStyleMadeFromTheProjectIsNamedInTheProjectsOptions) {
  MakeWindow();
  AddSlides({dir / "a.jpg", dir / "b.jpg", dir / "c.jpg"});
  TSlides* slides = Slides();
  slides->SetAllSelected(false);
  slides->GetItem(1)->SetSelected(true);
  slides->GetItem(2)->SetSelected(true);
  std::vector<TForm1::TStyleWizardRequest> asked;
  bool ok = false;
  window->StyleWizardHook = [&](TForm1::TStyleWizardRequest& request) {
    // The request is recorded before the hook writes to it, so asked holds what the window passed
    // in. The Guid is set even when the answer is Cancel, which lets the test prove that a
    // cancelled wizard's result is ignored.
    asked.push_back(request);
    request.Guid = u"4F1C";
    return ok;
  };
  window->FindStyleHook = [](const std::u16string& guid, TForm1::TStyleFacts& facts) {
    if (guid != u"4F1C") return false;
    // A comment of two lines with a backslash is stored escaped.
    facts = {u"Summer", u"Holidays", u"Ann", u"Two lines\r\nand a \\ back", u"16:9"};
    return true;
  };
  int32_t indexWrites = 0;
  window->SaveStyleIndexHook = [&] { ++indexWrites; };
  TSlmProject* project = window->GetProject();
  ASSERT_TRUE(window->RunMenuCommand("MenuStyleCreate"));
  ASSERT_EQ(asked.size(), 1u);
  // The range comes from the selection, slides 1 and 2; First counts from zero.
  EXPECT_EQ(asked[0].First, 1);
  EXPECT_EQ(asked[0].Count, 2);
  EXPECT_EQ(asked[0].Mode, 0);
  EXPECT_EQ(asked[0].Name, u"My style");
  EXPECT_EQ(asked[0].Category, u"User styles");
  EXPECT_EQ(project->GetString(u"::style_guid:"), u"") << "Cancel changes nothing";
  ok = true;
  ASSERT_TRUE(RunMainCommand(window, "EditSlideStyle1Click"));
  EXPECT_EQ(asked[1].First, 1);
  EXPECT_EQ(asked[1].Count, 1);
  EXPECT_EQ(asked[1].Mode, 1);
  EXPECT_EQ(project->GetString(u"::style_guid:"), u"4F1C");
  EXPECT_EQ(project->GetString(u"::style_name:"), u"Summer");
  EXPECT_EQ(project->GetString(u"::style_category:"), u"Holidays");
  EXPECT_EQ(project->GetString(u"::style_author:"), u"Ann");
  EXPECT_EQ(project->GetString(u"::style_useaspect:"), u"1") << "a style with an aspect";
  // The line break of two characters is stored as a backslash and an n, and the single backslash
  // is doubled, so the comment fits on one line of the project's text.
  EXPECT_EQ(project->GetString(u"::style_comment:"), u"Two lines\\nand a \\\\ back");
  // Two wizard runs have passed, and the cancelled one wrote no index.
  EXPECT_EQ(indexWrites, 1);
  EXPECT_TRUE(TForm1::IsModified());
  // The next run starts from what the project remembers of its style, the comment escaped.
  ASSERT_TRUE(RunMainCommand(window, "MenuStyleCreateClick"));
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].Guid, u"4F1C");
  EXPECT_EQ(asked[2].Name, u"Summer");
  EXPECT_EQ(asked[2].Category, u"Holidays");
  EXPECT_EQ(asked[2].Author, u"Ann");
  EXPECT_EQ(asked[2].UseAspect, u"1");
  EXPECT_EQ(asked[2].Comment, u"Two lines\\nand a \\\\ back");
}

TEST_F(SlideCommands, FileInformationShowsTheChosenExistingFileByItsKind) {
  SLM_REQUIRE_TOOLS("convert");
  MakeWindow();
  const std::string picture = Picture("a.jpg", 0);
  // The content is plain text, so the kind expected for this file below cannot depend on a
  // playable video.
  test::WriteBytes(folder + "/b.mp4", "not really");
  std::vector<std::pair<std::u16string, uint8_t>> shown;
  window->FileInfoHook = [&](const std::u16string& file, uint8_t kind) { shown.emplace_back(file, kind); };
  TFrameFileListHelper* list = ShowPictures({"a.jpg", "b.mp4"}, "b.mp4");
  ASSERT_EQ(list->SelectedCount(), 1);
  // With the slide panel focused the command describes the current slide's file; none is there.
  platform::SetFocus(window->SlidePanel()->Handle());
  ASSERT_TRUE(window->RunMenuCommand("Properties1"));
  EXPECT_TRUE(shown.empty());
  // Properties1 goes by the focused panel: the same command that showed nothing a moment ago now
  // finds the file selected in the list.
  platform::SetFocus(window->FileBox()->Handle());
  ASSERT_TRUE(window->RunMenuCommand("Properties1"));
  AddSlides({picture, dir / "missing.jpg"});
  Slides()->SetAllSelected(false);
  Slides()->SetCurrentIndex(0, false);
  Slides()->GetItem(0)->SetSelected(true);
  // The focus is still on the file box, yet Properties2 describes the current slide's file.
  ASSERT_TRUE(window->RunMenuCommand("Properties2"));
  Slides()->SetCurrentIndex(1, false);
  ASSERT_TRUE(window->RunMenuCommand("Properties2"));
  // Of the four runs, two show nothing: the one on the slide panel without slides, and the one on
  // missing.jpg.
  ASSERT_EQ(shown.size(), 2u) << "a missing file shows nothing";
  // The kind passed along is 2 for the video file and 0 for the picture.
  EXPECT_EQ(shown[0], std::make_pair(UTF8ToWide(folder + "/b.mp4"), uint8_t{2}));
  EXPECT_EQ(shown[1], std::make_pair(UTF8ToWide(picture), uint8_t{0}));
}

}  // namespace
}  // namespace slm
