/*
 * Checks the 32-level colour cubes, the curve rows and the device tables filled from them against
 * formulas, outside tools and one another. A cube is a 32 x 1024 bitmap: the column is red (v in
 * video cubes), and the row is blue times 32 plus green (y times 32 plus u). The device tests
 * install an inverting filter hook, let a table fill itself and read it back through a lock. The
 * hook, the transform factory and the cube cache are shared by the whole process, so the tests
 * that touch them restore or clear them before they end.
 */
#include "render/targets/ColorGradeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "imaging/colour/kvColorProfile.h"
#include "render/RenderTestSupport.h"
#include "render/device/FakeDevice.h"

namespace slm {
namespace {

using test::NewBitmap;
using test::PixelAt;

// Packs an opaque pixel with red above green above blue. Channels must lie within 0 to 255, since
// nothing masks them: a blue of 256 would spill into green.
uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// The cube's pixel of indices (r, g, b).
uint32_t CubeAt(TSysBitmap* cube, int r, int g, int b) { return PixelAt(cube, r, b * 32 + g); }

// Index c stands for the level c x 255 / 31 rounded to nearest, so the steps are 8 or 9 apart and
// both ends are exact: 4 gives 32.9, hence 33.
TEST(ColorCube, LevelsRunFromZeroTo255) {
  struct Case {
    int32_t index;
    uint8_t level;
  };
  const Case cases[] = {{0, 0}, {1, 8}, {4, 33}, {16, 132}, {30, 247}, {31, 255}};
  for (const Case& c : cases) EXPECT_EQ(CubeLevel(c.index), c.level) << c.index;
  TRef<TSysBitmap> cube = NewBitmap(32, 1024);
  FillIdentityLutRGBA(cube.Get());
  EXPECT_EQ(CubeAt(cube.Get(), 31, 16, 0), Rgb(255, 132, 0));
  EXPECT_EQ(CubeAt(cube.Get(), 0, 31, 4), Rgb(0, 255, 33));
  TRef<TSysBitmap> rgb = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(32, 1024, FormatR8G8B8));
  FillIdentityColorGradeLut(rgb.Get());
  // Column 0 of this row is red 0. The 24-bit rows store blue first, so the bytes read 33, 255, 0.
  const uint8_t* p = rgb->ScanLine(4 * 32 + 31);  // b = 4, g = 31
  EXPECT_EQ(p[0], 33);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 0);
}

TEST(ColorCube, VideoLevelsOfNeutralGreyAreNearlyBlackWithACast) {
  TRef<TSysBitmap> cube = NewBitmap(32, 1024);
  // In BT.601 studio range the first pixel checked has a luma near 0 and both colour differences
  // near +4 after scaling by 255 / 224. Red becomes about 6 and blue about 8, while green drops
  // below zero and is clamped.
  FillYuvLutRGBA(cube.Get());
  // (y, u, v) = (2, 16, 16): levels 16, 132, 132; 132 is not the neutral 128.
  EXPECT_EQ(PixelAt(cube.Get(), 16, 2 * 32 + 16), Rgb(6, 0, 8));
  // At the top corner luma alone is about 278. Green loses about 153 to the colour differences and
  // ends at 125; red and blue overshoot and are clamped to 255.
  EXPECT_EQ(PixelAt(cube.Get(), 31, 31 * 32 + 31), Rgb(255, 125, 255));
  TRef<TSysBitmap> rgb = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(32, 1024, FormatR8G8B8));
  FillYuvLutRGB(rgb.Get());
  for (int32_t y = 0; y < 1024; y += 37)
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t* p = rgb->ScanLine(y) + 3 * x;
      EXPECT_EQ(Rgb(p[2], p[1], p[0]), PixelAt(cube.Get(), x, y)) << x << "," << y;
    }
  // While this object lives, a failed assertion surfaces as an exception, which lets the test see
  // that the 24-bit fill refuses a 32-bit bitmap.
  test::AssertionsRaise raise;
  EXPECT_THROW(FillYuvLutRGB(cube.Get()), std::logic_error);
}

