/*
 * Tests monitors that a thread can enter several times, active monitors that run one worker
 * thread, the global lock for creating singletons, and post boxes. Threads are steered by events,
 * so each step starts only after another thread has reported its own. Waits expected to succeed
 * are given the long limit kHangMs, while short waits show that a thread is still blocked. Active
 * monitors are counted across the process, so tests compare with a count taken beforehand, except
 * for the last one, which runs in its own process.
 */
#include "foundation/app/kvMonitors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace slm {
namespace {

using test::kHangMs;

// Events made and freed by the test.
struct Events {
  explicit Events(int n) {
    for (int i = 0; i < n; ++i) e.push_back(New<TEvent>());
  }
  // Frees the events at the end of the scope, so the threads using them have to be finished by
  // then.
  ~Events() {
    for (TEvent* x : e) x->Free();
  }
  TEvent* operator[](int i) const { return e[static_cast<size_t>(i)]; }
  std::vector<TEvent*> e;
};

// Starts a thread that enters the monitor and signals it; the caller joins it.
std::thread EnterFromOtherThread(TMonitor* m, TEvent* entered) {
  // The pointers are captured by value, because the thread runs on after this function and its
  // parameters are gone.
  return std::thread([m, entered] {
    m->Enter();
    entered->SetEvent();
    m->Leave();
  });
}

TEST(MonitorTest, WaitGivesUpEveryLevelAndGetsThemBack) {
  auto* m = New<TMonitor>();
  Events ev(6);  // 0 A inside, 1 A woke, 2 leave two, 3 left two, 4 C entered, 5 leave the last
  std::thread a([&] {
    m->Enter();
    m->Enter();
    m->Enter();
    ev[0]->SetEvent();
    // Gives up all three levels at once; had it released only one, the main thread could not enter
    // below.
    m->Wait();
    ev[1]->SetEvent();
    ev[2]->WaitFor();
    m->Leave();
    m->Leave();
    ev[3]->SetEvent();
    ev[5]->WaitFor();
    m->Leave();
  });
  ASSERT_TRUE(ev[0]->WaitForTimeout(kHangMs));
  m->Enter();  // gets in only because A waits; entering wakes it
  m->Leave();
  ASSERT_TRUE(ev[1]->WaitForTimeout(kHangMs));
  ev[2]->SetEvent();
  ASSERT_TRUE(ev[3]->WaitForTimeout(kHangMs));
  std::thread c = EnterFromOtherThread(m, ev[4]);
  // A has left two of the three levels it got back. C getting in now would mean that Wait restored
  // too few.
  EXPECT_FALSE(ev[4]->WaitForTimeout(50)) << "A still holds its third level";
  ev[5]->SetEvent();
  EXPECT_TRUE(ev[4]->WaitForTimeout(kHangMs));
  a.join();
  c.join();
  m->Free();
}

TEST(MonitorTest, ConsumerWaitsForWhatProducersPut) {
  auto* m = New<TMonitor>();
  std::deque<int> queue;
  bool done = false;
  std::vector<int> got;
  std::thread consumer([&] {
    m->Enter();
    for (;;) {
      while (queue.empty() && !done) m->Wait();
      // Checked only after the wait loop and by the queue alone, so numbers still queued when done
      // is set are consumed before the worker stops.
      if (queue.empty()) break;
      got.push_back(queue.front());
      queue.pop_front();
    }
    m->Leave();
  });
  for (int i = 0; i < 200; ++i) {
    m->Enter();
    queue.push_back(i);
    m->Leave();
  }
  // Entering the monitor is what wakes a waiting consumer; there is no separate signal. Setting
  // done inside it also keeps the plain bool from being read at the same time.
  m->Enter();
  done = true;
  m->Leave();
  consumer.join();
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i);
  m->Free();
}

TEST(MonitorTest, SleepUnlockedLetsOthersInAndKeepsTheDepth) {
  auto* m = New<TMonitor>();
  Events ev(4);  // 0 A inside, 1 A left one, 2 release, 3 C entered
  std::atomic<bool> mainWasIn{false};
  std::thread a([&] {
    m->Enter();
    m->Enter();
    ev[0]->SetEvent();
    while (!mainWasIn) m->SleepUnlocked(1);
    m->Leave();
    ev[1]->SetEvent();
    ev[2]->WaitFor();
    m->Leave();
  });
  ASSERT_TRUE(ev[0]->WaitForTimeout(kHangMs));
  m->Enter();
  // Set while the main thread is inside, which is possible only if A's sleep gave up both of its
  // levels.
  mainWasIn = true;
  m->Leave();
  ASSERT_TRUE(ev[1]->WaitForTimeout(kHangMs));
  std::thread c = EnterFromOtherThread(m, ev[3]);
  EXPECT_FALSE(ev[3]->WaitForTimeout(50)) << "A is still one level deep";
  ev[2]->SetEvent();
  EXPECT_TRUE(ev[3]->WaitForTimeout(kHangMs));
  a.join();
  c.join();
  m->Free();
}

