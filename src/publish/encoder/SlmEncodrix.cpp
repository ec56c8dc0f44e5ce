/*
 * Creates the control block in shared memory, clears its state and gives the editor access to it.
 * The status methods enter the monitor for each access, while the methods that read the announced
 * names and sizes rely on a caller already inside it. A status query also writes the command byte,
 * so reading is not free of side effects. Disposal marks the block closed before letting go of it.
 */
#include "publish/encoder/SlmEncodrix.h"

#include <bit>
#include <cstring>
#include <limits>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

// Numbers are copied byte for byte between the block and variables, without any swapping.
static_assert(std::endian::native == std::endian::little, "the blocks are little-endian");

namespace {

int32_t ReadLittleInt32(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::u16string ReadBlockName(const uint8_t* block, int32_t offset, int32_t fieldSize) {
  // The search is bounded by the field because the other process writes these bytes; a field
  // without a zero is taken at its full size.
  const auto* field = reinterpret_cast<const char*>(block + offset);
  const void* end = std::memchr(field, 0, static_cast<size_t>(fieldSize));
  const size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : static_cast<size_t>(fieldSize);
  return UTF8ToWide(std::string(field, length));
}

TFFGetter::TFFGetter(int32_t width, int32_t height) {
  // Computed in 64 bits so that a block too large for int32 is refused instead of wrapping. A 640
  // x 480 picture needs 1228800 + 160 = 1228960 bytes.
  const int64_t size = static_cast<int64_t>(width) * height * 4 + ffblock::kHeaderSize;
  mMonitor = MakeRef<TSharedMonitor>();
  const bool opened = width > 0 && height > 0 && size <= std::numeric_limits<int32_t>::max() &&
                      mMonitor->Open(static_cast<int32_t>(size), u"");
  SLM_ASSERT(opened, "The encoder control block cannot be created.");
  mBlock = mMonitor->Memory();
  mMonitor->Enter();
  mBlock[ffblock::kClosed] = 0;
  mBlock[ffblock::kCommand] = 0;
  mBlock[ffblock::kFinished] = 0;
  std::memset(mBlock + ffblock::kProgress, 0, 8);
  std::memset(mBlock + ffblock::kElapsed, 0, 4);
  mMonitor->Leave();
}

double TFFGetter::GetProgress() {
  mMonitor->Enter();
  // This replaces whatever command stood there, a stop request included. After a stop TSlmEncoder
  // therefore reads the block directly instead of calling the three query methods.
  mBlock[ffblock::kCommand] = ffblock::kCommandQuery;
  double progress;
  std::memcpy(&progress, mBlock + ffblock::kProgress, sizeof progress);
  mMonitor->Leave();
  return progress;
}

int32_t TFFGetter::GetElapsed() {
  mMonitor->Enter();
  mBlock[ffblock::kCommand] = ffblock::kCommandQuery;
  const int32_t elapsed = ReadLittleInt32(mBlock + ffblock::kElapsed);
  mMonitor->Leave();
  return elapsed;
}

bool TFFGetter::IsFinished() {
  mMonitor->Enter();
  mBlock[ffblock::kCommand] = ffblock::kCommandQuery;
  const bool finished = mBlock[ffblock::kFinished] != 0;
  mMonitor->Leave();
  return finished;
}

// Only leaves the request in the block and returns; it does not wait for the encoding program to
// act on it.
void TFFGetter::Stop() {
  mMonitor->Enter();
  mBlock[ffblock::kCommand] = ffblock::kCommandStop;
  mMonitor->Leave();
}

// The closed byte must be set while the monitor is still held by this object, since the memory is
// reached through it. A second call finds no monitor and skips the block.
void TFFGetter::Dispose() {
  if (mMonitor) {
    mMonitor->Enter();
    mBlock[ffblock::kClosed] = 1;
    mMonitor->Leave();
    mMonitor.Reset();
    mBlock = nullptr;
  }
  TRefObject::Dispose();
}

std::u16string TFFGetter::VideoBlockName() const {
  return ReadBlockName(mBlock, ffblock::kVideoName, ffblock::kVideoNameSize);
}

std::u16string TFFGetter::SoundBlockName() const {
  return ReadBlockName(mBlock, ffblock::kSoundName, ffblock::kSoundNameSize);
}

int32_t TFFGetter::VideoBlockSize() const { return ReadLittleInt32(mBlock + ffblock::kVideoSize); }

int32_t TFFGetter::SoundBlockSize() const { return ReadLittleInt32(mBlock + ffblock::kSoundSize); }

bool TFFGetter::IsClosed() const { return mBlock[ffblock::kClosed] != 0; }

}  // namespace slm
