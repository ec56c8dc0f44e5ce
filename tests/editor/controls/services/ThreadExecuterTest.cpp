#include "editor/controls/services/ThreadExecuter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/kxExceptions.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

using test::kHangMs;
using test::TProbe;

// Holds tasks until the test opens it.
class TGate {
 public:
  void Open() { mOpen.set_value(); }
  void Wait() { mOpened.wait(); }

 private:
  std::promise<void> mOpen;
  std::shared_future<void> mOpened = mOpen.get_future().share();
};

class ThreadExecuterTest : public test::ApplicationFixture {
 protected:
  void TearDown() override {
    EXPECT_EQ(FinalizeThreadExecuter(kHangMs), 0u);
    test::ApplicationFixture::TearDown();
  }
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpUntil(app, done, kHangMs); }
  // Every block reaped: none live, none waiting for its thread.
  bool PumpUntilReaped() {
    return PumpUntil([] { return ThreadExecuterCount() == 0 && ThreadsAwaitingReap() == 0; });
  }

  std::atomic<int> disposed{0};
};

TEST_F(ThreadExecuterTest, PerformInOnCompleteContinuesOnTheSameThread) {
  // Tasks run so far on the calling thread: a new thread starts at 1 (thread ids may be reused).
  static thread_local int runsOnThisThread = 0;
  std::mutex lock;
  std::vector<std::thread::id> workers;
  std::vector<int> runs;
  auto task = [&](TObject* object) {
    ASSERT_NE(dynamic_cast<TProbe*>(object), nullptr);
    std::lock_guard<std::mutex> guard(lock);
    workers.push_back(std::this_thread::get_id());
    runs.push_back(++runsOnThisThread);
  };
  TThreadExecuter executer;
  int completed = 0;
  executer.SetOnComplete([&](TThreadExecuter* sender, TObject* object) {
    EXPECT_EQ(sender, &executer);
    EXPECT_TRUE(platform::IsMainThread());
    EXPECT_EQ(static_cast<TProbe*>(object)->Seq, completed);
    EXPECT_FALSE(executer.IsBusy());
    EXPECT_EQ(ThreadExecuterCount(), 1);
    if (++completed < 3) executer.Perform(New<TProbe>(&disposed, 0, completed), task);
  });
  executer.Perform(New<TProbe>(&disposed, 0, 0), task);
  EXPECT_TRUE(executer.IsBusy());
  EXPECT_EQ(ThreadExecuterCount(), 1);
  ASSERT_TRUE(PumpUntil([&] { return completed == 3; }));
  EXPECT_FALSE(executer.IsBusy());
  ASSERT_TRUE(PumpUntilReaped());
  EXPECT_EQ(disposed.load(), 3);
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(workers.size(), 3u);
    EXPECT_NE(workers[0], std::this_thread::get_id());
    EXPECT_EQ(workers[1], workers[0]);
    EXPECT_EQ(workers[2], workers[0]);
    EXPECT_EQ(runs, (std::vector<int>{1, 2, 3}));
  }
  // After the thread was let go, the next task gets a new one.
  executer.Perform(New<TProbe>(&disposed, 0, 3), task);
  ASSERT_TRUE(PumpUntil([&] { return completed == 4; }));
  ASSERT_TRUE(PumpUntilReaped());
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(runs.back(), 1);
}

TEST_F(ThreadExecuterTest, AFreedExecutersTaskCompletesWithoutCallbackAndIsReaped) {
  TGate gate;
  std::atomic<bool> finished{false};
  bool called = false;
  auto executer = std::make_unique<TThreadExecuter>();
  executer->SetOnComplete([&](TThreadExecuter*, TObject*) { called = true; });
  executer->Perform(New<TProbe>(&disposed), [&](TObject*) {
    gate.Wait();
    finished = true;
  });
  executer.reset();
  EXPECT_EQ(ThreadExecuterCount(), 1);  // still working
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return disposed.load() == 1; }));
  EXPECT_TRUE(finished.load());
  ASSERT_TRUE(PumpUntilReaped());
  EXPECT_FALSE(called);
}

TEST_F(ThreadExecuterTest, ATaskThatRaisesStillCompletesWithItsObject) {
  TThreadExecuter executer;
  TObject* seen = nullptr;
  executer.SetOnComplete([&](TThreadExecuter*, TObject* object) {
    seen = object;
    throw std::runtime_error("owner");  // swallowed as well
  });
  TProbe* probe = New<TProbe>(&disposed);
  executer.Perform(probe, [](TObject*) { throw std::runtime_error("task"); });
  ASSERT_TRUE(PumpUntil([&] { return disposed.load() == 1; }));
  EXPECT_EQ(seen, probe);
  ASSERT_TRUE(PumpUntilReaped());
}

TEST_F(ThreadExecuterTest, PerformWhileBusyIsAnAssertionAndLeavesTheObjectToTheCaller) {
  TGate gate;
  TThreadExecuter executer;
  executer.Perform(New<TProbe>(&disposed), [&](TObject*) { gate.Wait(); });
  test::CaptureReports reports;
  TProbe* second = New<TProbe>(&disposed);
  try {
    executer.Perform(second, [](TObject*) {});
    ADD_FAILURE() << "no assertion";
  } catch (const EAbort&) {
  }
  EXPECT_EQ(reports.Boxes().size(), 1u);
  if (!reports.Boxes().empty()) {
    EXPECT_NE(reports.Boxes()[0].find("Try to add the secondary task to thread."), std::string::npos);
  }
  EXPECT_EQ(disposed.load(), 0);
  second->Free();
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return disposed.load() == 2; }));
  ASSERT_TRUE(PumpUntilReaped());
}

