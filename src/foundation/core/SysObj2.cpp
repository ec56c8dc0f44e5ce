#include "foundation/core/SysObj2.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
constexpr uint8_t kCreated = 1;
constexpr uint8_t kConstructed = 2;
constexpr uint8_t kDisposed = 4;
}  // namespace

// Construction in C++ always completes before anyone holds the object, so the object counts as
// constructed from its first reference on; a duplicate release is then always caught.
TRefObject::TRefObject() : mRefCount(1), mFlags(kCreated | kConstructed) {}

TRefObject::~TRefObject() = default;

void TRefObject::Dispose() { mFlags |= kDisposed; }

std::string TRefObject::ClassName() const { return ClassNameOf(typeid(*this)); }

void TRefObject::AfterConstruction() {
  if (RefCount() > 0) mFlags |= kConstructed;
  else SLM_FAIL("No Inherited Create call at " + ClassName());
}

int32_t TRefObject::AddRef() { return mRefCount.fetch_add(1, std::memory_order_acq_rel) + 1; }

void TRefObject::Free() { FreeChecked(true); }

void TRefObject::FreeInDestructor() noexcept {
  try {
    FreeChecked(false);
  } catch (...) {
    // FreeChecked(false) reports instead of raising; nothing else may leave a destructor.
  }
}

void TRefObject::FreeChecked(bool raise) {
  auto fail = [raise](const std::string& message) {
    if (raise) SLM_FAIL(message);
    SLM_REPORT_FAILURE(message);
  };
  int32_t count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count > 0) return;
  if (count < 0 && (mFlags & kConstructed)) return fail("Dupliacte free or _release at " + ClassName());
  bool failed = false;
  try {
    Dispose();
  } catch (...) {
    failed = true;
  }
  // After a report the memory is kept: the object may be half disposed.
  if (failed) return fail("Unhandled Exception at \"" + ClassName() + "\" Disposing");
  if (!(mFlags & kCreated)) return fail("Error: inherited " + ClassName() + ".Create not called!");
  if (!(mFlags & kDisposed)) return fail("Error: inherited " + ClassName() + ".Dispose not called!");
  // Only an exact zero returns the memory.
  if (mRefCount.load(std::memory_order_acquire) == 0) delete this;
}

int32_t TRefObject::Release() {
  int32_t count = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (count == 0) {
    mRefCount.fetch_add(1, std::memory_order_acq_rel);
    Free();
  }
  return count;
}

HRESULT TRefObject::QueryInterface(const TGUID&, void** out) {
  if (out) *out = nullptr;
  return E_NOINTERFACE;
}

}  // namespace slm
