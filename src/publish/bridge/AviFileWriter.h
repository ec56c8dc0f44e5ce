// TAviFileWriter: an AVI file of one video stream, written by our own RIFF writer: the header list
// (main header, the stream's header and format), the samples in the "movi" list ("00db" chunks
// for uncompressed frames, "00dc" for any other handler's) and the index. The file is written
// beside its target and takes its place only when complete.
//
// The sizes of RIFF are 32-bit: a file that would pass 2 GiB (which older readers take as signed)
// is refused as a failed write.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/codecs/kvBitmapLoader.h"

namespace slm {

class TSafeFileStream;

// The stream header's values (the stream header of Video for Windows).
struct TAviStreamHeader {
  uint32_t Type = 0;
  uint32_t Handler = 0;
  uint32_t Scale = 1000;
  uint32_t Rate = 25000;
  uint32_t Length = 0;  // samples
  uint32_t Quality = 0;
  int32_t Width = 0, Height = 0;  // the frame rectangle
};

constexpr int64_t kMaxAviFileBytes = 0x7FFFFFFF;

class TAviFileWriter {
 public:
  TAviFileWriter() = default;
  ~TAviFileWriter();
  TAviFileWriter(const TAviFileWriter&) = delete;
  TAviFileWriter& operator=(const TAviFileWriter&) = delete;

  // Starts the file beside the target; raises the file layer's errors (EFileOpenError when the
  // target is held by another writer, is read-only or its folder is missing).
  void Create(const std::u16string& fileName);
  // The one stream and its frame format, before the first sample.
  void SetStream(const TAviStreamHeader& header, const TBmpInfoHeader& format);
  // One sample (a key frame); false when the file would pass its limit or the write failed.
  bool WriteSample(const void* data, uint32_t size);
  // Index and sizes, then the file takes the target's place; false when that failed (the target is
  // then as it was). Without Finish the file is dropped.
  bool Finish();

  uint32_t Samples() const { return uint32_t(mIndex.size()); }

 private:
  struct TIndexEntry {
    uint32_t Offset;
    uint32_t Size;
  };
  void WriteHeaders(int64_t moviEnd, int64_t fileEnd);

  TSafeFileStream* mFile = nullptr;  // owned
  TAviStreamHeader mHeader;
  TBmpInfoHeader mFormat;
  uint32_t mChunkId = 0;
  int64_t mPosition = 0;
  uint32_t mLargest = 0;
  std::vector<TIndexEntry> mIndex;
  bool mFailed = false;
};

}  // namespace slm
