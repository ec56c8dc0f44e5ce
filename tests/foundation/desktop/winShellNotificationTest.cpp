/*
 * Tests that the drive notifier watches for changes only while someone listens, and that a change
 * reaches the listeners. One test sends the notification message by hand to the application's
 * window and counts what the handlers receive. Another lets a child shell mount and unmount a
 * folder in its own mount namespace and points a notifier at that process's mount table. The two
 * sides take turns over a pair of pipes, so each change has been seen before the next is made. The
 * last test has no application at all.
 */
#include "foundation/desktop/winShellNotification.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/app/EventTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/app/kvEvents.h"

extern char** environ;

namespace slm {
namespace {

using test::kHangMs;

using test::TCountingHandler;

class MonitorDriveNotifierTest : public test::ApplicationFixture {
 protected:
  void TearDown() override {
    // The shared notifier has to go while the application still exists, so this comes before the
    // fixture's own teardown.
    FinalizeShellNotification();
    test::ApplicationFixture::TearDown();
  }
};

// Follows the registration through one full life: the first handler starts it, a second leaves it
// alone, the last one to leave ends it, and a new handler starts it again.
TEST_F(MonitorDriveNotifierTest, TheWatchRunsExactlyWhileHandlersListen) {
  TDriveChangeShellNotifier* notifier = DriveChangeNotifier();
  EXPECT_EQ(DriveChangeNotifier(), notifier);
  EXPECT_GE(notifier->MessageNumber(), 5121u);
  EXPECT_FALSE(notifier->Registered());
  EXPECT_EQ(notifier->Registration(), 0u);
  auto* a = New<TCountingHandler>();
  auto* b = New<TCountingHandler>();
  notifier->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, a);
  EXPECT_TRUE(notifier->Registered());
  const uintptr_t registration = notifier->Registration();
  EXPECT_NE(registration, 0u);
  notifier->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, b);
  // An unchanged registration shows that the second handler joined the running watch instead of
  // starting another.
  EXPECT_EQ(notifier->Registration(), registration);

  // Each notification fires event 1 once for every listener, with no parameter.
  platform::SendMessage(app->Handle(), notifier->MessageNumber(), 0, 0);
  ASSERT_EQ(a->Tags.size(), 1u);
  ASSERT_EQ(b->Tags.size(), 1u);
  EXPECT_EQ(a->Tags[0], 1);
  EXPECT_EQ(a->Senders[0], notifier);
  EXPECT_EQ(a->Params[0], nullptr);
  platform::SendMessage(app->Handle(), notifier->MessageNumber(), 0, 0);
  // SendMessage returns only after the message is handled, so the count can be read at once
  // without pumping.
  EXPECT_EQ(a->Tags.size(), 2u);

  notifier->Events()->RemoveHandler(TDriveChangeShellNotifier::kDriveChanged, a);
  EXPECT_TRUE(notifier->Registered());
  b->Free();  // a disposed handler leaves its events
  EXPECT_FALSE(notifier->Registered());
  EXPECT_EQ(notifier->Registration(), 0u);
  // With no handler left, the same message must reach nobody, so the count stays at two.
  platform::SendMessage(app->Handle(), notifier->MessageNumber(), 0, 0);
  EXPECT_EQ(a->Tags.size(), 2u);

  // And again.
  notifier->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, a);
  EXPECT_TRUE(notifier->Registered());
  // Finalising while a handler still listens detaches it but does not free it; the test still owns
  // it and frees it afterwards.
  FinalizeShellNotification();
  EXPECT_EQ(a->HeadEvents(), nullptr);
  a->Free();
}

