// The main window's file panel events off screen: what the status items show for a chosen file or
// folder (the size read from the file when the listing had none), which files an activation adds,
// the seams the window fills for the document library (path macros, music lengths measured from a
// real file, the video check), and where the publish pop-up is asked to open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/options/SlmLanguage.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/PublishPlacement.h"
#include "editor/controls/forms/ExplorerTreeMac.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/templates/GetImageSizeThread.h"
#include "foundation/desktop/winExtCommon.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

class MainWindowEvents : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // The hooks are globals, and the tests' lambdas capture local variables by reference. Left set,
  // they would be called in the next test's window with references to variables that are gone.
  void TearDown() override {
    StatusItemHook = nullptr;
    AddFilesAsSlidesHook = nullptr;
    PublishItemHook = nullptr;
    PublishPopupSizeHook = nullptr;
    PublishPopupHook = nullptr;
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // The window over a folder holding a 1500-byte picture, a sound and a subfolder, listed.
  void OpenFolder() {
    // Must run before IndexOf or any use of list, which stays null in the tests that do not call
    // it.
    folder = dir / "media";
    fs::create_directories(folder + "/Holidays");
    // The content is no real JPEG; only its length matters, as the size item is expected to show
    // 1500 bytes.
    test::WriteBytes(folder + "/beach.jpg", std::string(1500, 'x'));
    test::WriteBytes(folder + "/tune.mp3", "id3");
    MakeWindow();
    list = window->FileTree()->FileList();
    test::ShowListing(list, UTF8ToWide(folder), {"Holidays/", "beach.jpg", "tune.mp3"});
    // Three listed names and the parent entry make four. A fatal failure here leaves only this
    // helper, which is why the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(list->ItemCount(), 4) << "with the parent entry";
  }
  // Looks entries up by name, because the parent entry shifts the positions from those of the
  // names passed to ShowListing. Gives -1 for a name that is not listed.
  int32_t IndexOf(const std::u16string& name) const {
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (list->GetItem(i)->FileName == name) return i;
    return -1;
  }
  std::u16string Item(const char16_t* name) { return EditorProgramState().StatusItems[name]; }

  std::string folder;
  // Belongs to the window's file tree, so it must not be used after the window is freed.
  TFrameFileListHelper* list = nullptr;
};

TEST_F(MainWindowEvents, ChoosingAFileOrFolderFillsTheStatusItems) {
  ASSERT_NO_FATAL_FAILURE(OpenFolder());
  std::vector<std::u16string> told;
  StatusItemHook = [&](TForm1*, const std::u16string& item, const std::u16string&) { told.push_back(item); };

  // The handler takes no file name: it works from the list's own state, so the focus has to be set
  // before each direct call.
  list->SetFocusedIndex(IndexOf(u"beach.jpg"));
  window->FileSelectionChanged(window->FileTree(), false);
  std::string size;
  // The expected text comes from the program's own formatter, so the check is on the 1500 bytes
  // and not on how a size is worded.
  ByteSizeText(size, 1500);
  EXPECT_EQ(WideToUTF8(Item(u"mediafilesize")), size) << "the size comes from the file";
  EXPECT_EQ(WideToUTF8(Item(u"mediafilename")), folder + "/beach.jpg");
  EXPECT_FALSE(EditorProgramState().FolderSelected);
  EXPECT_TRUE(window->ImageSizeThread()->InFlight()) << "the picture's size is asked for";
  EXPECT_FALSE(told.empty());

  // Goes from a picture to a folder without clearing anything, so the checks also show that the
  // picture's values are replaced and its dimensions do not linger.
  list->SetFocusedIndex(IndexOf(u"Holidays"));
  window->FileSelectionChanged(window->FileTree(), false);
  EXPECT_TRUE(EditorProgramState().FolderSelected);
  EXPECT_EQ(Item(u"mediafilesize"), GetLangText(u"Messages", u"folder", u""));
  EXPECT_EQ(Item(u"mediasize"), u"");
  EXPECT_EQ(WideToUTF8(Item(u"mediafilename")), folder + "/Holidays");

  // While the list scrolls nothing changes.
  EditorProgramState().StatusItems.clear();
  // The items were emptied just before, so a single one written during scrolling would show up
  // here.
  window->FileSelectionChanged(window->FileTree(), true);
  EXPECT_TRUE(EditorProgramState().StatusItems.empty());
}

