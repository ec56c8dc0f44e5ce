// The main window's full-screen file view off screen: it starts from the file panel's folder,
// selection and marks with the stored scale and names flag, adds its selected files as slides,
// runs the file menu's shortcuts on its own list, pauses the panel's pictures while it is open, and
// leaves its scale, names flag and selection to the panel when it closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/screenview/kvFileScreenView.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/text/kvUTF8.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

class FullFileView : public test::MainWindowFixture<test::DialogsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    TForm1::InstallViewCommands();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    ClearMenuCommandHooks();
  }
};

TEST_F(FullFileView, StartsFromThePanelAddsSlidesAndLeavesThePanelItsState) {
  SLM_REQUIRE_TOOLS("convert");
  const std::string media = dir / "media";
  fs::create_directories(media);
  for (const char* name : {"beach.jpg", "dune.png"})
    ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "64x48", "xc:#3070c0", media + "/" + name})) << name;
  MakeWindow("sav_FileViewFullScrItemScale=140\nsav_FileViewFillScrShowCaptions=0");
  TFrameFileListHelper* pane = window->FileTree()->FileList();
  test::ShowListing(pane, UTF8ToWide(media), {"beach.jpg", "dune.png"});
  for (int32_t i = 0; i < pane->ItemCount(); ++i)
    if (pane->GetItem(i)->FileName == u"dune.png") pane->SetFocusedIndex(i);
  ASSERT_EQ(pane->SelectedCount(), 1);

  bool ran = false;
  int32_t all = 0;
  window->RunFullFileViewHook = [&](TFileScreenView* view) {
    ran = true;
    TFrameFileListHelper* list = view->FileList;
    EXPECT_EQ(list->Name, "Fullscreen");
    EXPECT_EQ(WideToUTF8(list->CurrentFolder()), media);
    EXPECT_EQ(list->ItemCount(), pane->ItemCount());
    EXPECT_EQ(list->SelectedCount(), 1) << "the panel's selection";
    EXPECT_DOUBLE_EQ(list->Zoom(), 140) << "the stored scale";
    EXPECT_FALSE(list->ShowCaptions()) << "the stored names flag";
    EXPECT_TRUE(pane->ImagePool()->Paused()) << "the panel's pictures wait";
    EXPECT_EQ(window->MenuPanels.FileList(), list) << "the file commands act on the view's list";
    // Add Slide takes the view's selection; Ctrl+A, the file menu's Select All, selects its list.
    view->AddSlides();
    EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 1);
    EXPECT_TRUE(window->FullFileViewKey(view, ssCtrl, 'A'));
    all = list->SelectedCount();
    EXPECT_GE(all, 2);
    EXPECT_FALSE(window->FullFileViewKey(view, 0, 'Q')) << "a key without a command is left";
    list->SetZoom(120);
    list->SetShowCaptions(true);
  };
  // The tool bar's item runs the command.
  ASSERT_TRUE(window->RunToolCommand(nullptr, nullptr, u"btnfilelistfullscreen"));
  ASSERT_TRUE(ran);
  EXPECT_EQ(window->GetProject()->GetSlides()->GetItem(0)->GetSlideName(), u"dune");
  EXPECT_EQ(GetSlmProgram()->GetInt(u":Main:sav_FileViewFullScrItemScale:80"), 120);
  EXPECT_TRUE(GetSlmProgram()->GetBool(u":Main:sav_FileViewFillScrShowCaptions:1"));
  EXPECT_EQ(pane->SelectedCount(), all) << "the view's selection";
  EXPECT_FALSE(pane->ImagePool()->Paused());
  EXPECT_EQ(window->MenuPanels.FileList(), pane);
  EXPECT_EQ(window->FullFileViewList(), nullptr);
}

}  // namespace
}  // namespace slm
