// What the benchmarks share: running a shell command line (they make their inputs with outside
// tools, whose command lines are written in the benchmark itself).
#pragma once
#include <spawn.h>
#include <sys/wait.h>

#include <string>

extern char** environ;

namespace slm::bench {

// The command's exit code; -1 when it could not run or did not exit.
inline int Run(const std::string& command) {
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace slm::bench
