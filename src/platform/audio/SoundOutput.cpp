#include "platform/audio/SoundOutput.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/Downmix.h"
#include "platform/audio/SdlAudioThreads.h"

namespace slm::platform {

struct TSoundBufferState {
  TSoundFormat Format;
  uint32_t Size = 0;
  uint32_t FrameBytes = 0;
  bool Streaming = false;
  std::vector<uint8_t> Ring;
  // A lock hands out this memory; Unlock copies it into the ring, so the mixer never reads bytes
  // that a writer is changing.
  std::vector<uint8_t> Staging;
  bool Locked = false;
  TSoundLock Open;
  uint64_t LockPlayed = 0;
  uint32_t Base = 0;      // ring offset where Played counts from
  uint64_t Played = 0;    // bytes the mixer took since Base
  uint64_t DataEnd = 0;   // streaming: the end of what was written, counted like Played
  uint64_t HeldEnd = 0;   // streaming: DataEnd before a lock that rewrites queued data
  uint64_t Phase = 0;     // the fraction of a frame reached, in 1/2^32
  bool Playing = false;
  int32_t Volume = 0;
  float Gain = 1.0f;
  std::function<void()> Wake;

  uint32_t PlayOffset() const { return static_cast<uint32_t>((Base + Played) % Size); }
};

namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kDeviceFrames = 1024;
constexpr size_t kPooledRings = 16;

struct TMixer {
  // Serialises acquiring and releasing the output. The device thread never takes it, so SDL's
  // own device lock is never taken under Lock, which the device thread takes inside SDL's.
  std::mutex OpenLock;
  std::mutex Lock;
  std::condition_variable DataArrived;
  std::vector<TSoundBufferState*> Buffers;
  int Holds = 0;
  SDL_AudioDeviceID Device = 0;
  // The silent clock.
  std::thread Pump;
  bool PumpStop = false;
  std::condition_variable PumpWake;
  std::vector<float> Mix;
  // Rings of freed buffers, kept for the next ones (fresh memory is costly here).
  std::vector<std::vector<uint8_t>> Pool;
};

TMixer& Mixer() {
  static auto* mixer = new TMixer();  // lives until the process ends: the device thread may use it
  return *mixer;
}

std::vector<uint8_t> TakeRing(TMixer& m, uint32_t size) {
  for (size_t i = 0; i < m.Pool.size(); ++i) {
    if (m.Pool[i].size() != size) continue;
    std::vector<uint8_t> ring = std::move(m.Pool[i]);
    m.Pool.erase(m.Pool.begin() + static_cast<std::ptrdiff_t>(i));
    return ring;
  }
  return std::vector<uint8_t>(size);
}

void GiveRing(TMixer& m, std::vector<uint8_t>&& ring) {
  if (ring.empty()) return;
  if (m.Pool.size() >= kPooledRings) m.Pool.erase(m.Pool.begin());
  m.Pool.push_back(std::move(ring));
}

float GainOf(int32_t volume) {
  if (volume <= kSoundVolumeMin) return 0.0f;
  return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

uint64_t StepOf(const TSoundBufferState& b) {
  return (static_cast<uint64_t>(b.Format.Rate) << 32) / kDeviceRate;
}

// Frames of the buffer that frames of the device take, counting the one interpolation looks at.
uint64_t FramesWanted(const TSoundBufferState& b, uint32_t frames) {
  const uint64_t step = StepOf(b);
  const uint64_t end = b.Phase + step * frames;
  return (end >> 32) + ((step & 0xFFFFFFFFu) != 0 ? 1 : 0);
}

uint64_t QueuedBytes(const TSoundBufferState& b) { return b.DataEnd > b.Played ? b.DataEnd - b.Played : 0; }

// One frame at bytes from the play cursor, folded to stereo.
void ReadFrame(const TSoundBufferState& b, uint64_t at, float& left, float& right) {
  if (b.Streaming && b.Played + at + b.FrameBytes > b.DataEnd) {
    left = right = 0.0f;
    return;
  }
  const uint8_t* p = b.Ring.data() + (b.Base + b.Played + at) % b.Size;
  const int channels = b.Format.Channels;
  auto sample = [&](int c) -> float {
    if (b.Format.Bits == 8) return static_cast<float>((int(p[c]) - 128) * 256);
    int16_t s;
    std::memcpy(&s, p + 2 * c, 2);
    return static_cast<float>(s);
  };
  if (channels == 1) {
    left = right = sample(0);
  } else if (channels == 6) {
    const float s[6] = {sample(0), sample(1), sample(2), sample(3), sample(4), sample(5)};
    Downmix51(s, left, right);
  } else {
    left = sample(0);
    right = sample(1);
  }
}

// Adds frames of the buffer to the mix and moves its cursor.
void MixBuffer(TSoundBufferState& b, float* mix, uint32_t frames) {
  const uint64_t step = StepOf(b);
  const bool exact = (step & 0xFFFFFFFFu) == 0 && b.Phase == 0;
  uint64_t phase = b.Phase;
  uint64_t frame = 0;
  const float gain = b.Gain;
  for (uint32_t i = 0; i < frames; ++i) {
    float l0, r0;
    ReadFrame(b, frame * b.FrameBytes, l0, r0);
    if (!exact) {
      const float t = static_cast<float>(phase & 0xFFFFFFFFu) / 4294967296.0f;
      if (t != 0.0f) {
        float l1, r1;
        ReadFrame(b, (frame + 1) * b.FrameBytes, l1, r1);
        l0 += (l1 - l0) * t;
        r0 += (r1 - r0) * t;
      }
      phase += step;
      frame += phase >> 32;
      phase &= 0xFFFFFFFFu;
    } else {
      frame += step >> 32;
    }
    mix[2 * i] += l0 * gain;
    mix[2 * i + 1] += r0 * gain;
  }
  b.Phase = phase;
  b.Played += frame * b.FrameBytes;
  if (b.Streaming && b.DataEnd < b.Played) b.DataEnd = b.Played;
}

// Mixes frames into out (interleaved stereo); waits a while for streaming buffers that starve.
void Render(TMixer& m, int16_t* out, uint32_t frames) {
  std::unique_lock<std::mutex> guard(m.Lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSoundStarveWaitMs);
  for (;;) {
    bool starving = false;
    for (TSoundBufferState* b : m.Buffers) {
      if (!b->Playing || !b->Streaming) continue;
      if (QueuedBytes(*b) >= FramesWanted(*b, frames) * b->FrameBytes) continue;
      starving = true;
      if (b->Wake) b->Wake();
    }
    if (!starving) break;
    if (m.DataArrived.wait_until(guard, deadline) == std::cv_status::timeout) break;
  }
  m.Mix.assign(static_cast<size_t>(frames) * kDeviceChannels, 0.0f);
  for (TSoundBufferState* b : m.Buffers)
    if (b->Playing) MixBuffer(*b, m.Mix.data(), frames);
  for (size_t i = 0; i < m.Mix.size(); ++i)
    out[i] = static_cast<int16_t>(std::clamp(std::lrint(m.Mix[i]), -32768L, 32767L));
}

void DeviceCallback(void*, Uint8* stream, int length) {
  Render(Mixer(), reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / (2 * kDeviceChannels));
}

// The silent clock: consumes at real time what the device would have played.
void PumpLoop() {
  TMixer& m = Mixer();
  std::vector<int16_t> scratch;
  auto last = std::chrono::steady_clock::now();
  double carry = 0.0;
  std::unique_lock<std::mutex> guard(m.Lock);
  while (!m.PumpStop) {
    m.PumpWake.wait_for(guard, std::chrono::milliseconds(10));
    if (m.PumpStop) break;
    const auto now = std::chrono::steady_clock::now();
    carry += std::chrono::duration<double>(now - last).count() * kDeviceRate;
    last = now;
    const auto frames = static_cast<uint32_t>(std::min(carry, double(kDeviceRate)));
    carry -= frames;
    if (frames == 0) continue;
    scratch.resize(static_cast<size_t>(frames) * kDeviceChannels);
    guard.unlock();
    Render(m, scratch.data(), frames);
    guard.lock();
  }
}

}  // namespace

bool AcquireSoundOutput() {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> open(m.OpenLock);
  {
    std::lock_guard<std::mutex> guard(m.Lock);
    if (m.Holds++ > 0) return true;
  }
  SDL_AudioDeviceID device = 0;
  if (InitSdlAudio() == 0) {
    SDL_AudioSpec want{};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = kDeviceChannels;
    want.samples = kDeviceFrames;
    want.callback = DeviceCallback;
    SDL_AudioSpec have{};
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (device != 0) SDL_PauseAudioDevice(device, 0);
  std::lock_guard<std::mutex> guard(m.Lock);
  m.Device = device;
  if (device == 0) {
    m.PumpStop = false;
    m.Pump = std::thread(PumpLoop);
  }
  return true;
}

void ReleaseSoundOutput() {
  TMixer& m = Mixer();
  SDL_AudioDeviceID device = 0;
  std::thread pump;
  std::lock_guard<std::mutex> open(m.OpenLock);
  {
    std::lock_guard<std::mutex> guard(m.Lock);
    if (m.Holds == 0 || --m.Holds > 0) return;
    device = std::exchange(m.Device, 0);
    m.PumpStop = true;
    pump = std::move(m.Pump);
    m.PumpWake.notify_all();
    m.DataArrived.notify_all();
  }
  // Outside the lock: closing waits for the device thread, which takes it.
  if (device != 0) {
    FreeSdlDataAtThreadEnd();
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (pump.joinable()) pump.join();
}

bool SoundOutputHasDevice() {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  return m.Device != 0;
}

TSoundFormat SoundOutputFormat() { return TSoundFormat{kDeviceRate, kDeviceChannels, 16}; }

std::unique_ptr<TSoundBuffer> CreateSoundBuffer(const TSoundFormat& format, uint32_t bytes, uint32_t flags) {
  if (format.Rate < 1000 || format.Rate > 768000 || format.Channels < 1 || format.Channels > 32 ||
      (format.Bits != 8 && format.Bits != 16))
    return nullptr;
  const auto frame = static_cast<uint32_t>(format.FrameBytes());
  if (bytes == 0 || bytes % frame != 0) return nullptr;
  auto* state = new TSoundBufferState();
  state->Format = format;
  state->Size = bytes;
  state->FrameBytes = frame;
  state->Streaming = (flags & kSoundStreaming) != 0;
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  state->Ring = TakeRing(m, bytes);
  m.Buffers.push_back(state);
  return std::unique_ptr<TSoundBuffer>(new TSoundBuffer(state));
}

TSoundBuffer::~TSoundBuffer() {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  m.Buffers.erase(std::remove(m.Buffers.begin(), m.Buffers.end(), mState), m.Buffers.end());
  GiveRing(m, std::move(mState->Ring));
  GiveRing(m, std::move(mState->Staging));
  m.DataArrived.notify_all();
  delete mState;
}

uint32_t TSoundBuffer::Size() const { return mState->Size; }
const TSoundFormat& TSoundBuffer::Format() const { return mState->Format; }

bool TSoundBuffer::Lock(uint32_t offset, uint32_t bytes, TSoundLock& out) {
  out = TSoundLock{};
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  TSoundBufferState& b = *mState;
  if (b.Locked || offset >= b.Size || bytes == 0 || bytes > b.Size) return false;
  if (b.Staging.size() != b.Size) b.Staging = TakeRing(m, b.Size);
  const uint32_t first = std::min(bytes, b.Size - offset);
  std::memcpy(b.Staging.data(), b.Ring.data() + offset, first);
  std::memcpy(b.Staging.data() + first, b.Ring.data(), bytes - first);
  out.Part1 = b.Staging.data();
  out.Bytes1 = first;
  out.Part2 = bytes > first ? b.Staging.data() + first : nullptr;
  out.Bytes2 = bytes - first;
  out.Offset = offset;
  b.Open = out;
  b.Locked = true;
  b.LockPlayed = b.Played;
  // A rewrite of data already queued (a fade laid over it): the mixer stops at its start until the
  // new data is unlocked, as it waits for a writer, so the old data it replaces is never heard.
  b.HeldEnd = 0;
  if (b.Streaming) {
    const uint64_t start = b.Played + (offset + b.Size - b.PlayOffset()) % b.Size;
    if (start < b.DataEnd) {
      b.HeldEnd = b.DataEnd;
      b.DataEnd = start;
    }
  }
  return true;
}

void TSoundBuffer::Unlock(const TSoundLock& lock) {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  TSoundBufferState& b = *mState;
  if (!b.Locked || lock.Part1 != b.Open.Part1) return;
  b.Locked = false;
  const uint32_t first = std::min(lock.Bytes1, b.Open.Bytes1);
  const uint32_t second = std::min(lock.Bytes2, b.Open.Bytes2);
  std::memcpy(b.Ring.data() + b.Open.Offset, b.Staging.data(), first);
  std::memcpy(b.Ring.data(), b.Staging.data() + b.Open.Bytes1, second);
  if (b.Streaming) {
    // Where the written range lies counted like Played, as seen from the cursor at the lock.
    const uint64_t cursor = (b.Base + b.LockPlayed) % b.Size;
    const uint64_t start = b.LockPlayed + (b.Open.Offset + b.Size - cursor) % b.Size;
    const uint64_t end = std::min<uint64_t>(std::max(start + first + second, b.HeldEnd), b.Played + b.Size);
    if (end > b.DataEnd) b.DataEnd = end;
    b.HeldEnd = 0;
  }
  m.DataArrived.notify_all();
}

void TSoundBuffer::GetCursors(uint32_t& play, uint32_t& write) const {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  play = write = mState->PlayOffset();
}

void TSoundBuffer::Play() {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  mState->Playing = true;
}

void TSoundBuffer::Stop() {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  mState->Playing = false;
  m.DataArrived.notify_all();
}

bool TSoundBuffer::IsPlaying() const {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  return mState->Playing;
}

void TSoundBuffer::SetPosition(uint32_t offset) {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  TSoundBufferState& b = *mState;
  b.Base = offset % b.Size / b.FrameBytes * b.FrameBytes;
  b.Played = 0;
  b.DataEnd = 0;
  b.HeldEnd = 0;
  b.Phase = 0;
}

void TSoundBuffer::SetVolume(int32_t hundredthsDb) {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  mState->Volume = std::clamp(hundredthsDb, kSoundVolumeMin, kSoundVolumeMax);
  mState->Gain = GainOf(mState->Volume);
}

int32_t TSoundBuffer::GetVolume() const {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  return mState->Volume;
}

void TSoundBuffer::SetWakeHook(std::function<void()> hook) {
  TMixer& m = Mixer();
  std::lock_guard<std::mutex> guard(m.Lock);
  mState->Wake = std::move(hook);
}

}  // namespace slm::platform