TEST(ColorCube, VideoCubeEqualsTheOutsideBt601Conversion) {
  SLM_REQUIRE(test::HaveTools({"ffmpeg"}), "ffmpeg missing");
  test::TempDir dir;
  // The 32768 level triples as a studio-range 4:4:4 frame, laid out like the cube.
  std::string planes(size_t(3) * 32 * 1024, '\0');
  for (int y = 0; y < 32; ++y)
    for (int u = 0; u < 32; ++u)
      for (int v = 0; v < 32; ++v) {
        // Each plane is 32 samples wide, so this is column v of row y * 32 + u, as in the cube:
        // (1, 2, 3) lands at 34 * 32 + 3 = 1091.
        const size_t i = size_t((y * 32 + u) * 32 + v);
        planes[i] = char(CubeLevel(y));
        planes[32 * 1024 + i] = char(CubeLevel(u));
        planes[2 * 32 * 1024 + i] = char(CubeLevel(v));
      }
  test::WriteBytes(dir / "levels.yuv", planes);
  // 16-bit output: the 8-bit path of the scaler wraps at the extreme levels.
  ASSERT_EQ(test::RunShell("ffmpeg -v error -y -f rawvideo -pix_fmt yuv444p -s 32x1024 -i " + dir / "levels.yuv" +
                           " -vf 'scale=in_color_matrix=bt601:in_range=tv:out_range=pc:flags=accurate_rnd+full_chroma_int,"
                           "format=rgb48le' -f rawvideo " + dir / "levels.rgb"),
            0);
  const std::string rgb = test::ReadBytes(dir / "levels.rgb");
  ASSERT_EQ(rgb.size(), size_t(32) * 1024 * 6);
  TRef<TSysBitmap> cube = NewBitmap(32, 1024);
  FillYuvLutRGBA(cube.Get());
  EXPECT_TRUE(test::SamePixels(
      cube.Get(),
      [&](int32_t x, int32_t y) {
        uint32_t c = 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
          const size_t i = (size_t(y) * 32 + size_t(x)) * 6 + size_t(k) * 2;
          const int v = uint8_t(rgb[i]) | (uint8_t(rgb[i + 1]) << 8);
          // Dividing by 257 maps 65535 to exactly 255. Channel 0 is red, so k = 0, 1, 2 shift by
          // 16, 8 and 0.
          c |= uint32_t(std::lround(v / 257.0)) << (16 - 8 * k);
        }
        return c;
      },
      2));
}

// The cubes the shaders convert frames with hold, at index c, the colour of the level c x 255 / 31
// by the matrix's luma weights (Kr, Kb of the standards) and the range.
TEST(ColorCube, VideoCubesFollowTheMatrixAndRangeOfTheirSamples) {
  struct Case {
    const char* Name;
    uint8_t Matrix;
    bool FullRange;
    double Kr, Kb;
  };
  // Matrix 2 names no standard and is expected to use the BT.601 weights. Codes 5 and 6 share
  // those weights, so their cases differ by range alone.
  const Case cases[] = {{"BT.601 studio", 6, false, 0.299, 0.114},  {"BT.601 full", 5, true, 0.299, 0.114},
                        {"BT.709 studio", 1, false, 0.2126, 0.0722}, {"BT.709 full", 1, true, 0.2126, 0.0722},
                        {"unspecified", 2, false, 0.299, 0.114},     {"BT.2020 studio", 9, false, 0.2627, 0.0593}};
  TRef<TSysBitmap> cube = NewBitmap(32, 1024);
  for (const Case& c : cases) {
    FillVideoLutRGBA(cube.Get(), c.Matrix, c.FullRange);
    EXPECT_TRUE(test::SamePixels(cube.Get(), [&](int32_t x, int32_t row) {
      // Column v, row in the slice u, slice y.
      const double level[3] = {row / 32 * 255.0 / 31, row % 32 * 255.0 / 31, x * 255.0 / 31};
      // Studio luma is stretched from 16..235 to 0..255, so levels outside that range overshoot:
      // 255 gives about 278, which level8 clamps.
      const double luma = c.FullRange ? level[0] : (level[0] - 16) * 255 / 219;
      const double scale = c.FullRange ? 1 : 255.0 / 224;
      const double cb = (level[1] - 128) * scale, cr = (level[2] - 128) * scale;
      const double kg = 1 - c.Kr - c.Kb;
      const double r = luma + 2 * (1 - c.Kr) * cr, b = luma + 2 * (1 - c.Kb) * cb;
      // Green follows from luma = Kr r + kg g + Kb b once red and blue are known. For BT.601 kg is
      // 0.587, and the factors come to about 0.344 for cb and 0.714 for cr.
      const double g = luma - (2 * c.Kb * (1 - c.Kb) * cb + 2 * c.Kr * (1 - c.Kr) * cr) / kg;
      auto level8 = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
      return 0xFF000000u | level8(r) << 16 | level8(g) << 8 | level8(b);
    }, 1)) << c.Name;
  }
}

