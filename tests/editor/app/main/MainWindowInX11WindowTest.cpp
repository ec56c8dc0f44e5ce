// The main window in a real X11 window under openbox on fresh XDG folders, driven by xdotool: it
// shows the file panel (folder tree and list) on the folder the settings name, the preview pane
// and the slide panel; F2 pressed while the slide panel has the focus does nothing, with the file
// list focused it starts renaming the focused file. A screenshot goes to the build tree
// (editor_app/) for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

class MainWindowInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    FreeWindow();
    FinalizeMyListTheme();
    SetFolderMonitorCreator(previousMonitor);
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // The key pressed as a user presses it, then every key let go again.
  bool Press(const std::string& key, uint16_t code) {
    return test::Xdo({"key", key}) && PumpUntil([&] { return seen.count(code) && p::GetKeyState(code) >= 0; });
  }
  // Counts the keys that reach the window's panels, after the window saw them.
  void WatchKeys(HWND window) {
    p::AddWindowHook(window, [this](HWND, p::UINT message, p::WPARAM wParam, p::LPARAM, p::LRESULT&) {
      if (message == p::WM_KEYUP) seen.insert(static_cast<uint16_t>(wParam));
      return false;
    });
  }

  // The share of pure black pixels a control shows in a shot of the screen rectangle bounds.
  static double BlackShare(const test::Picture& shot, const TRect& bounds, TFrameControl* control) {
    TPoint at;
    control->ClientToScreen(0, 0, at);
    int64_t black = 0, all = 0;
    for (int32_t y = at.Y - bounds.Top; y < at.Y - bounds.Top + control->Height(); ++y)
      for (int32_t x = at.X - bounds.Left; x < at.X - bounds.Left + control->Width(); ++x) {
        if (x < 0 || y < 0 || x >= shot.Width || y >= shot.Height) continue;
        ++all;
        if ((shot.Pixels[size_t(y) * shot.Width + x] & 0xFFFFFF) == 0) ++black;
      }
    return all ? double(black) / double(all) : 1.0;
  }

  std::set<uint16_t> seen;
  TFolderMonitorCreator previousMonitor = nullptr;
};

TEST_F(MainWindowInX11, TheWindowShowsItsPanelsAndF2RenamesOnlyInTheFileList) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string show = dir / "show";
  ASSERT_TRUE(test::MakeFixtureFolder(show));
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  MakeWindow("FileListFolder=" + show + "\nTreeView_Width=200", TRect{20, 20, 1240, 860});
  window->Show();
  p::SetActiveWindow(window->Handle());
  TFrameFileListHelper* list = window->FileTree()->FileList();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  ASSERT_TRUE(PumpUntil([&] { return WideToUTF8(list->CurrentFolder()) == show && list->ItemCount() >= 6; }))
      << "the file list never listed the stored folder: " << WideToUTF8(list->CurrentFolder());
  EXPECT_TRUE(window->FileTree()->ShowTree());
  EXPECT_GT(window->FileTree()->Tree()->Box()->Width(), 100) << "the folder tree shows beside the list";
  EXPECT_GT(window->PanelPreview()->Width(), 200);
  EXPECT_GT(window->PanelBottom()->Height(), 100);

  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-window.png"), shot);

  WatchKeys(window->SlidePanel()->Handle());
  WatchKeys(window->FileBox()->Handle());
  // F2 on the slide panel: nothing starts.
  p::SetFocus(window->SlidePanel()->Handle());
  ASSERT_TRUE(PumpUntil([&] { return window->SlidePanelFocused(); }));
  ASSERT_TRUE(Press("F2", 0x71)) << "the key never reached the slide panel";
  EXPECT_EQ(list->RenameEdit(), nullptr);

  // F2 on the file list renames the focused file.
  int32_t beach = -1;
  for (int32_t i = 0; i < list->ItemCount(); ++i)
    if (list->GetItem(i)->FileName == u"beach.jpg") beach = i;
  ASSERT_GE(beach, 0);
  p::SetFocus(window->FileBox()->Handle());
  list->SetFocus();
  list->SetFocusedIndex(beach);
  ASSERT_TRUE(PumpUntil([&] { return window->FileListFocused(); })) << "the file list never took the focus";
  seen.clear();
  ASSERT_TRUE(Press("F2", 0x71));
  ASSERT_NE(list->RenameEdit(), nullptr) << "F2 never started renaming";
  Press("Escape", p::VK_ESCAPE);
  EXPECT_TRUE(fs::exists(show + "/beach.jpg")) << "Escape keeps the name";
}

