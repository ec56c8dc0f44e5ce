/*
 * Checks colour profiles: the built-in ones, their sharing and reference counts, bitmap
 * transforms, single-colour lookups through a table, and the choice of a profile reader by file
 * extension. The display profile and ColorTransformFactory are global, so the ColorProfiles
 * fixture restores them around its tests. Transformed sends one pixel through a whole-bitmap
 * transform and is the reference for the table lookups of ColorToProfile. The reader tests
 * register two fake readers and follow them through global counters, which are cleared before each
 * test.
 */
#include "imaging/colour/kvColorProfile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/colour/kvColorProfileRes.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "imaging/colour/kvLcms2.h"
#include "foundation/streams/kvStream.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

using test::DynBytesOf;

// Resets the display profile around a test.
class ColorProfiles : public ::testing::Test {
 protected:
  // A null profile makes SRGBProfile the display profile again.
  void SetUp() override { SetDisplayColorProfile(nullptr, false); }
  void TearDown() override {
    SetDisplayColorProfile(nullptr, false);
    // Some tests set the factory to null, and without this later tests would get no transforms.
    ColorTransformFactory = ICCColorTransformFactory;
  }
};

// The colour through a whole-bitmap transform from sRGB to the profile.
TRgbColor Transformed(TColorProfile* profile, TArgbColor colour) {
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(1, 1, FormatR8G8B8));
  bitmap->ScanLine24(0)[0] = Color32ToRGB24(colour);
  // Source and target are the same one-pixel bitmap, so the result is read from where the colour
  // was put.
  TransformBitmapIcc(bitmap.Get(), bitmap.Get(), TRect{0, 0, 1, 1}, 0, SRGBProfile->Bytes(), profile->Bytes(),
                     TPoint{0, 0});
  return bitmap->ScanLine24(0)[0];
}

int Distance(TRgbColor a, TRgbColor b) {
  // The largest difference in a single channel, not a sum: (16, 32, 48) against (16, 30, 53) gives
  // 5.
  return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)});
}

// --- built-in profiles ----------------------------------------------------------------------------

TEST_F(ColorProfiles, BuiltInProfilesAreWholeDisplayProfiles) {
  struct Case {
    TColorProfile* Profile;
    const char16_t* Name;
    uint8_t Version;
    const char* Description;
  } cases[] = {
      {SRGBProfile, u"sRGB", 0x21, "sRGB IEC61966-2.1"},
      {YUVSRGBProfile, u"YUVsRGB", 0x21, "sRGB IEC61966-2.1"},
      {AdobeRGBProfile, u"AdobeRGB", 0x21, "Compatible with Adobe RGB (1998)"},
      {VozadIREProfile, u"VozadIRE", 0x24, "VozadIRE"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.Profile);
    EXPECT_EQ(c.Profile->Name(), c.Name);
    const std::vector<uint8_t>& b = *c.Profile->Bytes();
    // The checks below read fixed header offsets, so a shorter array has to stop the test here.
    ASSERT_GT(b.size(), 128u);
    // The profile starts with its own size, high byte first, and it must match the array.
    EXPECT_EQ(uint32_t(b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]), b.size());
    // Joins the major version with the high half of the minor byte: 02 and 10 give 0x21, version
    // 2.1.
    EXPECT_EQ((b[8] << 4) | (b[9] >> 4), c.Version);
    EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 24), "mntrRGB XYZ ");
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "acsp");
    const std::string head(b.begin(), b.begin() + std::min<size_t>(512, b.size()));
    EXPECT_NE(head.find(c.Description), std::string::npos) << c.Description;
    cmsHPROFILE h = cmsOpenProfileFromMem(b.data(), static_cast<cmsUInt32Number>(b.size()));
    ASSERT_TRUE(h) << c.Description;
    EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
    EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
    cmsCloseProfile(h);
  }
  EXPECT_NE(SRGBProfile, YUVSRGBProfile);
  // The two profiles are different objects over one shared byte array.
  EXPECT_EQ(SRGBProfile->Bytes(), YUVSRGBProfile->Bytes());
}