TEST(ColorCube, DisplayCubeEqualsTheOutsideProfileConversion) {
  SLM_REQUIRE(test::HaveTools({"transicc"}), "transicc missing");
  const std::string profilePath = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  const std::string bytes = test::ReadBytes(profilePath);
  SLM_REQUIRE(!bytes.empty(), "icc-profiles-free missing");
  test::TempDir dir;
  std::string input;
  // Red runs fastest, so result n belongs to column n % 32 and row n / 32, which is how the
  // comparison below looks it up.
  for (int b = 0; b < 32; ++b)
    for (int g = 0; g < 32; ++g)
      for (int r = 0; r < 32; ++r)
        input += std::to_string(CubeLevel(r)) + " " + std::to_string(CubeLevel(g)) + " " +
                 std::to_string(CubeLevel(b)) + "\n";
  test::WriteBytes(dir / "in.txt", input);
  ASSERT_EQ(test::RunShell("transicc -i '*sRGB' -o " + profilePath + " -n < " + dir / "in.txt" + " > " +
                           dir / "out.txt" + " 2>/dev/null"),
            0);
  std::istringstream out(test::ReadBytes(dir / "out.txt"));
  std::vector<uint32_t> expected;
  double r, g, b;
  while (out >> r >> g >> b) expected.push_back(Rgb(int(std::lround(r)), int(std::lround(g)), int(std::lround(b))));
  // One result for each of the 32 x 32 x 32 cells. Reading stops at the first token that is no
  // number, so a partial parse is caught here and not as an index past the end.
  ASSERT_EQ(expected.size(), 32768u);
  TColorProfile* profile = CreateColorProfile(MakeDynByteArray(bytes.data(), int32_t(bytes.size())), u"AdobeCompat");
  ASSERT_NE(profile, nullptr);
  TSysBitmap* cube = GetDisplayLut(true, profile);
  EXPECT_TRUE(test::SamePixels(cube, [&](int32_t x, int32_t y) { return expected[size_t(y) * 32 + size_t(x)]; }, 2));
  EXPECT_EQ(GetDisplayLut(true, profile), cube) << "cached for the same profile";
  // The cube is cached for this profile, so the cache is cleared while the profile still exists.
  FinalizeColorGrades();
  profile->Free();
}

// A null ColorTransformFactory turns conversion off. The test goes through on, off and on again,
// because a cube cached under one setting must not be handed out under the other.
TEST(ColorCube, DisplayCubesFollowTheColourManagementSwitch) {
  EnsureColorProfiles();
  TColorProfile* profile = AdobeRGBProfile;
  TSysBitmap* converted = GetDisplayLut(true, profile);
  EXPECT_NE(CubeAt(converted, 31, 0, 0), Rgb(255, 0, 0)) << "sRGB red is not full red in a wider space";
  const TColorTransformFactory factory = ColorTransformFactory;
  ColorTransformFactory = nullptr;
  TSysBitmap* plain = GetDisplayLut(true, profile);
  TRef<TSysBitmap> identity = NewBitmap(32, 1024);
  FillIdentityLutRGBA(identity.Get());
  EXPECT_TRUE(test::SamePixels(plain, [&](int32_t x, int32_t y) { return PixelAt(identity.Get(), x, y); }, 0));
  EXPECT_EQ(GetDisplayLut(true, nullptr), plain) << "without management every profile is the same";
  // False asks for the video cube, which without management is the plain conversion of matrix 6 in
  // studio range.
  TSysBitmap* video = GetDisplayLut(false, profile);
  TRef<TSysBitmap> yuv = NewBitmap(32, 1024);
  FillVideoLutRGBA(yuv.Get(), 6, false);
  EXPECT_TRUE(test::SamePixels(video, [&](int32_t x, int32_t y) { return PixelAt(yuv.Get(), x, y); }, 0));
  ColorTransformFactory = factory;
  EXPECT_NE(CubeAt(GetDisplayLut(true, profile), 31, 0, 0), Rgb(255, 0, 0));
  FinalizeColorGrades();
}

