/*
 * Exercises colour management through Little CMS: opening and describing ICC profiles, converting
 * bitmap pixels between two profiles, and finding the profile files installed for the user, the
 * system or the screen. Pixel tests build one-row bitmaps from a shared list of sample colours,
 * transform them in place and read them back, taking their expected values from the transicc
 * command line tool, from the source colours or from a second transform. Folder tests run against
 * a temporary data directory and swap a global hook that names the screen's profile, which the
 * fixture puts back after each test. Checks that need installed profiles or outside tools sit
 * behind guards, usually after the checks that need neither.
 */
#include "imaging/colour/kvLcms2.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvColorProfileRes.h"
#include "foundation/text/kvUTF8.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// The trailing slash matters, because file names are appended to this string directly.
const std::string kSystemFolder = "/usr/share/color/icc/";

// An ICC profile begins with a 128-byte header, so a file no longer than that cannot hold a usable
// profile and the folder counts as missing.
bool HaveSystemProfiles() { return test::ReadBytes(kSystemFolder + "sRGB.icc").size() > 128; }

using test::DynBytesOf;
TDynByteArray FileBytes(const std::string& path) { return DynBytesOf(test::ReadBytes(path)); }
std::string StringOf(const TByteString& b) { return b.ToStdString(); }

// A bitmap of sample colours, one per pixel, in "R8G8B8" or "A8R8G8B8".
TRef<TSysBitmap> Samples(const std::vector<TArgbColor>& colours, TPixelFormat* format) {
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(static_cast<int32_t>(colours.size()), 1, format));
  for (size_t i = 0; i < colours.size(); ++i) {
    // Pixels are packed from the left of the single row: in the 4-byte format colour 3 starts at
    // byte 12, in the 3-byte format at byte 9.
    uint8_t* p = bitmap->ScanLine(0) + i * size_t(format->BytesPerPixel());
    // Memory order is blue, green, red and then alpha, the reverse of the order in the format's
    // name. At() reads the same layout back, so the two must change together.
    p[0] = BlueOf(colours[i]);
    p[1] = GreenOf(colours[i]);
    p[2] = RedOf(colours[i]);
    // The 3-byte format drops the alpha given in the sample colour.
    if (format->BytesPerPixel() == 4) p[3] = AlphaOf(colours[i]);
  }
  return bitmap;
}

// Reads one pixel back in the layout Samples() writes. A bitmap without an alpha byte reports 255,
// so a sample such as 0x80F0E0D0 comes back from it as 0xFFF0E0D0.
TArgbColor At(TSysBitmap* bitmap, int32_t x, int32_t y = 0) {
  const uint8_t* p = bitmap->ScanLine(y) + size_t(x) * size_t(bitmap->BytesPerPixel());
  return RGBAToColor32(p[2], p[1], p[0], bitmap->BytesPerPixel() == 4 ? p[3] : 255);
}

// Black, white, the pure primaries, a mid grey and some mixed colours. The last two have alpha
// 0x80 and 0, which shows whether a transform carries alpha through. Other tests rely on there
// being exactly ten entries.
const std::vector<TArgbColor> kSampleColours = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                0xFF808080, 0xFF336699, 0xFFC08040, 0x80F0E0D0, 0x00102030};

// transicc's answers for the sample colours (0..255 floats per channel).
std::vector<std::array<double, 3>> Transicc(const std::string& from, const std::string& to) {
  TempDir dir;
  std::string input;
  for (TArgbColor c : kSampleColours)
    input += std::to_string(RedOf(c)) + " " + std::to_string(GreenOf(c)) + " " + std::to_string(BlueOf(c)) + "\n";
  test::WriteBytes(dir / "in.txt", input);
  // The / operator binds tighter than +, so each file name is joined to the directory before the
  // command is put together. The -n switch asks for terse output, bare numbers that the loop below
  // can read in threes.
  const std::string command =
      "transicc -t0 -n -s -i'" + from + "' -o'" + to + "' < " + dir / "in.txt" + " > " + dir / "out.txt" + " 2>/dev/null";
  std::vector<std::array<double, 3>> result;
  // A failed run gives an empty list, which the caller notices by comparing the list's size with
  // the number of samples.
  if (test::RunShell(command) != 0) return result;
  std::istringstream out(test::ReadBytes(dir / "out.txt"));
  std::array<double, 3> v;
  while (out >> v[0] >> v[1] >> v[2]) result.push_back(v);
  return result;
}

