// The run-time binding of the visual-styles library. There is no such library on this platform
// and none is ever opened by name: LoadUxTheme counts its user and answers false, every entry point
// stays nil, and the visual-styles painters therefore draw classically. The count and the entry
// points are guarded by one lock.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"

namespace slm {

using HTHEME = void*;

// The entry points the painters call; nil while no library is bound.
struct TUxThemeApi {
  HTHEME (*OpenThemeData)(HWND window, const char16_t* classList) = nullptr;
  int32_t (*CloseThemeData)(HTHEME theme) = nullptr;
  int32_t (*DrawThemeBackground)(HTHEME theme, void* dc, int32_t part, int32_t state, const TRect* rect,
                                 const TRect* clip) = nullptr;
  int32_t (*GetThemeBackgroundContentRect)(HTHEME theme, void* dc, int32_t part, int32_t state, const TRect* bounds,
                                           TRect* content) = nullptr;
  int32_t (*GetThemePartSize)(HTHEME theme, void* dc, int32_t part, int32_t state, const TRect* rect, int32_t kind,
                              TPoint* size) = nullptr;
  int32_t (*GetThemeMetric)(HTHEME theme, void* dc, int32_t part, int32_t state, int32_t property,
                            int32_t* value) = nullptr;
  int32_t (*IsThemePartDefined)(HTHEME theme, int32_t part, int32_t state) = nullptr;
  int32_t (*IsThemeActive)() = nullptr;
  int32_t (*IsAppThemed)() = nullptr;
};

// Counts one user (also when loading fails); true when the library is bound. Never here.
bool LoadUxTheme();
// Counts one user less (never below 0); the last one unbinds the library.
void UnloadUxTheme();
// The library is bound and reports the application themed and the theme active.
bool UseThemes();
// The bound entry points (all nil here).
const TUxThemeApi& UxTheme();
int32_t UxThemeUsers();

}  // namespace slm
