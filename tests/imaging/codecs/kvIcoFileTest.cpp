/*
 * Icon files and the icon groups inside Windows programs are read here and checked in two ways:
 * against what ImageMagick, icotool and wrestool make of the same pictures, and against damaged
 * files built byte by byte. The fixture makes the pictures and icon files in a temporary directory
 * before a test body runs, and Link turns them into small PE programs. Tests without the fixture
 * start from IcoDirectory, PngClaiming or ProgramWithSection, patch fields with Put16 and Put32,
 * and hand the bytes over as a memory stream.
 */
#include "imaging/codecs/kvIcoFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/StreamTestSupport.h"

using namespace slm;
using namespace slm::test;

namespace {

struct TIcoListing {
  int Width, Height, Bits;
};

// The entries as `icotool -l` lists them.
std::vector<TIcoListing> IcotoolList(const std::string& path) {
  // A key that is absent from a line reads as -1, so a change in the tool's output shows up as a
  // mismatch rather than as a missing entry.
  std::vector<TIcoListing> entries;
  std::istringstream lines(RunOutput({"icotool", "-l", path}));
  for (std::string line; std::getline(lines, line);) {
    auto value = [&](const std::string& key) {
      const size_t at = line.find("--" + key + "=");
      // The 3 skips the two dashes and the equals sign around the key. stoi stops at the first
      // character that is no digit, so the rest of the line does no harm.
      return at == std::string::npos ? -1 : std::stoi(line.substr(at + key.size() + 3));
    };
    entries.push_back({value("width"), value("height"), value("bit-depth")});
  }
  return entries;
}

// Our reading of the same entries, a width byte of 0 standing for 256 as the tool writes it.
std::vector<TIcoListing> OurList(TIcoFile* icon) {
  std::vector<TIcoListing> entries;
  for (int32_t i = 0; i < icon->Count(); ++i) {
    const TIcoEntry& e = icon->Entry(i);
    entries.push_back({e.Width ? e.Width : 256, e.Height ? e.Height : 256, e.BitsPerPixel});
  }
  return entries;
}

// Two lists are compared as text such as "16x16@32 32x32@32 ", which covers count, order and
// values at once and prints readably when a test fails.
std::string DescribeIcons(const std::vector<TIcoListing>& entries) {
  std::string text;
  for (const auto& e : entries)
    text += std::to_string(e.Width) + "x" + std::to_string(e.Height) + "@" + std::to_string(e.Bits) + " ";
  return text;
}

TRef<TIcoFile> OpenIco(const std::string& path) {
  return TRef<TIcoFile>::Adopt(LoadIconFile(UTF8ToWide(path)));
}

// Writes little-endian, low byte first: 0x8664 is stored as 64 86. The string must already reach
// past at + 1, since indexing does not make it grow.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xFF);
}

