// Outside tools and reference data that tests compare against, and the rule for when one is
// missing: a developer's test skips, but under CI (CI=true) it fails, so a missing package can
// never make a reference check vanish silently.
//
//   SLM_REQUIRE(test::HaveTools({"djpeg", "convert"}), "libjpeg-turbo tools or ImageMagick missing");
//
// The macro returns from the test body (or SetUp) like GTEST_SKIP and GTEST_FAIL do.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace slm::test {

// The environment of a tool a test runs: the test's own, with LC_ALL=C.UTF-8 unless the test names
// an LC_ALL itself. Where the environment names no locale (LANG unset, as on a fresh machine) a
// tool runs in the C locale, and xdotool then refuses to type any text beyond ASCII.
class TToolEnvironment {
 public:
  TToolEnvironment() {
    const char* all = std::getenv("LC_ALL");
    const bool own = all != nullptr && *all != '\0';
    for (char** e = environ; *e != nullptr; ++e)
      if (own || std::strncmp(*e, "LC_ALL=", 7) != 0) mEntries.emplace_back(*e);
    if (!own) mEntries.emplace_back("LC_ALL=C.UTF-8");
    for (std::string& entry : mEntries) mPointers.push_back(entry.data());
    mPointers.push_back(nullptr);
  }
  TToolEnvironment(const TToolEnvironment&) = delete;
  TToolEnvironment& operator=(const TToolEnvironment&) = delete;
  char** Get() { return mPointers.data(); }

 private:
  std::vector<std::string> mEntries;
  std::vector<char*> mPointers;
};

inline bool UnderCi() {
  const char* value = std::getenv("CI");
  return value != nullptr && std::string(value) == "true";
}

// A program of that name on PATH (looked up directly, no shell).
inline bool OnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    struct stat st {};
    const std::string candidate = dir + "/" + name;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

inline bool HaveTools(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (!OnPath(name)) return false;
  return true;
}

inline bool HaveFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// An X server of its own (Xvfb) for a test, at a given depth and screen size (and at that many dots
// per inch when dpi is above 0); Display() is empty when it could not start. The server says when
// it is ready (-displayfd): no waiting by the clock.
class TXvfb {
 public:
  explicit TXvfb(int depth = 24, const std::string& size = "64x64", int dpi = 0) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const std::string screen = size + "x" + std::to_string(depth);
    // -noreset: the server would reset whenever its last client leaves, refusing connections meanwhile.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    if (dpi > 0) args.insert(args.end(), {"-dpi", std::to_string(dpi)});
    // SLM_XVFB_DISPLAY (":31") pins the server's number, for machines where each user keeps to
    // numbers of their own; otherwise the server takes the first free one.
    if (const char* pinned = std::getenv("SLM_XVFB_DISPLAY"); pinned != nullptr && pinned[0] == ':')
      args.insert(args.begin() + 1, pinned);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    TToolEnvironment tool;
    mPid = ::fork();
    if (mPid == 0) {
      // The server ends with the test process, also when a crash or a sanitizer's exit skips the
      // destructor: a server left behind holds its display number for every later test.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(ready[1], 3);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvpe("Xvfb", argv.data(), tool.Get());
      ::_exit(127);
    }
    ::close(ready[1]);
    if (mPid < 0) {
      ::close(ready[0]);
      return;
    }
    std::string number;
    char c = 0;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(ready[0]);
    if (!number.empty()) mDisplay = ":" + number;
  }
  ~TXvfb() {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return mDisplay; }

 private:
  pid_t mPid = -1;
  std::string mDisplay;
};

}  // namespace slm::test

// Skips the test when the condition is false; under CI the test fails instead.
#define SLM_REQUIRE(condition, what)                                                          \
  switch (0)                                                                                  \
  case 0:                                                                                     \
  default:                                                                                    \
    if (condition) {                                                                          \
    } else if (::slm::test::UnderCi())                                                        \
      GTEST_FAIL() << (what) << " (needed under CI: the reference check must run)";           \
    else                                                                                      \
      GTEST_SKIP() << (what)
