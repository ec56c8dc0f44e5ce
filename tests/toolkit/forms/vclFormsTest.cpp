/*
 * Drives host forms through the window layer and checks what they report, what they paint and how
 * modal runs end. The fixture installs the host form hooks before a test and removes them
 * afterwards; most tests build their dialog with the OK/Cancel helper, which owns the form through
 * its services. ShowModal returns only when the run is over, so messages are posted before it is
 * called. Where the state during the run matters, a replaced window procedure or an application
 * handler looks at it from inside and then posts the key that ends the run. Forms and menus may be
 * let go a step later than they close, so tests pump messages or free the deferred controls before
 * they check windows, form counts or reference counts.
 */
#include "toolkit/forms/vclForms.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/dialogs/kvFrameDialogForm.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/forms/NoWindowController.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/popups/MenuTestSupport.h"
#include "toolkit/system/vclExtCommon.h"
#include "toolkit/text/winFontUtils.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// The hooks live inside the base fixture's lifetime: they go in after its setup and come out
// before its teardown. A test that finalizes them itself has to install them again before it ends.
class VclForms : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    InstallVclHostForms();
  }
  void TearDown() override {
    FinalizeVclHostForms();
    // Controls whose freeing was put off are released here, while the base fixture is still up.
    FreeDeferredControls();
    test::ControlsTest::TearDown();
  }
};

// An OK/Cancel dialog in a host form of the dialog kind.
struct TOkCancelDialog {
  // Holds the reference that keeps the form going. Dialog is a plain pointer into that form and
  // must not be used once the form has been freed.
  TRef<TFormServices> Services;
  TFrameDialogForm* Dialog = nullptr;

  TOkCancelDialog() {
    TFormServices* services = nullptr;
    // The services come back through the first argument and the object the lambda made comes back
    // as the result, which is why the result can be cast to the dialog type below. OK is added
    // before Cancel, so they are buttons 0 and 1.
    TObject* made = AllocHostForm(
        services,
        [](TRootControl* root, TFormServices*) -> TObject* {
          auto* dialog = CreateFormComponent<TFrameDialogForm>(root, true, true);
          dialog->AddOkButton(u"");
          dialog->AddCancelButton(u"");
          return dialog;
        },
        kHostDialog);
    // Adopt takes over the reference handed out by AllocHostForm.
    Services = TRef<TFormServices>::Adopt(services);
    Dialog = static_cast<TFrameDialogForm*>(made);
    Services->SetCaption(u"Question");
    // The rectangle holds edges, not a size: 100 to 420 by 100 to 260 is 320 wide and 160 high.
    Services->SetBounds(TRect{100, 100, 420, 260});
  }
  // Makes the window if there is none yet, so a message can be posted to a dialog that was not
  // shown. The services must still have their form; a test that closes the form for good has to
  // take the handle first.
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
    // A new dialog for each case, so no result or state carries over from the run before.
    TOkCancelDialog d;
    ASSERT_NE(d.Services.Get(), nullptr) << c.Name;
    ASSERT_NE(d.Dialog, nullptr) << c.Name;
    EXPECT_EQ(GetControlFormServices(d.Dialog), d.Services.Get()) << c.Name;
    // The form shows when the run starts; the key waits in the queue until then.
    d.Services->SetVisible(true);
    // The last argument is a key message's repeat count, 1; WM_CLOSE does not use it.
    p::PostMessage(d.Window(), c.Message, c.Key, 1);
    EXPECT_EQ(d.Services->ShowModal(nullptr), c.Result) << c.Name;
    EXPECT_FALSE(d.Services->GetState(kFormStateVisible)) << c.Name;
    EXPECT_EQ(d.Services->ModalOwner(), nullptr) << c.Name;
  }
}

TEST_F(VclForms, AModalRunTakesTheMouseFromTheWindowWhosePressOpenedIt) {
  TOkCancelDialog owner;
  owner.Services->SetVisible(true);
  TOkCancelDialog dialog;
  dialog.Services->SetVisible(true);
  // A button press captures the mouse; its click opens the dialog before the release.
  p::SetCapture(owner.Window());
  ASSERT_EQ(p::GetCapture(), owner.Window());
  // Starts as the owner's window, the wrong answer, so the check at the end also fails when the
  // handler never ran.
  HWND during = owner.Window();
  test::TFnHandler step;
  // Runs inside the modal run: it reads who has the capture, then posts the Enter that ends the
  // run. Without that key ShowModal would not return.
  step.Fn = [&](TObject*, int32_t, void*) {
    during = p::GetCapture();
    p::PostMessage(dialog.Window(), p::WM_KEYDOWN, p::VK_RETURN, 1);
  };
  const int32_t id = app->AddNewHandler(step.Method());
  // Posting only queues the call. It is handled once the modal run processes messages, which is
  // the moment the capture has to be looked at.
  app->Post(id, nullptr);
  EXPECT_TRUE(dialog.Services->ShowModal(owner.Services.Get()));
  // The handler refers to locals of this test, so it is taken out before they go.
  app->RemoveHandler(id, step.Method());
  EXPECT_EQ(during, nullptr) << "clicks in the dialog would go to the window that opened it";
}

TEST_F(VclForms, ModalRunsAreOwnedAndButtonsOfTheOwnerFormEndThem) {
  TOkCancelDialog owner;
  owner.Services->SetVisible(true);
  TOkCancelDialog dialog;
  dialog.Services->SetVisible(true);
  // OK, the first button the helper adds.
  TFrameButton* ok = dialog.Dialog->ButtonsPanel()->GetButton(0);
  TVclForm* form = static_cast<TVclForm*>(dialog.Services->GetForm());
  // A click posted to the dialog: OK's click reaches the services through the dialog.
  TRect r;
  ok->GetBoundsRect(r);
  TPoint origin;
  // The button's bounds are relative to the buttons row, so the row's position is added to get a
  // point in the window. A button from 200 to 275 in a row at 0 is pressed at (200 + 275) / 2 =
  // 237.
  dialog.Dialog->ButtonsPanel()->GetPosition(origin);
  const int32_t x = origin.X + (r.Left + r.Right) / 2, y = origin.Y + (r.Top + r.Bottom) / 2;
  p::PostMessage(dialog.Window(), p::WM_LBUTTONDOWN, p::MK_LBUTTON, p::MakeLParam(x, y));
  p::PostMessage(dialog.Window(), p::WM_LBUTTONUP, 0, p::MakeLParam(x, y));
  // Press and release are both in the queue by now; the run handles them in that order and the
  // click ends it.
  EXPECT_TRUE(dialog.Services->ShowModal(owner.Services.Get()));
  EXPECT_EQ(form->ModalOwner(), nullptr);
  // The result stays readable on the form after the run, while the owner is already cleared.
  EXPECT_EQ(form->ModalResult, mrOk);

  // Outside a modal run, CloseForm hides the form.
  dialog.Services->SetVisible(true);
  dialog.Services->CloseForm(true);
  EXPECT_FALSE(dialog.Services->GetState(kFormStateVisible));
}