TEST(ColorCurves, IdentityRowsAndDifferenceTables) {
  TRef<TSysBitmap> curves = NewBitmap(256, 16);
  FillIdentityCurves(curves.Get());
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t i = 0; i < 256; i += 51) EXPECT_EQ(PixelAt(curves.Get(), i, y), Rgb(i, i, i));
  TRef<TSysBitmap> cube = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(32, 1024, FormatR8G8B8));
  FillIdentityColorGradeLut(cube.Get());
  SubtractIdentityLut(cube.Get());
  // A row holds 32 pixels of 3 bytes, hence 96. What the subtraction leaves in place is the
  // distance from the identity, zero for an untouched cube.
  for (int32_t y = 0; y < 1024; ++y)
    for (int32_t x = 0; x < 96; ++x) ASSERT_EQ(cube->ScanLine(y)[x], 0) << x << "," << y;
  SubtractIdentityLut(cube.Get());  // zero minus the level wraps round
  const uint8_t* p = cube->ScanLine(3 * 32 + 2) + 3 * 1;  // r = 1, g = 2, b = 3
  // Blue level 25 wraps to 231, green level 16 to 240 and red level 8 to 248.
  EXPECT_EQ(p[0], uint8_t(-CubeLevel(3)));
  EXPECT_EQ(p[1], uint8_t(-CubeLevel(2)));
  EXPECT_EQ(p[2], uint8_t(-CubeLevel(1)));
  // Adding the identity back twice undoes both subtractions, wrap-around included.
  AddIdentityColorGradeLut(cube.Get());
  // The first addition brings a byte from minus its level to zero (231 + 25 = 256), and this one
  // from zero to the level itself.
  AddIdentityColorGradeLut(cube.Get());
  TRef<TSysBitmap> identity = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(32, 1024, FormatR8G8B8));
  FillIdentityColorGradeLut(identity.Get());
  for (int32_t y = 0; y < 1024; ++y)
    ASSERT_EQ(std::memcmp(cube->ScanLine(y), identity->ScanLine(y), 96), 0) << "row " << y;
}

// --- tables on the device -------------------------------------------------------------------------

// A colour filter stand-in: inverts the region it is given and records it.
struct TInvertFilter {
  // Apply is installed as a plain function pointer and has no object to write to, so its record is
  // static. The values survive from test to test, so a filter must run before they are read.
  static inline int32_t LastWidth = 0, LastHeight = 0;
  static void Apply(TObjectFilter*, TSysBitmap* bitmap, int32_t width, int32_t height) {
    LastWidth = width;
    LastHeight = height;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) bitmap->ScanLine32(y)[x] ^= 0x00FFFFFFu;
  }
};

// Apply ignores its filter argument, so a non-null address is enough to stand for filters being
// set. It points at an int, so nothing may read it as a TObjectFilter.
TObjectFilter* AnyFilter() { return reinterpret_cast<TObjectFilter*>(&TInvertFilter::LastWidth); }

// SetFilterChainApplier returns the applier it replaces. The fixture keeps that and reinstalls it
// on destruction, so the inverter does not leak into other tests.
struct DeviceTables : ::testing::Test {
  test::OffscreenOutput out{64, 64};
  TFilterChainApplier previous = SetFilterChainApplier(&TInvertFilter::Apply);
  ~DeviceTables() override { SetFilterChainApplier(previous); }

