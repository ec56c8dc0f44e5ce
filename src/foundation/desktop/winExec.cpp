#include "foundation/desktop/winExec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winFileAPI.h"

extern char** environ;

namespace slm {

namespace {

bool IsSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

int32_t StatusToExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// Collects a child nobody waits for, so it does not stay behind as a zombie.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] {
      const TThreadSignalStack signalStack;
      WaitForChild(pid);
    }).detach();
  } catch (...) {
    // Without a thread the child stays a zombie until this process ends: harmless.
  }
}

// outFd, when given, becomes the child's standard output, inFd its standard input.
bool Spawn(const std::vector<std::u16string>& args, pid_t& pid, int outFd = -1, int inFd = -1) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<std::string> utf8;
  utf8.reserve(args.size());
  for (const std::u16string& a : args) {
    // A zero unit would silently cut the argument short.
    if (a.find(u'\0') != std::u16string::npos) return false;
    utf8.push_back(WideToUTF8(a));
  }
  std::vector<char*> argv;
  argv.reserve(utf8.size() + 1);
  for (std::string& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  if (outFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  if (inFd >= 0) ::posix_spawn_file_actions_adddup2(&actions, inFd, 0);
  // The child gets no descriptor of ours beyond the standard three, and a clean signal state.
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  bool searchPath = utf8[0].find('/') == std::string::npos;
  int r = searchPath ? ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ)
                     : ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    errno = r;
    return false;
  }
  return true;
}

bool RunArgs(const std::vector<std::u16string>& args, bool wait, bool reap, int32_t* exitCode) {
  if (exitCode) *exitCode = -1;
  pid_t pid = -1;
  if (!Spawn(args, pid)) return false;
  if (wait) {
    int status = WaitForChild(pid);
    if (exitCode) *exitCode = status < 0 ? -1 : StatusToExitCode(status);
  } else {
    if (exitCode) *exitCode = 0;
    if (reap) ReapLater(pid);
  }
  return true;
}

// --- run at exit ----------------------------------------------------------------------------

struct TRunAtExit {
  std::mutex Lock;
  std::vector<std::u16string> List;
  pid_t Owner = 0;
};

// Never destroyed: the finaliser below may run after other static objects are gone.
TRunAtExit& RunAtExitState() {
  static TRunAtExit* state = new TRunAtExit;
  return *state;
}

void StartRunAtExit(bool reap) {
  std::vector<std::u16string> list;
  {
    TRunAtExit& s = RunAtExitState();
    std::lock_guard lock(s.Lock);
    if (s.Owner != ::getpid()) return;
    list.swap(s.List);
  }
  for (const std::u16string& path : list) {
    try {
      // The entry is a program's path: started as one argument, so blanks in it need no quotes.
      RunArgs({path}, false, reap, nullptr);
    } catch (...) {
      // One failed start never stops the others.
    }
  }
}

struct TRunAtExitFinalizer {
  ~TRunAtExitFinalizer() {
    // The process is ending: its children are handed to the system, nobody needs to reap them.
    StartRunAtExit(false);
  }
} gRunAtExitFinalizer;

}  // namespace

