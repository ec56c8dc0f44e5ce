/*
 * Runs two callbacks on a thread of its own: the first once, then the second in a loop paced by a
 * condition variable. The stop, wake and end flags share one lock, which is not held while a
 * callback runs.
 */
#include "media/playback/winDSEventThread.h"

#include <chrono>

#include "foundation/core/kxExceptions.h"

namespace slm {

TDSEventThread::TDSEventThread(std::function<void()> start, std::function<void()> tick)
    : mStart(std::move(start)), mTick(std::move(tick)) {}

TDSEventThread::~TDSEventThread() {
  if (!mThread.joinable()) return;
  std::unique_lock<std::mutex> guard(mLock);
  mStop = true;
  mSignal.notify_all();
  if (!mSignal.wait_for(guard, std::chrono::milliseconds(kStopWaitMs), [this] { return mEnded; }))
    SLM_REPORT_FAILURE("Assertion failure");
  // Run needs this lock to set its end flag, so it is released before the join.
  guard.unlock();
  mThread.join();
}

void TDSEventThread::Resume() {
  if (!mThread.joinable()) mThread = std::thread(&TDSEventThread::Run, this);
}

void TDSEventThread::Wake() {
  std::lock_guard<std::mutex> guard(mLock);
  mWake = true;
  mSignal.notify_all();
}

namespace {

// A failing callback is reported; the thread goes on (its buffer keeps its clock).
void RunCallback(const std::function<void()>& callback) {
  if (!callback) return;
  try {
    callback();
  } catch (const std::exception& e) {
    SLM_REPORT_FAILURE(e.what());
  }
}

}  // namespace

void TDSEventThread::Run() {
  RunCallback(mStart);
  std::unique_lock<std::mutex> guard(mLock);
  while (!mStop) {
    mSignal.wait_for(guard, std::chrono::milliseconds(kPollMs), [this] { return mStop || mWake; });
    if (mStop) break;
    // Cleared before the tick, so a wake that arrives while the callback runs leads to another
    // tick.
    mWake = false;
    guard.unlock();
    RunCallback(mTick);
    guard.lock();
  }
  mEnded = true;
  mSignal.notify_all();
}

}  // namespace slm