// An icon directory of the given entries (width, height, bits) with no image data.
std::string IcoDirectory(const std::vector<TIcoListing>& entries) {
  // The header takes 6 bytes and an entry 16, so entry i starts at 6 + 16 * i and a directory of
  // one entry is 22 bytes long. The tests use that 22 as the offset of the image data they append.
  std::string s(6 + 16 * entries.size(), '\0');
  Put16(s, 2, 1);
  Put16(s, 4, uint16_t(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    // The size fields are single bytes, so 256 is stored as 0. The data size (entry offset 8) and
    // data offset (entry offset 12) stay 0 until a test patches them, at 14 and 18 for the first
    // entry.
    s[6 + 16 * i] = char(entries[i].Width & 0xFF);
    s[7 + 16 * i] = char(entries[i].Height & 0xFF);
    Put16(s, 12 + 16 * i, uint16_t(entries[i].Bits));
  }
  return s;
}

// Icon files made by ImageMagick and icotool from the same pictures, and PE32 and PE32+ programs
// linked from them with the cross binutils.
class IconFiles : public ::testing::Test {
 protected:
  // Runs anew for every test of the fixture. A failed ASSERT here keeps the test body from running
  // on files that were not made.
  void SetUp() override {
    SLM_REQUIRE(HaveTools({"convert", "icotool", "wrestool"}), "ImageMagick or icoutils missing");
    const std::string sources[][2] = {{"16", "gradient:red-yellow"}, {"32", "gradient:green-white"},
                                      {"48", "gradient:blue-black"}, {"256", "gradient:navy-orange"}};
    for (const auto& s : sources)
      ASSERT_EQ(RunShell("convert -size " + s[0] + "x" + s[0] + " " + s[1] + " PNG32:" + dir / ("p" + s[0] + ".png")), 0);
    // The order of the pictures fixes the entry indices that the tests expect: 16, 32 and 48
    // pixels become entries 0, 1 and 2.
    ASSERT_EQ(RunShell("convert " + dir / "p16.png " + dir / "p32.png " + dir / "p48.png " + dir / "magick.ico"), 0);
    // The -r option stores the 256-pixel picture as a raw PNG, while the other three become
    // bitmaps. It is entry 3, the one the tests about reduction rely on.
    ASSERT_EQ(RunShell("icotool -c -o " + dir / "tool.ico " + dir / "p16.png " + dir / "p32.png " + dir / "p48.png -r " +
                       dir / "p256.png"),
              0);
  }

  // A program of the given word size whose resources are the script's lines; its path.
  std::string Link(const std::string& prefix, const std::string& script) {
    // The prefix names both the tool chain and the output files, so a second call with the same
    // prefix in one test overwrites the first program.
    const std::string base = dir / prefix;
    // The entry point is defined with and without a leading underscore, so that "-e start" finds a
    // symbol whichever way the target spells its names.
    WriteBytes(base + ".S", ".globl start\n.globl _start\nstart:\n_start:\n ret\n");
    WriteBytes(base + ".rc", script);
    const std::string exe = base + ".exe";
    // The cd lets the script name its icon files without a path. Passing the script through cat
    // spares windres a C preprocessor, and the && chain stops at the first tool that fails.
    const bool ok = RunShell("cd " + dir.Path() + " && " + prefix + "-as " + base + ".S -o " + base + "-s.o && " + prefix +
                             "-windres --preprocessor=cat " + base + ".rc -o " + base + "-r.o && " + prefix +
                             "-ld -e start -o " + exe + " " + base + "-s.o " + base + "-r.o") == 0;
    // An empty path reports a failed build, so callers must check for it before they use the
    // result.
    return ok ? exe : std::string();
  }

  // Pictures, icon files and linked programs share this directory, and fixed names such as a.ico
  // are how a resource script finds its icons.
  TempDir dir;
};

TEST_F(IconFiles, DirectoriesReadAsIcotoolListsThem) {
  for (const char* name : {"magick.ico", "tool.ico"}) {
    auto icon = OpenIco(dir / name);
    ASSERT_TRUE(icon) << name;
    EXPECT_EQ(DescribeIcons(OurList(icon.Get())), DescribeIcons(IcotoolList(dir / name))) << name;
  }
}

TEST_F(IconFiles, PickTheEntryThatSuitsTheSize) {
  // PickIndex knows only the size asked for. The reduce flag matters to PickImage alone, which may
  // then give a smaller picture made from the same entry.
  struct Case {
    const char* file;
    int32_t ask;
    bool reduce;
    int32_t index, side;  // the entry picked and the side of the picture given
  };
  // With reduce set, the side is halved as long as it is at least twice the size asked for. For 32
  // that runs 256, 128, 64, 32 and stops, as 32 < 64. Without it the picture keeps the full side
  // of its entry, as in the row that asks for 64 and gets 256.
  const Case cases[] = {
      {"magick.ico", 24, false, 1, 32},  // the smallest entry that is large enough
      {"magick.ico", 64, false, 2, 48},  // none large enough: the largest small one
      {"magick.ico", 16, false, 0, 16},
      {"tool.ico", 64, false, 3, 256},   // the PNG entry is the only large one
      {"tool.ico", 32, true, 3, 32},     // more bits per pixel replace a large candidate
      {"tool.ico", 100, true, 3, 128},   // one level down: 256 >= 200, 128 < 200
      {"tool.ico", 300, false, 3, 256},  // a width byte of 0 counts as 255
  };
  for (const Case& c : cases) {
    auto icon = OpenIco(dir / c.file);
    ASSERT_TRUE(icon) << c.file;
    EXPECT_EQ(icon->PickIndex(c.ask, c.ask), c.index) << c.file << " asked " << c.ask;
    auto picture = TRef<TImage>::Adopt(icon->PickImage(c.ask, c.ask, c.reduce));
    ASSERT_TRUE(picture) << c.file << " asked " << c.ask;
    EXPECT_EQ(picture->Width(), c.side) << c.file << " asked " << c.ask;
    EXPECT_EQ(picture->Height(), c.side) << c.file << " asked " << c.ask;
  }
}

TEST_F(IconFiles, ReducedPngEntryGoesThreeLevelsDownAndKeepsItsSource) {
  auto icon = OpenIco(dir / "tool.ico");
  ASSERT_TRUE(icon);
  // A 32-pixel entry exists: ask a file with the large PNG only.
  ASSERT_EQ(RunShell("icotool -c -o " + dir / "big.ico -r " + dir / "p256.png"), 0);
  auto big = OpenIco(dir / "big.ico");
  ASSERT_TRUE(big);
  // With the PNG as the only entry, the picture of 32 can come from nowhere but a reduction of 256
  // by three halvings.
  auto picture = TRef<TImage>::Adopt(big->PickImage(32, 32, true));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 32);
  EXPECT_EQ(picture->Height(), 32);
  // The full-size image travels along as the single tag of the reduced one, which keeps it within
  // reach for as long as the reduced picture holds its tags.
  ASSERT_EQ(picture->GetTags()->Count(), 1);
  auto* source = dynamic_cast<TImage*>(picture->GetTags()->GetItem(0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->Width(), 256);
  // The reduced picture shows the source store's own level 3 bitmap (256 >> 3 = 32) and not one
  // made separately, which is why the source has to stay with it.
  EXPECT_EQ(picture->GetBitmap(), source->Store()->GetMipLevel(3, nullptr, nullptr));
}

TEST_F(IconFiles, DibEntryPixelsEqualImageMagicksDecode) {
  auto icon = OpenIco(dir / "tool.ico");
  ASSERT_TRUE(icon);
  auto picture = TRef<TImage>::Adopt(icon->GetImage(2));  // 48 pixels, 24 bits
  ASSERT_TRUE(picture);
  TDirectBitmap* bitmap = GetImageDirectBitmap(picture.Get());  // the store's
  ASSERT_NE(bitmap, nullptr);
  const std::string reference = RunOutput({"convert", dir / "p48.png", "-depth", "8", "rgb:-"});
  // Raw RGB output has no header and no row padding, so the length must be exactly 48 * 48 * 3 =
  // 6912 bytes. Checking it first keeps the indexing below within the string.
  ASSERT_EQ(reference.size(), 48u * 48 * 3);
  // Collects the largest difference of any channel, so that a wrong decode gives one failure with
  // its size instead of thousands.
  int worst = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const uint8_t* p = bitmap->RowBytes(y) + 4 * x;  // B, G, R, A
      const uint8_t* r = reinterpret_cast<const uint8_t*>(reference.data()) + 3 * (y * 48 + x);
      // The index 2 - c turns B, G, R into the reference's order: c = 0 compares p[2], the red
      // byte, with r[0].
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(p[2 - c]) - int(r[c])));
      // A 24-bit entry stores no alpha of its own, so its pixels must come out opaque here.
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
  EXPECT_EQ(worst, 0);
}