std::vector<std::u16string> CommandLineToArgs(const std::u16string& commandLine) {
  std::vector<std::u16string> args;
  const size_t n = commandLine.size();
  size_t i = 0;
  while (i < n && IsSpaceOrTab(commandLine[i])) ++i;
  if (i >= n) return args;

  // The program: no escapes, so a folder path ending in a backslash stays intact.
  std::u16string program;
  if (commandLine[i] == u'"') {
    ++i;
    while (i < n && commandLine[i] != u'"') program += commandLine[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !IsSpaceOrTab(commandLine[i])) program += commandLine[i++];
  }
  args.push_back(program);

  for (;;) {
    while (i < n && IsSpaceOrTab(commandLine[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n) {
      char16_t c = commandLine[i];
      if (IsSpaceOrTab(c) && !quoted) break;
      if (c == u'\\') {
        size_t j = i;
        while (j < n && commandLine[j] == u'\\') ++j;
        size_t count = j - i;
        if (j < n && commandLine[j] == u'"') {
          arg.append(count / 2, u'\\');
          if (count % 2 == 1) {
            arg += u'"';
            i = j + 1;
          } else {
            i = j;  // the quote itself is handled next
          }
        } else {
          arg.append(count, u'\\');
          i = j;
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < n && commandLine[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
        continue;
      }
      arg += c;
      ++i;
    }
    args.push_back(std::move(arg));
  }
  return args;
}

bool RunProgramArgs(const std::vector<std::u16string>& args, bool wait, int32_t* exitCode) {
  return RunArgs(args, wait, true, exitCode);
}

TRunResult RunProgramArgsTimeout(const std::vector<std::u16string>& args, uint32_t timeoutMs, int32_t& exitCode) {
  exitCode = -1;
  pid_t pid = -1;
  if (!Spawn(args, pid)) return TRunResult::NotStarted;
  // A descriptor that becomes readable when the child ends lets poll do the timed wait.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    int r;
    do {
      r = ::poll(&entry, 1, timeoutMs > INT32_MAX ? -1 : static_cast<int>(timeoutMs));
    } while (r < 0 && errno == EINTR);
    ended = r > 0;
    ::close(pidfd);
  } else {
    // Without pidfd (older kernels): look every 10 ms.
    int status = 0;
    for (uint32_t waited = 0;; waited += 10) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        exitCode = StatusToExitCode(status);
        return TRunResult::Finished;
      }
      if (done < 0 && errno != EINTR) return TRunResult::Finished;
      if (waited >= timeoutMs) break;
      ::usleep(10000);
    }
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    WaitForChild(pid);
    return TRunResult::TimedOut;
  }
  const int status = WaitForChild(pid);
  exitCode = status < 0 ? -1 : StatusToExitCode(status);
  return TRunResult::Finished;
}

struct TStartedProgram::TState {
  std::mutex Lock;
  pid_t Pid = -1;
  bool Ended = false;
  int32_t ExitCode = -1;
};

TStartedProgram::TStartedProgram() : mState(std::make_unique<TState>()) {}

TStartedProgram::~TStartedProgram() {
  std::lock_guard lock(mState->Lock);
  if (mState->Pid > 0 && !mState->Ended) ReapLater(mState->Pid);
}

bool TStartedProgram::Start(const std::vector<std::u16string>& args, bool idle) {
  std::lock_guard lock(mState->Lock);
  if (mState->Pid > 0) return false;
  pid_t pid = -1;
  if (!Spawn(args, pid)) return false;
  // Set from outside right after the start: the program runs its first instants at the normal
  // priority, which does no harm.
  if (idle) ::setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
  mState->Pid = pid;
  return true;
}

bool TStartedProgram::Started() const {
  std::lock_guard lock(mState->Lock);
  return mState->Pid > 0;
}

bool TStartedProgram::HasEnded(int32_t* exitCode) {
  std::lock_guard lock(mState->Lock);
  if (mState->Pid > 0 && !mState->Ended) {
    int status = 0;
    pid_t done;
    do {
      done = ::waitpid(mState->Pid, &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == mState->Pid) {
      mState->Ended = true;
      mState->ExitCode = StatusToExitCode(status);
    } else if (done < 0) {
      // Collected elsewhere (or never ours): it has ended all the same.
      mState->Ended = true;
    }
  }
  if (exitCode) *exitCode = mState->ExitCode;
  return mState->Ended;
}

bool RunProgramOutput(const std::vector<std::u16string>& args, std::string& output, int32_t* exitCode) {
  output.clear();
  if (exitCode) *exitCode = -1;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = -1;
  const bool started = Spawn(args, pid, fds[1]);
  ::close(fds[1]);
  if (started) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<size_t>(n));
      else if (n == 0 || errno != EINTR) break;
    }
  }
  ::close(fds[0]);
  if (!started) return false;
  const int status = WaitForChild(pid);
  if (exitCode) *exitCode = status < 0 ? -1 : StatusToExitCode(status);
  return true;
}

bool RunProgramWithInput(const std::vector<std::u16string>& args, const std::string& input) {
  // All of it fits the pipe at once: the write never waits for the child.
  if (input.size() > kMaxProgramInput) return false;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = -1;
  const bool started = Spawn(args, pid, -1, fds[0]);
  ::close(fds[0]);
  bool written = started;
  for (size_t done = 0; written && done < input.size();) {
    const ssize_t n = ::write(fds[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  if (started) ReapLater(pid);
  return started && written;
}

bool TakePrivateInput(std::string& bytes, size_t maxBytes, uint32_t timeoutMs) {
  bytes.clear();
  struct stat info {};
  if (::fstat(0, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  const auto start = std::chrono::steady_clock::now();
  bool ended = false;
  char buffer[4096];
  while (!ended) {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (spent.count() >= timeoutMs) break;
    pollfd entry{0, POLLIN, 0};
    const int r = ::poll(&entry, 1, static_cast<int>(timeoutMs - spent.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
    } else if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
      break;
    } else {
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  // Whatever happened, nothing of the pipe stays for the programs this one starts.
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 0);
    ::close(null);
  }
  if (!ended) bytes.clear();
  return ended;
}

bool RunProgram(const std::u16string& commandLine, bool wait, int32_t /*showMode*/) {
  return RunArgs(CommandLineToArgs(commandLine), wait, true, nullptr);
}

bool IsRunnableProgram(const std::u16string& path) {
  if (path.empty()) return false;
  const std::string name = WideToUTF8(path);
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(name.c_str(), X_OK) == 0;
}

bool AddRunAtExit(const std::u16string& path) {
  int32_t attributes = FileAPI->GetAttributes(path);
  if (path.empty() || attributes == -1 || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  // Kept absolute: the current folder may change before the end, and a bare name must not be
  // looked up in PATH then.
  std::u16string full = PathRootLength(path) > 0 ? path : JoinPathW(GetCurrentDirW(false), path);
  TRunAtExit& s = RunAtExitState();
  std::lock_guard lock(s.Lock);
  s.Owner = ::getpid();
  s.List.push_back(full);
  return true;
}

std::vector<std::u16string> RunAtExitList() {
  TRunAtExit& s = RunAtExitState();
  std::lock_guard lock(s.Lock);
  return s.List;
}

void FinalizeRunAtExit() { StartRunAtExit(true); }

}  // namespace slm
