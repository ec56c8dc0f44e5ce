/*
 * Ties a button to a popup slider and keeps the chosen position in the button, so it outlasts the
 * popup. A mouse press creates or closes the popup, the slider's callbacks feed Store, and Store
 * raises OnChange. Loss of focus, a cancel notice and disposal all end in CloseDropDown.
 */
#include "editor/controls/vcl/ImageSizeButton.h"

#include <cmath>

#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

TImageSizeButton::TImageSizeButton() { SetIsAcceptFocus(true); }

void TImageSizeButton::Dispose() {
  // Goes first because the popup's callbacks capture this button.
  CloseDropDown();
  TMyAlphaButton::Dispose();
}

void TImageSizeButton::SetPosition(int32_t position) {
  mPosition = position;
  if (mDropDown) mDropDown->Slider()->SetPosition(position);
}

void TImageSizeButton::SetRange(int32_t minimum, int32_t maximum) {
  mMin = minimum;
  mMax = maximum;
  if (mDropDown) mDropDown->Slider()->SetRange(mMin, mMax, mPosition);
}

void TImageSizeButton::Store(int32_t position) {
  mPosition = position;
  if (OnChange) OnChange(this);
}

void TImageSizeButton::CloseDropDown() {
  if (!mDropDown) return;
  TSpinForm* dropDown = mDropDown;
  // Cleared before closing, so that a nested call reached while the popup closes finds null and
  // returns.
  mDropDown = nullptr;
  dropDown->Close();
  dropDown->Free();
}

void TImageSizeButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TMyAlphaButton::MouseDown(button, shift, x, y);
  if (mDropDown && mDropDown->IsShowing()) {
    CloseDropDown();
    return;
  }
  // A popup that exists but is hidden is reused: only its size, range and place are set again.
  if (!mDropDown) {
    mDropDown = New<TSpinForm>(this);
    // Both slider events go to Store, so OnChange can fire during a drag as well as at its end.
    mDropDown->Slider()->OnPosChanging = [this](int32_t position, bool&) { Store(position); };
    mDropDown->Slider()->OnPosChange = [this](int32_t position) { Store(position); };
    mDropDown->OnVisibleChanging = [this](TSpinForm*, bool visible) {
      if (!UpdateLock) SetIsDown(visible);
    };
  }
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  // The base size is 180 x 26 at 96 DPI; 144 DPI gives 270 x 39.
  mDropDown->SetSize(static_cast<int32_t>(std::lround(180 * dpiX / 96.0)),
                     static_cast<int32_t>(std::lround(26 * dpiY / 96.0)));
  mDropDown->EnsureWindow();
  mDropDown->Slider()->SetRange(mMin, mMax, mPosition);
  // The button's bottom-left corner, in client coordinates until the conversion below.
  TPoint corner{0, Height()};
  p::ClientToScreen(Handle(), corner);
  mDropDown->Popup(corner.X, corner.Y, false);
}

void TImageSizeButton::DoExit() {
  TMyAlphaButton::DoExit();
  CloseDropDown();
}

void TImageSizeButton::CancelMode(const TCustomControl* from) {
  if (from == this || (mDropDown && mDropDown->Contains(from))) return;
  CloseDropDown();
}

}  // namespace slm
