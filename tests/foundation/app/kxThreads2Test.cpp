/*
 * Exercises worker threads and locks with real system threads: starting, ending, restarting,
 * killing and freeing a thread, reporting exceptions that leave its body, and event, mutex and
 * critical section behaviour. Events steer the threads into a known state before anything is
 * checked, so the results do not depend on timing. Waits that should succeed get a generous limit,
 * while waits expected to fail use a short one or zero. Objects shared with a thread are freed
 * after it has ended, or after it has signalled that its work is done.
 */
#include "foundation/app/kxThreads2.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/PlatformDebug.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

// Generous limit for waits that must end: catches a hang, never times a result.
using test::kHangMs;

// A thread whose Execute runs a function; Terminate wakes it through an event.
class TFuncThread : public TThread {
 public:
  explicit TFuncThread(std::function<void(TFuncThread&)> body) : mBody(std::move(body)) {}
  // The flag is set before the event, so a body woken by Wake already sees Terminated() as true
  // and leaves its loop.
  void Terminate() override {
    TThread::Terminate();
    Wake->SetEvent();
  }
  // Signalled by Terminate.
  TEvent* Wake = New<TEvent>();
  // The base goes first: it calls Terminate, which signals Wake, and waits for the body, which may
  // be waiting on Wake. Freeing the event earlier would leave both with a dead object.
  void Dispose() override {
    TThread::Dispose();
    FreeAndNil(Wake);
  }

 protected:
  void Execute() override { mBody(*this); }

 private:
  std::function<void(TFuncThread&)> mBody;
};

// A thread that was not started counts as ended for the waits, so even the wait without a limit
// returns true. Its exit code of -1 sets it apart from a finished run, which gives 0.
TEST(ThreadTest, NeverStartedIsNotRunningAndWaitsReturnAtOnce) {
  auto* t = New<TFuncThread>([](TFuncThread&) {});
  EXPECT_FALSE(t->IsRunning());
  EXPECT_TRUE(t->WaitForTimeout(0));
  EXPECT_TRUE(t->WaitFor());
  EXPECT_EQ(t->ExitCode(), -1);
  t->Kill();  // nothing to do
  t->Free();
}

TEST(ThreadTest, RunningFromStartUntilEnd) {
  auto* gate = New<TEvent>();
  auto* t = New<TFuncThread>([gate](TFuncThread&) { gate->WaitFor(); });
  ASSERT_TRUE(t->Start());
  EXPECT_TRUE(t->IsRunning());
  EXPECT_FALSE(t->Start()) << "a running thread cannot start again";
  // A wait that runs out returns false and leaves the thread as it was, which the next check
  // confirms.
  EXPECT_FALSE(t->WaitForTimeout(20)) << "still blocked on the gate";
  EXPECT_TRUE(t->IsRunning());
  gate->SetEvent();
  EXPECT_TRUE(t->WaitForTimeout(kHangMs));
  EXPECT_FALSE(t->IsRunning());
  EXPECT_FALSE(t->IsRunning()) << "and on every later call";
  EXPECT_EQ(t->ExitCode(), 0);
  t->Free();
  gate->Free();
}

TEST(ThreadTest, EndedThreadStartsAgainWithTerminatedCleared) {
  std::atomic<int> runs{0};
  std::atomic<int> terminatedSeen{0};
  auto* t = New<TFuncThread>([&](TFuncThread& self) {
    if (self.Terminated()) ++terminatedSeen;
    ++runs;
  });
  ASSERT_TRUE(t->Start());
  ASSERT_TRUE(t->WaitForTimeout(kHangMs));
  // Terminate on an ended thread still sets the flag. Start has to clear it before the body runs,
  // or the second run would see a stale request and count it in terminatedSeen.
  t->Terminate();
  EXPECT_TRUE(t->Terminated());
  ASSERT_TRUE(t->Start());
  EXPECT_FALSE(t->Terminated());
  ASSERT_TRUE(t->WaitForTimeout(kHangMs));
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(terminatedSeen.load(), 0);
  EXPECT_FALSE(t->IsRunning());
  t->Free();
}

