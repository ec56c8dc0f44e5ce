#include "editor/app/program/ExitWatchdog.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace slm {

void StartExitWatchdog(std::chrono::milliseconds limit) {
  // The thread touches nothing but the error output and the clock: static objects may already be
  // gone while it waits.
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    std::fputs("Photavia: the program did not end in time after its window closed; it is ended\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }).detach();
}

}  // namespace slm