// A form of the plain form layer owns a dialog through its services: while the dialog runs the
// system knows it as the dialog's owner and it takes no input; afterwards it takes input and is
// active again. A form without a window owns nothing (the run is the plain modal one).
TEST_F(VclForms, APlainFormOwnsDialogsThroughItsServices) {
  struct Case {
    const char* Name;
    bool Window;
  };
  const Case cases[] = {{"a form with a window", true}, {"a form without one", false}};
  for (const Case& c : cases) {
    // Builds a controller that has no window behind it, so the form has bounds and a visible state
    // but nothing the system could take as an owner.
    const TFormControllerCreator stateOnly = [](TKvForm* f) -> TFormController* {
      return New<test::TNoWindowController>(f, TRect{0, 0, 100, 100}, TRect{});
    };
    TRef<TKvForm> owner = MakeRef<TKvForm>(c.Window ? &CreateWinFormController : stateOnly);
    owner->SetBounds(TRect{200, 100, 840, 580});
    owner->Show();
    TRef<TFormServices> ownerServices = MakeRef<TKvFormServices>(owner.Get());
    EXPECT_EQ(ownerServices->GetForm(), owner.Get()) << c.Name;
    TRect bounds;
    ownerServices->GetBounds(bounds);
    EXPECT_EQ(bounds, owner->Bounds()) << c.Name;
    const HWND ownerWindow = c.Window ? owner->Controller()->Handle() : nullptr;

    TOkCancelDialog dialog;
    const HWND dialogWindow = dialog.Window();
    // The initial values are replaced from inside the run. OwnerTakesInput starts true, so the
    // case with a window fails unless the owner really was disabled, and Ran tells an unread state
    // from a read one.
    struct TSeen {
      bool Ran = false;
      HWND ModalFor = nullptr;
      bool OwnerTakesInput = true;
      TKvForm* ModalOwner = nullptr;
    } seen;
    // A message waiting for the run looks at the state, then presses Enter.
    constexpr p::UINT kLook = p::WM_APP + 7;
    auto* form = static_cast<TVclForm*>(dialog.Services->GetForm());
    // Declared apart from its assignment: the lambda captures it by reference, and the call that
    // installs the lambda is the one that returns the old procedure.
    p::WNDPROC previous;
    previous = p::SetWindowProc(dialogWindow, p::MakeWndProc([&](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
      if (m == kLook) {
        seen.Ran = true;
        seen.ModalFor = p::GetModalFor(w);
        // Without an owner window there is nothing to ask, so the answer counts as true, which is
        // what the windowless case expects.
        seen.OwnerTakesInput = ownerWindow == nullptr || p::WindowTakesInput(ownerWindow);
        seen.ModalOwner = form->ModalOwner();
        // Posted, not sent, so the state is recorded and this message is finished before Enter
        // closes the dialog.
        p::PostMessage(w, p::WM_KEYDOWN, p::VK_RETURN, 1);
        return 0;
      }
      // Everything else goes to the form's own procedure; without this the dialog would not see
      // the Enter posted above.
      return p::CallWindowProc(previous, w, m, wp, lp);
    }));
    p::PostMessage(dialogWindow, kLook, 0, 0);
    // No window is active before the run, so an active owner afterwards can only come from the run
    // itself.
    p::SetActiveWindow(nullptr);
    EXPECT_TRUE(dialog.Services->ShowModal(ownerServices.Get())) << c.Name;
    ASSERT_TRUE(seen.Ran) << c.Name;
    EXPECT_EQ(seen.ModalFor, ownerWindow) << c.Name;
    EXPECT_EQ(seen.ModalOwner, c.Window ? owner.Get() : nullptr) << c.Name;
    EXPECT_EQ(seen.OwnerTakesInput, !c.Window) << c.Name;
    EXPECT_EQ(p::GetModalFor(dialogWindow), nullptr) << c.Name << ": the relation outlived the run";
    if (c.Window) {
      EXPECT_TRUE(p::WindowTakesInput(ownerWindow)) << c.Name;
      EXPECT_EQ(p::GetActiveWindow(), ownerWindow) << c.Name << ": the owner is not active again";
    }
    // The replacement refers to seen and previous, which are destroyed before the dialog. The old
    // procedure has to be back by then, or messages during the dialog's destruction would reach
    // dead locals.
    p::SetWindowProc(dialogWindow, previous);
  }
}

// In X11 windows (the toolkit's run under Xvfb) the window manager learns the owner: the dialog's
// X window is transient for the owner's while it runs.
using DISABLED_VclFormsUnderX11 = VclForms;
// The DISABLED_ prefix makes GoogleTest skip the suite unless disabled tests are asked for. When
// it runs, it needs SDL to pick the x11 driver, which is asserted below.
TEST_F(DISABLED_VclFormsUnderX11, TheDialogIsTransientForItsOwner) {
  SLM_REQUIRE(test::HaveTools({"xprop", "xwininfo"}), "the X11 tools missing");
  std::shared_ptr<p::TSdlEventBackend> backend = p::InstallSdlEventBackend();
  ASSERT_NE(backend, nullptr) << SDL_GetError();
  ASSERT_NE(p::InstallSdlWindowHost(), nullptr);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  {
    // The block ends the life of the forms and their services before the window host and the event
    // backend are removed further down.
    TRef<TKvForm> owner = MakeRef<TKvForm>(&CreateWinFormController);
    owner->SetCaption(u"Owner of the dialog");
    owner->SetBounds(TRect{200, 100, 840, 580});
    owner->Show();
    TRef<TFormServices> ownerServices = MakeRef<TKvFormServices>(owner.Get());
    TOkCancelDialog dialog;
    const HWND dialogWindow = dialog.Window();
    std::string transient, ownerInfo;
    constexpr p::UINT kLook = p::WM_APP + 8;
    p::WNDPROC previous;
    previous = p::SetWindowProc(dialogWindow, p::MakeWndProc([&](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
      if (m != kLook) return p::CallWindowProc(previous, w, m, wp, lp);
      // The tools run while the window procedure is busy with this message, that is, in the middle
      // of the modal run. They look windows up by title, so the captions "Question" and "Owner of
      // the dialog" must match those set on the forms.
      transient = test::RunOutput({"xprop", "-name", "Question", "WM_TRANSIENT_FOR"});
      ownerInfo = test::RunOutput({"xwininfo", "-name", "Owner of the dialog"});
      p::PostMessage(w, p::WM_KEYDOWN, p::VK_RETURN, 1);
      return 0;
    }));
    p::PostMessage(dialogWindow, kLook, 0, 0);
    EXPECT_TRUE(dialog.Services->ShowModal(ownerServices.Get()));
    p::SetWindowProc(dialogWindow, previous);
    // "WM_TRANSIENT_FOR(WINDOW): window id # 0x..." and "xwininfo: Window id: 0x... "Owner..."".
    const size_t hash = transient.find("# 0x"), id = ownerInfo.find("Window id: 0x");
    ASSERT_NE(hash, std::string::npos) << transient;
    ASSERT_NE(id, std::string::npos) << ownerInfo;
    // Both texts are read from their "0x" on: 2 skips "# " and 11 skips "Window id: ". With base
    // 16, strtoul takes the prefix and stops at the first character that is no hex digit, so "#
    // 0x400003" and "Window id: 0x400003 ..." give the same number.
    EXPECT_EQ(std::strtoul(transient.c_str() + hash + 2, nullptr, 16), std::strtoul(ownerInfo.c_str() + id + 11, nullptr, 16))
        << transient << ownerInfo;
  }
  // Whatever the forms left for later is freed while the host is still installed; the backend goes
  // last.
  FreeDeferredControls();
  p::RemoveSdlWindowHost();
  p::SetEventBackend(nullptr);
}

