/*
 * Ties a draw device to a player form through the form's event list. The constructor takes a
 * reference and subscribes; events then refresh the cursor or recompute the bounds, until Dispose
 * undoes both steps.
 */
#include "player/app/kvFormDevice.h"

#include <utility>
#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/core/kxExceptions.h"
#include "toolkit/forms/kvForms.h"

namespace slm {

namespace {
// The form's change events the device follows: cursor (kind 4) and size (kind 7), each kind + 1.
const std::vector<int32_t> kFollowedEvents{kFormCursor + 1, kFormSize + 1};
}  // namespace

// The base is built before the assertion runs, hence the null test in the initializer.
TKvFormDevice::TKvFormDevice(TKvForm* form) : TDrawDevice(form ? form->Controller()->Handle() : nullptr), mForm(form) {
  SLM_ASSERT(form != nullptr, "Assertion failure");
  mForm->AddRef();
  mForm->Events()->AddHandlers(kFollowedEvents, EventMethod<&TKvFormDevice::OnFormEvent>(this));
}

// Unsubscribing comes first, while the form is still held. The pointer is cleared before Free, so
// a late event or second Dispose finds null.
void TKvFormDevice::Dispose() {
  if (mForm) {
    if (mForm->Events()) mForm->Events()->RemoveHandlers(kFollowedEvents, EventMethod<&TKvFormDevice::OnFormEvent>(this));
    std::exchange(mForm, nullptr)->Free();
  }
  TDrawDevice::Dispose();
}

void TKvFormDevice::OnFormEvent(TObject*, int32_t eventId, void*) { FormEvent(eventId); }

void TKvFormDevice::FormEvent(int32_t event) {
  if (!mForm) return;
  if (event == kFormCursor + 1) RefreshCursor(Window());
  else if (event == kFormSize + 1) UpdateArea();
}

void TKvFormDevice::UpdateArea() {
  if (!mForm) return;
  TRect client;
  mForm->GetClientRect(client);
  TPoint origin;
  mForm->ClientToScreen(TPoint{0, 0}, origin);
  SetBounds(client, origin, false);
}

}  // namespace slm
