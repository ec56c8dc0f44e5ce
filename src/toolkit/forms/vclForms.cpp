#include "toolkit/forms/vclForms.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/vclApplication.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/painters/winUxTheme.h"
#include "toolkit/popups/kvMenuPopup.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

// --- form ----------------------------------------------------------------------------------------

namespace {

std::vector<TVclForm*>& ScreenForms() {
  static std::vector<TVclForm*> forms;
  return forms;
}

}  // namespace

int32_t ScreenFormCount() { return static_cast<int32_t>(ScreenForms().size()); }

TVclForm* ScreenForm(int32_t index) {
  if (index < 0 || index >= ScreenFormCount()) return nullptr;
  return ScreenForms()[static_cast<size_t>(index)];
}

TVclForm::TVclForm() {
  ScreenForms().push_back(this);
  TFontParams font;
  RootControl()->GetFont(font);
  if (SetMessageFont(font)) SetFont(font);
}

void TVclForm::FireFormEvent(uint8_t kind) {
  TWinForm::FireFormEvent(kind);
  if (kind != kFormVisible || !Visible() || NoActivate || RootControl() == nullptr) return;
  if (RootControl()->FocusedChild() != nullptr) return;
  // The chain of active children only: the control takes the focus with the window.
  for (TFrameControl* c = InitialFocusControl(RootControl()); c != nullptr && c->Parent() != nullptr; c = c->Parent())
    c->Parent()->SetFocusedChild(c);
}

void TVclForm::Dispose() {
  std::erase(ScreenForms(), this);
  if (TVCLApplication* app = GetVCLApplication()) app->ForgetForm(this);
  TWinForm::Dispose();
}

void TVclForm::CloseQuery(uint8_t& answer) {
  if (mModal) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
    answer = kCloseHide;
    return;
  }
  TWinForm::CloseQuery(answer);
  if (TVCLApplication* app = GetVCLApplication())
    if (app->MainForm() == this) app->Terminate();
}

