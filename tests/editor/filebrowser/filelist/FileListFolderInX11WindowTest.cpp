// The file list in a real X11 window on a fixture folder made with ffmpeg and ImageMagick:
// the lister's answer shows as rows in details and list modes and as thumbnails, hidden names
// stay out, folders come first, changes on disk show, Backspace goes up with the folder just left
// focused, and selected files drag out of the thumbnails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/FileListScreenSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListView.h"
#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "editor/controls/services/winIconUtils.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/SysVideoPreviewLoader.h"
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

  // The fixture folder: pictures, a video, a sound, subfolders and hidden names.
  std::string MakeFixture() {
    const std::string top = dir / "show";
    EXPECT_TRUE(test::MakeFixtureFolder(top));
    return top;
  }
  // A form holding the list, shown and active.
  bool OpenList(const TRect& bounds) {
    if (!session.Start("1024x768") || !session.StartWindows()) return false;
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill file list");
    form->SetBounds(bounds);
    TFrameControl* root = form->RootControl();
    const int32_t w = bounds.Right - bounds.Left, h = bounds.Bottom - bounds.Top;
    test::AddPanel(root, TRect{0, 0, w, h}, 0xFFFFFFFF);
    list = new TFrameFileListHelper(root->CreateChildFrame());
    list->AfterConstruction();
    list->SetBounds(TRect{10, 10, w - 10, h - 10});
    list->SetViewMode(kFileViewDetails);
    form->Show();
    platform::SetActiveWindow(form->Handle());
    return test::PumpXUntil(app, [&] { return session.Host()->Presents() > 0; });
  }

  test::TempDir dir;
  TFrameFileListHelper* list = nullptr;
};

// Makes top/<name>/<name>/... (depth names) with *at calls, as the full path may be longer than the
// system takes; the path of the deepest folder, "" on failure.
std::string MakeDeepFolder(const std::string& top, const std::string& name, int32_t depth) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  std::string path = top;
  for (int32_t i = 0; i < depth && fd >= 0; ++i) {
    const int next = ::mkdirat(fd, name.c_str(), 0700) == 0 ? ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY) : -1;
    ::close(fd);
    fd = next;
    path += "/" + name;
  }
  if (fd < 0) return "";
  ::close(fd);
  return path;
}

// The double click that opens a folder frees the rows it was made on: the moves after it must find
// the list alive, whatever the new folder holds.
TEST_F(FileListFolderInX11Window, OpeningAFolderByDoubleClickSurvivesTheMovesAfterIt) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = dir / "open";
  std::filesystem::create_directories(top + "/Full");
  test::WriteBytes(top + "/Full/a.jpg", "a");
  test::WriteBytes(top + "/Full/b.jpg", "b");
  std::filesystem::create_directories(top + "/Empty");
  // A folder whose own path a path may still hold, but not the paths of what lies in it.
  const std::string name(250, 'n');
  const size_t step = name.size() + 1;
  const int32_t depth = static_cast<int32_t>((4096 - top.size()) / step) - 1;
  ASSERT_FALSE(MakeDeepFolder(top, name, depth + 2).empty()) << "the deep folders were not made";
  std::string deepParent = top;
  for (int32_t i = 0; i < depth; ++i) deepParent += "/" + name;
  ASSERT_LT(deepParent.size() + step, 4096u);
  ASSERT_GE(deepParent.size() + 2 * step, 4096u);
  ASSERT_TRUE(OpenList(TRect{40, 40, 640, 440})) << "the form never showed";

  struct Case {
    const char* Name;
    std::string Parent;
    std::string Folder;  // the row to open
    int32_t Entries;     // what the opened folder lists, ".." included
  };
  const Case cases[] = {
      {"a folder with files", top, "Full", 3},
      {"an empty folder", top, "Empty", 1},
      {"a folder whose path is too long to list", deepParent, name, 0},
  };
  for (const Case& c : cases) {
    list->SetFolder(UTF8ToWide(c.Parent));
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->FindItemByPath(UTF8ToWide(c.Parent + "/" + c.Folder + "/")); }))
        << c.Name << ": the parent never listed";
    int32_t index = -1;
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (WideToUTF8(list->GetItem(i)->FileName) == c.Folder) index = i;
    ASSERT_GE(index, 0) << c.Name;
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return Row(index)->Realized; })) << c.Name << ": the row never showed";
    const TPoint at = ScreenOf(Row(index), 40, Row(index)->Height() / 2);
    ASSERT_TRUE(test::MovePointerTo(app, at)) << c.Name;
    ASSERT_TRUE(test::Xdo({"click", "--repeat", "2", "--delay", "50", "1"})) << c.Name;
    const std::string opened = c.Parent + "/" + c.Folder;
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return WideToUTF8(list->CurrentFolder()) == opened; }))
        << c.Name << ": the double click opened nothing";
    if (c.Entries > 0)
      ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() == c.Entries; }))
          << c.Name << ": " << Shown();
    // The moves a user makes next, over where the rows were and beyond a drag's threshold.
    ASSERT_TRUE(test::MovePointerInSteps(app, at, TPoint{at.X + 30, at.Y + 60}, 6)) << c.Name;
    ASSERT_TRUE(test::Xdo({"click", "1"})) << c.Name;
    ASSERT_TRUE(test::MovePointerInSteps(app, TPoint{at.X + 30, at.Y + 60}, at, 4)) << c.Name;
    EXPECT_EQ(WideToUTF8(list->CurrentFolder()), opened) << c.Name;
    EXPECT_EQ(GetDragDropManager()->Dragging(), false) << c.Name;
  }
}

