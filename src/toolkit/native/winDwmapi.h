// The desktop-composition query of the renderer. No library is loaded by name here, so the query
// answers as it does where the library is missing.
#pragma once
#include "platform/base/WinTypes.h"

namespace slm {

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// E_NOTIMPL, enabled false.
HRESULT IsDwmCompositionEnabled(bool& enabled);

}  // namespace slm
