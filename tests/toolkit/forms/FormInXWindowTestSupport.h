// The fixture of the tests that drive a form of frame controls in a real X11 window with xdotool:
// the X session (Xvfb, openbox where the test starts it), the form, pumping until the screen or
// the controls show what the test waits for, and where a control's point lies on the screen. The
// host-form fixture puts the controls on a host form instead, whose services (menus, popups) are
// the ones the editor's windows have.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm::test {

// Base: NativeToolkitTest, or ControlsTest where the themed controls are wanted.
template <class Base>
class FormInXWindowFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    SLM_REQUIRE(HaveTools({"Xvfb", "xdotool", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xwd, ImageMagick or openbox missing");
  }
  // Subclasses free what they put on the form before this frees the form.
  void TearDown() override {
    if (form) form->Free();
    FreeDeferredControls();
    session.Stop();
    Base::TearDown();
  }
  template <class F>
  bool PumpUntil(F done) {
    return PumpXUntil(this->app, done);
  }
  static TPoint ScreenOf(TFrameControl* c, int32_t x, int32_t y) {
    TPoint at;
    c->ClientToScreen(x, y, at);
    return at;
  }
  // A left click in the middle of the control, by xdotool.
  static bool ClickOn(TFrameControl* control) {
    const TRect r = ScreenRectOf(control);
    return Xdo({"mousemove", std::to_string((r.Left + r.Right) / 2), std::to_string((r.Top + r.Bottom) / 2), "click",
                "1"});
  }
  // The control's area of the screen, written to the build tree's folder for a look.
  void Shot(const std::string& folder, const std::string& name, TFrameControl* control) {
    const TRect rect = ScreenRectOf(control);
    Picture shot;
    ASSERT_TRUE(PumpUntil([&] { return !(shot = ScreenPicture(rect)).Pixels.empty(); })) << "xwd failed";
    WritePng(ActualPicturePath(folder, name), shot);
  }

  TXSession session;
  TVclForm* form = nullptr;
};

using FormInXWindowTest = FormInXWindowFixture<NativeToolkitTest>;
using ControlsInXWindowTest = FormInXWindowFixture<ControlsTest>;

// A single host form on the session's SDL windows: StartHostForm makes it (after the test started
// the session and its windows), the test puts its controls on `root`, ShowHostForm shows it.
class HostFormInXWindowTest : public ControlsInXWindowTest {
 protected:
  // Subclasses free what they hold of the forms before this hides and releases them, while the
  // windows are still there.
  void TearDown() override {
    StopHostForm();
    ControlsInXWindowTest::TearDown();
  }
  // The forms released, SDL's windows and the host forms gone; the X session stays. Subclasses
  // that must undo something after the windows call it first; calling it again does nothing.
  void StopHostForm() {
    if (services) {
      services->SetVisible(false);
      services = nullptr;
    }
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    session.StopWindows();
    FinalizeVclHostForms();
  }
  // Made, not shown yet.
  void StartHostForm(const std::u16string& caption, const TRect& bounds) {
    InstallVclHostForms();
    services = TRef<TFormServices>::Adopt(CreateHostForm(kHostSingle));
    ASSERT_NE(services.Get(), nullptr);
    services->SetCaption(caption);
    services->SetBounds(bounds);
    root = services->RootControl();
  }
  // Shows the form as the active window, gives `focus` (when given) the focus and waits until the
  // form is on the screen with the keyboard focus.
  void ShowHostForm(TFrameControl* focus = nullptr) {
    services->SetVisible(true);
    window = static_cast<TVclForm*>(services->GetForm())->Handle();
    platform::SetActiveWindow(window);
    if (focus) focus->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && root->Focused(); }))
        << "the form never had the focus";
  }

  // Everything the X server sent before is handled: a pointer move made now (near the form's
  // lower right corner, 10 pixels off the last mark so that it always moves) arrives after it.
  bool Settle() {
    const TRect shown = ScreenRectOf(root);
    const TPoint mark{shown.Right - 30 - (mMarks++ % 2) * 10, shown.Bottom - 30};
    return MovePointerTo(app, mark);
  }

  TRef<TFormServices> services;
  TRootControl* root = nullptr;
  HWND window = nullptr;

 private:
  int32_t mMarks = 0;
};

}  // namespace slm::test
