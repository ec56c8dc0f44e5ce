// The output device and its ring buffers over the sound output of the platform (one mixing
// device; a silent clock when there is no sound device).
//
// A buffer holds exactly two seconds of its format; positions are byte offsets in the ring. Its
// thread prefills one and a half seconds, starts playing, and then on every wake and at least
// every 100 ms rewrites queued data for a requested fade-out and refills what was played, at most
// half a second at a time. The played time counts completed ring turns.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "media/playback/MusicClasses.h"
#include "platform/audio/SoundOutput.h"

namespace slm {

class TDSEventThread;

class TwinWaveOutDevice : public TWaveOutDevice {
 public:
  TwinWaveOutDevice();
  void Dispose() override;
  bool IsReady() override { return mReady; }
  // Nil when the platform cannot make a buffer of the format.
  TWaveOutBuffer* CreateBuffer(const TWaveFormatEx& format) override;
  TTimerChannel* CreateTimerChannel() override;

 protected:
  ~TwinWaveOutDevice() override = default;

 private:
  bool mReady = false;
};

TWaveOutDevice* CreateWinWaveOutDevice();

// Bytes rounded down to whole samples of one channel.
uint32_t AlignToSample(const TWaveFormatEx& format, uint32_t bytes);
// Gain and the output's attenuation in hundredths of a decibel (600 per halving).
int32_t GainToVolume(float gain);
float VolumeToGain(int32_t volume);

class TwinWaveOutBuffer : public TWaveOutBuffer {
 public:
  // Raises when the device is not a TwinWaveOutDevice or the platform refuses the buffer.
  TwinWaveOutBuffer(TWaveOutDevice* device, uint32_t size, const TWaveFormatEx& format);
  void Dispose() override;

  float GetVolume() override;
  void SetVolume(float gain) override;
  void Play() override;
  void RequestFadeOut() override;
  uint32_t GetPrefillSize() override;
  uint32_t GetQueuedBytes() override;
  int32_t GetPlayedMs() override;
  uint64_t GetPlayedBytes() override;

  uint32_t Size() const { return mSize; }
  uint32_t LargestRefill() const { return mLargestRefill; }
  uint32_t FillPosition() const { return mFill; }
  // Bytes between the write cursor and where a fade-out rewrite starts (25 ms).
  uint32_t FadeLead() const;
  platform::TSoundBuffer* Sound() const { return mSound.get(); }
  // The two steps the thread runs (exposed for tests that drive a buffer by hand).
  void PrefillAndStart();
  void Refill();

 protected:
  ~TwinWaveOutBuffer() override;

 private:
  void Callback(const TWaveOutCallback& callback, uint8_t* data, uint32_t bytes);
  void UpdateClock();
  // The played count at this cursor (mClockLock held; called at least once per turn of the ring).
  uint64_t NotePlayed(uint32_t play);

  TRef<TWaveOutDevice> mDevice;
  std::unique_ptr<platform::TSoundBuffer> mSound;
  uint32_t mSize = 0;
  TWaveFormatEx mFormat;
  std::atomic<float> mVolume{-1.0f};
  std::mutex mRefillLock;
  bool mClosed = false;
  std::unique_ptr<TDSEventThread> mThread;
  std::atomic<bool> mFadeRequest{false};
  uint32_t mFill = 0;
  uint32_t mLargestRefill = 0;
  std::mutex mClockLock;
  int64_t mTurnsMs = 0;
  int64_t mLastCursor = -1;
  uint32_t mLastTick = 0;
  uint64_t mPlayedTurns = 0;
  uint32_t mPlayedCursor = 0;
  std::atomic<uint32_t> mQueueMark{0};
  std::atomic<bool> mStarted{false};  // the ring plays (after the first data)
};

}  // namespace slm
