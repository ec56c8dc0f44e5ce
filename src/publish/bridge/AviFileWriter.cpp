/*
 * Builds a one-stream AVI whose sizes are known only at the end. SetStream writes provisional
 * headers to hold their 224 bytes, WriteSample appends chunks after them and notes each one's
 * offset and size in mIndex, and Finish writes the index, rewrites the headers with the final
 * figures and commits the file. The calls must come in the order Create, SetStream, samples,
 * Finish; a failed write sets mFailed, after which further samples and Finish are refused.
 */
#include "publish/bridge/AviFileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kxFileStream.h"
#include "publish/bridge/VideoOptions.h"

namespace slm {

namespace {

constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kKeyFrame = 0x10;
// 12 bytes of RIFF head and 8 + 192 of header list put the movi list at 212, and its type lies 8
// bytes on.
constexpr int64_t kMoviType = 220;    // where the "movi" list's type lies: index offsets count from it
constexpr int64_t kHeadersEnd = 224;  // the first sample's chunk

void Append32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Append16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void AppendId(std::vector<uint8_t>& b, const char* id) { b.insert(b.end(), id, id + 4); }

}  // namespace

TAviFileWriter::~TAviFileWriter() {
  // Released without Finish, the safe stream removes its temporary file.
  FreeAndNil(mFile);
}

void TAviFileWriter::Create(const std::u16string& fileName) {
  SLM_ASSERT(mFile == nullptr, "TAviFileWriter: created twice");
  TRef<TSafeFileStream> file = MakeRef<TSafeFileStream>(fileName, 0);
  mFile = file.Detach();
}

void TAviFileWriter::SetStream(const TAviStreamHeader& header, const TBmpInfoHeader& format) {
  SLM_ASSERT(mFile != nullptr && mIndex.empty(), "TAviFileWriter: no file, or samples written already");
  mHeader = header;
  mFormat = format;
  mChunkId = header.Handler == kHandlerDib ? MakeFourCC('0', '0', 'd', 'b') : MakeFourCC('0', '0', 'd', 'c');
  WriteHeaders(kHeadersEnd, kHeadersEnd);
  mPosition = kHeadersEnd;
}

void TAviFileWriter::WriteHeaders(int64_t moviEnd, int64_t fileEnd) {
  const uint32_t frames = uint32_t(mIndex.size());
  std::vector<uint8_t> b;
  AppendId(b, "RIFF");
  Append32(b, uint32_t(fileEnd - 8));
  AppendId(b, "AVI ");
  AppendId(b, "LIST");
  // 192 is 4 for the list type, 8 + 56 for the main header and 8 + 116 for the stream list.
  Append32(b, 192);
  AppendId(b, "hdrl");
  AppendId(b, "avih");
  Append32(b, 56);
  // Scale 1000 and rate 25000 make 40000 microseconds a frame; a largest sample of 230400 bytes
  // then gives 5760000 bytes a second below. A rate of 0 gives 0 for both.
  const double microseconds = mHeader.Rate > 0 ? 1e6 * mHeader.Scale / mHeader.Rate : 0;
  Append32(b, uint32_t(std::nearbyint(microseconds)));
  Append32(b, microseconds > 0 ? uint32_t(std::min(4294967295.0, mLargest * 1e6 / microseconds)) : 0);
  Append32(b, 0);
  Append32(b, kHasIndex);
  Append32(b, frames);
  Append32(b, 0);
  Append32(b, 1);
  Append32(b, mLargest);
  Append32(b, uint32_t(mHeader.Width));
  Append32(b, uint32_t(mHeader.Height));
  for (int i = 0; i < 4; ++i) Append32(b, 0);
  AppendId(b, "LIST");
  Append32(b, 116);
  AppendId(b, "strl");
  AppendId(b, "strh");
  Append32(b, 56);
  Append32(b, mHeader.Type);
  Append32(b, mHeader.Handler);
  Append32(b, 0);  // flags
  Append16(b, 0);  // priority
  Append16(b, 0);  // language
  Append32(b, 0);  // initial frames
  Append32(b, mHeader.Scale);
  Append32(b, mHeader.Rate);
  Append32(b, 0);  // start
  Append32(b, mHeader.Length);
  Append32(b, mLargest);
  Append32(b, mHeader.Quality);
  Append32(b, 0);  // sample size: samples vary
  Append16(b, 0);
  Append16(b, 0);
  Append16(b, uint16_t(mHeader.Width));
  Append16(b, uint16_t(mHeader.Height));
  AppendId(b, "strf");
  Append32(b, 40);
  Append32(b, mFormat.Size);
  Append32(b, uint32_t(mFormat.Width));
  Append32(b, uint32_t(mFormat.Height));
  Append16(b, mFormat.Planes);
  Append16(b, mFormat.BitCount);
  Append32(b, mFormat.Compression);
  Append32(b, mFormat.SizeImage);
  Append32(b, uint32_t(mFormat.XPelsPerMeter));
  Append32(b, uint32_t(mFormat.YPelsPerMeter));
  Append32(b, mFormat.ClrUsed);
  Append32(b, mFormat.ClrImportant);
  AppendId(b, "LIST");
  Append32(b, uint32_t(moviEnd - kMoviType));
  AppendId(b, "movi");
  // Samples start at a fixed position, so the rewrite in Finish must have exactly this length or
  // it would run into the first chunk.
  SLM_ASSERT(int64_t(b.size()) == kHeadersEnd, "TAviFileWriter: header layout");
  mFile->SetPosition(0);
  mFile->WriteBuf(b.data(), int32_t(b.size()));
}

bool TAviFileWriter::WriteSample(const void* data, uint32_t size) {
  SLM_ASSERT(mFile != nullptr && mChunkId != 0, "TAviFileWriter: no stream");
  if (mFailed) return false;
  // An odd sample gets a pad byte that its size field does not count: 5 bytes take 8 + 5 + 1 = 14.
  // The test that follows also reserves the index, 8 bytes and 16 for each sample, so that Finish
  // stays within the limit.
  const int64_t chunk = 8 + int64_t(size) + (size & 1);
  // What the index and the headers will need once this sample is in.
  if (mPosition + chunk + 8 + 16 * (int64_t(mIndex.size()) + 1) > kMaxAviFileBytes) {
    mFailed = true;
    return false;
  }
  try {
    uint8_t head[8];
    std::memcpy(head, &mChunkId, 4);
    std::memcpy(head + 4, &size, 4);
    mFile->SetPosition(mPosition);
    mFile->WriteBuf(head, 8);
    if (size > 0) mFile->WriteBuf(data, int32_t(size));
    if (size & 1) {
      const uint8_t pad = 0;
      mFile->WriteBuf(&pad, 1);
    }
  } catch (const EStreamError&) {
    mFailed = true;
    return false;
  }
  // Noted only after the whole chunk was written, so a failed sample never enters the index. The
  // first sample's offset is 224 - 220 = 4.
  mIndex.push_back({uint32_t(mPosition - kMoviType), size});
  mLargest = std::max(mLargest, size);
  mPosition += chunk;
  return true;
}

bool TAviFileWriter::Finish() {
  if (mFile == nullptr || mChunkId == 0 || mFailed) return false;
  try {
    const int64_t moviEnd = mPosition;
    std::vector<uint8_t> idx;
    AppendId(idx, "idx1");
    Append32(idx, uint32_t(16 * mIndex.size()));
    for (const TIndexEntry& e : mIndex) {
      Append32(idx, mChunkId);
      Append32(idx, kKeyFrame);
      Append32(idx, e.Offset);
      Append32(idx, e.Size);
    }
    mFile->SetPosition(moviEnd);
    mFile->WriteBuf(idx.data(), int32_t(idx.size()));
    // The headers come after the index, whose length is part of the RIFF size. Commit comes last,
    // so the target is replaced only by a finished file.
    WriteHeaders(moviEnd, moviEnd + int64_t(idx.size()));
    mFile->Commit();
  } catch (const EStreamError&) {
    mFailed = true;
    return false;
  }
  return true;
}

}  // namespace slm
