/*
 * Settles how a hosted window closes and keeps the links between form and handler consistent. A
 * close goes through CloseAnswer, where the handler may change the proposed answer, and then
 * CarryOut, which acts on it; the end of the application's run takes this path too. The two hold
 * plain pointers to one another, so a Dispose marks its object as destroying and clears its own
 * pointer before freeing the partner.
 */
#include "toolkit/forms/kvFrameForms.h"

#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

namespace {
// The hooks start out on these functions rather than on null, so a call before the native layer
// has filled them gets a plain refusal.
TFrameForm* NoFrameForm(TFormStyle*) { return nullptr; }
bool NoAlpha(TFrameForm*, uint8_t) { return false; }
bool NoImage(TFrameForm*, TImage*) { return false; }
bool NoProgress(TFrameForm*, int32_t&, double) { return false; }
}  // namespace

TCreateFrameFormHook CreateFrameFormHook = &NoFrameForm;
TFrameFormAlphaHook FrameFormAlphaHook = &NoAlpha;
TFrameFormImageHook FrameFormImageHook = &NoImage;
TFrameFormProgressHook FrameFormProgressHook = &NoProgress;

// --- frame form ----------------------------------------------------------------------------------

TFrameForm::TFrameForm(TRootControl* root) : mRoot(root) {
  SLM_ASSERT(root != nullptr, "TFrameForm.Create: no root control");
  if (TApplication* app = GetApplication()) {
    app->AddHandler(0, EventMethod<&TFrameForm::AppRunEnded>(this));
    mRegistered = true;
  }
}

void TFrameForm::Dispose() {
  if (mRegistered)
    if (TApplication* app = GetApplication()) app->RemoveHandler(0, EventMethod<&TFrameForm::AppRunEnded>(this));
  mRegistered = false;
  mDestroying = true;
  TFormHandler* handler = mHandler;
  mHandler = nullptr;
  // The handler's Dispose calls SetHandler and then tests Destroying; with mDestroying set above,
  // it does not free this form a second time.
  if (handler && !handler->Destroying()) handler->Free();
  mRoot = nullptr;
  TEventHandler::Dispose();
}

void TFrameForm::HandleEvent(TObject* sender, int32_t code, void* param) { TEventHandler::HandleEvent(sender, code, param); }

void TFrameForm::AppRunEnded(TObject*, int32_t, void*) { CarryOut(CloseAnswer()); }

void TFrameForm::SetHandler(TFormHandler* handler) { mHandler = handler; }

bool TFrameForm::PaintTo(TDirectBitmap*, int32_t, int32_t) { return false; }

uint8_t TFrameForm::CloseAnswer() {
  // A hidden form answers hide, so the end of the run leaves it in place instead of freeing it,
  // and its handler is not asked.
  if (!IsVisible()) return kCloseHide;
  uint8_t answer = kCloseFree;
  if (mHandler) mHandler->CloseQuery(answer);
  return answer;
}

void TFrameForm::CarryOut(uint8_t answer) {
  switch (answer) {
    case kCloseKeep: break;
    case kCloseHide: SetVisible(false); break;
    case kCloseFree: Free(); break;
    case kCloseMinimize:
      if (GetWindowState() != 1) SetWindowState(1);
      break;
    default: SLM_FAIL("TFrameForm: close answer out of range");
  }
}

// --- handler -------------------------------------------------------------------------------------

TFormHandler::TFormHandler(TFrameForm* form) { TFormHandler::SetFrameForm(form); }

void TFormHandler::Dispose() {
  mDestroying = true;
  TFrameForm* form = mFrameForm;
  if (form) {
    form->SetHandler(nullptr);
    mFrameForm = nullptr;
    mContent = nullptr;
    if (!form->Destroying()) form->Free();
  }
  TEventHandler::Dispose();
}

void TFormHandler::SetFrameForm(TFrameForm* form) {
  // The old form lets go first, so it cannot ask a handler that has moved on; passing the same
  // form again unlinks and relinks it.
  if (mFrameForm) mFrameForm->SetHandler(nullptr);
  mContent = nullptr;
  mFrameForm = form;
  if (form) {
    mContent = form->RootControl();
    form->SetHandler(this);
  }
}

void TFormHandler::Show() {
  if (mFrameForm) mFrameForm->SetVisible(true);
}

void TFormHandler::Hide() {
  if (mFrameForm) mFrameForm->SetVisible(false);
}

TDrawFrame* TFormHandler::NewContentFrame() { return mContent ? mContent->CreateChildFrame() : nullptr; }

void SetFrameFormSize(TFrameForm* form, int32_t width, int32_t height) {
  TRect r;
  form->GetBounds(r);
  form->SetBounds(TRect{r.Left, r.Top, r.Left + width, r.Top + height});
}

void SetFrameFormPos(TFrameForm* form, int32_t x, int32_t y) {
  TRect r;
  form->GetBounds(r);
  // Bounds of (100, 50, 400, 250) moved to (10, 20) become (10, 20, 310, 220).
  form->SetBounds(TRect{x, y, x + (r.Right - r.Left), y + (r.Bottom - r.Top)});
}

}  // namespace slm
