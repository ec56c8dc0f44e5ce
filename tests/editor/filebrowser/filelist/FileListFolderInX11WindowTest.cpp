// The file list in a real X11 window on a fixture folder made with ffmpeg and ImageMagick:
// the lister's answer shows as rows in details and list modes, hidden names stay out, folders
// come first, changes on disk show, and Backspace goes up with the folder just left focused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/FileListScreenSupport.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/controls/services/winIconUtils.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

class FileListFolderInX11Window : public test::ControlsInXWindowTest {
 protected:
  // Runs a fixture tool; under CI a missing one fails.
  static bool Make(const std::vector<std::string>& args) {
    bool ok = false;
    test::RunOutput(args, &ok);
    return ok;
  }
  std::string Shown() {
    std::string out;
    for (int32_t i = 0; i < list->ItemCount(); ++i) out += (i ? " " : "") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  }
  TFrameFileListItem* Row(int32_t i) { return static_cast<TFrameFileListItem*>(list->ListBox()->List->GetItem(i)); }
  void Shot(const char* name) {
    if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
      test::WritePng(std::string(dir) + "/" + name, test::ScreenPicture(test::ScreenRectOf(list)));
  }

  test::TempDir dir;
  TFrameFileListHelper* list = nullptr;
};

TEST_F(FileListFolderInX11Window, ListsAFixtureFolderInDetailsAndListModes) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = dir / "show";
  std::filesystem::create_directories(top + "/Holidays");
  std::filesystem::create_directories(top + "/archive");
  std::filesystem::create_directories(top + "/.cache");
  ASSERT_TRUE(Make({"convert", "-size", "64x48", "xc:#3070c0", top + "/beach.jpg"}));
  ASSERT_TRUE(Make({"convert", "-size", "32x32", "xc:#c07030", top + "/Sunset 10.png"}));
  ASSERT_TRUE(Make({"convert", "-size", "32x32", "xc:#30c070", top + "/Sunset 9.png"}));
  ASSERT_TRUE(Make({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-y",
                    top + "/clip.mp4"}));
  ASSERT_TRUE(Make({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-y",
                    top + "/tune.wav"}));
  test::WriteBytes(top + "/.secret.jpg", "x");

  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  platform::TSdlWindowHost* host = session.Host();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill file list");
  form->SetBounds(TRect{40, 40, 640, 440});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 600, 400}, 0xFFFFFFFF);
  list = new TFrameFileListHelper(root->CreateChildFrame());
  list->AfterConstruction();
  list->SetBounds(TRect{10, 10, 590, 390});
  form->Show();
  platform::SetActiveWindow(form->Handle());
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return host->Presents() > 0; })) << "the form never showed";

  InstallShellIcons();  // the program's icons, as at start-up (this process is the X session's)
  const TFolderMonitorCreator previousMonitor = RegisterFolderMonitor();
  struct TRestore {
    TFolderMonitorCreator Creator;
    ~TRestore() { SetFolderMonitorCreator(Creator); }
  } restore{previousMonitor};
  list->SetFolder(UTF8ToWide(top));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() > 0; })) << "no listing arrived";
  EXPECT_EQ(Shown(), ".. archive Holidays beach.jpg clip.mp4 Sunset 9.png Sunset 10.png tune.wav");
  ASSERT_NE(list->Header(), nullptr);
  TFrameFileListItem* row = Row(3);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return row->Realized && row->SizeCaption; })) << "rows never realized";
  EXPECT_EQ(WideToUTF8(row->NameCaption->Text), "beach.jpg");
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return Row(1)->Icon && Row(3)->Icon && Row(7)->Icon; }))
      << "the rows never got their icons";
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    return test::DarkPixels(Row(3)->NameCaption) > 0 && test::DarkPixels(Row(3)->SizeCaption) > 0 &&
           test::DarkPixels(list->Header()) > 0;
  })) << "the details never showed";
  Shot("file_list_details.png");

  list->SetViewMode(kFileViewList);
  EXPECT_EQ(list->Header(), nullptr);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return Row(7)->NameCaption && test::DarkPixels(Row(7)->NameCaption) > 0; }))
      << "the list never showed";
  Shot("file_list_list.png");

  // Ctrl+wheel over the rows zooms up to 450 and no further; each change is an event.
  test::TEventCounter* counter = New<test::TEventCounter>();
  list->Events()->AddHandler(kFileListZoomChanged, counter);
  list->SetZoom(440);
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(Row(2), 40, 5)));
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl", "click", "4", "keyup", "ctrl"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->Zoom() == 450; })) << "Ctrl+wheel never zoomed";
  // A second notch up changes nothing; the notch down after it shows both were handled.
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl", "click", "4", "click", "5", "keyup", "ctrl"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->Zoom() < 450; })) << "Ctrl+wheel down never zoomed";
  EXPECT_DOUBLE_EQ(list->Zoom(), 450 / 1.04);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 3);  // 440, 450 and back down: the notch at 450 raised nothing
  list->Events()->DetachHandler(counter);
  counter->Free();

  // Changes on disk show without being asked for.
  test::WriteBytes(top + "/new.jpg", "n");
  std::filesystem::create_directory(top + "/fresh");
  std::filesystem::remove(top + "/tune.wav");
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    return Shown() == ".. archive fresh Holidays beach.jpg clip.mp4 new.jpg Sunset 9.png Sunset 10.png";
  })) << "the list never followed the disk: " << Shown();

  list->SetShownAttributes(kFileItemHidden);
  EXPECT_EQ(Shown(), ".. .cache archive fresh Holidays .secret.jpg beach.jpg clip.mp4 new.jpg Sunset 9.png Sunset 10.png");

  // Into a subfolder and back up: the folder just left is focused.
  // A double click on the folder's row opens it.
  ASSERT_EQ(WideToUTF8(Row(4)->Entry->FileName), "Holidays");  // after "..", ".cache", "archive", "fresh"
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(Row(4), 40, 5)));
  ASSERT_TRUE(test::Xdo({"click", "--repeat", "2", "--delay", "50", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() == 1; })) << "the double click opened nothing";
  EXPECT_EQ(WideToUTF8(list->CurrentFolder()), top + "/Holidays");
  EXPECT_EQ(Shown(), "..");
  TRef<test::TKeyRecord> back = MakeRef<test::TKeyRecord>(kKeyRecordChar, platform::VK_BACK, 0);
  EXPECT_TRUE(list->HandleKey(back.Get()));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() > 1; }));
  ASSERT_GE(list->FocusedIndex(), 0);
  EXPECT_EQ(WideToUTF8(list->GetItem(list->FocusedIndex())->FileName), "Holidays");
}

}  // namespace
}  // namespace slm
