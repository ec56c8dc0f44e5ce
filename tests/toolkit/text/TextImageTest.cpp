// Text images against committed reference pictures: vector text through the producer in the three
// metric-compatible faces, at several sizes and styles, with a right-to-left run, and the quick
// text image of the font service. References live in tests/toolkit/data/text_<case>.png; run with
// SLM_UPDATE_TEXT_REFERENCES=1 to rewrite them (then look at them before committing).
#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/text/PlatformText.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvFontUtils.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/text/kvTextProducer2.h"
#include "imaging/codecs/kvZStreams.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Pixels whose largest channel difference (alpha included) exceeds kChannelTolerance count as
// different; up to 1% of the pixels (and at least 3) may differ. That absorbs outlines moved by a
// tenth of a pixel (FreeType and rounding differences) and rejects a move of a fifth; a wrong
// glyph, style, baseline or order changes far more.
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.01;
constexpr int kDifferingMinimum = 3;

// Straight (not premultiplied) 0xAARRGGBB pixels, rows from the top.
struct Picture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

Picture PictureOf(TImage* image) {
  Picture picture;
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  if (bitmap == nullptr) return picture;
  picture.Width = bitmap->Width();
  picture.Height = bitmap->Height();
  const bool alpha = bitmap->PixelFormat()->BytesPerPixel() == 4;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) {
      if (alpha) {
        picture.Pixels.push_back(bitmap->Row32(y)[x]);
      } else {
        const TRgbColor c = bitmap->Row24(y)[x];
        picture.Pixels.push_back(0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
      }
    }
  return picture;
}

// --- PNG through our zlib stream and our PNG codec ----------------------------------------------

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// 8-bit RGBA, each row with the "up" filter (it packs text rows better than none).
std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> raw;
  const size_t rowBytes = static_cast<size_t>(picture.Width) * 4;
  std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
  for (int32_t y = 0; y < picture.Height; ++y) {
    for (int32_t x = 0; x < picture.Width; ++x) {
      const uint32_t p = picture.Pixels[static_cast<size_t>(y) * picture.Width + x];
      const uint8_t rgba[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
      std::copy(rgba, rgba + 4, row.begin() + x * 4);
    }
    raw.push_back(2);
    for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(row[i] - previous[i]));
    previous.swap(row);
  }
  auto compressed = MakeRef<TMemoryStream>();
  {
    auto z = New<TZCompressionStream>(compressed.Get(), kZLevelMax);
    z->WriteBuf(raw.data(), static_cast<int32_t>(raw.size()));
    z->Free();
  }
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(picture.Width));
  PutBigEndian(header, static_cast<uint32_t>(picture.Height));
  header.insert(header.end(), {8, COLOR_RGBALPHA, 0, 0, 0});
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", std::vector<uint8_t>(compressed->Memory(), compressed->Memory() + compressed->GetSize()));
  PutChunk(png, "IEND", {});
  return png;
}

void WritePng(const fs::path& path, const Picture& picture) {
  fs::create_directories(path.parent_path());
  const std::vector<uint8_t> png = EncodePng(picture);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  fs::rename(temporary, path);
}

// False when the file is missing; PNG errors pass through.
bool ReadPng(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(0);
  TPNGObject png;
  png.LoadFromStream(stream.Get());
  if (png.Header().ColorType != COLOR_RGBALPHA && png.Header().ColorType != COLOR_RGB) return false;
  picture.Width = png.Width();
  picture.Height = png.Height();
  picture.Pixels.clear();
  for (int32_t y = 0; y < png.Height(); ++y) {
    const uint8_t* bgr = png.Scanline(y);
    const uint8_t* alpha = png.AlphaScanline(y);
    for (int32_t x = 0; x < png.Width(); ++x)
      picture.Pixels.push_back(uint32_t(alpha ? alpha[x] : 255) << 24 | uint32_t(bgr[3 * x + 2]) << 16 |
                               uint32_t(bgr[3 * x + 1]) << 8 | bgr[3 * x]);
  }
  return true;
}