TEST_F(ColorProfiles, TheTestProfileDiffersVisiblyFromSRGB) {
  int worst = 0;
  for (TArgbColor c : {0xFF808080u, 0xFFC04020u, 0xFF2080C0u, 0xFF40A040u})
    worst = std::max(worst, Distance(Transformed(VozadIREProfile, c), Color32ToRGB24(c)));
  // A visible shift matters to the other tests: with a profile close to sRGB, a transform that did
  // nothing could still pass them.
  EXPECT_GT(worst, 20);
  EXPECT_LE(Distance(Transformed(AdobeRGBProfile, 0xFF808080u), MakeRGB24(128, 128, 128)), 1);  // same grey
}

// --- creation and transforms ----------------------------------------------------------------------

TEST_F(ColorProfiles, CreateColorProfileSharesTheSRGBProfile) {
  EXPECT_EQ(CreateColorProfile(nullptr, u"x"), nullptr);
  EXPECT_EQ(CreateColorProfile(DynBytesOf(""), u"x"), nullptr);
  // Counts are compared with this starting value because the global profile has other holders.
  const int32_t refs = SRGBProfile->RefCount();
  {
    auto same = TRef<TColorProfile>::Adopt(CreateColorProfile(ProfileDataSRGB().Bytes, u"copy"));
    EXPECT_EQ(same.Get(), SRGBProfile);
    EXPECT_EQ(SRGBProfile->RefCount(), refs + 1);
    // The text at offset 100 is enough to get the shared profile, although the bytes before it are
    // only filler.
    auto near = TRef<TColorProfile>::Adopt(CreateColorProfile(DynBytesOf(std::string(100, 'x') + "sRGB IEC61966-2.1"), u"n"));
    EXPECT_EQ(near.Get(), SRGBProfile);
  }
  EXPECT_EQ(SRGBProfile->RefCount(), refs);
  // At offset 600 the text is no longer recognised, so a new profile is made. It keeps the given
  // name and all 617 bytes, valid or not.
  const std::string farText = std::string(600, 'x') + "sRGB IEC61966-2.1";
  auto far = TRef<TColorProfile>::Adopt(CreateColorProfile(DynBytesOf(farText), u"far"));
  ASSERT_TRUE(far);
  EXPECT_NE(far.Get(), SRGBProfile);
  EXPECT_EQ(far->Name(), u"far");
  EXPECT_EQ(DynByteArrayLength(far->Bytes()), static_cast<int32_t>(farText.size()));
  // This function makes a new object even from the sRGB bytes themselves, which the sRGB copy test
  // below depends on.
  auto data = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataSRGB(), u"data"));
  EXPECT_NE(data.Get(), SRGBProfile);
  EXPECT_EQ(data->Name(), u"data");
}

TEST_F(ColorProfiles, CreateColorTransformPicksItsProfiles) {
  EXPECT_EQ(DisplayColorProfile(), SRGBProfile);
  EXPECT_EQ(CreateColorTransform(nullptr, nullptr), nullptr);  // sRGB to an sRGB display
  EXPECT_EQ(CreateColorTransform(VozadIREProfile, VozadIREProfile), nullptr);
  const int32_t refs = YUVSRGBProfile->RefCount();
  {
    // Both profiles have the same bytes, yet a transform is made: profiles are matched by object,
    // not by content.
    auto video = TRef<TColorTransform>::Adopt(CreateColorTransform(YUVSRGBProfile, nullptr));
    ASSERT_TRUE(video);
    EXPECT_TRUE(dynamic_cast<TICCColorTransform*>(video.Get()));
    EXPECT_EQ(video->SourceProfile(), YUVSRGBProfile);
    EXPECT_EQ(video->TargetProfile(), SRGBProfile);
    // The transform holds a reference to its source for as long as it lives.
    EXPECT_EQ(YUVSRGBProfile->RefCount(), refs + 1);
  }
  EXPECT_EQ(YUVSRGBProfile->RefCount(), refs);

  SetDisplayColorProfile(VozadIREProfile, false);
  EXPECT_EQ(DisplayColorProfile(), VozadIREProfile);
  // A null source means sRGB and a null target the display profile. The same call gave null above,
  // while the display was still sRGB.
  auto toDisplay = TRef<TColorTransform>::Adopt(CreateColorTransform(nullptr, nullptr));
  ASSERT_TRUE(toDisplay);
  EXPECT_EQ(toDisplay->SourceProfile(), SRGBProfile);
  EXPECT_EQ(toDisplay->TargetProfile(), VozadIREProfile);

  ColorTransformFactory = nullptr;  // colour management off
  EXPECT_EQ(CreateColorTransform(AdobeRGBProfile, VozadIREProfile), nullptr);
}