// The dialog's own picture: the content in the dialog background, the buttons row in the face
// colour with two buttons at its right. Written to the build tree for a look.
TEST_F(VclForms, ADialogPaintsItsContentAndButtons) {
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  // Lets the form paint; the surface is read directly afterwards, so there must be a picture on it
  // by now.
  app->ProcessMessages();
  auto* form = static_cast<TVclForm*>(d.Services->GetForm());
  TWinSurface* surface = form->RootFrame()->Surface();
  ASSERT_GT(surface->Width(), 0);
  test::WritePng(test::ActualPicturePath("dialogs", "ok_cancel_dialog.png"), test::PictureOfSurface(surface));

  TControlStyles* styles = GlobalDefaultStyles();
  // Setting the top byte on both sides leaves only the colour to compare: 0x00F0F0F0 and
  // 0xFFF0F0F0 count as equal.
  EXPECT_EQ(surface->PixelAt(5, 5) | 0xFF000000u, DialogBackgroundColor(styles) | 0xFF000000u);
  TButtonsPanel* buttons = d.Dialog->ButtonsPanel();
  TPoint at;
  // The row's place in the window, needed because the buttons' bounds are relative to the row.
  buttons->GetPosition(at);
  // Two pixels in from the row's top left corner, away from the buttons, which stand at the right.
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
  // Asks for 40 by 40, below the minimum. The top left corner stays and the size is raised, so the
  // right edge becomes 10 + 200 = 210 and the bottom 10 + 150 = 160.
  d.Services->SetBounds(TRect{10, 10, 50, 50});
  TRect r;
  d.Services->GetBounds(r);
  EXPECT_EQ(r, (TRect{10, 10, 210, 160}));
  auto* form = static_cast<TVclForm*>(d.Services->GetForm());
  d.Services->SetTaskbarProgress(kProgressError, 0.5);
  // The taskbar's error state.
  EXPECT_EQ(form->ProgressState(), 4);
  // 0.5 has an exact binary form, so it can be compared without a tolerance.
  EXPECT_EQ(form->ProgressFraction(), 0.5);
}

TEST_F(VclForms, HostKindsStyleTheirForms) {
  struct Case {
    int32_t Kind;
    uint8_t Border;  // the form layer's: none 0, sizeable 1, fixed 5, fixed without boxes 6
    // What the form was asked to have, not what its window shows: the dialog and popup kinds carry
    // all three flags, yet their windows have no minimize or maximize box.
    uint8_t Icons;
    bool StayOnTop;
    bool Taskbar;
    uint32_t Style;  // of the window, within kFrame
  };
  constexpr uint8_t all = kIconSystemMenu | kIconMinimize | kIconMaximize;
  // The mask of the style bits under test. Others, such as the visible bit, are left out of the
  // comparison.
  constexpr uint32_t kFrame = p::WS_CAPTION | p::WS_THICKFRAME | p::WS_MINIMIZEBOX | p::WS_MAXIMIZEBOX;
  constexpr uint32_t sizeable = p::WS_CAPTION | p::WS_THICKFRAME;
  constexpr uint32_t boxes = p::WS_MINIMIZEBOX | p::WS_MAXIMIZEBOX;
  // The last two rows pass bare numbers instead of a named kind and expect exactly what
  // kHostSizeableOwned gives: a sizeable form with every icon and no taskbar button.
  const Case cases[] = {
      {kHostSizeable, 1, all, false, true, sizeable | boxes},
      {kHostSizeableOwned, 1, all, false, false, sizeable | boxes},
      {kHostSingle, 5, kIconSystemMenu, false, true, p::WS_CAPTION},
      {kHostDialog, 6, all, false, false, p::WS_CAPTION},
      {kHostSizeableNoIcons, 1, kIconSystemMenu, false, false, sizeable},
      {kHostPopup, 0, all, true, false, 0},
      {6, 1, all, false, false, sizeable | boxes},
      {-1, 1, all, false, false, sizeable | boxes},
  };
  for (const Case& c : cases) {
    TRef<TFormServices> services = TRef<TFormServices>::Adopt(CreateHostForm(c.Kind));
    ASSERT_NE(services.Get(), nullptr) << "kind " << c.Kind;
    auto* form = static_cast<TVclForm*>(services->GetForm());
    EXPECT_EQ(form->BorderKind(), c.Border) << "kind " << c.Kind;
    EXPECT_EQ(form->BorderIcons(), c.Icons) << "kind " << c.Kind;
    EXPECT_EQ(form->StayOnTop(), c.StayOnTop) << "kind " << c.Kind;
    EXPECT_EQ(form->ShowInTaskbar(), c.Taskbar) << "kind " << c.Kind;
    // Asking for the handle makes the window, so its styles can be read without showing the form.
    const HWND window = form->Handle();
    EXPECT_EQ(static_cast<uint32_t>(p::GetWindowLongPtr(window, p::GWL_STYLE)) & kFrame, c.Style) << "kind " << c.Kind;
    EXPECT_EQ(static_cast<uint32_t>(p::GetWindowLongPtr(window, p::GWL_EXSTYLE)) & p::WS_EX_TOOLWINDOW, 0u)
        << "kind " << c.Kind << ": a tool window";
  }
}

TEST_F(VclForms, TaskbarProgressKindsBecomeTaskbarStates) {
  struct Case {
    int32_t Kind;
    uint8_t State;  // none 0, normal 2, error 4, paused 8
  };
  // The kinds 7 and -1 give the state "none". The fraction is stored whatever the kind, so 0.25 is
  // expected in these rows too.
  const Case cases[] = {{kProgressNone, 0}, {kProgressNormal, 2}, {kProgressError, 4}, {kProgressPaused, 8}, {7, 0}, {-1, 0}};
  TOkCancelDialog d;
  auto* form = static_cast<TVclForm*>(d.Services->GetForm());
  for (const Case& c : cases) {
    d.Services->SetTaskbarProgress(c.Kind, 0.25);
    EXPECT_EQ(form->ProgressState(), c.State) << "kind " << c.Kind;
    EXPECT_EQ(form->ProgressFraction(), 0.25) << "kind " << c.Kind;
  }
}

