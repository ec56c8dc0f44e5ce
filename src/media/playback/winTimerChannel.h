// The timer channel: a silent looping buffer of two seconds in the standard format whose cursor
// keeps a millisecond clock in step with the output. Between cursor readings the clock runs on the
// tick count and is pulled by 1 ms per 10 ms towards the cursor's time.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "media/playback/MusicClasses.h"
#include "platform/audio/SoundOutput.h"

namespace slm {

class TwinTimerChannel : public TTimerChannel {
 public:
  // Raises when the device is not a TwinWaveOutDevice or no buffer can be made.
  explicit TwinTimerChannel(TWaveOutDevice* device);
  void Dispose() override;

  // 0 while waiting for the cursor to move after Play; else the tick count minus the offset.
  int32_t GetTime() override;
  void SetTime(int32_t ms) override;
  bool IsPlaying() override { return mPlaying; }
  void Play() override;
  void Stop() override;

  // The time the cursor gives (exposed for tests).
  int32_t CursorTime();
  // One step of the poll thread (exposed for tests that drive the clock by hand).
  void Synchronise();

  static constexpr uint32_t kRingBytes = 352800;

 protected:
  ~TwinTimerChannel() override = default;

 private:
  int32_t CursorTimeLocked();
  void StopPolling();

  TRef<TWaveOutDevice> mDevice;
  std::unique_ptr<platform::TSoundBuffer> mSound;
  std::atomic<bool> mWaiting{true};
  uint32_t mLastTick = 0;
  int64_t mLastCursor = -1;
  std::recursive_mutex mLock;
  int64_t mTurnsMs = 0;
  std::atomic<bool> mPlaying{false};
  int32_t mStartTime = 0;
  std::atomic<uint32_t> mTickOffset{0};
  int32_t mLatency = 0;
  int32_t mSyncCount = 0;
  std::thread mPoll;
  std::mutex mPollLock;
  std::condition_variable mPollSignal;
  bool mPollStop = false;
};

}  // namespace slm