// --- the binding ----------------------------------------------------------------------------------

TEST(Lcms2Binding, IsAvailableAndNamesTheLinkedLibrary) {
  EXPECT_TRUE(LcmsAvailable());
  TLcmsDll* binding = GetLcmsDll(false);
  EXPECT_EQ(binding, GetLcmsDll(true));  // a binding that holds its library is kept
  std::u16string path;
  GetLcmsDllPath(path);
  EXPECT_NE(WideToUTF8(path).find("lcms2"), std::string::npos) << WideToUTF8(path);
}

TEST(Lcms2Binding, TransformFlags) {
  // The expected values are Little CMS flag bits: 0x2000 black point compensation, 0x200 null
  // transform, 0x100 no optimisation, 0x400 and 0x800 high and low resolution precalculation. The
  // first case is thus 0x2000 + 0x400 = 0x2400. Kinds outside 1 to 3, here 0, 4 and -1, add no bit
  // of their own.
  struct Case {
    bool Bpc;
    int32_t Kind;
    bool Null;
    uint32_t Expected;
  } cases[] = {
      {true, 2, false, 0x2400}, {false, 0, true, 0x200}, {false, 1, false, 0x100},
      {false, 3, false, 0x800}, {false, 4, false, 0},    {true, -1, true, 0x2200},
  };
  for (const Case& c : cases) EXPECT_EQ(TransformFlags(c.Bpc, c.Kind, c.Null), c.Expected) << c.Kind;
}

TEST(Lcms2Binding, OpenProfileFromBytesClipsItsRange) {
  const TDynByteArray srgb = ProfileDataSRGB().Bytes;
  // Seven junk bytes precede the profile, so it opens from offset 7 but not from offset 0.
  const TDynByteArray padded = DynBytesOf(std::string(7, '\xAA') + StringOf(ProfileDataSRGB()));
  // A negative start counts as 0, and a count of kToEnd takes the rest of the array. A count of
  // 100 cuts the profile off inside its 128-byte header, so it does not open.
  struct Case {
    TDynByteArray Bytes;
    int32_t Start, Count;
    bool Opens;
  } cases[] = {
      {srgb, 0, kToEnd, true}, {srgb, -5, kToEnd, true}, {padded, 7, kToEnd, true}, {padded, 0, kToEnd, false},
      {srgb, 0, 100, false},   {srgb, 100000, 10, false}, {nullptr, 0, kToEnd, false},
  };
  for (const Case& c : cases) {
    void* h = OpenProfileFromBytes(GetLcmsDll(false), c.Bytes, c.Start, c.Count);
    EXPECT_EQ(h != nullptr, c.Opens) << c.Start << " " << c.Count;
    // The caller owns an opened handle and has to close it.
    if (h) cmsCloseProfile(h);
  }
  EXPECT_EQ(OpenProfileFromBytes(nullptr, srgb, 0, kToEnd), nullptr);
}

TEST(Lcms2Binding, ProfileDescriptions) {
  std::u16string text = u"x";
  GetIccProfileDescription(ProfileDataSRGB().Bytes, text);
  EXPECT_EQ(text, u"sRGB IEC61966-2.1");
  GetIccProfileDescription(ProfileDataVozadIRE().Bytes, text);
  EXPECT_EQ(text, u"VozadIRE");
  // Bytes that are no profile must clear the text; otherwise the description from the previous
  // call would still be standing there.
  GetIccProfileDescription(DynBytesOf("not a profile"), text);
  EXPECT_EQ(text, u"");
  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  GetIccProfileDescription(FileBytes(kSystemFolder + "compatibleWithAdobeRGB1998.icc"), text);
  EXPECT_EQ(text, u"Compatible with Adobe RGB (1998)");
}