TEST_F(FileListFolderInX11Window, ListsAFixtureFolderInDetailsAndListModes) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = MakeFixture();
  ASSERT_FALSE(HasFailure()) << "the fixture tools failed";
  InstallShellIcons();  // the program's icons, as at start-up (this process is the X session's)
  ASSERT_TRUE(OpenList(TRect{40, 40, 640, 440})) << "the form never showed";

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
  // ".." too: it shows the generic folder's icon.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return Row(0)->Icon && Row(1)->Icon && Row(3)->Icon && Row(7)->Icon; }))
      << "the rows never got their icons";
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    return test::DarkPixels(Row(3)->NameCaption) > 0 && test::DarkPixels(Row(3)->SizeCaption) > 0 &&
           test::DarkPixels(list->Header()) > 0;
  })) << "the details never showed";
  // The rows start below the header, which took its height once shown.
  EXPECT_GT(list->Header()->Height(), 0);
  EXPECT_EQ(list->ListBox()->BoundsRect().Top, list->Header()->Height());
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

TEST_F(FileListFolderInX11Window, ShowsAFixtureFolderAsThumbnailsAndDragsSelectedFilesOut) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = MakeFixture();
  // A large picture shows that pictures are decoded at the size shown, not at their own.
  ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "1600x1200", "xc:#d04040", top + "/large.jpg"}));
  ASSERT_FALSE(HasFailure()) << "the fixture tools failed";
  InstallShellIcons();  // as at start-up, before any list is made
  InstallPreviewLoaders();  // videos show a frame
  ASSERT_TRUE(OpenList(TRect{40, 40, 840, 640})) << "the form never showed";
  list->SetViewMode(kFileViewThumbnails);
  list->SetFolder(UTF8ToWide(top));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() > 0; })) << "no listing arrived";
  EXPECT_EQ(Shown(), ".. archive Holidays beach.jpg clip.mp4 large.jpg Sunset 9.png Sunset 10.png tune.wav");
  ASSERT_NE(list->ThumbView(), nullptr);
  auto tile = [&](int32_t i) { return list->ThumbTile(i); };
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (!tile(i)->Picture()) return false;
    return true;
  })) << "not every tile got its picture";
  // The video shows its first frame (4:3), not a square icon.
  EXPECT_EQ(tile(4)->Picture()->Size(), (TPoint{149, 112}));
  // The large picture arrived fitted into its tile's picture box.
  const TRect box = tile(5)->PictureBox();
  EXPECT_EQ(tile(5)->Picture()->Size(), (TPoint{149, 112}));
  EXPECT_EQ(box.Bottom - box.Top, 112);
  // Its colour is on the screen where the tile shows it.
  const TRect fitted = tile(5)->FittedPictureRect();
  const TPoint middle = ScreenOf(tile(5), (fitted.Left + fitted.Right) / 2, (fitted.Top + fitted.Bottom) / 2);
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    const uint32_t px = test::ScreenPicture(TRect{middle.X, middle.Y, middle.X + 1, middle.Y + 1}).Pixels[0];
    return ((px >> 16) & 255) > 180 && ((px >> 8) & 255) < 100 && (px & 255) < 100;
  })) << "the large picture never showed";
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return tile(3)->CaptionControl() && test::DarkPixels(tile(3)->CaptionControl()) > 0; }))
      << "the names never showed";
  Shot("file_list_thumbnails.png");

  // Ctrl+A, then a press on beach.jpg's picture dragged away: the files go, five pictures stacked.
  // (A click to focus would make the press a double click.)
  int32_t ends = 0;
  list->OnDragEnded = [&](TFrameFileListHelper*) { ++ends; };
  const TRect beach = tile(3)->FittedPictureRect();
  const TPoint from = ScreenOf(tile(3), (beach.Left + beach.Right) / 2, (beach.Top + beach.Bottom) / 2);
  list->ThumbView()->SetFocus();
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->SelectedCount() == 8; })) << "Ctrl+A selected " << list->SelectedCount();
  EXPECT_FALSE(list->IsSelected(0));
  ASSERT_TRUE(test::MovePointerTo(app, from));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  for (int32_t step = 1; step <= 4; ++step)
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{from.X + 15 * step, from.Y + 10 * step}));
  TDragDropManager* manager = GetDragDropManager();
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return manager->Dragging(); })) << "no drag started";
  TDragDropData* data = manager->Data();
  ASSERT_NE(data->FindFormat(DragDropFileList, kDragDropKindFiles), nullptr);
  ASSERT_NE(data->Image(), nullptr);
  const TPoint picture = tile(3)->Picture()->Size();
  EXPECT_EQ(data->Image()->Size(), (TPoint{picture.X + 20, picture.Y + 20}));
  // The stacked picture follows the pointer in its own window.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return manager->DragWindow() && manager->DragWindow()->IsVisible(); }))
      << "the drag picture never showed";
  if (const char* shots = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(shots) + "/file_list_thumbnail_drag.png", test::ScreenPicture(test::ScreenRectOf(list)));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !manager->Dragging(); })) << "the drag never ended";
  EXPECT_EQ(ends, 1);
  list->OnDragEnded = nullptr;
  ends = 0;

  // Without names the tiles are shorter; the pictures stay.
  const int32_t tall = tile(3)->Height();
  list->SetShowCaptions(false);
  EXPECT_LT(tile(3)->Height(), tall);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return tile(3)->Picture() != nullptr; }));
  Shot("file_list_thumbnails_no_names.png");

  // A double click on a folder's tile opens it; Backspace comes back to it.
  ASSERT_EQ(WideToUTF8(list->GetItem(2)->FileName), "Holidays");
  const TRect holidays = tile(2)->FittedPictureRect();
  ASSERT_TRUE(test::MovePointerTo(
      app, ScreenOf(tile(2), (holidays.Left + holidays.Right) / 2, (holidays.Top + holidays.Bottom) / 2)));
  ASSERT_TRUE(test::Xdo({"click", "--repeat", "2", "--delay", "50", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() == 1; })) << "the double click opened nothing";
  EXPECT_EQ(WideToUTF8(list->CurrentFolder()), top + "/Holidays");
  ASSERT_TRUE(test::Xdo({"key", "BackSpace"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->ItemCount() > 1 && list->FocusedIndex() >= 0; }))
      << "Backspace never went up";
  EXPECT_EQ(WideToUTF8(list->GetItem(list->FocusedIndex())->FileName), "Holidays");
  EXPECT_EQ(list->ThumbView()->FocusedIndex(), list->FocusedIndex());

  // A right click on beach.jpg's tile selects it alone and asks for the menu on the release.
  int32_t menus = 0;
  list->OnContextMenu = [&](TFrameFileListHelper*, TMouseData*) { ++menus; };
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return tile(3)->Picture() != nullptr; }));
  const TRect shown = tile(3)->FittedPictureRect();
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(tile(3), (shown.Left + shown.Right) / 2, (shown.Top + shown.Bottom) / 2)));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return menus == 1; })) << "the right click asked for no menu";
  EXPECT_EQ(list->SelectedCount(), 1);
  EXPECT_TRUE(list->IsSelected(3));
  list->OnContextMenu = nullptr;

  // Rows drag out too: the selected files, with the count drawn over the icon by the host.
  list->SetViewMode(kFileViewDetails);
  std::u16string drawn;
  list->TextRenderer = [&](const TFontParams&, const std::u16string& text) {
    drawn = text;
    auto* bitmap = New<TDirectBitmap>(12, 10, FormatA8R8G8B8);
    bitmap->FillRect(TRect{0, 0, 12, 10}, 0xFF202020u);
    return bitmap;
  };
  list->OnDragEnded = [&](TFrameFileListHelper*) { ++ends; };
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return Row(3)->Realized; })) << "the rows never realized";
  list->ListBox()->List->SetFocus();
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->SelectedCount() == 8; })) << "Ctrl+A selected " << list->SelectedCount();
  const TPoint row = ScreenOf(Row(3), 40, Row(3)->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, row));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  for (int32_t step = 1; step <= 4; ++step) ASSERT_TRUE(test::MovePointerTo(app, TPoint{row.X + 12 * step, row.Y + 9 * step}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return manager->Dragging(); })) << "no row drag started";
  data = manager->Data();
  ASSERT_NE(data->FindFormat(DragDropFileList, kDragDropKindFiles), nullptr);
  ASSERT_NE(data->Image(), nullptr);
  EXPECT_EQ(data->Image()->Size(), (TPoint{32, 32}));
  EXPECT_EQ(WideToUTF8(drawn), " 8 ");
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !manager->Dragging(); })) << "the row drag never ended";
  EXPECT_EQ(ends, 1);
  list->OnDragEnded = nullptr;
  list->TextRenderer = nullptr;
}

}  // namespace
}  // namespace slm
