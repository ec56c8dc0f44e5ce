// The main window built as the editor builds it, in a real X11 window under openbox: what the user
// leaves in its panels (the tree's width dragged at the splitter) is what the exit writes to
// "nvo.ini". The screenshot is kept in the build tree (mainsettings/).
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "editor/app/AppTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/app/main/Unit1.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

class MainWindowSettingsInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  // Loads the file from disk on each call instead of asking the program's document, so it shows
  // what really arrived there. "<no file>" keeps a file that could not be loaded apart from a key
  // that is absent.
  static std::string Stored(const std::u16string& section, const std::u16string& key) {
    TRef<TIniFile> ini = MakeRef<TIniFile>();
    if (!ini->LoadFromFile(GetSlmProgram()->SettingsFile)) return "<no file>";
    return WideToUTF8(ini->ReadString(section, key, u"<missing>"));
  }
};

TEST_F(MainWindowSettingsInX11, TheTreeWidthDraggedAtTheSplitterIsWhatTheExitWrites) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1920x1080"));
  ASSERT_TRUE(session.StartWindows());
  // A stored FileListFolder that does not exist would be replaced by a fallback, so the folder is
  // created before the window reads its settings.
  fs::create_directories(dir / "shows");
  MakeWindow("TreeView_Width=180\nFileViewAndTree=600\nSortMode=Size\nFileListFolder=" + (dir / "shows"),
             TRect{0, 0, 1400, 900});
  // With the file gone, the values checked at the end can only come from the save below.
  fs::remove(WideToUTF8(GetSlmProgram()->SettingsFile));
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  TFrameFileTreeHelper* tree = window->FileTree();
  ASSERT_NE(tree, nullptr);
  TFrameControl* splitter = tree->Splitter();
  ASSERT_NE(splitter, nullptr);
  // The drag starts at the splitter's centre, worked out from its size, so layout must have given
  // it one first.
  ASSERT_TRUE(PumpUntil([&] { return splitter->Width() > 0 && splitter->Height() > 0; }));

  // Drag the splitter 70 pixels to the right, as a user does.
  const TPoint from = ScreenOf(splitter, splitter->Width() / 2, splitter->Height() / 2);
  const TPoint to{from.X + 70, from.Y};
  const double before = tree->TreeWidth();
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  // Seven steps of 10 pixels each, so the splitter sees a movement and not one jump.
  ASSERT_TRUE(test::MovePointerInSteps(app, from, to, 7));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  // Waits for 60 of the 70 pixels, which leaves room for the drag's start to swallow a few.
  ASSERT_TRUE(PumpUntil([&] { return tree->TreeWidth() >= before + 60; }))
      << "the tree stayed " << tree->TreeWidth() << " pixels wide (was " << before << ")";

  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(TRect{0, 0, 1920, 1080})).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("mainsettings", "main-window-tree-dragged.png"), shot);

  window->Save_ProgramSettings();
  // The first check ties the file to the drag, within 2 pixels. The next one ties it exactly to
  // the tree's width rounded to a whole number, for example 250.4 stored as "250".
  EXPECT_NEAR(std::stod(Stored(u"Main", u"TreeView_Width")), before + 70, 2);
  EXPECT_EQ(Stored(u"Main", u"TreeView_Width"), std::to_string(static_cast<int>(std::lround(tree->TreeWidth()))));
  EXPECT_EQ(Stored(u"Main", u"FileViewAndTree"), std::to_string(window->PanelLeft()->Width()));
  EXPECT_EQ(Stored(u"Main", u"SortMode"), "Size");
  EXPECT_EQ(Stored(u"Main", u"FileListFolder"), dir / "shows");
  EXPECT_EQ(Stored(u"FileViewAndSlideView", u"FileView_Mode"), "2") << "the table the window shows";
}

}  // namespace
}  // namespace slm
