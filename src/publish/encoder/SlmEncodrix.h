// The control block of one encoding: created by the editor before the encoding program starts,
// through which that program names its frame and sound blocks and reports progress, and the editor
// asks it to stop and says that it is gone.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "publish/encoder/SysSharedMonitor.h"

namespace slm {

// Offsets of the control block's fields (little-endian).
namespace ffblock {
constexpr int32_t kClosed = 0;           // byte: 1 once the editor released the block
constexpr int32_t kCommand = 1;          // byte: 1 on every status query, 2 asks to stop
constexpr int32_t kVideoName = 2;        // 64 bytes, zero-terminated
constexpr int32_t kVideoNameSize = 64;
constexpr int32_t kSoundName = 66;       // 66 bytes, zero-terminated
constexpr int32_t kSoundNameSize = 66;
constexpr int32_t kVideoSize = 132;      // int32
constexpr int32_t kSoundSize = 136;      // int32
constexpr int32_t kFinished = 140;       // byte
constexpr int32_t kProgress = 144;       // float64, percent
constexpr int32_t kElapsed = 152;        // int32, milliseconds
constexpr int32_t kHeaderSize = 160;

constexpr uint8_t kCommandQuery = 1;
constexpr uint8_t kCommandStop = 2;

// The encoding program's own use of the area behind the header: why it ended early, zero-terminated
// UTF-8, when the block is large enough to hold it.
constexpr int32_t kErrorText = 160;
constexpr int32_t kErrorTextSize = 256;
}  // namespace ffblock

// A name field of a block: its bytes up to the first zero, never past the field, as UTF-8.
std::u16string ReadBlockName(const uint8_t* block, int32_t offset, int32_t fieldSize);

class TFFGetter : public TRefObject {
 public:
  // A new unnamed block of width x height x 4 + 160 bytes with its state cleared; an assertion
  // failure when it cannot be created.
  TFFGetter(int32_t width, int32_t height);

  double GetProgress();
  int32_t GetElapsed();
  bool IsFinished();
  void Stop();
  // Tells the encoding program through the closed byte that the editor is gone.
  void Dispose() override;

  TSharedMonitor* Monitor() const { return mMonitor.Get(); }
  uint8_t* Block() const { return mBlock; }
  // The block's name and size, the first two fields of the encoding program's command line.
  std::u16string Name() const { return mMonitor->Name(); }
  int32_t Size() const { return mMonitor->Size(); }

  // What the encoding program announced; the caller holds the monitor.
  std::u16string VideoBlockName() const;
  std::u16string SoundBlockName() const;
  int32_t VideoBlockSize() const;
  int32_t SoundBlockSize() const;
  bool IsClosed() const;

 private:
  TRef<TSharedMonitor> mMonitor;
  uint8_t* mBlock = nullptr;
};

}  // namespace slm
