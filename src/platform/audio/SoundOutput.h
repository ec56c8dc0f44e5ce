// Sound output: the process's one mixing device and its ring buffers, with the cursors, locks and
// volumes in hundredths of a decibel that the output units above rely on.
//
// - The device is one SDL2 audio device (44100 Hz, stereo, 16-bit); SDL converts to the hardware.
//   When no device can be opened, a silent clock takes its place: a thread that consumes every
//   playing buffer at real time and throws the mix away, so cursors and clocks keep running.
// - A buffer is a ring of bytes in its own PCM format (8-bit unsigned or 16-bit signed, any rate,
//   any channel count); the mixer reads it at its play cursor, converts the rate by linear
//   interpolation (exact when the rates are equal), folds the channels to stereo and applies its
//   volume. Playing always loops.
// - A streaming buffer (kSoundStreaming) knows how far its writer got: past that point the mixer
//   first wakes the writer (the wake hook) and waits for it a while, then plays silence rather than
//   old data. A device that runs faster than real time (SDL's disk driver without delay) thus
//   loses nothing as long as its writers keep up within the wait.
//   A lock that rewrites data already queued holds the mixer at its start the same way until it
//   is unlocked, so a rewrite that comes late is never overtaken by the data it replaces.
// - Every call may come from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

namespace slm::platform {

// The PCM format of a buffer.
struct TSoundFormat {
  int32_t Rate = 44100;
  int32_t Channels = 2;
  int32_t Bits = 16;  // 8 (unsigned) or 16 (signed)
  int32_t FrameBytes() const { return Channels * Bits / 8; }
};

constexpr uint32_t kSoundStreaming = 1;

// Attenuations in hundredths of a decibel.
constexpr int32_t kSoundVolumeMin = -10000;
constexpr int32_t kSoundVolumeMax = 0;

// The parts of the ring a lock hands out: the first from the offset, the second (may be empty)
// from the ring's start when the range wraps.
struct TSoundLock {
  uint8_t* Part1 = nullptr;
  uint32_t Bytes1 = 0;
  uint8_t* Part2 = nullptr;
  uint32_t Bytes2 = 0;
  uint32_t Offset = 0;
};

struct TSoundBufferState;

class TSoundBuffer {
 public:
  ~TSoundBuffer();  // stops it and takes it out of the mixer
  TSoundBuffer(const TSoundBuffer&) = delete;
  TSoundBuffer& operator=(const TSoundBuffer&) = delete;

  uint32_t Size() const;
  const TSoundFormat& Format() const;
  // bytes from offset (both inside the ring; bytes at most the ring size). The parts are the
  // buffer's own memory until Unlock, which makes what was written playable. False when the range
  // is not inside the ring or another lock is open.
  bool Lock(uint32_t offset, uint32_t bytes, TSoundLock& out);
  void Unlock(const TSoundLock& lock);
  // The play cursor and the write cursor (where data may be written without being too late): the
  // mixer has taken everything before the play cursor, so both are the same here.
  void GetCursors(uint32_t& play, uint32_t& write) const;
  void Play();
  void Stop();
  bool IsPlaying() const;
  void SetPosition(uint32_t offset);
  void SetVolume(int32_t hundredthsDb);  // clamped to kSoundVolumeMin .. kSoundVolumeMax
  int32_t GetVolume() const;
  // Called on the mixer's thread, without locks held by the caller's code, when a playing streaming
  // buffer has less data than the mixer wants.
  void SetWakeHook(std::function<void()> hook);

 private:
  friend std::unique_ptr<TSoundBuffer> CreateSoundBuffer(const TSoundFormat&, uint32_t, uint32_t);
  explicit TSoundBuffer(TSoundBufferState* state) : mState(state) {}
  TSoundBufferState* mState;
};

// Opens the device on the first hold (a silent clock when there is no device); each acquire needs a
// release, the last one closes it. Always true.
bool AcquireSoundOutput();
void ReleaseSoundOutput();
// True when a real SDL device plays (false while the silent clock stands in or nothing is held).
bool SoundOutputHasDevice();
// The device's rate and channel count.
TSoundFormat SoundOutputFormat();

// Nil for a format the mixer cannot play or a size that is not a positive multiple of its frames.
// The ring's content is zero (silence for 16-bit, 128 for 8-bit).
std::unique_ptr<TSoundBuffer> CreateSoundBuffer(const TSoundFormat& format, uint32_t bytes, uint32_t flags);

// How long the mixer waits for a starving streaming buffer, in ms.
constexpr uint32_t kSoundStarveWaitMs = 250;

}  // namespace slm::platform
