// The implementation behind the pixel-format hooks of kvBitmap: TCommonPixelFormat reads a format
// name into a channel layout; one shared registry holds the formats by name and the converters
// under "source->target"; the generic converters (direct copy, byte shuffle, bit fields) and the
// special ones registered at start-up.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/pixels/kvBitmap.h"

namespace slm {

class TCommonPixelFormat : public TPixelFormat {
 public:
  // Reads the layout from the name, most significant channel first. "B5G6R5" and "B5G5R5X1" carry
  // the Windows layouts with red in the top bits (those of "R5G6B5" and "X1R5G5B5").
  explicit TCommonPixelFormat(std::string name);

  const TConvertFormat& Channels() const { return mChannels; }
  int32_t ChannelCount() const { return static_cast<int32_t>(mChannels.size()); }
  // The name's "A"/"Y" channel is a "Y" (luminance) and there is no colour channel.
  bool IsLuminance() const { return mLuminance; }

  // The layout a name reads as by the general rule (no exception for the 16-bit names); luminance
  // tells whether its "A"/"Y" channel was written "Y". Widths are capped at 4096 bits each and
  // 32768 bits in all, so that no name asks for absurd pixels.
  static TConvertFormat ParseLayout(const std::string& name, bool* luminance = nullptr);
  // The layout of any format: its channel list, or its name read by the rule above.
  static TConvertFormat LayoutOf(TPixelFormat* format);
  // The format has a "Y" channel and no colour channel.
  static bool LuminanceOf(TPixelFormat* format);

 protected:
  ~TCommonPixelFormat() override = default;

 private:
  TConvertFormat mChannels;
  bool mLuminance = false;
};

// Copies count * bytes per pixel bytes.
class TDirectConvertor : public TConvertOperator {
 public:
  explicit TDirectConvertor(int32_t bytesPerPixel);
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TDirectConvertor() override = default;

 private:
  int32_t mBytesPerPixel;
};

// Byte positions of a conversion between layouts of 8-bit channels.
struct TConvertByte {
  std::vector<int32_t> SourcePositions;  // target byte TargetPositions[i] copies source byte SourcePositions[i]
  std::vector<int32_t> TargetPositions;
  int32_t Count = 0;
  std::vector<int32_t> FillPositions;  // target bytes given a constant
  std::vector<uint8_t> FillValues;
  int32_t FillCount = 0;
  int32_t SourceBytes = 0;
  int32_t TargetBytes = 0;
  // Target bytes that take the average of the source's blue, green and red bytes (a colour
  // source into a luminance target), and those three source bytes.
  std::vector<int32_t> GreyPositions;
  int32_t GreySource[3] = {0, 0, 0};
};

class TByteConvertor : public TConvertOperator {
 public:
  TByteConvertor(TPixelFormat* target, TPixelFormat* source);
  void ConvertPixels(void* target, const void* source, int32_t count) override;
  const TConvertByte& Convert() const { return mConvert; }

 protected:
  ~TByteConvertor() override = default;

 private:
  TConvertByte mConvert;
};

struct TBitConvert {
  TConvertFormat Source;
  TConvertFormat Target;
  int32_t SourceBytes = 0;
  int32_t TargetBytes = 0;
  // Scale tables of the (source width, target width) pairs, in one array; per channel code 1..4
  // the offset of its table (-1 without one) and its fill value.
  std::vector<uint32_t> Tables;
  int32_t TableUsed = 0;
  int32_t TableOffset[5] = {-1, -1, -1, -1, -1};
  uint32_t Fill[5] = {0, 0, 0, 0, 0};
  // The source channel each target channel code reads (its own code, or the luminance channel of
  // a grey source for red, green and blue).
  uint8_t SourceChannel[5] = {0, 1, 2, 3, 4};
  // A luminance target from a colour source: the average of red, green and blue scaled to it.
  bool GreyTarget = false;
};

class TBitConvertor : public TConvertOperator {
 public:
  TBitConvertor(TPixelFormat* target, TPixelFormat* source);
  void ConvertPixels(void* target, const void* source, int32_t count) override;
  const TBitConvert& Convert() const { return mConvert; }

 protected:
  ~TBitConvertor() override = default;

 private:
  TBitConvert mConvert;
  int32_t TableFor(int32_t s, int32_t t);
};

// A grey or alpha byte into a colour pixel: written three times into 3-byte targets, packed as
// grey into 2-byte 5-6-5 or 5-5-5 targets.
class TAYtoRGBConvertor : public TConvertOperator {
 public:
  explicit TAYtoRGBConvertor(TPixelFormat* target);
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TAYtoRGBConvertor() override = default;

 private:
  int32_t mTargetBytes;
  bool mGreen6;  // 16-bit target with a 6-bit green channel
};

// 3-byte pixels gain alpha 255 as their fourth byte.
class TRGBToRGBA : public TConvertOperator {
 public:
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TRGBToRGBA() override = default;
};

// The fourth byte of each 4-byte pixel is dropped.
class TRGBAToRGB : public TConvertOperator {
 public:
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TRGBAToRGB() override = default;
};

// 5-6-5 (red on top) into blue, green, red bytes, without low-bit replication.
class TR5G6B5ToBGR8 : public TConvertOperator {
 public:
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TR5G6B5ToBGR8() override = default;
};

// 5-5-5 (red on top, bit 15 unused) into blue, green, red bytes, without low-bit replication.
class TX1R5G5B5ToBGR8 : public TConvertOperator {
 public:
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TX1R5G5B5ToBGR8() override = default;
};

// Alpha 0 gives 0, alpha 255 keeps the pixel, otherwise each colour byte * alpha shr 8.
class TBGRAToPremulBGRA : public TConvertOperator {
 public:
  void ConvertPixels(void* target, const void* source, int32_t count) override;

 protected:
  ~TBGRAToPremulBGRA() override = default;
};

// Stores the converter under the pair's key, releasing one that was there. Takes over the
// caller's reference.
void RegisterPixelConverter(TPixelFormat* target, TPixelFormat* source, TPixelConverter* converter);
// The registry key of a pair: source name + "->" + target name.
std::string ConverterKey(TPixelFormat* target, TPixelFormat* source);

// The routines behind the hooks.
TPixelFormat* SysPixelFormatCreator(const std::string& name);
TPixelConverter* SysConverterLookup(TPixelFormat* target, TPixelFormat* source);
// Creates the registry, the standard formats and the special converters once (safe to call from
// any thread, at any time).
void InitSysPixelFormat();

}  // namespace slm