TEST(ThreadTest, DisposeTerminatesAndWaitsForTheEnd) {
  std::atomic<bool> finished{false};
  auto* started = New<TEvent>();
  auto* t = New<TFuncThread>([&](TFuncThread& self) {
    started->SetEvent();
    while (!self.Terminated()) self.Wake->WaitForTimeout(kHangMs);
    finished = true;
  });
  ASSERT_TRUE(t->Start());
  // Makes sure the body is running before the object is freed, so that Free really has a live
  // thread to end.
  ASSERT_TRUE(started->WaitForTimeout(kHangMs));
  t->Free();  // Terminate (wakes it), then waits
  // No wait stands between Free and this check, so a true flag shows that Free itself waited for
  // the body.
  EXPECT_TRUE(finished.load());
  started->Free();
}

TEST(ThreadTest, KillOfACooperatingThreadEndsIt) {
  auto* t = New<TFuncThread>([](TFuncThread& self) {
    while (!self.Terminated()) self.Wake->WaitForTimeout(kHangMs);
  });
  ASSERT_TRUE(t->Start());
  // The body ends only once it sees Terminated, and no wait follows, so Kill must both request the
  // end and wait for it.
  t->Kill();
  EXPECT_FALSE(t->IsRunning());
  EXPECT_TRUE(t->Terminated());
  t->Free();
}

// A thread that takes no notice of Terminate. It only borrows the two events, and the test frees
// them once finished has been signalled.
class TStuckThread : public TThread {
 public:
  TStuckThread(TEvent* release, TEvent* finished) : mRelease(release), mFinished(finished) {}

 protected:
  void Execute() override {
    mRelease->WaitFor();  // ignores Terminate
    mFinished->SetEvent();
  }

 private:
  TEvent* mRelease;
  TEvent* mFinished;
};

// Free gives up after its limit while Execute is still blocked. Execute later reads mFinished from
// the object, so the object has to stay alive although the caller has released it. The test does
// not touch the thread pointer again after Free.
TEST(ThreadTest, DisposeLeavesAThreadThatDoesNotEndRunningOnALiveObject) {
  test::CaptureReports reports;
  auto* release = New<TEvent>();
  auto* finished = New<TEvent>();
  auto* t = New<TStuckThread>(release, finished);
  ASSERT_TRUE(t->Start());
  EXPECT_FALSE(t->WaitForTimeout(0));
  t->Free();  // waits its 3000 ms, then leaves the thread running
  bool logged = false;
  for (const std::string& line : reports.DebugLines())
    if (line.find("TStuckThread did not end within 3000 ms") != std::string::npos) logged = true;
  EXPECT_TRUE(logged);
  // Lets the left-over thread finish, so it is no longer waiting on an event that is about to be
  // freed.
  release->SetEvent();
  EXPECT_TRUE(finished->WaitForTimeout(kHangMs)) << "its Execute still ran to the end";
  release->Free();
  finished->Free();
}

// Signalled when a self-releasing thread object is destroyed.
TEvent* gSelfFreedEvent = nullptr;

// Drops its own reference from inside Execute, so the disposal runs on the thread that is ending.
// Waiting for the thread's end there would mean waiting for itself.
class TSelfFreeingThread : public TThread {
 protected:
  ~TSelfFreeingThread() override { gSelfFreedEvent->SetEvent(); }
  void Execute() override { Free(); }  // the last reference goes on the thread itself
};

TEST(ThreadTest, ThreadMayReleaseItsOwnLastReference) {
  // Set before Start, because the destructor reads this global on the other thread. The test does
  // not free the thread object, as Execute does that.
  gSelfFreedEvent = New<TEvent>();
  auto* t = New<TSelfFreeingThread>();
  ASSERT_TRUE(t->Start());
  EXPECT_TRUE(gSelfFreedEvent->WaitForTimeout(kHangMs));
  FreeAndNil(gSelfFreedEvent);
}

