#include "document/options/SlmDialogHosts.h"

#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

void SetDialogClientSize(TFrameControl* dialog, TFormServices* services, int32_t width, int32_t height) {
  if (dialog == nullptr || services == nullptr) return;
  dialog->SetSize(width, height);
  // The services measure the frame by the root, which takes the window's size only once the
  // window has handled it; the form itself knows what its frame adds.
  if (auto* form = dynamic_cast<TKvForm*>(services->GetForm())) form->SetClientSize(TPoint{width, height});
  else services->SetClientSize(width, height);
}

}  // namespace slm
