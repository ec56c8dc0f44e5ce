// The player's dialog tests: the toolkit's native controls with host forms of the dialog kind, and
// a way to act on a dialog once its window stands (posted keys and characters reach it when its
// modal run begins).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "player/dialogs/winCustomDialog.h"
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

// Types a text into the dialog and presses Enter.
inline std::function<void(TDialog*)> Type(const std::u16string& text) {
  return [text](TDialog* dialog) {
    PostText(dialog->Services(), text);
    PostKey(dialog->Services(), platform::VK_RETURN);
  };
}

// Every dialog shown is recorded by its text and runs the next step of the script; without one
// left it is cancelled with Esc.
class ScriptedDialogsTest : public PlayerDialogsTest {
 protected:
  void SetUp() override {
    PlayerDialogsTest::SetUp();
    DialogShownHook = [this](TDialog* dialog) {
      Shown.push_back(dialog->Text);
      if (OnShown) OnShown(dialog);
      if (Steps.empty()) {
        PostKey(dialog->Services(), platform::VK_ESCAPE);
        return;
      }
      auto step = Steps.front();
      Steps.erase(Steps.begin());
      step(dialog);
    };
  }
  void TearDown() override {
    DialogShownHook = nullptr;
    PlayerDialogsTest::TearDown();
  }
  std::vector<std::function<void(TDialog*)>> Steps;
  std::vector<std::u16string> Shown;
  std::function<void(TDialog*)> OnShown;  // before the step
};

}  // namespace slm::test
