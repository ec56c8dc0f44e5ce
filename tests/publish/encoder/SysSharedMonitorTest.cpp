/*
 * Tests the shared monitor: a memory block with a lock that nests and a wait that lets the lock
 * go, used by two processes under one name. Child processes play the other side, since blocking,
 * waking and dying inside the lock need a real second process. They report by signal or exit code,
 * and the parent then checks the nesting count, the block's bytes or the abandoned flag. Raw
 * process mutexes opened under the monitor's own names, and a look into the shared memory folder,
 * show the state without going through the monitor.
 */
#include "publish/encoder/SysSharedMonitor.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "foundation/text/kvUTF8.h"
#include "platform/ipc/SharedObjects.h"
#include "support/ChildProcessSupport.h"

namespace slm {
namespace {

using test::TChildProcess;

constexpr int32_t kBlockSize = 4096;

bool ObjectExists(const std::string& name) {
  // Looks at the file behind the shared object, so the check itself neither opens nor creates one.
  // For user 1000 and the name "x.mutex" the path is /dev/shm/slm.1000.x.mutex.
  struct stat st {};
  return ::stat(("/dev/shm/slm." + std::to_string(::getuid()) + "." + name).c_str(), &st) == 0;
}

// Waits (bounded) until a condition seen from outside the monitor holds.
template <typename TCondition>
bool Await(TCondition condition) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The condition is tested before the clock, so one that already holds succeeds however late it
  // is.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    sched_yield();
  }
  return true;
}

