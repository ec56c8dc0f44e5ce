/*
 * Turns the encoding parameters into one line of text and back, and works out the frame rate and
 * frame count that follow from them. Fields are known by position alone, so BuildEncodrixFields
 * and ParseEncodrixFields must list them in the same order. Escaping happens per text field before
 * joining, and unescaping after splitting, which keeps every bar in the joined line a separator.
 * Parsing works on a local copy and stops at the first bad field with a message, so the caller's
 * parameters change only on success.
 */
#include "publish/encoder/EncodrixCommandLine.h"

#include <charconv>
#include <limits>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "publish/encoder/SlmEncodrix.h"

namespace slm {

namespace {

std::u16string Decimal(int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::u16string(buffer, result.ptr);
}

// The two characters at "at" are the hexadecimal pair, in either case.
bool HexPair(const std::u16string& text, size_t at, const char* pair) {
  if (at + 2 > text.size()) return false;
  for (int i = 0; i < 2; ++i) {
    char16_t c = text[at + i];
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != static_cast<char16_t>(pair[i])) return false;
  }
  return true;
}

// One row of the range table: the member that receives the number, the name used in messages, and
// the inclusive limits.
struct TNumberField {
  int32_t TEncodrixParams::*Member;
  const char* Name;
  int64_t Lowest;
  int64_t Highest;
};

// Only plain decimals: a sign, blanks or a fraction would mean the writer and the reader disagree.
bool ReadNumber(const std::u16string& text, int64_t& value) {
  // Eighteen characters always fit an int64, whose largest value has 19 digits, so the conversion
  // below cannot overflow.
  if (text.empty() || text.size() > 18) return false;
  std::string digits;
  for (const char16_t c : text) {
    // A leading minus passes here and is left to the range check: "-5" is reported as out of
    // range, not as text. A lone "-" fails in from_chars.
    if ((c < u'0' || c > u'9') && !(c == u'-' && digits.empty())) return false;
    digits += static_cast<char>(c);
  }
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

}  // namespace

// The percent sign has to be escaped as well as the bar: a text that already holds "%7C" becomes
// "%257C" and comes back as "%7C" instead of turning into a bar.
std::u16string EscapeListField(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    if (c == u'%')
      out += u"%25";
    else if (c == u'|')
      out += u"%7C";
    else
      out += c;
  }
  return out;
}

