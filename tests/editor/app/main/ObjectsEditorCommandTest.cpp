// The main window's objects command: the objects editor opens modally on the current slide in its
// own window and the main window gets its preview and selection display back afterwards.
#include <gtest/gtest.h>

#include "document/DialogTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/objecteditor/data/kvSlmObjectEditorTypes.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "engine/viewer/ViewerTestSupport.h"

namespace slm {
namespace {

using ObjectsEditorCommand = test::MainWindowFixture<test::DialogsTest>;

TEST_F(ObjectsEditorCommand, OpensTheEditorOnTheCurrentSlideAndGivesTheWindowBack) {
  test::TViewerDeviceInstall devices;
  MakeWindow();
  int before = 0, after = 0;
  BeforeObjectsEditorHook = [&] { ++before; };
  AfterObjectsEditorHook = [&] { ++after; };
  // Without slides nothing opens.
  window->ButtonObjectsClick(nullptr);
  EXPECT_EQ(before, 0);

  TSlides* slides = window->GetProject()->GetSlides();
  for (int i = 0; i < 3; ++i) slides->AddSlide();
  slides->SetCurrentIndex(1, false);
  TSlmObjectEditorFrame* seen = nullptr;
  int32_t slide = -1;
  bool editing = false, sameTree = false;
  log.Commands.clear();
  test::TWhileOpen step(app, [&] {
    seen = CurrentObjectEditorFrame();
    if (seen == nullptr) return;
    slide = seen->Source != nullptr ? seen->Source->GetSlideIndex() : -1;
    editing = window->EditingObjects();
    sameTree = seen->Project == window->GetProject();
    seen->Services()->CloseForm(true);
  });
  window->ButtonObjectsClick(nullptr);
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(slide, 1);
  EXPECT_TRUE(editing);
  EXPECT_TRUE(sameTree);
  EXPECT_FALSE(window->EditingObjects());
  EXPECT_EQ(CurrentObjectEditorFrame(), nullptr);
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(log.Has("UpdateSelectionInfo"));
}

}  // namespace
}  // namespace slm
