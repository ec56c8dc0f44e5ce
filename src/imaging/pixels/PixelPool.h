// Large pixel buffers kept for reuse. Fresh memory costs a page fault per 4 KiB the first time it
// is touched, which for a decoded photograph costs more than decoding it: the buffers of big
// bitmaps go back to this pool when their bitmap is freed, and the next picture of a similar size
// takes one instead of new memory. Small buffers are plain allocations.
#pragma once
#include <cstddef>
#include <cstdint>

namespace slm {

// A buffer of at least Size() bytes, returned to the pool when destroyed. Move-only.
class TPixelBuffer {
 public:
  TPixelBuffer() = default;
  // Size bytes; cleared to zero when asked, else whatever the memory held (the caller writes every
  // byte it reads). Raises std::bad_alloc when the memory cannot be had.
  TPixelBuffer(size_t size, bool clear);
  TPixelBuffer(TPixelBuffer&& other) noexcept;
  TPixelBuffer& operator=(TPixelBuffer&& other) noexcept;
  TPixelBuffer(const TPixelBuffer&) = delete;
  TPixelBuffer& operator=(const TPixelBuffer&) = delete;
  ~TPixelBuffer() { Release(); }

  uint8_t* Data() const { return mData; }
  size_t Size() const { return mSize; }
  explicit operator bool() const { return mData != nullptr; }
  // Gives the memory back now (to the pool when it is large).
  void Release();

 private:
  uint8_t* mData = nullptr;
  size_t mSize = 0;
  size_t mCapacity = 0;
};

// Buffers from this size up are pooled.
constexpr size_t kPooledPixelBytes = size_t(1) << 20;
// Frees every buffer the pool keeps.
void TrimPixelPool();
// Bytes the pool keeps now (for tests and statistics).
size_t PixelPoolBytes();

}  // namespace slm
