// A forked child process for tests of objects shared between processes: the child runs a function
// and ends with its result as exit code; it can tell the parent that it reached a point
// (Signal/AwaitSignal), and the parent can kill it. A child still running at the end is killed.
// While other threads of the parent run, the child must not allocate: a lock one of them held at
// the fork stays held in the child for ever.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace slm::test {

class TChildProcess {
 public:
  // body returns the exit code; it runs in the child only and must not return into the test.
  explicit TChildProcess(const std::function<int(TChildProcess&)>& body) {
    if (::pipe(mPipe) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::close(mPipe[0]);
      const int code = body(*this);
      ::_exit(code);
    }
    ::close(mPipe[1]);
    mPipe[1] = -1;
  }
  ~TChildProcess() {
    if (mPid > 0) {
      ::kill(mPid, SIGKILL);
      Reap();
    }
    if (mPipe[0] >= 0) ::close(mPipe[0]);
  }
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  bool Started() const { return mPid > 0; }

  // In the child: tells the parent that it got this far.
  void Signal() {
    const char c = 1;
    (void)!::write(mPipe[1], &c, 1);
  }
  // In the parent: waits for the child's Signal; false when the child ended before it.
  bool AwaitSignal() {
    char c = 0;
    return ::read(mPipe[0], &c, 1) == 1;
  }
  // The exit code once the child ended; -signal when a signal ended it.
  int Wait() {
    Reap();
    return mStatus;
  }
  void Kill() {
    if (mPid > 0) ::kill(mPid, SIGKILL);
  }

 private:
  void Reap() {
    if (mPid <= 0) return;
    int status = 0;
    if (::waitpid(mPid, &status, 0) == mPid)
      mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    mPid = -1;
  }

  pid_t mPid = -1;
  int mPipe[2] = {-1, -1};
  int mStatus = -1;
};

}  // namespace slm::test
