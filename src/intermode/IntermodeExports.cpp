// The two exports of the Intermode library. They are linked under stand-in names of the same
// length and renamed after linking to the exact decorated names callers bind ("@" cannot appear
// in a name the linker sees).
#include <cstdint>

#include "intermode/Intermode.h"

extern "C" {

__attribute__((visibility("default"))) int32_t _GetUserInteractionMode__YGJPAUHWND____AAH_Z(slm::HWND window,
                                                                                          int32_t* mode) {
  if (mode == nullptr) return slm::E_INVALIDARG;
  return slm::GetUserInteractionMode(window, *mode);
}

__attribute__((visibility("default"))) int32_t _TestFunc__YGHH_Z(int32_t value) { return slm::TestFunc(value); }

}  // extern "C"