TEST(IcoFile, EqualSizesPickTheEntryWithMoreBitsPerPixel) {
  // Picking needs the directory alone, so the entries may go without image data.
  auto stream = MemoryOf(IcoDirectory({{32, 32, 4}, {32, 32, 32}, {32, 32, 8}, {16, 16, 32}}));
  auto icon = MakeRef<TIcoFile>(stream.Get(), u"x.ico", false);
  // The three sizes cover an exact match, a request larger than all entries and one between 16 and
  // 32. Entry 1 wins each time: it has the most bits of the three 32-pixel entries, and the
  // equally deep 16-pixel one loses on size.
  EXPECT_EQ(icon->PickIndex(32, 32), 1);
  EXPECT_EQ(icon->PickIndex(64, 64), 1);
  EXPECT_EQ(icon->PickIndex(20, 20), 1);
}

TEST(IcoFile, BadDirectoriesHaveNoEntriesOrRaise) {
  // Two outcomes are kept apart. A complete header that does not describe an icon gives an object
  // with no entries, while a file that ends before its directory does raises a read error from the
  // constructor.
  struct Case {
    const char* name;
    std::string bytes;
    bool raises;
  };
  std::string reserved = IcoDirectory({{16, 16, 32}});
  reserved[0] = 1;
  std::string type3 = IcoDirectory({{16, 16, 32}});
  Put16(type3, 2, 3);
  std::string huge = IcoDirectory({{16, 16, 32}});
  // A count of 65535 would need 6 + 65535 * 16 = 1048566 bytes, and the file has 22.
  Put16(huge, 4, 65535);  // far more entries than the file holds
  const Case cases[] = {
      {"reserved not 0", reserved, false},
      {"type 3", type3, false},
      {"no entries", IcoDirectory({}), false},
      {"count beyond the file", huge, true},
      {"cut inside an entry", IcoDirectory({{16, 16, 32}}).substr(0, 12), true},
      {"cut inside the header", std::string("\0\0\1", 3), true},
  };
  for (const Case& c : cases) {
    auto stream = MemoryOf(c.bytes);
    if (c.raises) {
      EXPECT_THROW(New<TIcoFile>(stream.Get(), u"x.ico", false), EStreamReadError) << c.name;
    } else {
      auto icon = MakeRef<TIcoFile>(stream.Get(), u"x.ico", false);
      EXPECT_EQ(icon->Count(), 0) << c.name;
      // Picking from an empty directory must give null, not reach for an entry 0 that does not
      // exist.
      EXPECT_EQ(icon->PickImage(32, 32, true), nullptr) << c.name;
    }
  }
}

