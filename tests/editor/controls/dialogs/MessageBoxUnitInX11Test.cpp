// The message box with a check box in a real X11 window under openbox, driven as a user drives it:
// keys and clicks through xdotool, the title bar's close through wmctrl. The test runs in a fresh
// copy of the test program with an X server of its own; a screenshot of the box goes to the build
// tree (editor_dialogs/).
#include <gtest/gtest.h>

#include <string>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/dialogs/MessageBoxForm.h"
#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "editor/controls/services/winIconUtils.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

class MessageBoxInX11Window : public test::XDialogsTest {};

TEST_F(MessageBoxInX11Window, AYesNoBoxRefusesEscAndTheTitleBarsCloseAndAnswersItsButton) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  // The desktop's icons, as the editor has them (this copy of the program runs this test alone).
  InstallShellIcons();
  const std::string title = "Remove slides";
  int32_t queries = 0;
  bool openAfterEsc = false, openAfterClose = false;
  test::TWhileOpen step(app, Guarded([&] {
    auto* box = dynamic_cast<TMessageBoxForm*>(test::gHostForms.Made);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitShown(title)) << "the box was not shown";
    auto* form = static_cast<TVclForm*>(test::gHostForms.Services->GetForm());
    // Each close request the window gets is counted before the box answers it.
    const auto answer = test::gHostForms.Services->OnCloseQuery;
    test::gHostForms.Services->OnCloseQuery = [&queries, answer](TFormServices* services) {
      ++queries;
      return answer(services);
    };
    // Esc, then a click on the check box: the click arrives after the key.
    ASSERT_TRUE(Xdo({"key", "Escape"}));
    ASSERT_TRUE(ClickOn(title, box->CheckBox()));
    ASSERT_TRUE(PumpUntil([&] { return box->CheckBox()->IsChecked(); })) << "the click on the check box was lost";
    openAfterEsc = form->ModalResult == mrNone && !XWindowOf(title).empty();
    bool ok = false;
    test::RunOutput({"wmctrl", "-c", title}, &ok);
    ASSERT_TRUE(ok) << "wmctrl failed";
    ASSERT_TRUE(PumpUntil([&] { return queries > 0; })) << "the window manager's close did not arrive";
    openAfterClose = form->ModalResult == mrNone && !XWindowOf(title).empty();
    Screenshot("checked_box_yes_no");
    EXPECT_TRUE(EndsTheBox([&] { return ClickOn(title, box->GetButton(1)); })) << "the click on No did not end it";
  }));
  bool checked = false;
  const int32_t result = ShowCheckedMessageBox(
      nullptr, u"Remove every slide from the project? The pictures stay on the disk.", u"Remove slides",
      u"Do not ask again", 0x24, checked);
  EXPECT_TRUE(openAfterEsc) << "Esc closed a box without Cancel";
  EXPECT_TRUE(openAfterClose) << "the title bar's close closed a box without Cancel";
  EXPECT_EQ(result, kIdNo);
  EXPECT_TRUE(checked);
  EXPECT_EQ(ScreenFormCount(), 0);
}

}  // namespace
}  // namespace slm
