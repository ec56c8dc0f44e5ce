/*
 * Tests the packing and unpacking streams that are looked up by method name: plain storing and
 * deflate, each in both directions. Data is packed into memory streams and then read back, or
 * compared with what Python's zlib makes of the same input. Several tests move the underlying
 * stream between calls, because these streams must find their own place from the position it had
 * when they were created. Deflate output is complete only once the packing stream has been
 * released, so the tests end its scope before reading.
 */
#include "document/archives/kvPackMethod.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/archives/kvUnpackMethod.h"
#include "document/archives/kxZlibPack.h"
#include "document/archives/kxZlibUnpack.h"
#include "imaging/codecs/kvZStreams.h"
#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// Packs the bytes with the method's class at the level into a memory stream.
std::vector<uint8_t> PackWith(TPackStreamClass cls, int8_t level, const std::vector<uint8_t>& plain) {
  // The inner block releases the packing stream before the content is taken; reading earlier could
  // miss the end of the data. Empty input skips the write, so the result is what the stream
  // produces by itself.
  auto target = MakeRef<TMemoryStream>();
  {
    auto pack = TRef<TPackStream>::Adopt(cls(target.Get(), level));
    if (!plain.empty()) pack->WriteBuf(plain.data(), static_cast<int32_t>(plain.size()));
  }
  return test::Content(target.Get());
}

TEST(PackMethodRegistry, LookupsIgnoreCaseAndUnknownMethodsGiveNil) {
  struct Case {
    const char* name;
    bool pack;
    bool found;
  };
  // Packing and unpacking names are looked up separately: "Store" is known only for packing and
  // "Restore" only for unpacking.
  const Case cases[] = {
      {"Store", true, true},       {"STORE", true, true},        {"deflate", true, true},
      {"Deflate64", true, false},  {"BZip2Pack", true, false},   {"restore", false, true},
      {"RESTORE", false, true},    {"Restore", false, true},     {"Inflate", false, true},
      {"Inflate64", false, false}, {"BZip2Unpack", false, false}, {"Store", false, false},
  };
  for (const Case& c : cases) {
    bool found = c.pack ? FindPackMethod(c.name) != nullptr : FindUnpackMethod(c.name) != nullptr;
    EXPECT_EQ(found, c.found) << c.name << (c.pack ? " (pack)" : " (unpack)");
  }
  // The lookup returns the class's creating function itself.
  EXPECT_EQ(FindUnpackMethod("restore"), &TRestoreStream::Create);
}

TEST(PackMethodStore, RewrittenBytesOverwriteAtBasePlusPosition) {
  auto target = test::MemoryOf(std::string("HEAD"));
  // The position at creation becomes the base, so the stream's position 0 is byte 4 of the target.
  target->SetPosition(4);
  auto store = TRef<TPackStream>::Adopt(FindPackMethod("Store")(target.Get(), 0));
  store->WriteBuf("abcdef", 6);
  store->SetPosition(2);
  target->SetPosition(0);  // the stream puts the target back where its bytes belong
  // Position 2 plus base 4 is byte 6, so "XY" replaces "cd". The size stays 6 because nothing was
  // written past the old end.
  store->WriteBuf("XY", 2);
  EXPECT_EQ(store->GetSize(), 6);
  EXPECT_EQ(store->GetPosition(), 4);
  auto bytes = test::Content(target.Get());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "HEADabXYef");
  uint8_t b;
  // A packing stream can only be written.
  EXPECT_THROW(store->Read(std::span<uint8_t>(&b, 1), 0, 1), EPackError);
}

TEST(PackMethodDeflate, MatchesZlibAtEveryLevelAndEmptyStreamIsComplete) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  test::TempDir dir;
  std::vector<uint8_t> text(100000);
  // Repeats an 11-character phrase whose letters shift by 0 to 2 every 977 bytes, so the input
  // packs well without being uniform.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>("slide show "[i % 11] + (i / 977) % 3);
  test::WriteBytes(dir / "plain", std::string(text.begin(), text.end()));
  // Indexed by our level: 0 stores, and 5 maps to zlib's 9. The window value of -15 in the script
  // asks for raw deflate without header or checksum.
  const int zlibLevels[] = {0, 1, 3, 5, 7, 9};
  for (int8_t level = 0; level <= 5; ++level) {
    std::vector<uint8_t> packed = PackWith(FindPackMethod("Deflate"), level, text);
    test::WriteBytes(dir / "ours", std::string(packed.begin(), packed.end()));
    // zlib's own raw deflate at the mapped level must give the same bytes (stored blocks split by
    // the output buffer, so level 0 is checked by inflating).
    std::string script = "import zlib;d=open('" + dir / "plain" + "','rb').read();o=open('" + dir / "ours" +
                         "','rb').read();c=zlib.compressobj(" + std::to_string(zlibLevels[level]) +
                         ",zlib.DEFLATED,-15,8);r=c.compress(d)+c.flush();print(" +
                         (level == 0 ? std::string("zlib.decompress(o,-15)==d and len(o)<len(d)+100") : std::string("r==o")) + ")";
    EXPECT_EQ(test::RunOutput({"python3", "-c", script}), "True") << "level " << int(level);
  }
  // With no byte written, the result must still be a valid deflate stream that inflates to
  // nothing.
  std::vector<uint8_t> empty = PackWith(FindPackMethod("Deflate"), 2, {});
  test::WriteBytes(dir / "empty", std::string(empty.begin(), empty.end()));
  EXPECT_EQ(test::RunOutput({"python3", "-c",
                             "import zlib;print(len(zlib.decompress(open('" + dir / "empty" + "','rb').read(),-15)))"}),
            "0");
  // Levels run from 0 to 5, so 6 is the first one refused.
  EXPECT_THROW(zippack::ZipPackLevel(6), EPackError);
  // Large input crosses the 1 MiB output block.
  std::vector<uint8_t> big = test::Pattern(3 * 1048576 + 17, 3);
  // Level 0 stores without shrinking, so the packed data also exceeds three blocks and reading it
  // back crosses block borders.
  std::vector<uint8_t> packedBig = PackWith(FindPackMethod("Deflate"), 0, big);
  auto source = test::MemoryOf(packedBig);
  auto inflate = TRef<TUnpackStream>::Adopt(FindUnpackMethod("Inflate")(source.Get(), big.size()));
  std::vector<uint8_t> back(big.size());
  EXPECT_EQ(inflate->Read(back, 0, static_cast<int32_t>(back.size())), static_cast<int32_t>(big.size()));
  EXPECT_EQ(back, big);
}

