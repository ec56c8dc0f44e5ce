// The file list of a real folder in a real X11 window: the used-file manager's marks show as bold
// names, and a right click with xdotool selects the row under the pointer and asks for the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/controls/services/winIconUtils.h"
#include "editor/filebrowser/filelist/FileListScreenSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

class FileListMarksInX11Window : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    manager.Reset();
    test::ControlsInXWindowTest::TearDown();
  }
  TFrameFileListItem* Row(int32_t i) { return static_cast<TFrameFileListItem*>(list->ListBox()->List->GetItem(i)); }
  int32_t RowOf(const std::string& name) {
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (WideToUTF8(list->GetItem(i)->FileName) == name) return i;
    return -1;
  }
  // Dark pixels (text) of a row's name on the screen.
  static int32_t DarkPixels(TFrameFileListItem* row) { return test::DarkPixels(row->NameCaption); }

  test::TempDir dir;
  TFrameFileListHelper* list = nullptr;
  TRef<TSLMFileViewManager> manager;
};

TEST_F(FileListMarksInX11Window, UsedFilesShowBoldAndARightClickSelectsTheRowForTheMenu) {
  if (test::RunInXSessions({"openbox"})) return;
  // Names of one width, so that only the weight tells the rows apart.
  for (const char* name : {"photo1.jpg", "photo2.jpg", "photo3.jpg", "photo4.jpg"})
    test::WriteBytes(dir / name, "x");

  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  platform::TSdlWindowHost* host = session.Host();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill used files");
  form->SetBounds(TRect{40, 40, 540, 340});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 500, 300}, 0xFFFFFFFF);
  list = new TFrameFileListHelper(root->CreateChildFrame());
  list->AfterConstruction();
  list->SetBounds(TRect{10, 10, 490, 290});
  list->SetViewMode(kFileViewDetails);
  int menus = 0;
  list->OnContextMenu = [&](TFrameFileListHelper*, TMouseData*) { ++menus; };
  form->Show();
  platform::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";

  InstallShellIcons();
  list->SetFolder(dir.WPath());
  ASSERT_TRUE(PumpUntil([&] { return list->ItemCount() == 5; })) << "no listing arrived";
  manager = MakeRef<TSLMFileViewManager>(list);
  manager->Add(dir.WPath() + u"/photo2.jpg");
  manager->Add(dir.WPath() + u"/photo4.jpg");
  TFrameFileListItem* plain = Row(RowOf("photo1.jpg"));
  TFrameFileListItem* bold = Row(RowOf("photo2.jpg"));
  ASSERT_TRUE(PumpUntil([&] { return DarkPixels(plain) > 0 && DarkPixels(bold) > 0; })) << "the names never showed";
  // Bold strokes are wider: clearly more dark pixels for the same letters.
  EXPECT_GT(DarkPixels(bold) * 10, DarkPixels(plain) * 12) << DarkPixels(bold) << " " << DarkPixels(plain);
  if (const char* shots = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(shots) + "/file_list_used_files.png", test::ScreenPicture(test::ScreenRectOf(list)));

  // A right click on a row not selected: that row alone is selected and focused, then the menu.
  const int32_t target = RowOf("photo3.jpg");
  ASSERT_FALSE(list->IsSelected(target));
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(Row(target), 40, Row(target)->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(PumpUntil([&] { return menus == 1; })) << "the menu was never asked for";
  EXPECT_EQ(list->FocusedIndex(), target);
  EXPECT_EQ(list->SelectedCount(), 1);
  EXPECT_TRUE(list->IsSelected(target));
}

}  // namespace
}  // namespace slm
