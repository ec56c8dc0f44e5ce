/*
 * Checks the pixel formats and the converters between them, partly against a bit-level model kept
 * here and partly against fixed bytes. For the model, a source pixel is split into channels by its
 * layout, each channel is resized or replaced, and the target pixel is packed again, so a real
 * converter's output can be compared byte for byte. Formats and converters are looked up by name
 * in tables that all the tests share, so a converter registered by one test remains for later
 * ones. ConverterFor takes the target format first and the source second.
 */
#include "imaging/pixels/SysPixelFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "imaging/pixels/BitmapTestSupport.h"

namespace slm {
namespace {

using test::Bytes;
using test::Noise;

// --- the layouts as the format table describes them (memory order), written independently of the
// name reader ---

struct Field {
  char Channel;  // 'R', 'G', 'B', 'A', 'Y' or 'X'
  int Offset;    // bit offset in the little-endian pixel value
  int Width;
};

// One pixel layout, with its fields listed from the lowest bits up. An 'X' field takes up bits but
// carries no value: decoding skips it and packing leaves it zero.
struct FormatLayout {
  std::string Name;
  int Bytes;
  std::vector<Field> Fields;
  bool Premultiplied = false;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid. The
// names must match the registered ones exactly, case included, because the pair test looks the
// formats up by them.
const std::vector<FormatLayout>& Layouts() {
  static const std::vector<FormatLayout> layouts = {
      {"Y8", 1, {{'Y', 0, 8}}},
      {"A8", 1, {{'A', 0, 8}}},
      {"R8G8B8", 3, {{'B', 0, 8}, {'G', 8, 8}, {'R', 16, 8}}},
      {"A8R8G8B8", 4, {{'B', 0, 8}, {'G', 8, 8}, {'R', 16, 8}, {'A', 24, 8}}},
      {"B8G8R8", 3, {{'R', 0, 8}, {'G', 8, 8}, {'B', 16, 8}}},
      {"A8B8G8R8", 4, {{'R', 0, 8}, {'G', 8, 8}, {'B', 16, 8}, {'A', 24, 8}}},
      {"B5G6R5", 2, {{'B', 0, 5}, {'G', 5, 6}, {'R', 11, 5}}},
      {"B5G5R5X1", 2, {{'B', 0, 5}, {'G', 5, 5}, {'R', 10, 5}, {'X', 15, 1}}},
      {"X8B8G8R8", 4, {{'R', 0, 8}, {'G', 8, 8}, {'B', 16, 8}, {'X', 24, 8}}},
      {"A8r8g8b8", 4, {{'B', 0, 8}, {'G', 8, 8}, {'R', 16, 8}, {'A', 24, 8}}, true},
      {"A8b8g8r8", 4, {{'R', 0, 8}, {'G', 8, 8}, {'B', 16, 8}, {'A', 24, 8}}, true},
      // Registered at start-up as sources of special converters.
      {"R5G6B5", 2, {{'B', 0, 5}, {'G', 5, 6}, {'R', 11, 5}}},
      {"X1R5G5B5", 2, {{'B', 0, 5}, {'G', 5, 5}, {'R', 10, 5}, {'X', 15, 1}}},
  };
  return layouts;
}

// Reads the bytes from last to first, so that p[0] ends up in the lowest eight bits on a machine
// of either byte order. The bytes 00 F8 give 0xF800.
uint64_t ValueOf(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Returns each channel's raw value together with its width, because Scale needs the source width
// later. For B5G6R5 the bytes 00 F8 give red 31 of width 5, and green and blue 0. A channel
// missing from the map means the format lacks it, which is different from a channel whose value is
// 0.
std::map<char, std::pair<uint32_t, int>> DecodePixel(const FormatLayout& l, const uint8_t* p) {
  std::map<char, std::pair<uint32_t, int>> c;
  const uint64_t v = ValueOf(p, l.Bytes);
  for (const Field& f : l.Fields)
    if (f.Channel != 'X') c[f.Channel] = {static_cast<uint32_t>((v >> f.Offset) & ((1u << f.Width) - 1)), f.Width};
  return c;
}

// Width conversion with the low bits filled with ones when widening.
uint32_t Scale(uint32_t v, int s, int t) {
  // Zero has to be caught before the ones are filled in, or black would turn into 7 when going
  // from 5 to 8 bits. With the fill, 1 becomes 1 << 3 | 7 = 15 and 31 becomes 255, so both ends of
  // the range are kept.
  if (s == t || v == 0) return s == t ? v : 0;
  // Narrowing drops the low bits without rounding. This undoes a widening exactly, since only the
  // filled ones are shifted out, and the lossless round trips depend on that.
  if (t < s) return v >> (s - t);
  return (v << (t - s)) | ((1u << (t - s)) - 1);
}

bool HasChannel(const FormatLayout& l, char c) {
  return std::any_of(l.Fields.begin(), l.Fields.end(), [c](const Field& f) { return f.Channel == c; });
}
bool HasColour(const FormatLayout& l) { return HasChannel(l, 'R') || HasChannel(l, 'G') || HasChannel(l, 'B'); }

// For these targets the single channel of A8 is used as grey. For other colour targets, such as
// X8B8G8R8 or A8R8G8B8, A8 has no colour to give and the pixel comes out black.
bool IsGreyToColourSpecial(const std::string& s, const std::string& t) {
  static const std::set<std::string> targets = {"B8G8R8", "R8G8B8", "B5G6R5", "B5G5R5X1"};
  return (s == "A8" || s == "Y8") && targets.count(t);
}

// What a conversion from s to t must give for one source pixel.
Bytes Expected(const FormatLayout& s, const FormatLayout& t, const uint8_t* p) {
  if (s.Name == t.Name) return Bytes(p, p + s.Bytes);  // the same object: a copy, unused bits included
  auto src = DecodePixel(s, p);
  // Multiplication applies only when the byte order stays the same. A8R8G8B8 to A8b8g8r8 is
  // expected to move the channels and leave the colour values unmultiplied.
  const bool premultiplyNow = (s.Name == "A8R8G8B8" && t.Name == "A8r8g8b8") ||
                              (s.Name == "A8B8G8R8" && t.Name == "A8b8g8r8");
  // These two pairs only shift the channels up and leave the low bits zero: 31 << 3 = 248 and 63
  // << 2 = 252, where Scale would give 255 for both.
  const bool noReplication = (s.Name == "R5G6B5" || s.Name == "X1R5G5B5") && t.Name == "R8G8B8";
  uint64_t out = 0;
  // Walks the target's fields, so source channels that the target lacks are dropped. An 'X' field
  // matches no branch below and is written as 0, whatever the source held there.
  for (const Field& f : t.Fields) {
    uint32_t v = 0;
    const char c = f.Channel;
    if (c == 'R' || c == 'G' || c == 'B') {
      if (src.count(c)) {
        v = noReplication ? src[c].first << (8 - src[c].second) : Scale(src[c].first, src[c].second, f.Width);
      } else if (src.count('Y')) {
        v = Scale(src['Y'].first, 8, f.Width);  // grey, not alpha
      } else if (src.count('A') && IsGreyToColourSpecial(s.Name, t.Name)) {
        v = Scale(src['A'].first, 8, f.Width);
      }
    } else if (c == 'A') {
      // Alpha is copied without scaling, which holds because every 'A' field in the layout table
      // is 8 bits wide. Grey becomes alpha only when the target has no colour, as in Y8 to A8;
      // otherwise a source without alpha gives an opaque pixel.
      if (src.count('A')) v = src['A'].first;
      else if (src.count('Y') && !HasColour(t)) v = src['Y'].first;
      else v = (1u << f.Width) - 1;
    } else if (c == 'Y') {
      if (src.count('Y')) v = src['Y'].first;
      else if (src.count('A') && !HasColour(s)) v = src['A'].first;
      else if (HasColour(s)) {
        // Grey is the plain mean of the channels after each is widened to 8 bits, rounded down.
        // Blue 30, green 60 and red 91 give 181 / 3 = 60.
        uint32_t sum = 0;
        for (char k : {'R', 'G', 'B'})
          if (src.count(k)) sum += Scale(src[k].first, src[k].second, 8);
        v = sum / 3;
      } else {
        v = 255;
      }
    }
    out |= uint64_t{v} << f.Offset;
  }
  Bytes b(static_cast<size_t>(t.Bytes));
  // Writes the lowest byte first, the reverse of ValueOf.
  for (int i = 0; i < t.Bytes; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(out >> (8 * i));
  if (premultiplyNow) {
    // Alpha is byte 3 in both premultiplied layouts, so the three bytes before it are the colours
    // in either order. With alpha 128, 200 becomes 200 * 128 >> 8 = 100. Full alpha must be left
    // out, since 255 * 255 >> 8 is 254 and opaque pixels would darken.
    const uint32_t a = b[3];
    if (a == 0) b = {0, 0, 0, 0};
    else if (a != 255)
      for (int i = 0; i < 3; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(b[static_cast<size_t>(i)] * a >> 8);
  }
  return b;
}

// Source pixels: extremes and noise.
Bytes SourcePixels(const FormatLayout& l, size_t& count) {
  Bytes px;
  const size_t n = static_cast<size_t>(l.Bytes);
  px.insert(px.end(), n, 0);
  px.insert(px.end(), n, 255);
  // The alphas lie on and next to the values where premultiplication branches, 0 and 255, and on
  // both sides of the middle.
  if (l.Bytes == 4)
    for (uint8_t a : {0, 1, 127, 128, 254, 255}) px.insert(px.end(), {200, 100, 7, a});
  // The first three values each fill one field of the 5-6-5 layout. 0x7C00 and 0x03E0 fill red and
  // green of the 5-5-5 layout, and 0x8000 sets only its unused bit. 0x0821 holds 1 in each 5-6-5
  // field, the smallest value that must pick up filled ones when widened.
  if (l.Bytes == 2)
    for (uint16_t v : {0xF800, 0x07E0, 0x001F, 0x7C00, 0x03E0, 0x8000, 0x0821})
      px.insert(px.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  const Bytes noise = Noise(n * 64, 77);
  px.insert(px.end(), noise.begin(), noise.end());
  // Taken from the buffer's size, so pixels can be added above without keeping a separate number
  // in step.
  count = px.size() / n;
  return px;
}

TEST(PixelFormats, StandardFormatsCarryTheirNamesAndFlags) {
  // The bits value includes unused ones: X8B8G8R8 counts 32 although it has no alpha. Y8 and A8
  // both report alpha and no colour, and of these formats only the 16-bit ones count as packed.
  struct Case {
    TPixelFormat* format;
    const char* name;
    int bytes, bits, kind;
    bool alpha, packed, premul;
  };
  const Case cases[] = {
      {FormatY8, "Y8", 1, 8, kPixelKindNoColor, true, false, false},
      {FormatA8, "A8", 1, 8, kPixelKindNoColor, true, false, false},
      {FormatR8G8B8, "R8G8B8", 3, 24, kPixelKindColor, false, false, false},
      {FormatA8R8G8B8, "A8R8G8B8", 4, 32, kPixelKindColorAlpha, true, false, false},
      {FormatB8G8R8, "B8G8R8", 3, 24, kPixelKindColor, false, false, false},
      {FormatA8B8G8R8, "A8B8G8R8", 4, 32, kPixelKindColorAlpha, true, false, false},
      {FormatB5G6R5, "B5G6R5", 2, 16, kPixelKindColor, false, true, false},
      {FormatB5G5R5X1, "B5G5R5X1", 2, 16, kPixelKindColor, false, true, false},
      {FormatX8B8G8R8, "X8B8G8R8", 4, 32, kPixelKindColor, false, false, false},
      {FormatA8R8G8B8Premul, "A8r8g8b8", 4, 32, kPixelKindColorAlpha, true, false, true},
      {FormatA8B8G8R8Premul, "A8b8g8r8", 4, 32, kPixelKindColorAlpha, true, false, true},
  };
  for (const Case& c : cases) {
    // Fatal on purpose, because the checks below dereference the pointer.
    ASSERT_NE(c.format, nullptr) << c.name;
    EXPECT_EQ(c.format->Name(), c.name);
    EXPECT_EQ(PixelFormatByName(c.name), c.format) << c.name;
    EXPECT_EQ(c.format->BytesPerPixel(), c.bytes) << c.name;
    EXPECT_EQ(c.format->BitsPerPixel(), c.bits) << c.name;
    EXPECT_EQ(c.format->Kind(), c.kind) << c.name;
    EXPECT_EQ(c.format->HasAlpha(), c.alpha) << c.name;
    EXPECT_EQ(c.format->BitPacked(), c.packed) << c.name;
    EXPECT_EQ(c.format->Premultiplied(), c.premul) << c.name;
  }
}

TEST(PixelFormats, NamesReadFromTheMostSignificantChannelDown) {
  struct Case {
    const char* name;
    // Each pair is a channel code and a width in bits. Code 1 is red, 2 green, 3 blue, 4 alpha or
    // grey, and 0 marks bits that are skipped. The name is read from the top down, so the last
    // channel in it comes first here.
    std::vector<std::pair<uint8_t, int>> entries;  // from the least significant bits up
    int bytes, bits, kind;
    bool alpha, packed;
  };
  const Case cases[] = {
      {"A8R8G8B8", {{3, 8}, {2, 8}, {1, 8}, {4, 8}}, 4, 32, kPixelKindColorAlpha, true, false},
      {"R5G6B5", {{3, 5}, {2, 6}, {1, 5}}, 2, 16, kPixelKindColor, false, true},
      {"X1R5G5B5", {{3, 5}, {2, 5}, {1, 5}, {0, 1}}, 2, 16, kPixelKindColor, false, true},
      // The two registered 16-bit names carry the same red-on-top layouts.
      {"B5G6R5", {{3, 5}, {2, 6}, {1, 5}}, 2, 16, kPixelKindColor, false, true},
      {"B5G5R5X1", {{3, 5}, {2, 5}, {1, 5}, {0, 1}}, 2, 16, kPixelKindColor, false, true},
      {"a8r8g8b8", {{3, 8}, {2, 8}, {1, 8}, {4, 8}}, 4, 32, kPixelKindColorAlpha, true, false},
      {"y4a4", {{4, 4}, {4, 4}}, 1, 8, kPixelKindNoColor, true, true},
      {"R16G16B16", {{3, 16}, {2, 16}, {1, 16}}, 6, 48, kPixelKindColor, false, false},
      {"Q8-R8", {{1, 8}, {0, 8}}, 2, 16, kPixelKindColor, false, false},  // unknown characters ignored
      {"X32", {{0, 32}}, 4, 32, kPixelKindNoColor, false, false},
      {"", {}, 1, 0, kPixelKindNoColor, false, false},
  };
  for (const Case& c : cases) {
    // The channel list belongs to the concrete class, so the base pointer has to be cast before it
    // can be read.
    auto* f = dynamic_cast<TCommonPixelFormat*>(PixelFormatByName(c.name));
    ASSERT_NE(f, nullptr) << c.name;
    std::vector<std::pair<uint8_t, int>> got;
    for (const TConvertEntry& e : f->Channels()) got.emplace_back(e.Channel, e.Width);
    EXPECT_EQ(got, c.entries) << c.name;
    EXPECT_EQ(f->BytesPerPixel(), c.bytes) << c.name;
    EXPECT_EQ(f->BitsPerPixel(), c.bits) << c.name;
    EXPECT_EQ(f->Kind(), c.kind) << c.name;
    EXPECT_EQ(f->HasAlpha(), c.alpha) << c.name;
    EXPECT_EQ(f->BitPacked(), c.packed) << c.name;
    EXPECT_FALSE(f->Premultiplied()) << c.name;
  }
}

TEST(PixelFormats, OneObjectPerNameCaseSensitive) {
  TPixelFormat* upper = PixelFormatByName("A8R8G8B8");
  EXPECT_EQ(PixelFormatByName("A8R8G8B8"), upper);
  TPixelFormat* lower = PixelFormatByName("a8r8g8b8");
  EXPECT_NE(lower, upper);
  // Case matters for more than identity: "A8r8g8b8" is a premultiplied format, while this
  // all-lowercase name has the same layout with straight alpha.
  EXPECT_FALSE(lower->Premultiplied());
  // These two share a bit layout but must remain separate objects, because converters are chosen
  // by name: to R8G8B8 one goes through the special 5-6-5 converter and the other through the bit
  // converter, with different low bits.
  EXPECT_NE(PixelFormatByName("R5G6B5"), FormatB5G6R5);
}

TEST(PixelFormats, AbsurdNamesGiveBoundedPixels) {
  TPixelFormat* huge = PixelFormatByName("A99999999999999999999R99999999G8");
  // The digits far exceed any integer type, so the size must be capped while the name is read. The
  // limit equals 4096 bytes a pixel, which keeps the buffers below small.
  EXPECT_LE(huge->BitsPerPixel(), 32768);
  // A converter to and from it runs within its rows.
  Bytes src(static_cast<size_t>(huge->BytesPerPixel()) * 2, 0xAB);
  Bytes dst(8);
  ConverterFor(FormatA8R8G8B8, huge)->ConvertPixels(dst.data(), src.data(), 2);
  Bytes back(src.size());
  ConverterFor(huge, FormatA8R8G8B8)->ConvertPixels(back.data(), dst.data(), 2);
  // Bit fields wider than 64-bit pixels and than the scale tables.
  TPixelFormat* wide = PixelFormatByName("A4095R7");
  EXPECT_TRUE(wide->BitPacked());
  Bytes wsrc(static_cast<size_t>(wide->BytesPerPixel()) * 2, 0xFF);
  ConverterFor(FormatA8R8G8B8, wide)->ConvertPixels(dst.data(), wsrc.data(), 2);
  // Each pixel reads blue, green, red, alpha. The name has no blue or green, so both are 0; seven
  // one bits of red widen to 127 << 1 | 1 = 255, and the alpha is full.
  EXPECT_EQ(dst, (Bytes{0, 0, 255, 255, 0, 0, 255, 255}));
  Bytes wback(wsrc.size());
  // The written values are not compared; the call only has to stay within a buffer of exactly two
  // pixels.
  ConverterFor(wide, FormatA8R8G8B8)->ConvertPixels(wback.data(), dst.data(), 2);
}

TEST(PixelConverters, KindsChosenByPair) {
  EXPECT_NE(dynamic_cast<TDirectConvertor*>(ConverterFor(FormatR8G8B8, FormatR8G8B8)), nullptr);
  EXPECT_NE(dynamic_cast<TByteConvertor*>(ConverterFor(FormatB8G8R8, FormatR8G8B8)), nullptr);
  // A packed format on either side needs the bit converter, as these two pairs show from both
  // directions, unless a special converter is registered for the pair.
  EXPECT_NE(dynamic_cast<TBitConvertor*>(ConverterFor(FormatR8G8B8, FormatB5G6R5)), nullptr);
  EXPECT_NE(dynamic_cast<TBitConvertor*>(ConverterFor(FormatB5G5R5X1, FormatA8R8G8B8)), nullptr);
  // The same layout under two names is still a conversion, not a copy.
  EXPECT_NE(dynamic_cast<TByteConvertor*>(ConverterFor(PixelFormatByName("a8r8g8b8"), FormatA8R8G8B8)), nullptr);
  EXPECT_EQ(ConverterFor(FormatB8G8R8, FormatR8G8B8), ConverterFor(FormatB8G8R8, FormatR8G8B8));

  // The predicate is a plain function pointer, so the lambdas below must not capture anything or
  // they would no longer convert to it.
  struct Special {
    const char* source;
    const char* target;
    bool (*is)(TPixelConverter*);
  };
  auto ay = [](TPixelConverter* c) { return dynamic_cast<TAYtoRGBConvertor*>(c) != nullptr; };
  auto rgba = [](TPixelConverter* c) { return dynamic_cast<TRGBToRGBA*>(c) != nullptr; };
  auto rgb = [](TPixelConverter* c) { return dynamic_cast<TRGBAToRGB*>(c) != nullptr; };
  auto p565 = [](TPixelConverter* c) { return dynamic_cast<TR5G6B5ToBGR8*>(c) != nullptr; };
  auto p555 = [](TPixelConverter* c) { return dynamic_cast<TX1R5G5B5ToBGR8*>(c) != nullptr; };
  auto premul = [](TPixelConverter* c) { return dynamic_cast<TBGRAToPremulBGRA*>(c) != nullptr; };
  const Special specials[] = {
      {"A8", "B8G8R8", ay},           {"A8", "R8G8B8", ay},           {"A8", "B5G6R5", ay},
      {"A8", "B5G5R5X1", ay},         {"Y8", "B8G8R8", ay},           {"Y8", "R8G8B8", ay},
      {"Y8", "B5G6R5", ay},           {"Y8", "B5G5R5X1", ay},         {"B8G8R8", "A8B8G8R8", rgba},
      {"R8G8B8", "A8R8G8B8", rgba},   {"A8B8G8R8", "B8G8R8", rgb},    {"A8R8G8B8", "R8G8B8", rgb},
      {"R5G6B5", "R8G8B8", p565},     {"X1R5G5B5", "R8G8B8", p555},   {"R8G8B8", "A8r8g8b8", rgba},
      {"B8G8R8", "A8b8g8r8", rgba},   {"A8R8G8B8", "A8r8g8b8", premul}, {"A8B8G8R8", "A8b8g8r8", premul},
  };
  std::set<TPixelConverter*> distinct;
  for (const Special& s : specials) {
    TPixelConverter* c = ConverterFor(PixelFormatByName(s.target), PixelFormatByName(s.source));
    EXPECT_TRUE(s.is(c)) << s.source << "->" << s.target;
    distinct.insert(c);
  }
  // The set drops repeated pointers, so its size reaches the number of rows only if no two pairs
  // share an object. A new row in the table needs this number raised.
  EXPECT_EQ(distinct.size(), 18u);  // each registration made its own object
  // The key puts the source name first, although the target is the first argument.
  EXPECT_EQ(ConverterKey(FormatA8R8G8B8, FormatR8G8B8), "R8G8B8->A8R8G8B8");
}

// Every pair of registered formats, on a table of pixels, against the layouts of the format table.
TEST(PixelConverters, EveryPairOfRegisteredFormats) {
  // The 13 layouts give 169 ordered pairs, including each format with itself, where a plain copy
  // is expected.
  for (const FormatLayout& s : Layouts()) {
    size_t count = 0;
    const Bytes src = SourcePixels(s, count);
    for (const FormatLayout& t : Layouts()) {
      TPixelConverter* c = ConverterFor(PixelFormatByName(t.Name), PixelFormatByName(s.Name));
      // Exact-size buffers: the sanitizer build sees any access past the run.
      Bytes dst(count * static_cast<size_t>(t.Bytes), 0xCD);
      c->ConvertPixels(dst.data(), src.data(), static_cast<int32_t>(count));
      int failures = 0;
      // Stops after three wrong pixels, so one broken pair does not flood the log and the other
      // pairs are still checked.
      for (size_t i = 0; i < count && failures < 3; ++i) {
        const Bytes want = Expected(s, t, src.data() + i * static_cast<size_t>(s.Bytes));
        const Bytes got(dst.begin() + static_cast<std::ptrdiff_t>(i * static_cast<size_t>(t.Bytes)),
                        dst.begin() + static_cast<std::ptrdiff_t>((i + 1) * static_cast<size_t>(t.Bytes)));
        if (got != want) {
          ++failures;
          ADD_FAILURE() << s.Name << "->" << t.Name << " pixel " << i;
        }
      }
    }
  }
}

TEST(PixelConverters, RoundTripsWhereLossless) {
  // Each pair goes from the first format to the second and back, so the second must hold
  // everything the first carries. Grey survives a trip through colour because the mean of three
  // equal values is that value.
  const std::pair<const char*, const char*> pairs[] = {
      {"R8G8B8", "B8G8R8"},   {"R8G8B8", "A8R8G8B8"}, {"R8G8B8", "A8B8G8R8"}, {"R8G8B8", "X8B8G8R8"},
      {"B8G8R8", "A8R8G8B8"}, {"A8R8G8B8", "A8B8G8R8"}, {"A8r8g8b8", "A8b8g8r8"}, {"B5G6R5", "R8G8B8"},
      {"B5G6R5", "A8B8G8R8"}, {"B5G5R5X1", "R8G8B8"}, {"B5G5R5X1", "B5G6R5"},   {"Y8", "R8G8B8"},
      {"Y8", "A8R8G8B8"},     {"Y8", "B5G6R5"} /* 8 -> 5 bits loses; checked below */,
      {"A8", "A8R8G8B8"},     {"A8", "Y8"},           {"R5G6B5", "B5G6R5"},
  };
  for (const auto& [a, b] : pairs) {
    TPixelFormat* fa = PixelFormatByName(a);
    TPixelFormat* fb = PixelFormatByName(b);
    const size_t n = 256;
    Bytes src = Noise(n * static_cast<size_t>(fa->BytesPerPixel()), 5);
    // Pixels are stored low byte first, so the odd bytes hold bit 15. It is cleared beforehand
    // because converters write unused bits as 0, and noise there would never compare equal.
    if (std::string(a) == "B5G5R5X1")
      for (size_t i = 1; i < src.size(); i += 2) src[i] &= 0x7F;  // the unused bit does not survive
    Bytes mid(n * static_cast<size_t>(fb->BytesPerPixel()));
    Bytes back(src.size());
    ConverterFor(fb, fa)->ConvertPixels(mid.data(), src.data(), static_cast<int32_t>(n));
    ConverterFor(fa, fb)->ConvertPixels(back.data(), mid.data(), static_cast<int32_t>(n));
    // Only the top five bits of a byte are compared. Grey 128 is stored as 16, 32, 16, widens to
    // 135, 131, 135 and averages to 133; the value has changed, but 133 >> 3 and 128 >> 3 are both
    // 16.
    if (std::string(b) == "B5G6R5") {
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(back[i] >> 3, src[i] >> 3) << a << "<->" << b;
      continue;
    }
    EXPECT_EQ(back, src) << a << "<->" << b;
  }
}

TEST(PixelConverters, ValuesTheFormatsDefine) {
  // Takes the names in reading order, source then target, and swaps them for ConverterFor. The
  // pixel count comes from the input's length, so the bytes passed in must make up whole source
  // pixels.
  auto convert = [](const char* from, const char* to, Bytes src) {
    TPixelFormat* s = PixelFormatByName(from);
    TPixelFormat* t = PixelFormatByName(to);
    const int32_t n = static_cast<int32_t>(src.size()) / s->BytesPerPixel();
    Bytes out(static_cast<size_t>(n * t->BytesPerPixel()));
    ConverterFor(t, s)->ConvertPixels(out.data(), src.data(), n);
    return out;
  };
  // Bit converter: red on top, low bits filled with ones.
  EXPECT_EQ(convert("B5G6R5", "R8G8B8", {0x00, 0xF8}), (Bytes{0, 0, 255}));
  EXPECT_EQ(convert("B5G6R5", "R8G8B8", {0xFF, 0xFF}), (Bytes{255, 255, 255}));
  EXPECT_EQ(convert("B5G5R5X1", "R8G8B8", {0x00, 0x7C}), (Bytes{0, 0, 255}));
  // The special converter does not replicate low bits.
  EXPECT_EQ(convert("R5G6B5", "R8G8B8", {0xFF, 0xFF}), (Bytes{248, 252, 248}));
  // Bit 15 is set here but belongs to no channel, so it leaves the result unchanged: each colour
  // is 31 << 3 = 248.
  EXPECT_EQ(convert("X1R5G5B5", "R8G8B8", {0xFF, 0xFF}), (Bytes{248, 248, 248}));
  // Byte order exchanged between the two 24-bit layouts.
  EXPECT_EQ(convert("R8G8B8", "B8G8R8", {1, 2, 3, 4, 5, 6}), (Bytes{3, 2, 1, 6, 5, 4}));
  // Grey is grey everywhere, with opaque alpha; alpha alone gives black with that alpha.
  EXPECT_EQ(convert("Y8", "A8R8G8B8", {77}), (Bytes{77, 77, 77, 255}));
  EXPECT_EQ(convert("Y8", "A8B8G8R8", {77}), (Bytes{77, 77, 77, 255}));
  EXPECT_EQ(convert("Y8", "R8G8B8", {77, 0}), (Bytes{77, 77, 77, 0, 0, 0}));
  EXPECT_EQ(convert("A8", "A8R8G8B8", {77}), (Bytes{0, 0, 0, 77}));
  // Alpha 5 plays no part in the grey: (30 + 60 + 91) / 3 = 60.
  EXPECT_EQ(convert("A8R8G8B8", "Y8", {30, 60, 91, 5}), (Bytes{60}));
  // Grey and alpha into the 16-bit layouts stay within their two bytes.
  EXPECT_EQ(convert("Y8", "B5G6R5", {255, 0, 128}), (Bytes{0xFF, 0xFF, 0, 0, 0x10, 0x84}));
  // The unused top bit stays clear, which gives 0x7FFF and not 0xFFFF. In the check above, grey
  // 128 packs as 16 << 11 | 32 << 5 | 16 = 0x8410, stored low byte first.
  EXPECT_EQ(convert("A8", "B5G5R5X1", {255}), (Bytes{0xFF, 0x7F}));
  // Premultiplication shifts by 8 and skips the extremes.
  EXPECT_EQ(convert("A8R8G8B8", "A8r8g8b8", {200, 100, 50, 128, 200, 100, 50, 0, 200, 100, 50, 255}),
            (Bytes{100, 50, 25, 128, 0, 0, 0, 0, 200, 100, 50, 255}));
  // Alpha 1 is not one of the skipped extremes, so 255 * 1 >> 8 = 0 and even white turns black.
  EXPECT_EQ(convert("A8B8G8R8", "A8b8g8r8", {255, 255, 255, 1}), (Bytes{0, 0, 0, 1}));
  // Adding and dropping alpha.
  EXPECT_EQ(convert("R8G8B8", "A8R8G8B8", {1, 2, 3, 4, 5, 6}), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(convert("A8R8G8B8", "R8G8B8", {1, 2, 3, 4, 5, 6, 7, 8}), (Bytes{1, 2, 3, 5, 6, 7}));
  // The added alpha is 255, so the colours are already in premultiplied form and pass through
  // unchanged.
  EXPECT_EQ(convert("R8G8B8", "A8r8g8b8", {1, 2, 3}), (Bytes{1, 2, 3, 255}));
}

TEST(PixelConverters, RowSlotsPlaceByIndexAndOffset) {
  TPixelConverter* c = ConverterFor(FormatB8G8R8, FormatR8G8B8);
  const Bytes src = {9, 9, 200, 100, 50, 4, 5, 6};
  TRgbColor row[4];
  // The last three arguments are the first slot to fill, the byte offset in the source and the
  // pixel count. Reading starts at 200, past the two 9s, and fills slots 1 and 2; the slots on
  // either side must stay untouched.
  c->ConvertRow24(row, src.data(), 1, 2, 2);
  EXPECT_EQ(row[1], MakeRGB24(200, 100, 50));  // blue 200, green 100, red 50 stored red first
  EXPECT_EQ(row[2], MakeRGB24(4, 5, 6));
  EXPECT_EQ(row[0], TRgbColor{});
  EXPECT_EQ(row[3], TRgbColor{});
  uint32_t row32[3] = {0, 0, 0};
  ConverterFor(FormatA8R8G8B8, FormatR8G8B8)->ConvertRow32(row32, src.data(), 2, 2, 1);
  // From the top byte down this is alpha 255, red 50, green 100 and blue 200.
  EXPECT_EQ(row32[2], 0xFF3264C8u);
  EXPECT_EQ(row32[1], 0u);
  uint16_t row16[2] = {0, 0};
  ConverterFor(FormatB5G6R5, FormatR8G8B8)->ConvertRow16(row16, src.data(), 1, 2, 1);
  // The channels are 6, 25 and 25 after narrowing, which pack to 12288 + 800 + 25 = 13113.
  EXPECT_EQ(row16[1], (50 >> 3 << 11) | (100 >> 2 << 5) | (200 >> 3));
  uint8_t row8[2] = {0, 0};
  // Offset 3 selects the byte 100, which passes from alpha to grey unchanged.
  ConverterFor(FormatY8, FormatA8)->ConvertRow8(row8, src.data(), 1, 3, 1);
  EXPECT_EQ(row8[1], 100);
}

TEST(PixelConverters, RegisteringReplacesTheConverter) {
  // No other test here uses this pair, which matters because the replacement is not undone at the
  // end.
  TPixelFormat* s = PixelFormatByName("G8R8");
  TPixelFormat* t = PixelFormatByName("R8G8");
  TPixelConverter* before = ConverterFor(t, s);
  TPixelConverter* mine = New<TDirectConvertor>(2);
  RegisterPixelConverter(t, s, mine);
  // The old pointer is only compared, never used, so the test does not depend on the replaced
  // object still existing.
  EXPECT_NE(ConverterFor(t, s), before);
  EXPECT_EQ(ConverterFor(t, s), mine);
}

// The two 4-bit names appear in no other test here, so the threads race to create the formats and
// the converter and do not merely find existing ones.
TEST(PixelConverters, ConcurrentLookupsMakeOneObjectPerKey) {
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  TPixelFormat* formats[kThreads];
  TPixelConverter* converters[kThreads];
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i, &formats, &converters] {
      // Each thread writes only its own slot, so the arrays need no lock. They are read only after
      // every thread has been joined.
      formats[i] = PixelFormatByName("X4R4G4B4");
      converters[i] = ConverterFor(formats[i], PixelFormatByName("A4B4G4R4"));
    });
  for (auto& t : threads) t.join();
  for (int i = 1; i < kThreads; ++i) {
    EXPECT_EQ(formats[i], formats[0]);
    EXPECT_EQ(converters[i], converters[0]);
  }
}

}  // namespace
}  // namespace slm
