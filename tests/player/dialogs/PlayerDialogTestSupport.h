// The player's dialog tests: the toolkit's native controls with host forms of the dialog kind, and
// a way to act on a dialog once its window stands (posted keys and characters reach it when its
// modal run begins).
#pragma once
#include <functional>
#include <string>

#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"

namespace slm::test {

class PlayerDialogsTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    InstallVclHostForms();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    FreeDeferredControls();
    ControlsTest::TearDown();
  }
};

inline HWND FormWindow(TFormServices* services) { return static_cast<TVclForm*>(services->GetForm())->Handle(); }

inline void PostKey(TFormServices* services, platform::UINT key) {
  platform::PostMessage(FormWindow(services), platform::WM_KEYDOWN, key, 1);
}

inline void PostText(TFormServices* services, const std::u16string& text) {
  for (char16_t c : text) platform::PostMessage(FormWindow(services), platform::WM_CHAR, c, 1);
}

// A left click at the centre of a rectangle in the form's client coordinates.
inline void PostClick(TFormServices* services, const TRect& r) {
  const int32_t x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
  platform::PostMessage(FormWindow(services), platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(x, y));
  platform::PostMessage(FormWindow(services), platform::WM_LBUTTONUP, 0, platform::MakeLParam(x, y));
}

inline void PostClose(TFormServices* services) { platform::PostMessage(FormWindow(services), platform::WM_CLOSE, 0, 0); }

}  // namespace slm::test
