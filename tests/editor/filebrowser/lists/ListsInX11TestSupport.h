// The fixture of the list tests that run in real X11 windows: the X session with openbox, the form
// (and host box) they show, what the screen shows at a point, and the editor's list look put back.
#pragma once
#include <gtest/gtest.h>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm::test {

class ListsInX11Window : public NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    SLM_REQUIRE(HaveTools({"Xvfb", "xdotool", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xwd, ImageMagick or openbox missing");
  }
  void TearDown() override {
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    FinalizeMyListTheme();
    session.Stop();
    NativeToolkitTest::TearDown();
  }
  // A point of the control in screen coordinates.
  static TPoint ScreenOf(TFrameControl* c, int32_t x, int32_t y) {
    TPoint at;
    c->ClientToScreen(x, y, at);
    return at;
  }
  // One screen pixel, opaque; 0 when the screen cannot be read.
  static TArgbColor ScreenPixel(const TPoint& at) {
    const Picture dot = ScreenPicture(TRect{at.X, at.Y, at.X + 1, at.Y + 1});
    return dot.Pixels.empty() ? 0 : dot.Pixels[0] | 0xFF000000u;
  }

  TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
};

}  // namespace slm::test
