// Whether the windowing system presents a window in touch (tablet) or mouse interaction mode.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"

namespace slm {

constexpr int32_t kInteractionMouse = 0;
constexpr int32_t kInteractionTouch = 1;

// Writes 0 (mouse) or 1 (touch) to mode when the system answers one of them; otherwise mode keeps
// the caller's preset. Always returns S_OK.
HRESULT GetUserInteractionMode(HWND window, int32_t& mode);
int32_t TestFunc(int32_t value);

// The exported names, byte for byte, as callers bind them.
inline constexpr char kGetUserInteractionModeExport[] = "?GetUserInteractionMode@@YGJPAUHWND__@@AAH@Z";
inline constexpr char kTestFuncExport[] = "?TestFunc@@YGHH@Z";

}  // namespace slm
