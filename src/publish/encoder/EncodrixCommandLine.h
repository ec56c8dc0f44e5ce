// The encoding program's command line: "-encodrix" and 17 fields joined by "|". The editor's
// controller writes it, the encoding program reads it; both sides use this unit, so the fields can
// never be read apart from how they were written.
//
// Text fields are escaped: "%" becomes "%25" and "|" becomes "%7C", so a file name or an option
// holding either character stays one field. Reading turns "%25" and "%7C" (hexadecimal digits of
// either case) back and leaves any other "%" as it stands.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

std::u16string EscapeListField(const std::u16string& text);
std::u16string UnescapeListField(const std::u16string& text);

// Command-line flag bits (field 10).
namespace encodrixflags {
constexpr int32_t kInterlaced = 1;
constexpr int32_t kBottomFieldFirst = 2;
constexpr int32_t kSmoothing = 4;
constexpr int32_t kPanAndScan = 8;
constexpr int32_t kColourCorrection = 16;
constexpr int32_t kTwoPass = 32;
constexpr int32_t kQualityMode = 64;  // the video rate is a quality value: CRF = quality / 10
constexpr int32_t kAll = 127;
}  // namespace encodrixflags

constexpr int32_t kEncodrixFieldCount = 17;

struct TEncodrixParams {
  std::u16string ControlName;  // 1: the control block
  int32_t ControlSize = 0;     // 2
  int32_t Width = 0;           // 3, 4: output size in pixels
  int32_t Height = 0;
  int32_t LengthMs = 0;        // 5: show length, cut to a preview's length
  int32_t Fps = 0;             // 6: 30, 60 and 24 mean 30000/1001, 60000/1001 and 24000/1001
  int32_t AudioBitRate = 0;    // 7: kbit/s
  int32_t SampleRate = 0;      // 8: Hz
  int32_t VideoRate = 0;       // 9: kbit/s, or the quality value in quality mode
  int32_t Flags = 0;           // 10: encodrixflags
  bool Sound = false;          // 11
  int32_t ProjectWidth = 0;    // 12, 13: the project's screen size
  int32_t ProjectHeight = 0;
  std::u16string OutputFile;       // 14
  std::u16string VideoCodec;       // 15
  std::u16string AudioCodec;       // 16
  std::u16string ExtraCommandLine; // 17
};

// The 17 fields joined by "|", integers in decimal, text fields escaped.
std::u16string BuildEncodrixFields(const TEncodrixParams& params);

// Reads the fields; False with a message naming the field when there are not exactly 17 fields, a
// number is not a plain decimal or out of its range, or the output file is empty.
bool ParseEncodrixFields(const std::u16string& text, TEncodrixParams& params, std::string& error);

// The frame rate the encoder writes, as a fraction: 30, 60 and 24 are the broadcast rates below
// them (30000/1001 ...), every other rate is whole.
void EncodrixFrameRate(int32_t fps, int32_t& num, int32_t& den);
// Frames that cover the length at that rate (the last one may show past the end).
int32_t EncodrixFrameCount(int32_t lengthMs, int32_t fps);

}  // namespace slm
