#include "toolkit/forms/vclForms.h"

#include <algorithm>

#include "foundation/app/vclApplication.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/painters/winUxTheme.h"

namespace slm {

namespace p = platform;

// --- form ----------------------------------------------------------------------------------------

void TVclForm::CloseQuery(uint8_t& answer) {
  if (mModal) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
    answer = kCloseHide;
    return;
  }
  TWinForm::CloseQuery(answer);
}

int32_t TVclForm::ShowModal() {
  SLM_ASSERT(!mModal, "Assertion failure");
  TRef<TVclForm> keep = TRef<TVclForm>::Share(this);
  ModalResult = mrNone;
  mModal = true;
  try {
    Show();
    p::TMsg msg;
    while (ModalResult == mrNone && Visible()) {
      if (!p::GetMessage(msg, nullptr, 0, 0)) {
        // The outer loop must still see the quit.
        p::PostQuitMessage(static_cast<int>(msg.WParam));
        break;
      }
      p::TranslateMessage(msg);
      p::DispatchMessage(msg);
      FreeDeferredControls();
    }
  } catch (...) {
    mModal = false;
    SetVisible(false);
    throw;
  }
  mModal = false;
  SetVisible(false);
  return ModalResult;
}

int32_t TVclForm::ShowModalFor(TVclForm* owner) {
  if (!owner || !owner->WinController()->HandleAllocated()) return ShowModal();
  mModalOwner = owner;
  try {
    const int32_t result = ShowModal();
    mModalOwner = nullptr;
    return result;
  } catch (...) {
    mModalOwner = nullptr;
    throw;
  }
}

void TVclForm::SetTaskbarProgress(uint8_t state, double fraction) {
  mProgressState = state;
  mProgressFraction = fraction;
  WinController()->SetTaskbarProgress(state, fraction);
}

void TVclForm::SetShowInTaskbar(bool show) {
  if (show == mShowInTaskbar) return;
  mShowInTaskbar = show;
  SetUnowned(show);
}

bool IsVistaThemed() { return UseThemes(); }

void HideApplicationTaskbarButton() {
  if (TVCLApplication* app = GetVCLApplication()) app->HideApplicationButton();
  SetStartupShowCommand(p::SW_HIDE);
}

// --- services ------------------------------------------------------------------------------------

TVclFormServices::TVclFormServices(TVclForm* form) : mForm(form) { SetRootControl(form->RootControl()); }

void TVclFormServices::Dispose() {
  SetRootControl(nullptr);
  TVclForm* form = mForm;
  mForm = nullptr;
  if (form) {
    form->CloseNow = true;
    form->Free();
  }
  TFormServices::Dispose();
}

bool TVclFormServices::GetState(int32_t kind) {
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) return mForm->Visible();
  return mForm->WindowState() == (kind == kFormStateMinimized ? kWindowMinimized : kWindowMaximized);
}

void TVclFormServices::SetState(int32_t kind, bool flag) {
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) mForm->SetVisible(flag);
  else if (kind == kFormStateMinimized) mForm->SetWindowState(kWindowMinimized);
  else mForm->SetWindowState(flag ? kWindowMaximized : kWindowNormal);
}

void TVclFormServices::GetCaption(std::u16string& caption) { caption = mForm->Caption(); }

void TVclFormServices::SetCaption(const std::u16string& caption) { mForm->SetCaption(caption); }

void TVclFormServices::GetBounds(TRect& rect) { rect = mForm ? mForm->Bounds() : TRect{}; }

void TVclFormServices::SetBounds(const TRect& rect) {
  TRect r = rect;
  r.Right = std::max(r.Right, r.Left + mMinSize.X);
  r.Bottom = std::max(r.Bottom, r.Top + mMinSize.Y);
  mForm->SetBounds(r);
}

void TVclFormServices::SetMinSize(const TPoint& size) { mMinSize = size; }

bool TVclFormServices::PopupMenu(TMenuDesc* menu, bool takeOver) {
  if (takeOver) slm::Free(menu);
  return false;
}

bool TVclFormServices::DoShowModal(TFormServices* owner) {
  auto* ownerServices = dynamic_cast<TVclFormServices*>(owner);
  return mForm->ShowModalFor(ownerServices ? ownerServices->Form() : nullptr) == mrOk;
}

void TVclFormServices::CloseForm(bool ok) {
  if (mForm->InModalRun()) {
    mForm->ModalResult = ok ? mrOk : mrCancel;
    return;
  }
  mForm->SetVisible(false);
  mForm->Close();
}

void TVclFormServices::SetTaskbarProgress(int32_t kind, double fraction) {
  mForm->SetTaskbarProgress(static_cast<uint8_t>(kind), fraction);
}

void TVclFormServices::PaintPending() {
  if (mForm->Visible()) mForm->RequestPaint();
}

// --- host forms ----------------------------------------------------------------------------------

namespace {

THostFormFactory gPreviousFactory = nullptr;
bool gInstalled = false;

// Border kinds of the form layer.
constexpr uint8_t kBorderNone = 0;
constexpr uint8_t kBorderSingle = 1;
constexpr uint8_t kBorderSizeable = 2;
constexpr uint8_t kBorderDialog = 3;

TObject* VclHostFormFactory(TFormServices*& services, int32_t kind, const THostFormCreator& creator) {
  auto* form = New<TVclForm>();
  switch (kind) {
    case kHostSizeable:
    case kHostSizeableOwned:
      form->SetBorderStyle(kBorderSizeable);
      break;
    case kHostSingle:
      form->SetBorderStyle(kBorderSingle);
      form->SetBorderIcons(kIconSystemMenu);
      break;
    case kHostDialog:
      form->SetBorderStyle(kBorderDialog);
      break;
    case kHostSizeableNoIcons:
      form->SetBorderStyle(kBorderSizeable);
      form->SetBorderIcons(kIconSystemMenu);
      break;
    default:
      form->SetBorderStyle(kBorderNone);
      form->SetStayOnTop(true);
      break;
  }
  form->SetShowInTaskbar(kind == kHostSizeable || kind == kHostSingle);
  TRef<TVclFormServices> made = MakeRef<TVclFormServices>(form);
  TObject* result = creator ? creator(form->RootControl(), made.Get()) : nullptr;
  services = made.Detach();
  return result;
}

}  // namespace

void InstallVclHostForms() {
  if (gInstalled) return;
  gInstalled = true;
  gPreviousFactory = SetHostFormFactory(&VclHostFormFactory);
}

void FinalizeVclHostForms() {
  if (!gInstalled) return;
  gInstalled = false;
  SetHostFormFactory(gPreviousFactory);
  gPreviousFactory = nullptr;
}

}  // namespace slm
