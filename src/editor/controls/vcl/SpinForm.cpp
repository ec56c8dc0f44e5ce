/*
 * Hosts a slider inside a panel in a parentless pop-up whose window is created on first use. Popup
 * fits the position to the monitor's work area, announces the change, then shows the window
 * without activating it; Close announces and hides it again. Size changes flow through Resize to
 * PlaceSlider, which keeps the slider centred.
 */
#include "editor/controls/vcl/SpinForm.h"

#include <algorithm>
#include <cmath>

#include "toolkit/forms/kvFormServices.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

namespace p = platform;

namespace {

// Windows saves the screen image covered by such a window and restores it on hiding, sparing the
// windows below a repaint.
constexpr uint32_t kSaveBitsClassStyle = 0x0800;  // CS_SAVEBITS

// Rounds to the nearest pixel: at 120 DPI, 8 becomes 10 and 28 becomes 35.
int32_t ScaledByDpi(int32_t value) {
  int32_t dpiX = 96, dpiY = 96;
  GetScreenDpi(dpiX, dpiY);
  return dpiX == 96 ? value : static_cast<int32_t>(std::lround(value * dpiX / 96.0));
}

}  // namespace

TSpinForm::TSpinForm(TCustomControl* owner) : mOwner(owner) {
  SetVisible(false);
  SetColor(clBtnFace);
  mPanel = New<TPanel>();
  mPanel->ParentBackground = false;
  mPanel->SetParentColor(true);
  mPanel->SetAlign(TAlign::alClient);
  AddChild(mPanel);
  mSlider = New<TMySlider>();
  mSlider->Buffered = true;
  mSlider->SetParentColor(true);
  mSlider->SetRange(0, 1000, 0);
  mSlider->SetSliderWidth(ScaledByDpi(8));
  mPanel->AddChild(mSlider);
  SetBounds(0, 0, ScaledByDpi(120), ScaledByDpi(28));
}

void TSpinForm::Dispose() {
  if (mSlider) mSlider->Free();
  if (mPanel) mPanel->Free();
  // Cleared before the base Dispose, so a Resize during teardown finds no slider to place.
  mSlider = nullptr;
  mPanel = nullptr;
  TCustomControl::Dispose();
}

void TSpinForm::CreateParams(TWndCreateParams& params) {
  TCustomControl::CreateParams(params);
  // WS_CHILD must go, as Windows does not allow it together with WS_POPUP.
  params.Style = (params.Style & ~uint32_t(p::WS_CHILD)) | p::WS_POPUP | p::WS_CLIPCHILDREN;
  // A press on the slider must leave the button focused and the owner active: the window never
  // takes the activation, whoever answers the press.
  params.ExStyle |= p::WS_EX_TOOLWINDOW | p::WS_EX_NOACTIVATE;
}

void TSpinForm::GetWindowClass(WNDCLASS& windowClass) {
  TCustomControl::GetWindowClass(windowClass);
  windowClass.Style |= kSaveBitsClassStyle;
}

void TSpinForm::EnsureWindow() {
  if (Handle()) return;
  // A pop-up of its own: made under the owner it would become the owner's child here.
  Create(nullptr);
  // Parents first: the panel's window goes into the form's, the slider's into the panel's.
  mPanel->CreateIn(this);
  mSlider->CreateIn(mPanel);
  PlaceSlider();
}

bool TSpinForm::IsShowing() const { return Handle() && p::IsWindowVisible(Handle()); }

void TSpinForm::Popup(int32_t x, int32_t y, bool alignRight) {
  EnsureWindow();
  if (alignRight) x -= Width();
  const TRect area = WorkAreaOf(TRect{x, y, x + 1, y + 1});
  // Left and top are checked last, so they win when the form is larger than the area. With a right
  // edge of 1920 and width 120, x = 1900 becomes 1800.
  if (x + Width() > area.Right) x = area.Right - Width();
  if (y + Height() > area.Bottom) y = area.Bottom - Height();
  if (x < area.Left) x = area.Left;
  if (y < area.Top) y = area.Top;
  // The position is already settled here; a size changed by the handler is used below but not
  // fitted again.
  if (OnVisibleChanging) OnVisibleChanging(this, true);
  TCustomControl::SetBounds(x, y, Width(), Height());
  TCustomControl::SetVisible(true);
  p::SetWindowPos(Handle(), nullptr, x, y, Width(), Height(), p::SWP_SHOWWINDOW | p::SWP_NOACTIVATE);
}

void TSpinForm::Close() {
  if (!IsShowing()) return;
  if (OnVisibleChanging) OnVisibleChanging(this, false);
  TCustomControl::SetVisible(false);
}

void TSpinForm::SetSize(int32_t width, int32_t height) {
  const int32_t w = width != 0 ? width : Width();
  const int32_t h = height != 0 ? height : Height();
  if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
}

bool TSpinForm::Contains(const TCustomControl* control) const {
  // The null test matters after Dispose, when the panel and slider pointers are null too.
  return control && (control == this || control == mPanel || control == mSlider);
}

void TSpinForm::PlaceSlider() {
  if (!mSlider) return;
  const int32_t clientHeight = Height(), clientWidth = Width();
  // Makes the side gaps equal the space above the track: height 28 and line height 6 give 11, so a
  // form 120 wide gets a slider of 98.
  const int32_t m = (clientHeight - mSlider->LineHeight()) / 2;
  mSlider->SetBounds(m, 5, std::max(clientWidth - 2 * m, 0), std::max(clientHeight - 10, 0));
}

void TSpinForm::Resize() {
  TCustomControl::Resize();
  PlaceSlider();
}

void TSpinForm::Paint() { Canvas().FillRect(ClientRect(), Color()); }

void TSpinForm::KeyDown(uint16_t& key, TShiftState shift) {
  if (key == p::VK_ESCAPE) Close();
  TCustomControl::KeyDown(key, shift);
}

LRESULT TSpinForm::WindowProc(TWndProcArgs& args) {
  // The press itself is still delivered, so the slider can be dragged while another window stays
  // active.
  if (args.Msg == p::WM_MOUSEACTIVATE) return p::MA_NOACTIVATE;
  return TCustomControl::WindowProc(args);
}

}  // namespace slm
