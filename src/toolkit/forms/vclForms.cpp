/*
 * Runs the program's own windows, from the list of screen forms through modal loops to closing,
 * and offers them to the toolkit as host forms. A modal call goes from DoShowModal through
 * ShowModalFor and ShowModalForWindow, which hook the owner, to the message loop in ShowModal;
 * CloseForm and CloseQuery end that loop by setting ModalResult. Form and services point at each
 * other and the services hold the form's reference, so whichever goes first must clear the other's
 * pointer. FinalizeVclHostForms puts back the hooks that InstallVclHostForms replaced.
 */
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
  // A function-local static is built on first use, so the list exists however early a form is
  // made. The entries are plain pointers without a reference; Dispose takes the form out.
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
  // The services are told first, since they would otherwise go on using a form that is going away;
  // ForgetForm also clears mServices.
  if (TVclFormServices* services = mServices) services->ForgetForm();
  std::erase(ScreenForms(), this);
  if (TVCLApplication* app = GetVCLApplication()) app->ForgetForm(this);
  TWinForm::Dispose();
}

void TVclForm::CloseQuery(uint8_t& answer) {
  // Services that refuse keep the form open, modal or not, and the main form check at the end is
  // not reached. CloseNow skips the question once the form's release is under way.
  if (mServices && !CloseNow && mServices->OnCloseQuery && !mServices->OnCloseQuery(mServices)) {
    answer = kCloseKeep;
    return;
  }
  if (mModal) {
    // A result set by a handler before the close stays; without one the close counts as Cancel,
    // which ends the loop in ShowModal and makes it return 2.
    if (ModalResult == mrNone) ModalResult = mrCancel;
    answer = kCloseHide;
    return;
  }
  TWinForm::CloseQuery(answer);
  if (answer == kCloseFree && mServices && !CloseNow) {
    answer = kCloseHide;
    if (!mServices->HideOnClose) {
      // The services' reference is given back once the current message is over (code may still
      // run in the form); hidden till then.
      mServices->ForgetForm();
      CloseNow = true;
      DeferRelease(this);
    }
  }
  if (TVCLApplication* app = GetVCLApplication())
    if (app->MainForm() == this) app->Terminate();
}

int32_t TVclForm::ShowModal() {
  SLM_ASSERT(!mModal, "Assertion failure");
  // Handlers run inside the loop may drop the last outside reference; this one keeps the form
  // alive until the result has been read.
  TRef<TVclForm> keep = TRef<TVclForm>::Share(this);
  ModalResult = mrNone;
  mModal = true;
  // Noted before the other windows are disabled and the form is shown, as both can move the focus.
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
    // The press whose click opened the form may still hold the mouse for its window: the mouse
    // belongs to the modal form now.
    if (p::GetCapture() != nullptr) p::ReleaseCapture();
    disabled = DisableTaskWindows(WinController()->HandleAllocated() ? Handle() : nullptr);
    Show();
    if (!NoActivate) p::SetActiveWindow(Handle());
    p::TMsg msg;
    // The loop ends on a result, on hiding or on a quit; in the last two cases the result may
    // still be mrNone, which DoShowModal reports as false.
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
  // HandleAllocated is asked before Handle, so that looking for an owner does not create a window
  // as a side effect.
  if (auto* win = dynamic_cast<TCustomWinFormController*>(controller))
    return win->HandleAllocated() ? win->Handle() : nullptr;
  return controller->Handle();
}

}  // namespace

int32_t TVclForm::ShowModalFor(TKvForm* owner) {
  const HWND ownerWindow = LiveWindowOf(owner);
  if (ownerWindow == nullptr || !p::IsWindow(ownerWindow)) return ShowModal();
  // The owner stays referenced during the run, because messages handled meanwhile could free it
  // while mModalOwner still names it.
  TRef<TKvForm> keepOwner = TRef<TKvForm>::Share(owner);
  mModalOwner = owner;
  try {
    const int32_t result = ShowModalForWindow(ownerWindow);
    mModalOwner = nullptr;
    return result;
  } catch (...) {
    mModalOwner = nullptr;
    throw;
  }
}