TEST_F(VclForms, MaximizedFormsReportTheLiveStyleAndTheirRestoredBounds) {
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  const HWND window = d.Window();
  // The window is maximized behind the form layer's back: the style says so first.
  p::SetWindowLongPtr(window, p::GWL_STYLE, p::GetWindowLongPtr(window, p::GWL_STYLE) | p::WS_MAXIMIZE);
  // The state is read from the window's style bits, so it follows a change the form was not told
  // about.
  EXPECT_TRUE(d.Services->GetState(kFormStateMaximized));
  // The bit is cleared again, so the real maximizing below starts from a normal window.
  p::SetWindowLongPtr(window, p::GWL_STYLE, p::GetWindowLongPtr(window, p::GWL_STYLE) & ~p::WS_MAXIMIZE);
  EXPECT_FALSE(d.Services->GetState(kFormStateMaximized));

  TRect normal;
  // Taken before maximizing, to compare with both the restored bounds and the bounds after going
  // back.
  d.Services->GetBounds(normal);
  d.Services->SetMaximized(true);
  Pump();
  ASSERT_TRUE(d.Services->IsMaximized());
  TRect bounds, restored;
  d.Services->GetBounds(bounds);
  d.Services->GetNormalBounds(restored);
  // While maximized the two calls differ: GetBounds gives the present rectangle and
  // GetNormalBounds the one to go back to.
  EXPECT_NE(bounds, normal);
  EXPECT_EQ(restored, normal);
  // Restoring goes back to the normal state, and minimizing ignores the flag.
  d.Services->SetMaximized(false);
  Pump();
  EXPECT_FALSE(d.Services->IsMaximized());
  d.Services->GetBounds(bounds);
  EXPECT_EQ(bounds, normal);
  d.Services->SetState(kFormStateMinimized, false);
  Pump();
  EXPECT_TRUE(d.Services->GetState(kFormStateMinimized));
}

TEST_F(VclForms, ClosingAHostFormAsksItsServicesAndFreesItUnlessKeptOnClose) {
  struct Case {
    const char* Name;
    bool MayClose;
    bool HideOnClose;
    bool Visible;  // afterwards
    bool Kept;     // the services still have their form
  };
  const Case cases[] = {
      {"the close query says no", false, false, true, true},
      {"kept on close", true, true, false, true},
      {"freed", true, false, false, false},
  };
  for (const Case& c : cases) {
    TOkCancelDialog d;
    d.Services->SetVisible(true);
    int32_t asked = 0;
    // Called when the form is about to close; its answer decides. Refusing leaves the form
    // visible, and agreeing hides or frees it according to HideOnClose.
    d.Services->OnCloseQuery = [&](TFormServices* services) {
      EXPECT_EQ(services, d.Services.Get()) << c.Name;
      ++asked;
      return c.MayClose;
    };
    d.Services->HideOnClose = c.HideOnClose;
    // Kept in a variable because the last case frees the form, after which Window() has no form to
    // ask.
    const HWND window = d.Window();
    // Sent, not posted, so the close query has been answered when the call returns.
    p::SendMessage(window, p::WM_CLOSE, 0, 0);
    Pump();
    // A freed form may go only in the deferred pass. Both steps are needed before asking whether
    // the window still exists.
    FreeDeferredControls();
    EXPECT_EQ(asked, 1) << c.Name;
    EXPECT_EQ(d.Services->GetForm() != nullptr, c.Kept) << c.Name;
    EXPECT_EQ(p::IsWindow(window), c.Kept) << c.Name;
    EXPECT_EQ(d.Services->GetState(kFormStateVisible), c.Visible) << c.Name;
    if (c.Kept) {
      // A modal run asks too: closing the window ends it only when the query agrees.
      p::PostMessage(window, p::WM_CLOSE, 0, 0);
      p::PostMessage(window, p::WM_KEYDOWN, p::VK_RETURN, 1);
      // The queue holds a close and then Enter. When the query agrees, the close ends the run with
      // false and Enter plays no part. When it refuses, the run goes on and Enter ends it with
      // true. The count is 2 either way, so OK itself does not ask the query.
      EXPECT_EQ(d.Services->ShowModal(nullptr), !c.MayClose) << c.Name;
      EXPECT_EQ(asked, 2) << c.Name;
      continue;
    }
    // Services without a form do nothing and answer false or an empty rectangle.
    TRect r{1, 2, 3, 4};
    // The rectangle starts with values in it, which shows that the call empties it and does not
    // merely leave it alone.
    d.Services->GetBounds(r);
    EXPECT_EQ(r, TRect{}) << c.Name;
    EXPECT_EQ(d.Services->RootControl(), nullptr) << c.Name;
    d.Services->SetBounds(TRect{0, 0, 100, 100});
    d.Services->SetState(kFormStateVisible, true);
    d.Services->SetCaption(u"gone");
    d.Services->CloseForm(true);
    d.Services->SetTaskbarProgress(kProgressNormal, 0.5);
    // Has to return at once: there is no window left that could end a run.
    EXPECT_FALSE(d.Services->ShowModal(nullptr)) << c.Name;
    EXPECT_FALSE(d.Services->GetState(kFormStateMaximized)) << c.Name;
  }
}

TEST_F(VclForms, TheWindowHandleHookAnswersTheFormsLiveWindow) {
  // The dialog's Window() is not called before the first check, because it would make the very
  // window that must not exist yet.
  TOkCancelDialog d;
  // The window is made when it is first needed, not by asking for it.
  EXPECT_EQ(ServicesWindowHandle(d.Services.Get()), nullptr);
  d.Services->SetVisible(true);
  EXPECT_EQ(ServicesWindowHandle(d.Services.Get()), d.Window());
  TRef<TKvForm> plain = MakeRef<TKvForm>(&CreateWinFormController);
  TRef<TFormServices> plainServices = MakeRef<TKvFormServices>(plain.Get());
  plain->Show();
  // The hook also answers for services around a plain form, with the handle of that form's
  // controller.
  EXPECT_EQ(ServicesWindowHandle(plainServices.Get()), plain->Controller()->Handle());
  EXPECT_EQ(ServicesWindowHandle(nullptr), nullptr);
  FinalizeVclHostForms();
  EXPECT_EQ(ServicesWindowHandle(d.Services.Get()), nullptr) << "the hook outlived its unit";
  // Put back for the fixture, whose teardown finalizes the hooks once more.
  InstallVclHostForms();
}

// Records where the input method is told to compose.
class TCompositionHost : public p::INativeWindowHost {
 public:
  // This and the next four overrides are left empty: the window layer reports these events to its
  // host, but the test needs the composition point alone.
  void WindowCreated(HWND, const p::CREATESTRUCT&) override {}
  void WindowDestroyed(HWND) override {}
  void WindowShown(HWND, int, bool) override {}
  void WindowMoved(HWND, const TRect&) override {}
  void WindowTextChanged(HWND, const std::u16string&) override {}
  void CompositionPointChanged(HWND window, const TPoint& client) override { Points.emplace_back(window, client); }
  // One entry per report, in order of arrival, so the size also shows that a call reported
  // nothing.
  std::vector<std::pair<HWND, TPoint>> Points;
};