TEST(Lcms2Binding, LoadIccProfileFileAcceptsOnlyProfilesThatReachSRGB) {
  TempDir dir;
  EXPECT_EQ(LoadIccProfileFile(dir.WPath("missing.icc")), nullptr);
  test::WriteBytes(dir / "text.icc", "hello");
  EXPECT_EQ(LoadIccProfileFile(dir.WPath("text.icc")), nullptr);
  // A valid profile padded to 10 MB is refused for its size alone.
  std::string big = StringOf(ProfileDataVozadIRE());
  big.resize(10 * 1000 * 1000, '\0');
  test::WriteBytes(dir / "big.icc", big);
  EXPECT_EQ(LoadIccProfileFile(dir.WPath("big.icc")), nullptr);
  // Shrinking keeps the front of the string, so this is the whole profile followed by 1000 zero
  // bytes. It loads, which shows that trailing padding as such is no reason for refusal.
  big.resize(StringOf(ProfileDataVozadIRE()).size() + 1000);
  test::WriteBytes(dir / "padded.icc", big);
  auto padded = TRef<TColorProfile>::Adopt(LoadIccProfileFile(dir.WPath("padded.icc")));
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->Name(), dir.WPath("padded.icc"));
  // Our own sRGB bytes come back as the shared profile.
  test::WriteBytes(dir / "srgb.icc", StringOf(ProfileDataSRGB()));
  auto srgb = TRef<TColorProfile>::Adopt(LoadIccProfileFile(dir.WPath("srgb.icc")));
  // Compares pointers, not contents: the loader must recognise the bytes and hand out the shared
  // object instead of building a second one.
  EXPECT_EQ(srgb.Get(), SRGBProfile);

  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  auto system = TRef<TColorProfile>::Adopt(LoadIccProfileFile(UTF8ToWide(kSystemFolder + "sRGB.icc")));
  ASSERT_TRUE(system);
  // Pins the exact length of the installed file, so a package that ships a different sRGB.icc
  // fails here.
  EXPECT_EQ(DynByteArrayLength(system->Bytes()), 6922);
  // Grey and Lab profiles cannot take 24-bit RGB rows.
  EXPECT_EQ(LoadIccProfileFile(UTF8ToWide(kSystemFolder + "Gray.icc")), nullptr);
  EXPECT_EQ(LoadIccProfileFile(UTF8ToWide(kSystemFolder + "LCMSLABI.ICM")), nullptr);
}

// --- bitmaps --------------------------------------------------------------------------------------

struct TPairCase {
  const char* Name;
  std::string From, To;  // files
};

