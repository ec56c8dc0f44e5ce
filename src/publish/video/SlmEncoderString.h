// The encoder string: the 21 fields, separated by "|", with which the video options dialogs start
// the editor's encoder process, and the reckoning behind its numbers (quality values, AVI bit
// rates, sizes and frame rates from their texts, the default output name).
//
// Text fields are escaped on writing: "%" becomes "%25" and "|" becomes "%7C", so a project or
// output name holding a "|" stays one field; the reader turns both back. The password of a video
// service is never part of a written string.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// The kinds of video publishing.
constexpr int32_t kVideoHD = 0;
constexpr int32_t kVideoAvi = 1;
constexpr int32_t kVideoMobile = 2;
constexpr int32_t kVideoService = 3;
constexpr int32_t kVideoHtml5 = 4;

// Bits of the flags field.
constexpr int32_t kEncColorCorrection = 1;
constexpr int32_t kEncPanScan = 2;
constexpr int32_t kEncVerticalSmoothing = 4;
constexpr int32_t kEncFieldOrder = 8;
constexpr int32_t kEncInterlaced = 16;
constexpr int32_t kEncTwoPass = 32;
constexpr int32_t kEncQualityMode = 64;
constexpr int32_t kEncPrivateOrControls = 128;   // kind 3: private video; kind 4: player controls
constexpr int32_t kEncKeepOrAutoPlay = 256;      // kind 3: keep the file; kind 4: player starts itself
constexpr int32_t kEncLoop = 512;                // kind 4: player loops

constexpr int32_t kEncoderFieldCount = 21;

// The fields, with the reader's defaults.
struct TEncoderParams {
  std::u16string ProjectFile;          // 0
  int32_t Kind = kVideoHD;             // 1
  std::u16string OutputFile;           // 2
  std::u16string Login;                // 3, kind 3
  std::u16string Password;             // 4, kind 3: never written
  int32_t PlayerWidth = 854;           // 3, other kinds
  int32_t PlayerHeight = 480;          // 4, other kinds
  std::u16string Title;                // 5
  std::u16string Description;          // 6
  std::u16string Keywords;             // 7
  std::u16string Category;             // 8
  int32_t Width = 1920;                // 9
  int32_t Height = 1080;               // 10
  std::u16string AudioCodec;           // 11
  std::u16string VideoCodec;           // 12
  int32_t VideoRate = 1300;            // 13: kbit/s, or a quality value with kEncQualityMode
  int32_t Fps = 30;                    // 14
  int32_t AudioBitRate = 256;          // 15
  int32_t SampleRate = 44100;          // 16
  int32_t PreviewSeconds = 10;         // 17: 0 for the whole show
  int32_t Flags = 0;                   // 18
  std::u16string CmdLine;              // 19
  std::u16string Summary;              // 20: "[W" "x" "H, rate text]"
};

// A decimal integer (blanks around it allowed), or def when the text is none.
int32_t EncoderNumber(const std::u16string& text, int32_t def);

// "%" -> "%25", "|" -> "%7C"; and back ("%7c" too). Other "%" sequences are kept as they stand.
std::u16string EscapeEncoderField(const std::u16string& text);
std::u16string UnescapeEncoderField(const std::u16string& text);

// Exactly 21 fields; for kind 3 the password field stays empty.
std::u16string JoinEncoderString(const TEncoderParams& params);
// Missing fields and numbers that are none read as the defaults; fields beyond 20 are ignored.
TEncoderParams ParseEncoderString(const std::u16string& text);

// Why the encoder mode cannot run on the command line's encoder string, empty when it can: the
// string must be given and have at least the 21 fields (the reader ignores any beyond them).
// given: whether the command line carries the argument at all.
std::string EncoderStringProblem(bool given, const std::u16string& text);

// The AVI bit rate (kbit/s) of a quality 0..100 at a size and frame rate.
int32_t AviBitrate(double quality, int32_t width, int32_t height, int32_t fps);
// The quality value of the other kinds: Trunc(q x (hi - lo) x 0.1) + lo x 10.
int32_t QualityRateValue(double quality, int32_t lo, int32_t hi);
// The number in the first two characters of a frame-rate text ("25p" 25, "120p" 12); 30 for none.
int32_t FpsFromText(const std::u16string& text);
// The part between "(" and ")" (to the end without ")"; the whole text without "("), split at its
// first "x".
void SplitSizeText(const std::u16string& text, std::u16string& width, std::u16string& height);
// Those parts as numbers, 1920 and 1080 where they are none.
void ParseSize(const std::u16string& widthText, const std::u16string& heightText, int32_t& width, int32_t& height);
// SplitSizeText and ParseSize in one.
void SizeOfText(const std::u16string& text, int32_t& width, int32_t& height);

// Where the default output name may go.
struct TOutputPlaces {
  std::u16string TempFolder;      // the program's temporary folder
  std::u16string SampleFolder;    // the shipped sample project's folder: never written into
  std::u16string VideosFolder;    // the user's videos folder
};
// The places of the running program.
TOutputPlaces ProgramOutputPlaces();
// Whether a folder may take an output: it exists and is not the sample project's.
bool UsableOutputFolder(const std::u16string& folder, const TOutputPlaces& places);
// The output folder (or, when it cannot take outputs, beside the project unless that is a
// temporary copy, else the videos folder), the project's name and "." + ext; " (n)" before the
// point for n = 2, 3 ... while a file of that name exists.
std::u16string DefaultVideoOutputName(const std::u16string& outputFolder, const std::u16string& projectFile,
                                      const std::u16string& ext, const TOutputPlaces& places);
// The output the user typed with the extension put in place, when its folder can take it; else
// the default name.
std::u16string CheckedVideoOutputName(const std::u16string& typed, const std::u16string& outputFolder,
                                      const std::u16string& projectFile, const std::u16string& ext,
                                      const TOutputPlaces& places);

}  // namespace slm
