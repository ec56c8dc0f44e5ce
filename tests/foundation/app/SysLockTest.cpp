/*
 * Exercises the lock and thread-count primitives of the system layer: recursive mutexes, abandoned
 * ownership, global locks kept in a table, atomic arithmetic and the wait at exit. The mutex tests
 * put the second party on a short-lived std::thread, because ownership belongs to a thread and
 * passes on when that thread ends. The exit wait is process-wide state, so the test that begins it
 * in this process resets it afterwards, while the tests that close the handles run in death-test
 * children.
 */
#include "foundation/app/SysLock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace slm {
namespace {

using test::kHangMs;

TEST(LockTest, SysMutexNeedsOneReleasePerAcquisition) {
  TMutexHandle m = CreateSysMutex();
  ASSERT_EQ(WaitSysMutex(m, 0), TWaitResult::Signaled);
  ASSERT_EQ(WaitSysMutex(m, 0), TWaitResult::Signaled);
  // Probes from another thread, because the owner's own wait would succeed recursively. The
  // probing thread gives back what it acquired, so the release after that must fail whether the
  // wait succeeded or timed out.
  auto tryOther = [m](uint32_t timeout) {
    TWaitResult r = TWaitResult::Failed;
    std::thread([&] {
      r = WaitSysMutex(m, timeout);
      if (r == TWaitResult::Signaled) ReleaseSysMutex(m);
      EXPECT_FALSE(ReleaseSysMutex(m));
    }).join();
    return r;
  };
  EXPECT_EQ(tryOther(5), TWaitResult::Timeout);
  EXPECT_TRUE(ReleaseSysMutex(m));
  // Two acquisitions less one release leave a count of one, so the other thread still times out.
  EXPECT_EQ(tryOther(5), TWaitResult::Timeout);
  EXPECT_TRUE(ReleaseSysMutex(m));
  EXPECT_FALSE(ReleaseSysMutex(m));
  EXPECT_EQ(tryOther(kHangMs), TWaitResult::Signaled);
  CloseSysMutex(m);
}

TEST(LockTest, SysMutexOfAnEndedOwnerIsAcquiredAsAbandonedOnce) {
  TMutexHandle m = CreateSysMutex();
  std::thread([m] { EXPECT_EQ(WaitSysMutex(m, 0), TWaitResult::Signaled); }).join();
  // Abandoned also hands over ownership, so exactly one release is due for it.
  EXPECT_EQ(WaitSysMutex(m, kHangMs), TWaitResult::Abandoned);
  EXPECT_TRUE(ReleaseSysMutex(m));
  EXPECT_EQ(WaitSysMutex(m, 0), TWaitResult::Signaled) << "an ordinary mutex again";
  EXPECT_TRUE(ReleaseSysMutex(m));
  CloseSysMutex(m);
}

TEST(LockTest, SysMutexWakesAWaiterWhenItsOwnerEnds) {
  TMutexHandle m = CreateSysMutex();
  std::atomic<bool> owned{false};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    WaitSysMutex(m, INFINITE);
    owned = true;
    owned.notify_all();
    release.wait(false);
  });
  // Without this wait the waiter could take the mutex first and see Signaled instead of Abandoned.
  owned.wait(false);
  std::thread waiter([&] { EXPECT_EQ(WaitSysMutex(m, kHangMs), TWaitResult::Abandoned); });
  // The waiter may be blocked by now or may not have started waiting; both orders must end in
  // Abandoned.
  release = true;
  release.notify_all();
  owner.join();
  waiter.join();
  CloseSysMutex(m);
}

TEST(LockTest, ClosedMutexStaysUsableForItsOwnerUntilItEnds) {
  TMutexHandle m = CreateSysMutex();
  std::thread([m] {
    ASSERT_EQ(WaitSysMutex(m, 0), TWaitResult::Signaled);
    CloseSysMutex(m);  // the owning thread keeps it alive; its end frees it
  }).join();
  EXPECT_EQ(WaitSysMutex(nullptr, 0), TWaitResult::Failed);
  EXPECT_FALSE(ReleaseSysMutex(nullptr));
}

TEST(LockTest, GlobalLockCountsAnAbandonedLockAsEntered) {
  TMutexHandle lock = nullptr;
  CreateGlobalLock(lock);
  ASSERT_NE(lock, nullptr);
  // This thread ends while it still holds the lock.
  std::thread([lock] { EnterGlobalLock(lock); }).join();
  EnterGlobalLock(lock);  // abandoned: entered
  int shared = 0;
  std::thread t([&] {
    EnterGlobalLock(lock);
    shared = 2;
    LeaveGlobalLock(lock);
  });
  // A plain int written by two threads: only the lock orders the writes. This thread holds it
  // here, so 1 is stored first and the 2 of the other thread must be the final value.
  shared = 1;
  LeaveGlobalLock(lock);
  t.join();
  EXPECT_EQ(shared, 2);
}

