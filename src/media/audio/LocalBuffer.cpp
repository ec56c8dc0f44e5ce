/*
 * Holds audio bytes in a growable buffer whose memory is recycled through a process-wide pool.
 * Blocks are powers of two from 4096 bytes up, kept in one free list per size under a single
 * mutex. A buffer tracks three sizes: the block it owns, the capacity asked for so far and the
 * fill, where the fill never exceeds the capacity and the capacity never exceeds the block. The
 * pool is locked, the buffers themselves are not.
 */
#include "media/audio/LocalBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr size_t kSmallestBlock = 4096;
// Further blocks of a size that already has this many waiting are freed instead.
constexpr size_t kBlocksPerClass = 16;
constexpr size_t kClasses = 24;  // up to 32 GiB, more than any buffer grows

struct TBlockPool {
  std::mutex Lock;
  std::vector<uint8_t*> Free[kClasses];
};

TBlockPool& Pool() {
  static auto* pool = new TBlockPool();  // lives until the process ends
  return *pool;
}

// Needs a power of two of at least kSmallestBlock: 4096 gives 0, 8192 gives 1, 16384 gives 2.
size_t ClassOf(size_t blockBytes) { return static_cast<size_t>(std::countr_zero(blockBytes / kSmallestBlock)); }

}  // namespace

uint8_t* AcquireAudioBlock(size_t bytes, size_t& blockBytes) {
  // Rounds up to the next power of two, so 5000 bytes take a block of 8192. A recycled block still
  // holds its old contents.
  blockBytes = std::bit_ceil(std::max(bytes, kSmallestBlock));
  const size_t cls = ClassOf(blockBytes);
  if (cls < kClasses) {
    TBlockPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    if (!pool.Free[cls].empty()) {
      uint8_t* block = pool.Free[cls].back();
      pool.Free[cls].pop_back();
      return block;
    }
  }
  auto* block = static_cast<uint8_t*>(std::malloc(blockBytes));
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// blockBytes must be the size AcquireAudioBlock reported, not the size asked for, or the block
// lands in the wrong list.
void ReleaseAudioBlock(uint8_t* block, size_t blockBytes) {
  // Also covers a buffer that never grew: its block size is 0, which ClassOf cannot take.
  if (block == nullptr) return;
  const size_t cls = ClassOf(blockBytes);
  if (cls < kClasses) {
    TBlockPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    if (pool.Free[cls].size() < kBlocksPerClass) {
      pool.Free[cls].push_back(block);
      return;
    }
  }
  std::free(block);
}

size_t PooledAudioBlocks() {
  TBlockPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  size_t n = 0;
  for (const auto& c : pool.Free) n += c.size();
  return n;
}

void TLocalBuffer::Dispose() {
  ReleaseAudioBlock(mData, mBlock);
  mData = nullptr;
  mBlock = 0;
  mCapacity = mFill = 0;
  TRefObject::Dispose();
}

void TLocalBuffer::Grow(int32_t n) {
  if (n <= 0) return;
  // Added in 64 bits so that the sum cannot overflow before it is checked.
  const int64_t capacity = int64_t{mCapacity} + n;
  SLM_ASSERT(capacity <= INT32_MAX, "Buffer overrun");
  // Growth within the block only raises the capacity: 5000 bytes in a block of 8192 can grow by
  // 3000 without a copy.
  if (static_cast<size_t>(capacity) > mBlock) {
    size_t block = 0;
    uint8_t* data = AcquireAudioBlock(static_cast<size_t>(capacity), block);
    if (mFill > 0) std::memcpy(data, mData, static_cast<size_t>(mFill));
    // Only after the copy, because a released block may at once go to another thread.
    ReleaseAudioBlock(mData, mBlock);
    mData = data;
    mBlock = block;
  }
  mCapacity = static_cast<int32_t>(capacity);
}

void TLocalBuffer::Reserve(int32_t n) {
  // Adds just what is lacking: with 100 bytes free and 300 wanted, the capacity grows by 200.
  if (FreeSpace() < n) Grow(n - FreeSpace());
}

void TLocalBuffer::AddFill(int32_t n) { mFill += std::clamp(n, 0, FreeSpace()); }

bool TLocalBuffer::ReadFrom(TStream* stream, int64_t limit) {
  TStreamWrapperClass* registry = StreamWrapper();
  const int64_t available = limit - registry->Tell(stream);
  if (available < 0) return false;
  // Taking the minimum in 64 bits keeps the cast in range however long the stream is. With the
  // limit at 1000, the position at 900 and 4096 bytes free, 100 are read.
  const auto wanted = static_cast<int32_t>(std::min<int64_t>(available, FreeSpace()));
  if (wanted <= 0) return false;
  const int32_t n = registry->Read(stream, WritePtr(), wanted);
  if (n <= 0) return false;
  mFill += n;
  return true;
}

bool TLocalBuffer::Append(TLocalBuffer* other) {
  SLM_ASSERT(FreeSpace() >= other->mFill, "Buffer overrun");
  if (other->mFill == 0) return false;
  std::memcpy(WritePtr(), other->mData, static_cast<size_t>(other->mFill));
  mFill += other->mFill;
  other->mFill = 0;
  return true;
}

// data must not point into this buffer, since Reserve may release the block it lies in.
void TLocalBuffer::Put(const void* data, int32_t bytes) {
  if (bytes <= 0) return;
  Reserve(bytes);
  std::memcpy(WritePtr(), data, static_cast<size_t>(bytes));
  mFill += bytes;
}

void TLocalBuffer::Consume(int32_t n) {
  n = std::clamp(n, 0, mFill);
  if (n == 0) return;
  // The ranges can overlap, hence memmove. With a fill of 10 and n of 4, bytes 4 to 9 move to the
  // start and the fill becomes 6.
  if (n < mFill) std::memmove(mData, mData + n, static_cast<size_t>(mFill - n));
  mFill -= n;
}

}  // namespace slm