TEST_F(MainWindowEvents, TheFilePanelStartsOnTheFolderRememberedForTheProjectWithTrackingOff) {
  const std::string remembered = dir / "remembered";
  const std::string stored = dir / "stored";
  fs::create_directories(remembered);
  fs::create_directories(stored);
  struct Case {
    const char* Name;
    std::string Remembered;
    std::string Expected;
  };
  const Case cases[] = {
      {"the side data's folder wins", remembered, remembered},
      {"a missing one gives the stored folder", dir / "gone", stored},
      {"none gives the stored folder", "", stored},
  };
  for (const Case& c : cases) {
    // Starts as true so that the check below also fails when the hook is never called.
    bool trackingDuring = true;
    // Has to be set before MakeWindow, because the panel picks its folder while the window is
    // being created. It returns this case's folder and notes whether tracking was on at that
    // moment.
    RememberedFolderHook = [&](TForm1* form) {
      trackingDuring = form->Tracking();
      return UTF8ToWide(c.Remembered);
    };
    MakeWindow("FileListFolder=" + stored);
    EXPECT_FALSE(trackingDuring) << c.Name;
    EXPECT_TRUE(window->Tracking()) << c.Name;
    EXPECT_EQ(WideToUTF8(window->FileTree()->FileList()->Entries().CurrentFolder()), c.Expected) << c.Name;
    FreeWindow();
  }
  // TearDown does not reset this hook, and its lambda refers to variables of the loop that has
  // ended.
  RememberedFolderHook = nullptr;
}

TEST_F(MainWindowEvents, ActivatingAddsTheSelectedFilesButNotFoldersOrTheParent) {
  ASSERT_NO_FATAL_FAILURE(OpenFolder());
  std::vector<std::u16string> added;
  AddFilesAsSlidesHook = [&](TForm1*, const std::vector<std::u16string>& files) { added = files; };
  list->SetFocusedIndex(IndexOf(u"beach.jpg"));
  // Selects everything, so the filtering is left to FileActivated: of the four entries the parent
  // and Holidays drop out, and the two files remain in listing order.
  list->SelectAll();
  window->FileActivated();
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(WideToUTF8(added[0]), folder + "/beach.jpg");
  EXPECT_EQ(WideToUTF8(added[1]), folder + "/tune.mp3");
}

TEST_F(MainWindowEvents, TheDocumentSeamsReachTheFileAccessorAndMeasureRealMedia) {
  SLM_REQUIRE(test::HaveTools({"ffmpeg"}), "ffmpeg missing");
  const std::string wav = dir / "tone.wav";
  const std::string clip = dir / "clip.mp4";
  ASSERT_TRUE(test::MakeWithTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-y", wav}));
  ASSERT_TRUE(test::MakeWithTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1",
                                  "-pix_fmt", "yuv420p", "-y", clip}));
  MakeWindow();

  // The styles folder is never created; the true flag is what keeps such a macro in use, and it
  // must come back unchanged from GetPathModifiers.
  SetPathModifiersHook({{u"%styles%", UTF8ToWide(dir / "styles"), true}});
  TPathModifiersList installed;
  GetPathModifiers(installed);
  ASSERT_EQ(installed.size(), 1u);
  EXPECT_EQ(installed[0].Macro, u"%styles%");
  EXPECT_TRUE(installed[0].UseEvenWhenMissing);

  const int32_t ms = MusicDurationHook(UTF8ToWide(wav));
  // The duration is in milliseconds; anything from 1950 to 2050 passes, which leaves room for
  // rounding in the measurement.
  EXPECT_NEAR(ms, 2000, 50) << "ffmpeg made two seconds";
  EXPECT_TRUE(VideoSupportHook(UTF8ToWide(clip)));
  EXPECT_FALSE(VideoSupportHook(UTF8ToWide(dir / "missing.mp4")));
}

TEST_F(MainWindowEvents, ThePublishPopupOpensWhereThePlacementRulesSayOnlyForAFoundItem) {
  MakeWindow("", TRect{100, 50, 1500, 950});
  // The anchor sits near the window's lower right corner: 30 pixels remain below it (950 - 920)
  // and 100 from its left edge to the window's right one (1500 - 1400), too little for a pop-up of
  // 300 by 200.
  const TRect anchor{1400, 880, 1440, 920};
  bool found = false;
  // Fills in the rectangle even when it reports no item, so the first call shows that the returned
  // flag alone decides whether the pop-up opens.
  PublishItemHook = [&](TForm1*, TRect& rect) {
    rect = anchor;
    return found;
  };
  PublishPopupSizeHook = [](TForm1*, TPoint& size) {
    size = TPoint{300, 200};
    return true;
  };
  int32_t opened = 0;
  TPublishPlacement asked;
  PublishPopupHook = [&](TForm1*, const TRect& at, bool upwards, bool alignRight) {
    ++opened;
    EXPECT_EQ(at, anchor);
    asked = TPublishPlacement{upwards, alignRight};
  };
  window->ShowPublishPopup();
  EXPECT_EQ(opened, 0) << "a missing or disabled item opens nothing";
  found = true;
  window->ShowPublishPopup();
  ASSERT_EQ(opened, 1);
  // The expected placement is computed with the same function from the anchor, its monitor's work
  // area, the window's bounds and the hook's size. The test thus checks that the window passes on
  // the right values, not the placement rules themselves.
  TRect work;
  WorkAreaAt(TPoint{anchor.Left, anchor.Top}, work);
  const TPublishPlacement expected = PlacePublishPopup(anchor, work, window->Bounds(), TPoint{300, 200});
  EXPECT_EQ(asked.Upwards, expected.Upwards);
  EXPECT_EQ(asked.AlignRight, expected.AlignRight);
}

}  // namespace
}  // namespace slm
