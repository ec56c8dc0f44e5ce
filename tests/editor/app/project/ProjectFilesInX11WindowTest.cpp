// The project file commands on the real main window in an X11 window: the file panel's folder is
// remembered for a project when the project is left and comes back when it opens again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/app/AppTestSupport.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/project/SlmProjectExtraData.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

// Saves a project, leaves it for a new one and opens it again in a real main window, checking
// after each step which folder the file panel shows. The dialogs on that path are answered through
// global hooks: TChosenSave hands over gChosenFile, another hook names the new project, and a
// third answers the message boxes. Since those hooks are shared by the whole process, the fixture
// notes their old values when it is built and TearDown puts them back. Every folder change is
// followed by ListShows, because the next step relies on the panel having arrived.
std::u16string gChosenFile;
class TChosenSave : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  ~TChosenSave() override = default;
  // Reports an accepted dialog without opening one. The name is read when the dialog runs, so
  // gChosenFile must be set before the save starts.
  bool Run(TObject*) override {
    FileName = gChosenFile;
    return true;
  }
};

class ProjectFilesInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  // Frees the window before the list theme that was installed ahead of it, then restores the hooks
  // and leaves the session to the base class. previousMonitor gets its value in the test body,
  // unlike the other three.
  void TearDown() override {
    FreeWindow();
    FinalizeMyListTheme();
    SetFolderMonitorCreator(previousMonitor);
    SaveFileDialogHook = previousSave;
    NewProjectDialogHook = previousNew;
    ProjectBoxHook = previousBoxes;
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // Keeps pumping messages until the panel's folder equals the given one, so a change that arrives
  // late still counts. The comparison is exact text: a trailing slash would make it fail.
  bool ListShows(const std::string& folder) {
    return PumpUntil([&] { return WideToUTF8(window->FileTree()->FileList()->CurrentFolder()) == folder; });
  }

  TFolderMonitorCreator previousMonitor = nullptr;
  // These initialisers run while the fixture is built, before the test body replaces any hook, so
  // they hold the earlier values.
  TSaveFileDialogCreator previousSave = SaveFileDialogHook;
  TNewProjectDialogHandler previousNew = NewProjectDialogHook;
  TProjectBoxHandler previousBoxes = ProjectBoxHook;
};

TEST_F(ProjectFilesInX11, TheFilePanelComesBackToTheFolderItShowedForTheProject) {
  // A true result ends the body here; everything below runs only when it is false.
  if (test::RunInXSessions({""})) return;
  const std::string start = dir / "start", pictures = dir / "pictures", other = dir / "other";
  ASSERT_TRUE(test::MakeFixtureFolder(start));
  ASSERT_TRUE(test::MakeFixtureFolder(pictures));
  // This folder is only created, with nothing put in it; it serves as a place to be that is
  // neither the start nor the pictures.
  fs::create_directories(other);
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  // The shipped data holds no navigation bar yet: saving reports it missing, answered here.
  std::vector<std::u16string> boxes;
  ProjectBoxHook = [&](TFormServices*, const TProjectBox& box) {
    boxes.push_back(box.Text);
    return 1;
  };
  // The start folder is passed as a setting, so the panel's first folder is known. The ListShows
  // check below confirms it before anything moves, which makes the later arrival in the pictures a
  // real change.
  MakeWindow("FileListFolder=" + start, TRect{20, 20, 1240, 860});
  window->Show();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  ASSERT_TRUE(ListShows(start));

  // The project lies in a fourth folder, so a panel that merely followed the project file could
  // not pass for one that remembered the pictures.
  const std::string show = dir / "shows/Show.slm";
  fs::create_directories(dir / "shows");
  gChosenFile = UTF8ToWide(show);
  SaveFileDialogHook = [](TFormServices* s, TObject* o) -> TFrameFormSaveDialog* { return New<TChosenSave>(s, o); };
  ASSERT_TRUE(window->SaveProjectEx(true));
  ASSERT_TRUE(fs::exists(show));

  // The user goes to the pictures, then leaves the project for a new one.
  window->FileTree()->NavigateTo(UTF8ToWide(pictures));
  // Waits for the panel to arrive before the project is left; otherwise the old folder could be
  // the one recorded.
  ASSERT_TRUE(ListShows(pictures));
  NewProjectDialogHook = [](TFormServices*, bool, int32_t&, int32_t&, std::u16string& name) {
    name = u"Next";
    return true;
  };
  window->New1Click(nullptr);
  // The name given by the hook differs from the Project1 in the path, so finding it shows that the
  // new project really replaced the old one.
  EXPECT_EQ(window->GetProject()->GetString(u"::projectname:Project1"), u"Next");
  // Reads the side data directly, under the full name of the saved file. This proves the folder
  // was stored on leaving, apart from whether opening uses it.
  EXPECT_EQ(WideToUTF8(window->ExtraData()->ReadFileListPath(UTF8ToWide(show))), pictures);
  EXPECT_EQ(WideToUTF8(window->ExtraData()->Folder()), WideToUTF8(GetSlmProgram()->AllUsersFolder) + "/ProjectsExtraData");

  // Elsewhere now; opening the project brings the panel back to its folder.
  window->FileTree()->NavigateTo(UTF8ToWide(other));
  // Without this detour the panel would still show the pictures, and the check after opening would
  // pass even if nothing were restored.
  ASSERT_TRUE(ListShows(other));
  ASSERT_TRUE(window->DoOpenProject(UTF8ToWide(show)));
  EXPECT_EQ(WideToUTF8(GetSlmProgram()->OpenProjectFile), show);
  EXPECT_TRUE(ListShows(pictures)) << "the file panel stayed in "
                                   << WideToUTF8(window->FileTree()->FileList()->CurrentFolder());
  // Moving the panel while opening must not count as an edit of the project.
  EXPECT_FALSE(TForm1::IsModified());
  EXPECT_TRUE(window->Tracking()) << "modification tracking is on again";

  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  // The condition takes a new picture on each try and stops at the first one that has pixels. The
  // picture is only written out, not compared.
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "project-opened.png"), shot);
}

}  // namespace
}  // namespace slm
