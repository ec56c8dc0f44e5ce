/*
 * Checks the text that carries an encoding's parameters to the encoding program: 17 fields joined
 * by "|", written by BuildEncodrixFields and read by ParseEncodrixFields. Escaping is tested
 * first, since splitting at bars works only if no field holds a bare one. Sample gives one valid
 * set, which the round trip compares field by field and the refusal test spoils one field at a
 * time. The last test pins the arithmetic that turns a nominal frame rate and a length into an
 * exact fraction and a frame count.
 */
#include "publish/encoder/EncodrixCommandLine.h"

#include <gtest/gtest.h>

#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// The percent sign has to be escaped along with the bar, or a text that already holds "%7C" would
// read back as a bar. So "%7C|%25" becomes "%257C", "%7C" and "%2525" in a row, and reading gives
// the same text again.
TEST(EncodrixCommandLine, TextFieldsEscapeBarsAndPercentSigns) {
  struct Case {
    const char16_t* text;
    const char16_t* escaped;
  };
  const Case cases[] = {
      {u"", u""},
      {u"/v/Wedding.mp4", u"/v/Wedding.mp4"},
      {u"a|b", u"a%7Cb"},
      {u"100%", u"100%25"},
      {u"%7C|%25", u"%257C%7C%2525"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeListField(c.text), c.escaped) << WideToUTF8(c.text);
    EXPECT_EQ(UnescapeListField(c.escaped), c.text) << WideToUTF8(c.text);
  }
  // Reading is lenient: lower-case pairs, and a "%" that starts no pair stays.
  EXPECT_EQ(UnescapeListField(u"a%7cb%2"), u"a|b%2");
  // This is not general URL decoding: "%41" would be "A" there, but here it stays as it is.
  EXPECT_EQ(UnescapeListField(u"%%41%"), u"%%41%");
}

// A set the parser accepts, so a refusal in the tests below comes from the one value they change.
// The output file holds both characters that need escaping.
TEncodrixParams Sample() {
  TEncodrixParams p;
  p.ControlName = u"{0A1B2C3D-0000-1111-2222-333344445555}";
  // Four bytes a pixel plus 160, which makes 8294560; 160 is also the lower bound that the refusal
  // of 159 names.
  p.ControlSize = 1920 * 1080 * 4 + 160;
  p.Width = 1920;
  p.Height = 1080;
  p.LengthMs = 95000;
  p.Fps = 30;
  p.AudioBitRate = 256;
  p.SampleRate = 44100;
  p.VideoRate = 200;
  p.Flags = 88;
  p.Sound = true;
  p.ProjectWidth = 1024;
  p.ProjectHeight = 768;
  p.OutputFile = u"/home/u/Videos/Wedding | 50% off.mp4";
  p.VideoCodec = u"libx264";
  p.AudioCodec = u"aac";
  p.ExtraCommandLine = u"preset=medium profile=high";
  return p;
}

TEST(EncodrixCommandLine, WhatIsWrittenReadsBackFieldForField) {
  const TEncodrixParams p = Sample();
  const std::u16string text = BuildEncodrixFields(p);
  // The literal text pins the field order and the escaping. A round trip alone would still pass if
  // writer and reader shared the same mistake.
  EXPECT_EQ(text,
            u"{0A1B2C3D-0000-1111-2222-333344445555}|8294560|1920|1080|95000|30|256|44100|200|88|1|1024|768|"
            u"/home/u/Videos/Wedding %7C 50%25 off.mp4|libx264|aac|preset=medium profile=high");
  TEncodrixParams q;
  std::string error;
  ASSERT_TRUE(ParseEncodrixFields(text, q, error)) << error;
  EXPECT_EQ(q.ControlName, p.ControlName);
  EXPECT_EQ(q.ControlSize, p.ControlSize);
  EXPECT_EQ(q.Width, 1920);
  EXPECT_EQ(q.Height, 1080);
  EXPECT_EQ(q.LengthMs, 95000);
  EXPECT_EQ(q.Fps, 30);
  EXPECT_EQ(q.AudioBitRate, 256);
  EXPECT_EQ(q.SampleRate, 44100);
  EXPECT_EQ(q.VideoRate, 200);
  EXPECT_EQ(q.Flags, 88);
  EXPECT_TRUE(q.Sound);
  EXPECT_EQ(q.ProjectWidth, 1024);
  EXPECT_EQ(q.ProjectHeight, 768);
  EXPECT_EQ(q.OutputFile, p.OutputFile);
  EXPECT_EQ(q.VideoCodec, p.VideoCodec);
  EXPECT_EQ(q.AudioCodec, p.AudioCodec);
  EXPECT_EQ(q.ExtraCommandLine, p.ExtraCommandLine);
}

