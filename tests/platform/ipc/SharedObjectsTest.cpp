/*
 * Exercises named shared memory, mutexes and events across real processes, with checks of which
 * names are accepted and when a name disappears. The usual pattern is that the parent picks a name
 * and a child opens or creates the object under it, signals that it is ready, then exits with a
 * code or sleeps until it is killed. The parent waits for that signal before acting and reaps the
 * child before checking what its end left behind. Names are also looked up directly in the file
 * system, so a check does not depend on the classes being tested.
 */
#include "platform/ipc/SharedObjects.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/ChildProcessSupport.h"

namespace slm::platform {
namespace {

using test::TChildProcess;

// The process id keeps parallel test runs apart and the counter keeps names within one run apart,
// for example ipc-test-42-1 and then ipc-test-42-2. A forked child has another id and its own copy
// of the counter, so a name both sides need must be made before the fork and captured.
std::string FreshName() {
  static int counter = 0;
  return "ipc-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Mirrors where the implementation puts its names: user 1000 and name "x" give
// /dev/shm/slm.1000.x. If that layout changes, this must change with it, or the existence checks
// look in the wrong place.
std::string SystemPath(const std::string& name) { return "/dev/shm/slm." + std::to_string(::getuid()) + "." + name; }

// Only looks at the file and never opens the object, so asking neither adds a holder nor removes a
// leftover name.
bool NameExists(const std::string& name) {
  struct stat st {};
  return ::stat(SystemPath(name).c_str(), &st) == 0;
}

TEST(SharedMemory, ANewBlockIsZeroPrivateAndSeenByAnotherProcess) {
  const std::string name = FreshName();
  TSharedMemory block;
  ASSERT_TRUE(block.Create(name, 10000));
  EXPECT_TRUE(block.Creator());
  const auto* bytes = static_cast<const unsigned char*>(block.Memory());
  for (size_t i = 0; i < block.Size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  struct stat st {};
  ASSERT_EQ(::stat(SystemPath(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TChildProcess child([&](TChildProcess&) {
    TSharedMemory other;
    if (!other.Open(name, 10000) || other.Creator()) return 1;
    // Bytes 9990 to 9999 are the last ten of the 10000 requested, so this also shows that the far
    // end of the block is mapped. The text is exactly ten characters and its terminator is not
    // copied.
    std::memcpy(static_cast<char*>(other.Memory()) + 9990, "from child", 10);
    return 0;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(std::memcmp(bytes + 9990, "from child", 10), 0);
}

TEST(SharedMemory, RefusesWhatItCannotHonour) {
  const std::string name = FreshName();
  TSharedMemory block;
  ASSERT_TRUE(block.Create(name, 4096));
  struct Case {
    const char* what;
    std::string name;
    size_t size;
    bool create;
  };
  const Case cases[] = {
      {"a name already taken", name, 4096, true},
      {"a name nobody made", FreshName(), 4096, false},
      {"more bytes than the block has", name, 4097, false},
      {"no bytes", FreshName(), 0, true},
      {"a folder in the name", "a/b", 16, true},
      {"a climb", "..", 16, true},
      {"a space", "a b", 16, true},
      {"a name too long", std::string(201, 'x'), 16, true},
  };
  // Each refused object is destroyed at the end of its turn. The check after the loop shows that
  // this cleanup does not take away the name the first block still holds.
  for (const Case& c : cases) {
    TSharedMemory other;
    EXPECT_FALSE(c.create ? other.Create(c.name, c.size) : other.Open(c.name, c.size)) << c.what;
    EXPECT_FALSE(other.IsOpen()) << c.what;
  }
  EXPECT_TRUE(NameExists(name));
  TSharedMemory smaller;
  EXPECT_TRUE(smaller.Open(name, 100)) << "a view smaller than the block";
  EXPECT_TRUE(IsValidSharedName("{0A1B2C3D-0000-1111-2222-333344445555}.mutex2"));
}

TEST(SharedMemory, TheLastHolderRemovesTheNameEvenAfterTheOthersWereKilled) {
  const std::string name = FreshName();
  {
    TSharedMemory block;
    ASSERT_TRUE(block.Create(name, 64));
    TSharedMemory opener;
    ASSERT_TRUE(opener.Open(name, 64));
    block.Close();
    EXPECT_TRUE(NameExists(name)) << "another holder keeps it";
    opener.Close();
    EXPECT_FALSE(NameExists(name));
  }
  {
    TSharedMemory block;
    ASSERT_TRUE(block.Create(name, 64));
    // The child sleeps after signalling, so the kill ends it with its view still open and no
    // destructor runs.
    TChildProcess child([&](TChildProcess& self) {
      TSharedMemory other;
      if (!other.Open(name, 64)) return 1;
      self.Signal();
      ::pause();
      return 0;
    });
    ASSERT_TRUE(child.AwaitSignal());
    child.Kill();
    // Reaping makes sure the child is really gone before the close decides whether anyone else
    // still holds the name.
    child.Wait();
    block.Close();
    EXPECT_FALSE(NameExists(name));
  }
  {
    // The creator killed: the survivor removes the name when it closes.
    TSharedMemory survivor;
    TChildProcess child([&](TChildProcess& self) {
      TSharedMemory creator;
      if (!creator.Create(name, 64)) return 1;
      self.Signal();
      ::pause();
      return 0;
    });
    ASSERT_TRUE(child.AwaitSignal());
    // The survivor must open before the kill, so that a live holder exists when the creator dies.
    ASSERT_TRUE(survivor.Open(name, 64));
    child.Kill();
    child.Wait();
    EXPECT_TRUE(NameExists(name));
    survivor.Close();
    EXPECT_FALSE(NameExists(name));
  }
}

// A name is held while a process has it open; once every holder was killed it is not, and the
// question removes the name they left.
TEST(SharedNames, ANameIsHeldUntilItsLastHolderEndsKilledOrNot) {
  const std::string name = FreshName();
  EXPECT_FALSE(IsSharedNameHeld(name)) << "no such name";
  EXPECT_FALSE(IsSharedNameHeld("no/slash"));
  {
    TProcessEvent event;
    ASSERT_TRUE(event.Create(name, true, false));
    EXPECT_TRUE(IsSharedNameHeld(name)) << "held by this process";
    EXPECT_TRUE(NameExists(name)) << "asking leaves a held name alone";
  }
  EXPECT_FALSE(IsSharedNameHeld(name)) << "closed";
  TChildProcess child([&](TChildProcess& self) {
    TProcessEvent event;
    if (!event.Create(name, true, false)) return 1;
    self.Signal();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(child.AwaitSignal());
  EXPECT_TRUE(IsSharedNameHeld(name)) << "held by the child";
  child.Kill();
  child.Wait();
  // This has to come before the next question, because asking removes the name.
  EXPECT_TRUE(NameExists(name)) << "the killed holder could not remove it";
  EXPECT_FALSE(IsSharedNameHeld(name));
  EXPECT_FALSE(NameExists(name)) << "the question removed the name nobody holds";
}

TEST(ProcessMutex, AnOwnerKilledInsideTheLockLeavesItAbandonedAndUsable) {
  const std::string name = FreshName();
  TProcessMutex mutex;
  ASSERT_TRUE(mutex.Create(name));
  TChildProcess child([&](TChildProcess& self) {
    TProcessMutex other;
    if (!other.Create(name) || other.Creator() || other.Lock(-1) != TLockResult::Acquired) return 1;
    self.Signal();
    ::pause();  // killed here, inside the lock
    return 0;
  });
  ASSERT_TRUE(child.AwaitSignal());
  EXPECT_EQ(mutex.Lock(0), TLockResult::TimedOut) << "held by the child";
  EXPECT_EQ(mutex.Lock(20), TLockResult::TimedOut);
  child.Kill();
  // A child ended by a signal is reported as the negative signal number, which tells it apart from
  // an ordinary exit code.
  EXPECT_EQ(child.Wait(), -SIGKILL);
  // Abandoned still means the caller now owns the lock, so it must be unlocked. The state is
  // reported once: the next lock is a plain Acquired.
  EXPECT_EQ(mutex.Lock(-1), TLockResult::Abandoned);
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_EQ(mutex.Lock(0), TLockResult::Acquired);
  EXPECT_TRUE(mutex.Unlock());
}

TEST(ProcessMutex, ItsHolderMayTakeItAgainAndClosingGivesItBack) {
  const std::string name = FreshName();
  TProcessMutex mutex;
  ASSERT_TRUE(mutex.Create(name));
  EXPECT_TRUE(mutex.Creator());
  EXPECT_FALSE(mutex.Unlock()) << "not held";
  EXPECT_EQ(mutex.Lock(-1), TLockResult::Acquired);
  EXPECT_EQ(mutex.Lock(0), TLockResult::Acquired);
  EXPECT_TRUE(mutex.Unlock());
  // Two locks and one unlock leave a count of one. Another process has to test this, since the
  // holder itself would simply be let in again.
  TChildProcess held([&](TChildProcess&) {
    TProcessMutex other;
    return other.Open(name) && other.Lock(0) == TLockResult::TimedOut ? 0 : 1;
  });
  EXPECT_EQ(held.Wait(), 0) << "one of two locks given back: still held";
  // Keeps the name open while the first object closes, so the next child still finds a mutex to
  // open.
  TProcessMutex second;
  ASSERT_TRUE(second.Open(name));
  mutex.Close();  // closes with one lock still taken
  TChildProcess free([&](TChildProcess&) {
    TProcessMutex other;
    if (!other.Open(name) || other.Lock(0) != TLockResult::Acquired) return 1;
    return other.Unlock() ? 0 : 2;
  });
  EXPECT_EQ(free.Wait(), 0);
  TProcessMutex missing;
  EXPECT_FALSE(missing.Open(FreshName()));
  EXPECT_EQ(missing.Lock(0), TLockResult::Failed);
}

TEST(ProcessEvent, ASetInAnotherProcessWakesTheWaiter) {
  const std::string name = FreshName();
  struct Case {
    const char* what;
    bool manual;
  };
  for (const Case& c : {Case{"manual reset", true}, Case{"automatic reset", false}}) {
    TProcessEvent event;
    ASSERT_TRUE(event.Create(name + (c.manual ? "m" : "a"), c.manual, false)) << c.what;
    EXPECT_FALSE(event.Wait(0)) << c.what;
    EXPECT_FALSE(event.Wait(10)) << c.what;
    TChildProcess child([&](TChildProcess& self) {
      TProcessEvent other;
      if (!other.Open(name + (c.manual ? "m" : "a"))) return 1;
      self.Signal();
      return other.Set() ? 0 : 2;
    });
    ASSERT_TRUE(child.AwaitSignal()) << c.what;
    // Works whether the child sets the event before or after this wait begins, because a set event
    // stays set until a wait takes it or it is reset.
    EXPECT_TRUE(event.Wait(-1)) << c.what;
    EXPECT_EQ(child.Wait(), 0) << c.what;
    // A manual-reset event stays set; an automatic one was taken by the wait.
    EXPECT_EQ(event.Wait(0), c.manual) << c.what;
    event.Reset();
    EXPECT_FALSE(event.Wait(0)) << c.what;
  }
}

TEST(ProcessEvent, AWaiterKilledInsideItsWaitHindersNobody) {
  const std::string name = FreshName();
  TProcessEvent event;
  ASSERT_TRUE(event.Create(name, true, false));
  TChildProcess child([&](TChildProcess& self) {
    TProcessEvent other;
    if (!other.Open(name)) return 1;
    self.Signal();
    other.Wait(-1);
    return 0;
  });
  ASSERT_TRUE(child.AwaitSignal());
  child.Kill();
  child.Wait();
  EXPECT_TRUE(event.Set());
  EXPECT_TRUE(event.Wait(0));
  TProcessEvent second;
  // Asks for automatic reset but gets the existing manual one. The earlier wait did not consume
  // the set state, so the wait below succeeds too.
  ASSERT_TRUE(second.Create(name, false, false)) << "opens the existing one";
  EXPECT_FALSE(second.Creator());
  EXPECT_TRUE(second.Wait(0)) << "it keeps its kind and state";
}

TEST(ProcessEvent, AnUnnamedEventIsSharedWithForkedChildren) {
  TProcessEvent event;
  ASSERT_TRUE(event.Create("", false, true));
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "automatic reset";
  // The child uses the inherited object itself and opens nothing by name. The event was already
  // emptied above, so only the child's set can end the last wait.
  TChildProcess child([&](TChildProcess&) { return event.Set() ? 0 : 1; });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(event.Wait(-1));
}

}  // namespace
}  // namespace slm::platform
