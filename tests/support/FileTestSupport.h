// Test helpers for the file system: a fresh folder per test, whole-file reads and writes, and
// child processes.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"

extern char** environ;

namespace slm::test {

// A fresh folder under $TMPDIR (or /tmp), removed afterwards with its permissions restored first.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/slm-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    mPath = pattern;
  }
  ~TempDir() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(mPath, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(mPath.c_str(), 0700);
    fs::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return mPath; }
  std::string operator/(const std::string& name) const { return mPath + "/" + name; }
  std::u16string WPath(const std::string& name = "") const {
    return UTF8ToWide(name.empty() ? mPath : mPath + "/" + name);
  }
  // The names in the folder (to see that nothing was left behind).
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(mPath)) names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::string mPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Whether a name exists (a link counts, whatever it points to), and its permission bits.
inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts a program found on PATH; stdinFd (when >= 0) becomes its input; quiet drops its output.
inline pid_t Spawn(const std::vector<std::string>& args, int stdinFd = -1, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int r = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), TToolEnvironment().Get());
  posix_spawn_file_actions_destroy(&actions);
  return r == 0 ? pid : -1;
}

inline int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program found on PATH and returns what it wrote to its output, trailing newline removed;
// ok is false when it could not run or failed.
inline std::string RunOutput(const std::vector<std::string>& args, bool* ok = nullptr) {
  int fds[2];
  if (ok) *ok = false;
  if (::pipe(fds) != 0) return std::string();
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = -1;
  const int r = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), TToolEnvironment().Get());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  if (r != 0) return std::string();
  const int code = ExitCodeOf(pid);
  if (ok) *ok = code == 0;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Sets (or, with nullptr, unsets) an environment variable for the scope and restores it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : mName(name) {
    if (const char* v = std::getenv(name)) mOld = v, mHad = true;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (mHad) ::setenv(mName.c_str(), mOld.c_str(), 1);
    else ::unsetenv(mName.c_str());
  }

 private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
};

// Environment variables changed for one test: Set and Unset remember the first value they
// replace, and the guard puts every one back when it ends; the constructor unsets a list first.
class EnvGuard {
 public:
  EnvGuard() = default;
  explicit EnvGuard(std::initializer_list<const char*> unset) {
    for (const char* name : unset) Unset(name);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (const auto& [name, value] : mSaved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // nullptr unsets.
  void Set(const char* name, const char* value) {
    Remember(name);
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }
  void Unset(const char* name) { Set(name, nullptr); }

 private:
  void Remember(const char* name) {
    if (mSaved.count(name)) return;
    const char* v = std::getenv(name);
    mSaved[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> mSaved;
};

}  // namespace slm::test
