/*
 * Supplies the base behaviour of singly owned objects and the start-up call for DPI awareness.
 * FreeObj runs the virtual Dispose, deletes the object whether or not that raised, and only then
 * passes an exception on.
 */
#include "toolkit/system/SysObj.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
TSetProcessDpiAware gSetProcessDpiAware = nullptr;
}  // namespace

HRESULT TObj::QueryInterface(const TGUID&, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

std::string TObj::ClassName() const {
  const char* raw = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  // When demangling fails, the raw type name stands in.
  std::string name = status == 0 && demangled ? demangled.get() : raw;
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

void FreeObj(TObj* object) {
  if (object == nullptr) return;
  std::exception_ptr failure;
  try {
    object->Dispose();
  } catch (...) {  // reported with the class's name, then handed on
    failure = std::current_exception();
    // ClassName reads the dynamic type, so the report has to come before the delete.
    ReportAssertFailed("Unhandled Exception at \"" + object->ClassName() + "\" Disposing", "SysObj", __LINE__);
  }
  delete object;
  if (failure) std::rethrow_exception(failure);
}

void InitDpiAwareness(TSystemEntryLookup lookup) {
  // A null lookup stores null, so DpiAwarenessEntry then answers null and nothing is called.
  gSetProcessDpiAware = lookup ? lookup("SetProcessDPIAware") : nullptr;
  if (gSetProcessDpiAware) gSetProcessDpiAware();
}

TSetProcessDpiAware DpiAwarenessEntry() { return gSetProcessDpiAware; }

}  // namespace slm