int32_t TVclForm::ShowModalForWindow(HWND ownerWindow) {
  // The form's own window is turned away too: it would become its own owner and have its own
  // procedure hooked. The plain run takes over.
  if (ownerWindow == nullptr || !p::IsWindow(ownerWindow) || ownerWindow == Handle()) return ShowModal();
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
  // ShowModal clears mModal before it hides the form, so an activation of the owner during the
  // winding down passes through to its own procedure.
  const bool running = mModal && Visible() && WinController()->HandleAllocated();
  if (running && message == p::WM_ACTIVATE && (wParam & 0xFFFF) == p::WA_ACTIVE) {
    // The owner cannot take part while the modal form runs: the form comes to the front instead.
    p::SetActiveWindow(Handle());
    WinController()->InvalidateAll();
    return 0;
  }
  // The system uses the four lowest bits of the command itself: 0xF122 masked with 0xFFF0 is
  // 0xF120, SC_RESTORE.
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
  // Content wins over buttons wherever it stands: with the order OK, Cancel, edit field, the edit
  // field is returned.
  for (TFrameControl* c : order)
    if (!dynamic_cast<TFrameButton*>(c)) return c;
  if (auto* buttons = root->FindTag<TButtonHandler>())
    if (buttons->DefaultButton != nullptr && std::find(order.begin(), order.end(), buttons->DefaultButton) != order.end())
      return buttons->DefaultButton;
  return order.empty() ? nullptr : order.front();
}

