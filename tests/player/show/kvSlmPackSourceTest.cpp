/*
 * Writes real pack files into a temporary folder, opens them with OpenPackedShow and checks the
 * locator that comes back, or the error text when there is none. WritePackFile builds the files,
 * and some tests then overwrite bytes to damage them. Items are read through the locator's
 * Accessor, which is how a show would reach its project and pictures. The last test goes further
 * and lets an opened show set up the colour state. That state is global, so the fixture resets it
 * after each test.
 */
#include "player/show/kvSlmPackSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "document/archives/kvSlmPack.h"
#include "document/archives/kvSlmUnpack.h"
#include "engine/show/kvSlmViewerColorProfile.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/CacheConvertor.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "render/targets/ColorGradeGenerator.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

struct TItem {
  std::u16string name;
  std::string bytes;
  // Handed to AddStream as it is. The tests use 0, 1 and 2, and an item packed with any of these
  // must read back as its original bytes.
  int method;
};

// A pack of the items written to path, optionally after a program's bytes.
void WritePackFile(const test::TempDir& dir, const std::string& name, const std::vector<TItem>& items,
                   const std::string& program = "") {
  {
    // The inner block drops the pack before pack.tmp is read back below; reading while the pack is
    // still alive could miss what it has yet to write.
    auto pack = MakeRef<TSlmPack>(dir.WPath("pack.tmp"), u"9.2.0");
    // Set only when program bytes will precede the pack. A pack written without it and then moved
    // behind other bytes is expected to be refused as modified, which the "moved" case further
    // down relies on.
    pack->AllowModify = !program.empty();
    for (const TItem& item : items) ASSERT_NE(pack->AddStream(test::MemoryOf(item.bytes).Get(), item.name, item.method), nullptr);
  }
  test::WriteBytes(dir / name, program + test::ReadBytes(dir / "pack.tmp"));
  std::filesystem::remove(dir / "pack.tmp");
}

class PackedShow : public ::testing::Test {
 protected:
  void SetUp() override { InstallSlideImagingServices(); }
  void TearDown() override {
    FinalizeShowLocators();
    // A show without colour management parks the factory in the state: put it back for the next test.
    const TColorTransformFactory factory =
        ColorTransformFactory != nullptr ? ColorTransformFactory : ShowColorState().SuspendedFactory;
    // The factory has to be read out first: this reset also wipes SuspendedFactory, and a parked
    // factory would be lost.
    ShowColorState() = TShowColorState{};
    ColorTransformFactory = factory;
  }
  test::TempDir dir;
};

TEST_F(PackedShow, APackAfterAProgramOpensWithItsItemsAndFileMap) {
  const std::string big = test::PatternText(300000, 3);
  // The map line starts with a semicolon and ties a quoted original path to the item name
  // item7.jpg. The last line has no equals sign and must not upset the reading of the map.
  const std::string project =
      "[Main]\nSlmVersion=9.2.0\n[FileMap]\n;\"C:\\Photos\\a b.jpg\"=\"item7.jpg\"\nno map here\n";
  WritePackFile(dir, "holiday",
                {{u"Project.slm", project, 1},
                 {u"item7.jpg", "seven", 0},
                 {u"deflated.bin", big, 1},
                 {u"scrambled.bin", big, 2},
                 {u"ffmpeg.dll", "native code", 0},
                 {u"lcms2.dll", "native code", 1}},
                 test::PatternText(5000, 9));
  std::u16string error;
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenPackedShow(dir.WPath("holiday"), error));
  ASSERT_TRUE(locator) << WideToUTF8(error);
  EXPECT_TRUE(locator->IsPacked);
  EXPECT_EQ(locator->DocumentName, u"Project.slm");
  EXPECT_EQ(locator->Version, u"9.2.0");
  EXPECT_EQ(locator->Accessor->BaseFolder(), dir.WPath() + u"/");
  struct Case {
    std::u16string name;
    std::string bytes;
    bool exists;
  };
  // item7.jpg must be found by its own name and by its mapped path, in upper or lower case. The
  // two DLLs are in the pack, yet they must look as absent as absent.jpg, which was never added.
  const Case cases[] = {
      {u"item7.jpg", "seven", true},
      {u"C:\\Photos\\a b.jpg", "seven", true},
      {u"c:\\photos\\A B.JPG", "seven", true},
      {u"deflated.bin", big, true},
      {u"SCRAMBLED.BIN", big, true},
      {u"absent.jpg", "<nil>", false},
      {u"ffmpeg.dll", "<nil>", false},
      {u"LCMS2.DLL", "<nil>", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(test::TakeStreamText(locator->Accessor->OpenStream(c.name)), c.bytes) << WideToUTF8(c.name);
    EXPECT_EQ(locator->Accessor->Source()->FileExists(c.name), c.exists) << WideToUTF8(c.name);
  }
}

