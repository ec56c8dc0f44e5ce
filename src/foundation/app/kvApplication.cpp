#include "foundation/app/kvApplication.h"

#include <atomic>
#include <utility>

#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
std::atomic<TApplication*> gApplication{nullptr};
}  // namespace

TApplication* GetApplication() { return gApplication.load(std::memory_order_acquire); }

TApplication::TApplication() : TPostEventList(TEventList::kMaxBuckets, 1) {
  TApplication* none = nullptr;
  if (!gApplication.compare_exchange_strong(none, this, std::memory_order_acq_rel))
    SLM_FAIL("Assertion failure");
}

TApplication::~TApplication() {
  // A descendant's constructor that fails leaves no dangling application behind.
  TApplication* self = this;
  gApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  GiveBackObject(mOwnedObject);
}

void TApplication::SetOwnedObject(TObject* object) {
  if (object == mOwnedObject) return;
  GiveBackObject(std::exchange(mOwnedObject, object));
}

void TApplication::Dispose() {
  GiveBackObject(std::exchange(mOwnedObject, nullptr));
  TApplication* self = this;
  gApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  TPostEventList::Dispose();
}

}  // namespace slm