// The worker's thread-local clean-up runs after its reap message: the block waits for the timer.
TEST_F(ThreadExecuterTest, AThreadStillEndingWhenItsReapMessageComesIsReapedByTheTimer) {
  static TGate* exitGate = nullptr;
  struct TExitHold {
    ~TExitHold() { exitGate->Wait(); }
  };
  TGate gate;
  exitGate = &gate;
  TThreadExecuter executer;
  executer.Perform(New<TProbe>(&disposed), [](TObject*) {
    static thread_local TExitHold hold;
    (void)hold;
  });
  ASSERT_TRUE(PumpUntil([] { return ThreadsAwaitingReap() == 1; }));
  EXPECT_EQ(ThreadExecuterCount(), 0);
  EXPECT_EQ(disposed.load(), 1);
  gate.Open();
  ASSERT_TRUE(PumpUntil([] { return ThreadsAwaitingReap() == 0; }));
  exitGate = nullptr;
}

TEST_F(ThreadExecuterTest, PriorityGoesToTheRunningThreadOrTheNextOne) {
  TThreadExecuter executer;
  EXPECT_EQ(executer.Priority(), THREAD_PRIORITY_NORMAL);
  executer.SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
  EXPECT_EQ(executer.Priority(), THREAD_PRIORITY_BELOW_NORMAL);
  TGate gate;
  std::atomic<int> niceAtStart{-100}, niceAtEnd{-100};
  const int base = getpriority(PRIO_PROCESS, 0);
  executer.Perform(New<TProbe>(&disposed), [&](TObject*) {
    niceAtStart = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    gate.Wait();
    niceAtEnd = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  ASSERT_TRUE(test::WaitUntil([&] { return niceAtStart.load() != -100; }, kHangMs));
  executer.SetPriority(THREAD_PRIORITY_LOWEST);
  EXPECT_EQ(executer.Priority(), THREAD_PRIORITY_LOWEST);
  gate.Open();
  ASSERT_TRUE(PumpUntil([&] { return disposed.load() == 1; }));
  // Lowering is always allowed; the nice values are measured from the process's own.
  EXPECT_EQ(niceAtStart.load(), std::min(base + 5, 19));
  EXPECT_EQ(niceAtEnd.load(), std::min(base + 10, 19));
  ASSERT_TRUE(PumpUntilReaped());
}

TEST_F(ThreadExecuterTest, TheCountHoldsEveryLiveBlock) {
  TGate gate;
  TThreadExecuter a, b;
  a.Perform(New<TProbe>(&disposed), [&](TObject*) { gate.Wait(); });
  b.Perform(New<TProbe>(&disposed), [&](TObject*) { gate.Wait(); });
  EXPECT_EQ(ThreadExecuterCount(), 2);
  gate.Open();
  ASSERT_TRUE(PumpUntilReaped());
  EXPECT_EQ(disposed.load(), 2);
}

// At the end a worker is signalled and waited for, never killed: one that does not end within
// the limit is logged and finishes its task on its own; one waiting to report is answered.
TEST_F(ThreadExecuterTest, AtTheEndWorkersAreWaitedForAndOneThatDoesNotEndIsLeftRunning) {
  TGate gate;
  std::atomic<bool> finished{false}, quickDone{false};
  bool called = false;
  TThreadExecuter slow, quick;
  slow.SetOnComplete([&](TThreadExecuter*, TObject*) { called = true; });
  quick.SetOnComplete([&](TThreadExecuter*, TObject*) { called = true; });
  slow.Perform(New<TProbe>(&disposed), [&](TObject*) {
    gate.Wait();
    finished = true;
  });
  // Done before the end, its worker then waits for the main thread to take its report.
  quick.Perform(New<TProbe>(&disposed), [&](TObject*) { quickDone = true; });
  ASSERT_TRUE(test::WaitUntil([&] { return quickDone.load(); }, kHangMs));
  test::CaptureReports reports;
  EXPECT_EQ(FinalizeThreadExecuter(200), 1u);
  EXPECT_EQ(ThreadExecuterCount(), 0);
  EXPECT_EQ(DetachedThreadExecuterCount(), 1);
  EXPECT_EQ(disposed.load(), 1);  // the quick task's object
  bool logged = false;
  for (const std::string& line : reports.DebugLines())
    logged = logged || line.find("did not end within 200 ms; it is left running") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(slow.IsBusy());
  // The worker goes on: its task completes and it frees its block, reporting nothing.
  EXPECT_FALSE(finished.load());
  gate.Open();
  ASSERT_TRUE(test::WaitUntil([] { return DetachedThreadExecuterCount() == 0; }, kHangMs));
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(disposed.load(), 2);
  app->ProcessMessages();
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// At start-up the destroyer is made for the application's window before any task runs; without an
// application there is nothing to make it for, and the first task makes it later.
TEST_F(ThreadExecuterTest, TheStartMakesTheDestroyerForTheApplicationsWindow) {
  EXPECT_FALSE(ThreadDestroyerMade());
  EXPECT_TRUE(StartThreadExecuter());
  EXPECT_TRUE(ThreadDestroyerMade());
  EXPECT_TRUE(StartThreadExecuter()) << "a second start";
  EXPECT_EQ(FinalizeThreadExecuter(kHangMs), 0u);
  EXPECT_FALSE(ThreadDestroyerMade());
}

TEST(ThreadExecuterStart, WithoutAnApplicationNoDestroyerIsMade) {
  ASSERT_EQ(GetWinApplication(), nullptr);
  EXPECT_FALSE(StartThreadExecuter());
  EXPECT_FALSE(ThreadDestroyerMade());
}

}  // namespace
}  // namespace slm