TEST(ThreadTest, ExceptionsLeavingExecuteAreReportedWithExitCode1) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool trace;  // "Thread Exception at: " line
    bool box;    // the exception is shown
  };
  // The trace line and the box are independent: EAbort is traced but not shown, the standard
  // exception and the int are shown but not traced, and EThreadError gets both. The exit code is 1
  // in each case.
  const std::vector<Case> cases = {
      {"EAbort", [] { throw EAbort("stop"); }, true, false},
      {"EThreadError", [] { throw EThreadError(); }, true, true},
      {"std::runtime_error", [] { throw std::runtime_error("bad"); }, false, true},
      {"int", [] { throw 42; }, false, true},
  };
  // The setting is process-wide, so the old value is kept and put back after the loop.
  const bool console = IsConsoleApp();
  SetConsoleApp(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CaptureReports reports;
    auto* t = New<TFuncThread>([&c](TFuncThread&) { c.raise(); });
    ASSERT_TRUE(t->Start());
    ASSERT_TRUE(t->WaitForTimeout(kHangMs));
    EXPECT_EQ(t->ExitCode(), 1);
    t->Free();
    bool trace = false;
    const std::string kTrace = "Thread Exception at: ";
    for (const std::string& line : reports.DebugLines()) {
      const size_t at = line.find(kTrace);
      if (at == std::string::npos) continue;
      trace = true;
      // The address where the exception was raised: inside this program's code, never 0.
      const std::string hex = line.substr(at + kTrace.size());
      uint64_t address = 0;
      ASSERT_EQ(std::from_chars(hex.data(), hex.data() + hex.size(), address, 16).ec, std::errc()) << line;
      EXPECT_GE(hex.size(), 8u) << line;
      std::string module;
      uintptr_t base = 0;
      // Finds the module that holds the address and its load base. The box prints the difference:
      // an address of 0x401234 with a base of 0x400000 would appear as " at 00001234".
      ASSERT_TRUE(platform::ModuleOfAddress(reinterpret_cast<const void*>(address), module, base)) << line;
      // Only the file names are compared, so a different spelling of the directory does not
      // matter.
      EXPECT_EQ(std::filesystem::path(module).filename(), std::filesystem::path(platform::ProgramFileName()).filename())
          << line;
      // The box shows the same place, as the offset inside the module.
      for (const std::string& box : reports.Boxes())
        EXPECT_NE(box.find(" at " + FormatFmt("%08llX", static_cast<unsigned long long>(address - base))),
                  std::string::npos)
            << box;
    }
    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(!reports.Boxes().empty(), c.box);
  }
  SetConsoleApp(console);
}

TEST(ThreadTest, EThreadErrorMessagesAreTheDefaultOnes) {
  EXPECT_EQ(EThreadError().Message(), "Korvell Exception: \"EThreadError\"");
  EXPECT_EQ(EMutexTakeOwnershipError().Message(), "Korvell Exception: \"EMutexTakeOwnershipError\"");
}

// Once the exit wait has begun, Start still reports success, but the body is skipped and the
// thread ends with code 0. Callers therefore cannot take a true result from Start as proof that
// Execute ran.
TEST(ThreadTest, StartRefusedOnceTheExitWaitHasBegunNeverRunsAndWaitsReturnAtOnce) {
  ASSERT_TRUE(ThreadComInit());  // keeps the exit wait from completing
  // The count taken above makes this wait fail at once, yet calling it is enough to begin the exit
  // phase.
  EXPECT_FALSE(WaitForComThreads(0));
  std::atomic<bool> ran{false};
  auto* t = New<TFuncThread>([&](TFuncThread&) { ran = true; });
  EXPECT_TRUE(t->Start()) << "the system thread is created; it ends at once";
  EXPECT_TRUE(t->WaitForTimeout(kHangMs));
  EXPECT_FALSE(t->IsRunning());
  EXPECT_EQ(t->ExitCode(), 0);
  EXPECT_FALSE(ran.load());
  t->Free();
  // Gives back the count from ThreadComInit; the reset that follows lets threads of later tests
  // run again.
  ThreadComDone();
  ResetSysLockExitForTests();
}