TEST_F(ColorProfiles, DisplayProfileReferences) {
  TColorProfile* p = CreateColorProfileFromData(ProfileDataVozadIRE(), u"display");
  SetDisplayColorProfile(p, false);
  // One reference belongs to the test and one to the display setting, which adds its own when the
  // second argument is false.
  EXPECT_EQ(p->RefCount(), 2);
  EXPECT_EQ(DisplayColorProfile(), p);
  SetDisplayColorProfile(nullptr, false);
  EXPECT_EQ(p->RefCount(), 1);
  EXPECT_EQ(DisplayColorProfile(), SRGBProfile);
  p->AddRef();
  SetDisplayColorProfile(p, true);  // takes over the reference just added
  // Still 2, because no further reference was added. Replacing the display profile then gives back
  // the one taken over.
  EXPECT_EQ(p->RefCount(), 2);
  SetDisplayColorProfile(AdobeRGBProfile, false);
  EXPECT_EQ(p->RefCount(), 1);
  // Gives up the test's own reference, the last one left.
  p->Free();
}

TEST_F(ColorProfiles, TransformConvertsBitmapsInPlace) {
  auto transform = TRef<TColorTransform>::Adopt(CreateColorTransform(SRGBProfile, VozadIREProfile));
  ASSERT_TRUE(transform);
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(2, 1, FormatA8R8G8B8));
  bitmap->ScanLine32(0)[0] = 0x80C04020;
  bitmap->ScanLine32(0)[1] = 0xFF2080C0;
  transform->Transform(bitmap.Get());
  // A null bitmap must be accepted, and the pixels checked below must not be changed by it.
  transform->Transform(nullptr);
  // The pixel has alpha 0x80 but the reference colour 0xFF, so alpha must not influence the
  // converted colour.
  EXPECT_EQ(Color32ToRGB24(bitmap->ScanLine32(0)[0]), Transformed(VozadIREProfile, 0xFFC04020));
  EXPECT_EQ(Color32ToRGB24(bitmap->ScanLine32(0)[1]), Transformed(VozadIREProfile, 0xFF2080C0));
  EXPECT_EQ(AlphaOf(bitmap->ScanLine32(0)[0]), 0x80);
}

// --- single colours -------------------------------------------------------------------------------

TEST_F(ColorProfiles, ColorToProfileWithoutATableKeepsTheColour) {
  EXPECT_EQ(ColorToProfile(nullptr, 0x80112233), MakeRGB24(0x11, 0x22, 0x33));  // no display profile
  EXPECT_EQ(ColorToProfile(SRGBProfile, 0xFF445566), MakeRGB24(0x44, 0x55, 0x66));
  // TableBuilt is true while Table is null: the attempt is recorded even when there is nothing to
  // convert.
  EXPECT_TRUE(SRGBProfile->TableBuilt());
  EXPECT_EQ(SRGBProfile->Table(), nullptr);
  auto profile = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataVozadIRE(), u"off"));
  ColorTransformFactory = nullptr;
  // With no factory there is no transform to fill a table, so the colour comes back unchanged.
  EXPECT_EQ(ColorToProfile(profile.Get(), 0xFF445566), MakeRGB24(0x44, 0x55, 0x66));
}

