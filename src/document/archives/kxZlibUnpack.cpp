/*
 * Inflates packed data on demand, fetching a block from the source whenever zlib runs out of
 * input. mPosition counts unpacked bytes, so SetPosition can reach an offset only by decoding up
 * to it through Read into a scratch buffer.
 */
#include "document/archives/kxZlibUnpack.h"

#include <zlib.h>

#include <algorithm>

#include "imaging/codecs/kvZStreams.h"

namespace slm::zippack {

TInflateStream::TInflateStream(TStream* source, int64_t size)
    : TUnpackStream(size), mSource(source), mBase(source->GetPosition()), mZ(std::make_unique<z_stream_s>()) {
  *mZ = z_stream_s{};
  ZDecompressCheck(inflateInit2(mZ.get(), -15));
  mZActive = true;
  mInput.resize(kBlockSize);
}

TInflateStream::~TInflateStream() {
  if (mZActive) inflateEnd(mZ.get());
}

TUnpackStream* TInflateStream::Create(TStream* source, int64_t size) { return New<TInflateStream>(source, size); }

void TInflateStream::Dispose() {
  if (mZActive) inflateEnd(mZ.get());
  mZActive = false;
  mInput = {};
  TUnpackStream::Dispose();
}

int32_t TInflateStream::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = TransferableBytes(buffer.size(), offset, count);
  if (n <= 0 || mEnded) return 0;
  // The source is put back to mBase only before the first block. Later blocks come from wherever
  // the source stands, so it must not be moved between reads.
  if (mPosition == 0 && mZ->total_out == 0 && mZ->avail_in == 0 && mSource->GetPosition() != mBase)
    mSource->SetPosition(mBase);
  mZ->next_out = buffer.data() + offset;
  mZ->avail_out = static_cast<uInt>(n);
  while (mZ->avail_out > 0) {
    if (mZ->avail_in == 0) {
      int32_t got = mSource->Read(mInput, 0, kBlockSize);
      mZ->next_in = mInput.data();
      // avail_in is unsigned: a negative result would become a huge count, so it is taken as no
      // input.
      mZ->avail_in = static_cast<uInt>(std::max(got, 0));
    }
    int code = inflate(mZ.get(), Z_SYNC_FLUSH);
    // A source that ends before the stream end leaves zlib nothing to do: its buffer error raises.
    ZDecompressCheck(code);
    if (code == Z_STREAM_END) {
      mEnded = true;
      break;
    }
  }
  // The stream may end before the request is filled: with 100 bytes asked and 30 still free, 70
  // are returned.
  int32_t produced = n - static_cast<int32_t>(mZ->avail_out);
  mPosition += produced;
  DoProgress();
  return produced;
}

void TInflateStream::SetPosition(int64_t position) {
  if (position == mPosition) return;
  if (position < mPosition) {
    ZDecompressCheck(inflateReset(mZ.get()));
    // Packed bytes left over belong to the old position; dropping them makes the next Read fetch
    // from mBase.
    mZ->avail_in = 0;
    mZ->next_in = nullptr;
    mEnded = false;
    mPosition = 0;
    mSource->SetPosition(mBase);
  }
  std::vector<uint8_t> scratch(static_cast<size_t>(std::min<int64_t>(kBlockSize, position - mPosition)));
  while (mPosition < position) {
    int32_t want = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(scratch.size()), position - mPosition));
    if (Read(scratch, 0, want) == 0) break;
  }
}

}  // namespace slm::zippack
