/*
 * Compresses whatever is written and passes the packed bytes to the target through one block-sized
 * buffer. Write feeds zlib and empties the buffer when it is full; Dispose drains what zlib still
 * holds through Finish, then ends it. The destructor ends zlib without finishing, so the packed
 * data is complete only after Dispose.
 */
#include "document/archives/kxZlibPack.h"

#include <zlib.h>

#include <exception>

#include "imaging/codecs/kvZStreams.h"

namespace slm::zippack {

int ZipPackLevel(int8_t level) {
  static constexpr int kLevels[] = {0, 1, 3, 5, 7, 9};
  if (level < 0 || level > 5) throw EPackError("Invalid compression level");
  return kLevels[level];
}

TDeflateStream::TDeflateStream(TStream* target, int8_t level)
    : mTarget(target), mBase(target->GetPosition()), mZ(std::make_unique<z_stream_s>()) {
  int zlevel = ZipPackLevel(level);
  *mZ = z_stream_s{};
  ZCompressCheck(deflateInit2(mZ.get(), zlevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY));
  // Set only once zlib is initialised, so that deflateEnd runs at most once, from Dispose or the
  // destructor.
  mZActive = true;
  mBuffer.resize(kBlockSize);
  mZ->next_out = mBuffer.data();
  mZ->avail_out = kBlockSize;
}

TDeflateStream::~TDeflateStream() {
  if (mZActive) deflateEnd(mZ.get());
}

TPackStream* TDeflateStream::Create(TStream* target, int8_t level) { return New<TDeflateStream>(target, level); }

// mBase is where the next packed byte belongs. Seeking there first keeps the output contiguous
// even if the target was moved between writes.
void TDeflateStream::Flush(int32_t bytes) {
  if (bytes <= 0) return;
  if (mTarget->GetPosition() != mBase) mTarget->SetPosition(mBase);
  mBase += mTarget->WriteBuf(mBuffer.data(), bytes);
}

int32_t TDeflateStream::Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0) return 0;
  mZ->next_in = const_cast<Bytef*>(buffer.data() + offset);
  mZ->avail_in = static_cast<uInt>(n);
  while (mZ->avail_in > 0) {
    ZCompressCheck(deflate(mZ.get(), Z_NO_FLUSH));
    if (mZ->avail_out == 0) {
      Flush(kBlockSize);
      mZ->next_out = mBuffer.data();
      mZ->avail_out = kBlockSize;
    }
  }
  mPosition += n;
  if (mPosition > mSize) mSize = mPosition;
  DoProgress();
  return n;
}

void TDeflateStream::LoadFromStream(TStream* source) {
  source->SetPosition(0);
  std::vector<uint8_t> piece(kBlockSize);
  for (;;) {
    int32_t got = source->Read(piece, 0, kBlockSize);
    if (got <= 0) break;
    WriteBuf(piece.data(), got);
  }
}

void TDeflateStream::Finish() {
  mZ->next_in = nullptr;
  mZ->avail_in = 0;
  int code;
  do {
    code = ZCompressCheck(deflate(mZ.get(), Z_FINISH));
    // The last buffer is usually part full: with 1048000 bytes still free, 576 are written.
    Flush(kBlockSize - static_cast<int32_t>(mZ->avail_out));
    mZ->next_out = mBuffer.data();
    mZ->avail_out = kBlockSize;
  } while (code != Z_STREAM_END);
}

void TDeflateStream::Dispose() {
  // The error is held back so that zlib, the buffer and the base class are all released before it
  // is raised.
  std::exception_ptr failure;
  if (mZActive) {
    try {
      Finish();
    } catch (...) {
      failure = std::current_exception();
    }
    deflateEnd(mZ.get());
    mZActive = false;
  }
  mBuffer = {};
  TPackStream::Dispose();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace slm::zippack
