// The growable byte buffer that carries PCM between readers, decoders, resamplers and playbacks,
// with the wave format of its contents. The bytes in use always start at the beginning.
//
// Memory comes from a process-wide pool of blocks by size class and goes back to it when the
// buffer grows or is released: playbacks, converters and their buffers are made at every seek,
// and fresh memory is costly here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TStream;

class TLocalBuffer : public TRefObject {
 public:
  TLocalBuffer() = default;
  void Dispose() override;

  // Capacity += n, keeping the contents.
  void Grow(int32_t n);
  // Grows so that at least n bytes are free.
  void Reserve(int32_t n);
  int32_t FreeSpace() const { return mCapacity - mFill; }
  int32_t Capacity() const { return mCapacity; }
  int32_t Fill() const { return mFill; }
  // After writing at WritePtr: n more bytes are in use (at most the free space).
  void AddFill(int32_t n);
  void Clear() { mFill = 0; }
  // Reads min(limit - position, free space) bytes of the stream through the stream-wrapper
  // registry after the fill. False when the stream is at or past the limit or nothing arrived.
  bool ReadFrom(TStream* stream, int64_t limit);
  // Copies the other's bytes after the fill and empties the other; true when bytes were copied.
  // Too little free space is the assertion "Buffer overrun" (nothing copied).
  bool Append(TLocalBuffer* other);
  // Copies bytes after the fill, growing as needed.
  void Put(const void* data, int32_t bytes);
  // Drops the first n bytes (at most the fill) and moves the rest to the start.
  void Consume(int32_t n);
  uint8_t* Data() { return mData; }
  const uint8_t* Data() const { return mData; }
  uint8_t* WritePtr() { return mData + mFill; }

  TWaveFormatEx Format;

 protected:
  ~TLocalBuffer() override = default;

 private:
  uint8_t* mData = nullptr;
  size_t mBlock = 0;  // size of the pooled block behind mData
  int32_t mCapacity = 0;
  int32_t mFill = 0;
};

// A block of at least bytes from the pool (its real size in blockBytes); back with ReleaseAudioBlock.
uint8_t* AcquireAudioBlock(size_t bytes, size_t& blockBytes);
void ReleaseAudioBlock(uint8_t* block, size_t blockBytes);
// Blocks waiting in the pool.
size_t PooledAudioBlocks();

}  // namespace slm