// An active monitor whose tests look at its journal under the monitor.
class TJournalMonitor : public TActiveMonitor {
 public:
  // Written while owning the monitor. The tests read it without entering, but only after WaitFor
  // has returned and the worker is finished.
  std::vector<std::string> Journal;
  void Note(const std::string& s) {
    Enter();
    Journal.push_back(s);
    Leave();
  }
};

TEST(MonitorTest, LockedStartRunsTheWorkerBeforeAnyoneElseGetsIn) {
  auto* m = New<TJournalMonitor>();
  const int32_t before = ActiveMonitorCount();
  // Started with true, the worker owns the monitor from its first statement and may write to the
  // journal and call SleepUnlocked without entering.
  ASSERT_TRUE(m->Start(true, [m] {
    m->Journal.push_back("worker");  // owns the monitor
    m->SleepUnlocked(1);
    m->Journal.push_back("worker again");
  }));
  EXPECT_EQ(ActiveMonitorCount(), before + 1);
  m->Enter();  // waits while the worker has not entered, then for its monitor
  m->Journal.push_back("main");
  m->Leave();
  m->WaitFor();
  EXPECT_EQ(m->State(), TActiveMonitor::kStateFinished);
  ASSERT_GE(m->Journal.size(), 2u);
  // Only the first entry is certain: "main" may arrive during the worker's sleep or after its
  // second entry.
  EXPECT_EQ(m->Journal[0], "worker");
  EXPECT_FALSE(m->Start(true, [] {})) << "a monitor runs one worker in its life";
  EXPECT_EQ(ActiveMonitorCount(), before + 1) << "counted until disposed";
  m->Free();  // the worker may still hold the last reference for a moment
  EXPECT_EQ(WaitForActiveMonitors(kHangMs), before);
}

TEST(MonitorTest, UnlockedStartRunsTheWorkerOutsideTheMonitor) {
  auto* m = New<TJournalMonitor>();
  Events ev(1);
  // Held across the start and the wait for the event. A worker that needed the monitor would be
  // stuck, and the wait below would time out.
  m->Enter();
  ASSERT_TRUE(m->Start(false, [&] { ev[0]->SetEvent(); }));
  EXPECT_EQ(m->State(), TActiveMonitor::kStateRunning);
  // Refused because a worker is already running; the refusal is a return value, not an assertion.
  EXPECT_FALSE(m->Start(false, [] {}));
  EXPECT_TRUE(ev[0]->WaitForTimeout(kHangMs)) << "ran while the main thread owned the monitor";
  m->Leave();
  m->WaitFor();
  EXPECT_EQ(m->State(), TActiveMonitor::kStateFinished);
  m->WaitFor();  // finished: at once
  m->Free();
}

TEST(MonitorTest, WaitForWithoutWorkerReturnsAtOnce) {
  auto* m = New<TJournalMonitor>();
  m->WaitFor();
  EXPECT_EQ(m->State(), 0);
  m->Free();
}

TEST(MonitorTest, FailingWorkerFinishesSilently) {
  test::CaptureReports reports;
  auto* m = New<TJournalMonitor>();
  // One failure happens in a locked worker and one in an unlocked worker. Neither may escape the
  // thread or leave a report, and WaitFor must still return.
  ASSERT_TRUE(m->Start(true, [] { throw std::runtime_error("worker failed"); }));
  m->WaitFor();
  EXPECT_EQ(m->State(), TActiveMonitor::kStateFinished);
  auto* n = New<TJournalMonitor>();
  ASSERT_TRUE(n->Start(false, [] { throw EAbort("stop"); }));
  n->WaitFor();
  EXPECT_EQ(n->State(), TActiveMonitor::kStateFinished);
  EXPECT_TRUE(reports.DebugLines().empty());
  EXPECT_TRUE(reports.Boxes().empty());
  m->Free();
  n->Free();
}

TEST(MonitorTest, TerminateWakesAWaitingWorker) {
  auto* m = New<TJournalMonitor>();
  Events ev(1);
  // The locked start lets the worker call Wait at once, as it already owns the monitor. Terminate
  // has to end that Wait, or WaitFor would never return.
  ASSERT_TRUE(m->Start(true, [&] {
    ev[0]->SetEvent();
    while (!m->Terminated()) m->Wait();
    m->Journal.push_back("terminated");
  }));
  ASSERT_TRUE(ev[0]->WaitForTimeout(kHangMs));
  m->Terminate();
  m->WaitFor();
  ASSERT_EQ(m->Journal.size(), 1u);
  EXPECT_EQ(m->Journal[0], "terminated");
  m->Free();
}

TEvent* gMonitorGone = nullptr;

