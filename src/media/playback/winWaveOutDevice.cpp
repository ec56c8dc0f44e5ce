#include "media/playback/winWaveOutDevice.h"

#include <algorithm>
#include <cmath>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "media/playback/winDSEventThread.h"
#include "media/playback/winTimerChannel.h"

namespace slm {

namespace {

// Every call to the output is bracketed in the log; a failed step is marked.
void LogOutputCall(const char* call, bool before, bool ok = true) {
  GetLog()->Write(std::string(before ? "-> " : "<- ") + call + " (winWaveOutDevice)" + (ok ? "" : " !!!"));
}

// A lock of the ring, given back when the scope ends (also when a callback raises).
class TRingLock {
 public:
  TRingLock(platform::TSoundBuffer* sound, uint32_t offset, uint32_t bytes)
      : mSound(sound), mLocked(sound->Lock(offset, bytes, Parts)) {}
  ~TRingLock() {
    if (mLocked) mSound->Unlock(Parts);
  }
  TRingLock(const TRingLock&) = delete;
  TRingLock& operator=(const TRingLock&) = delete;
  explicit operator bool() const { return mLocked; }
  platform::TSoundLock Parts;

 private:
  platform::TSoundBuffer* mSound;
  bool mLocked;
};

platform::TSoundFormat SoundFormatOf(const TWaveFormatEx& format) {
  return platform::TSoundFormat{static_cast<int32_t>(format.SamplesPerSec), format.Channels, format.BitsPerSample};
}

}  // namespace

uint32_t AlignToSample(const TWaveFormatEx& format, uint32_t bytes) {
  const uint32_t sample = std::max<uint32_t>(1, format.BitsPerSample / 8);
  return bytes - bytes % sample;
}

int32_t GainToVolume(float gain) {
  if (gain <= 0.0f) return platform::kSoundVolumeMin;
  const double v = std::nearbyint(-600.0 * std::log(1.0 / gain) / std::log(2.0));
  return static_cast<int32_t>(std::clamp(v, double(platform::kSoundVolumeMin), double(platform::kSoundVolumeMax)));
}

float VolumeToGain(int32_t volume) {
  if (volume == 0) return 1.0f;
  if (volume <= platform::kSoundVolumeMin) return 0.0f;
  return static_cast<float>(1.0 / std::pow(2.0, -volume / 600.0));
}

// --- the device -----------------------------------------------------------------------------------

TwinWaveOutDevice::TwinWaveOutDevice() {
  LogOutputCall("AcquireSoundOutput", true);
  mReady = platform::AcquireSoundOutput();
  LogOutputCall("AcquireSoundOutput", false, mReady);
}

void TwinWaveOutDevice::Dispose() {
  if (mReady) platform::ReleaseSoundOutput();
  mReady = false;
  TWaveOutDevice::Dispose();
}

TWaveOutBuffer* TwinWaveOutDevice::CreateBuffer(const TWaveFormatEx& format) {
  try {
    return New<TwinWaveOutBuffer>(this, 2 * format.AvgBytesPerSec, format);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TTimerChannel* TwinWaveOutDevice::CreateTimerChannel() { return New<TwinTimerChannel>(this); }

TWaveOutDevice* CreateWinWaveOutDevice() { return New<TwinWaveOutDevice>(); }

// --- the buffer -----------------------------------------------------------------------------------

TwinWaveOutBuffer::TwinWaveOutBuffer(TWaveOutDevice* device, uint32_t size, const TWaveFormatEx& format)
    : mDevice(TRef<TWaveOutDevice>::Share(device)), mSize(size), mFormat(format) {
  mLargestRefill = AlignToSample(format, format.AvgBytesPerSec / 2);
  if (dynamic_cast<TwinWaveOutDevice*>(device) == nullptr) throw Exception("WaveOutDevice is not TwinWaveOutDevice");
  mSound = platform::CreateSoundBuffer(SoundFormatOf(format), size, platform::kSoundStreaming);
  if (!mSound) throw Exception("SoundBuffer = nil");
}

TwinWaveOutBuffer::~TwinWaveOutBuffer() = default;

void TwinWaveOutBuffer::Dispose() {
  if (mSound) {
    mSound->SetWakeHook(nullptr);
    std::lock_guard<std::mutex> guard(mRefillLock);
    mSound->Stop();
    mClosed = true;
  }
  mThread.reset();
  mSound.reset();
  mDevice.Reset();
  TWaveOutBuffer::Dispose();
}

float TwinWaveOutBuffer::GetVolume() {
  const float cached = mVolume;
  if (cached >= 0.0f) return cached;
  return VolumeToGain(mSound->GetVolume());
}

void TwinWaveOutBuffer::SetVolume(float gain) {
  mVolume = gain;
  mSound->SetVolume(GainToVolume(gain));
}

void TwinWaveOutBuffer::Play() {
  if (mThread) return;
  mThread = std::make_unique<TDSEventThread>([this] { PrefillAndStart(); }, [this] { Refill(); });
  TDSEventThread* thread = mThread.get();
  // The mixer wakes the thread when it runs short, so a device faster than real time waits for
  // data instead of playing silence.
  mSound->SetWakeHook([thread] { thread->Wake(); });
  mThread->Resume();
}

void TwinWaveOutBuffer::RequestFadeOut() {
  mFadeRequest = true;
  if (mThread) mThread->Wake();
}

uint32_t TwinWaveOutBuffer::GetPrefillSize() { return AlignToSample(mFormat, mSize * 3 / 4); }

uint32_t TwinWaveOutBuffer::FadeLead() const {
  return mFormat.BitsPerSample / 8 * mFormat.Channels * (mFormat.SamplesPerSec / 40);
}

uint32_t TwinWaveOutBuffer::GetQueuedBytes() {
  // Before the ring plays (the first data), its cursor at 0 means nothing is queued, not all of it.
  if (!mStarted.load(std::memory_order_acquire)) return mQueueMark;
  uint32_t play = 0, write = 0;
  mSound->GetCursors(play, write);
  const uint32_t mark = mQueueMark;
  return play >= mark ? mark + mSize - play : mark - play;
}

int32_t TwinWaveOutBuffer::GetPlayedMs() {
  std::lock_guard<std::mutex> guard(mClockLock);
  int64_t ms = mTurnsMs;
  const uint32_t perTen = mFormat.AvgBytesPerSec / 100;
  if (mLastCursor >= 0 && perTen > 0)
    ms += static_cast<uint32_t>(GetTickMs() - mLastTick) + mLastCursor * 10 / perTen;
  return static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

void TwinWaveOutBuffer::Callback(const TWaveOutCallback& callback, uint8_t* data, uint32_t bytes) {
  if (callback && bytes > 0) callback(this, data, bytes, kWaveOutReserved);
}

void TwinWaveOutBuffer::PrefillAndStart() {
  const uint32_t n = GetPrefillSize();
  {
    std::lock_guard<std::mutex> guard(mRefillLock);
    if (mClosed) return;
    mFill = n;
    TRingLock lock(mSound.get(), 0, n);
    if (lock) {
      mQueueMark = 0;
      Callback(OnPrefill, lock.Parts.Part1, lock.Parts.Bytes1);
    }
  }
  mSound->Play();
  mStarted.store(true, std::memory_order_release);
}

void TwinWaveOutBuffer::Refill() {
  std::lock_guard<std::mutex> guard(mRefillLock);
  if (mClosed) return;
  uint32_t play = 0, write = 0;
  if (mFadeRequest.exchange(false)) {
    mSound->GetCursors(play, write);
    const uint32_t lead = FadeLead();
    const uint32_t start = (write + lead) % mSize;
    // The fill position at the cursor is a full ring, as the refill below counts it.
    const uint32_t queued = mFill == write ? mSize : (mFill + mSize - write) % mSize;
    bool rewritten = false;
    if (start != mFill && queued > lead) {
      const uint32_t length = start < mFill ? mFill - start : mFill + mSize - start;
      TRingLock lock(mSound.get(), start, length);
      if (lock) {
        mQueueMark = start;
        Callback(OnFadeOut, lock.Parts.Part1, lock.Parts.Bytes1);
        mQueueMark = 0;
        Callback(OnFadeOut, lock.Parts.Part2, lock.Parts.Bytes2);
        rewritten = true;
      }
    }
    // Less than the lead queued: the fade starts with the next refill, which must know of it (a
    // playback at full gain would otherwise copy on at full volume to its end).
    if (!rewritten && OnFadeOut) OnFadeOut(this, nullptr, 0, kWaveOutReserved);
  }
  mSound->GetCursors(play, write);
  if (play == mFill) return;
  const uint32_t free = play > mFill ? play - mFill : play + mSize - mFill;
  const uint32_t n = AlignToSample(mFormat, std::min(mLargestRefill, free));
  if (n > 0) {
    TRingLock lock(mSound.get(), mFill, n);
    if (lock) {
      mQueueMark = mFill + n;
      Callback(OnRefill, lock.Parts.Part1, lock.Parts.Bytes1);
      mQueueMark = 0;
      Callback(OnRefill, lock.Parts.Part2, lock.Parts.Bytes2);
      mFill = lock.Parts.Bytes2 > 0 ? lock.Parts.Bytes2 : (mFill + lock.Parts.Bytes1) % mSize;
    }
  }
  UpdateClock();
}

uint64_t TwinWaveOutBuffer::GetPlayedBytes() {
  std::lock_guard<std::mutex> guard(mClockLock);
  uint32_t play = 0, write = 0;
  mSound->GetCursors(play, write);
  return NotePlayed(play);
}

uint64_t TwinWaveOutBuffer::NotePlayed(uint32_t play) {
  if (play < mPlayedCursor) ++mPlayedTurns;
  mPlayedCursor = play;
  return mPlayedTurns * mSize + play;
}

void TwinWaveOutBuffer::UpdateClock() {
  // The cursor is read under the lock, so that readers on other threads never note an older one
  // after a newer (which would count a turn of the ring that did not happen).
  std::lock_guard<std::mutex> guard(mClockLock);
  uint32_t play = 0, write = 0;
  mSound->GetCursors(play, write);
  NotePlayed(play);
  mLastTick = GetTickMs();
  if (mLastCursor >= 0 && play < mLastCursor) mTurnsMs += 2000;
  mLastCursor = play;
}

}  // namespace slm