int ChannelDistance(uint32_t a, uint32_t b) {
  int distance = 0;
  for (int shift = 0; shift < 32; shift += 8)
    distance = std::max(distance, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return distance;
}

struct Comparison {
  bool SameSize = false;
  int Differing = 0;  // pixels beyond kChannelTolerance
  int Allowed = 0;
  int Worst = 0;  // largest channel difference
  bool Within() const { return SameSize && Differing <= Allowed; }
};

Comparison Compare(const Picture& actual, const Picture& expected) {
  Comparison result;
  result.SameSize = actual.Width == expected.Width && actual.Height == expected.Height &&
                    actual.Pixels.size() == expected.Pixels.size();
  if (!result.SameSize) return result;
  const double share = static_cast<double>(actual.Pixels.size()) * kDifferingShare;
  result.Allowed = std::max(kDifferingMinimum, static_cast<int>(share));
  for (size_t i = 0; i < actual.Pixels.size(); ++i) {
    const int distance = ChannelDistance(actual.Pixels[i], expected.Pixels[i]);
    result.Worst = std::max(result.Worst, distance);
    result.Differing += distance > kChannelTolerance;
  }
  return result;
}

// --- the cases -----------------------------------------------------------------------------------

constexpr TRgbColor kBlack{0, 0, 0};
constexpr TRgbColor kWhite{255, 255, 255};

struct TextCase {
  const char* Name;
  bool Quick;  // the font service's RenderText instead of the vector producer
  const char16_t* Face;
  float Size;     // points
  uint8_t Style;  // font style bits; underline and strikeout go to ProduceEx for vector text
  std::vector<std::u16string> Lines;
  double Scale = 1;
  uint8_t Alignment = 0;
  TArgbColor Ink = 0xFF000000;
  TArgbColor Paper = 0xFFFFFFFF;  // 0x00 + ink colour keeps the coverage in the alpha channel
};

const TextCase kCases[] = {
    {"sans_12", false, u"Arial", 12, 0, {u"Hamburgefonstiv 0123456789"}},
    {"sans_24_two_lines", false, u"Arial", 24, 0, {u"Wavy fjord", u"AVATAR Ty."}, 1, 1},
    {"sans_bold_italic", false, u"Arial", 16, kFontBold | kFontItalic, {u"Bold italic Qg"}},
    {"serif_16", false, u"Times New Roman", 16, 0, {u"Typography & Quills"}},
    {"serif_italic_scaled", false, u"Times New Roman", 12, kFontItalic, {u"Italic fjord"}, 1.5},
    {"serif_bold_colour", false, u"Times New Roman", 14, kFontBold, {u"Bold serif"}, 1, 0, 0xFF1F3F9F,
     0xFFFFF0C0},
    {"mono_14_alpha", false, u"Courier New", 14, 0, {u"mono{i,l,1}=[0O]"}, 1, 0, 0xFF000000, 0x00000000},
    {"sans_underline", false, u"Arial", 16, kFontUnderline, {u"Underlined gjpqy"}},
    {"serif_strikeout", false, u"Times New Roman", 16, kFontStrikeOut, {u"Struck out text"}},
    {"sans_hebrew", false, u"Arial", 16, 0, {u"Latin \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD end."}},
    {"quick_sans_12", true, u"Arial", 12, 0, {u"Quick text image"}},
    {"quick_serif_underline", true, u"Times New Roman", 14, kFontUnderline, {u"Quick underline"}},
};

Picture Render(const TextCase& c) {
  const uint8_t faceStyle = c.Quick ? c.Style : c.Style & (kFontBold | kFontItalic);
  const TFontParams font = MakeFontParams(c.Face, faceStyle, !c.Quick, c.Size, kBlack, kWhite);
  TImage* image = nullptr;
  if (c.Quick) {
    TPoint offset;
    image = RenderTextImage(font, c.Lines.front(), 1, static_cast<int32_t>(c.Lines.front().size()), offset);
  } else {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, c.Lines));
    auto producer = MakeRef<TTextProducer>();
    producer->SetText(text.Get(), false);
    producer->Alignment = c.Alignment;
    image = producer->ProduceEx(c.Ink, c.Paper, c.Scale, (c.Style & kFontUnderline) != 0,
                                (c.Style & kFontStrikeOut) != 0, TFloatPoint{}, u"");
  }
  Picture picture;
  if (image != nullptr) {
    picture = PictureOf(image);
    image->Free();
  }
  return picture;
}