TEST_F(VclForms, TheCaretPointGoesToTheInputMethodInClientCoordinates) {
  TCompositionHost recorder;
  // The window layer now points at a local object, so the old host is put back before the recorder
  // goes. The inner block makes sure the dialog is destroyed before that.
  p::INativeWindowHost* previous = p::SetNativeWindowHost(&recorder);
  {
    TOkCancelDialog d;
    d.Services->SetVisible(true);
    TPoint origin;
    // The screen position of the client area's corner. SetPointerPosition takes screen points, so
    // origin + (30, 12) must come out as (30, 12) in the window.
    d.Services->RootControl()->ClientToScreen(0, 0, origin);
    d.Services->SetPointerPosition(true, TPoint{origin.X + 30, origin.Y + 12});
    // Without a point the input method keeps the last one.
    d.Services->SetPointerPosition(false, TPoint{origin.X + 90, origin.Y + 90});
    // Still one entry: the call with false added none.
    ASSERT_EQ(recorder.Points.size(), 1u);
    EXPECT_EQ(recorder.Points[0].first, d.Window());
    EXPECT_EQ(recorder.Points[0].second, (TPoint{30, 12}));
    // An edit reports its caret when it takes the focus.
    TFrameEditText* edit = CreateFrameEditText(d.Services->RootControl()->CreateChildFrame(), nullptr);
    edit->SetBounds(TRect{40, 20, 200, 44});
    edit->SetFocus();
    ASSERT_GE(recorder.Points.size(), 2u);
    // The edit starts at 40, 20. The caret may stand a little inside the left edge, so X has only
    // a lower bound, while Y must be the edit's top.
    EXPECT_GE(recorder.Points.back().second.X, 40);
    EXPECT_EQ(recorder.Points.back().second.Y, 20);
  }
  p::SetNativeWindowHost(previous);
}

// The popup cover a shown menu puts over the root, or null.
TFrameControl* MenuCover(TRootControl* root) {
  // Looks at the root's direct children alone and goes by the name of the control.
  for (TFrameControl* c = root->FirstChild(); c; c = c->NextSibling())
    if (c->Name == "PopupCover") return c;
  return nullptr;
}

TEST_F(VclForms, HostFormsShowPopupMenusAfterTheMessageAndReportTheChoice) {
  struct Case {
    const char* Name;
    std::vector<std::pair<uint8_t, uint16_t>> Keys;  // kind, key
    std::vector<int32_t> Chosen;                      // commands reported
  };
  // Moving keys are sent as key-down records, Enter as a character record; the helper passes the
  // kind on with the key.
  const auto down = std::make_pair(kKeyRecordDown, uint16_t{p::VK_DOWN});
  const auto enter = std::make_pair(kKeyRecordChar, uint16_t{p::VK_RETURN});
  // Rows: First, a divider, Off (disabled), Second.
  const Case cases[] = {
      {"Down and Enter take the first row", {down, enter}, {11}},
      {"the divider and a disabled item are passed over", {down, down, enter}, {13}},
      {"Esc chooses nothing", {down, {kKeyRecordDown, uint16_t{p::VK_ESCAPE}}}, {}},
  };
  // One dialog serves all the cases, so each has to leave no menu open and no reference held for
  // the next.
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  TRootControl* root = d.Services->RootControl();
  for (const Case& c : cases) {
    TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"m");
    menu->AddCommand(u"First", 11, true)->AddSeparator()->AddCommand(u"Off", 12, false)->AddCommand(u"Second", 13, true);
    std::vector<int32_t> chosen;
    TRef<test::TEventRecorder> recorder = test::RecordMenuChoices(menu.Get(), chosen);
    // Only queues the request: the menu has its second reference already, but the cover appears
    // with the pump below.
    ASSERT_TRUE(PopupMenuAt(d.Services.Get(), menu.Get(), 150, 150, false)) << c.Name;
    EXPECT_EQ(menu->RefCount(), 2) << c.Name << ": the host holds its own reference";
    EXPECT_EQ(MenuCover(root), nullptr) << c.Name << ": shown before the message was handled";
    Pump();
    ASSERT_NE(MenuCover(root), nullptr) << c.Name;
    // The first Down selects First (11). A second one passes the divider and the disabled Off and
    // lands on Second (13). Esc closes the menu with nothing reported.
    for (const auto& [kind, key] : c.Keys) test::SendKey(root, kind, key);
    EXPECT_EQ(chosen, c.Chosen) << c.Name;
    EXPECT_EQ(MenuCover(root), nullptr) << c.Name << ": still open";
    // The cover goes with the key, but the host's reference to the menu is expected back only
    // after another round of messages.
    Pump();
    EXPECT_EQ(menu->RefCount(), 1) << c.Name << ": the closed popup kept the menu";
  }
  // A plain form's services have no root to show a menu over.
  TRef<TKvForm> plain = MakeRef<TKvForm>(&CreateWinFormController);
  TRef<TFormServices> plainServices = MakeRef<TKvFormServices>(plain.Get());
  TRef<TMenuDesc> menu = MakeRef<TMenuDesc>(u"m");
  menu->AddCommand(u"First", 11, true);
  // The refusal comes before a reference is taken, so the count stays at 1.
  EXPECT_FALSE(PopupMenuAt(plainServices.Get(), menu.Get(), 1, 1, false));
  EXPECT_EQ(menu->RefCount(), 1);
}

// The covers of the menus open over the root.
int32_t OpenMenuCount(TRootControl* root) {
  int32_t n = 0;
  // Each comparison adds 0 or 1, so covers of several open menus are all counted.
  for (TFrameControl* c = root->FirstChild(); c; c = c->NextSibling()) n += c->Name == "PopupCover";
  return n;
}

