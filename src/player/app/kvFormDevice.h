// TKvFormDevice: the draw device of a player form. It follows the form: a cursor change lets the
// window choose its cursor again, a size change moves the device's area to the form's client area.
#pragma once
#include <cstdint>

#include "toolkit/native/kvDrawDevice.h"

namespace slm {

class TKvForm;

class TKvFormDevice : public TDrawDevice {
 public:
  // The device over the window of the form's controller; holds a reference to the form and
  // follows its events 5 (cursor) and 8 (size).
  explicit TKvFormDevice(TKvForm* form);
  // Leaves the form's events and gives the form back.
  void Dispose() override;

  // 5: the cursor is chosen again; 8: UpdateArea.
  void FormEvent(int32_t event);
  // The area := the form's client area at the screen position of its client origin (windowed).
  void UpdateArea();

  TKvForm* Form() const { return mForm; }

 protected:
  ~TKvFormDevice() override = default;

 private:
  void OnFormEvent(TObject* sender, int32_t eventId, void* param);

  TKvForm* mForm = nullptr;
};

}  // namespace slm
