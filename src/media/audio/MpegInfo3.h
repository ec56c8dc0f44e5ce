// MPEG audio frame headers, VBR headers (Xing, VBRI) and ID3 tags: the format and length of an MPEG
// audio file, seeking inside one, and the resynchronisation of a block of frames.
//
// Every read goes through the stream-wrapper registry. Damaged data never raises here: a file
// without two consecutive frames is not MPEG audio (ReadInfo answers false).
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;
struct TMediaInfo;

struct TMpegFrameHeader {
  uint8_t Bytes[4] = {0, 0, 0, 0};
  int32_t Version = 0;  // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
  int32_t Layer = 0;    // 3 Layer I, 2 Layer II, 1 Layer III
  bool Crc = false;
  int32_t BitRateIndex = 0;
  int32_t SampleRateIndex = 0;
  int32_t Padding = 0;
  int32_t Private = 0;
  int32_t ChannelMode = 0;  // 3 mono
  int32_t ModeExtension = 0;
  int32_t Copyright = 0;
  int32_t Original = 0;
  int32_t Emphasis = 0;
};

struct TVbrHeader {
  bool Present = false;
  char Magic[4] = {0, 0, 0, 0};  // "Xing" or "VBRI"
  uint32_t Frames = 0;
  uint32_t Bytes = 0;
  uint8_t Quality = 0;
  char Encoder[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The four bytes form a frame header this code reads.
bool IsMpegFrameHeader(const uint8_t* b);
TMpegFrameHeader ParseMpegFrameHeader(const uint8_t* b);
int32_t MpegBitRate(const TMpegFrameHeader& h);     // kbit/s; 0 for a free or bad index
int32_t MpegSampleRate(const TMpegFrameHeader& h);  // Hz; 0 for a bad index
int32_t MpegFrameLength(const TMpegFrameHeader& h);  // bytes; 0 without a sample rate
int32_t MpegSamplesPerFrame(const TMpegFrameHeader& h);
// The bytes of an ID3v2 tag with its 10-byte header, from the first 10 bytes of a file; 0 without.
int32_t Id3v2Size(const uint8_t* b);
// Where the VBR header lies in the first frame (from the frame's first byte).
int32_t VbrHeaderOffset(const TMpegFrameHeader& h);
// The VBR header of the first frame (bytes of it, from its header on); not present when none.
TVbrHeader ReadVbrHeader(const TMpegFrameHeader& h, const uint8_t* frame, int32_t bytes);

class TMpegInfo : public TObject {
 public:
  // Fills the media information (kind 4) from the file; bitRateHint in bit/s or 0. False when no
  // two consecutive frames are found.
  bool ReadInfo(TStream* stream, TMediaInfo& info, int32_t bitRateHint);
  // Positions the stream on a frame start near ms; the correction (0 or negative ms) by which the
  // position reached lies after ms.
  int32_t SeekTo(TStream* stream, int32_t ms, const TMediaInfo& info);
  // Drops what lies between frames in n bytes just read (the stream stands after them), reading on
  // to keep the block full; carried: where the next frame header is expected in the next block.
  void ResyncBlock(TStream* stream, uint8_t* data, int32_t n, int32_t& carried);

  const TVbrHeader& Vbr() const { return mVbr; }
  bool IsVbr() const { return mIsVbr; }
  const TMpegFrameHeader& Header() const { return mHeader; }
  int64_t AudioBytes() const { return mAudioBytes; }
  int32_t Duration() const { return mDuration; }
  int64_t FirstFrame() const { return mFirstFrame; }

 private:
  TVbrHeader mVbr;
  bool mIsVbr = false;
  TMpegFrameHeader mHeader;
  int64_t mAudioBytes = 0;
  int32_t mDuration = 0;
  int64_t mFirstFrame = 0;
};

}  // namespace slm