TEST(Lcms2Transform, BitmapsAgreeWithTransicc) {
  SLM_REQUIRE(test::HaveTools({"transicc"}), "transicc missing");
  TempDir dir;
  // transicc only takes profiles as files, so the built-in ones are written out and both sides
  // work from identical bytes.
  const std::string ours = dir / "srgb.icc", vozad = dir / "vozad.icc", adobe = dir / "adobe.icc";
  test::WriteBytes(ours, StringOf(ProfileDataSRGB()));
  test::WriteBytes(vozad, StringOf(ProfileDataVozadIRE()));
  test::WriteBytes(adobe, StringOf(ProfileDataAdobeRGB()));
  std::vector<TPairCase> cases = {
      {"sRGB to VozadIRE", ours, vozad}, {"VozadIRE to sRGB", vozad, ours}, {"sRGB to Adobe", ours, adobe}};
  if (HaveSystemProfiles()) {
    cases.push_back({"system sRGB to Adobe-compatible", kSystemFolder + "sRGB.icc",
                     kSystemFolder + "compatibleWithAdobeRGB1998.icc"});
    cases.push_back({"LStar-RGB to ours", kSystemFolder + "LStar-RGB.icc", ours});
  }
  // Our rows go through Little CMS's 8-bit precalculated transform, transicc computes in floating
  // point: near black, where the curves are steepest, they part by up to 2.
  for (const TPairCase& c : cases) {
    const auto expected = Transicc(c.From, c.To);
    ASSERT_EQ(expected.size(), kSampleColours.size()) << c.Name;
    for (TPixelFormat* format : {FormatR8G8B8, FormatA8R8G8B8}) {
      // The transform overwrites its source, so each format starts from a fresh bitmap. The
      // expected values hold for both formats because they cover colour only.
      auto bitmap = Samples(kSampleColours, format);
      ASSERT_TRUE(TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{0, 0, bitmap->Width(), 1}, 0,
                                     FileBytes(c.From), FileBytes(c.To), TPoint{0, 0}))
          << c.Name;
      for (size_t i = 0; i < kSampleColours.size(); ++i) {
        const TArgbColor got = At(bitmap.Get(), int32_t(i));
        EXPECT_NEAR(RedOf(got), expected[i][0], 2.0) << c.Name << " " << i;
        EXPECT_NEAR(GreenOf(got), expected[i][1], 2.0) << c.Name << " " << i;
        EXPECT_NEAR(BlueOf(got), expected[i][2], 2.0) << c.Name << " " << i;
        if (format == FormatA8R8G8B8) {
          EXPECT_EQ(AlphaOf(got), AlphaOf(kSampleColours[i])) << c.Name;
        }
      }
    }
  }
}

TEST(Lcms2Transform, BuiltInProfilesMatchTheStandardOnes) {
  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  struct Case {
    TDynByteArray Ours;
    std::string Standard;
  } cases[] = {{ProfileDataSRGB().Bytes, "sRGB.icc"}, {ProfileDataAdobeRGB().Bytes, "compatibleWithAdobeRGB1998.icc"}};
  for (const Case& c : cases) {
    std::vector<TArgbColor> all;
    // 4099 is 0x1003, so each step adds 16 to green and 3 to blue, with carries moving up into
    // red: v = 1 gives 0x001003. The factor is odd, so the 4096 colours stay distinct even though
    // the last two wrap past 24 bits.
    for (int v = 0; v < 4096; ++v) all.push_back(0xFF000000u | uint32_t(v * 4099 % 0x1000000));
    auto bitmap = Samples(all, FormatR8G8B8);
    ASSERT_TRUE(TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{0, 0, bitmap->Width(), 1}, 0, c.Ours,
                                   FileBytes(kSystemFolder + c.Standard), TPoint{0, 0}));
    int worst = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const TArgbColor got = At(bitmap.Get(), int32_t(i));
      // Keeps the largest error of any single channel. Going from our profile to its standard
      // counterpart should leave colours almost where they were.
      worst = std::max({worst, std::abs(RedOf(got) - RedOf(all[i])), std::abs(GreenOf(got) - GreenOf(all[i])),
                        std::abs(BlueOf(got) - BlueOf(all[i]))});
    }
    EXPECT_LE(worst, 2) << c.Standard;
  }
}

TEST(Lcms2Transform, SameProfileOnBothSidesKeepsTheColours) {
  auto bitmap = Samples(kSampleColours, FormatA8R8G8B8);
  EXPECT_TRUE(TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{0, 0, bitmap->Width(), 1}, 0,
                                 ProfileDataSRGB().Bytes, ProfileDataSRGB().Bytes, TPoint{0, 0}));
  for (size_t i = 0; i < kSampleColours.size(); ++i) {
    const TArgbColor got = At(bitmap.Get(), int32_t(i));
    EXPECT_EQ(AlphaOf(got), AlphaOf(kSampleColours[i]));
    // The three channel errors are added up, so at most one channel may move, and by one level
    // only.
    EXPECT_LE(std::abs(RedOf(got) - RedOf(kSampleColours[i])) + std::abs(GreenOf(got) - GreenOf(kSampleColours[i])) +
                  std::abs(BlueOf(got) - BlueOf(kSampleColours[i])),
              1)
        << i;
  }
}

