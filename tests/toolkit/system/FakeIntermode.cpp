// A stand-in of the Intermode library for the tablet-mode monitor's tests. What its query answers
// comes from SLM_FAKE_INTERMODE: "touch", "mouse", "other" (2), "negative" (touch written, then a
// failure status) or "raise" (an exception out of the export).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/base/WinTypes.h"

extern "C" {

__attribute__((visibility("default"))) int32_t _GetUserInteractionMode__YGJPAUHWND____AAH_Z(slm::HWND, int32_t* mode) {
  const char* how = std::getenv("SLM_FAKE_INTERMODE");
  if (how == nullptr) return 0;
  if (std::strcmp(how, "raise") == 0) throw std::runtime_error("no class name");
  if (std::strcmp(how, "touch") == 0) *mode = 1;
  if (std::strcmp(how, "mouse") == 0) *mode = 0;
  if (std::strcmp(how, "other") == 0) *mode = 2;
  if (std::strcmp(how, "negative") == 0) {
    *mode = 1;
    return static_cast<int32_t>(0x80004005u);
  }
  return 0;
}

}  // extern "C"