TEST(LockTest, AtomicOperationsOnPlainVariables) {
  int32_t v = 5;
  EXPECT_EQ(AtomicIncrement(v), 6);
  EXPECT_EQ(AtomicDecrement(v), 5);
  struct Case {
    int32_t start, exchange, comparand, returned, after;
  };
  // The middle row is the mismatch: 5 is compared with 4, so 5 is returned and stays in place.
  for (const Case& c : std::vector<Case>{{5, 9, 5, 5, 9}, {5, 9, 4, 5, 5}, {-1, 0, -1, -1, 0}}) {
    int32_t x = c.start;
    EXPECT_EQ(AtomicCompareExchange(x, c.exchange, c.comparand), c.returned);
    EXPECT_EQ(x, c.after);
  }
  int32_t counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      // Each thread adds 10000 and takes away 5000 for the odd k, a net 5000; four threads give
      // 20000. A lost update would change the sum.
      for (int k = 0; k < 10000; ++k) {
        AtomicIncrement(counter);
        if (k % 2) AtomicDecrement(counter);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

TEST(SysLock, ProcessorCountIsAtLeastOne) {
  EXPECT_GE(GetProcessorCount(), 1);
  EXPECT_EQ(GetProcessorCount(), GetProcessorCount());
  struct Case {
    int64_t reported;
    int32_t kept;
  };
  // Zero and negative reports are raised to 1, and 2^40, which does not fit 32 bits, is cut to
  // INT32_MAX.
  for (const Case& c : std::vector<Case>{{0, 1}, {-4, 1}, {1, 1}, {8, 8}, {int64_t(1) << 40, INT32_MAX}})
    EXPECT_EQ(ProcessorCountOf(c.reported), c.kept) << c.reported;
}

TEST(SysLock, TickCountNeverGoesBack) {
  uint32_t a = SysTickCount();
  SysSleep(2);
  uint32_t b = SysTickCount();
  EXPECT_GE(b, a + 1);
  SysSleep(0);  // only yields
}

TEST(LockTest, ExitWaitTimesOutWhileACountedThreadRunsAndLeavesTheTable) {
  TMutexHandle lock = nullptr;
  CreateGlobalLock(lock);
  // Taken as a baseline rather than assumed to be 1, since locks created by earlier tests may
  // still be in the table.
  const int32_t count = GlobalLockTableCount();
  ASSERT_TRUE(ThreadComInit());
  // The counted thread is this one, and it calls ThreadComDone only further down, so the wait has
  // to run out its 20 ms.
  EXPECT_FALSE(WaitForComThreads(20));
  EXPECT_FALSE(ThreadComInit()) << "no thread is counted once the exit wait has begun";
  EXPECT_EQ(GlobalLockTableCount(), count);
  EnterGlobalLock(lock);  // still open
  LeaveGlobalLock(lock);
  ThreadComDone();
  EXPECT_EQ(ComThreadCount(), 0);
  // Without this, ThreadComInit would keep refusing in the tests that follow in this process.
  ResetSysLockExitForTests();
}

// The steps below end the unit for good (handles closed), so they run in a child process.
class LockExitTest : public ::testing::Test {
 protected:
  // In this style googletest starts the test binary again for the child instead of only forking,
  // so the child does not inherit a process with other threads in it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Finalizing and resetting first brings the capacity to 0, whatever was registered before. Sixteen
// locks then fill the first 16 places and the seventeenth doubles the table to 32. Checks are
// gathered in ok and reported as the exit code, because a failed expectation inside the child
// would not reach the parent.
TEST_F(LockExitTest, LockTableGrowsFrom16ByDoublingAndTheExitWaitEmptiesIt) {
  EXPECT_EXIT(
      {
        FinalizeSysLock();
        ResetSysLockExitForTests();
        bool ok = GlobalLockTableCapacity() == 0;
        std::vector<TMutexHandle> locks(17);
        for (int i = 0; i < 16; ++i) CreateGlobalLock(locks[i]);
        ok = ok && GlobalLockTableCapacity() == 16;
        CreateGlobalLock(locks[16]);
        ok = ok && GlobalLockTableCapacity() == 32 && GlobalLockTableCount() == 17;
        ok = ok && WaitForComThreads(1000) && GlobalLockTableCount() == 0;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The count is raised on the main thread and lowered by the worker, so it is a plain number and
// not tied to the thread that raised it. FinalizeSysLock may start before or after the worker's
// ThreadComDone; in both orders it must succeed with a count of 0 and refuse new threads
// afterwards.
TEST_F(LockExitTest, FinalizeWaitsForCountedThreads) {
  EXPECT_EXIT(
      {
        std::atomic<bool> go{false};
        bool started = ThreadComInit();
        std::thread worker([&] {
          go.wait(false);
          ThreadComDone();
        });
        go = true;
        go.notify_all();
        bool ok = started && FinalizeSysLock() && ComThreadCount() == 0 && !ThreadComInit();
        worker.join();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace slm
