// The fixture of the tests that drive a form of frame controls in a real X11 window with xdotool:
// the X session (Xvfb, openbox where the test starts it), the form, pumping until the screen or
// the controls show what the test waits for, and where a control's point lies on the screen.
#pragma once
#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"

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

  TXSession session;
  TVclForm* form = nullptr;
};

using FormInXWindowTest = FormInXWindowFixture<NativeToolkitTest>;
using ControlsInXWindowTest = FormInXWindowFixture<ControlsTest>;

}  // namespace slm::test
