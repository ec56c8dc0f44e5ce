/*
 * Both adapters keep no position of their own: they work it out from the wrapped source on demand,
 * so moving the source directly also moves the adapter. The window translates positions by its
 * offset, cuts each transfer at its end and passes it on in chunks, running the callback in
 * between. The scrambling stream forwards position and size unchanged and picks the key byte from
 * the source position, so a seek needs no other state. Dispose drops the source pointer in both,
 * and nearly every other call goes through that pointer, so it has to come last.
 */
#include "foundation/streams/kvStreamUtils.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int32_t kDefaultChunk = 32768;
constexpr int32_t kCallbackChunkLimit = 256;

}  // namespace

// --- TPartialStream ---------------------------------------------------------------------------

TPartialStream::TPartialStream(TStream* source, int64_t offset, int64_t size, bool ownsSource) {
  // The test against INT64_MAX - size comes before the sum, so offset + size cannot overflow when
  // it is compared with the source size.
  if (source == nullptr || offset < 0 || size < 0 || offset > INT64_MAX - size ||
      source->GetSize() < offset + size)
    throw EStreamError("Insufficient Source Size");
  mSource = source;
  mOwnsSource = ownsSource;
  mOffset = offset;
  mSize = size;
  // Sets the default chunk size and allocates the buffer that CopyFrom reads into.
  SetChunkCallback(0, nullptr);
  SetPosition(0);
}

void TPartialStream::Dispose() {
  if (mOwnsSource) FreeAndNil(mSource);
  mSource = nullptr;
  TStream::Dispose();
}

// With offset 100 and the source at 150 this gives 50. It is negative when the source stands
// before the window, which the transfer methods test for.
int64_t TPartialStream::GetPosition() { return mSource->GetPosition() - mOffset; }

void TPartialStream::SetPosition(int64_t position) {
  // A position equal to the size is allowed: it is the end, where reads and writes move nothing.
  if (position < 0 || position > mSize) throw EStreamError("Incorrect Position");
  mSource->SetPosition(mOffset + position);
}

void TPartialStream::SetSize(int64_t) { throw EStreamError("Stream Cannot be resized"); }

void TPartialStream::SetChunkCallback(int32_t chunkSize, TChunkCallback callback) {
  if (callback) {
    mChunkCallback = std::move(callback);
    // A requested size of 0 becomes 1, and 1000 becomes 256, so the transfer loops always ask for
    // at least one byte.
    mChunkSize = std::clamp(chunkSize, 1, kCallbackChunkLimit);
  } else {
    mChunkCallback = nullptr;
    mChunkSize = kDefaultChunk;
  }
  mChunkBuffer.assign(static_cast<size_t>(mChunkSize), 0);
}

void TPartialStream::Chunk() {
  if (mChunkCallback) mChunkCallback(this);
}

int32_t TPartialStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t remaining = TransferableBytes(buffer.size(), offset, count);
  const int32_t wanted = remaining;
  int64_t p = GetPosition();
  // A source moved before the window by someone else gives nothing rather than foreign bytes.
  if (p < 0) return 0;
  while (remaining > 0 && p < mSize) {
    // With 1000 bytes wanted, 300 left in the window and a chunk size of 256, the passes ask for
    // 256 and then 44, and a source that delivers them in full makes the result 300.
    int32_t n = static_cast<int32_t>(std::min<int64_t>({remaining, mSize - p, mChunkSize}));
    // A negative result counts as nothing moved, so the offset and the totals never run backwards.
    int32_t got = std::max(mSource->Read(buffer, offset, n), 0);
    Chunk();
    p += got;
    offset += got;
    remaining -= got;
    // Without this a source that delivers nothing would keep the loop running forever. The
    // callback has already run for the empty pass.
    if (got == 0) break;
  }
  return wanted - remaining;
}