fs::path ReferencePath(const TextCase& c) {
  return fs::path(SLM_SOURCE_DIR) / "tests/toolkit/data" / (std::string("text_") + c.Name + ".png");
}

// The build folder (the test program lives in its bin folder).
fs::path ActualPath(const TextCase& c) {
  std::error_code error;
  fs::path build = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
  if (error) build = fs::current_path();
  return build / "text-image-actual" / (std::string("text_") + c.Name + ".png");
}

class TextImage : public ::testing::TestWithParam<TextCase> {
 protected:
  void SetUp() override {
    // The references were drawn with the Liberation faces: any other face differs by design.
    const std::pair<const char16_t*, const char16_t*> faces[] = {
        {u"Arial", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"}};
    bool liberation = true;
    for (const auto& [asked, expected] : faces) liberation = liberation && platform::PlatformMatchFont(asked, 0).Family == expected;
    SLM_REQUIRE(liberation, "the metric-compatible Liberation faces are not what fontconfig picks");
    InstallToolkitTextServices();
    FontCache()->Clear();
  }
  void TearDown() override { FontCache()->Clear(); }
};

TEST_P(TextImage, MatchesTheReference) {
  const TextCase& c = GetParam();
  const Picture actual = Render(c);
  ASSERT_GT(actual.Width, 0);
  ASSERT_GT(actual.Height, 0);
  ASSERT_EQ(actual.Pixels.size(), static_cast<size_t>(actual.Width) * actual.Height);

  const char* update = std::getenv("SLM_UPDATE_TEXT_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    WritePng(ReferencePath(c), actual);
    Picture back;
    ASSERT_TRUE(ReadPng(ReferencePath(c), back));
    EXPECT_EQ(back.Pixels, actual.Pixels) << "the written reference does not read back";
    return;
  }

  Picture expected;
  const bool found = ReadPng(ReferencePath(c), expected);
  const Comparison result = Compare(actual, expected);
  if (!result.Within()) WritePng(ActualPath(c), actual);
  EXPECT_TRUE(found) << "no reference " << ReferencePath(c);
  EXPECT_TRUE(result.Within()) << "size " << actual.Width << "x" << actual.Height << " (reference " << expected.Width
                               << "x" << expected.Height << "), " << result.Differing << " pixels differ by more than "
                               << kChannelTolerance << " (worst " << result.Worst << "); actual image written to "
                               << ActualPath(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextImage, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.Name); });

// The comparison itself: our PNG round trip is exact, and the same text one pixel lower (a moved
// baseline) is far outside the tolerance.
TEST_F(TextImage, RoundTripIsExactAndAMovedBaselineFails) {
  const Picture picture = Render(kCases[0]);
  ASSERT_GT(picture.Height, 2);
  const fs::path path = fs::temp_directory_path() / ("slm_text_image_" + std::to_string(::getpid()) + ".png");
  WritePng(path, picture);
  Picture back;
  ASSERT_TRUE(ReadPng(path, back));
  fs::remove(path);
  EXPECT_EQ(back.Width, picture.Width);
  EXPECT_EQ(back.Height, picture.Height);
  EXPECT_EQ(back.Pixels, picture.Pixels);

  Picture lower = picture;
  std::copy(picture.Pixels.begin(), picture.Pixels.end() - picture.Width, lower.Pixels.begin() + picture.Width);
  std::fill(lower.Pixels.begin(), lower.Pixels.begin() + picture.Width, 0xFFFFFFFFu);
  EXPECT_TRUE(Compare(picture, picture).Within());
  EXPECT_FALSE(Compare(lower, picture).Within());
}

}  // namespace
}  // namespace slm