TEST(PackMethodInflate, SmallReadsRewindAndSkipGiveTheSameBytes) {
  const std::vector<uint8_t> plain = test::Pattern(2500000, 11);
  auto source = test::MemoryOf(std::string("xyz"));
  // Three foreign bytes come first, so a stream that started at 0 instead of its base would fail.
  source->SetPosition(3);
  {
    auto pack = TRef<TPackStream>::Adopt(FindPackMethod("Deflate")(source.Get(), 0));
    pack->WriteBuf(plain.data(), static_cast<int32_t>(plain.size()));
  }
  // Makes sure the packed data is longer than 1 MiB, so that one input block cannot hold it.
  ASSERT_GT(source->GetSize(), 1048576 + 3);
  source->SetPosition(3);
  int progress = 0;
  auto inflate = TRef<TUnpackStream>::Adopt(FindUnpackMethod("Inflate")(source.Get(), plain.size()));
  inflate->OnProgress = [&](TUnpackStream*) { ++progress; };
  source->SetPosition(0);  // the first read starts at the base anyway
  std::vector<uint8_t> pieces;
  std::vector<uint8_t> chunk(32768);
  for (int32_t got; (got = inflate->Read(chunk, 0, 32768)) > 0;) pieces.insert(pieces.end(), chunk.begin(), chunk.begin() + got);
  EXPECT_EQ(pieces, plain);
  // 2500000 bytes in pieces of 32768 take 77 reads, so progress has to be reported about once per
  // read.
  EXPECT_GT(progress, 70);
  inflate->SetPosition(0);
  std::vector<uint8_t> again(plain.size());
  EXPECT_EQ(inflate->Read(again, 0, static_cast<int32_t>(again.size())), static_cast<int32_t>(plain.size()));
  EXPECT_EQ(again, plain);
  // The stream stands at the end here, so this goes back to the base and then skips 1200000 bytes
  // forward.
  inflate->SetPosition(1200000);
  EXPECT_EQ(inflate->Read(chunk, 0, 100), 100);
  EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 100, plain.begin() + 1200000));
  inflate->SetPosition(5000000);  // beyond the data: the skip ends with the data
  EXPECT_EQ(inflate->Read(chunk, 0, 100), 0);
  // An unpacking stream can only be read.
  EXPECT_THROW(inflate->Write(chunk, 0, 1), EUnpackError);
}

TEST(PackMethodInflate, DamagedOrTruncatedDataRaisesDecompressionError) {
  std::vector<uint8_t> packed = PackWith(FindPackMethod("Deflate"), 3, test::Pattern(100000, 5));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> damaged = packed;
  // The lowest bit of the first byte is the final-block flag and the next two hold the block type,
  // so 0xFF sets type 3.
  damaged[0] = 0xFF;  // block type 3 does not exist
  const Case cases[] = {{"truncated", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2)},
                        {"damaged", damaged}};
  for (const Case& c : cases) {
    auto source = test::MemoryOf(c.bytes);
    auto inflate = TRef<TUnpackStream>::Adopt(zippack::TInflateStream::Create(source.Get(), 100000));
    std::vector<uint8_t> out(100000);
    // The read asks for the full plain size, so truncated input has to raise the error instead of
    // returning fewer bytes.
    EXPECT_THROW(inflate->Read(out, 0, 100000), EZDecompressionError) << c.what;
  }
}

TEST(PackMethodRestore, ReadsFromBaseEvenWhenTheSourceMoved) {
  auto source = test::MemoryOf(std::string("0123456789"));
  source->SetPosition(4);
  int progress = 0;
  // Created at position 4 with size 6, it covers "456789"; the mixed case shows again that lookups
  // ignore case.
  auto restore = TRef<TUnpackStream>::Adopt(FindUnpackMethod("ReStore")(source.Get(), 6));
  restore->OnProgress = [&](TUnpackStream*) { ++progress; };
  uint8_t buf[4];
  EXPECT_EQ(restore->Read(buf, 0, 2), 2);
  source->SetPosition(0);
  // The first read took "45", so this one must give "67" although the source was moved to 0.
  EXPECT_EQ(restore->Read(buf, 0, 2), 2);
  EXPECT_EQ(std::string(buf, buf + 2), "67");
  EXPECT_EQ(restore->GetSize(), 6);
  EXPECT_EQ(progress, 2);
}

}  // namespace
}  // namespace slm
