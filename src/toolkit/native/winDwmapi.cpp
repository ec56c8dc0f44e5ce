/*
 * Answers the composition query with a fixed failure and a false flag.
 */
#include "toolkit/native/winDwmapi.h"

namespace slm {

HRESULT IsDwmCompositionEnabled(bool& enabled) {
  enabled = false;
  return E_NOTIMPL;
}

}  // namespace slm