// A picture dragged from the file panel's list by a user's hand and let go over the slide panel
// becomes a slide of the project.
TEST_F(MainWindowInX11, APictureDraggedFromTheFilePanelOntoTheSlidePanelBecomesASlide) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string show = dir / "show";
  fs::create_directories(show);
  ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "320x240", "xc:#e08020", show + "/beach.jpg"}));
  ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "320x240", "xc:#2060c0", show + "/dune.jpg"}));
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  MakeWindow("FileListFolder=" + show + "\nTreeView_Width=200", TRect{20, 20, 1240, 860});
  window->Show();
  p::SetActiveWindow(window->Handle());
  TFrameFileListHelper* list = window->FileTree()->FileList();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  ASSERT_TRUE(PumpUntil([&] { return list->ItemCount() >= 3 && list->ListBox() != nullptr; }))
      << "the file list never listed the folder";
  int32_t beach = -1;
  for (int32_t i = 0; i < list->ItemCount(); ++i)
    if (list->GetItem(i)->FileName == u"beach.jpg") beach = i;
  ASSERT_GE(beach, 0);
  TFrameControl* row = list->ListBox()->List->GetItem(beach);
  ASSERT_NE(row, nullptr);
  TSlides* slides = window->GetProject()->GetSlides();
  ASSERT_EQ(slides->GetCount(), 0);

  // Pressed on the row's name, moved in steps as a hand moves, let go over the slide panel.
  TPoint from;
  row->ClientToScreen(60, row->Height() / 2, from);
  TRect panel;
  ASSERT_TRUE(p::GetWindowRect(window->SlidePanel()->Handle(), panel));
  const TPoint to{(panel.Left + panel.Right) / 2, (panel.Top + panel.Bottom) / 2};
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->IsSelected(beach); })) << "the press never selected the row";
  ASSERT_TRUE(test::MovePointerInSteps(app, from, TPoint{from.X + 20, from.Y}, 2));
  TDragDropManager* manager = GetDragDropManager();
  ASSERT_TRUE(PumpUntil([&] { return manager->Dragging(); })) << "no drag started";
  ASSERT_TRUE(test::MovePointerInSteps(app, TPoint{from.X + 20, from.Y}, to, 6));
  ASSERT_TRUE(PumpUntil([&] { return manager->Target() != nullptr && manager->AcceptCode() != 0; }))
      << "the slide panel never took the drag";
  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-window-drag.png"), shot);
  // The selected picture's preview keeps to its pane: the folder tree beside it shows as it is.
  EXPECT_LT(BlackShare(shot, bounds, window->FileTree()->Tree()->Box()), 0.5) << "the preview covers the folder tree";
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !manager->Dragging() && slides->GetCount() == 1; }))
      << "the drop made " << slides->GetCount() << " slides";
  EXPECT_EQ(slides->GetItem(0)->GetSlideName(), u"beach");
  EXPECT_EQ(WideToUTF8(slides->GetItem(0)->GetMainFileName()), show + "/beach.jpg");
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-window-dropped.png"), shot);
}

// A user's double click on a slide of the slide list runs the action the settings choose for it
// (0: the slide options), as Enter does.
TEST_F(MainWindowInX11, ADoubleClickOnASlideRunsTheChosenAction) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string show = dir / "show";
  fs::create_directories(show);
  ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "320x240", "xc:#e08020", show + "/beach.jpg"}));
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  MakeWindow("FileListFolder=" + show + "\nActionOnSlideDoubleClick=0", TRect{20, 20, 1240, 860});
  TSlides* slides = window->GetProject()->GetSlides();
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, {UTF8ToWide(show + "/beach.jpg")}));
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  TSlmSlideView* view = window->SlidePanel()->SlideView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return view->ItemCount() == 1; })) << "the slide list never showed the slide";
  const TRect item = view->GetItemRect(0);
  TPoint at;
  view->ContentControl()->ClientToScreen((item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2, at);
  ASSERT_TRUE(test::MovePointerTo(app, at));
  log.Commands.clear();
  ASSERT_TRUE(test::Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));
  EXPECT_TRUE(PumpUntil([&] { return log.Has("ButtonSlideClick"); }))
      << "the double click never reached the slide list's action";
  EXPECT_TRUE(slides->GetItem(0)->IsSelected());
  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-window-double-click.png"), shot);
}

}  // namespace
}  // namespace slm
