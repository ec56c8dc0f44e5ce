/*
 * Turns a left press that nobody has captured into a click, after the inherited mouse handling has
 * run.
 */
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

TCreateFrameDrawDeviceHook CreateFrameDrawDeviceHook = nullptr;

void TFrameDrawDevice::MouseEvent(TMouseData* mouse) {
  TFrameControl::MouseEvent(mouse);
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) Click();
}

}  // namespace slm
