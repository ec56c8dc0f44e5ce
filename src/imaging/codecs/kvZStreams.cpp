/*
 * Adapts zlib to the stream classes, with a fixed buffer between zlib and the attached stream.
 * When compressing, Write feeds deflate and passes on full buffers, and Dispose flushes the rest.
 * When decompressing, Read refills the buffer from the source and inflates straight into the
 * caller's memory, while seeking is done by decoding and discarding or by starting over. The
 * raw-deflate descendants differ mainly in how they initialise zlib. TInflator instead runs zlib's
 * call-back inflater from one stream to another in a single call.
 */
#include "imaging/codecs/kvZStreams.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace slm {

namespace {

constexpr const char* kInvalidOperation = "Invalid ZStream operation!";
constexpr int32_t kDiscardStep = 8192;
constexpr unsigned kInflatorBufferSize = 32768;

// A count of 0 is a valid call that writes nothing; a target that takes fewer bytes raises.
void WriteAll(TStream* target, const uint8_t* data, int32_t count) {
  if (count > 0 && target->WriteBuf(data, count) != count) throw EStreamWriteError();
}

}  // namespace

std::string ZErrorMessage(int code) {
  switch (code) {
    case Z_NEED_DICT: return "need dictionary";
    case Z_STREAM_END: return "stream end";
    case Z_OK: return "";
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
  }
}

// Only negative codes raise. Z_OK, Z_STREAM_END and Z_NEED_DICT are not negative and come back for
// the caller to handle, while Z_BUF_ERROR is negative and raises.
int ZCompressCheck(int code) {
  if (code < 0) throw EZCompressionError(ZErrorMessage(code));
  return code;
}

int ZDecompressCheck(int code) {
  if (code < 0) throw EZDecompressionError(ZErrorMessage(code));
  return code;
}

// --- TCustomZStream ---------------------------------------------------------------------------

TCustomZStream::TCustomZStream(TStream* stream) : mStream(stream), mZ(std::make_unique<z_stream_s>()) {
  SLM_ASSERT(stream != nullptr, "Assertion failure");
  // The data need not begin at 0 of the attached stream: this position is where a decompressing
  // restart returns to.
  mStreamPos = mStream->GetPosition();
  mStreamStartPos = mStreamPos;
}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::Progress() {
  if (mOnProgress) mOnProgress(this);
}

// --- TZCompressionStream ----------------------------------------------------------------------

namespace {
// Maps an index, not a zlib level: 3 gives level 9, and 4 raises "stream error".
int ZLevel(int levelIndex) {
  static const int kLevels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION, Z_BEST_COMPRESSION};
  if (levelIndex < 0 || levelIndex > 3) throw EZCompressionError(ZErrorMessage(Z_STREAM_ERROR));
  return kLevels[levelIndex];
}
}  // namespace

TZCompressionStream::TZCompressionStream(TStream* target, int levelIndex) : TCustomZStream(target) {
  int level = ZLevel(levelIndex);
  mZ->next_out = mBuffer;
  mZ->avail_out = kBufferSize;
  // make_unique has zeroed the z_stream, and its null allocator fields make zlib use its own.
  // mZActive is set only after success, so deflateEnd never runs on a state that was not set up.
  ZCompressCheck(deflateInit(mZ.get(), level));
  mZActive = true;
}

TZCompressionStream::~TZCompressionStream() {
  // Only reached without Dispose when a descendant's constructor failed.
  if (mZActive) deflateEnd(mZ.get());
}

void TZCompressionStream::Finish() {
  z_stream& z = *mZ;
  z.next_in = nullptr;
  z.avail_in = 0;
  // Anything but Z_STREAM_END here means the buffer is full with more to come, so it is written
  // and offered again. deflate needs free output space at each call, which Write also leaves
  // behind by emptying a full buffer at once.
  while (ZCompressCheck(deflate(&z, Z_FINISH)) != Z_STREAM_END) {
    WriteAll(mStream, mBuffer, static_cast<int32_t>(kBufferSize - z.avail_out));
    z.next_out = mBuffer;
    z.avail_out = kBufferSize;
  }
  // The last piece is still in the buffer when zlib reports the end.
  WriteAll(mStream, mBuffer, static_cast<int32_t>(kBufferSize - z.avail_out));
}

void TZCompressionStream::Dispose() {
  std::exception_ptr failure;
  if (mZActive) {
    try {
      Finish();
    } catch (...) {
      // A failing target must not keep zlib's memory or the base class's Dispose from being dealt
      // with, so the exception waits in a local variable and is raised again as the last step.
      failure = std::current_exception();
    }
    deflateEnd(mZ.get());
    mZActive = false;
  }
  TCustomZStream::Dispose();
  if (failure) std::rethrow_exception(failure);
}

int64_t TZCompressionStream::GetPosition() { return static_cast<int64_t>(mZ->total_in); }

void TZCompressionStream::SetPosition(int64_t position) {
  if (position != GetPosition()) throw EZCompressionError(kInvalidOperation);
}

void TZCompressionStream::SetSize(int64_t) { throw EZCompressionError(kInvalidOperation); }

