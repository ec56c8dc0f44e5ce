// Modal dialogs in a real X session: the hook that stands for the modal run shows the dialog's
// host form first, waits until it is on the screen and takes its picture.
#pragma once

#include "foundation/app/vclApplication.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm::test {

// Shows the form, waits for the host's first present and returns a shot of the form's bounds,
// which it fills in (empty pixels when no shot came).
inline Picture ShowAndShoot(TFormServices* services, platform::TSdlWindowHost* host, TRect& bounds) {
  services->SetVisible(true);
  WaitOnRealClock([&] {
    GetVCLApplication()->ProcessMessages();
    platform::WaitMessage(0);
    return host->Presents() > 0;
  });
  services->GetBounds(bounds);
  Picture shot;
  WaitOnRealClock([&] {
    GetVCLApplication()->ProcessMessages();
    return !(shot = ScreenPicture(bounds)).Pixels.empty();
  });
  return shot;
}

}  // namespace slm::test