TEST_F(VclForms, OnlyTheLastPopupRequestedShowsAndTheOthersAreReleased) {
  struct Case {
    const char* Name;
    bool PumpBetween;  // the first menu came up before the second was asked for
  };
  const Case cases[] = {
      {"asked twice before the first was handled", false},
      {"asked again while the first is open", true},
  };
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  TRootControl* root = d.Services->RootControl();
  for (const Case& c : cases) {
    TRef<TMenuDesc> first = MakeRef<TMenuDesc>(u"first");
    first->AddCommand(u"One", 1, true);
    TRef<TMenuDesc> second = MakeRef<TMenuDesc>(u"second");
    second->AddCommand(u"Two", 2, true);
    std::vector<int32_t> chosen;
    TRef<test::TEventRecorder> r1 = test::RecordMenuChoices(first.Get(), chosen);
    TRef<test::TEventRecorder> r2 = test::RecordMenuChoices(second.Get(), chosen);
    // Both menus report into the same list, so a choice made in the wrong one would show up there.
    ASSERT_TRUE(PopupMenuAt(d.Services.Get(), first.Get(), 150, 150, false)) << c.Name;
    if (c.PumpBetween) {
      Pump();
      ASSERT_EQ(OpenMenuCount(root), 1) << c.Name;
    }
    // Replaces the first request. If that was still queued its menu never appears; if it was
    // already open its menu is closed. Either way one cover and one held menu are left.
    ASSERT_TRUE(PopupMenuAt(d.Services.Get(), second.Get(), 160, 160, false)) << c.Name;
    Pump();
    // As after every outer message.
    FreeDeferredControls();
    EXPECT_EQ(OpenMenuCount(root), 1) << c.Name;
    EXPECT_EQ(first->RefCount(), 1) << c.Name << ": the first menu is still held";
    EXPECT_EQ(second->RefCount(), 2) << c.Name;
    test::SendKey(root, kKeyRecordDown, p::VK_DOWN);
    test::SendKey(root, kKeyRecordChar, p::VK_RETURN);
    // The second menu has a single row, so Down and Enter choose command 2. A 1 in the list would
    // mean the first menu still took keys.
    EXPECT_EQ(chosen, std::vector<int32_t>{2}) << c.Name;
    EXPECT_EQ(OpenMenuCount(root), 0) << c.Name;
    Pump();
    EXPECT_EQ(second->RefCount(), 1) << c.Name;
  }
}

TEST_F(VclForms, AnEditsContextMenuShowsInItsHostFormAndRunsTheChoice) {
  TOkCancelDialog d;
  d.Services->SetVisible(true);
  TRootControl* root = d.Services->RootControl();
  TFrameEditText* edit = CreateFrameEditText(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{10, 10, 150, 34});
  edit->SetText(u"one two");
  edit->SetFocus();
  // Selects "one" and leaves " two" out, so that Select All has something to do.
  edit->SetSelection(0, 3);
  // The event is handed straight to the edit without passing through the window, so the point
  // inside the edit and the point on the screen are both filled in by hand.
  TRef<TMouseData> up = MakeRef<TMouseData>();
  up->Kind = kMouseUp;
  up->Button = kButtonRight;
  up->LocalPt = TPoint{5, 5};
  up->ScreenPt = TPoint{120, 120};
  edit->MouseEvent(up.Get());
  Pump();
  ASSERT_NE(MenuCover(root), nullptr);
  // The last row, Select All, is enabled while only a part is selected.
  test::SendKey(root, kKeyRecordDown, p::VK_END);
  test::SendKey(root, kKeyRecordChar, p::VK_RETURN);
  EXPECT_EQ(MenuCover(root), nullptr);
  EXPECT_TRUE(edit->Focused());
  // Caret and anchor may stand in either order, so the ends are taken by min and max: 0 and 7, the
  // length of "one two".
  EXPECT_EQ(std::min(edit->Caret(), edit->Anchor()), 0);
  EXPECT_EQ(std::max(edit->Caret(), edit->Anchor()), 7);
  Pump();
}

// The owner's window: every WM_ENABLE it gets, and the active window whenever kProbe arrives.
struct TOwnerProbe {
  static constexpr p::UINT kProbe = p::WM_USER + 77;
  static constexpr p::UINT kActivateOwner = p::WM_USER + 78;
  explicit TOwnerProbe(HWND window) : Window(window) {
    // The hook keeps a pointer to this object, so a probe must not be copied or moved. It answers
    // true for its own two messages and false for the rest, WM_ENABLE included, which it merely
    // notes.
    Hook = p::AddWindowHook(window, [this](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM, p::LRESULT&) {
      if (m == p::WM_ENABLE) Enables.push_back(wp != 0);
      if (m == kProbe) ActiveSeen.push_back(p::GetActiveWindow());
      // The user brings the owner to the front while the modal form runs.
      if (m == kActivateOwner) p::SetActiveWindow(w);
      return m == kProbe || m == kActivateOwner;
    });
  }
  // Has to run while the window still exists, so a probe is declared after the form it watches.
  ~TOwnerProbe() { p::RemoveWindowHook(Window, Hook); }
  HWND Window;
  uintptr_t Hook;
  std::vector<bool> Enables;
  std::vector<HWND> ActiveSeen;
};

TEST_F(VclForms, AModalFormDisablesItsOwnerAndEnablesItOnEveryExit) {
  struct Case {
    const char* Name;
    p::UINT Message;  // to the dialog; WM_QUIT posts a quit
    p::WPARAM Key;
    bool Result;
  };
  const Case cases[] = {
      {"OK", p::WM_KEYDOWN, p::VK_RETURN, true},
      {"Cancel", p::WM_KEYDOWN, p::VK_ESCAPE, false},
      {"closing the window", p::WM_CLOSE, 0, false},
      {"a quit message", p::WM_QUIT, 0, false},
  };
  for (const Case& c : cases) {
    TOkCancelDialog owner;
    owner.Services->SetVisible(true);
    // Makes the owner the active window before the run, which is what activation has to go back
    // to.
    p::SetActiveWindow(owner.Window());
    TOkCancelDialog dialog;
    dialog.Services->SetVisible(true);
    // Set up after the owner is shown, so the enabling recorded is that of the modal run.
    TOwnerProbe probe(owner.Window());
    const p::WNDPROC ownerProc = p::GetWindowProc(owner.Window());
    // The owner's messages wait for the run and are handled in this order. The activation has to
    // come before the probe, which then records which window ended up active.
    p::PostMessage(owner.Window(), TOwnerProbe::kActivateOwner, 0, 0);
    p::PostMessage(owner.Window(), TOwnerProbe::kProbe, 0, 0);
    p::PostMessage(owner.Window(), p::WM_SYSCOMMAND, p::SC_RESTORE, 0);
    if (c.Message == p::WM_QUIT) p::PostQuitMessage(0);
    else p::PostMessage(dialog.Window(), c.Message, c.Key, 1);
    EXPECT_EQ(dialog.Services->ShowModal(owner.Services.Get()), c.Result) << c.Name;
    // A quit message still in the queue would end a later message loop too early.
    if (c.Message == p::WM_QUIT) test::DropQuitMessages();
    // Exactly one disable followed by one enable, whichever way the run ended.
    EXPECT_EQ(probe.Enables, (std::vector<bool>{false, true})) << c.Name;
    EXPECT_TRUE(p::IsWindowEnabled(owner.Window())) << c.Name;
    EXPECT_TRUE(p::IsWindowEnabled(dialog.Window())) << c.Name << ": the form itself stays enabled";
    // Activating the owner brought the modal form to the front.
    EXPECT_EQ(probe.ActiveSeen, (std::vector<HWND>{dialog.Window()})) << c.Name;
    EXPECT_EQ(p::GetWindowProc(owner.Window()), ownerProc) << c.Name << ": the owner's procedure is back";
    EXPECT_EQ(p::GetActiveWindow(), owner.Window()) << c.Name << ": activation goes back";
    EXPECT_FALSE(owner.Services->GetState(kFormStateMinimized)) << c.Name;
  }
}