TEST(EncodrixCommandLine, BadFieldsAreRefusedWithTheFieldNamed) {
  struct Case {
    int field;  // counted from 1; 0 changes the whole text
    const char16_t* value;
    const char* message;
  };
  // Each message is a part of the expected error, not the whole. Numbers are read strictly: a
  // leading blank, a fraction or an empty text is refused, and twenty nines, too large for 64
  // bits, are refused and not wrapped round.
  const Case cases[] = {
      {0, u"a|b|c", "has 3 fields, not 17"},
      {1, u"", "field 1 (control block name) is empty"},
      {2, u"159", "field 2 (control block size) is 159, outside 160"},
      {3, u"abc", "field 3 (width) is not a whole number"},
      {3, u" 1920", "field 3 (width) is not a whole number"},
      {4, u"1080.5", "field 4 (height) is not a whole number"},
      {4, u"99999", "field 4 (height) is 99999"},
      {5, u"0", "field 5 (length) is 0"},
      {5, u"-5", "field 5 (length) is -5"},
      {6, u"", "field 6 (frames per second) is not a whole number"},
      {8, u"99999999999999999999", "field 8 (sample rate) is not a whole number"},
      {9, u"600", "field 9 (video rate) is a quality value of 600"},
      {10, u"128", "field 10 (flags) is 128"},
      {11, u"yes", "field 11 (sound) is \"yes\", not 0 or 1"},
      {14, u"", "field 14 (output file) is empty"},
  };
  for (const Case& c : cases) {
    std::u16string text;
    if (c.field == 0) {
      text = c.value;
    } else {
      // Splits the valid text at its bars, which is sound because a bar inside a field is written
      // as "%7C". The last field finds no bar and takes the rest.
      std::u16string fields[17];
      const std::u16string sample = BuildEncodrixFields(Sample());
      size_t start = 0;
      for (int i = 0; i < 17; ++i) {
        const size_t bar = sample.find(u'|', start);
        fields[i] = sample.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start);
        start = bar + 1;
      }
      fields[c.field - 1] = c.value;
      for (int i = 0; i < 17; ++i) text += (i ? u"|" : u"") + fields[i];
    }
    TEncodrixParams p;
    std::string error;
    EXPECT_FALSE(ParseEncodrixFields(text, p, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
  }
  // A bit rate (no quality mode) of 0 says nothing usable either.
  TEncodrixParams p = Sample();
  // Clearing the flags drops the quality mode, so the rate is judged as a bit rate.
  p.Flags = 0;
  p.VideoRate = 0;
  std::string error;
  EXPECT_FALSE(ParseEncodrixFields(BuildEncodrixFields(p), p, error));
  EXPECT_NE(error.find("bit rate of 0"), std::string::npos) << error;
}

TEST(EncodrixCommandLine, BroadcastRatesAreFractionsAndFramesCoverTheLength) {
  struct Case {
    int32_t fps, lengthMs;
    int32_t num, den, frames;
  };
  // Rates 24, 30 and 60 stand for 1000/1001 of themselves, while 25 and 50 are exact. The count is
  // rounded up so that the frames cover the whole length: 95000 ms at 30000/1001 is 2847.15
  // frames, hence 2848, and 5001 ms at 25 is 125.025, hence 126.
  const Case cases[] = {
      {30, 1000, 30000, 1001, 30},   // 29.97 frames: the 30th shows the last 30 ms
      {30, 95000, 30000, 1001, 2848},
      {60, 1000, 60000, 1001, 60},
      {24, 10000, 24000, 1001, 240},
      {25, 5000, 25, 1, 125},
      {25, 5001, 25, 1, 126},
      {50, 1, 50, 1, 1},
  };
  for (const Case& c : cases) {
    int32_t num = 0, den = 0;
    EncodrixFrameRate(c.fps, num, den);
    EXPECT_EQ(num, c.num) << c.fps;
    EXPECT_EQ(den, c.den) << c.fps;
    EXPECT_EQ(EncodrixFrameCount(c.lengthMs, c.fps), c.frames) << c.fps << " fps, " << c.lengthMs << " ms";
  }
}

}  // namespace
}  // namespace slm
