#include "toolkit/forms/vclForms.h"

#include <gtest/gtest.h>

#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

class VclForms : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallVclHostForms();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
};

// An OK/Cancel dialog in a host form of the dialog kind.
struct TOkCancelDialog {
  TRef<TFormServices> Services;
  TFrameDialogForm* Dialog = nullptr;

  TOkCancelDialog() {
    TFormServices* services = nullptr;
    TObject* made = AllocHostForm(
        services,
        [](TRootControl* root, TFormServices*) -> TObject* {
          auto* dialog = CreateFormComponent<TFrameDialogForm>(root, true, true);
          dialog->AddOkButton(u"");
          dialog->AddCancelButton(u"");
          return dialog;
        },
        kHostDialog);
    Services = TRef<TFormServices>::Adopt(services);
    Dialog = static_cast<TFrameDialogForm*>(made);
    Services->SetCaption(u"Question");
    Services->SetBounds(TRect{100, 100, 420, 260});
  }
  HWND Window() { return static_cast<TVclForm*>(Services->GetForm())->Handle(); }
};

TEST_F(VclForms, AModalOkCancelDialogReturnsItsResult) {
  struct Case {
    const char* Name;
    p::UINT Message;
    p::WPARAM Key;
    bool Result;
  };
  const Case cases[] = {
      {"Enter clicks OK", p::WM_KEYDOWN, p::VK_RETURN, true},
      {"Esc clicks Cancel", p::WM_KEYDOWN, p::VK_ESCAPE, false},
      {"closing the window cancels", p::WM_CLOSE, 0, false},
  };
  for (const Case& c : cases) {
    TOkCancelDialog d;
    ASSERT_NE(d.Services.Get(), nullptr) << c.Name;
    ASSERT_NE(d.Dialog, nullptr) << c.Name;
    EXPECT_EQ(GetControlFormServices(d.Dialog), d.Services.Get()) << c.Name;
    // The form shows when the run starts; the key waits in the queue until then.
    d.Services->SetVisible(true);
    p::PostMessage(d.Window(), c.Message, c.Key, 1);
    EXPECT_EQ(d.Services->ShowModal(nullptr), c.Result) << c.Name;
    EXPECT_FALSE(d.Services->GetState(kFormStateVisible)) << c.Name;
    EXPECT_EQ(d.Services->ModalOwner(), nullptr) << c.Name;
  }
}

TEST_F(VclForms, ModalRunsAreOwnedAndButtonsOfTheOwnerFormEndThem) {
  TOkCancelDialog owner;
  owner.Services->SetVisible(true);
  TOkCancelDialog dialog;
  dialog.Services->SetVisible(true);
  TFrameButton* ok = dialog.Dialog->ButtonsPanel()->GetButton(0);
  TVclForm* form = static_cast<TVclForm*>(dialog.Services->GetForm());
  // A click posted to the dialog: OK's click reaches the services through the dialog.
  TRect r;
  ok->GetBoundsRect(r);
  TPoint origin;
  dialog.Dialog->ButtonsPanel()->GetPosition(origin);
  const int32_t x = origin.X + (r.Left + r.Right) / 2, y = origin.Y + (r.Top + r.Bottom) / 2;
  p::PostMessage(dialog.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, p::MakeLParam(x, y));
  p::PostMessage(dialog.Window(), p::WM_LBUTTONUP, 0, p::MakeLParam(x, y));
  EXPECT_TRUE(dialog.Services->ShowModal(owner.Services.Get()));
  EXPECT_EQ(form->ModalOwner(), nullptr);
  EXPECT_EQ(form->ModalResult, mrOk);

  // Outside a modal run, CloseForm hides the form.
  dialog.Services->SetVisible(true);
  dialog.Services->CloseForm(true);
  EXPECT_FALSE(dialog.Services->GetState(kFormStateVisible));
}

// The dialog's own picture: the content in the dialog background, the buttons row in the face
// colour with two buttons at its right. Written to the build tree for a look.
TEST_F(VclForms, ADialogPaintsItsContentAndButtons) {
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  app->ProcessMessages();
  auto* form = static_cast<TVclForm*>(d.Services->GetForm());
  TWinSurface* surface = form->RootFrame()->Surface();
  ASSERT_GT(surface->Width(), 0);
  test::WritePng(test::ActualPicturePath("dialogs", "ok_cancel_dialog.png"), test::PictureOfSurface(surface));

  TControlStyles* styles = GlobalDefaultStyles();
  EXPECT_EQ(surface->PixelAt(5, 5) | 0xFF000000u, DialogBackgroundColor(styles) | 0xFF000000u);
  TButtonsPanel* buttons = d.Dialog->ButtonsPanel();
  TPoint at;
  buttons->GetPosition(at);
  EXPECT_EQ(surface->PixelAt(at.X + 2, at.Y + 2) | 0xFF000000u, styles->FaceColor | 0xFF000000u);
  for (int32_t i = 0; i < 2; ++i) {
    TRect r;
    buttons->GetButton(i)->GetBoundsRect(r);
    // The button's edge is drawn, not the row's face.
    EXPECT_NE(surface->PixelAt(at.X + r.Left + 1, at.Y + r.Bottom - 1) | 0xFF000000u, styles->FaceColor | 0xFF000000u)
        << "button " << i;
  }
}

TEST_F(VclForms, HostFormsKeepTheirMinimumSizeAndStoreProgress) {
  TOkCancelDialog d;
  d.Services->SetMinSize(TPoint{200, 150});
  d.Services->SetBounds(TRect{10, 10, 50, 50});
  TRect r;
  d.Services->GetBounds(r);
  EXPECT_EQ(r, (TRect{10, 10, 210, 160}));
  auto* form = static_cast<TVclForm*>(d.Services->GetForm());
  d.Services->SetTaskbarProgress(kProgressError, 0.5);
  EXPECT_EQ(form->ProgressState(), kProgressError);
  EXPECT_EQ(form->ProgressFraction(), 0.5);
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"m");
  EXPECT_FALSE(PopupMenuAt(d.Services.Get(), menu.Get(), 1, 1, false));
  EXPECT_EQ(menu->RefCount(), 1);
}

}  // namespace
}  // namespace slm