// A shell in a mount namespace of its own, mounting and unmounting a folder when told to.
class TMountingChild {
 public:
  // If a pipe or the spawn fails, the process id stays or becomes -1, which the test reads as a
  // reason to skip.
  explicit TMountingChild(const std::string& folder) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    // The shell stops at each read until Tell sends a line, and reports each step that worked. The
    // first argument after the script becomes $0, so the folder needs no quoting inside the
    // script. The last read keeps the process alive, and with it its mount table under /proc.
    const std::string script =
        "echo ready; read a; mount -t tmpfs slmtest \"$0\" && echo mounted; read b; umount \"$0\" && echo unmounted; "
        "read c";
    std::vector<std::string> args = {"unshare", "-m", "--propagation", "private", "sh", "-c", script, folder};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so that vector must not change before the spawn.
    // The list has to end with a null pointer.
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads commands on its standard input and answers on its standard output. Its
    // copies of the parent's two ends are closed, since a write end left open in the child would
    // keep it from ever seeing the end of its own input.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The id is unspecified after a failed spawn, so it is set back to the value that means no
    // child.
    if (::posix_spawnp(&mPid, "unshare", &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends were closed just above. Otherwise ReadLine would wait forever on a child
    // that had died, because the parent itself would hold the pipe open.
    mIn = in[1];
    mOut = out[0];
  }
  ~TMountingChild() {
    if (mIn >= 0) ::close(mIn);
    if (mOut >= 0) ::close(mOut);
    // The check matters: kill with -1 would signal every process the user may signal. Waiting
    // afterwards keeps the killed child from staying behind as a zombie.
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      ::waitpid(mPid, nullptr, 0);
    }
  }
  pid_t Pid() const { return mPid; }
  // The next line the child writes ("" at its end).
  std::string ReadLine() {
    // Reading single bytes leaves whatever follows the newline in the pipe for the next call.
    std::string line;
    char c;
    while (::read(mOut, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // One newline completes exactly one read of the script.
  void Tell() { [[maybe_unused]] ssize_t n = ::write(mIn, "\n", 1); }

 private:
  pid_t mPid = -1;
  int mIn = -1;
  int mOut = -1;
};

TEST_F(MonitorDriveNotifierTest, MountingAndUnmountingAreNotifiedOnceEach) {
  test::TempDir dir;
  TMountingChild child(dir.Path());
  if (child.Pid() <= 0 || child.ReadLine() != "ready") GTEST_SKIP() << "no mount namespace can be made here";
  // The mount is private to the child and does not show in this process's own table. unshare runs
  // the shell in its own place, so the spawned id is also the shell's.
  const std::string table = "/proc/" + std::to_string(child.Pid()) + "/mountinfo";
  auto* notifier = New<TDriveChangeShellNotifier>(table.c_str());
  auto* handler = New<TCountingHandler>();
  // Listening starts before the child is told to mount, so that the change falls within the watch.
  notifier->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, handler);
  ASSERT_TRUE(notifier->Registered());

  child.Tell();
  if (child.ReadLine() != "mounted") {
    notifier->Free();
    handler->Free();
    GTEST_SKIP() << "mounting is not allowed here";
  }
  // Waiting for the first notification before asking for the unmount keeps the two changes from
  // being seen as one.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return handler->Tags.size() >= 1; }, kHangMs));
  child.Tell();
  ASSERT_EQ(child.ReadLine(), "unmounted");
  ASSERT_TRUE(test::PumpUntil(app, [&] { return handler->Tags.size() >= 2; }, kHangMs));
  // Nothing else changed: no further notification.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // Keeps handling messages for 300 ms, so that a late extra notification would be counted. The
  // limit is longer than the period, so the condition ends the wait.
  test::PumpUntil(app, [&] { return std::chrono::steady_clock::now() >= end; }, 1300);
  EXPECT_EQ(handler->Tags.size(), 2u);
  EXPECT_EQ(handler->Senders[0], notifier);

  // Here the notifier goes first and the handler must be left without events. The earlier test
  // frees a handler first.
  notifier->Free();
  EXPECT_EQ(handler->HeadEvents(), nullptr);
  handler->Free();
  child.Tell();
}

// A plain test without the fixture, as the fixture would create the application that must be
// absent. Adding a handler is still allowed, but no watch starts.
TEST(DriveNotifierWithoutApplicationTest, ListenersWithoutAnApplicationRegisterNothing) {
  ASSERT_EQ(GetApplication(), nullptr);
  test::CaptureReports capture;
  auto* notifier = New<TDriveChangeShellNotifier>();
  auto* handler = New<TCountingHandler>();
  notifier->Events()->AddHandler(TDriveChangeShellNotifier::kDriveChanged, handler);
  EXPECT_FALSE(notifier->Registered());
  EXPECT_EQ(notifier->Registration(), 0u);
  handler->Free();
  notifier->Free();
}

}  // namespace
}  // namespace slm