TEST(Lcms2Transform, WithoutATransformThePixelsAreCopied) {
  const auto src = Samples(kSampleColours, FormatA8R8G8B8);
  auto dst = TRef<TSysBitmap>::Adopt(CreateSysBitmap(src->Width(), 1, FormatA8R8G8B8));
  // A result of false means that no colour conversion took place, not that the target was left
  // alone: without a target profile the pixels still arrive unchanged.
  EXPECT_FALSE(TransformBitmapIcc(dst.Get(), src.Get(), TRect{0, 0, src->Width(), 1}, 0, ProfileDataSRGB().Bytes,
                                  nullptr, TPoint{0, 0}));
  for (int32_t i = 0; i < src->Width(); ++i) EXPECT_EQ(At(dst.Get(), i), At(src.Get(), i));
  EXPECT_FALSE(TransformBitmapIcc(src.Get(), src.Get(), TRect{0, 0, src->Width(), 1}, 0, ProfileDataSRGB().Bytes,
                                  DynBytesOf("no profile"), TPoint{0, 0}));
  for (size_t i = 0; i < kSampleColours.size(); ++i) EXPECT_EQ(At(src.Get(), int32_t(i)), kSampleColours[i]);
}

TEST(Lcms2Transform, MismatchedFormatsAndEmptyRectanglesChangeNothing) {
  auto rgb = Samples(kSampleColours, FormatR8G8B8);
  auto argb = Samples(kSampleColours, FormatA8R8G8B8);
  auto wide = TRef<TSysBitmap>::Adopt(CreateSysBitmap(4, 1, FormatB5G6R5));
  const TDynByteArray s = ProfileDataSRGB().Bytes, v = ProfileDataVozadIRE().Bytes;
  // The width of 10 is the number of sample colours.
  const TRect all{0, 0, 10, 1};
  EXPECT_FALSE(TransformBitmapIcc(rgb.Get(), argb.Get(), all, 0, s, v, TPoint{0, 0}));
  EXPECT_FALSE(TransformBitmapIcc(wide.Get(), wide.Get(), all, 0, s, v, TPoint{0, 0}));
  // The rectangle starts at column 10, just past the last column, so nothing is left after
  // clipping. The next call has the same outcome from the source side: row 5 does not exist in a
  // bitmap of one row.
  EXPECT_FALSE(TransformBitmapIcc(rgb.Get(), rgb.Get(), TRect{10, 0, 20, 1}, 0, s, v, TPoint{0, 0}));
  EXPECT_FALSE(TransformBitmapIcc(rgb.Get(), rgb.Get(), all, 0, s, v, TPoint{0, 5}));
  // At() reports alpha 255 for this format, so the samples' own alpha is forced to 255 before
  // comparing.
  for (size_t i = 0; i < kSampleColours.size(); ++i) EXPECT_EQ(At(rgb.Get(), int32_t(i)), kSampleColours[i] | 0xFF000000u);
}