class TGoneMonitor : public TActiveMonitor {
 protected:
  // The destructor uses the global without a check, so the event must be created before such a
  // monitor and freed after the monitor is gone.
  ~TGoneMonitor() override { gMonitorGone->SetEvent(); }
};

TEST(MonitorTest, WorkerReleasesAMonitorItsOwnerLetGo) {
  gMonitorGone = New<TEvent>();
  Events ev(1);
  const int32_t before = ActiveMonitorCount();
  auto* m = New<TGoneMonitor>();
  ASSERT_TRUE(m->Start(false, [&] { ev[0]->WaitFor(); }));
  m->Free();  // the worker still holds a reference
  // A timeout of 0 only looks at the event: the worker's own reference must still keep the monitor
  // alive.
  EXPECT_FALSE(gMonitorGone->WaitForTimeout(0));
  // When the 20 ms run out, the call returns the number of monitors still counted instead of
  // failing.
  EXPECT_EQ(WaitForActiveMonitors(20), before + 1) << "the running worker is counted";
  ev[0]->SetEvent();
  EXPECT_TRUE(gMonitorGone->WaitForTimeout(kHangMs)) << "disposed on the worker's thread";
  EXPECT_EQ(WaitForActiveMonitors(kHangMs), before);
  FreeAndNil(gMonitorGone);
}

TEST(MonitorTest, EmptyWorkerMethodIsAnAssertion) {
  test::CaptureReports reports;
  auto* m = New<TJournalMonitor>();
  EXPECT_THROW(m->Start(false, TThreadMethod()), EAbort);
  // The failed start leaves the state at 0, the same as for a monitor that was never started.
  EXPECT_EQ(m->State(), 0);
  m->Free();
}

TEST(MonitorTest, MonitorsLockGuardsLazySingletons) {
  std::atomic<int> created{0};
  TMonitor* singleton = nullptr;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      ASSERT_TRUE(EnterMonitorsLock());
      // Tested and set inside the lock, so of the eight threads only the first to get in creates
      // the object. The pointer itself can therefore be a plain one.
      if (!singleton) {
        singleton = New<TMonitor>();
        ++created;
      }
      LeaveMonitorsLock();
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(created.load(), 1);
  singleton->Free();
}

TEST(MonitorTest, PostBoxGivesRefusedObjectsBack) {
  // A box that accepts only even message ids.
  class TEvenBox : public TPostBox {
   public:
    std::vector<int32_t> Delivered;
    int ClosedCalls = 0;
    bool Send(int32_t, TObject* object) override {
      GiveBackObject(object);
      return false;
    }

   protected:
    bool Deliver(int32_t id, TObject* object) override {
      // Refuses without giving the object back, since Post does that when Deliver returns false.
      // Doing it here too would release the reference twice.
      if (id % 2) return false;
      Delivered.push_back(id);
      GiveBackObject(object);
      return true;
    }
    void Closed() override { ++ClosedCalls; }
  };
  auto* box = New<TEvenBox>();
  auto* item = New<TRefObject>();
  // Post uses up one reference whether or not it accepts the object, so each attempt gets an extra
  // one and the count must return to 1.
  item->AddRef();
  EXPECT_TRUE(box->Post(2, item));
  EXPECT_EQ(item->RefCount(), 1);
  item->AddRef();
  EXPECT_FALSE(box->Post(3, item));
  EXPECT_EQ(item->RefCount(), 1);
  box->Close();
  box->Close();
  EXPECT_EQ(box->ClosedCalls, 1);
  EXPECT_TRUE(box->IsClosed());
  item->AddRef();
  // Id 4 is even and would be accepted by Deliver, so it is the closed box that refuses it.
  EXPECT_FALSE(box->Post(4, item));
  EXPECT_EQ(item->RefCount(), 1);
  EXPECT_EQ(box->Delivered, std::vector<int32_t>{2});
  item->Free();
  box->Free();
}

// Ends the unit, so it runs in a child process.
TEST(MonitorExitTest, FinalizeWaitsForWorkersThenDropsTheLock) {
  // In this style the child process starts the test program afresh and runs just this test, so no
  // monitors of earlier tests are counted and exactly 1 can be expected.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // FinalizeMonitors has to wait until the release thread lets the worker go, and returns 0 when
  // no monitor is left. From then on EnterMonitorsLock fails. The checks are gathered in ok and
  // reported through the exit code.
  EXPECT_EXIT(
      {
        auto* m = New<TJournalMonitor>();
        Events ev(1);
        bool ok = m->Start(false, [&] { ev[0]->WaitFor(); });
        m->Free();
        ok = ok && WaitForActiveMonitors(10) == 1;
        std::thread release([&] { ev[0]->SetEvent(); });
        ok = ok && FinalizeMonitors() == 0 && !EnterMonitorsLock();
        LeaveMonitorsLock();  // no lock: nothing happens
        release.join();
        _exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace slm