TEST(IcoFile, EntriesOutsideTheFileGiveNoPicture) {
  struct Case {
    const char* name;
    uint32_t size, offset;
  };
  // The file is 22 + 64 = 86 bytes long. In the wrapping case 0xFFFFFFF0 + 0x20 comes to 0x10 in
  // 32 bits, which looks like an end inside the file, so the range check must not add the two in
  // 32 bits.
  const Case cases[] = {
      {"offset past the end", 40, 4000},
      {"size past the end", 4000, 22},
      {"size and offset wrap", 0xFFFFFFF0u, 0x20},
      {"empty", 0, 22},
      {"too large to be an icon", kMaxIconImageSize + 1, 22},
  };
  for (const Case& c : cases) {
    std::string bytes = IcoDirectory({{16, 16, 32}}) + std::string(64, '\x28');
    Put32(bytes, 14, c.size);
    Put32(bytes, 18, c.offset);
    auto stream = MemoryOf(bytes);
    auto icon = MakeRef<TIcoFile>(stream.Get(), u"x.ico", false);
    // The entry still counts, because the directory itself is sound. Its data range is judged only
    // when the picture is asked for.
    ASSERT_EQ(icon->Count(), 1) << c.name;
    EXPECT_EQ(icon->GetImage(0), nullptr) << c.name;
    // Index 1 is one past the last entry and must give null as well.
    EXPECT_EQ(icon->GetImage(1), nullptr) << c.name;
  }
}

// A PNG file of the given size: transparent, or cut after its first row when that would be large.
std::string PngClaiming(uint32_t width, uint32_t height) {
  // A PNG chunk is the data length, the type, the data and a checksum, with the numbers
  // big-endian. The checksum covers type and data but not the length, hence the separate body
  // string.
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string c;
    for (int i = 0; i < 4; ++i) c += char(uint32_t(data.size()) >> (24 - 8 * i));
    const std::string body = type + data;
    const uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    c += body;
    for (int i = 0; i < 4; ++i) c += char(crc >> (24 - 8 * i));
    return c;
  };
  std::string ihdr(13, '\0');
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = char(width >> (24 - 8 * i));
    ihdr[4 + i] = char(height >> (24 - 8 * i));
  }
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // RGBA
  // The product is taken in 64 bits so that huge sizes cannot wrap. 2000 x 2000 = 4000000 is
  // within 1 << 22 = 4194304 and gets all its rows, while 30000 x 30000 gets one.
  const size_t rows = uint64_t(width) * height <= (1u << 22) ? height : 1;
  // A row is one filter byte plus 4 bytes per pixel, with the width capped at 4096 to keep the
  // buffer small. For 2000 x 2000 that is 8001 * 2000 = 16002000 zero bytes, which pack very
  // tightly.
  std::string row((1 + 4 * size_t(std::min<uint32_t>(width, 4096))) * rows, '\0');
  uLongf packedSize = compressBound(uLong(row.size()));
  std::string packed(packedSize, '\0');
  // compress takes the buffer's capacity in packedSize and leaves the real length there, so the
  // string must be cut to it afterwards.
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.data()), uLong(row.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", packed) + chunk("IEND", "");
}

