// Streams that compress while writing and decompress while reading, over zlib. The zlib-wrapped
// bases (TZCompressionStream, TZDecompressionStream) and the raw-deflate classes the suite stores
// (TDeflateStream, TInflateStream); TInflator inflates raw deflate data in one call.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/streams/kvStream.h"
#include "foundation/core/kxExceptions.h"

struct z_stream_s;

namespace slm {

class EZLibError : public Exception {
 public:
  using Exception::Exception;
};
class EZCompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};
class EZDecompressionError : public EZLibError {
 public:
  using EZLibError::EZLibError;
};

// Compression level indexes: zlib levels 0, 1, its default and 9.
constexpr int kZLevelNone = 0;
constexpr int kZLevelFastest = 1;
constexpr int kZLevelDefault = 2;
constexpr int kZLevelMax = 3;

// zlib's text for a return code.
std::string ZErrorMessage(int code);
// Raise the error with zlib's text for a negative code; return the code otherwise.
int ZCompressCheck(int code);
int ZDecompressCheck(int code);

class TCustomZStream;
using TZProgressEvent = std::function<void(TCustomZStream* sender)>;

class TCustomZStream : public TStream {
 public:
  static constexpr int32_t kBufferSize = 65536;

  const TZProgressEvent& OnProgress() const { return mOnProgress; }
  void SetOnProgress(TZProgressEvent event) { mOnProgress = std::move(event); }

 protected:
  // The attached stream is the target when compressing, the source when decompressing; not owned.
  explicit TCustomZStream(TStream* stream);
  ~TCustomZStream() override;
  virtual void Progress();

  TStream* mStream;
  int64_t mStreamPos;       // where this object last left the attached stream
  int64_t mStreamStartPos;  // the attached stream's position at creation
  TZProgressEvent mOnProgress;
  std::unique_ptr<z_stream_s> mZ;
  uint8_t mBuffer[kBufferSize];
};

// Writes zlib-wrapped data to the target; the data is complete only after the last Free.
class TZCompressionStream : public TCustomZStream {
 public:
  TZCompressionStream(TStream* target, int levelIndex);
  // Finishes the data and writes its tail; raises when the target fails (zlib is ended anyway).
  void Dispose() override;
  // The bytes written in so far.
  int64_t GetPosition() override;
  // Only the current position is accepted.
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t size) override;
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

 protected:
  ~TZCompressionStream() override;
  void Finish();

  bool mZActive = false;
};

// Raw deflate (no zlib header or trailer), as the packed-show container stores its items.
class TDeflateStream : public TZCompressionStream {
 public:
  TDeflateStream(TStream* target, int levelIndex);

 protected:
  ~TDeflateStream() override = default;
};

// Reads zlib-wrapped data from the source's position at creation, forward only; a seek to 0
// starts over.
class TZDecompressionStream : public TCustomZStream {
 public:
  explicit TZDecompressionStream(TStream* source);
  void Dispose() override;
  // The bytes delivered so far.
  int64_t GetPosition() override;
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return -1; }
  void SetSize(int64_t) override {}
  // A read that meets the end of the source early returns fewer bytes, without an error.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  enum class TSeekOrigin { Beginning, Current, End };
  // Only forward moves, a restart at 0 and a move to the end; returns the bytes delivered.
  int64_t Seek(int64_t offset, TSeekOrigin origin);

 protected:
  struct TNoInit {};
  // For descendants that initialise zlib their own way.
  TZDecompressionStream(TStream* source, TNoInit);
  ~TZDecompressionStream() override;
  virtual void InitInflate();
  // The bytes delivered since the start (or the last restart).
  int64_t GetPositionDelivered() const;
  void Discard(int64_t count);

  bool mZActive = false;
  bool mEnded = false;
};

// Raw deflate data of one item; GetPosition is the last position set, so setting that same
// position again does not restart decoding.
class TInflateStream : public TZDecompressionStream {
 public:
  // declaredSize is -1 when unknown.
  TInflateStream(TStream* source, int64_t declaredSize);
  int64_t GetPosition() override { return mLastPosition; }
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mDeclaredSize; }
  void SetSize(int64_t size) override;

 protected:
  ~TInflateStream() override = default;
  void InitInflate() override;

 private:
  int64_t mDeclaredSize;
  int64_t mLastPosition = 0;
};

class TInflator;
using TInflatorProgressEvent = std::function<void(TInflator* sender)>;

// Inflates raw deflate data in one call.
class TInflator : public TRefObject {
 public:
  TInflator() = default;
  // From the source's position to the end of the deflate data, into the target. Input that ends
  // early or a target that takes fewer bytes raises EZDecompressionError "buffer error", corrupt
  // data "data error".
  void Inflate(TStream* source, TStream* target);

  const TInflatorProgressEvent& OnProgress() const { return mOnProgress; }
  void SetOnProgress(TInflatorProgressEvent event) { mOnProgress = std::move(event); }

 protected:
  ~TInflator() override = default;

 private:
  friend struct TInflatorCalls;
  TInflatorProgressEvent mOnProgress;
};

}  // namespace slm