int32_t TZCompressionStream::Read(std::span<uint8_t>, int32_t, int32_t) {
  throw EZCompressionError(kInvalidOperation);
}

// Compressed bytes reach the target only in full 64 KB buffers, so a small write may leave the
// target unchanged until a later write or Finish.
int32_t TZCompressionStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  z_stream& z = *mZ;
  z.next_in = const_cast<Bytef*>(buffer.data() + offset);
  z.avail_in = static_cast<uInt>(n);
  while (z.avail_in > 0) {
    ZCompressCheck(deflate(&z, Z_NO_FLUSH));
    if (z.avail_out == 0) {
      WriteAll(mStream, mBuffer, kBufferSize);
      z.next_out = mBuffer;
      z.avail_out = kBufferSize;
      mStreamPos = mStream->GetPosition();
      Progress();
    }
  }
  // The pointer refers to the caller's buffer, which need not outlive this call.
  z.next_in = nullptr;
  return n;
}

// --- TDeflateStream ---------------------------------------------------------------------------

TDeflateStream::TDeflateStream(TStream* target, int levelIndex) : TZCompressionStream(target, levelIndex) {
  // The base constructor has already set up zlib-wrapped output, so that state is ended and
  // replaced. Clearing mZActive in between keeps the base destructor from ending it a second time
  // should deflateInit2 fail.
  deflateEnd(mZ.get());
  mZActive = false;
  mZ->next_out = mBuffer;
  mZ->avail_out = kBufferSize;
  // Negative window bits select raw deflate with a 32 KB window (2 to the power 15).
  ZCompressCheck(deflateInit2(mZ.get(), ZLevel(levelIndex), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
  mZActive = true;
}

// --- TZDecompressionStream --------------------------------------------------------------------

TZDecompressionStream::TZDecompressionStream(TStream* source) : TCustomZStream(source) {
  TZDecompressionStream::InitInflate();
}

// Leaves zlib uninitialised; the descendant's constructor must call its own InitInflate before any
// read.
TZDecompressionStream::TZDecompressionStream(TStream* source, TNoInit) : TCustomZStream(source) {}

TZDecompressionStream::~TZDecompressionStream() {
  if (mZActive) inflateEnd(mZ.get());
}

void TZDecompressionStream::InitInflate() {
  mZ->next_in = mBuffer;
  mZ->avail_in = 0;
  ZDecompressCheck(inflateInit(mZ.get()));
  mZActive = true;
}

void TZDecompressionStream::Dispose() {
  if (mZActive) inflateEnd(mZ.get());
  // Keeps the destructor from ending zlib again.
  mZActive = false;
  TCustomZStream::Dispose();
}

int64_t TZDecompressionStream::GetPosition() { return static_cast<int64_t>(mZ->total_out); }

void TZDecompressionStream::SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

int32_t TZDecompressionStream::Write(std::span<const uint8_t>, int32_t, int32_t) {
  throw EZDecompressionError(kInvalidOperation);
}

int32_t TZDecompressionStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  z_stream& z = *mZ;
  z.next_out = buffer.data() + offset;
  z.avail_out = static_cast<uInt>(n);
  // Other code may have moved the source since the last call. Input still held in mBuffer is used
  // first, and the next block must follow on from it.
  if (mStream->GetPosition() != mStreamPos) mStream->SetPosition(mStreamPos);
  while (z.avail_out > 0 && !mEnded) {
    bool exhausted = false;
    if (z.avail_in == 0) {
      int32_t got = mStream->ReadBuf(mBuffer, kBufferSize);
      z.next_in = mBuffer;
      if (got > 0) {
        z.avail_in = static_cast<uInt>(got);
        mStreamPos = mStream->GetPosition();
        Progress();
      } else {
        exhausted = true;
      }
    }
    int code = inflate(&z, Z_NO_FLUSH);
    // With the source exhausted, inflate may still hold output of input it has already taken
    // (a match cut by the end of the caller's buffer); once it makes no progress, the data ends here.
    if (exhausted && code == Z_BUF_ERROR) break;
    // No dictionary is ever supplied: asking for one would repeat forever.
    if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
    if (ZDecompressCheck(code) == Z_STREAM_END) mEnded = true;
  }
  if (mEnded && z.avail_in > 0) {
    mStreamPos = mStream->GetPosition();
    z.avail_in = 0;
  }
  // With 1000 bytes wanted and 300 left unfilled, 700 were delivered.
  int32_t delivered = n - static_cast<int32_t>(z.avail_out);
  z.next_out = nullptr;
  z.avail_out = 0;
  return delivered;
}

// Skipping still has to decode: 20000 bytes go as 8192, 8192 and 3616. Data that ends before the
// count is reached raises.
void TZDecompressionStream::Discard(int64_t count) {
  uint8_t scratch[kDiscardStep];
  std::span<uint8_t> span(scratch, sizeof scratch);
  while (count > 0) {
    int32_t step = static_cast<int32_t>(std::min<int64_t>(count, kDiscardStep));
    if (Read(span, 0, step) != step) throw EStreamReadError();
    count -= step;
  }
}

int64_t TZDecompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t delivered = GetPositionDelivered();
  if (origin == TSeekOrigin::Beginning && offset == 0) {
    // inflateReset keeps the chosen format (wrapped or raw) and sets total_out to 0, so the
    // delivered count starts afresh.
    ZDecompressCheck(inflateReset(mZ.get()));
    mZ->next_in = mBuffer;
    mZ->avail_in = 0;
    mEnded = false;
    // Must be reset with the source, or the next Read would move the source back to the old place.
    mStreamPos = mStreamStartPos;
    mStream->SetPosition(mStreamStartPos);
  } else if (origin == TSeekOrigin::Current && offset >= 0) {
    Discard(offset);
  } else if (origin == TSeekOrigin::Beginning && offset > delivered) {
    // With 100 bytes delivered, a seek to 250 discards 150.
    Discard(offset - delivered);
  } else if (origin == TSeekOrigin::End && offset == 0) {
    // The end is found only by decoding up to it, after which the delivered count is the full
    // size.
    uint8_t scratch[kDiscardStep];
    std::span<uint8_t> span(scratch, sizeof scratch);
    while (Read(span, 0, kDiscardStep) > 0) {
    }
  } else {
    throw EZDecompressionError(kInvalidOperation);
  }
  return GetPositionDelivered();
}

