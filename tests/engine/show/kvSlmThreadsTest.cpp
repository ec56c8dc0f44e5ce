#include "engine/show/kvSlmThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "foundation/core/kxSysUtils.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

// Counts its steps, takes its events inside Step and records them in order.
class TCountingThread : public TSlmThread {
 public:
  std::atomic<int> Steps{0};
  std::atomic<int> StartedCalls{0};
  std::atomic<bool> ThrowInStep{false};
  std::mutex Lock;
  std::vector<int> Handled;

  void Started() override { ++StartedCalls; }
  void Step() override {
    EventList()->ProcessEvents();
    if (ThrowInStep) throw std::runtime_error("step failed");
    ++Steps;
    std::this_thread::yield();
  }
  void HandleEvent(TThreadEventList*, int32_t id, bool&, TObject*) override {
    if (id == 99) throw std::runtime_error("handler failed");
    std::lock_guard<std::mutex> lock(Lock);
    Handled.push_back(id);
  }

 protected:
  ~TCountingThread() override = default;
};

class TCounted : public TRefObject {
 public:
  explicit TCounted(std::atomic<int>* freed) : mFreed(freed) {}
  void Dispose() override {
    ++*mFreed;
    TRefObject::Dispose();
  }

 private:
  std::atomic<int>* mFreed;
};

bool WaitFor(const std::function<bool()>& done) {
  for (uint32_t start = GetTickMs(); !done();) {
    if (GetTickMs() - start > test::kHangMs) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ShowThreads, StopOnAThreadThatNeverRanReturnsAtOnce) {
  TRef<TCountingThread> thread = MakeRef<TCountingThread>();
  EXPECT_FALSE(thread->Running());
  thread->Stop();
  EXPECT_EQ(thread->StartedCalls, 0);
}

TEST(ShowThreads, EventsRunInsideTheThreadsOwnStepInArrivalOrder) {
  TRef<TCountingThread> thread = MakeRef<TCountingThread>();
  ASSERT_TRUE(thread->Run());
  EXPECT_TRUE(thread->Running());
  // A failing handler is swallowed; the events after it still run. A send returns once handled.
  for (int id : {5, 99, 6}) thread->EventList()->Post(id, nullptr);
  thread->EventList()->Send(7, nullptr);
  {
    std::lock_guard<std::mutex> lock(thread->Lock);
    EXPECT_EQ(thread->Handled, (std::vector<int>{5, 6, 7}));
  }
  thread->Stop();
  EXPECT_FALSE(thread->Running());
  EXPECT_EQ(thread->StartedCalls, 1);

  // A closed queue refuses posts and frees their data; a send returns at once.
  std::atomic<int> freed{0};
  thread->EventList()->Post(8, New<TCounted>(&freed));
  EXPECT_EQ(freed, 1);
  thread->EventList()->Send(9, nullptr);
}

TEST(ShowThreads, AFailedStepEndsTheThreadAndRunningReadsFalse) {
  TRef<TCountingThread> thread = MakeRef<TCountingThread>();
  ASSERT_TRUE(thread->Run());
  ASSERT_TRUE(WaitFor([&] { return thread->Steps > 0; }));
  thread->ThrowInStep = true;
  EXPECT_TRUE(WaitFor([&] { return !thread->Running(); }));
  thread->Stop();
}

}  // namespace
}  // namespace slm
