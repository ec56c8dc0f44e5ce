#include "imaging/pixels/PixelPool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace slm {

namespace {

// At most this many bytes, in at most this many buffers, wait for reuse: enough for the frames of
// a slide and a few decoded photographs, not so much that idle memory piles up.
constexpr size_t kMaxKeptBytes = size_t(512) << 20;
constexpr size_t kMaxKeptBuffers = 8;

struct TKept {
  uint8_t* Data;
  size_t Capacity;
};

struct TPool {
  std::mutex Lock;
  std::vector<TKept> Buffers;  // oldest first
  size_t Bytes = 0;
};

TPool& Pool() {
  // Never destroyed: bitmaps freed at exit still give their memory back.
  static TPool* pool = new TPool;
  return *pool;
}

// A kept buffer of at least size bytes and not wastefully larger, or none.
bool TakeKept(size_t size, TKept& found) {
  TPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  size_t best = pool.Buffers.size();
  for (size_t i = 0; i < pool.Buffers.size(); ++i) {
    const size_t c = pool.Buffers[i].Capacity;
    if (c >= size && c - size <= size / 2 && (best == pool.Buffers.size() || c < pool.Buffers[best].Capacity)) best = i;
  }
  if (best == pool.Buffers.size()) return false;
  found = pool.Buffers[best];
  pool.Buffers.erase(pool.Buffers.begin() + static_cast<std::ptrdiff_t>(best));
  pool.Bytes -= found.Capacity;
  return true;
}

void GiveBack(uint8_t* data, size_t capacity) {
  if (capacity < kPooledPixelBytes || capacity > kMaxKeptBytes) {
    std::free(data);
    return;
  }
  std::vector<uint8_t*> surplus;
  {
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    pool.Buffers.push_back(TKept{data, capacity});
    pool.Bytes += capacity;
    while (pool.Buffers.size() > kMaxKeptBuffers || pool.Bytes > kMaxKeptBytes) {
      surplus.push_back(pool.Buffers.front().Data);
      pool.Bytes -= pool.Buffers.front().Capacity;
      pool.Buffers.erase(pool.Buffers.begin());
    }
  }
  for (uint8_t* p : surplus) std::free(p);
}

}  // namespace

TPixelBuffer::TPixelBuffer(size_t size, bool clear) {
  if (size == 0) return;
  TKept kept{};
  if (size >= kPooledPixelBytes && TakeKept(size, kept)) {
    mData = kept.Data;
    mCapacity = kept.Capacity;
    if (clear) std::memset(mData, 0, size);
  } else {
    // Fresh memory that must be clear comes cleared by the system, untouched until used.
    void* p = clear ? std::calloc(size, 1) : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    mData = static_cast<uint8_t*>(p);
    mCapacity = size;
  }
  mSize = size;
}

TPixelBuffer::TPixelBuffer(TPixelBuffer&& other) noexcept
    : mData(std::exchange(other.mData, nullptr)),
      mSize(std::exchange(other.mSize, 0)),
      mCapacity(std::exchange(other.mCapacity, 0)) {}

TPixelBuffer& TPixelBuffer::operator=(TPixelBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    mData = std::exchange(other.mData, nullptr);
    mSize = std::exchange(other.mSize, 0);
    mCapacity = std::exchange(other.mCapacity, 0);
  }
  return *this;
}

void TPixelBuffer::Release() {
  if (mData == nullptr) return;
  GiveBack(std::exchange(mData, nullptr), std::exchange(mCapacity, 0));
  mSize = 0;
}

void TrimPixelPool() {
  std::vector<TKept> buffers;
  {
    TPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.Lock);
    buffers.swap(pool.Buffers);
    pool.Bytes = 0;
  }
  for (const TKept& k : buffers) std::free(k.Data);
}

size_t PixelPoolBytes() {
  TPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.Lock);
  return pool.Bytes;
}

}  // namespace slm