TEST(IcoFile, EntriesClaimingHugePicturesAreRefusedBeforeDecoding) {
  // A 40-byte bitmap header with one plane and 32 bits per pixel, then 64 bytes of pixels. Width
  // goes to offset 4 and height to offset 8.
  std::string dib(40 + 64, '\0');
  Put32(dib, 0, 40);
  Put16(dib, 12, 1);
  Put16(dib, 14, 32);
  struct Case {
    const char* name;
    std::string image;
  };
  std::string wide = dib, tall = dib, fine = dib;
  Put32(wide, 4, 100000);
  // The height in an icon's bitmap counts the colour rows and the mask rows together, so 2 stands
  // for a picture one row high.
  Put32(wide, 8, 2);
  Put32(tall, 4, 1);
  Put32(tall, 8, 0x7FFFFFF0u);
  const Case cases[] = {
      {"PNG of 30000 x 30000", PngClaiming(30000, 30000)},
      {"PNG of 2000 x 16", PngClaiming(2000, 16)},
      {"complete PNG of 2000 x 2000 (16 MB from 16 KB)", PngClaiming(2000, 2000)},
      {"DIB 100000 wide", wide},
      {"DIB of a huge height", tall},
  };
  for (const Case& c : cases) {
    // Size and offset describe the appended image exactly, so the entry passes the range check and
    // a refusal can come only from the dimensions the image claims.
    std::string bytes = IcoDirectory({{0, 0, 32}}) + c.image;
    Put32(bytes, 14, uint32_t(c.image.size()));
    Put32(bytes, 18, 22);
    auto stream = MemoryOf(bytes);
    auto icon = MakeRef<TIcoFile>(stream.Get(), u"x.ico", false);
    EXPECT_EQ(icon->GetImage(0), nullptr) << c.name;
  }
  // A PNG entry of a sane size still opens from its header alone.
  std::string bytes = IcoDirectory({{0, 0, 32}}) + PngClaiming(256, 256);
  Put32(bytes, 14, uint32_t(PngClaiming(256, 256).size()));
  Put32(bytes, 18, 22);
  auto stream = MemoryOf(bytes);
  auto icon = MakeRef<TIcoFile>(stream.Get(), u"x.ico", false);
  // Guards against a limit set too low: 256 pixels, the largest side a directory entry can state,
  // must still be accepted.
  auto picture = TRef<TImage>::Adopt(icon->GetImage(0));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), 256);
}

