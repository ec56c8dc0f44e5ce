// The editor's side of an encoding, for tests of the encoding program: waiting until it names its
// blocks in the control block, and serving frames and sound parts into their slots the way the
// frame and sound servers do (fill a free slot outside the lock, number it under the lock, then
// wait for the stop word).
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/text/kvUTF8.h"
#include "publish/encoder/SlmEncodrix.h"
#include "publish/encoder/SlmWaveServer.h"
#include "publish/encoder/SysSharedMonitor.h"
#include "publish/video/SlmFrameServer2.h"

namespace slm::test {

// Sample frames of one sound part (16-bit stereo).
constexpr int32_t kSoundPartFrames = waveblock::kPartSize / 4;

inline int32_t BlockInt(const uint8_t* block, int32_t offset) {
  int32_t value;
  std::memcpy(&value, block + offset, 4);
  return value;
}
inline void SetBlockInt(uint8_t* block, int32_t offset, int32_t value) { std::memcpy(block + offset, &value, 4); }

// The slot layout of a frame or sound block.
struct TSlotLayout {
  int32_t Count;       // offset of the frame or part count
  int32_t Numbers;     // offset of the slot numbers
  int32_t Slots;
  int32_t Data;        // offset of slot 0
  int64_t SlotBytes;
};

inline TSlotLayout FrameLayout(const uint8_t* block) {
  return {frameblock::kFrameCount, frameblock::kSlotNumbers, frameblock::kSlots, frameblock::kPixels,
          int64_t{BlockInt(block, frameblock::kWidth)} * BlockInt(block, frameblock::kHeight) * 3};
}
inline TSlotLayout SoundLayout() {
  return {waveblock::kPartCount, waveblock::kSlots, waveblock::kSlotCount, waveblock::kData,
          waveblock::kPartSize};
}

// Serves items 0 .. count-1 (count from the block, at most limit), then waits for the stop word.
// Ends early when the block's stop word is set, its peer is gone or ended is set. Gives the number
// served.
inline int32_t ServeSlots(TSharedMonitor* monitor, const TSlotLayout& layout,
                          const std::function<void(int32_t n, uint8_t* slot)>& fill, const std::atomic<bool>& ended,
                          int32_t limit = INT32_MAX) {
  uint8_t* b = monitor->Memory();
  monitor->Enter();
  const int32_t count = std::min(limit, BlockInt(b, layout.Count));
  monitor->Leave();
  int32_t n = 0;
  auto stopped = [&] { return ended.load() || monitor->MainAbandoned() || BlockInt(b, 0) != 0; };
  while (n < count) {
    int32_t slot = -1;
    monitor->Enter();
    while (!stopped()) {
      for (int32_t i = 0; i < layout.Slots && slot < 0; ++i)
        if (BlockInt(b, layout.Numbers + 4 * i) == -1) slot = i;
      if (slot >= 0) break;
      monitor->Wait(100);
    }
    monitor->Leave();
    if (slot < 0) return n;
    fill(n, b + layout.Data + slot * layout.SlotBytes);
    monitor->Enter();
    SetBlockInt(b, layout.Numbers + 4 * slot, n);
    monitor->Leave();
    ++n;
  }
  monitor->Enter();
  while (!stopped()) monitor->Wait(100);
  monitor->Leave();
  return n;
}

// Waits until the encoding program named both blocks in the control block, or ended (pid no longer
// running). True with the names and sizes.
inline bool AwaitBlockNames(TFFGetter* getter, pid_t pid, std::u16string& video, int32_t& videoSize,
                            std::u16string& sound, int32_t& soundSize) {
  TSharedMonitor* m = getter->Monitor();
  m->Enter();
  for (;;) {
    video = getter->VideoBlockName();
    sound = getter->SoundBlockName();
    if (!video.empty() && !sound.empty()) break;
    // Ended (left to be collected by the caller): no names will come.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
    m->Wait(100);
  }
  videoSize = getter->VideoBlockSize();
  soundSize = getter->SoundBlockSize();
  m->Leave();
  return !video.empty() && !sound.empty();
}

}  // namespace slm::test
