// The full-screen file view in a real X11 window under openbox, driven by xdotool as a user does:
// it covers the whole screen, Enter on a picture adds it as a slide, F3 closes with OK and Escape
// with Cancel, and the list keeps its folder and entries for the pane. A screenshot of the view
// goes to the build tree (filebrowser/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/controls/services/winIconUtils.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListView.h"
#include "editor/filebrowser/screenview/kvFileScreenView.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "render/device/kxScreen.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

constexpr char kTitle[] = "Slidemill full-screen view";

class FileScreenViewInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (view) view->Free();
    FreeDeferredControls();
    FinalizeVclHostForms();
    session.Stop();
    test::ControlsTest::TearDown();
  }
  std::vector<std::string> Selected() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < view->FileList->ItemCount(); ++i)
      if (view->FileList->IsSelected(i)) names.push_back(WideToUTF8(view->FileList->GetItem(i)->FileName));
    return names;
  }

  test::TXSession session;
  test::TempDir dir;
  TFileScreenView* view = nullptr;
};

TEST_F(FileScreenViewInX11Window, CoversTheScreenAddsSlidesOnEnterAndClosesWithF3OrEscape) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string top = dir / "show";
  std::filesystem::create_directories(top + "/Holidays");
  bool ok = false;
  for (const auto& [name, colour] : {std::pair{"beach.jpg", "#3070c0"}, {"forest.jpg", "#30a040"}, {"sunset.png", "#d06020"}}) {
    test::RunOutput({"convert", "-size", "320x240", "xc:" + std::string(colour), top + "/" + name}, &ok);
    ASSERT_TRUE(ok) << "convert failed";
  }

  ASSERT_TRUE(session.Start("1280x800"));
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  kxscreen::GetScreen()->UpdateMonitors();
  InstallShellIcons();
  const TFolderMonitorCreator previousMonitor = RegisterFolderMonitor();
  struct TRestore {
    TFolderMonitorCreator Creator;
    ~TRestore() { SetFolderMonitorCreator(Creator); }
  } restore{previousMonitor};

  view = TFileScreenView::Create();
  ASSERT_NE(view, nullptr);
  view->Host->SetCaption(UTF8ToWide(kTitle));
  view->Host->SetBounds(TRect{100, 100, 700, 500});
  view->SetSlideCount(3);
  std::vector<std::vector<std::string>> added;
  view->OnAddSlides = [&](TFileScreenView*) {
    added.push_back(Selected());
    view->SetSlideCount(3 + static_cast<int32_t>(added.size()));
  };
  std::vector<uint16_t> hostKeys;
  view->OnKey = [&](TFileScreenView*, uint8_t, uint16_t key) {
    hostKeys.push_back(key);
    return false;
  };
  view->FileList->SetFolder(UTF8ToWide(top));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return view->FileList->ItemCount() == 5; })) << "no listing arrived";
  view->FileList->SetFocusedIndex(3);  // .. Holidays beach.jpg forest.jpg sunset.png
  // The view shows large thumbnails: the focused tile is made the selection, as a click would.
  ASSERT_NE(view->FileList->ThumbView(), nullptr) << "the view does not show thumbnails";
  for (int32_t i = 0; i < view->FileList->ItemCount(); ++i) view->FileList->ThumbView()->SetSelected(i, i == 3);
  view->FileList->SetZoom(240);

  // How it looks: shown without a modal run for the screenshot, then hidden again.
  view->Host->SetBounds(TFileScreenView::BestMonitor(TRect{100, 100, 700, 500}));
  view->Host->SetVisible(true);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return session.Host()->Presents() > 0; })) << "the view never showed";
  test::Picture shot;
  // The bar's face shows at the bottom once painted, below the list's white.
  const bool painted = test::PumpXUntil(app, [&] {
    shot = test::ScreenPicture(TRect{0, 0, 1280, 800});
    return !shot.Pixels.empty() && shot.Pixels[799 * 1280 + 640] != shot.Pixels[400 * 1280 + 1200];
  });
  if (!shot.Pixels.empty()) test::WritePng(test::ActualPicturePath("filebrowser", "full_screen_view.png"), shot);
  ASSERT_TRUE(painted) << "the view never painted";
  // The clear corners of the ".." and "Holidays" folder pictures show the list's white, not black.
  const uint32_t listWhite = shot.Pixels[400 * 1280 + 1200];
  for (const TPoint at : {TPoint{85, 16}, TPoint{506, 16}})
    EXPECT_EQ(shot.Pixels[static_cast<size_t>(at.Y * 1280 + at.X)], listWhite) << "folder tile corner at " << at.X;
  view->Host->SetVisible(false);

  const std::string pattern = std::string("^") + kTitle + "$";
  {
    test::TXdoBesideModalRun user({{"search", "--sync", "--name", pattern, "windowactivate", "--sync"},
                                   {"key", "Return"},
                                   {"key", "F3"}},
                                  ServicesWindowHandle(view->Host));
    EXPECT_TRUE(view->ShowModal(nullptr)) << "F3 closes with OK";
    ASSERT_TRUE(user.Finish()) << "xdotool failed";
  }
  TRect bounds;
  view->Host->GetBounds(bounds);
  EXPECT_EQ(bounds, (TRect{0, 0, 1280, 800})) << "the view does not cover the screen";
  ASSERT_EQ(added.size(), 1u) << "Enter on a picture added no slide; keys the host saw: " << ::testing::PrintToString(hostKeys) << ", folder " << WideToUTF8(view->FileList->CurrentFolder()) << ", focused " << view->FileList->FocusedIndex();
  EXPECT_EQ(added[0], (std::vector<std::string>{"forest.jpg"}));
  EXPECT_FLOAT_EQ(view->BarHelper->ZoomSlider->Position, 0.5f);

  // Right to the next picture, then Escape: Cancel, and the list keeps what the user did.
  {
    test::TXdoBesideModalRun user({{"search", "--sync", "--name", pattern, "windowactivate", "--sync"},
                                   {"key", "Right"},
                                   {"key", "Escape"}},
                                  ServicesWindowHandle(view->Host));
    EXPECT_FALSE(view->ShowModal(nullptr)) << "Escape closes with Cancel";
    ASSERT_TRUE(user.Finish()) << "xdotool failed";
  }
  EXPECT_EQ(WideToUTF8(view->FileList->CurrentFolder()), top);
  EXPECT_EQ(view->FileList->ItemCount(), 5);
  ASSERT_GE(view->FileList->FocusedIndex(), 0);
  EXPECT_EQ(WideToUTF8(view->FileList->GetItem(view->FileList->FocusedIndex())->FileName), "sunset.png");
  EXPECT_EQ(added.size(), 1u);
}

}  // namespace
}  // namespace slm
