/*
 * Builds a small popup with a caption over a progress bar and keeps it current while its caller
 * goes on working. ShowProgressForm makes the host and hands the owner's rectangle to the form
 * before CreateContent, which sizes the window and places it once. SetProgress has the host paint
 * at once, so the caller need not return to a message loop between updates.
 */
#include "editor/timeline/forms/ProgressForm.h"

#include "document/options/SlmDialogHosts.h"
#include "editor/controls/forms/winFormShadow.h"
#include "editor/controls/progress/kvFrameSmallProgress.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"

namespace slm {
namespace {

// Design pixels.
constexpr int32_t kMargin = 12;
constexpr int32_t kContentWidth = 230;
constexpr int32_t kBarHeight = 15;
// The content's width with a margin on both sides: 12 + 230 + 12.
constexpr int32_t kFormWidth = 254;

constexpr uint32_t kShadowColour = 0xE4000000;

}  // namespace

void TProgressForm::Dispose() {
  // Cleared before the base's part, so that a later Layout or SetProgress finds null and leaves
  // the controls alone.
  mPanel = nullptr;
  mCaption = nullptr;
  mBar = nullptr;
  TFormComponent::Dispose();
}

void TProgressForm::CreateContent() {
  mPanel = CreateFramePanel(CreateChildFrame(), nullptr);
  mPanel->SetColor(0xFFFFFFFF);
  mCaption = CreateFrameCaption(mPanel->CreateChildFrame());
  mBar = CreateFrameSmallProgress(mPanel->CreateChildFrame());
  // The window only shows progress: clicks go through the bar to the form.
  mBar->MouseTransparent = true;
  Layout();
  if (TFormServices* services = Services()) {
    // The height follows from the caption's, so Layout has to run first: at scale 1 a caption 20
    // pixels high gives 12 + 20 + 12 + 15 + 12 = 71.
    TRect bar = mBar->BoundsRect();
    SetDialogClientSize(this, services, Scale(kFormWidth), bar.Bottom + Scale(kMargin));
    // Without windows of per-pixel alpha a shadow draws nothing: none is attached then.
    if (HWND window = ServicesWindowHandle(services); window && winformshadow::LayeredShadowsAvailable())
      winformshadow::TShadow::Create(window, kShadowColour, 10, 90.0, 10);
  }
  PlaceOnce();
}

void TProgressForm::Layout() {
  // The flag stops a resize raised by SetBounds from starting a second pass inside the first.
  if (!mBar || mLayingOut) return;
  mLayingOut = true;
  mPanel->SetBounds(TRect{0, 0, mWidth, mHeight});
  const int32_t margin = Scale(kMargin), width = Scale(kContentWidth);
  mCaption->SetBounds(TRect{margin, margin, margin + width, margin + mCaption->GetPreferredHeight(width)});
  const int32_t barTop = mCaption->BoundsRect().Bottom + margin;
  mBar->SetBounds(TRect{margin, barTop, margin + width, barTop + Scale(kBarHeight)});
  mLayingOut = false;
}

void TProgressForm::AfterResize() {
  Layout();
  TFormComponent::AfterResize();
}

void TProgressForm::PlaceOnce() {
  if (mPlaced || !Services()) return;
  // Set only once there are services to centre with, so a call made too early does not use up the
  // single placing.
  mPlaced = true;
  if (IsEmptyRect(mOwnerBounds)) Services()->CenterOnScreen();
  else Services()->CenterOn(mOwnerBounds);
}

void TProgressForm::SetProgress(const std::u16string& text, double percent) {
  if (mCaption) mCaption->SetCaption(text);
  if (mBar) mBar->SetPosition(static_cast<float>(percent));
  ++mUpdates;
  if (Services()) Services()->PaintPending();
}

TProgressForm* ShowProgressForm(TFormServices* owner, TRef<TFormServices>& host) {
  host = TRef<TFormServices>::Adopt(CreateHostForm(kHostPopup));
  if (!host || !host->RootControl()) {
    host.Reset();
    return nullptr;
  }
  auto* form = CreateFormComponent<TProgressForm>(host->RootControl(), true, false);
  if (owner) {
    TRect bounds;
    SafeGetBounds(owner, bounds);
    form->SetOwnerBounds(bounds);
  }
  form->CreateContent();
  host->SetVisible(true);
  return form;
}

}  // namespace slm
