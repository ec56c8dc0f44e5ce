// Tests of the Secret Service against a real one: the current test runs again in a fresh copy of
// the test program inside a private D-Bus session (dbus-run-session) where gnome-keyring holds an
// unlocked login keyring in a folder of the test's own; secret-tool, the desktop's own client,
// reads back what the program stored. And the opposite: no session bus at all.
//
//   TEST(Secrets, Behaviour) {
//     if (test::RunInKeyringSession()) return;  // the parent: the child ran the test
//     ...                                       // the child: the keyring answers on the bus
//   }
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

constexpr char kKeyringChild[] = "SLM_KEYRING_CHILD";

inline bool HaveKeyringTools() { return HaveTools({"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}); }

// In the parent: runs the current test again in the child's session, expects it to pass and
// answers true. In the child: answers false.
inline bool RunInKeyringSession(const std::string& home) {
  if (std::getenv(kKeyringChild) != nullptr) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::filesystem::create_directories(home + "/data");
  std::filesystem::create_directories(home + "/config");
  std::filesystem::create_directories(home + "/run");
  ::chmod((home + "/run").c_str(), 0700);
  ScopedEnv child(kKeyringChild, "1");
  ScopedEnv homeVariable("HOME", home.c_str());
  ScopedEnv data("XDG_DATA_HOME", (home + "/data").c_str());
  ScopedEnv config("XDG_CONFIG_HOME", (home + "/config").c_str());
  ScopedEnv runtime("XDG_RUNTIME_DIR", (home + "/run").c_str());
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  // The keyring's password comes on its input; it makes the login keyring and unlocks it.
  const pid_t pid = Spawn({"dbus-run-session", "--", "sh", "-c",
                           "printf %s keyring-of-the-test | gnome-keyring-daemon --unlock --components=secrets "
                           ">/dev/null && exec \"$0\" --gtest_filter=\"$1\"",
                           std::filesystem::read_symlink("/proc/self/exe").string(), name});
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_EQ(ExitCodeOf(pid), 0) << "the run in the keyring's session failed (its output is above)";
  }
  return true;
}

inline bool InKeyringSession() { return std::getenv(kKeyringChild) != nullptr; }

// What secret-tool finds for the name, and whether it found anything.
inline std::string SecretToolLookup(const std::string& name, bool* found = nullptr) {
  bool ok = false;
  std::string out = RunOutput({"secret-tool", "lookup", "application", "slidemill", "name", name}, &ok);
  if (found) *found = ok;
  return out;
}

// No session bus for the scope: neither an address nor a bus socket.
class TNoSessionBus {
 public:
  explicit TNoSessionBus(const std::string& emptyFolder)
      : mAddress("DBUS_SESSION_BUS_ADDRESS", nullptr), mRuntime("XDG_RUNTIME_DIR", emptyFolder.c_str()) {}

 private:
  ScopedEnv mAddress;
  ScopedEnv mRuntime;
};

}  // namespace slm::test