int32_t TPartialStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t remaining = TransferableBytes(buffer.size(), offset, count);
  const int32_t wanted = remaining;
  int64_t p = GetPosition();
  if (p < 0) return 0;
  while (remaining > 0 && p < mSize) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>({remaining, mSize - p, mChunkSize}));
    int32_t put = std::max(mSource->Write(buffer, offset, n), 0);
    Chunk();
    p += put;
    offset += put;
    remaining -= put;
    if (put == 0) break;
  }
  return wanted - remaining;
}

int64_t TPartialStream::CopyFrom(TStream* source, int64_t count) {
  int64_t p = GetPosition();
  if (p < 0) return 0;
  // Writing goes to the wrapped stream, so the window's end has to be enforced here.
  count = std::min(count, mSize - p);
  std::span<uint8_t> chunk(mChunkBuffer);
  int64_t total = 0;
  // A count of kCopyAll has been cut to the rest of the window by now; a negative count, or a
  // position at or past the end, skips the loop and returns 0.
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, mChunkSize));
    int32_t got = source->Read(chunk, 0, n);
    if (got <= 0) break;
    Chunk();
    int32_t written = mSource->Write(chunk, 0, got);
    // The bytes have already been taken from the other stream, so a short write raises instead of
    // returning a smaller total.
    if (written != got) throw EStreamWriteError();
    // The callback runs twice per chunk here, once after the read and once after the write.
    Chunk();
    total += written;
    count -= got;
  }
  return total;
}

// --- TCryptStream -----------------------------------------------------------------------------

TCryptStream::TCryptStream(TStream* source, bool ownsSource, const std::string& key) {
  // KeyIndex divides by the key length and Scramble indexes the key, so an empty key cannot be
  // used.
  SLM_ASSERT(source != nullptr && !key.empty(), "Assertion failure");
  mSource = source;
  mOwnsSource = ownsSource;
  mKey = key;
}

void TCryptStream::Dispose() {
  if (mOwnsSource) FreeAndNil(mSource);
  mSource = nullptr;
  TStream::Dispose();
}

int64_t TCryptStream::GetPosition() { return mSource->GetPosition(); }
void TCryptStream::SetPosition(int64_t position) { mSource->SetPosition(position); }
int64_t TCryptStream::GetSize() { return mSource->GetSize(); }
void TCryptStream::SetSize(int64_t size) { mSource->SetSize(size); }

namespace {
// Key index of an absolute position.
size_t KeyIndex(int64_t position, size_t keyLength) {
  // The length is made signed so that a negative position still yields a valid index: with a key
  // of 4 bytes, position 10 gives 2 and position -1 gives 3.
  int64_t len = static_cast<int64_t>(keyLength);
  return static_cast<size_t>(((position % len) + len) % len);
}
// Exclusive or undoes itself, so the same routine serves reading and writing. The starting k must
// be below the key length.
void Scramble(uint8_t* bytes, int32_t count, const std::string& key, size_t k) {
  for (int32_t i = 0; i < count; ++i) {
    bytes[i] ^= static_cast<uint8_t>(key[k]);
    if (++k == key.size()) k = 0;
  }
}
}  // namespace

int32_t TCryptStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (count <= 0) return 0;
  SLM_ASSERT(offset >= 0 && static_cast<size_t>(offset) < buffer.size(), "Assertion failure");
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  // Taken before the read, because reading moves the source position on.
  size_t k = KeyIndex(mSource->GetPosition(), mKey.size());
  int32_t got = mSource->Read(buffer, offset, n);
  if (got > 0) Scramble(buffer.data() + offset, std::min(got, n), mKey, k);
  return got;
}

int32_t TCryptStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  if (count <= 0) return 0;
  SLM_ASSERT(offset >= 0 && static_cast<size_t>(offset) < buffer.size(), "Assertion failure");
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  std::vector<uint8_t> scrambled(buffer.begin() + offset, buffer.begin() + offset + n);
  // The key index follows the position, so after a short write the caller can go on with the
  // remaining bytes and they still meet the right key bytes.
  Scramble(scrambled.data(), n, mKey, KeyIndex(mSource->GetPosition(), mKey.size()));
  return mSource->Write(scrambled, 0, n);
}

}  // namespace slm