// Works in a single pass and never looks again at what it has written, so "%257C" yields "%7C" and
// not "|".
std::u16string UnescapeListField(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%') {
      if (HexPair(text, i + 1, "25")) {
        out += u'%';
        // Together with the loop's own step this passes the three characters of the escape.
        i += 2;
        continue;
      }
      if (HexPair(text, i + 1, "7C")) {
        out += u'|';
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Numbers and the sound digit cannot contain a bar, so only the text fields are escaped. An empty
// text still takes its place between the bars.
std::u16string BuildEncodrixFields(const TEncodrixParams& p) {
  const std::u16string bar = u"|";
  return EscapeListField(p.ControlName) + bar + Decimal(p.ControlSize) + bar + Decimal(p.Width) + bar +
         Decimal(p.Height) + bar + Decimal(p.LengthMs) + bar + Decimal(p.Fps) + bar + Decimal(p.AudioBitRate) + bar +
         Decimal(p.SampleRate) + bar + Decimal(p.VideoRate) + bar + Decimal(p.Flags) + bar + (p.Sound ? u"1" : u"0") +
         bar + Decimal(p.ProjectWidth) + bar + Decimal(p.ProjectHeight) + bar + EscapeListField(p.OutputFile) + bar +
         EscapeListField(p.VideoCodec) + bar + EscapeListField(p.AudioCodec) + bar +
         EscapeListField(p.ExtraCommandLine);
}

bool ParseEncodrixFields(const std::u16string& text, TEncodrixParams& params, std::string& error) {
  std::vector<std::u16string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(u'|', start);
    // Empty fields are kept, also the one after a final bar; without that, a line with no extra
    // options would count 16 fields.
    fields.push_back(text.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
  if (fields.size() != static_cast<size_t>(kEncodrixFieldCount)) {
    error = "the command line has " + std::to_string(fields.size()) + " fields, not " +
            std::to_string(kEncodrixFieldCount);
    return false;
  }
  TEncodrixParams p;
  p.ControlName = UnescapeListField(fields[0]);
  if (p.ControlName.empty()) {
    error = "field 1 (control block name) is empty";
    return false;
  }
  constexpr int64_t kMaxInt = std::numeric_limits<int32_t>::max();
  // Field numbers count from 1, as the command line's description does.
  const struct {
    int Field;
    TNumberField Number;
  } numbers[] = {
      {2, {&TEncodrixParams::ControlSize, "control block size", ffblock::kHeaderSize, kMaxInt}},
      {3, {&TEncodrixParams::Width, "width", 16, 16384}},
      {4, {&TEncodrixParams::Height, "height", 16, 16384}},
      {5, {&TEncodrixParams::LengthMs, "length", 1, kMaxInt}},
      {6, {&TEncodrixParams::Fps, "frames per second", 1, 240}},
      {7, {&TEncodrixParams::AudioBitRate, "audio bit rate", 1, 2048}},
      {8, {&TEncodrixParams::SampleRate, "sample rate", 8000, 192000}},
      {9, {&TEncodrixParams::VideoRate, "video rate", 0, 1000000}},
      {10, {&TEncodrixParams::Flags, "flags", 0, encodrixflags::kAll}},
      {12, {&TEncodrixParams::ProjectWidth, "project width", 0, 1000000}},
      {13, {&TEncodrixParams::ProjectHeight, "project height", 0, 1000000}},
  };
  for (const auto& n : numbers) {
    const std::u16string& field = fields[static_cast<size_t>(n.Field - 1)];
    int64_t value = 0;
    const std::string name = "field " + std::to_string(n.Field) + " (" + n.Number.Name + ")";
    if (!ReadNumber(field, value)) {
      error = name + " is not a whole number: \"" + WideToUTF8(field) + "\"";
      return false;
    }
    if (value < n.Number.Lowest || value > n.Number.Highest) {
      error = name + " is " + std::to_string(value) + ", outside " + std::to_string(n.Number.Lowest) + " to " +
              std::to_string(n.Number.Highest);
      return false;
    }
    p.*(n.Number.Member) = static_cast<int32_t>(value);
  }
  if (fields[10] != u"0" && fields[10] != u"1") {
    error = "field 11 (sound) is \"" + WideToUTF8(fields[10]) + "\", not 0 or 1";
    return false;
  }
  p.Sound = fields[10] == u"1";
  // The meaning of the video rate depends on the flags, so its final limits can be tested only
  // after both fields are read. In quality mode 230 stands for CRF 23 and 510 for CRF 51;
  // otherwise 0 is refused, being no bit rate.
  if ((p.Flags & encodrixflags::kQualityMode) != 0 && p.VideoRate > 510) {
    error = "field 9 (video rate) is a quality value of " + std::to_string(p.VideoRate) + ", outside 0 to 510";
    return false;
  }
  if ((p.Flags & encodrixflags::kQualityMode) == 0 && p.VideoRate < 1) {
    error = "field 9 (video rate) is a bit rate of 0";
    return false;
  }
  p.OutputFile = UnescapeListField(fields[13]);
  if (p.OutputFile.empty()) {
    error = "field 14 (output file) is empty";
    return false;
  }
  p.VideoCodec = UnescapeListField(fields[14]);
  p.AudioCodec = UnescapeListField(fields[15]);
  p.ExtraCommandLine = UnescapeListField(fields[16]);
  params = std::move(p);
  return true;
}

void EncodrixFrameRate(int32_t fps, int32_t& num, int32_t& den) {
  if (fps == 30 || fps == 60 || fps == 24) {
    num = fps * 1000;
    den = 1001;
  } else {
    num = fps;
    den = 1;
  }
}

// Rounds up, so a part of a frame counts as a whole one: 10000 ms at 30 gives 300000000 / 1001000
// = 299.7, hence 300 frames. The products are formed in 64 bits, and a result beyond int32 is cut
// to its maximum. A length or rate of zero or less gives no frames.
int32_t EncodrixFrameCount(int32_t lengthMs, int32_t fps) {
  if (lengthMs <= 0 || fps <= 0) return 0;
  int32_t num = 0, den = 1;
  EncodrixFrameRate(fps, num, den);
  const int64_t scaled = static_cast<int64_t>(lengthMs) * num;
  const int64_t per = static_cast<int64_t>(den) * 1000;
  const int64_t count = (scaled + per - 1) / per;
  return count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(count);
}

}  // namespace slm
