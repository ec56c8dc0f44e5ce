// The editor program started as a user starts it, for the tests that run it: its output and error
// output into files, and its end awaited within a limit.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"

extern char** environ;

namespace slm::test {

// The program's own home, settings, data, cache, runtime and temporary folders, for this process
// and the programs it starts.
class TProgramFolders {
 public:
  TempDir Home;

 private:
  ScopedEnv mHome{"HOME", Home.Path()};
  ScopedEnv mConfig{"XDG_CONFIG_HOME", Home / "config"};
  ScopedEnv mData{"XDG_DATA_HOME", Home / "data"};
  ScopedEnv mCache{"XDG_CACHE_HOME", Home / "cache"};
  ScopedEnv mRuntime{"XDG_RUNTIME_DIR", Home.Path()};
  ScopedEnv mTemporary{"TMPDIR", Home.Path()};
};

// A started editor whose output and error output go to files of the folder.
struct TEditorRun {
  pid_t Pid = -1;
  std::string Out, Err;
};

inline TEditorRun StartEditor(const TempDir& dir, const std::string& name, const std::vector<std::string>& args) {
  TEditorRun run;
  run.Out = dir / (name + ".out");
  run.Err = dir / (name + ".err");
  std::vector<std::string> all{PHOTAVIA_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, run.Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, run.Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (posix_spawn(&run.Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) run.Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// The exit code of the process, or -1 when it did not end within the seconds (it is killed then).
inline int ExitCodeWithin(pid_t pid, int seconds) {
  int status = 0;
  if (!WaitOnRealClock([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace slm::test