TEST_F(VclForms, TheMessageFontShrinksUntilItsCellFitsTheDialog) {
  struct Case {
    const char* Name;
    double Points;
    int32_t Dpi;
  };
  const Case cases[] = {
      {"small at 96", 8.0, 96},
      {"large at 96", 20.0, 96},
      {"large at 192", 24.0, 192},
  };
  const std::u16string family = p::PlatformSystemGuiFont().Name;
  ASSERT_FALSE(family.empty());
  for (const Case& c : cases) {
    // The height the font's cell may have: 25 pixels at 96 dpi, scaled, less 10. That is 25 - 10 =
    // 15 at 96 dpi and 50 - 10 = 40 at 192.
    const int32_t target = static_cast<int32_t>(std::lround(25.0 * c.Dpi / 96.0)) - 10;
    TFontParams font;
    // A colour unlikely to be a default, to show that fitting changes the font and leaves the
    // colour as it was.
    font.TextColor = TRgbColor{1, 2, 3};
    ASSERT_TRUE(FitMessageFont(p::TPlatformGuiFont{family, c.Points, 0}, c.Dpi, font)) << c.Name;
    EXPECT_EQ(font.Name, family) << c.Name;
    EXPECT_EQ(font.TextColor, (TRgbColor{1, 2, 3})) << c.Name << ": colours stay";
    TFontMetrics fitted;
    GetFontMetricsOf(font, fitted);
    EXPECT_LE(fitted.Height, target) << c.Name;
    const double pixels = font.Size * c.Dpi / 72.0;
    const double asked = p::PlatformPointsToPixels(c.Points, c.Dpi);
    // Half a pixel of tolerance keeps a size that was merely rounded from counting as shrunk.
    if (pixels + 0.5 < asked) {
      // Shrunk: one pixel more would not fit.
      TFontParams larger = font;
      // One pixel more, turned back into points: at 96 dpi a font of 12 pixels becomes 13 * 72 /
      // 96 = 9.75 points.
      larger.Size = static_cast<float>((std::lround(pixels) + 1) * 72.0 / c.Dpi);
      TFontMetrics bigger;
      GetFontMetricsOf(larger, bigger);
      EXPECT_GT(bigger.Height, target) << c.Name;
    }
  }
  // The large one did shrink, the small one did not.
  TFontParams large, small;
  // Both are fitted at 96 dpi, where the limit is 15 pixels. 20 points would be about 26.7 pixels
  // and cannot stay.
  FitMessageFont(p::TPlatformGuiFont{family, 20.0, 0}, 96, large);
  FitMessageFont(p::TPlatformGuiFont{family, 8.0, 0}, 96, small);
  EXPECT_LT(large.Size, 20.0f);
  // 8 points are 10.67 pixels, asked for as 11.
  EXPECT_NEAR(small.Size * 96.0f / 72.0f, 11.0f, 0.01f);
  TFontParams untouched;
  EXPECT_FALSE(FitMessageFont(p::TPlatformGuiFont{u"", 9.0, 0}, 96, untouched));
}

TEST_F(VclForms, TheScreenKnowsItsFormsAndTheActiveOne) {
  // Forms are counted from here on, so the test does not depend on the list being empty at the
  // start.
  const int32_t before = ScreenFormCount();
  TOkCancelDialog a;
  TOkCancelDialog b;
  ASSERT_EQ(ScreenFormCount(), before + 2);
  // New forms go to the end of the list, so the two dialogs take the places before and before + 1.
  EXPECT_EQ(ScreenForm(before), a.Services->GetForm());
  EXPECT_EQ(ScreenForm(before + 1), b.Services->GetForm());
  EXPECT_EQ(ScreenForm(-1), nullptr);
  a.Services->SetVisible(true);
  b.Services->SetVisible(true);
  p::SetActiveWindow(b.Window());
  EXPECT_EQ(GetActiveForm(), b.Services->GetForm());
  EXPECT_EQ(GetActiveFormHandle(), b.Window());
  p::SetActiveWindow(nullptr);
  EXPECT_EQ(GetActiveForm(), nullptr);
  EXPECT_EQ(GetActiveFormHandle(), nullptr);
  // Shutdown hides every form.
  app->Shutdown();
  EXPECT_FALSE(a.Services->GetState(kFormStateVisible));
  EXPECT_FALSE(b.Services->GetState(kFormStateVisible));
  // Letting the services go frees the form and takes it off the list without a round of messages.
  b.Services = nullptr;
  EXPECT_EQ(ScreenFormCount(), before + 1);
}