TEST_F(IconFiles, ProgramGroupIconsRebuildAsWrestoolExtractsThem) {
  SLM_REQUIRE(HaveTools({"x86_64-w64-mingw32-ld", "i686-w64-mingw32-ld"}), "binutils-mingw-w64 missing");
  WriteBytes(dir / "a.ico", ReadBytes(dir / "tool.ico"));
  WriteBytes(dir / "b.ico", ReadBytes(dir / "magick.ico"));
  // The first icon has four pictures and the second three, so the entry count alone tells which
  // group was loaded.
  const std::string script = "MAINICON ICON \"a.ico\"\n101 ICON \"b.ico\"\n";
  struct Case {
    const char* location;  // after the program's path
    const char* wrestoolName;
  };
  // A plain number is a position among the groups, and one after a minus sign is the resource's
  // own number or name. Named resources sort before numbered ones, so MAINICON is 0 and 101 is 1.
  // A suffix that cannot be read falls back to the first group.
  const Case cases[] = {{"", "MAINICON"}, {",0", "MAINICON"}, {",1", "101"}, {",-101", "101"},
                        {",-MAINICON", "MAINICON"}, {",x", "MAINICON"}, {",-", "MAINICON"}};
  for (const char* prefix : {"x86_64-w64-mingw32", "i686-w64-mingw32"}) {
    const std::string exe = Link(prefix, script);
    ASSERT_FALSE(exe.empty()) << prefix;
    for (const Case& c : cases) {
      const std::string row = std::string(prefix) + " '" + c.location + "'";
      auto icon = TRef<TIcoFile>::Adopt(LoadIconFile(UTF8ToWide(exe + c.location)));
      ASSERT_TRUE(icon) << row;
      ASSERT_GT(icon->Count(), 0) << row;
      // Our rebuilt file, written out, against the tool's extraction.
      auto copy = MakeRef<TMemoryStream>();
      auto program = TRef<TStream>::Adopt(OpenReadStream(UTF8ToWide(exe)));
      auto list = MakeRef<TPEResourceList>();
      ASSERT_TRUE(list->Load(program.Get())) << row;
      // Resource type 14 is an icon group, a directory that refers to its pictures by number. The
      // pictures themselves are resources of type 3.
      TPEResourceItem* group = list->FindItem(u"14", UTF8ToWide(c.wrestoolName));
      ASSERT_NE(group, nullptr) << row;
      ASSERT_TRUE(BuildIconFromGroup(program.Get(), copy.Get(), group)) << row;
      ASSERT_TRUE(SaveStreamToFile(copy.Get(), UTF8ToWide(dir / "ours.ico"))) << row;
      ASSERT_EQ(RunShell(std::string("wrestool -x --type=14 --name=") + c.wrestoolName + " -o " + dir / "theirs.ico " +
                         exe),
                0)
          << row;
      // Two routes are held against the tool's file: the group rebuilt step by step from the
      // resource list, and the icon that LoadIconFile returns for the location.
      EXPECT_EQ(DescribeIcons(IcotoolList(dir / "ours.ico")), DescribeIcons(IcotoolList(dir / "theirs.ico"))) << row;
      EXPECT_EQ(DescribeIcons(OurList(icon.Get())), DescribeIcons(IcotoolList(dir / "theirs.ico"))) << row;
    }
    // The program's headers as the file command reads them.
    auto program = TRef<TStream>::Adopt(OpenReadStream(UTF8ToWide(exe)));
    auto list = MakeRef<TPEResourceList>();
    ASSERT_TRUE(list->Load(program.Get()));
    EXPECT_EQ(list->FileHeader().Machine, std::string(prefix).starts_with("x86_64") ? 0x8664 : 0x14c) << prefix;
    EXPECT_EQ(list->Count(), 9) << prefix;  // 7 icons and 2 groups
    // A well-formed position or number that matches no group gives null, unlike the unreadable
    // suffixes above, which fall back to the first icon.
    EXPECT_EQ(LoadIconFile(UTF8ToWide(exe + ",2")), nullptr) << prefix;
    EXPECT_EQ(LoadIconFile(UTF8ToWide(exe + ",-102")), nullptr) << prefix;
  }
}

TEST_F(IconFiles, GroupWithAMissingMemberGivesNoIcon) {
  SLM_REQUIRE(HaveTools({"x86_64-w64-mingw32-ld"}), "binutils-mingw-w64 missing");
  WriteBytes(dir / "a.ico", ReadBytes(dir / "magick.ico"));
  const std::string exe = Link("x86_64-w64-mingw32", "MAINICON ICON \"a.ico\"\n");
  ASSERT_FALSE(exe.empty());
  std::string bytes = ReadBytes(exe);
  auto stream = MemoryOf(bytes);
  auto list = MakeRef<TPEResourceList>();
  ASSERT_TRUE(list->Load(stream.Get()));
  TPEResourceItem* group = list->FindItem(u"14", u"MAINICON");
  ASSERT_NE(group, nullptr);
  // The group has a 6-byte header and 14-byte entries with the picture's number at offset 12, so
  // this is byte 6 + 28 + 12 = 46 of the group. No icon in the program has the number 999.
  Put16(bytes, size_t(group->Position) + 6 + 14 * 2 + 12, 999);  // the third member's number
  WriteBytes(dir / "broken.exe", bytes);
  EXPECT_EQ(LoadIconFile(UTF8ToWide(dir / "broken.exe")), nullptr);
  // A member whose data would lie past the end of the program is refused, not copied short.
  stream = MemoryOf(ReadBytes(exe));
  ASSERT_TRUE(list->Load(stream.Get()));
  // Looked up again because the list has been loaded a second time, and the earlier item belongs
  // to the first reading.
  group = list->FindItem(u"14", u"MAINICON");
  TPEResourceItem* member = list->FindItem(u"3", u"2");
  ASSERT_TRUE(group && member);
  // The positions put the member's last byte one past the end, its start beyond the end, and its
  // start before the file.
  for (int64_t position : {stream->GetSize() - member->Size + 1, stream->GetSize() + 1, int64_t(-1)}) {
    member->Position = position;
    auto target = MakeRef<TMemoryStream>();
    EXPECT_FALSE(BuildIconFromGroup(stream.Get(), target.Get(), group)) << position;
    // The damaged member is not the first of the group, so an empty target shows that a failure
    // leaves no half-written icon behind.
    EXPECT_EQ(target->GetSize(), 0) << position;
  }
}

