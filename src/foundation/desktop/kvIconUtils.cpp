/*
 * Routes the two icon requests through atomic function pointers that start at reporting defaults
 * and are never null, so a call needs neither a lock nor a check.
 */
#include "foundation/desktop/kvIconUtils.h"

#include <atomic>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr const char* kMissingUnit = "no module <sys>IconUtils in uses";

void DefaultGetIconLocation(const std::u16string&, std::u16string& location) {
  // Emptied before the report, so that an old value in the caller's string is not taken for an
  // answer.
  location.clear();
  SLM_REPORT_FAILURE(kMissingUnit);
}

TImage* DefaultLoadIconImage(const std::u16string&, int32_t, int32_t, int32_t) {
  SLM_REPORT_FAILURE(kMissingUnit);
  return nullptr;
}

std::atomic<TGetIconLocationProc> gGetIconLocation{&DefaultGetIconLocation};
std::atomic<TLoadIconImageProc> gLoadIconImage{&DefaultLoadIconImage};

}  // namespace

void GetIconLocation(const std::u16string& path, std::u16string& location) {
  gGetIconLocation.load(std::memory_order_acquire)(path, location);
}

TImage* LoadIconImageHook(const std::u16string& location, int32_t index, int32_t width, int32_t height) {
  return gLoadIconImage.load(std::memory_order_acquire)(location, index, width, height);
}

// The exchange does not wait for calls under way: another thread may still be inside the previous
// hook, which must therefore stay callable.
TGetIconLocationProc SetGetIconLocationHook(TGetIconLocationProc hook) {
  return gGetIconLocation.exchange(hook ? hook : &DefaultGetIconLocation, std::memory_order_acq_rel);
}

TLoadIconImageProc SetLoadIconImageHook(TLoadIconImageProc hook) {
  return gLoadIconImage.exchange(hook ? hook : &DefaultLoadIconImage, std::memory_order_acq_rel);
}

}  // namespace slm
