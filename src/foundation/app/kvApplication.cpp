#include "foundation/app/kvApplication.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "foundation/app/kvMonitors.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
// Publication of the application and the count of its holds change together under this lock.
std::mutex gLock;
std::condition_variable gHoldsLetGo;
std::atomic<TApplication*> gApplication{nullptr};
std::atomic<uint64_t> gNextSerial{1};
}  // namespace

TApplication* GetApplication() { return gApplication.load(std::memory_order_acquire); }

TApplicationHold HoldApplication() {
  std::lock_guard<std::mutex> lock(gLock);
  TApplication* app = gApplication.load(std::memory_order_acquire);
  if (app) ++app->mHolds;
  return TApplicationHold(app);
}

TApplicationHold::~TApplicationHold() {
  if (!mApp) return;
  std::lock_guard<std::mutex> lock(gLock);
  // Notified under the lock: the application may be freed as soon as the waiter sees none left.
  if (--mApp->mHolds == 0) gHoldsLetGo.notify_all();
}

TApplication::TApplication()
    : TPostEventList(TEventList::kMaxBuckets, 1), mSerial(gNextSerial.fetch_add(1, std::memory_order_relaxed)) {
  TApplication* none = nullptr;
  bool published;
  {
    std::lock_guard<std::mutex> lock(gLock);
    published = gApplication.compare_exchange_strong(none, this, std::memory_order_acq_rel);
  }
  if (!published) SLM_FAIL("Assertion failure");
}

TApplication::~TApplication() {
  // A descendant's constructor that fails leaves no dangling application behind.
  Withdraw();
  GiveBackObject(mOwnedObject);
}

void TApplication::Withdraw() {
  std::unique_lock<std::mutex> lock(gLock);
  TApplication* self = this;
  gApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  gHoldsLetGo.wait(lock, [this] { return mHolds == 0; });
}

void TApplication::SetOwnedObject(TObject* object) {
  if (object == mOwnedObject) return;
  GiveBackObject(std::exchange(mOwnedObject, object));
}

void TApplication::Dispose() {
  Withdraw();
  GiveBackObject(std::exchange(mOwnedObject, nullptr));
  TPostEventList::Dispose();
}

}  // namespace slm
