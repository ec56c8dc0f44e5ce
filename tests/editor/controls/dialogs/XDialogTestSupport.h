// A fixture for dialogs in real X11 windows under a window manager, driven as a user drives them:
// the session, the host form a call makes, waits until the dialog is shown and active, clicks and
// keys through xdotool, and screenshots written to the build tree for a look.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/dialogs/BoxTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm::test {

// The number after a label of xwininfo ("  Width: 250"); -1 when it is missing.
inline int32_t XwininfoValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ":");
  if (at == std::string::npos) return -1;
  return static_cast<int32_t>(std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10));
}

class XDialogsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    SLM_REQUIRE(HaveTools({"Xvfb", "xdotool", "wmctrl", "xprop", "xwininfo", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, wmctrl, xprop, xwininfo, xwd, ImageMagick or openbox missing");
  }
  void TearDown() override {
    mRecord.reset();
    FreeDeferredControls();
    session.Stop();
    DialogsTest::TearDown();
  }

  void StartSession() {
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.StartWindows());
    mRecord = std::make_unique<TRecordHostForms>();
  }

  // The limit is counted on the real clock, the fixture's being fake.
  template <class F>
  bool PumpUntil(F done) {
    return PumpXUntil(app, done);
  }
  static bool Xdo(const std::vector<std::string>& args) { return slm::test::Xdo(args); }
  static std::string XWindowOf(const std::string& title) {
    std::string id = RunOutput({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    return id.substr(0, id.find('\n'));
  }

  // The open box: painted, mapped under its title where the form thinks it is, and holding the
  // keyboard focus.
  bool WaitShown(const std::string& title) {
    auto* form = static_cast<TVclForm*>(gHostForms.Services->GetForm());
    if (!PumpUntil([&] { return form->Paints > 0 && !XWindowOf(title).empty(); })) return false;
    const std::string id = XWindowOf(title);
    const bool placed = PumpUntil([&] {
      const std::string info = RunOutput({"xwininfo", "-id", id});
      TPoint origin;
      form->RootControl()->ClientToScreen(0, 0, origin);
      return XwininfoValue(info, "Absolute upper-left X") == origin.X &&
             XwininfoValue(info, "Absolute upper-left Y") == origin.Y;
    });
    if (!placed || !Xdo({"windowactivate", id})) return false;
    return PumpUntil([&] { return platform::GetActiveWindow() == form->Handle(); });
  }

  // Clicks the control through X, at its centre in the box's X window (wherever the window manager
  // put that window).
  bool ClickOn(const std::string& title, TFrameControl* control) {
    const TPoint at = CentreInRoot(control);
    return Xdo({"mousemove", "--window", XWindowOf(title), std::to_string(at.X), std::to_string(at.Y), "click", "1"});
  }

  // Runs what a user does to end the box, then handles messages until the box's run has its result.
  bool EndsTheBox(const std::function<bool()>& act) {
    auto* form = static_cast<TVclForm*>(gHostForms.Services->GetForm());
    return act() && PumpUntil([&] { return form->ModalResult != mrNone; });
  }

  // The box on the screen, written to the build tree for a look.
  Picture Screenshot(const std::string& name) {
    TRect bounds;
    SafeGetBounds(gHostForms.Services, bounds);
    Picture shot;
    EXPECT_TRUE(PumpUntil([&] { return !(shot = ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
    WritePng(ActualPicturePath(PictureFolder, name + ".png"), shot);
    return shot;
  }

  // The client width X reports for the window of that title.
  static int32_t XClientWidth(const std::string& title) {
    return XwininfoValue(RunOutput({"xwininfo", "-id", XWindowOf(title)}), "Width");
  }

  // The step, and the box closed when it failed, so that the modal run ends.
  std::function<void()> Guarded(std::function<void()> step) {
    return [step] {
      step();
      if (::testing::Test::HasFailure() && gHostForms.Services)
        platform::PostMessage(static_cast<TVclForm*>(gHostForms.Services->GetForm())->Handle(), platform::WM_CLOSE, 0,
                              0);
    };
  }

  TXSession session;
  std::unique_ptr<TRecordHostForms> mRecord;
  // Where Screenshot writes, under the build tree.
  std::string PictureFolder = "editor_dialogs";
};

}  // namespace slm::test
