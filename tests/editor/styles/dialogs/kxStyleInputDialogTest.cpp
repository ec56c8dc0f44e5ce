// The style name input dialog: its layout off screen (prompt over the edit within the margins, the
// client size it asks for and keeps), and in a real X11 window under openbox typed into by xdotool:
// Enter in the edit closes it with OK and the typed text, Esc with Cancel, and it opens again where
// the user left it. A screenshot goes to the build tree (styles/) for a look.
#include "editor/styles/dialogs/kxStyleInputDialog.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/colours/kvFrameColorHelper.h"
#include "editor/controls/forms/PlacementTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/device/kxScreen.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kTitle[] = "Rename style";

TRef<TStyleInputDialog> NewInputDialog(const std::u16string& prompt, const std::u16string& text) {
  TRef<TStyleInputDialog> dialog = TRef<TStyleInputDialog>::Adopt(NewClassicDialog<TStyleInputDialog>());
  dialog->SetCaption(UTF8ToWide(kTitle));
  dialog->SetButtons(u"Rename", u"Cancel");
  dialog->SetPrompt(prompt);
  dialog->SetText(text);
  return dialog;
}

using StyleInputDialogLayout = test::ControlsTest;

TEST_F(StyleInputDialogLayout, ThePromptStandsOverTheEditInsideTheMarginsAndTheSizeHoldsThem) {
  test::TIniSettingsFile settings;
  InstallVclHostForms();
  TRef<TStyleInputDialog> dialog = NewInputDialog(u"New name of the style 'Beach':", u"Beach");
  TFrameInputPanel* panel = dialog->InputPanel;
  TFrameControl* root = dialog->RootControl();
  const int32_t m = panel->Scale(10);
  EXPECT_EQ(root->Width(), root->Scale(320));
  EXPECT_EQ(root->Height(), panel->GetContentHeight() + dialog->Buttons->GetButtonsHeight());
  const TRect caption = panel->Caption->BoundsRect(), edit = panel->Edit->BoundsRect();
  EXPECT_EQ(caption.Left, m);
  EXPECT_EQ(caption.Top, m);
  EXPECT_EQ(edit.Left, m);
  EXPECT_EQ(edit.Right, panel->Width() - m);
  EXPECT_EQ(edit.Top, caption.Bottom + m);
  EXPECT_LE(edit.Bottom, panel->Height()) << "the edit fits above the buttons";
  EXPECT_LT(caption.Right, edit.Right) << "a short prompt is as wide as its text";
  // A long prompt is cut at the edit's width.
  dialog->SetPrompt(std::u16string(200, u'W'));
  EXPECT_EQ(panel->Caption->BoundsRect().Right, panel->Edit->BoundsRect().Right);
  // The buttons sit in the bar below the panel and carry the caller's captions.
  EXPECT_EQ(dialog->ButtonPanel->BoundsRect().Top, panel->BoundsRect().Bottom);
  EXPECT_EQ(dialog->Buttons->OkButton->Caption()->Text, u"Rename");
  // Made smaller, the window keeps what it needs.
  TRect small{0, 0, 50, 40};
  dialog->AdjustBounds(small);
  TRect bounds = dialog->Bounds();
  EXPECT_GE(small.Right - small.Left, bounds.Right - bounds.Left);
  EXPECT_GE(small.Bottom - small.Top, bounds.Bottom - bounds.Top);
  EXPECT_EQ(dialog->GetText(), u"Beach");
  dialog.Reset();
  FreeDeferredControls();
  FinalizeVclHostForms();
}

class StyleInputDialogInX11 : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xprop, xwd or ImageMagick missing");
  }
  void TearDown() override {
    FreeDeferredControls();
    FinalizeVclHostForms();
    session.Stop();
    test::ControlsTest::TearDown();
  }
  void StartSession() {
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.StartWindows());
    InstallVclHostForms();
    kxscreen::GetScreen()->UpdateMonitors();
  }
  test::TXSession session;
  test::TIniSettingsFile settings;
};

TEST_F(StyleInputDialogInX11, EnterInTheEditAnswersOkWithTheTypedTextAndEscCancels) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  const std::string pattern = std::string("^") + kTitle + "$";
  TRect moved;
  {
    TRef<TStyleInputDialog> dialog = NewInputDialog(u"New name of the style 'Beach':", u"Beach");
    // The user moves it, types over the selected name and presses Enter in the edit.
    test::TXdoBesideModalRun user({{"search", "--sync", "--name", pattern, "windowactivate", "--sync", "windowmove",
                                    "--sync", "300", "200", "type", "--delay", "30", "Dunes"},
                                   {"key", "Return"}},
                                  dialog->Handle());
    const int32_t result = dialog->Execute(nullptr);
    ASSERT_TRUE(user.Finish()) << "xdotool failed";
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(dialog->GetText(), u"Dunes");
    moved = dialog->Bounds();
  }
  EXPECT_EQ(settings.Get("StyleInputDialog", "Left"), std::to_string(moved.Left));
  EXPECT_EQ(settings.Get("StyleInputDialog", "Top"), std::to_string(moved.Top));

  // The next one opens there; the user looks, then presses Esc.
  TRef<TStyleInputDialog> next = NewInputDialog(u"New category of the style 'Dunes':", u"Travel");
  EXPECT_EQ(next->Bounds(), moved);
  test::Picture picture;
  next->Show();
  p::SetActiveWindow(next->Handle());
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    return session.Host()->Presents() > 0 && next->InputPanel->Edit->TextControl()->Focused();
  })) << "the edit never took the focus";
  EXPECT_EQ(next->InputPanel->Edit->TextControl()->GetSelText(), u"Travel") << "typing replaces the text";
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(next->Handle(), bounds));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !(picture = test::ScreenPicture(bounds)).Pixels.empty(); }))
      << "xwd failed";
  test::WritePng(test::ActualPicturePath("styles", "style-input-dialog.png"), picture);
  next->SetVisible(false);
  test::TXdoBesideModalRun user({{"search", "--sync", "--name", pattern, "windowactivate", "--sync", "key", "Escape"}},
                                next->Handle());
  EXPECT_EQ(next->Execute(nullptr), mrCancel);
  ASSERT_TRUE(user.Finish()) << "xdotool failed";
}

}  // namespace
}  // namespace slm
