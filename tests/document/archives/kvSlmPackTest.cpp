/*
 * Writes packs with TSlmPack and checks the bytes without using the project's own reader. A pack
 * is laid out as the item data, a raw-deflated INI index and a 20-byte trailer: index position (8
 * bytes), the tag (4) and the container length (8). Releasing the last reference to the pack
 * finishes the file, which is why packs live in inner scopes or are reset before the file is read.
 * The Python script then walks from the trailer to the index and on to the items.
 */
#include "document/archives/kvSlmPack.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

using test::TempDir;

// Starts at the highest byte and shifts each lower one in, so bytes 05 01 00 .. give 0x0105 = 261.
// The cast to uint8_t keeps a byte above 127 from being sign-extended over the bits already
// gathered; at + 7 must lie inside the string.
int64_t LittleEndian64(const std::string& bytes, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int64_t>(v);
}

// A reader written from the format description alone: trailer, deflated index, items.
const char* kIndependentReader = R"PY(
import sys, zlib, hashlib
data = open(sys.argv[1], 'rb').read()
key = sys.argv[2].encode()
assert data[-12:-8] == b'.dne'
length = int.from_bytes(data[-8:], 'little', signed=True)
start = len(data) - 8 - length
pos = int.from_bytes(data[-20:-12], 'little', signed=True)
index = zlib.decompress(data[start + pos:len(data) - 20], -15)
assert index.startswith(b'\xef\xbb\xbf')
section, items = None, {}
for line in index[3:].decode('utf-8').split('\r\n'):
    if line.startswith('['):
        section = line[1:-1]
        items[section] = {}
    elif '=' in line and section is not None:
        k, v = line.split('=', 1)
        items[section][k] = v
for name in sorted(items):
    keys = items[name]
    if name == '$protection$':
        print(name, keys.get('slmversion'), keys.get('strucpos') == str(pos))
        continue
    raw = data[start + int(keys['_ps']):start + int(keys['_ps']) + int(keys['_sz'])]
    method = int(keys.get('_pm', '0'))
    if method == 1: raw = zlib.decompress(raw, -15)
    if method == 2: raw = bytes(b ^ key[i % len(key)] for i, b in enumerate(raw))
    print(name, method, hashlib.sha1(raw).hexdigest())
)PY";

// Hashes through Python, so the expected digests come from the same library as those the reader
// script prints.
std::string Sha1(const std::string& bytes) {
  TempDir dir;
  test::WriteBytes(dir / "b", bytes);
  return test::RunOutput({"python3", "-c", "import hashlib,sys;print(hashlib.sha1(open(sys.argv[1],'rb').read()).hexdigest())", dir / "b"});
}

TEST(SlmPack, AnEmptyPackHoldsOnlyItsIndexAndTrailer) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  { auto pack = MakeRef<TSlmPack>(dir.WPath("empty.slmshow"), u"9.0.1"); }
  std::string bytes = test::ReadBytes(dir / "empty.slmshow");
  // The trailer alone takes 20 bytes; the assertion keeps the subtractions below from wrapping on
  // a shorter file.
  ASSERT_GT(bytes.size(), 20u);
  EXPECT_EQ(bytes.substr(bytes.size() - 12, 4), ".dne");
  EXPECT_EQ(LittleEndian64(bytes, bytes.size() - 20), 0);                          // the index position
  EXPECT_EQ(LittleEndian64(bytes, bytes.size() - 8), int64_t(bytes.size()) - 8);  // compressed index + 12
  // With no items the index starts at byte 0, so cutting off the trailer leaves just the deflated
  // text.
  test::WriteBytes(dir / "index", bytes.substr(0, bytes.size() - 20));
  std::string index = test::RunOutput(
      {"python3", "-c", "import zlib,sys;print(repr(zlib.decompress(open(sys.argv[1],'rb').read(),-15)))", dir / "index"});
  EXPECT_EQ(index, R"(b'\xef\xbb\xbf[$protection$]\r\nslmversion=9.0.1\r\nstrucpos=0\r\n\r\n')");
}