int64_t TZDecompressionStream::GetPositionDelivered() const { return static_cast<int64_t>(mZ->total_out); }

// --- TInflateStream ---------------------------------------------------------------------------

TInflateStream::TInflateStream(TStream* source, int64_t declaredSize)
    : TZDecompressionStream(source, TNoInit{}), mDeclaredSize(declaredSize) {
  TInflateStream::InitInflate();
}

void TInflateStream::InitInflate() {
  mZ->next_in = mBuffer;
  mZ->avail_in = 0;
  // Raw data carries no zlib header or checksum. The base was built with TNoInit, so this is the
  // only initialisation.
  ZDecompressCheck(inflateInit2(mZ.get(), -15));
  mZActive = true;
}

// Reads do not change mLastPosition. After setting 100 and reading 50 bytes, setting 100 again
// does nothing and the next read goes on from 150; setting 200 discards 50 bytes. The field
// changes only when Seek succeeds.
void TInflateStream::SetPosition(int64_t position) {
  if (position == mLastPosition) return;
  Seek(position, TSeekOrigin::Beginning);
  mLastPosition = position;
}

void TInflateStream::SetSize(int64_t) { throw EZDecompressionError(kInvalidOperation); }

// --- TInflator --------------------------------------------------------------------------------

// The call-backs of zlib's call-back inflater. Exceptions must not cross zlib's C frames: they
// are kept here and raised again once zlib has returned.
struct TInflatorCalls {
  TInflator* Self;
  TStream* Source;
  TStream* Target;
  std::vector<uint8_t> Input;
  std::exception_ptr Failure;

  void Progress() {
    if (Self->mOnProgress) Self->mOnProgress(Self);
  }

  // Returning 0 tells zlib that there is no more input, which ends inflateBack with Z_BUF_ERROR,
  // both at the source's end and after an exception.
  static unsigned In(void* desc, z_const unsigned char** buf) {
    auto* calls = static_cast<TInflatorCalls*>(desc);
    try {
      int32_t got = calls->Source->ReadBuf(calls->Input.data(), static_cast<int32_t>(calls->Input.size()));
      *buf = calls->Input.data();
      calls->Progress();
      return got > 0 ? static_cast<unsigned>(got) : 0u;
    } catch (...) {
      calls->Failure = std::current_exception();
      return 0;
    }
  }

  // A result other than 0 stops inflateBack, also with Z_BUF_ERROR.
  static int Out(void* desc, unsigned char* buf, unsigned len) {
    auto* calls = static_cast<TInflatorCalls*>(desc);
    try {
      int32_t written = calls->Target->WriteBuf(buf, static_cast<int32_t>(len));
      calls->Progress();
      return written == static_cast<int32_t>(len) ? 0 : 1;
    } catch (...) {
      calls->Failure = std::current_exception();
      return 1;
    }
  }
};

void TInflator::Inflate(TStream* source, TStream* target) {
  SLM_ASSERT(source != nullptr && target != nullptr, "Assertion failure");
  TInflatorCalls calls{this, source, target, std::vector<uint8_t>(kInflatorBufferSize), nullptr};
  std::vector<uint8_t> window(kInflatorBufferSize);
  z_stream z{};
  // Window bits of 15 need a window of 32768 bytes, so kInflatorBufferSize must not become
  // smaller. The window is also the buffer that Out receives.
  ZDecompressCheck(inflateBackInit(&z, 15, window.data()));
  int result = inflateBack(&z, TInflatorCalls::In, &calls, TInflatorCalls::Out, &calls);
  inflateBackEnd(&z);
  // Comes before the result check, since a failed call-back shows there only as a buffer error and
  // the stream's own exception says more. zlib's state has been released by now.
  if (calls.Failure) std::rethrow_exception(calls.Failure);
  if (result != Z_STREAM_END && result != Z_OK) ZDecompressCheck(result < 0 ? result : Z_DATA_ERROR);
}

}  // namespace slm
