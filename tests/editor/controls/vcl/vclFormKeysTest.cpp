#include "editor/controls/vcl/vclFormKeys.h"

#include <gtest/gtest.h>

#include <string>

#include "editor/controls/vcl/MyAlphaButton.h"
#include "editor/controls/vcl/MyPanel.h"
#include "editor/controls/vcl/VclTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// A dialog's row of push buttons (OK the default, Cancel the cancel one, a third plain button) and
// a panel that takes the focus but no keys; each button counts its clicks.
class FormButtons : public test::VclControlsTest {
 protected:
  void SetUp() override {
    VclControlsTest::SetUp();
    panel = MakeRef<TMyPanelObject>();
    panel->SetBounds(10, 10, 100, 60);
    panel->SetTabStop(true);
    panel->CreateIn(host);
    int32_t x = 10;
    for (auto* b : {&ok, &cancel, &other}) {
      *b = MakeRef<TMyAlphaButton>();
      (*b)->SetBounds(x, 200, 80, 24);
      (*b)->SetIsAcceptFocus(true);
      (*b)->CreateIn(host);
      (*b)->OnClick = [this, b](TCustomControl*) { clicked += b == &ok ? "ok" : b == &cancel ? "cancel" : "other"; };
      x += 90;
    }
    ok->SetDefault(true);
    ok->ModalResult = mrOk;
    cancel->Cancel = true;
    cancel->ModalResult = mrCancel;
  }
  void TearDown() override {
    for (auto* b : {&ok, &cancel, &other}) *b = nullptr;
    panel = nullptr;
    VclControlsTest::TearDown();
  }
  // Black at the corner: the default button's frame.
  static bool DrawnAsDefault(TMyAlphaButton* button) {
    button->PaintToBuffer();
    return button->Canvas().Pixel(0, 0) == clBlack;
  }

  TRef<TMyPanelObject> panel;
  TRef<TMyAlphaButton> ok, cancel, other;
  std::string clicked;
};

TEST_F(FormButtons, EnterAndEscGoToTheFormsDefaultAndCancelButtons) {
  enum Focus { kPanel, kForm, kOther, kOk };
  struct Case {
    const char* name;
    Focus focus;
    p::UINT key;
    bool cancelEnabled;
    const char* clicked;
    int32_t modalResult;
  };
  const Case cases[] = {
      {"Enter in a panel", kPanel, p::VK_RETURN, true, "ok", mrOk},
      {"Esc in a panel", kPanel, p::VK_ESCAPE, true, "cancel", mrCancel},
      {"Enter on the form itself", kForm, p::VK_RETURN, true, "ok", mrOk},
      {"Esc on the form itself", kForm, p::VK_ESCAPE, true, "cancel", mrCancel},
      {"Enter on another button clicks that one", kOther, p::VK_RETURN, true, "other", mrNone},
      {"Esc on another button", kOther, p::VK_ESCAPE, true, "cancel", mrCancel},
      {"Esc on the default button", kOk, p::VK_ESCAPE, true, "cancel", mrCancel},
      {"a disabled cancel button takes no Esc", kPanel, p::VK_ESCAPE, false, "", mrNone},
  };
  for (const Case& c : cases) {
    clicked.clear();
    form->ModalResult = mrNone;
    cancel->SetEnabled(c.cancelEnabled);
    TCustomControl* const controls[] = {panel.Get(), nullptr, other.Get(), ok.Get()};
    TCustomControl* focus = controls[c.focus];
    const HWND target = focus ? focus->Handle() : host;
    p::SetFocus(target);
    ASSERT_EQ(p::GetFocus(), target) << c.name;
    p::SendMessage(target, p::WM_KEYDOWN, c.key, 1);
    p::SendMessage(target, p::WM_KEYUP, c.key, 1);
    EXPECT_EQ(clicked, c.clicked) << c.name;
    EXPECT_EQ(form->ModalResult, c.modalResult) << c.name;
  }
}

TEST_F(FormButtons, SettingDefaultMakesTheFormChooseItsDefaultButtonAgain) {
  p::SetFocus(panel->Handle());
  EXPECT_TRUE(ok->IsFormDefault());
  EXPECT_TRUE(DrawnAsDefault(ok.Get()));
  EXPECT_FALSE(DrawnAsDefault(other.Get()));

  // The default moves to the third button: its frame and Enter go with it.
  ok->SetDefault(false);
  other->SetDefault(true);
  EXPECT_FALSE(DrawnAsDefault(ok.Get()));
  EXPECT_TRUE(DrawnAsDefault(other.Get()));
  p::SendMessage(panel->Handle(), p::WM_KEYDOWN, p::VK_RETURN, 1);
  EXPECT_EQ(clicked, "other");

  // A focused push button is the default while it holds the focus; a new Default meanwhile waits.
  ok->SetFocus();
  EXPECT_TRUE(ok->IsFormDefault());
  EXPECT_FALSE(other->IsFormDefault());
  cancel->SetDefault(true);
  EXPECT_FALSE(cancel->IsFormDefault()) << "the focused button stays the default";
  EXPECT_TRUE(DrawnAsDefault(ok.Get()));
  // The focus back in the panel: the Default buttons are again.
  panel->SetFocus();
  EXPECT_FALSE(ok->IsFormDefault());
  EXPECT_TRUE(other->IsFormDefault());
  EXPECT_TRUE(cancel->IsFormDefault());
}

TEST_F(FormButtons, ControlsLeaveTheFormsListWithTheirWindows) {
  EXPECT_EQ(ActiveFormControl(host), nullptr);
  other->SetFocus();
  EXPECT_EQ(ActiveFormControl(host), other.Get());
  // A freed button is no longer offered the keys.
  ok = nullptr;
  panel->SetFocus();
  EXPECT_FALSE(SendDialogKey(host, p::VK_RETURN, 0));
  EXPECT_TRUE(SendDialogKey(host, p::VK_ESCAPE, 0));
  EXPECT_EQ(clicked, "cancel");
  // Another form's keys do not reach these buttons.
  TVclForm* second = New<TVclForm>();
  second->SetBounds(TRect{600, 80, 700, 180});
  second->Show();
  EXPECT_FALSE(SendDialogKey(second->Handle(), p::VK_ESCAPE, 0));
  second->Free();
  EXPECT_EQ(clicked, "cancel");
}

}  // namespace
}  // namespace slm
