// TSpinForm: a borderless pop-up window holding a slider, dropped down by the thumbnail-size
// button. It never takes the activation, stays inside the work area of the monitor it opens on and
// tells OnVisibleChanging before it shows or hides. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "editor/controls/vcl/MySlider.h"
#include "editor/controls/vcl/vclControls.h"

namespace slm {

class TSpinForm;
using TVisibleChanging = std::function<void(TSpinForm* sender, bool visible)>;

class TSpinForm : public TCustomControl {
 public:
  // Hidden, button face, 120 x 28 scaled by the screen DPI over 96; the slider 0..1000 at 0.
  explicit TSpinForm(TCustomControl* owner);
  void Dispose() override;
  void CreateParams(TWndCreateParams& params) override;
  void GetWindowClass(WNDCLASS& windowClass) override;
  LRESULT WindowProc(TWndProcArgs& args) override;

  // Makes the window (a pop-up without parent) when there is none yet.
  void EnsureWindow();
  // x moves left by the width when aligned right; the window is kept inside the work area of the
  // monitor holding (x, y) (right and bottom edges first) and shown without activation.
  void Popup(int32_t x, int32_t y, bool alignRight);
  // Hides without activation.
  void Close();
  // Changes only non-zero values that differ.
  void SetSize(int32_t width, int32_t height);
  // The form, its panel or its slider.
  bool Contains(const TCustomControl* control) const;
  bool IsShowing() const;

  TMySlider* Slider() const { return mSlider; }
  TPanel* Panel() const { return mPanel; }
  TCustomControl* Owner() const { return mOwner; }
  TVisibleChanging OnVisibleChanging;

 protected:
  ~TSpinForm() override = default;
  std::u16string WindowClassName() const override { return u"SlmSpinForm"; }
  void Paint() override;
  void Resize() override;
  void KeyDown(uint16_t& key, TShiftState shift) override;

 private:
  void PlaceSlider();

  TCustomControl* mOwner;
  TPanel* mPanel = nullptr;
  TMySlider* mSlider = nullptr;
};

}  // namespace slm
