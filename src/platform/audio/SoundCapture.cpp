/*
 * Records sound through SDL into a ring that a reader empties by offset. SDL's callback runs Fill,
 * which writes, flags the notification positions it passes and wakes the reader; the reader waits
 * in WaitNotification and copies with Read, which in turn gives the filler room. Both sides share
 * TCaptureState under its Lock, with one condition variable for both directions. The device opens
 * paused, so nothing arrives before Start.
 */
#include "platform/audio/SoundCapture.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/audio/SdlAudioThreads.h"

namespace slm::platform {

namespace {

// How long the filler waits for the reader before it overwrites unread data.
constexpr auto kFillerPatience = std::chrono::milliseconds(200);

std::array<uint8_t, 16> GuidOfName(const std::string& name) {
  // Two FNV-1a passes with different seeds: stable across runs, distinct for distinct names.
  std::array<uint8_t, 16> g{};
  uint64_t h1 = 14695981039346656037ull, h2 = 1099511628211ull * 31;
  for (unsigned char c : name) {
    h1 = (h1 ^ c) * 1099511628211ull;
    h2 = (h2 ^ c) * 1099511628211ull + 7;
  }
  for (int i = 0; i < 8; ++i) {
    g[size_t(i)] = uint8_t(h1 >> (8 * i));
    g[size_t(8 + i)] = uint8_t(h2 >> (8 * i));
  }
  return g;
}

}  // namespace

struct TCaptureState {
  SDL_AudioDeviceID Device = 0;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<uint8_t> Ring;
  std::vector<uint32_t> Positions;
  // Running totals that are never wrapped: Written - Taken is the unread amount, Written % size
  // the next write offset.
  uint64_t Written = 0;  // bytes the filler wrote, in all
  uint64_t Taken = 0;    // bytes the reader freed, in all
  bool Signalled = false;
  bool Running = false;
  bool Closing = false;

  void Fill(const uint8_t* data, uint32_t n) {
    std::unique_lock<std::mutex> lock(Lock);
    const uint64_t size = Ring.size();
    while (n > 0 && !Closing) {
      // The wait releases Lock, so Read can free space meanwhile; Closing ends it early so that
      // the destructor is not held up.
      Changed.wait_for(lock, kFillerPatience, [&] { return Closing || Written - Taken < size; });
      if (Closing) return;
      // Room, or the reader is too slow: the oldest unread bytes are overwritten.
      const uint64_t room = Written - Taken < size ? size - (Written - Taken) : size;
      const uint32_t at = uint32_t(Written % size);
      // Stops at the ring's end or at unread data, and the loop handles the rest. With size 4096,
      // Written 5000 and Taken 1500, at is 904 and room 596, so 2048 incoming bytes start with a
      // step of 596.
      const uint32_t step = uint32_t(std::min<uint64_t>({uint64_t(n), room, size - at}));
      std::memcpy(Ring.data() + at, data, step);
      for (uint32_t p : Positions)
        if (p >= at && p < at + step) Signalled = true;
      Written += step;
      // After an overwrite the oldest bytes are gone, so Taken moves up to keep the unread amount
      // within one ring.
      if (Written - Taken > size) Taken = Written - size;
      data += step;
      n -= step;
      Changed.notify_all();
    }
  }
};

std::vector<TCaptureDevice> EnumerateCaptureDevices() {
  std::vector<TCaptureDevice> devices;
  if (InitSdlAudio() != 0) return devices;
  devices.push_back({"Default capture device", std::nullopt, std::string()});
  const int n = SDL_GetNumAudioDevices(1);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 1);
    if (name == nullptr) continue;
    devices.push_back({name, GuidOfName(name), name});
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return devices;
}

std::unique_ptr<TCaptureBuffer> CreateCaptureBuffer(const std::string& deviceName, const TSoundFormat& format,
                                                    uint32_t bytes, const std::vector<uint32_t>& positions) {
  if (bytes == 0 || (format.Bits != 8 && format.Bits != 16) || format.Channels < 1 || format.Channels > 2 ||
      format.Rate <= 0)
    return nullptr;
  if (InitSdlAudio() != 0) return nullptr;
  auto* state = new TCaptureState;
  // Silence is the midpoint 128 in unsigned 8-bit samples, and 0 in signed 16-bit ones.
  state->Ring.assign(bytes, format.Bits == 8 ? 128 : 0);
  state->Positions = positions;
  SDL_AudioSpec want{};
  want.freq = format.Rate;
  want.format = format.Bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = uint8_t(format.Channels);
  want.samples = 1024;
  want.userdata = state;
  want.callback = [](void* data, Uint8* stream, int len) {
    static_cast<TCaptureState*>(data)->Fill(stream, uint32_t(len));
  };
  SDL_AudioSpec have{};
  // The final 0 allows no format changes, so SDL converts to the requested format and have needs
  // no check.
  state->Device = SDL_OpenAudioDevice(deviceName.empty() ? nullptr : deviceName.c_str(), 1, &want, &have, 0);
  if (state->Device == 0) {
    delete state;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::unique_ptr<TCaptureBuffer>(new TCaptureBuffer(state));
}

TCaptureBuffer::~TCaptureBuffer() {
  {
    // Closing the device waits for a running callback, so Fill must be told to leave first, and
    // Lock released before the close.
    std::lock_guard<std::mutex> lock(mState->Lock);
    mState->Closing = true;
    mState->Changed.notify_all();
  }
  FreeSdlDataAtThreadEnd();
  SDL_CloseAudioDevice(mState->Device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete mState;
}

bool TCaptureBuffer::Start() {
  // Called before taking Lock, because SDL's device lock is held around the callback, which itself
  // takes Lock.
  SDL_PauseAudioDevice(mState->Device, 0);
  std::lock_guard<std::mutex> lock(mState->Lock);
  mState->Running = true;
  return true;
}

void TCaptureBuffer::Stop() {
  SDL_PauseAudioDevice(mState->Device, 1);
  std::lock_guard<std::mutex> lock(mState->Lock);
  mState->Running = false;
}

bool TCaptureBuffer::WaitNotification(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mState->Lock);
  // Read notifies Changed too, so the flag decides. Several positions passed between two waits
  // give a single true.
  const bool got = mState->Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return mState->Signalled; });
  mState->Signalled = false;
  return got;
}

bool TCaptureBuffer::Read(uint32_t offset, uint8_t* out, uint32_t bytes) {
  std::lock_guard<std::mutex> lock(mState->Lock);
  const uint32_t size = uint32_t(mState->Ring.size());
  if (offset >= size || bytes > size) return false;
  // A range past the end continues at the start: size 4096, offset 4000 and 200 bytes copy 96,
  // then 104.
  const uint32_t first = std::min(bytes, size - offset);
  std::memcpy(out, mState->Ring.data() + offset, first);
  std::memcpy(out + first, mState->Ring.data(), bytes - first);
  // Taken advances by the byte count whatever the offset, so reads must follow the ring in order;
  // the cap at Written keeps the unread amount from going below zero.
  mState->Taken = std::max(mState->Taken, std::min(mState->Written, mState->Taken + bytes));
  mState->Changed.notify_all();
  return true;
}

uint32_t TCaptureBuffer::Size() const { return uint32_t(mState->Ring.size()); }

}  // namespace slm::platform
