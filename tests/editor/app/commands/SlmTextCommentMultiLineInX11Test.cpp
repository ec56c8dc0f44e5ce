// The text comment editor in a real X11 window under openbox, in an X session of its own: it opens
// centred with the current slide's comment, a line typed by xdotool at the end of the memo and a
// click on OK go into all three selected slides. A screenshot of the open dialog goes to the build
// tree (dialogs/text_comment.png).
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/ModalDialogShotSupport.h"
#include "editor/app/commands/SlmTextCommentMultiLine.h"
#include "editor/app/commands/TextCommentsUtils.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/device/kxScreen.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

// What the hook records while the dialog is open, for the test body to check once the dialog has
// closed. Host is the one input: the test sets it before the dialog opens, and the rest is filled
// in by TypeAndPressOk.
struct TCommentDialogSeen {
  p::TSdlWindowHost* Host = nullptr;
  TRect Bounds{};
  std::u16string Caption;
  std::u16string MemoBefore;
  std::u16string MemoAfter;
  bool XdoOk = false;
  bool Result = false;
  test::Picture Shot;
};
// Global because the hook is a plain function that gets only the dialog and the services, so it
// has no other way to reach the test's data.
TCommentDialogSeen gCommentSeen;

// Runs in place of the dialog's plain modal call, so it has to call ShowModal itself and hand back
// the result. The caption, first memo text and picture are taken before any input is sent.
bool TypeAndPressOk(TSlmCommentMultiLine* dialog, TFormServices* services, TFormServices* owner) {
  services->GetCaption(gCommentSeen.Caption);
  gCommentSeen.MemoBefore = dialog->Memo()->GetText();
  gCommentSeen.Shot = test::ShowAndShoot(services, gCommentSeen.Host, gCommentSeen.Bounds);
  TPoint ok;
  // The middle of the button in screen coordinates, which xdotool's mousemove takes. It is worked
  // out after ShowAndShoot, when the dialog is already on the screen.
  dialog->OkButton()->ClientToScreen(dialog->OkButton()->Width() / 2, dialog->OkButton()->Height() / 2, ok);
  // The user goes to the memo's end, types a second line and clicks OK.
  test::TXdoBesideModalRun user(
      {{"search", "--sync", "--name", "^Text comment$", "windowactivate", "--sync"},
       {"key", "ctrl+End", "Return"},
       {"type", "--delay", "20", "at dusk"},
       {"mousemove", "--sync", std::to_string(ok.X), std::to_string(ok.Y), "click", "1"}},
      ServicesWindowHandle(services));
  // Blocks until the dialog closes, so the xdotool run has to be started before it and can be
  // collected only after it.
  gCommentSeen.Result = services->ShowModal(owner);
  gCommentSeen.MemoAfter = dialog->Memo()->GetText();
  gCommentSeen.XdoOk = user.Finish();
  return gCommentSeen.Result;
}

class TextCommentDialogInX11 : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xprop, xwd or ImageMagick missing");
  }
  void TearDown() override {
    // The hook is global too: left set, it would drive the next comment dialog opened in this
    // process.
    CommentDialogModalHook = nullptr;
    project.Reset();
    FreeDeferredControls();
    FinalizeVclHostForms();
    // The session goes after the project, the controls and the host forms, which were made while
    // it was running.
    session.Stop();
    test::ControlsTest::TearDown();
  }
  test::TXSession session;
  TRef<TSlmProject> project;
};

TEST_F(TextCommentDialogInX11, ATypedLineAndOkGoIntoEverySelectedSlide) {
  // True means the body is not to run here, so nothing below may be set up before this check.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  kxscreen::GetScreen()->UpdateMonitors();
  test::ResetProgram();
  test::InstallTextServices();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000}));
  const std::vector<std::u16string> old{u"Harbour"};
  // Only slide 1, the middle one, gets a comment. As it is also made current below, finding
  // "Harbour" in the memo shows that the dialog reads the current slide and not simply the first.
  SetSlideCommentLines(1, &old, project.Get());
  project->GetSlides()->SetAllSelected(true);
  project->GetSlides()->SetCurrentIndex(1, false);
  // Clears what an earlier run in this process left; Host is set after it, or it would be wiped.
  gCommentSeen = TCommentDialogSeen();
  gCommentSeen.Host = session.Host();
  CommentDialogModalHook = &TypeAndPressOk;
  EXPECT_TRUE(EditCommentLinesDialog(nullptr, project.Get()));
  EXPECT_TRUE(gCommentSeen.XdoOk) << "xdotool did not find the dialog or could not type";
  EXPECT_EQ(gCommentSeen.Caption, u"Text comment");
  EXPECT_EQ(gCommentSeen.MemoBefore, u"Harbour") << "the current slide's comment";
  // The Return key shows up in the memo's text as "\r\n", while the slides below hold the two
  // lines as separate strings without it.
  EXPECT_EQ(gCommentSeen.MemoAfter, u"Harbour\r\nat dusk");
  for (int32_t i = 0; i < 3; ++i) {
    std::vector<std::u16string> lines;
    GetSlideCommentLines(i, &lines, project.Get());
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"Harbour", u"at dusk"})) << "slide " << i;
  }
  const int32_t width = gCommentSeen.Bounds.Right - gCommentSeen.Bounds.Left;
  EXPECT_GE(width, 424);
  // A dialog 424 wide with its left edge at 428 has its middle at 428 + 212 = 640, exactly half of
  // 1280; anything from 600 to 680 passes.
  EXPECT_NEAR(gCommentSeen.Bounds.Left + width / 2, 1280 / 2, 40) << "centred on the screen";
  ASSERT_FALSE(gCommentSeen.Shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("dialogs", "text_comment.png"), gCommentSeen.Shot);
}

}  // namespace
}  // namespace slm
