// The fixture of the VCL-side control tests: a borderless form at (100, 80) of 400 x 300 whose
// window hosts the controls under test, a fake clock, and mouse input sent as the window layer
// delivers it (the cursor placed first, so that the control sees where the mouse is).
#pragma once
#include <gtest/gtest.h>

#include "editor/controls/vcl/vclCustomControl.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

class VclControlsTest : public NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    form = New<TVclForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 80, 500, 380});
    form->Show();
    host = form->Handle();
  }
  void TearDown() override {
    form->Free();
    FreeDeferredControls();
    NativeToolkitTest::TearDown();
  }

  // Cursor to the control's client point, then the message with the point and the key bits.
  static void SendMouse(TCustomControl* c, platform::UINT message, int32_t x, int32_t y, platform::WPARAM keys = 0) {
    TPoint screen{x, y};
    platform::ClientToScreen(c->Handle(), screen);
    platform::SetCursorPosition(screen);
    platform::SendMessage(c->Handle(), message, keys, platform::MakeLParam(x, y));
  }
  static void ClickAt(TCustomControl* c, int32_t x, int32_t y) {
    SendMouse(c, platform::WM_LBUTTONDOWN, x, y, platform::MK_LBUTTON);
    SendMouse(c, platform::WM_LBUTTONUP, x, y, 0);
  }
  static void SendKey(TCustomControl* c, platform::UINT message, platform::UINT key) {
    platform::SendMessage(c->Handle(), message, key, 1);
  }

  TVclForm* form = nullptr;
  HWND host = nullptr;
};

}  // namespace slm::test
