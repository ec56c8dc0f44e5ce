// The sound server: feeds a show's mixed sound, part after part of 16-bit stereo PCM at 44100 Hz,
// into the slots of a sound block the encoding program created. One worker reads the mixer and
// fills free slots; the main thread creates, is told when serving ends, and disposes.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/app/kvMonitors.h"
#include "publish/encoder/SysSharedMonitor.h"

namespace slm {

class TAppPostBox;
class TIniFile;
class TWaveSlmSource;

// The sound block's layout (little-endian int32 fields).
namespace waveblock {
constexpr int32_t kStop = 0;         // 0 while serving; any other value stops (the editor writes -1)
constexpr int32_t kPartCount = 4;    // parts to serve
constexpr int32_t kSlots = 8;        // 20 slot part numbers, -1 when free
constexpr int32_t kSlotCount = 20;
constexpr int32_t kData = 88;        // slot i's data at kData + i x kPartSize
constexpr int32_t kPartSize = 4096;  // 1024 frames of 16-bit stereo
constexpr int32_t kSampleRate = 44100;
constexpr int32_t kBlockSize = kData + kSlotCount * kPartSize;
}  // namespace waveblock

class TWaveServer : public TActiveMonitor {
 public:
  // (server, incomplete: fewer parts were served than the block asked for)
  using TFinishedEvent = std::function<void(TWaveServer* server, bool incomplete)>;

  // Takes over the opened block monitor (nil is an assertion) and the document copy; loads the
  // document's sound and starts serving. A block smaller than its layout is never touched past its
  // stop word: the server ends at once, incomplete.
  TWaveServer(TRef<TSharedMonitor> monitor, TRef<TIniFile> document);
  // Writes the stop word and waits for the worker.
  void Stop();
  // Stops, then frees the source, the post box, the monitor and the document.
  void Dispose() override;

  // Set on the main thread before serving can end; called there once.
  TFinishedEvent OnFinished;

  int32_t PartsServed() const { return mNext.load(std::memory_order_acquire); }
  bool HasSound() const { return mHasSound; }

 protected:
  ~TWaveServer() override;

 private:
  void Run();
  void NotifyFinished();
  int32_t ReadBlockInt(int32_t offset) const;
  void WriteBlockInt(int32_t offset, int32_t value);
  // Under the block's monitor: the first free slot, or -1 when the peer is gone or asks to stop
  // (waiting while every slot is taken).
  int32_t FindFreeSlot();

  TRef<TSharedMonitor> mMonitor;
  uint8_t* mBlock = nullptr;
  bool mBlockFits = false;
  TRef<TIniFile> mDocument;
  TRef<TWaveSlmSource> mSource;
  bool mHasSound = false;
  TAppPostBox* mPostBox = nullptr;
  std::atomic<int32_t> mNext{0};
  std::atomic<int32_t> mPartCount{0};
};

// Fills the frame server's sound-server starter with this server. What the starter answers stops
// its server when released, so a window that goes before the encoding program ends leaves no
// worker behind.
void InstallSoundServer();

}  // namespace slm