TEST(ThreadTest, RunningThreadsAreCountedForTheExitWait) {
  // The count is compared with its value at the start, since other threads in the process may
  // already be included.
  const int32_t before = ComThreadCount();
  auto* gate = New<TEvent>();
  auto* started = New<TEvent>();
  auto* t = New<TFuncThread>([&](TFuncThread&) {
    started->SetEvent();
    gate->WaitFor();
  });
  ASSERT_TRUE(t->Start());
  // The thread is inside its body from here on, so it must be in the count.
  ASSERT_TRUE(started->WaitForTimeout(kHangMs));
  EXPECT_EQ(ComThreadCount(), before + 1);
  gate->SetEvent();
  ASSERT_TRUE(t->WaitForTimeout(kHangMs));
  // Read straight after the wait, so the thread has to leave the count before the wait reports its
  // end.
  EXPECT_EQ(ComThreadCount(), before);
  t->Free();
  gate->Free();
  started->Free();
}

TEST(ThreadTest, PriorityIsAppliedToTheRunningThread) {
  auto* ask = New<TEvent>();
  auto* answered = New<TEvent>();
  // Nice values run from -20 to 19, so -100 cannot pass for an answer.
  std::atomic<int> nice{-100};
  auto* t = New<TFuncThread>([&](TFuncThread&) {
    ask->WaitFor();
    errno = 0;
    // On Linux a nice value belongs to a single thread, so the worker asks about its own thread
    // id. It does so only after ask is set, when the new priority is in place.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    answered->SetEvent();
  });
  EXPECT_EQ(t->GetPriority(), THREAD_PRIORITY_NORMAL);
  ASSERT_TRUE(t->Start());
  t->SetPriority(THREAD_PRIORITY_LOWEST);  // lowering needs no privilege
  EXPECT_EQ(t->GetPriority(), THREAD_PRIORITY_LOWEST);
  ask->SetEvent();
  ASSERT_TRUE(answered->WaitForTimeout(kHangMs));
  // Counted from the process's own nice value, as under `nice -n 10`.
  EXPECT_EQ(nice.load(), std::min(getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())) + 10, 19));
  ASSERT_TRUE(t->WaitForTimeout(kHangMs));
  t->Free();
  ask->Free();
  answered->Free();
}

// --- locks ---

TEST(LockTest, EventIsManualResetAndWakesEveryWaiter) {
  auto* e = New<TEvent>();
  EXPECT_FALSE(e->WaitForTimeout(0));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (e->WaitForTimeout(kHangMs)) ++woken;
    });
  // Some waiters may not be waiting yet. The event stays signalled, so late ones pass too and the
  // count reaches 3 whatever the order.
  EXPECT_TRUE(e->SetEvent());
  for (auto& w : waiters) w.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_TRUE(e->WaitForTimeout(0)) << "stays signalled";
  EXPECT_TRUE(e->ResetEvent());
  EXPECT_FALSE(e->WaitForTimeout(0));
  e->Free();
}

