// The edit dialog in a real X11 window under openbox, typed into by xdotool as a user types, in an
// X session of its own; a screenshot of the dialog that came back goes to the build tree (dialogs/).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "editor/controls/forms/EditDialogUnit.h"
#include "editor/controls/forms/PlacementTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/device/kxScreen.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kTitle[] = "Slidemill new folder";

// Where the X server shows the window's top-left corner, as xwininfo tells it ("  Absolute
// upper-left X:  700"); -1 for a number it does not tell.
TPoint ShownOrigin(const std::string& windowId) {
  const std::string info = test::RunOutput({"xwininfo", "-id", windowId});
  const auto number = [&](const std::string& label) {
    const size_t at = info.find(label + ":");
    return at == std::string::npos ? -1 : static_cast<int32_t>(std::strtol(info.c_str() + at + label.size() + 1, nullptr, 10));
  };
  return TPoint{number("Absolute upper-left X"), number("Absolute upper-left Y")};
}

class EditDialogInXWindows : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xprop, xwininfo, xwd or ImageMagick missing");
  }
  void TearDown() override {
    FreeDeferredControls();
    FinalizeVclHostForms();
    session.Stop();
    test::ControlsTest::TearDown();
  }

  // Xvfb, openbox and SDL's X11 video on them.
  void StartSession() {
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.StartWindows());
    host = session.Host();
    InstallVclHostForms();
    kxscreen::GetScreen()->UpdateMonitors();
  }

  TEditDialog* NewDialog(const std::u16string& text) {
    TEditDialog* dialog = NewClassicDialog<TEditDialog>();
    dialog->SetCaption(UTF8ToWide(kTitle));
    dialog->Label1->SetCaption(u"Name of the new folder:");
    dialog->Edit1->SetText(text);
    return dialog;
  }

  // Handles messages until the condition holds.
  template <class F>
  bool PumpUntil(F done) {
    return test::WaitOnRealClock([&] {
      Pump();
      p::WaitMessage(0);
      return done();
    });
  }

  test::TXSession session;
  p::TSdlWindowHost* host = nullptr;
  test::TIniSettingsFile settings;
};

TEST_F(EditDialogInXWindows, TypingReplacesTheWholeTextEnterAnswersOkAndTheNextDialogOpensWhereItWas) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  TRef<TEditDialog> first = TRef<TEditDialog>::Adopt(NewDialog(u"New folder"));
  const TRect opened = first->Bounds();
  const int32_t width = opened.Right - opened.Left, height = opened.Bottom - opened.Top;
  EXPECT_EQ(opened.Left, (1280 - width) / 2) << "not centred at the first start";
  EXPECT_EQ(opened.Top, (800 - height) / 2) << "not centred at the first start";

  // The user moves the dialog, types a name over the selected text and presses Enter.
  const std::string pattern = std::string("^") + kTitle + "$";
  test::TXdoBesideModalRun user({{"search", "--sync", "--name", pattern, "windowactivate", "--sync", "windowmove", "--sync",
                            "200", "150", "type", "--delay", "30", "Holidays"},
                           {"key", "Return"}},
                          first->Handle());
  const int32_t result = first->ShowModal();
  ASSERT_TRUE(user.Finish()) << "xdotool failed";
  EXPECT_EQ(result, mrOk);
  EXPECT_FALSE(first->Visible());
  EXPECT_EQ(first->Edit1->GetText(), u"Holidays");
  const TRect moved = first->Bounds();
  first.Reset();
  EXPECT_EQ(settings.Get("EditDialog", "Left"), std::to_string(moved.Left));
  EXPECT_EQ(settings.Get("EditDialog", "Top"), std::to_string(moved.Top));
  EXPECT_EQ(settings.Get("EditDialog", "Width"), "<none>");
  EXPECT_NE(moved.Left, opened.Left) << "the move did not reach the form";

  // The next one opens where the first was left, its text selected.
  TRef<TEditDialog> next = TRef<TEditDialog>::Adopt(NewDialog(u"Holidays"));
  EXPECT_EQ(next->Bounds(), moved);
  next->Show();
  p::SetActiveWindow(next->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && next->Edit1->TextControl()->Focused(); }));
  EXPECT_EQ(next->Edit1->TextControl()->GetSelText(), u"Holidays");
  ASSERT_TRUE(PumpUntil([&] { return next->Bounds() == moved; }))
      << "the window manager moved it away: " << next->Bounds().Left << "," << next->Bounds().Top << " "
      << next->Bounds().Right << "," << next->Bounds().Bottom << " wanted " << moved.Left << "," << moved.Top << " "
      << moved.Right << "," << moved.Bottom;
  TPoint client;
  next->ClientToScreen(TPoint{0, 0}, client);
  const std::string id = test::RunOutput({"xdotool", "search", "--name", pattern});
  EXPECT_EQ(ShownOrigin(id), client);

  // Hidden and shown again, it stays.
  next->SetVisible(false);
  ASSERT_TRUE(PumpUntil([&] { return test::RunOutput({"xwininfo", "-id", id}).find("IsUnMapped") != std::string::npos; }));
  next->Show();
  ASSERT_TRUE(PumpUntil([&] { return test::RunOutput({"xwininfo", "-id", id}).find("IsViewable") != std::string::npos; }));
  // The window manager places a window before it maps it: where it shows now, it stays.
  EXPECT_EQ(ShownOrigin(id), client);
  EXPECT_TRUE(PumpUntil([&] { return next->Bounds() == moved; }));

  const TRect area{moved.Left - 20, moved.Top - 20, moved.Right + 20, moved.Bottom + 20};
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("dialogs", "edit_dialog_returned.png"), shot);
  next->SetVisible(false);
}

}  // namespace
}  // namespace slm

// SDL's X11 driver brings in the desktop bus library, which keeps a buffer until the process ends.
// Weak: one definition serves the whole test program, whichever of its tests brings it.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
