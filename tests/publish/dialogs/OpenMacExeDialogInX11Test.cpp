// The Mac target dialog in a real X11 window under openbox: it shows the folder's subfolders and
// zips (no bundles) with their pictures and the name from the last target; xdotool types a new
// name and presses App, and the bundle builder makes the show's bundle there from a stand-in of the
// Mac player's folder. The picture of the dialog goes to the build tree (publish/).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/files/ObjectUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/filebrowser/explorer/ExplorerTree.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheConvertor.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "publish/builder/BuildExecutable.h"
#include "publish/dialogs/OpenMacExeDialog.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "support/TestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

class MacTargetDialogInX11 : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    if (dialog) dialog->Free();
    dialog = nullptr;
    FreeDeferredControls();
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    FinalizeMyListTheme();
    SetFolderMonitorCreator(previousMonitor);
    test::ControlsInXWindowTest::TearDown();
  }
  test::TempDir dir;
  TOpenMacExeDialog* dialog = nullptr;
  TFolderMonitorCreator previousMonitor = nullptr;
};

TEST_F(MacTargetDialogInX11, AppMakesABundleOfTheTypedNameInTheChosenFolder) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  TSlmProgram* program = test::ResetProgram("sav_colormanagement_enabled=0");
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  const std::string shows = dir / "Shows";
  for (const char* folder : {"Family", "Holidays", "Old player.app"}) fs::create_directories(shows + "/" + folder);
  test::WriteBytes(shows + "/Last year.zip", "zip");

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill");
  form->SetBounds(TRect{700, 560, 1000, 740});
  form->Show();
  dialog = NewClassicDialog<TOpenMacExeDialog>();
  dialog->SetCaption(u"Publish for Mac");
  dialog->SetBounds(TRect{120, 60, 120 + 649, 60 + 476});
  dialog->DefaultFolder = UTF8ToWide(dir.Path());
  dialog->InitialTarget = UTF8ToWide(shows + "/Trip");
  dialog->AskBeforeOverwrite = true;
  dialog->SetFolderImage(u"MACFOLDER");
  dialog->SetZipImage(u"MACFOLDERZIPPED");

  // Shown once for a look: the list of the last target's folder and its name.
  dialog->Prepare();
  dialog->Show();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && !dialog->FolderTree()->Busy(); }))
      << "the dialog never showed";
  std::vector<std::u16string> shown;
  for (const TMacListItem& item : dialog->Items()) shown.push_back(item.Text);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"Family", u"Holidays", u"Last year"}));
  EXPECT_EQ(dialog->Edit1->GetText(), u"Trip");
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(dialog->Handle(), bounds));
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("publish", "mac-target-dialog.png"), shot);
  dialog->SetVisible(false);
  // The run starts as the publishing command starts it: from the last target.
  dialog->InitialTarget = UTF8ToWide(shows + "/Trip");

  // The user types a name over the selected one and presses App.
  const TPoint app = ScreenOf(dialog->AppButton, dialog->AppButton->Width() / 2, dialog->AppButton->Height() / 2);
  test::TXdoBesideModalRun user({{"search", "--sync", "--name", "^Publish for Mac$", "windowactivate", "--sync"},
                                 {"type", "--delay", "20", "Trip Show"},
                                 {"mousemove", "--sync", std::to_string(app.X), std::to_string(app.Y), "click", "1"}},
                                dialog->Handle());
  const bool ok = dialog->Execute(form);
  ASSERT_TRUE(user.Finish()) << "xdotool failed";
  ASSERT_TRUE(ok) << "App did not close the dialog with OK";
  EXPECT_EQ(dialog->Mode, kMacTargetFolder);
  const std::u16string target = dialog->GetTargetPath();
  EXPECT_EQ(target, UTF8ToWide(shows + "/Trip Show"));

  // The bundle there: the stand-in player's folder copied under the show's name, and the show.
  const std::string player = dir / "Orchardview.app";
  fs::create_directories(player + "/Contents/MacOS");
  test::WriteBytes(player + "/Contents/Info.plist", "<plist/>");
  test::WriteBytes(player + "/Contents/MacOS/Orchardview", "#!/bin/sh\n");
  ::chmod((player + "/Contents/MacOS/Orchardview").c_str(), 0755);
  program->MacBundle = UTF8ToWide(player);
  program->NavBarFolder = UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/NavBar");
  test::InstallTextServices();
  InstallSlideImagingServices();
  InstallShowTextKeys();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({2000, 3000}));
  ASSERT_TRUE(project);
  auto cache = MakeRef<TCacheConvertor>(UTF8ToWide(dir / "cache"));
  ASSERT_TRUE(BuildMacApp(project.Get(), target, nullptr, nullptr, cache.Get()));
  const std::string bundle = shows + "/Trip Show";
  EXPECT_EQ(test::ReadBytes(bundle + "/Trip Show.app/Contents/Info.plist"), "<plist/>");
  struct stat st {};
  ASSERT_EQ(::stat((bundle + "/Trip Show.app/Contents/MacOS/Orchardview").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u) << "the player stays runnable";
  EXPECT_GT(fs::file_size(bundle + "/Trip Show.slmshow"), 0u);
}

}  // namespace
}  // namespace slm
