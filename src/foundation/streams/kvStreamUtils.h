// Stream adapters: a window onto part of another stream, and a stream that scrambles its bytes
// with a repeating key so that enciphered items still allow random access.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"

namespace slm {

// Called with the window as sender after each chunk that passes through it.
using TChunkCallback = std::function<void(TStream* sender)>;

// A window [offset, offset + size) of a source stream, seen as a stream of its own: position 0 is
// the window's start, and reads, writes and copies stop at its end.
class TPartialStream : public TStream {
 public:
  // Raises EStreamError "Insufficient Source Size" when the source is shorter than offset + size
  // (the source then stays with the caller, also when ownership was offered).
  TPartialStream(TStream* source, int64_t offset, int64_t size, bool ownsSource);
  void Dispose() override;
  int64_t GetPosition() override;
  // 0 to the size; anything else raises EStreamError "Incorrect Position".
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mSize; }
  // Always raises EStreamError "Stream Cannot be resized".
  void SetSize(int64_t size) override;
  // Copies from another stream into the window at the current position, up to the window's end.
  int64_t CopyFrom(TStream* source, int64_t count) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  // With a callback, chunks of at most 256 bytes (so progress shows often); without one, 32768.
  void SetChunkCallback(int32_t chunkSize, TChunkCallback callback);
  int32_t ChunkSize() const { return mChunkSize; }
  const TChunkCallback& ChunkCallback() const { return mChunkCallback; }
  TStream* Source() const { return mSource; }
  int64_t Offset() const { return mOffset; }

 protected:
  ~TPartialStream() override = default;

 private:
  void Chunk();

  TStream* mSource = nullptr;
  bool mOwnsSource = false;
  int64_t mOffset = 0;
  int64_t mSize = 0;
  TChunkCallback mChunkCallback;
  int32_t mChunkSize = 0;
  std::vector<uint8_t> mChunkBuffer;
};

// Every byte at source position P is combined by exclusive or with key byte P mod key length,
// both ways; position and size are the source's.
class TCryptStream : public TStream {
 public:
  // The source and a non-empty key are asserted.
  TCryptStream(TStream* source, bool ownsSource, const std::string& key);
  void Dispose() override;
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t GetSize() override;
  void SetSize(int64_t size) override;
  // An offset outside the buffer is an assertion.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  // Scrambles a copy: the caller's buffer stays as it is.
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TCryptStream() override = default;

 private:
  TStream* mSource = nullptr;
  bool mOwnsSource = false;
  std::string mKey;
};

}  // namespace slm
