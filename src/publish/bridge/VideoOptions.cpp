/*
 * Keeps the settings an AVI is written with: rate, bitmap header, compressor options and the
 * codec's state, read from named streams of a compound file. TryLoad checks the streams in turn
 * and gives up at the first that does not fit; Load then restores the defaults and reports it in
 * the flags. The compressor options point into this object's own header and state, so
 * PointAtOwnData has to follow every replacement of either the options or the state.
 */
#include "publish/bridge/VideoOptions.h"

#include <cctype>
#include <cstring>

#include "imaging/pixels/FastDIB.h"
#include "publish/bridge/BridgeBytes.h"
#include "publish/bridge/DocStorage.h"

namespace slm {

using namespace bridgebytes;

namespace {

// Exactly count bytes of the stream, which the caller opened; false when it holds fewer.
bool ReadExactly(TDocStorage* storage, void* buffer, int32_t count) { return storage->Read(buffer, count) == count; }

}  // namespace

// The lowest byte is the first letter: 0x564D4C53 gives SLMV.
std::string FourCCText(uint32_t fourcc) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char(fourcc >> (8 * i));
  return text;
}

void TVideoOptions::Reset() {
  mRate = 25000;
  mOptionByte = 1;
  mHeader = TBmpInfoHeader{};
  mHeader.Size = 40;
  mHeader.Width = 400;
  mHeader.Height = 300;
  mHeader.Planes = 1;
  mHeader.BitCount = 24;
  // 360000 bytes; a row of 1200 is already a multiple of four and needs no padding.
  mHeader.SizeImage = 400 * 300 * 3;
  mCompress = TAviCompressOptions{};
  mState.clear();
  PointAtOwnData();
}

void TVideoOptions::PointAtOwnData() {
  mCompress.Format = &mHeader;
  mCompress.FormatSize = 40;
  // An empty state is given as null with size 0, because data() of an empty vector need not be
  // null.
  mCompress.Parameters = mState.empty() ? nullptr : mState.data();
  mCompress.ParametersSize = uint32_t(mState.size());
}

void TVideoOptions::SetWidth(int32_t width) {
  mHeader.Width = width;
  // Multiplied in 64 bits so that large sides do not overflow a signed 32-bit product on the way.
  // At 640 by 480 and 3 bytes per pixel the result is 921600.
  mHeader.SizeImage = uint32_t(int64_t(mHeader.Width) * mHeader.Height * BytesPerPixel());
}

void TVideoOptions::SetHeight(int32_t height) {
  mHeader.Height = height;
  mHeader.SizeImage = uint32_t(int64_t(mHeader.Width) * mHeader.Height * BytesPerPixel());
}

bool TVideoOptions::IsFrameServerCodec() const {
  std::string text = FourCCText(mCompress.Handler);
  // Letter case is ignored, so slmv matches too. The cast is needed because toupper is undefined
  // for negative values, which a plain char may hold.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text == "SLMV";
}

bool TVideoOptions::CodecAvailable() const { return mCompress.Handler == kHandlerDib || IsFrameServerCodec(); }

void TVideoOptions::SizeBitmap(TFastDIB* dib) const { dib->SetSize(Width(), Height(), BitsPerPixel()); }

bool TVideoOptions::Load(const std::u16string& fileName, int32_t& flags) {
  if (TryLoad(fileName)) return true;
  // TryLoad may fail after it has stored some of the values, so everything is reset rather than
  // left half loaded. The flag is added to those the caller already has.
  Reset();
  flags |= kVideoOptionsReset;
  return false;
}

bool TVideoOptions::TryLoad(const std::u16string& fileName) {
  TRef<TDocStorage> storage = MakeRef<TDocStorage>(fileName, false);
  if (!storage->HasStorage()) return false;

  uint8_t word[4];
  if (storage->OpenStream(u"Version") != kStorageOk || !ReadExactly(storage.Get(), word, 4) || Le32(word) != 1)
    return false;
  storage->CloseStream();

  uint8_t h[40];
  if (storage->OpenStream(u"Bitmap") != kStorageOk || !ReadExactly(storage.Get(), h, 40)) return false;
  storage->CloseStream();
  TBmpInfoHeader header;
  // Each field is put together from its little-endian bytes, so the structure's padding and the
  // machine's byte order play no part.
  header.Size = Le32(h);
  header.Width = int32_t(Le32(h + 4));
  header.Height = int32_t(Le32(h + 8));
  header.Planes = uint16_t(h[12] | h[13] << 8);
  header.BitCount = uint16_t(h[14] | h[15] << 8);
  header.Compression = Le32(h + 16);
  header.SizeImage = Le32(h + 20);
  header.XPelsPerMeter = int32_t(Le32(h + 24));
  header.YPelsPerMeter = int32_t(Le32(h + 28));
  header.ClrUsed = Le32(h + 32);
  header.ClrImportant = Le32(h + 36);
  // The writer draws 24-bit frames of the header's size: anything else cannot be written.
  if (header.Size != 40 || header.BitCount != 24 || header.Width < 1 || header.Height < 1 ||
      header.Width > kMaxAviFrameSide || header.Height > kMaxAviFrameSide)
    return false;

  // The 49 bytes are the rate in four, the option byte in one and the compressor options in 44.
  uint8_t v[49];
  if (storage->OpenStream(u"Video") != kStorageOk || !ReadExactly(storage.Get(), v, 49)) return false;
  storage->CloseStream();
  const int32_t rate = int32_t(Le32(v));
  if (rate <= 0) return false;
  const uint8_t* c = v + 5;
  TAviCompressOptions compress;
  compress.Type = Le32(c);
  compress.Handler = Le32(c + 4);
  compress.KeyFrameEvery = Le32(c + 8);
  compress.Quality = Le32(c + 12);
  compress.BytesPerSecond = Le32(c + 16);
  compress.Flags = Le32(c + 20);
  // Offsets 24 to 39 are passed over: they hold the saved format and parameter pointers with their
  // sizes, which mean nothing in this process. PointAtOwnData supplies its own.
  compress.InterleaveEvery = Le32(c + 40);

  // Up to here a failure leaves the object unchanged; from here on it does not, and Load's Reset
  // repairs that.
  mRate = rate;
  mOptionByte = v[4];
  mHeader = header;
  mCompress = compress;
  mState.clear();
  PointAtOwnData();
  // Reads the handler from mCompress, so it has to follow the assignment above.
  if (!CodecAvailable()) return false;

  if (storage->OpenStream(u"ExtraVideo") != kStorageOk || !ReadExactly(storage.Get(), word, 4)) return false;
  const int32_t n = int32_t(Le32(word));
  // The stream holds the state: a size beyond it is damage, found before anything is allocated.
  if (n < 0 || n > storage->Remaining()) return false;
  // A size of 0 is valid and leaves the state empty.
  if (n > 0) {
    std::vector<uint8_t> state(static_cast<size_t>(n));
    if (!ReadExactly(storage.Get(), state.data(), n)) return false;
    mState = std::move(state);
  }
  storage->CloseStream();
  // Needed a second time: the pointer and size set earlier describe the empty state, not the bytes
  // just moved in.
  PointAtOwnData();
  return true;
}

}  // namespace slm