// Whose box it is: the window named when it is shown (a child stands for its top-level window),
// else the active window when it can own one, else the main form; none when nothing is shown.
TEST_F(VclForms, ABoxBelongsToTheNamedWindowElseTheActiveOneElseTheMainForm) {
  // Frees the three forms however the test ends, also when an assertion returns early. Main stays
  // null until the application creates it, hence the check in the destructor.
  struct TForms {
    TVclForm* Main = nullptr;
    TVclForm* Other = New<TVclForm>();
    TVclForm* Hint = New<TVclForm>();
    HWND Child = nullptr;
    ~TForms() {
      for (TVclForm* f : {Main, Other, Hint}) {
        if (!f) continue;
        f->CloseNow = true;
        f->Free();
      }
    }
  } forms;
  // The first form made through the application becomes its main form. The other two are made
  // directly and do not compete for that place.
  app->CreateForm(forms.Main);
  // As a hint's or a popup menu's window, made so.
  forms.Hint->WinController()->ExtraExStyle = p::WS_EX_NOACTIVATE;
  p::WNDCLASS wc;
  wc.ClassName = u"BoxOwnerChild";
  wc.WndProc = p::MakeWndProc(&p::DefWindowProc);
  p::RegisterClass(wc);
  forms.Child = p::CreateWindowEx(0, u"BoxOwnerChild", u"", p::WS_CHILD | p::WS_VISIBLE, 0, 0, 20, 20,
                                  forms.Other->Handle(), 0, nullptr);
  ASSERT_NE(forms.Child, nullptr);
  struct Case {
    const char* Name;
    bool MainShown, OtherShown, MainMinimized;
    HWND Named;     // of the box's caller
    HWND Active;    // the program's active window
    HWND Expected;  // the box's owner
  };
  // The handles create the windows of forms that are still hidden. The hint's extra style was set
  // before this, so its window is made with it.
  const HWND mainWindow = forms.Main->Handle(), otherWindow = forms.Other->Handle(), hint = forms.Hint->Handle();
  const Case cases[] = {
      {"the named window", true, true, false, otherWindow, mainWindow, otherWindow},
      {"a child stands for its top-level window", true, true, false, forms.Child, mainWindow, otherWindow},
      {"none named: the active window", true, true, false, nullptr, otherWindow, otherWindow},
      {"a hidden named window: the active one", true, false, false, otherWindow, mainWindow, mainWindow},
      {"a window that never activates: the main form", true, true, false, nullptr, hint, mainWindow},
      {"nothing active: the main form", true, true, false, nullptr, nullptr, mainWindow},
      {"a minimized main form owns nothing", true, false, true, nullptr, nullptr, nullptr},
      {"nothing shown: no owner", false, false, false, otherWindow, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Undoes the minimizing of an earlier case; the cases share the forms and set every state they
    // depend on.
    forms.Main->SetWindowState(kWindowNormal);
    forms.Main->SetVisible(c.MainShown);
    if (c.MainMinimized) p::ShowWindow(mainWindow, p::SW_SHOWMINIMIZED);
    forms.Other->SetVisible(c.OtherShown);
    forms.Hint->SetVisible(c.Active == hint);
    // Comes after the showing and hiding, so that those cannot change which window is active for
    // the check.
    p::SetActiveWindow(c.Active);
    EXPECT_EQ(BoxOwnerWindow(c.Named), c.Expected) << c.Name;
  }
  p::SetActiveWindow(nullptr);
  // The child belongs to Other's window and is destroyed before that form is freed.
  p::DestroyWindow(forms.Child);
}

// Closing the main form ends the application; closing another form does not. A plain form is
// freed when closed, and the application lets go of it.
TEST_F(VclForms, ClosingTheMainFormTerminatesTheApplication) {
  // Plain pointers: a form is freed once it has been closed and the messages have run, so a closed
  // form's pointer must not be followed.
  TVclForm* main = nullptr;
  TVclForm* other = nullptr;
  TVclForm* kept = nullptr;
  app->CreateForm(main);
  app->CreateForm(other);
  app->CreateForm(kept);
  const int32_t forms = ScreenFormCount();
  other->Show();
  // The form leaves the list when the messages below are processed, which is why the count is
  // checked after them.
  other->Close();
  app->ProcessMessages();
  EXPECT_FALSE(app->Terminated());
  EXPECT_EQ(ScreenFormCount(), forms - 1);
  EXPECT_EQ(app->MainForm(), main);
  main->Show();
  main->Close();
  app->ProcessMessages();
  EXPECT_TRUE(app->Terminated());
  EXPECT_EQ(app->MainForm(), nullptr);
  // With the other two gone, the form created last is at the end of the list and is still there
  // after the application has terminated.
  EXPECT_EQ(ScreenForm(ScreenFormCount() - 1), kept);
  // Quit messages from the termination are removed before the queue is processed again for the
  // last form.
  test::DropQuitMessages();
  kept->Close();
  app->ProcessMessages();
  EXPECT_EQ(ScreenFormCount(), forms - 3);
}

// A dialog shows with a control focused: the first of its content that Tab reaches, else its default
// button; typing goes there at once.
TEST_F(VclForms, ADialogOpensWithItsFirstControlOrDefaultButtonFocused) {
  enum TContent { kNone, kEdit, kDisabledEditThenCheck, kCancelDefault, kFocusedBefore };
  struct Case {
    const char* Name;
    TContent Content;
    const char* Focused;  // the control's name
    // An empty text is not the same as null: there is an edit, but the typed character must not
    // have reached it.
    const char16_t* Typed;  // what the edit holds after a typed "x" (null: no edit)
  };
  const Case cases[] = {
      {"only buttons: the default one", kNone, kOkButtonName, nullptr},
      {"the default is not the first button", kCancelDefault, kCancelButtonName, nullptr},
      {"an edit before the buttons", kEdit, "edit", u"x"},
      {"a disabled edit is passed over", kDisabledEditThenCheck, "check", u""},
      {"a control focused before showing keeps the focus", kFocusedBefore, kCancelButtonName, u""},
  };
  for (const Case& c : cases) {
    TOkCancelDialog d;
    TFrameButton* cancel = d.Dialog->ButtonsPanel()->GetButton(1);
    TFrameEdit* edit = nullptr;
    // The caption comes before the edit in the panel, so these cases also show that a label is
    // passed over when the first control is looked for.
    if (c.Content == kEdit || c.Content == kDisabledEditThenCheck || c.Content == kFocusedBefore) {
      TFrameCaption* label = CreateFrameCaption(d.Dialog->ClientPanel()->CreateChildFrame());
      label->SetCaption(u"Name:");
      edit = CreateFrameEdit(d.Dialog->ClientPanel()->CreateChildFrame(), nullptr);
      edit->Name = "edit";
      edit->SetBounds(TRect{10, 30, 200, 52});
      if (c.Content == kDisabledEditThenCheck) {
        edit->SetEnabled(false);
        TFrameCheckBox* check = _AllocFrameCheckBox(d.Dialog->ClientPanel()->CreateChildFrame(), nullptr);
        check->Name = "check";
        check->SetBounds(TRect{10, 60, 200, 80});
      }
    }
    if (c.Content == kCancelDefault) cancel->SetDefault(true);
    // Given before the dialog is shown. The panel holds an enabled edit as well, so keeping Cancel
    // focused shows that an earlier choice wins over the search.
    if (c.Content == kFocusedBefore) cancel->SetFocus();
    std::string focused;
    bool focusedHasFocus = false;
    constexpr p::UINT kLook = p::WM_APP + 9;
    p::WNDPROC previous;
    previous = p::SetWindowProc(d.Window(), p::MakeWndProc([&](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
      if (m != kLook) return p::CallWindowProc(previous, w, m, wp, lp);
      // The innermost named control of the focus chain (an edit focuses a part of its own).
      TFrameControl* deepest = static_cast<TVclForm*>(d.Services->GetForm())->RootControl();
      // Follows the focus down from the root and keeps the last name met. An edit's inner part
      // without a name therefore leaves "edit" in place, while the focus itself is asked of the
      // innermost control.
      while (deepest->FocusedChild()) {
        deepest = deepest->FocusedChild();
        if (!deepest->Name.empty()) focused = deepest->Name;
      }
      focusedHasFocus = deepest->Focused();
      // The character is queued ahead of the close, so it reaches the focused control before the
      // run ends.
      p::PostMessage(w, p::WM_CHAR, 'x', 1);
      p::PostMessage(w, p::WM_CLOSE, 0, 0);
      return 0;
    }));
    p::PostMessage(d.Window(), kLook, 0, 0);
    d.Services->ShowModal(nullptr);
    // As the replacement refers to locals that go before the dialog does, the form's own procedure
    // is put back first.
    p::SetWindowProc(d.Window(), previous);
    EXPECT_EQ(focused, c.Focused) << c.Name;
    EXPECT_TRUE(focusedHasFocus) << c.Name;
    if (c.Typed) {
      EXPECT_EQ(edit->GetText(), c.Typed) << c.Name;
    }
  }
}

}  // namespace
}  // namespace slm
