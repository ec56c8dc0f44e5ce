// TImageSizeButton: an alpha button that drops down a slider for a size (the file pane's
// thumbnail size). The drop-down is made on first use and freed whenever it closes.
#pragma once
#include <cstdint>

#include "editor/controls/vcl/MyAlphaButton.h"
#include "editor/controls/vcl/SpinForm.h"

namespace slm {

class TImageSizeButton : public TMyAlphaButton {
 public:
  TImageSizeButton();
  void Dispose() override;

  int32_t Position() const { return mPosition; }
  // Stores it and moves an open slider.
  void SetPosition(int32_t position);
  void SetRange(int32_t minimum, int32_t maximum);
  int32_t MinPosition() const { return mMin; }
  int32_t MaxPosition() const { return mMax; }
  // The cancel-mode notice of another control: closes the drop-down unless it came from the
  // button or the drop-down itself.
  void CancelMode(const TCustomControl* from);
  // The open drop-down; nil while closed.
  TSpinForm* DropDown() const { return mDropDown; }

  TNotifyEvent OnChange;
  // While set, opening and closing leave IsDown alone.
  bool UpdateLock = false;

 protected:
  ~TImageSizeButton() override = default;
  std::u16string WindowClassName() const override { return u"SlmImageSizeButton"; }
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DoExit() override;

 private:
  void CloseDropDown();
  void Store(int32_t position);

  int32_t mPosition = 0;
  int32_t mMin = 0;
  int32_t mMax = 1000;
  TSpinForm* mDropDown = nullptr;
};

}  // namespace slm