  // The table as the device holds it.
  TRef<TSysBitmap> Read(TCustomColorGradeTexture* table) {
    TSysBitmap* locked = table->Lock();
    EXPECT_NE(locked, nullptr);
    TRef<TSysBitmap> copy = NewBitmap(locked->Width(), locked->Height());
    copy->CopyFrom(locked);
    table->Unlock(locked);
    return copy;
  }
};

TEST_F(DeviceTables, CubesStartFromTheIdentityOrTheirSourceAndTakeTheFilters) {
  ASSERT_TRUE(out.Begin(0));
  auto table = MakeRef<TCustomColorGradeTexture>(out.Screen.Get(), kColorGradeCube);
  ASSERT_NE(table->GetTexture(), nullptr);
  TRef<TSysBitmap> identity = NewBitmap(32, 1024);
  FillIdentityLutRGBA(identity.Get());
  EXPECT_TRUE(test::SamePixels(Read(table.Get()).Get(), [&](int32_t x, int32_t y) { return PixelAt(identity.Get(), x, y); }, 0));
  // The texture is refilled within this call: the recorded height is checked straight after it,
  // with no GetTexture in between.
  table->SetFilters(AnyFilter());
  EXPECT_EQ(TInvertFilter::LastHeight, 1024);
  EXPECT_TRUE(test::SamePixels(Read(table.Get()).Get(),
                               [&](int32_t x, int32_t y) { return PixelAt(identity.Get(), x, y) ^ 0x00FFFFFFu; }, 0));
  // A start bitmap takes effect at the next fill.
  TSysBitmap* source = CreateDirectSysBitmap(32, 1024, FormatR8G8B8);
  FillYuvLutRGB(source);
  table->SetSource(source, true);
  // Dropping the filters triggers the refill that picks up the new source and leaves its colours
  // uninverted.
  table->SetFilters(nullptr);
  TRef<TSysBitmap> yuv = NewBitmap(32, 1024);
  FillYuvLutRGBA(yuv.Get());
  EXPECT_TRUE(test::SamePixels(Read(table.Get()).Get(), [&](int32_t x, int32_t y) { return PixelAt(yuv.Get(), x, y); }, 0));
  // A lost table is made again from the same settings.
  out.Screen->ReleaseResources();
  // DeviceTexture reports what exists and makes nothing, so it is null after the release;
  // GetTexture then rebuilds the table.
  EXPECT_EQ(table->DeviceTexture(), nullptr);
  ASSERT_NE(table->GetTexture(), nullptr);
  EXPECT_TRUE(test::SamePixels(Read(table.Get()).Get(), [&](int32_t x, int32_t y) { return PixelAt(yuv.Get(), x, y); }, 0));
}

TEST_F(DeviceTables, CurvesCarryTheGradedCurveInEveryRow) {
  ASSERT_TRUE(out.Begin(0));
  auto curves = MakeRef<TCustomColorGradeTexture>(out.Screen.Get(), kColorGradeCurves);
  ASSERT_NE(curves->GetTexture(), nullptr);
  EXPECT_TRUE(test::SamePixels(Read(curves.Get()).Get(), [](int32_t x, int32_t) { return Rgb(x, x, x); }, 0));
  curves->SetFilters(AnyFilter());
  EXPECT_EQ(TInvertFilter::LastWidth, 256);
  // The filter sees a single row of 256 pixels, yet the check below finds the inverted curve in
  // each row, so the graded row is spread to the others after filtering.
  EXPECT_EQ(TInvertFilter::LastHeight, 1);
  EXPECT_TRUE(test::SamePixels(Read(curves.Get()).Get(),
                               [](int32_t x, int32_t) { return Rgb(255 - x, 255 - x, 255 - x); }, 0));
}

TEST(ColorGradeTexture, IsNotMadeWhileTheScreenIsNotReady) {
  test::FakeEngineScope engine;
  engine->Renderable = false;
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  auto table = MakeRef<TCustomColorGradeTexture>(screen.Get(), kColorGradeCube);
  EXPECT_EQ(table->GetTexture(), nullptr);
  table->SetFilters(nullptr);
  EXPECT_EQ(table->DeviceTexture(), nullptr);
}

}  // namespace
}  // namespace slm