TEST_F(PackedShow, EveryItemStreamReadsOnItsOwnHandle) {
  const std::string a = test::PatternText(1 << 20, 4), b = test::PatternText(1 << 20, 5);
  WritePackFile(dir, "show.slmshow", {{u"Project.slm", "[Main]\n", 0}, {u"a.bin", a, 0}, {u"b.bin", b, 2}});
  std::u16string error;
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenPackedShow(dir.WPath("show.slmshow"), error));
  ASSERT_TRUE(locator) << WideToUTF8(error);
  TStream* first = locator->Accessor->OpenStream(u"a.bin");
  TStream* second = locator->Accessor->OpenStream(u"b.bin");
  ASSERT_TRUE(first && second);
  // Small interleaved reads on two threads: a shared handle would hand one thread the other's bytes.
  auto readAll = [](TStream* stream, std::string& out) {
    // Sized from the stream itself, so a wrong GetSize shows up as a difference when the strings
    // are compared.
    out.resize(static_cast<size_t>(stream->GetSize()));
    // An item of 1048576 bytes takes 256 reads of 4096. Many short reads give the two threads
    // plenty of chances to interleave; min only matters for a size that is not a multiple of 4096.
    for (size_t at = 0; at < out.size(); at += 4096)
      stream->ReadBuf(out.data() + at, static_cast<int32_t>(std::min<size_t>(4096, out.size() - at)));
  };
  std::string gotA, gotB;
  std::thread other([&] { readAll(second, gotB); });
  readAll(first, gotA);
  // gotB is written by the other thread, so it may be compared only after the join.
  other.join();
  EXPECT_TRUE(gotA == a) << "first item";
  EXPECT_TRUE(gotB == b) << "second item";
  // OpenStream hands over a raw stream that the caller has to free.
  first->Free();
  second->Free();
}

TEST_F(PackedShow, FilesThatCannotBeOpenedSayWhy) {
  const std::string project = "[Main]\nSlmVersion=9.2.0\n";
  WritePackFile(dir, "good.slmshow", {{u"Project.slm", project, 1}, {u"picture.jpg", test::PatternText(50000, 2), 1}});
  const std::string good = test::ReadBytes(dir / "good.slmshow");
  WritePackFile(dir, "noproject.slmshow", {{u"picture.jpg", "x", 0}});
  // A pack copied after a program without having been made for it.
  test::WriteBytes(dir / "moved", "program bytes" + good);
  // The deflated index overwritten with bytes that do not inflate.
  std::string index = good;
  // Overwrites 96 bytes, from 120 to 24 before the end. The last 24 bytes stay as written, so the
  // file is still recognised as a pack and fails as damaged, not as a file without a show.
  for (size_t i = index.size() - 120; i < index.size() - 24; ++i) index[i] = static_cast<char>(0xFF);
  test::WriteBytes(dir / "badindex.slmshow", index);
  test::WriteBytes(dir / "plain", "just some bytes, no show in here");
  struct Case {
    std::string file;
    std::string error;
  };
  // A file without a pack gives no locator and an empty error, which sets it apart from a pack
  // that is there but cannot be used.
  const Case cases[] = {
      {"absent.slmshow", "Slideshow File not Found"},
      {"plain", ""},
      {"noproject.slmshow", "Executable SlideShow Open Error"},
      {"moved", "Slide-show File Modified"},
      {"badindex.slmshow", "Slide-show File Damaged"},
  };
  for (const Case& c : cases) {
    // Starts with old text so that the "plain" row proves the error is cleared and not just left
    // alone.
    std::u16string error = u"stale";
    EXPECT_EQ(OpenPackedShow(dir.WPath(c.file), error), nullptr) << c.file;
    EXPECT_EQ(WideToUTF8(error), c.error) << c.file;
  }
}

TEST_F(PackedShow, ADamagedItemGivesNoStream) {
  const std::string picture = test::PatternText(200000, 8);
  WritePackFile(dir, "show.slmshow", {{u"Project.slm", "[Main]\n", 0}, {u"picture.png", picture, 1}});
  int64_t position = 0, size = 0;
  int method = 0;
  {
    // FindItem supplies the place of the item's data in the file. The block releases the unpacker
    // before the same file is rewritten.
    auto unpack = MakeRef<TSlmUnpack>(dir.WPath("show.slmshow"));
    ASSERT_TRUE(unpack->FindItem(u"picture.png", position, method, size));
  }
  std::string bytes = test::ReadBytes(dir / "show.slmshow");
  // Spoils at most 64 bytes of the picture and stays within its size, so the index and Project.slm
  // survive. The show therefore still opens, and the damage comes to light only when the picture's
  // stream is asked for.
  for (int64_t i = position; i < position + std::min<int64_t>(size, 64); ++i) bytes[static_cast<size_t>(i)] = '\xFF';
  test::WriteBytes(dir / "show.slmshow", bytes);
  std::u16string error;
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenPackedShow(dir.WPath("show.slmshow"), error));
  ASSERT_TRUE(locator) << WideToUTF8(error);
  EXPECT_EQ(test::TakeStreamText(locator->Accessor->OpenStream(u"picture.png")), "<nil>");
}