TEST(SlmPack, AnIndependentReaderFindsEveryItem) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  TempDir dir;
  const std::string stored = test::PatternText(100000, 1), deflated = std::string(300000, 'p') + "end",
                    scrambled = test::PatternText(70000, 3);
  test::WriteBytes(dir / "media.bin", scrambled);
  {
    auto pack = MakeRef<TSlmPack>(dir.WPath("show.slmshow"), u"9.0.1");
    auto s1 = test::MemoryOf(stored);
    // The source stands in mid-stream on purpose: the digest checked below covers the whole
    // content, so packing has to begin at 0 and put the position back afterwards.
    s1->SetPosition(17);
    EXPECT_NE(pack->AddStream(s1.Get(), u"Player", 0), nullptr);
    EXPECT_EQ(s1->GetPosition(), 17);  // restored
    EXPECT_NE(pack->AddStream(test::MemoryOf(deflated).Get(), u"Project [main].slm", 1), nullptr);
    EXPECT_NE(pack->AddFile(dir.WPath("media.bin"), u"media\tfile.bin", 2), nullptr);
    EXPECT_FALSE(pack->Failed());
  }
  std::string listing = test::RunOutput({"python3", "-c", kIndependentReader, dir / "show.slmshow", kSlmPackDefaultKey});
  // The script sorts by section name, and '$' comes before 'P' and 'P' before 'm'. Names become
  // section headers of the index, so brackets turn into angle brackets and a tab into #09.
  EXPECT_EQ(listing, "$protection$ 9.0.1 True\nPlayer 0 " + Sha1(stored) + "\nProject <main>.slm 1 " + Sha1(deflated) +
                         "\nmedia#09file.bin 2 " + Sha1(scrambled));
  EXPECT_EQ(EscapePackItemName(u"a[b]\x01"), u"a<b>#01");
}

TEST(SlmPack, MethodKeyFollowsTheLastAdditionAndCancelFailsThePack) {
  TempDir dir;
  auto source = test::MemoryOf(test::PatternText(100, 2));
  {
    auto pack = MakeRef<TSlmPack>(dir.WPath("p.slmshow"), u"v");
    TIniSection* s = pack->AddStream(source.Get(), u"item", 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FindKey(u"_pm"), nullptr);
    // Adding the same name again reuses its section but appends the data: the first copy fills
    // bytes 0 to 99, so this one starts at 100. Method 0 is expressed by the absence of _pm, so
    // the third addition has to remove the key left by this one.
    s = pack->AddStream(source.Get(), u"item", 2);
    EXPECT_EQ(s->ReadString(u"_pm", u""), u"2");
    EXPECT_EQ(s->ReadString(u"_ps", u""), u"100");
    s = pack->AddStream(source.Get(), u"item", 0);
    EXPECT_EQ(s->FindKey(u"_pm"), nullptr);
  }
  // Byte 33 of the scrambled item (at 100) is combined with key byte 1: counted from the item's start.
  const std::string bytes = test::ReadBytes(dir / "p.slmshow");
  const std::string plain = test::PatternText(100, 2);
  EXPECT_EQ(static_cast<uint8_t>(bytes[133]), static_cast<uint8_t>(plain[33] ^ kSlmPackDefaultKey[1]));

  test::WriteBytes(dir / "keep.slmshow", "the good copy");
  auto pack = MakeRef<TSlmPack>(dir.WPath("keep.slmshow"), u"v");
  // Lets the addition begin and cancels once some bytes are done, so the failure comes in the
  // middle of an item.
  pack->OnProgress = [](TSlmPack*, int64_t done, int64_t, bool& cancel) { cancel = done > 0; };
  EXPECT_EQ(pack->AddStream(test::MemoryOf(test::PatternText(100000, 2)).Get(), u"big", 0), nullptr);
  EXPECT_TRUE(pack->Failed());
  // Releasing a failed pack must not replace the file already at its path.
  pack.Reset();
  EXPECT_EQ(test::ReadBytes(dir / "keep.slmshow"), "the good copy");
  // The listing also shows that the cancelled pack leaves no working file in the folder.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"keep.slmshow", "p.slmshow"}));
}

}  // namespace
}  // namespace slm
