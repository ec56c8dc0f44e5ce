/*
 * Derives a millisecond clock from the play cursor of a silent looping ring. Play starts the sound
 * and a poll thread, whose steps wait for the cursor to leave 0 and then nudge the tick-based time
 * towards the cursor-based one. Stop keeps the time reached as the start of the next Play. The
 * poll thread takes both locks, so it is joined with neither held.
 */
#include "media/playback/winTimerChannel.h"

#include <chrono>
#include <cstring>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "media/playback/winWaveOutDevice.h"

namespace slm {

namespace {

void LogTimerCall(const char* call, bool before, bool ok = true) {
  GetLog()->Write(std::string(before ? "-> " : "<- ") + call + " (winTimerChannel)" + (ok ? "" : " !!!"));
}

}  // namespace

TwinTimerChannel::TwinTimerChannel(TWaveOutDevice* device) : mDevice(TRef<TWaveOutDevice>::Share(device)) {
  if (dynamic_cast<TwinWaveOutDevice*>(device) == nullptr) throw Exception("WaveOutDevice is not TwinWaveOutDevice");
  mTickOffset = GetTickMs();
  LogTimerCall("CreateSoundBuffer", true);
  mSound = platform::CreateSoundBuffer(platform::TSoundFormat{44100, 2, 16}, kRingBytes, 0);
  LogTimerCall("CreateSoundBuffer", false, mSound != nullptr);
  if (!mSound) throw Exception("SoundBuffer = nil");
  platform::TSoundLock lock;
  if (mSound->Lock(0, kRingBytes, lock)) {
    std::memset(lock.Part1, 0, lock.Bytes1);
    mSound->Unlock(lock);
  }
}

void TwinTimerChannel::Dispose() {
  if (mSound) mSound->Stop();
  // The poll thread dereferences the sound, so it has to end before the sound is released.
  StopPolling();
  mSound.reset();
  mDevice.Reset();
  TTimerChannel::Dispose();
}

void TwinTimerChannel::SetTime(int32_t ms) {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mTurnsMs = ms;
  mStartTime = ms;
  // At tick 5000, SetTime(2000) gives an offset of 3000, so GetTime returns 2100 at tick 5100.
  mTickOffset = GetTickMs() - static_cast<uint32_t>(ms);
}

int32_t TwinTimerChannel::GetTime() {
  if (mWaiting) return 0;
  return static_cast<int32_t>(GetTickMs() - mTickOffset);
}

int32_t TwinTimerChannel::CursorTimeLocked() {
  if (!mSound) return 0;
  if (!mPlaying) return mStartTime;
  int64_t ms = mTurnsMs;
  // 1764 bytes are 10 ms of this format, so a cursor at 17640 adds 100 ms; the ticks since that
  // reading bridge the gap to the next one.
  if (mLastCursor >= 0) ms += static_cast<uint32_t>(GetTickMs() - mLastTick) + mLastCursor * 10 / 1764;
  return static_cast<int32_t>(ms);
}

int32_t TwinTimerChannel::CursorTime() {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  return CursorTimeLocked();
}

void TwinTimerChannel::Play() {
  if (!mSound) return;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mPlaying = true;
    LogTimerCall("Play", true);
    mSound->Play();
    LogTimerCall("Play", false);
    mSyncCount = 0;
    mWaiting = false;
    SetTime(mStartTime);
    Synchronise();
    mWaiting = true;
  }
  StopPolling();
  std::lock_guard<std::mutex> guard(mPollLock);
  mPollStop = false;
  mPoll = std::thread([this] {
    std::unique_lock<std::mutex> lock(mPollLock);
    while (!mPollStop) {
      if (mPollSignal.wait_for(lock, std::chrono::milliseconds(10), [this] { return mPollStop; })) break;
      lock.unlock();
      Synchronise();
      lock.lock();
    }
  });
}

void TwinTimerChannel::Synchronise() {
  std::lock_guard<std::recursive_mutex> guard(mLock);
  uint32_t play = 0, write = 0;
  if (mWaiting) {
    mSound->GetCursors(play, write);
    if (play == 0) return;  // the buffer has not started yet
    mWaiting = false;
    mLastCursor = play;
    mLastTick = GetTickMs();
    mTickOffset = GetTickMs() - static_cast<uint32_t>(mStartTime);
    // The cursor has already moved when it is first seen; this lead is subtracted from later
    // drifts, so the clock is not pulled ahead by it.
    mLatency = CursorTimeLocked() - mStartTime;
  }
  const int32_t drift = CursorTimeLocked() - mLatency - GetTime();
  if (drift >= 1) mTickOffset = mTickOffset - 1;
  else if (drift <= -1) mTickOffset = mTickOffset + 1;
  if (++mSyncCount % 10 == 0) {
    mSound->GetCursors(play, write);
    mLastTick = GetTickMs();
    // A cursor behind the previous one means the ring wrapped, which is worth 2000 ms.
    if (mLastCursor >= 0 && play < mLastCursor) mTurnsMs += 2000;
    mLastCursor = play;
  }
}

void TwinTimerChannel::StopPolling() {
  std::thread poll;
  {
    std::lock_guard<std::mutex> guard(mPollLock);
    mPollStop = true;
    poll = std::move(mPoll);
  }
  mPollSignal.notify_all();
  if (poll.joinable()) poll.join();
}

void TwinTimerChannel::Stop() {
  if (!mSound) return;
  {
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Read while still marked as playing, because CursorTimeLocked returns the old start time once
    // the flag is off.
    mStartTime = CursorTimeLocked();
    mPlaying = false;
  }
  StopPolling();
  std::lock_guard<std::recursive_mutex> guard(mLock);
  mSound->Stop();
  // Synchronise takes a cursor at 0 as not started, so the next Play has to begin there.
  mSound->SetPosition(0);
  mLastCursor = -1;
}

}  // namespace slm