// A PE32+ header with one section named as given whose raw data is the tail of the file.
std::string ProgramWithSection(const char* sectionName, const std::string& sectionData) {
  // The headers fill exactly 0x200 bytes, which makes the appended data start at the raw offset
  // stored in the section header.
  std::string s(0x200, '\0');
  // 23117 is 0x5A4D, the letters MZ in little-endian order. Offset 60 then points to the PE header
  // at 0x80, where 17744 = 0x4550 spells PE.
  Put16(s, 0, 23117);
  Put32(s, 60, 0x80);
  Put16(s, 0x80, 17744);
  Put16(s, 0x84, 0x8664);
  Put16(s, 0x86, 1);      // one section
  Put16(s, 0x94, 240);    // optional header size
  Put16(s, 0x98, 523);    // PE32+
  // The section table follows the optional header: 0x98 + 240 = 0x188. One section header of 40
  // bytes ends at 0x1B0, still inside the 0x200 bytes.
  const size_t section = 0x98 + 240;
  // The name field has 8 bytes and needs no terminator, so ".rsrc$01" fills it completely and a
  // longer name would be cut.
  std::memcpy(&s[section], sectionName, std::min<size_t>(8, std::strlen(sectionName)));
  Put32(s, section + 12, 0x1000);  // virtual address
  Put32(s, section + 16, uint32_t(sectionData.size()));
  Put32(s, section + 20, 0x200);  // raw data
  return s + sectionData;
}

TEST(PEResourceList, DamagedProgramsListNothing) {
  std::string noPE = ProgramWithSection(".rsrc", std::string(16, '\0'));
  noPE[0x80] = 'X';
  std::string peAtEnd(64, '\0');
  Put16(peAtEnd, 0, 23117);
  // The 64 bytes end right after this field, so the header offset is readable but points far
  // outside the file.
  Put32(peAtEnd, 60, 0xFFFFFFF0u);
  std::string sections = ProgramWithSection(".rsrc", std::string(16, '\0'));
  Put16(sections, 0x86, 65535);  // more section headers than the file holds
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cut at 0xA0 leaves 8 of the 240 bytes of the optional header. The excessive section count
  // must fail even though the first section is the right one.
  const Case cases[] = {
      {"empty", ""},
      {"MZ only", "MZ"},
      {"no PE header", noPE},
      {"PE header past the end", peAtEnd},
      {"no resource section", ProgramWithSection(".text", std::string(16, '\0'))},
      {"section count beyond the file", sections},
      {"cut inside the optional header", ProgramWithSection(".rsrc", "").substr(0, 0xA0)},
  };
  for (const Case& c : cases) {
    auto stream = MemoryOf(c.bytes);
    auto list = MakeRef<TPEResourceList>();
    // Load reports damage by returning false. An exception escaping from it would fail the test
    // too.
    EXPECT_FALSE(list->Load(stream.Get())) << c.name;
    EXPECT_EQ(list->Count(), 0) << c.name;
  }
}

TEST(PEResourceList, LoopingAndVastTreesStopAtThreeLevels) {
  // Root directory with entries that all point back at the root as a subdirectory.
  auto tree = [](uint16_t entries) {
    std::string d(16 + 8 * size_t(entries), '\0');
    Put16(d, 14, entries);
    for (uint16_t i = 0; i < entries; ++i) {
      Put32(d, 16 + 8 * size_t(i), i);
      // The high bit marks a subdirectory and the remaining bits are its offset from the start of
      // the section. Offset 0 is the root itself, so the tree never ends.
      Put32(d, 20 + 8 * size_t(i), 0x80000000u);
    }
    return d;
  };
  // One entry tests the endless loop and 65535 the sheer number: following all of them through
  // three levels would mean about 2.8 * 10^14 visits. Load still returns true, as the resource
  // section exists and merely lists nothing.
  for (uint16_t entries : {uint16_t(1), uint16_t(65535)}) {
    auto stream = MemoryOf(ProgramWithSection(".rsrc$01", tree(entries)));
    auto list = MakeRef<TPEResourceList>();
    EXPECT_TRUE(list->Load(stream.Get())) << entries;
    EXPECT_EQ(list->Count(), 0) << entries;
  }
  // A level-3 entry that is a subdirectory is no data entry either; a data entry at level 3 is.
  std::string d(16 + 8 + 16 + 8 + 16 + 8 + 16, '\0');
  // Three directories with one entry each lie at 0, 24 and 48, for type 3, name 7 and language
  // 1033. The last entry lacks the high bit and so leads to the data entry at 72.
  Put16(d, 14, 1);
  Put32(d, 16, 3);
  Put32(d, 20, 0x80000000u | 24);
  Put16(d, 24 + 14, 1);
  Put32(d, 40, 7);
  Put32(d, 44, 0x80000000u | 48);
  Put16(d, 48 + 14, 1);
  Put32(d, 64, 1033);
  Put32(d, 68, 72);
  Put32(d, 72, 0x1000 + 8);  // address
  Put32(d, 76, 4);           // size
  auto stream = MemoryOf(ProgramWithSection(".rsrc", d));
  auto list = MakeRef<TPEResourceList>();
  ASSERT_TRUE(list->Load(stream.Get()));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_TRUE(list->GetItem(0)->TypeText == u"3" && list->GetItem(0)->NameText == u"7" &&
              list->GetItem(0)->LanguageText == u"1033");
  // The address becomes a file position by way of the section: 0x1008 - 0x1000 + 0x200 = 0x208.
  EXPECT_EQ(list->GetItem(0)->Position, 0x200 + 8);
}