TEST(LockTest, MutexIsReentrantAndExcludesOtherThreads) {
  auto* m = New<TMutex>();
  // Starts as true so that the check below shows the call cleared it.
  bool abandoned = true;
  ASSERT_TRUE(m->WaitForTimeout(0, abandoned));
  EXPECT_FALSE(abandoned);
  // A second level on the same thread. Two releases are needed before another thread can get in,
  // and a third one is refused.
  ASSERT_TRUE(m->Acquire());
  bool otherGot = true;
  // Each helper thread is joined at once, so the plain bool it writes is read without a race.
  std::thread([&] {
    bool a = false;
    otherGot = m->WaitForTimeout(10, a);
    EXPECT_FALSE(m->Release()) << "not the owner";
  }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_TRUE(m->Release());
  std::thread([&] {
    bool a = false;
    otherGot = m->WaitForTimeout(10, a);
  }).join();
  EXPECT_FALSE(otherGot) << "one level still held";
  EXPECT_TRUE(m->Release());
  EXPECT_FALSE(m->Release()) << "nothing left to release";
  std::thread([&] {
    bool a = false;
    otherGot = m->WaitForTimeout(kHangMs, a);
    // Ending while still the owner would leave the mutex abandoned.
    if (otherGot) m->Release();
  }).join();
  EXPECT_TRUE(otherGot);
  m->Free();
}

TEST(LockTest, MutexLeftByAnEndedThreadIsAbandonedForGood) {
  auto* m = New<TMutex>();
  std::thread([&] { EXPECT_TRUE(m->Acquire()); }).join();  // ends owning it
  bool abandoned = false;
  // Returns false with the flag set although nobody holds the mutex: abandonment is an answer of
  // its own, neither success nor a timeout.
  EXPECT_FALSE(m->WaitForTimeout(kHangMs, abandoned));
  EXPECT_TRUE(abandoned);
  EXPECT_TRUE(m->Abandoned());
  for (int i = 0; i < 3; ++i) {
    abandoned = false;
    // Even an unlimited wait comes back at once, and repeating it does not clear the state.
    EXPECT_FALSE(m->WaitForTimeout(INFINITE, abandoned));
    EXPECT_TRUE(abandoned);
  }
  EXPECT_FALSE(m->Release()) << "the abandoning wait gave it back";
  // Another thread can still take the underlying mutex: nobody kept it.
  std::atomic<bool> otherDone{false};
  std::thread([&] {
    bool a = false;
    // The second thread gets the same abandoned answer rather than a plain timeout, which would
    // leave the flag false.
    EXPECT_FALSE(m->WaitForTimeout(0, a));
    EXPECT_TRUE(a);
    otherDone = true;
  }).join();
  EXPECT_TRUE(otherDone.load());
  m->Free();
}

TEST(LockTest, SafeCriticalSectionCountsAnAbandonedMutexAsEntered) {
  auto* cs = New<TSafeCriticalSection>();
  // Ends without Leave. Abandoned() stays false until the next Enter comes across the mutex.
  std::thread([&] { cs->Enter(); }).join();
  EXPECT_FALSE(cs->Abandoned());
  cs->Enter();
  EXPECT_TRUE(cs->Abandoned());
  cs->Enter();  // re-entrant
  cs->Leave();
  cs->Leave();
  bool got = false;
  // Enter has no time limit, so this thread would hang if the two Leave calls above had not
  // released both levels.
  std::thread([&] {
    cs->Enter();
    got = true;
    cs->Leave();
  }).join();
  EXPECT_TRUE(got);
  cs->Free();
}

TEST(LockTest, LocksExcludeEachOtherAcrossThreads) {
  auto* cs = New<TCriticalSection>();
  auto* safe = New<TSafeCriticalSection>();
  auto* counter = New<TInterlockedCounter>(5);
  // Plain integers on purpose: with 4 threads adding 5000 each, 20000 comes out reliably only if
  // each lock keeps the others out. The counter starts at 5 and so ends at 20005.
  int plain = 0;
  int guarded = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 5000; ++k) {
        // Entered twice to test re-entry under contention; the inner Leave must not let another
        // thread in.
        cs->Enter();
        cs->Enter();
        ++plain;
        cs->Leave();
        cs->Leave();
        safe->Enter();
        ++guarded;
        safe->Leave();
        counter->Increment();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(plain, 20000);
  EXPECT_EQ(guarded, 20000);
  EXPECT_EQ(counter->Value(), 20005);
  EXPECT_EQ(counter->Increment(), 20006);
  cs->Free();
  safe->Free();
  counter->Free();
}

// Deep enough to run out of any thread's stack; the volatile frame keeps every level.
__attribute__((noinline)) int Descend(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  // Not reached in practice: a billion frames of at least 512 bytes would need about 512 GB of
  // stack.
  if (depth > 1000000000) return 0;
  // Using the frame after the call keeps this from being a tail call, which could be turned into a
  // loop that uses no stack.
  return Descend(depth + 1) + frame[0];
}

TEST(ThreadDeathTest, AStackOverflowOnAWorkerIsReportedWithExitCode1) {
  // Runs the death test in a freshly started copy of the test program, which suits a test that
  // creates threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, so the hooks and the alarm do not touch the other
  // tests. If the report hangs, the alarm ends the child by signal after 20 seconds, which does
  // not count as exit code 1. The pattern is matched against the child's error output.
  EXPECT_EXIT(
      {
        InstallErrorHooks();
        ::alarm(20);
        auto* thread = New<TFuncThread>([](TFuncThread&) { Descend(0); });
        thread->Start();
        thread->WaitFor();
      },
      ::testing::ExitedWithCode(1), "Exception EStackOverflow  in module [^ ]+ at [0-9A-F]{8,}\\.\r\nStack overflow\\.");
}

}  // namespace
}  // namespace slm