int32_t TVclForm::ShowModal() {
  SLM_ASSERT(!mModal, "Assertion failure");
  TRef<TVclForm> keep = TRef<TVclForm>::Share(this);
  ModalResult = mrNone;
  mModal = true;
  const TFocusState focus = SaveFocusState();
  TTaskWindowList disabled;
  // Enabled again before the form hides, so that the system has a window to activate.
  auto finish = [&] {
    mModal = false;
    EnableTaskWindows(disabled);
    SetVisible(false);
    RestoreFocusState(focus);
  };
  try {
    disabled = DisableTaskWindows(WinController()->HandleAllocated() ? Handle() : nullptr);
    Show();
    if (!NoActivate) p::SetActiveWindow(Handle());
    p::TMsg msg;
    while (ModalResult == mrNone && Visible()) {
      if (!p::GetMessage(msg, nullptr, 0, 0)) {
        // The outer loop must still see the quit.
        p::PostQuitMessage(static_cast<int>(msg.WParam));
        break;
      }
      p::TranslateMessage(msg);
      p::DispatchMessage(msg);
      // A run started by a handler keeps what that handler may still use.
      if (p::WindowProcDepth() == 0) FreeDeferredControls();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return ModalResult;
}

namespace {

// The form's window when it has one; never makes one.
HWND LiveWindowOf(TKvForm* form) {
  TFormController* controller = form != nullptr ? form->Controller() : nullptr;
  if (controller == nullptr) return nullptr;
  if (auto* win = dynamic_cast<TCustomWinFormController*>(controller))
    return win->HandleAllocated() ? win->Handle() : nullptr;
  return controller->Handle();
}

}  // namespace

int32_t TVclForm::ShowModalFor(TKvForm* owner) {
  const HWND ownerWindow = LiveWindowOf(owner);
  if (ownerWindow == nullptr || !p::IsWindow(ownerWindow)) return ShowModal();
  TRef<TKvForm> keepOwner = TRef<TKvForm>::Share(owner);
  mModalOwner = owner;
  TVclForm* self = this;
  const p::WNDPROC hook = p::MakeWndProc([self](HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
    return self->OwnerMessageHook(window, message, wParam, lParam);
  });
  mOwnerProc = p::SetWindowProc(ownerWindow, hook);
  p::SetModalFor(Handle(), ownerWindow);
  auto finish = [&] {
    // Only our own hook is taken out; a procedure installed over it meanwhile stays.
    if (mOwnerProc && p::GetWindowProc(ownerWindow) == hook) p::SetWindowProc(ownerWindow, mOwnerProc);
    mOwnerProc = nullptr;
    mModalOwner = nullptr;
    if (WinController()->HandleAllocated()) p::SetModalFor(Handle(), nullptr);
    // The owner takes over from its dialog, as the focus state noted before may name no window.
    if (p::IsWindow(ownerWindow) && p::IsWindowVisible(ownerWindow) && p::GetActiveWindow() != ownerWindow)
      p::SetActiveWindow(ownerWindow);
  };
  try {
    const int32_t result = ShowModal();
    finish();
    return result;
  } catch (...) {
    finish();
    throw;
  }
}

p::LRESULT TVclForm::OwnerMessageHook(HWND owner, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  const bool running = mModal && Visible() && WinController()->HandleAllocated();
  if (running && message == p::WM_ACTIVATE && (wParam & 0xFFFF) == p::WA_ACTIVE) {
    // The owner cannot take part while the modal form runs: the form comes to the front instead.
    p::SetActiveWindow(Handle());
    WinController()->InvalidateAll();
    return 0;
  }
  if (running && message == p::WM_SYSCOMMAND && (wParam & 0xFFF0) == p::SC_RESTORE) return 0;
  if (!mOwnerProc) return p::DefWindowProc(owner, message, wParam, lParam);
  return p::CallWindowProc(mOwnerProc, owner, message, wParam, lParam);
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

TFrameControl* InitialFocusControl(TRootControl* root) {
  const std::vector<TFrameControl*> order = root->NavigationOrder(root);
  for (TFrameControl* c : order)
    if (!dynamic_cast<TFrameButton*>(c)) return c;
  if (auto* buttons = root->FindTag<TButtonHandler>())
    if (buttons->DefaultButton != nullptr && std::find(order.begin(), order.end(), buttons->DefaultButton) != order.end())
      return buttons->DefaultButton;
  return order.empty() ? nullptr : order.front();
}

bool FitMessageFont(const p::TPlatformGuiFont& message, int32_t dpi, TFontParams& font) {
  if (message.Name.empty() || dpi <= 0) return false;
  const int32_t target = static_cast<int32_t>(std::lround(25.0 * dpi / 96.0)) - 10;
  int32_t height = -static_cast<int32_t>(std::lround(p::PlatformPointsToPixels(message.Points, dpi)));
  TFontParams fitted = font;
  fitted.Name = message.Name.substr(0, 31);
  fitted.Style = message.Style & (kFontBold | kFontItalic);
  if (height >= 0) return false;
  for (;;) {
    fitted.Size = static_cast<float>(-height) * 72.0f / static_cast<float>(dpi);
    TFontMetrics metrics;
    GetFontMetricsOf(fitted, metrics);
    // A height of 0 would ask for the default size: one pixel is the smallest tried.
    if (metrics.Height <= target || height == -1) break;
    ++height;
  }
  font = fitted;
  return true;
}

bool SetMessageFont(TFontParams& font) {
  int32_t horizontal = 96, vertical = 96;
  GetScreenDpi(horizontal, vertical);
  return FitMessageFont(p::PlatformSystemGuiFont(), vertical, font);
}

bool IsVistaThemed() { return UseThemes(); }

void HideApplicationTaskbarButton() {
  if (TVCLApplication* app = GetVCLApplication()) app->HideApplicationButton();
  SetStartupShowCommand(p::SW_HIDE);
}

// --- services ------------------------------------------------------------------------------------

TVclFormServices::TVclFormServices(TVclForm* form) : TKvFormServices(form, true) { SetRootControl(form->RootControl()); }

void TVclFormServices::Dispose() {
  SetRootControl(nullptr);
  if (mForm) Form()->CloseNow = true;
  TKvFormServices::Dispose();
}

bool TVclFormServices::DoShowModal(TFormServices* owner) {
  TKvForm* ownerForm = owner != nullptr ? dynamic_cast<TKvForm*>(owner->GetForm()) : nullptr;
  return Form()->ShowModalFor(ownerForm) == mrOk;
}

void TVclFormServices::CloseForm(bool ok) {
  if (Form()->InModalRun()) {
    Form()->ModalResult = ok ? mrOk : mrCancel;
    return;
  }
  mForm->SetVisible(false);
  mForm->Close();
}

void TVclFormServices::SetTaskbarProgress(int32_t kind, double fraction) {
  Form()->SetTaskbarProgress(static_cast<uint8_t>(kind), fraction);
}

void TVclFormServices::PaintPending() {
  if (mForm->Visible()) Form()->RequestPaint();
}

// --- services of a plain form ----------------------------------------------------------------------

TKvFormServices::TKvFormServices(TKvForm* form, bool adopt) : mForm(form) {
  SLM_ASSERT(form != nullptr, "Assertion failure");
  if (!adopt) mForm->AddRef();
}

void TKvFormServices::Dispose() {
  TKvForm* form = mForm;
  mForm = nullptr;
  slm::Free(form);
  TFormServices::Dispose();
}

bool TKvFormServices::GetState(int32_t kind) {
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) return mForm->Visible();
  return mForm->WindowState() == (kind == kFormStateMinimized ? kWindowMinimized : kWindowMaximized);
}

void TKvFormServices::SetState(int32_t kind, bool flag) {
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) mForm->SetVisible(flag);
  else if (kind == kFormStateMinimized) mForm->SetWindowState(kWindowMinimized);
  else mForm->SetWindowState(flag ? kWindowMaximized : kWindowNormal);
}

void TKvFormServices::GetCaption(std::u16string& caption) { caption = mForm->Caption(); }

void TKvFormServices::SetCaption(const std::u16string& caption) { mForm->SetCaption(caption); }

void TKvFormServices::GetBounds(TRect& rect) { rect = mForm ? mForm->Bounds() : TRect{}; }

void TKvFormServices::SetBounds(const TRect& rect) {
  TRect r = rect;
  r.Right = std::max(r.Right, r.Left + mMinSize.X);
  r.Bottom = std::max(r.Bottom, r.Top + mMinSize.Y);
  mForm->SetBounds(r);
}

bool TKvFormServices::PopupMenu(TMenuDesc* menu, bool takeOver) {
  if (!menu) return false;
  if (!takeOver) menu->AddRef();
  TRootControl* root = RootControl();
  if (!root) {
    slm::Free(menu);
    return false;
  }
  return PostMenuPopup(root, menu);
}

bool TKvFormServices::DoShowModal(TFormServices* owner) {
  (void)owner;
  return false;
}

void TKvFormServices::CloseForm(bool ok) {
  (void)ok;
  mForm->Close();
}

// --- host forms ----------------------------------------------------------------------------------

namespace {

THostFormFactory gPreviousFactory = nullptr;
IApplicationForms* gPreviousForms = nullptr;
bool gInstalled = false;

class TVclApplicationForms : public IApplicationForms {
 public:
  void ShowForm(TRefObject* form) override {
    if (auto* vcl = dynamic_cast<TVclForm*>(form)) vcl->Show();
  }
  void HideAllForms() override {
    for (int32_t i = 0; i < ScreenFormCount(); ++i) ScreenForm(i)->SetVisible(false);
  }
};

TVclApplicationForms gApplicationForms;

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
  gPreviousForms = SetApplicationForms(&gApplicationForms);
}

void FinalizeVclHostForms() {
  if (!gInstalled) return;
  gInstalled = false;
  SetHostFormFactory(gPreviousFactory);
  gPreviousFactory = nullptr;
  SetApplicationForms(gPreviousForms);
  gPreviousForms = nullptr;
}

}  // namespace slm