TEST_F(ColorProfiles, ColorToProfileInterpolatesTheTransform) {
  auto profile = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataVozadIRE(), u"table"));
  // Corners come out of the table exactly.
  EXPECT_EQ(ColorToProfile(profile.Get(), 0xFFFFFFFF), Transformed(profile.Get(), 0xFFFFFFFF));
  EXPECT_EQ(ColorToProfile(profile.Get(), 0xFF000000), Transformed(profile.Get(), 0xFF000000));
  ASSERT_TRUE(profile->Table());
  // 32 by 1024 pixels are 32768 nodes, which is 32 steps for each of the three channels.
  EXPECT_EQ(profile->Table()->Width(), 32);
  EXPECT_EQ(profile->Table()->Height(), 1024);
  EXPECT_EQ(profile->Table()->PixelFormat(), FormatR8G8B8);
  int worst = 0;
  uint32_t seed = 1;
  for (int i = 0; i < 300; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same colours on each run. The shift
    // leaves 24 bits for the channels: the first seed, 0x41C67EA6, gives colour 0xFF41C67E.
    seed = seed * 1103515245u + 12345u;
    const TArgbColor c = 0xFF000000u | (seed >> 8);
    worst = std::max(worst, Distance(ColorToProfile(profile.Get(), c), Transformed(profile.Get(), c)));
  }
  EXPECT_LE(worst, 6);  // a 32-step lattice over a gamma-1.5 curve
  SetDisplayColorProfile(profile.Get(), false);
  // A null profile means the current display profile, so both calls must agree.
  EXPECT_EQ(ColorToProfile(nullptr, 0xFF336699), ColorToProfile(profile.Get(), 0xFF336699));
}

TEST_F(ColorProfiles, ColorToProfileThroughAnSRGBCopyKeepsEveryLevel) {
  // A display profile with the bytes of sRGB that is not the built-in object: the table holds the
  // transform sRGB to sRGB, and every level must come back as it went in.
  auto copy = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataSRGB(), u"display sRGB"));
  ASSERT_NE(copy.Get(), SRGBProfile);
  int wrong = 0;
  for (int v = 0; v < 256; ++v) {
    // Each channel passes through all 256 levels in one loop; blue does too because 7 is odd. For
    // v = 40 the channels are 40, 215 and 24.
    const TArgbColor colour = 0xFF000000u | uint32_t(v) << 16 | uint32_t(255 - v) << 8 | uint32_t(v * 7 % 256);
    if (!(ColorToProfile(copy.Get(), colour) == Color32ToRGB24(colour))) {
      const TRgbColor got = ColorToProfile(copy.Get(), colour);
      ADD_FAILURE() << std::hex << colour << " shows as " << int(got.R) << " " << int(got.G) << " " << int(got.B);
      // Stops after eight failures, so that a broken table does not flood the output.
      if (++wrong == 8) break;
    }
  }
}

TEST_F(ColorProfiles, TableIsBuiltOnceUnderConcurrentUse) {
  auto profile = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataAdobeRGB(), u"threads"));
  // The expected colour comes from a separate copy, so the table of the shared profile is still
  // unbuilt when the threads start.
  const TRgbColor expected = [&] {
    auto copy = TRef<TColorProfile>::Adopt(CreateColorProfileFromData(ProfileDataAdobeRGB(), u"copy"));
    return ColorToProfile(copy.Get(), 0xFF336699);
  }();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      // Threads only count mismatches in an atomic, and the check itself runs after all of them
      // are joined.
      if (!(ColorToProfile(profile.Get(), 0xFF336699) == expected)) ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// --- profile readers ------------------------------------------------------------------------------

std::atomic<int> gReaderACalls{0}, gReaderBCalls{0};
// -1 means that ReaderB has not been called.
int64_t gReaderBStart = -1;

std::string Head(TStream* stream, int32_t n) {
  std::string s(static_cast<size_t>(n), '\0');
  // A short read shortens the string and a negative result empties it, so the comparison with a
  // full signature fails.
  s.resize(static_cast<size_t>(std::max(0, stream->ReadBuf(s.data(), n))));
  return s;
}