TEST_F(PackedShow, ThePublishedProgramOfAnOpenProjectOpensTheProject) {
  test::WriteBytes(dir / "holiday.slm", "[Main]\nSlmVersion=9.1.0\n");
  test::WriteBytes(dir / "holiday", "no pack appended yet");
  // Pairs the program's path with the project it was made from. Opening that program must then
  // lead to the project on disk, with the version 9.1.0 read from there, although the program file
  // holds no pack.
  ShowColorState().ExeNameSource = dir.WPath("holiday");
  ShowColorState().ExeNameTarget = dir.WPath("holiday.slm");
  std::u16string error;
  TRef<TSlmShowLocator> locator = TRef<TSlmShowLocator>::Adopt(OpenPackedShow(dir.WPath("holiday"), error));
  ASSERT_TRUE(locator) << WideToUTF8(error);
  EXPECT_FALSE(locator->IsPacked);
  EXPECT_EQ(locator->DocumentName, dir.WPath("holiday.slm"));
  EXPECT_EQ(locator->Version, u"9.1.0");
}

// --- the prepared colour lattice ----------------------------------------------------------------------

TRef<TSysBitmap> IdentityLattice() {
  // 32 x 1024 pixels are 32768 entries, or 32 cubed. At three bytes a pixel one row has 96 bytes
  // of colour, the length compared at the end of the next test.
  TRef<TSysBitmap> lattice = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
  FillIdentityLookup(lattice.Get());
  return lattice;
}

TEST_F(PackedShow, APackedShowConvertsColoursWithThePreparedLattice) {
  EnsureColorProfiles();
  SetDisplayColorProfile(nullptr, false);
  // What the publisher stores: the sRGB lattice converted into the show's profile by the colour
  // library, minus the identity.
  TRef<TSysBitmap> converted = IdentityLattice();
  {
    TRef<TColorTransform> icc = TRef<TColorTransform>::Adopt(ICCColorTransformFactory(SRGBProfile, VozadIREProfile));
    ASSERT_TRUE(icc);
    icc->Transform(converted.Get());
  }
  TRef<TSysBitmap> difference = TRef<TSysBitmap>::Adopt(CreateSysBitmap(32, 1024, FormatR8G8B8));
  difference->CopyFrom(converted.Get());
  SubtractIdentityLut(difference.Get());
  auto stored = MakeRef<TDirectBitmap>(32, 1024, FormatR8G8B8);
  stored->CopyFrom(difference.Get());
  TRef<TMemoryStream> item = TRef<TMemoryStream>::Adopt(TCacheConvertor::WriteContainer(stored.Get(), u"lattice"));
  std::string itemBytes(static_cast<size_t>(item->GetSize()), '\0');
  // Back to the start before reading, since the stream may stand at its end after the container
  // was written.
  item->SetPosition(0);
  item->ReadBuf(itemBytes.data(), static_cast<int32_t>(itemBytes.size()));
  WritePackFile(dir, "show.slmshow",
                {{u"Project.slm", "[Main]\nColorManagement=*\n", 1}, {ViewerColorItemName(SRGBProfile->Name()), itemBytes, 1}});

  std::u16string error;
  PushLocator(OpenPackedShow(dir.WPath("show.slmshow"), error));
  ASSERT_TRUE(PopLocator()) << WideToUTF8(error);
  EXPECT_EQ(DisplayColorProfile(), VozadIREProfile);
  // The show turns colour management off and still converts: the viewer's own factory, checked
  // next, takes the place of the colour library.
  EXPECT_FALSE(ShowColorState().ColorManaged);
  EXPECT_EQ(ColorTransformFactory, CreateViewerColorTransform);

  TRef<TColorTransform> transform = TRef<TColorTransform>::Adopt(CreateColorTransform(SRGBProfile, VozadIREProfile));
  ASSERT_TRUE(transform);
  TRef<TSysBitmap> lattice = IdentityLattice();
  transform->Transform(lattice.Get());
  // Adding the stored difference back to the identity must give the library's result to the byte.
  // Comparing 96 bytes leaves out any padding at the end of a row, and ASSERT stops at the first
  // bad row.
  for (int32_t y = 0; y < 1024; ++y)
    ASSERT_EQ(std::memcmp(lattice->ScanLine(y), converted->ScanLine(y), 96), 0) << "row " << y;
  // No prepared lattice for another source profile: pictures stay as they are.
  EXPECT_EQ(CreateColorTransform(AdobeRGBProfile, VozadIREProfile), nullptr);
  // Opening the show changed the display profile, and TearDown does not set it back itself.
  SetDisplayColorProfile(nullptr, false);
}

}  // namespace
}  // namespace slm