bool FitMessageFont(const p::TPlatformGuiFont& message, int32_t dpi, TFontParams& font) {
  if (message.Name.empty() || dpi <= 0) return false;
  // At 96 DPI the limit is 25 - 10 = 15 pixels; at 144 DPI 37.5 rounds to 38, which leaves 28.
  const int32_t target = static_cast<int32_t>(std::lround(25.0 * dpi / 96.0)) - 10;
  int32_t height = -static_cast<int32_t>(std::lround(p::PlatformPointsToPixels(message.Points, dpi)));
  TFontParams fitted = font;
  // A Windows face name has room for 32 characters with the closing null, hence at most 31 are
  // kept.
  fitted.Name = message.Name.substr(0, 31);
  fitted.Style = message.Style & (kFontBold | kFontItalic);
  if (height >= 0) return false;
  for (;;) {
    // Pixels go back to points: 12 pixels at 96 DPI are 12 * 72 / 96 = 9 points, and the next
    // smaller try, 11 pixels, is 8.25.
    fitted.Size = static_cast<float>(-height) * 72.0f / static_cast<float>(dpi);
    TFontMetrics metrics;
    GetFontMetricsOf(fitted, metrics);
    // A height of 0 would ask for the default size: one pixel is the smallest tried.
    if (metrics.Height <= target || height == -1) break;
    // Counting up shrinks the font, since the height is negative: -14 becomes -13.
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

namespace {

// A window a box can stand above: shown, top-level, and one that takes the focus (not a popup
// menu, a hint or a drag image).
bool CanOwnBox(HWND window) {
  // A minimized window is refused because Windows hides the windows it owns along with it, and the
  // box would not be seen.
  if (window == nullptr || !p::IsWindow(window) || !p::IsWindowVisible(window) || p::IsIconic(window)) return false;
  const auto exStyle = static_cast<uint32_t>(p::GetWindowLongPtr(window, p::GWL_EXSTYLE));
  return (exStyle & p::WS_EX_NOACTIVATE) == 0;
}

HWND TopLevelOf(HWND window) {
  const HWND root = window != nullptr ? p::GetAncestor(window, p::GA_ROOT) : nullptr;
  return root != nullptr ? root : window;
}

}  // namespace

HWND BoxOwnerWindow(HWND named) {
  if (const HWND top = TopLevelOf(named); CanOwnBox(top)) return top;
  if (const HWND active = TopLevelOf(p::GetActiveWindow()); CanOwnBox(active)) return active;
  if (TVCLApplication* app = GetVCLApplication())
    if (const HWND main = LiveWindowOf(dynamic_cast<TKvForm*>(app->MainForm())); CanOwnBox(main)) return main;
  return nullptr;
}

TVclForm* ScreenFormOfWindow(HWND window) {
  // Forms without a window yield null from LiveWindowOf, so a null argument would match the first
  // of them.
  if (window == nullptr) return nullptr;
  for (TVclForm* form : ScreenForms())
    if (LiveWindowOf(form) == window) return form;
  return nullptr;
}

bool ShowBoxModal(TFormServices* box, TFormServices* owner) {
  if (!box) return false;
  // Declared out here so that services made for the run outlive ShowModal; they hold their own
  // reference to the form and release it on return.
  TRef<TFormServices> made;
  if (!CanOwnBox(TopLevelOf(ServicesWindowHandle(owner)))) {
    owner = nullptr;
    // The rule's window, when it is one of the screen's forms (the program's own windows are).
    if (TVclForm* form = ScreenFormOfWindow(BoxOwnerWindow(nullptr)); form != nullptr && form != box->GetForm()) {
      if (form->Services() != nullptr) owner = form->Services();
      else owner = (made = MakeRef<TKvFormServices>(form)).Get();
    }
  }
  return box->ShowModal(owner);
}

bool IsVistaThemed() { return UseThemes(); }

void HideApplicationTaskbarButton() {
  if (TVCLApplication* app = GetVCLApplication()) app->HideApplicationButton();
  SetStartupShowCommand(p::SW_HIDE);
}

// --- services ------------------------------------------------------------------------------------

TVclFormServices::TVclFormServices(TVclForm* form) : TKvFormServices(form, true) {
  SetRootControl(form->RootControl());
  // The back pointer lets the form consult OnCloseQuery and HideOnClose when it closes. The base
  // got adopt as true, so the reference made with the form now belongs to the services.
  form->mServices = this;
}

void TVclFormServices::Dispose() {
  SetRootControl(nullptr);
  if (mForm) {
    // The form loses its pointer before the base class frees it, so its Dispose does not call back
    // into ForgetForm.
    Form()->mServices = nullptr;
    Form()->CloseNow = true;
  }
  TKvFormServices::Dispose();
}

// Drops the pointer without releasing the reference: CloseQuery passes that reference to
// DeferRelease, and when the form's own Dispose calls, the form is already going.
void TVclFormServices::ForgetForm() {
  if (!mForm) return;
  Form()->mServices = nullptr;
  mForm = nullptr;
  SetRootControl(nullptr);
}

bool TVclFormServices::DoShowModal(TFormServices* owner) {
  if (!mForm) return false;
  TKvForm* ownerForm = owner != nullptr ? dynamic_cast<TKvForm*>(owner->GetForm()) : nullptr;
  return Form()->ShowModalFor(ownerForm) == mrOk;
}

void TVclFormServices::CloseForm(bool ok) {
  if (!mForm) return;
  if (Form()->InModalRun()) {
    // The modal loop sees the result after the current message and hides the form itself; this way
    // does not pass through CloseQuery.
    Form()->ModalResult = ok ? mrOk : mrCancel;
    return;
  }
  mForm->SetVisible(false);
  mForm->Close();
}

void TVclFormServices::SetTaskbarProgress(int32_t kind, double fraction) {
  if (!mForm) return;
  uint8_t state = 0;
  switch (kind) {
    case kProgressNormal: state = 2; break;
    case kProgressError: state = 4; break;
    case kProgressPaused: state = 8; break;
    default: break;
  }
  Form()->SetTaskbarProgress(state, fraction);
}

void TVclFormServices::PaintPending() {
  if (mForm && mForm->Visible()) Form()->RequestPaint();
}

void TVclFormServices::SetPointerPosition(bool show, const TPoint& screen) {
  const HWND window = mForm ? LiveWindowOf(mForm) : nullptr;
  if (!window) return;
  TPoint client{p::kNoCompositionPoint, p::kNoCompositionPoint};
  if (show) {
    // The root control fills the client area.
    TPoint origin;
    RootControl()->ClientToScreen(0, 0, origin);
    // Screen point (250, 130) with the root's origin at (200, 100) gives (50, 30) in the client
    // area.
    client = TPoint{screen.X - origin.X, screen.Y - origin.Y};
  }
  p::SetCompositionPoint(window, client);
}

HWND GetServicesWindowHandle(TFormServices* services) {
  return services ? LiveWindowOf(dynamic_cast<TKvForm*>(services->GetForm())) : nullptr;
}

// --- services of a plain form ----------------------------------------------------------------------

TKvFormServices::TKvFormServices(TKvForm* form, bool adopt) : mForm(form) {
  SLM_ASSERT(form != nullptr, "Assertion failure");
  // A caller that passes adopt gives its own reference away; otherwise one is added. Dispose
  // releases one in both cases.
  if (!adopt) mForm->AddRef();
}

void TKvFormServices::Dispose() {
  TKvForm* form = mForm;
  // Cleared before the release, so a call arriving while the form is torn down finds no form.
  mForm = nullptr;
  slm::Free(form);
  TFormServices::Dispose();
}

bool TKvFormServices::GetState(int32_t kind) {
  if (!mForm) return false;
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) return mForm->Visible();
  // The window may be maximized before the form layer heard of it.
  if (kind == kFormStateMaximized)
    if (const HWND window = LiveWindowOf(mForm))
      return (static_cast<uint32_t>(p::GetWindowLongPtr(window, p::GWL_STYLE)) & p::WS_MAXIMIZE) != 0;
  return mForm->WindowState() == (kind == kFormStateMinimized ? kWindowMinimized : kWindowMaximized);
}

void TKvFormServices::SetState(int32_t kind, bool flag) {
  if (!mForm) return;
  SLM_ASSERT(kind >= kFormStateVisible && kind <= kFormStateMaximized, "Assertion failure");
  if (kind == kFormStateVisible) mForm->SetVisible(flag);
  else if (kind == kFormStateMinimized) mForm->SetWindowState(kWindowMinimized);
  else mForm->SetWindowState(flag ? kWindowMaximized : kWindowNormal);
}

void TKvFormServices::GetCaption(std::u16string& caption) { caption = mForm ? mForm->Caption() : std::u16string(); }

void TKvFormServices::SetCaption(const std::u16string& caption) {
  if (mForm) mForm->SetCaption(caption);
}

void TKvFormServices::GetBounds(TRect& rect) { rect = mForm ? mForm->Bounds() : TRect{}; }

void TKvFormServices::GetNormalBounds(TRect& rect) {
  p::WINDOWPLACEMENT placement;
  // The current bounds of a maximized or minimized window are not the ones to restore; the
  // placement keeps those. Without a form LiveWindowOf gives null and GetBounds an empty
  // rectangle.
  const HWND window = LiveWindowOf(mForm);
  if (window && p::GetWindowPlacement(window, placement)) rect = placement.NormalPosition;
  else GetBounds(rect);
}

void TKvFormServices::SetBounds(const TRect& rect) {
  if (!mForm) return;
  TRect r = rect;
  // The top-left corner stays and the far edges move: with a minimum of 300 by 200, (100, 100,
  // 250, 400) becomes (100, 100, 400, 400).
  r.Right = std::max(r.Right, r.Left + mMinSize.X);
  r.Bottom = std::max(r.Bottom, r.Top + mMinSize.Y);
  mForm->SetBounds(r);
}

bool TKvFormServices::PopupMenu(TMenuDesc* menu, bool takeOver) {
  if (!menu) return false;
  // From here the method holds one reference in either case, the caller's or its own; it is freed
  // when there is no root and handed on with the menu otherwise.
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
  if (mForm) mForm->Close();
}

// --- host forms ----------------------------------------------------------------------------------

namespace {

THostFormFactory gPreviousFactory = nullptr;
TServicesWindowHandleHook gPreviousWindowHandle = nullptr;
IApplicationForms* gPreviousForms = nullptr;
bool gInstalled = false;

class TVclApplicationForms : public IApplicationForms {
 public:
  void ShowForm(TRefObject* form) override {
    if (auto* vcl = dynamic_cast<TVclForm*>(form)) vcl->Show();
  }
  void HideAllForms() override {
    // The count is read again on each pass because hiding a form can run handlers that take forms
    // off the list.
    for (int32_t i = 0; i < ScreenFormCount(); ++i) ScreenForm(i)->SetVisible(false);
  }
};

TVclApplicationForms gApplicationForms;

// Border kinds of the form layer.
// The form layer's border kinds that stand for the host kinds' borders: no frame; a sizeable
// frame; a fixed frame (without maximize); a fixed dialog frame (without minimize and maximize).
constexpr uint8_t kBorderNone = 0;
constexpr uint8_t kBorderSizeable = 1;
constexpr uint8_t kBorderSingle = 5;
constexpr uint8_t kBorderDialog = 6;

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
    case kHostPopup:
      form->SetBorderStyle(kBorderNone);
      form->SetStayOnTop(true);
      break;
    default:
      form->SetBorderStyle(kBorderSizeable);
      break;
  }
  form->SetShowInTaskbar(kind == kHostSizeable || kind == kHostSingle);
  // The services exist before the creator runs because it receives them; if it throws, made
  // releases them and with them the form.
  TRef<TVclFormServices> made = MakeRef<TVclFormServices>(form);
  TObject* result = creator ? creator(form->RootControl(), made.Get()) : nullptr;
  services = made.Detach();
  return result;
}

}  // namespace

void InstallVclHostForms() {
  // A second installation would save this layer's own hooks as the previous ones, and
  // FinalizeVclHostForms could then not bring back the earlier ones.
  if (gInstalled) return;
  gInstalled = true;
  gPreviousFactory = SetHostFormFactory(&VclHostFormFactory);
  gPreviousWindowHandle = SetServicesWindowHandleHook(&GetServicesWindowHandle);
  gPreviousForms = SetApplicationForms(&gApplicationForms);
}

void FinalizeVclHostForms() {
  if (!gInstalled) return;
  gInstalled = false;
  SetHostFormFactory(gPreviousFactory);
  gPreviousFactory = nullptr;
  SetServicesWindowHandleHook(gPreviousWindowHandle);
  gPreviousWindowHandle = nullptr;
  SetApplicationForms(gPreviousForms);
  gPreviousForms = nullptr;
}

}  // namespace slm
