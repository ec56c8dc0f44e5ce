// TVideoOptions: the video settings of an AVI configuration file (a compound file of streams
// "Version", "Bitmap", "Video" and "ExtraVideo"): frame rate, frame format and compressor, with
// their defaults of 400 x 300 uncompressed 24-bit frames at 25 frames a second.
//
// The compressors here are the two the AVI writer knows: "DIB " (uncompressed frames) and the
// frame-server handler "SLMV" (frame references, pixels served later). A configuration naming any
// other is as one naming a compressor that is not installed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/kvBitmapLoader.h"

namespace slm {

class TFastDIB;

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kStreamTypeVideo = MakeFourCC('v', 'i', 'd', 's');
constexpr uint32_t kHandlerDib = MakeFourCC('D', 'I', 'B', ' ');
constexpr uint32_t kHandlerFrameServer = MakeFourCC('S', 'L', 'M', 'V');

// Frames of more pixels a side are refused as damaged settings.
constexpr int32_t kMaxAviFrameSide = 16384;

// The flag LoadOptions adds when the video settings were reset.
constexpr int32_t kVideoOptionsReset = 2;

// The compression settings as the file stores them (eleven 32-bit fields, 44 bytes); the two
// pointers of the stored layout mean nothing once loaded and are replaced by the options' own
// header and compressor state.
struct TAviCompressOptions {
  uint32_t Type = kStreamTypeVideo;
  uint32_t Handler = kHandlerDib;
  uint32_t KeyFrameEvery = 0;
  uint32_t Quality = 0;
  uint32_t BytesPerSecond = 0;
  uint32_t Flags = 0;
  const void* Format = nullptr;
  uint32_t FormatSize = 0;
  const void* Parameters = nullptr;
  uint32_t ParametersSize = 0;
  uint32_t InterleaveEvery = 0;
};

// The handler as four characters ("DIB ").
std::string FourCCText(uint32_t fourcc);

class TVideoOptions {
 public:
  TVideoOptions() { Reset(); }
  TVideoOptions(const TVideoOptions&) = delete;
  TVideoOptions& operator=(const TVideoOptions&) = delete;

  void Reset();
  // Loads the file's video settings; on failure the defaults stand and kVideoOptionsReset is added
  // to the flags. A header that is not a 40-byte one of 24 bits, a side outside 1 .. 16384 or a rate
  // not above 0 is a failure too.
  bool Load(const std::u16string& fileName, int32_t& flags);

  int32_t Width() const { return mHeader.Width; }
  int32_t Height() const { return mHeader.Height; }
  int32_t BitsPerPixel() const { return mHeader.BitCount; }
  int32_t BytesPerPixel() const { return mHeader.BitCount / 8; }
  int32_t Rate() const { return mRate; }  // frames per 1000 s
  uint8_t OptionByte() const { return mOptionByte; }
  // Width and height recompute the header's image size (width x height x bytes per pixel).
  void SetWidth(int32_t width);
  void SetHeight(int32_t height);
  void SetRate(int32_t rate) { mRate = rate; }
  void SetOptionByte(uint8_t value) { mOptionByte = value; }

  bool CodecAvailable() const;
  // The handler, upper-cased, is "SLMV".
  bool IsFrameServerCodec() const;
  // Gives the DIB the options' width, height and bits per pixel.
  void SizeBitmap(TFastDIB* dib) const;

  const TBmpInfoHeader& Header() const { return mHeader; }
  const TAviCompressOptions& Compression() const { return mCompress; }
  const std::vector<uint8_t>& CompressorState() const { return mState; }

 private:
  bool TryLoad(const std::u16string& fileName);
  void PointAtOwnData();

  int32_t mRate = 25000;
  uint8_t mOptionByte = 1;
  TBmpInfoHeader mHeader;
  TAviCompressOptions mCompress;
  std::vector<uint8_t> mState;
};

}  // namespace slm