TEST(Lcms2Transform, ClipsAndShiftsWithinOneBitmap) {
  // Rows 0..2 of column 0 go to rows 1..3 of column 1: every source row is read before it is written.
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(2, 4, FormatR8G8B8));
  for (int32_t y = 0; y < 4; ++y) {
    uint8_t* p = bitmap->ScanLine(y);
    p[0] = p[1] = p[2] = static_cast<uint8_t>(10 + y);
    p[3] = p[4] = p[5] = 0;
  }
  // The target rectangle is clipped to column 1, rows 1 to 3, and its corner maps to source point
  // 0,0. Without profiles this is a plain copy, hence the false.
  EXPECT_FALSE(TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{1, 1, 9, 9}, 0, nullptr, nullptr, TPoint{0, 0}));
  for (int32_t y = 1; y < 4; ++y) EXPECT_EQ(bitmap->ScanLine(y)[3], 10 + y - 1) << y;
  // Downwards in place over a column with a real transform: same answer as row by row.
  auto reference = Samples({0xFF0A0A0A, 0xFF0B0B0B, 0xFF0C0C0C}, FormatR8G8B8);
  const TDynByteArray s = ProfileDataSRGB().Bytes, v = ProfileDataVozadIRE().Bytes;
  ASSERT_TRUE(TransformBitmapIcc(reference.Get(), reference.Get(), TRect{0, 0, 3, 1}, 0, s, v, TPoint{0, 0}));
  // Six bytes are both pixels of a row. The refill is needed because the copy above changed column
  // 1.
  for (int32_t y = 0; y < 4; ++y) std::memset(bitmap->ScanLine(y), 10 + y, 6);
  ASSERT_TRUE(TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{1, 1, 2, 4}, 0, s, v, TPoint{0, 0}));
  // Row y of column 1 came from row y - 1 of column 0, so row 3 must equal the converted value 12,
  // which is reference pixel 2.
  for (int32_t y = 1; y < 4; ++y) EXPECT_EQ(At(bitmap.Get(), 1, y), At(reference.Get(), y - 1)) << y;
}

// --- installed profiles ---------------------------------------------------------------------------

class ColorFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(mDir / "icc");
    // The content is no real profile; the folder lookups only need a file of that name to exist.
    test::WriteBytes(mDir / "icc/screen.icc", "x");
  }
  // The hook is global, so a replacement set by one test would otherwise still answer in the next.
  void TearDown() override { ScreenProfileName = DisplayProfileName; }
  // Must stay declared before mDataHome, whose initialiser uses this directory's path; members are
  // initialised in declaration order.
  TempDir mDir;
  test::ScopedEnv mDataHome{"XDG_DATA_HOME", mDir.Path()};
};

