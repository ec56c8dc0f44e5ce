// The fixture of the list tests that run in real X11 windows: the X session with openbox, the form
// (and host box) they show, what the screen shows at a point, and the editor's list look put back.
#pragma once
#include <gtest/gtest.h>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm::test {

class ListsInX11Window : public FormInXWindowTest {
 protected:
  void TearDown() override {
    if (box) box->Free();
    box = nullptr;
    // The list look goes once no list is left, before the session and the toolkit do.
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    FinalizeMyListTheme();
    FormInXWindowTest::TearDown();
  }
  // One screen pixel, opaque; 0 when the screen cannot be read.
  static TArgbColor ScreenPixel(const TPoint& at) {
    const Picture dot = ScreenPicture(TRect{at.X, at.Y, at.X + 1, at.Y + 1});
    return dot.Pixels.empty() ? 0 : dot.Pixels[0] | 0xFF000000u;
  }

  TVirtDrawBox* box = nullptr;
};

}  // namespace slm::test
