// The file pane in a real X11 form under openbox on a fixture folder made with ImageMagick and
// ffmpeg, its root read by the shell's own enumerator from a bookmark: a click on a folder in
// the tree lists it once the click settles, details and list modes show, and dragging the splitter
// to 30 pixels hides the tree. Screenshots are kept in the build tree (filepane/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/controls/services/winIconUtils.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/ListsInX11TestSupport.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/desktop/winShellFolders.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

namespace p = platform;

// The shell's own enumerator of the links; the machine's drives and libraries stay out, so that
// the tree holds what the test made.
TShellFolderRootEnum2* CreateLinksOnly(const std::string& kind, int32_t code, TShellRootHandler handler) {
  if (kind != "links") return nullptr;
  TRef<TWinShellFolderRootEnum2> created = MakeRef<TWinShellFolderRootEnum2>(kind, code, std::move(handler));
  created->StartEnum();
  return created.Detach();
}

class FilePaneInX11Window : public test::ListsInX11Window {
 protected:
  void TearDown() override {
    if (pane) pane->Free();
    pane = nullptr;
    CreateShellRootEnumHook.store(previousEnum);
    SetFolderMonitorCreator(previousMonitor);
    FinalizeShellNotification();
    test::ListsInX11Window::TearDown();
  }
  std::string Listed() const {
    std::string out;
    TFrameFileListHelper* list = pane->FileList();
    for (int32_t i = 0; i < list->ItemCount(); ++i) out += (i ? " " : "") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  }
  void Shot(const char* name) {
    test::Picture shot;
    const TRect area = test::ScreenRectOf(pane);
    ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
    test::WritePng(test::ActualPicturePath("filepane", name), shot);
  }
  // Pumps with the fake clock moved past the pane's settling time until done holds.
  template <class F>
  bool SettleUntil(F done) {
    return PumpUntil([&] {
      clock.Advance(TTreeListSync::kSettleMs + 1);
      return done();
    });
  }

  test::TempDir dir;
  TFrameFileTreeHelper* pane = nullptr;
  TCreateShellRootEnum previousEnum = nullptr;
  TFolderMonitorCreator previousMonitor = nullptr;
};

TEST_F(FilePaneInX11Window, ATreeClickListsTheFolderInDetailsAndListModesAndANarrowTreeHides) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = dir / "show";
  ASSERT_TRUE(test::MakeFixtureFolder(top));
  std::filesystem::create_directories(top + "/Holidays/Beach");
  ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "40x30", "xc:#c03070", top + "/Holidays/sea.jpg"}));
  ASSERT_TRUE(test::MakeWithTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=660:duration=1", "-y",
                                  top + "/chime.mp3"}));
  // The root: a bookmark.
  test::ScopedEnv config("XDG_CONFIG_HOME", dir / "conf");
  std::filesystem::create_directories(dir / "conf/gtk-3.0");
  test::WriteBytes(dir / "conf/gtk-3.0/bookmarks", "file://" + top + " Show\n");

  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  InstallMyListTheme();
  InstallShellIcons();
  previousMonitor = RegisterFolderMonitor();
  previousEnum = CreateShellRootEnumHook.exchange(&CreateLinksOnly);
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill file pane");
  form->SetBounds(TRect{40, 40, 860, 560});
  pane = New<TFrameFileTreeHelper>(form->RootControl()->CreateChildFrame());
  pane->FileList()->SetViewMode(kFileViewDetails);
  pane->SetBounds(TRect{10, 10, 810, 510});
  pane->NavigateTo(UTF8ToWide(top));
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  TFrameFolderTree* tree = pane->Tree();
  ASSERT_TRUE(PumpUntil([&] { return !pane->ReadingRoots() && tree->FindRoot(top + "/", true); }))
      << "the bookmark never became a root";
  TFolderTreeItem* root = tree->FindRoot(top + "/", true);
  EXPECT_EQ(WideToUTF8(root->Text), "Show");
  EXPECT_EQ(pane->CurrentTreePath(), top + "/") << "the tree shows the folder the pane went to";
  ASSERT_TRUE(PumpUntil([&] { return Listed() == ".. archive Holidays beach.jpg chime.mp3 clip.mp4 Sunset 9.png Sunset 10.png tune.wav"; }))
      << Listed();
  ASSERT_TRUE(PumpUntil([&] { return root->ChildCount() == 2 && root->Arrow; })) << "the root was never listed";

  // Open the root at its arrow, then click the Holidays folder: the list follows.
  const TRect arrow = root->Row()->ArrowRect();
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(root->Row(), (arrow.Left + arrow.Right) / 2, (arrow.Top + arrow.Bottom) / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return root->ExpandState == kTreeExpanded; })) << "the arrow never opened the root";
  TFolderTreeItem* holidays = root->FindChildNoCase("Holidays");
  ASSERT_NE(holidays, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pane->FileList()->ListBox() && pane->FileList()->ItemCount() > 0; }));
  Shot("file-pane-details.png");

  TFrameListItem* row = holidays->ListItem;
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(row, row->Width() - 30, row->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(SettleUntil([&] { return WideToUTF8(pane->FileList()->CurrentFolder()) == top + "/Holidays"; }))
      << "the list never followed the tree";
  ASSERT_TRUE(PumpUntil([&] { return Listed() == ".. Beach sea.jpg"; })) << Listed();
  EXPECT_EQ(pane->CurrentTreePath(), top + "/Holidays/");

  pane->FileList()->SetViewMode(kFileViewList);
  ASSERT_TRUE(PumpUntil([&] { return pane->FileList()->ItemCount() == 3; }));
  Shot("file-pane-list.png");

  // The splitter dragged to 30 pixels from the pane's left: the tree hides, the list takes its room.
  TFrameSplitterControl* splitter = pane->Splitter();
  ASSERT_TRUE(pane->Tree()->Box()->IsVisible());
  EXPECT_EQ(ScreenPixel(ScreenOf(splitter, 1, 40)), kFileSplitterLineColour) << "the splitter's line";
  EXPECT_NE(ScreenPixel(ScreenOf(splitter, 3, 40)), kFileSplitterLineColour) << "beside it the background";
  TPoint at;
  splitter->GetPosition(at);
  const TPoint grab = ScreenOf(splitter, 2, splitter->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, grab));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{grab.X - at.X + 30, grab.Y}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !pane->Tree()->Box()->IsVisible(); })) << "the tree never hid";
  EXPECT_EQ(pane->TreeWidth(), 30);
  TRect list;
  pane->FileList()->GetBoundsRect(list);
  EXPECT_EQ(list.Left, 1 + splitter->Width());
  Shot("file-pane-no-tree.png");
}

}  // namespace
}  // namespace slm