TEST_F(ColorFolders, UserFolderFollowsXdgDataHome) {
  EXPECT_EQ(UserColorDirectory(), mDir.WPath("icc/"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  // A relative XDG_DATA_HOME is to be ignored, as the XDG base directory rules require, which
  // leaves the default below HOME.
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(UserColorDirectory(), UTF8ToWide(std::string(home) + "/.local/share/icc/"));
  }
}

TEST_F(ColorFolders, ResolveLooksInTheUserAndSystemFolders) {
  std::u16string path = mDir.WPath("icc/screen.icc");
  EXPECT_TRUE(ResolveColorProfilePath(path));
  EXPECT_EQ(path, mDir.WPath("icc/screen.icc"));
  path = u"screen.icc";
  EXPECT_TRUE(ResolveColorProfilePath(path));
  EXPECT_EQ(path, mDir.WPath("icc/screen.icc"));
  // A failed lookup leaves the caller's path as it was.
  path = u"nowhere.icc";
  EXPECT_FALSE(ResolveColorProfilePath(path));
  EXPECT_EQ(path, u"nowhere.icc");
  path = u"";
  EXPECT_FALSE(ResolveColorProfilePath(path));
  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  std::u16string folder;
  GetColorDirectory(folder);
  EXPECT_EQ(folder, UTF8ToWide(kSystemFolder));
  path = u"Gray.icc";
  EXPECT_TRUE(ResolveColorProfilePath(path));
  EXPECT_EQ(path, UTF8ToWide(kSystemFolder + "Gray.icc"));
}

TEST_F(ColorFolders, DisplayProfileComesFromTheScreenOrTheStandardSpace) {
  test::EnvGuard noDisplay({"DISPLAY"});
  std::u16string path = u"x";
  GetDisplayProfilePath(0, path);
  EXPECT_EQ(path, u"");  // no display reports a profile here
  ScreenProfileName = [] { return std::u16string(u"screen.icc"); };
  GetDisplayProfilePath(0, path);
  EXPECT_EQ(path, mDir.WPath("icc/screen.icc"));
  // A name that resolves to no file gives an empty path, not the bare name.
  ScreenProfileName = [] { return std::u16string(u"gone.icc"); };
  GetDisplayProfilePath(0, path);
  EXPECT_EQ(path, u"");
  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  // Kind 0 asks for the screen's profile, this kind for a standard space. The hook still names a
  // file that does not exist, so the answer cannot have come from it.
  GetDisplayProfilePath(static_cast<int32_t>(kLcsSRGB), path);
  EXPECT_EQ(path, UTF8ToWide(kSystemFolder + "sRGB.icc"));
}

// A desktop that manages colour puts the screen's profile on the X11 root window ("_ICC_PROFILE");
// that profile is the display's, kept as a file in the user's cache.
TEST_F(ColorFolders, DisplayProfileComesFromTheX11RootWindow) {
  SLM_REQUIRE(test::HaveTools({"Xvfb"}) && HaveSystemProfiles(), "Xvfb or icc-profiles-free missing");
  test::TXvfb server;
  ASSERT_FALSE(server.Display().empty());
  test::EnvGuard env;
  env.Set("DISPLAY", server.Display());
  // Keeps the extracted profile inside the temporary directory and out of the real user's cache.
  env.Set("XDG_CACHE_HOME", mDir / "cache");
  const std::string icc = test::ReadBytes(kSystemFolder + "compatibleWithAdobeRGB1998.icc");
  ASSERT_GT(icc.size(), 128u);
  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_ICC_PROFILE", False), XA_CARDINAL, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(icc.data()), static_cast<int>(icc.size()));
  // Xlib buffers requests. Waiting here until the server has handled this one ensures that the
  // lookup below finds the property.
  XSync(display, False);
  std::u16string path;
  GetDisplayProfilePath(0, path);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(test::ReadBytes(WideToUTF8(path)), icc);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // path begins with the cache folder.
  EXPECT_EQ(WideToUTF8(path).rfind(mDir / "cache/slidemill/", 0), 0u) << WideToUTF8(path);
  TColorProfile* profile = LoadIccProfileFile(path);
  EXPECT_NE(profile, nullptr);
  Free(profile);
  // Taken away again: the standard space's profile answers for a standard kind, nothing for the screen.
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_ICC_PROFILE", False));
  XSync(display, False);
  XCloseDisplay(display);
  // The copy cached by the earlier call must not answer once the property is gone.
  GetDisplayProfilePath(0, path);
  EXPECT_EQ(path, u"");
}

TEST_F(ColorFolders, StandardColorSpaceProfileReportsItsSizeFirst) {
  SLM_REQUIRE(HaveSystemProfiles(), "icc-profiles-free missing");
  uint32_t size = 0;
  // Without a buffer the call fails but reports the size needed, in bytes and with the terminating
  // null: the path has 29 characters, so (29 + 1) * 2 = 60.
  EXPECT_FALSE(GetStandardColorSpaceProfile(u"", kLcsWindowsColorSpace, nullptr, size));
  const std::u16string expected = UTF8ToWide(kSystemFolder + "sRGB.icc");
  EXPECT_EQ(size, (expected.size() + 1) * 2);
  std::u16string buffer(size / 2, u'?');
  // One UTF-16 unit short, 58 bytes instead of 60. The call must fail without writing a partial
  // path.
  uint32_t small = size - 2;
  EXPECT_FALSE(GetStandardColorSpaceProfile(u"", kLcsSRGB, buffer.data(), small));
  EXPECT_EQ(buffer[0], u'?');
  EXPECT_TRUE(GetStandardColorSpaceProfile(u"", kLcsSRGB, buffer.data(), size));
  // The buffer has 30 units, so the terminator is part of the comparison.
  EXPECT_EQ(buffer, expected + u'\0');
  size = 100;
  EXPECT_FALSE(GetStandardColorSpaceProfile(u"", 0x12345678, buffer.data(), size));
}

}  // namespace
}  // namespace slm