TEST(SharedMonitor, OpenCreatesUnderAGuidNameOrOpensOnlyWhatExists) {
  TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
  EXPECT_TRUE(monitor->MainAbandoned()) << "a closed monitor does not lock";
  ASSERT_TRUE(monitor->Open(kBlockSize, u""));
  const std::u16string name = monitor->Name();
  // The 36 characters of a GUID with its hyphens, plus two braces.
  ASSERT_EQ(name.size(), 38u);
  EXPECT_EQ(name.front(), u'{');
  EXPECT_EQ(name.back(), u'}');
  for (char16_t c : name.substr(1, 36))
    EXPECT_TRUE(c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << WideToUTF8(name);
  EXPECT_TRUE(monitor->Creator());
  EXPECT_EQ(monitor->Size(), kBlockSize);
  EXPECT_FALSE(monitor->MainAbandoned());

  EXPECT_FALSE(monitor->Open(kBlockSize, u"")) << "already open";
  EXPECT_EQ(monitor->Name(), name);

  TRef<TSharedMonitor> other = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(other->Open(kBlockSize, name));
  EXPECT_FALSE(other->Creator());
  // Written through one monitor and read through the other, which shows that both map the same
  // memory and not a copy.
  other->Memory()[100] = 7;
  EXPECT_EQ(monitor->Memory()[100], 7);

  struct Case {
    const char* what;
    std::u16string name;
    int32_t size;
  };
  // The last row names a block that does exist but asks for 4097 bytes where it has 4096. A
  // refused monitor must be left without a name, as if Open had not been called.
  const Case cases[] = {
      {"a name that names no block", u"{00000000-0000-0000-0000-000000000000}", kBlockSize},
      {"a name with a folder", u"../x", kBlockSize},
      {"more bytes than the block has", name, kBlockSize + 1},
  };
  for (const Case& c : cases) {
    TRef<TSharedMonitor> refused = MakeRef<TSharedMonitor>();
    EXPECT_FALSE(refused->Open(c.size, c.name)) << c.what;
    EXPECT_TRUE(refused->Name().empty()) << c.what;
  }
  EXPECT_FALSE(ObjectExists("{00000000-0000-0000-0000-000000000000}.mutex")) << "no mutex or event made";
  EXPECT_FALSE(ObjectExists("{00000000-0000-0000-0000-000000000000}.event"));

  const std::string name8 = WideToUTF8(name);
  // Both sides are shut before the objects are looked for, so a name still found would be a real
  // leftover.
  other.Reset();
  monitor->Close();
  EXPECT_TRUE(monitor->Name().empty());
  for (const char* suffix : {"", ".mutex", ".mutex2", ".event"}) EXPECT_FALSE(ObjectExists(name8 + suffix)) << suffix;
  ASSERT_TRUE(monitor->Open(kBlockSize, u"")) << "a closed monitor opens again";
  EXPECT_NE(monitor->Name(), name);
}

TEST(SharedMonitor, EntriesNestAndALeaveTooManyDoesNothing) {
  TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(monitor->Open(kBlockSize, u""));
  platform::TProcessMutex main;
  ASSERT_TRUE(main.Open(WideToUTF8(monitor->Name()) + ".mutex"));
  // The probe runs in a process of its own because the question is whether a peer could get in. It
  // tries with a timeout of 0, so a held lock gives exit code 1 at once instead of blocking the
  // test.
  auto isFree = [&] {
    TChildProcess child([&](TChildProcess&) {
      platform::TProcessMutex probe;
      return probe.Open(WideToUTF8(monitor->Name()) + ".mutex") && probe.Lock(0) == platform::TLockResult::Acquired ? 0 : 1;
    });
    return child.Wait() == 0;
  };
  monitor->Enter();
  monitor->Enter();
  EXPECT_EQ(monitor->NestingCount(), 2);
  monitor->Leave();
  // Two entries and one leave: the count is down to 1 and the lock must still be held.
  EXPECT_FALSE(isFree());
  monitor->Leave();
  EXPECT_TRUE(isFree());
  monitor->Leave();
  // The extra leave must not take the count to -1, or the next entry would bring it only to 0
  // while holding the lock.
  EXPECT_EQ(monitor->NestingCount(), 0);
  EXPECT_TRUE(isFree());

  monitor->Enter();
  monitor->Wait(0);
  EXPECT_EQ(monitor->NestingCount(), 1) << "a wait of 0 ms returns with the lock held again";
  EXPECT_FALSE(isFree());
  monitor->Leave();
}

TEST(SharedMonitor, AnEntryOfAnotherProcessWakesTheWaiterWhichReturnsAfterItLeft) {
  TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(monitor->Open(kBlockSize, u""));
  const std::u16string name = monitor->Name();
  // Taken before the child starts, so the child's entry blocks until the parent's wait lets the
  // lock go.
  monitor->Enter();
  TChildProcess child([&](TChildProcess&) {
    TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
    if (!peer->Open(kBlockSize, name)) return 1;
    peer->Enter();  // free once the parent waits
    peer->Memory()[0] = 1;
    // Gives the parent a chance to run between the two writes. If its wait returned before the
    // child had left, it could find the first byte set and the second still 0.
    sched_yield();
    peer->Memory()[1] = 1;
    peer->Leave();
    return 0;
  });
  uint8_t* block = monitor->Memory();
  // The first byte decides, not the return of a wait, since a wait may return before the child has
  // written. The limit counts rounds; a single wait has no time limit of its own.
  for (int rounds = 0; block[0] == 0 && rounds < 1000; ++rounds) monitor->Wait(kMonitorInfinite);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 1) << "returned before the other side left";
  EXPECT_EQ(monitor->NestingCount(), 1);
  monitor->Leave();
  EXPECT_EQ(child.Wait(), 0);
}

