// The slide view inside the main window keeps extra room on its right.
#include <gtest/gtest.h>

#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"

namespace slm {
namespace {

class SlideViewMarginWindow : public test::MainWindowFixture<test::ControlsTest> {};

TEST_F(SlideViewMarginWindow, TheRightMarginIsTenScaledPixelsWiderThanTheOthers) {
  MakeWindow();
  ASSERT_NE(window->SlidePanel(), nullptr);
  TSlmSlideView* view = window->SlidePanel()->SlideView();
  ASSERT_NE(view, nullptr);
  const TRect margins = view->Margins();
  EXPECT_GT(margins.Left, 0);
  EXPECT_EQ(margins.Top, margins.Left);
  EXPECT_EQ(margins.Bottom, margins.Left);
  EXPECT_EQ(margins.Right, margins.Left + view->Scale(10));
}

}  // namespace
}  // namespace slm
