// The worker thread of one output buffer: runs the start callback once, then the tick callback on
// every wake and at least every 100 ms, until it is stopped.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace slm {

class TDSEventThread {
 public:
  TDSEventThread(std::function<void()> start, std::function<void()> tick);
  // Stops the thread and waits for it; one that takes longer than kStopWaitMs is reported, and
  // waited for still (its callbacks use objects that go after it).
  ~TDSEventThread();
  TDSEventThread(const TDSEventThread&) = delete;
  TDSEventThread& operator=(const TDSEventThread&) = delete;

  // Starts the thread (once).
  void Resume();
  // Runs the tick callback soon.
  void Wake();

  static constexpr uint32_t kPollMs = 100;
  static constexpr uint32_t kStopWaitMs = 1000;

 private:
  void Run();

  std::function<void()> mStart;
  std::function<void()> mTick;
  std::mutex mLock;
  std::condition_variable mSignal;
  bool mStop = false;
  bool mWake = false;
  bool mEnded = false;
  std::thread mThread;
};

}  // namespace slm