TEST(IconLocation, ImageresNumbersMapToTheOlderLibrary) {
  struct Case {
    int32_t number, result;
  };
  // Several numbers may share one result, as 32, 36 and 75 all give 9. Numbers without a
  // counterpart, among them 0, 1 and negative ones, give 5.
  const Case cases[] = {{2, 1},   {15, 1},  {23, 116}, {28, 6},  {29, 6},   {30, 12}, {37, 12}, {31, 11},
                        {32, 9},  {36, 9},  {75, 9},   {33, 10}, {34, 13},  {35, 8},  {143, 172}, {174, 4},
                        {0, 5},   {1, 5},   {-2, 5},   {98, 5}};
  for (const Case& c : cases) EXPECT_EQ(MapImageresIconId(c.number), c.result) << c.number;
  // Letter case does not matter, but the whole extension must match, so ".icon" is refused
  // although it begins like ".ico".
  EXPECT_TRUE(IsIconFileName(u".ICO") && IsIconFileName(u".cur") && !IsIconFileName(u".icon"));
}

TEST_F(IconFiles, MissingImageresIsServedFromShell32WithMappedNumbers) {
  SLM_REQUIRE(HaveTools({"x86_64-w64-mingw32-ld"}), "binutils-mingw-w64 missing");
  WriteBytes(dir / "a.ico", ReadBytes(dir / "tool.ico"));
  WriteBytes(dir / "b.ico", ReadBytes(dir / "magick.ico"));
  const std::string exe = Link("x86_64-w64-mingw32", "1 ICON \"a.ico\"\n5 ICON \"b.ico\"\n");
  ASSERT_FALSE(exe.empty());
  // The linked program plays the part of shell32.dll. No imageres.dll is put beside it, which
  // forces the fallback.
  ASSERT_EQ(RunShell("mkdir -p " + dir / "win/system32 && cp " + exe + " " + dir / "win/system32/shell32.dll"), 0);
  ScopedEnv root("SYSTEMROOT", dir / "win");
  // Drops a library that an earlier load may have kept, so that the one under the new SYSTEMROOT
  // is opened. The call at the end does the same for later tests.
  ReleaseSystemIconLibrary();
  struct Case {
    const char16_t* location;
    int32_t entries;  // 4 for a.ico (numbered 1), 3 for b.ico (numbered 5)
  };
  // -2 and -15 map to 1, the icon with four entries, and -98 maps to 5, the one with three. The
  // last row shows that letter case matters in neither the variable nor the file name.
  const Case cases[] = {{u"%SystemRoot%\\system32\\imageres.dll,-2", 4},
                        {u"%SystemRoot%\\system32\\imageres.dll,-15", 4},
                        {u"%SystemRoot%\\system32\\imageres.dll,-98", 3},
                        {u"%systemroot%\\system32\\IMAGERES.DLL,-3", 3}};
  for (const Case& c : cases) {
    auto icon = TRef<TIcoFile>::Adopt(LoadIconFile(c.location));
    ASSERT_TRUE(icon) << WideToUTF8(c.location);
    EXPECT_EQ(icon->Count(), c.entries) << WideToUTF8(c.location);
  }
  ReleaseSystemIconLibrary();
}

}  // namespace
