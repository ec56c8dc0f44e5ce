// The fixture of the publishing dialogs in real X11 windows: the dialog's host form shown on the
// session's screen, clicks by xdotool, pictures of the window with the window manager's frame in
// the build tree (publish/), and the encoder's starters put back at the end.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "platform/window/WindowLayer.h"
#include "publish/dialogs/SlmVideoOptionsForm.h"
#include "support/TestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm::test {

class PublishDialogInX11Test : public ControlsInXWindowTest {
 protected:
  // Subclasses drop their dialog pointer first.
  void TearDown() override {
    if (services) services->SetVisible(false);
    services = nullptr;
    FreeDeferredControls();
    RunEncoderProgramHook = nullptr;
    RunEncoderProgramWithInputHook = nullptr;
    session.StopWindows();
    FinalizeVclHostForms();
    SetSlmProgram(nullptr);
    ControlsInXWindowTest::TearDown();
  }
  // Shows the dialog's form and waits until it is on the screen.
  void ShowDialog() {
    services->SetVisible(true);
    window = static_cast<TVclForm*>(services->GetForm())->Handle();
    platform::SetActiveWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the dialog never showed";
  }
  void Shot(const std::string& name) {
    TRect bounds;
    ASSERT_TRUE(platform::GetWindowRect(window, bounds));
    // The window manager's frame too.
    bounds = TRect{bounds.Left - 4, bounds.Top - 28, bounds.Right + 4, bounds.Bottom + 4};
    Picture shot;
    ASSERT_TRUE(PumpUntil([&] { return !(shot = ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
    WritePng(ActualPicturePath("publish", name), shot);
  }
  bool Click(TFrameControl* control) {
    const TPoint at = ScreenOf(control, control->Width() / 2, control->Height() / 2);
    return TXdoBesideModalRun::Run({"mousemove", "--sync", std::to_string(at.X), std::to_string(at.Y), "click", "1"});
  }

  TempDir dir;
  TRef<TFormServices> services;
  HWND window = 0;
};

}  // namespace slm::test