TEST(SharedMonitor, AHolderKilledInsideTheLockLeavesTheMainMutexAbandoned) {
  // Either side may be the one that dies: the editor that made the block, or the encoding program.
  for (const bool killCreator : {false, true}) {
    const char* what = killCreator ? "creator killed" : "opener killed";
    TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
    std::u16string name;
    std::unique_ptr<TChildProcess> child;
    // Carries the block's name from the child to the parent when the child is the creator, as the
    // name is made only after the fork.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    if (killCreator) {
      child = std::make_unique<TChildProcess>([&](TChildProcess& self) {
        TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
        if (!peer->Open(kBlockSize, u"")) return 1;
        const std::string name8 = WideToUTF8(peer->Name());
        // The name goes out before the lock is taken and the signal after it, so a parent that has
        // seen both knows the name and that the lock is held.
        if (::write(pipe[1], name8.data(), name8.size()) != static_cast<ssize_t>(name8.size())) return 2;
        peer->Enter();
        self.Signal();
        ::pause();
        return 0;
      });
      char buffer[38];
      ASSERT_EQ(::read(pipe[0], buffer, sizeof buffer), 38) << what;
      name = UTF8ToWide(std::string(buffer, sizeof buffer));
      ASSERT_TRUE(child->AwaitSignal()) << what;
      ASSERT_TRUE(monitor->Open(kBlockSize, name)) << what;
    } else {
      ASSERT_TRUE(monitor->Open(kBlockSize, u""));
      name = monitor->Name();
      child = std::make_unique<TChildProcess>([&](TChildProcess& self) {
        TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
        if (!peer->Open(kBlockSize, name)) return 1;
        peer->Enter();
        self.Signal();
        ::pause();
        return 0;
      });
      ASSERT_TRUE(child->AwaitSignal()) << what;
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    // The child has signalled from inside the lock in both branches, so it dies as the holder.
    child->Kill();
    EXPECT_EQ(child->Wait(), -SIGKILL) << what;
    // The death is not noticed by itself: the flag stays false until an entry comes upon the
    // abandoned mutex.
    EXPECT_FALSE(monitor->MainAbandoned()) << what;
    monitor->Enter();
    EXPECT_TRUE(monitor->MainAbandoned()) << what;
    EXPECT_EQ(monitor->NestingCount(), 1) << what;
    // From now on nothing blocks on the main mutex.
    monitor->Enter();
    // With the main mutex abandoned, entering again and waiting must still return, and the nesting
    // count must still balance.
    monitor->Wait(0);
    monitor->Leave();
    monitor->Leave();
    EXPECT_EQ(monitor->NestingCount(), 0) << what;
    const std::string name8 = WideToUTF8(name);
    // In the "creator killed" round this monitor only opened the block, yet its close must leave
    // none of the four names behind, as the dead creator can no longer remove them.
    monitor->Close();
    for (const char* suffix : {"", ".mutex", ".mutex2", ".event"})
      EXPECT_FALSE(ObjectExists(name8 + suffix)) << what << " " << suffix;
  }
}

TEST(SharedMonitor, CloseWakesAWaiterInTheOtherProcess) {
  TRef<TSharedMonitor> monitor = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(monitor->Open(kBlockSize, u""));
  const std::u16string name = monitor->Name();
  const std::string name8 = WideToUTF8(name);
  TChildProcess child([&](TChildProcess& self) {
    TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
    if (!peer->Open(kBlockSize, name)) return 1;
    peer->Enter();
    // An endless wait, so the signal further down can be sent only if the parent's close ends it.
    peer->Wait(kMonitorInfinite);
    peer->Leave();
    self.Signal();
    return 0;
  });
  // The child is waiting once it holds the wait mutex and has let the main one go (its event is
  // reset by then); raw locks do not touch the event.
  platform::TProcessMutex main, waitMutex;
  ASSERT_TRUE(main.Open(name8 + ".mutex"));
  ASSERT_TRUE(waitMutex.Open(name8 + ".mutex2"));
  // Tries the mutex without waiting and gives it straight back if it got it, abandoned or not.
  // Keeping it would block the child that is being watched.
  auto busy = [](platform::TProcessMutex& mutex) {
    const platform::TLockResult result = mutex.Lock(0);
    if (result == platform::TLockResult::Acquired || result == platform::TLockResult::Abandoned) mutex.Unlock();
    return result == platform::TLockResult::TimedOut;
  };
  // Both halves are needed. Before the child enters, both mutexes are free; while it is inside the
  // lock, the main one is busy. Only a held wait mutex with a free main one shows that it is
  // waiting.
  ASSERT_TRUE(Await([&] { return busy(waitMutex) && !busy(main); }));
  // The raw handles have done their work and are closed first, so what wakes the child is the
  // monitor's own close.
  main.Close();
  waitMutex.Close();
  monitor->Close();
  EXPECT_TRUE(child.AwaitSignal());
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace slm