// Answers for streams that begin with "PROFILE!" (moving the stream in any case).
TColorProfile* ReaderA(TStream* stream, const std::u16string&) {
  ++gReaderACalls;
  if (Head(stream, 8) != "PROFILE!") return nullptr;
  // The empty name is deliberate input for the test that expects the file name in its place.
  return New<TColorProfile>(u"", DynBytesOf("A"));
}

TColorProfile* ReaderB(TStream* stream, const std::u16string&) {
  ++gReaderBCalls;
  // The position has to be noted before Head moves the stream.
  gReaderBStart = stream->GetPosition();
  if (Head(stream, 8) != "SECOND!!") return nullptr;
  return New<TColorProfile>(u"B", DynBytesOf("B"));
}

class ProfileReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A repeated run of the suite in the same process would otherwise register both readers again
    // and could upset the call counts.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The order counts: both readers claim the same extension, spelled in different case, and
    // ReaderA has to be asked first.
    RegisterProfileReader(ReaderA, {u".slmtest"});
    RegisterProfileReader(ReaderB, {u".SLMTEST", u".other"});
  }
  void SetUp() override {
    gReaderACalls = 0;
    gReaderBCalls = 0;
    gReaderBStart = -1;
  }
  TempDir mDir;
};

TEST_F(ProfileReaders, MissingFileCallsNoReader) {
  EXPECT_EQ(ReadColorProfileOfFile(mDir.WPath("missing.slmtest")), nullptr);
  EXPECT_EQ(gReaderACalls + gReaderBCalls, 0);
}

TEST_F(ProfileReaders, FirstMatchingReaderWinsAndAnEmptyNameTakesTheFileName) {
  test::WriteBytes(mDir / "a.SlmTest", "PROFILE!rest");
  auto profile = TRef<TColorProfile>::Adopt(ReadColorProfileOfFile(mDir.WPath("a.SlmTest")));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->Name(), mDir.WPath("a.SlmTest"));
  EXPECT_EQ(gReaderBCalls, 0);
}

TEST_F(ProfileReaders, StreamGoesBackBetweenReaders) {
  auto stream = MakeRef<TMemoryStream>();
  const std::string bytes = "xyzSECOND!!";
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Starting at 3 tells going back to the start position from going back to 0. ReaderA moves the
  // stream from 3 to 11 before it refuses, so ReaderB would find nothing left if the position were
  // not restored.
  stream->SetPosition(3);
  auto profile = TRef<TColorProfile>::Adopt(ReadColorProfile(stream.Get(), u"name.slmtest"));
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->Name(), u"B");
  EXPECT_EQ(gReaderACalls, 1);
  EXPECT_EQ(gReaderBStart, 3);
}

TEST_F(ProfileReaders, ExtensionsDecideWhoIsAsked) {
  // ReaderA would accept this content, so the null result shows that the extension alone kept it
  // from being asked.
  test::WriteBytes(mDir / "b.other", "PROFILE!");
  EXPECT_EQ(ReadColorProfileOfFile(mDir.WPath("b.other")), nullptr);  // only B is asked
  EXPECT_EQ(gReaderACalls, 0);
  EXPECT_EQ(gReaderBCalls, 1);
  test::WriteBytes(mDir / "c.txt", "PROFILE!");
  EXPECT_EQ(ReadColorProfileOfFile(mDir.WPath("c.txt")), nullptr);
  // The counters run on through the test, so the single call expected at the end comes from the
  // file without an extension.
  EXPECT_EQ(gReaderACalls, 0);
  test::WriteBytes(mDir / "noext", "PROFILE!");
  auto profile = TRef<TColorProfile>::Adopt(ReadColorProfileOfFile(mDir.WPath("noext")));
  ASSERT_TRUE(profile);  // a name without an extension is offered to every reader
  EXPECT_EQ(gReaderACalls, 1);
}

}  // namespace
}  // namespace slm
