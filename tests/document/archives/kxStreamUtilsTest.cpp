/*
 * Tests TStreamUtil, which cuts blocks out of a stream while recording in a second stream what it
 * needs to undo the cut, and TCrc32Stream, which sums the bytes passing through it. Undoing takes
 * two steps in a fixed order: the caller first sets the working stream back to its original size,
 * then calls Rollback. Both are checked against results computed another way, by a plain byte
 * filter and by Python's zlib.
 */
#include "document/archives/kxStreamUtils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// The bytes that remain when the blocks are cut out, computed plainly.
std::vector<uint8_t> WithoutBlocks(const std::vector<uint8_t>& bytes, const std::vector<TStreamBlock>& blocks) {
  // One flag per byte makes the order of the blocks irrelevant and lets them touch: {10, 10} and
  // {20, 10} together drop bytes 10 to 29. The blocks must lie inside the data.
  std::vector<bool> cut(bytes.size());
  for (const TStreamBlock& b : blocks)
    for (int64_t i = b.Start; i < b.Start + b.Size; ++i) cut[static_cast<size_t>(i)] = true;
  std::vector<uint8_t> kept;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!cut[i]) kept.push_back(bytes[i]);
  return kept;
}

TEST(StreamUtilCut, KeptBytesCloseUpAndRollbackRestoresEveryByte) {
  struct Case {
    const char* what;
    size_t size;
    std::vector<TStreamBlock> blocks;
  };
  const int64_t M = 1048576;
  // In the last case the first cut ends at M + 8 and the next starts at 2M + 100, so both the
  // removed run (M + 3) and the kept run after it (M + 92) exceed 1 MiB.
  const Case cases[] = {
      {"two blocks", 100, {{10, 10}, {50, 10}}},
      {"touching blocks", 100, {{10, 10}, {20, 10}}},
      {"any order", 100, {{50, 10}, {10, 10}, {80, 5}}},
      {"the tail only", 100, {{90, 10}}},
      {"the head", 100, {{0, 1}}},
      {"everything", 100, {{0, 100}}},
      {"runs longer than the buffer", static_cast<size_t>(3 * M + 5), {{5, M + 3}, {2 * M + 100, M / 2}}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> original = test::Pattern(c.size, 9);
    auto working = test::MemoryOf(original);
    auto rollBack = MakeRef<TMemoryStream>();
    auto util = MakeRef<TStreamUtil>(working.Get(), rollBack.Get());
    util->RemoveBlocks(c.blocks);
    EXPECT_EQ(test::Content(working.Get()), WithoutBlocks(original, c.blocks)) << c.what;
    // The cut shortened the stream; Rollback puts bytes back but relies on the original length
    // being there.
    working->SetSize(static_cast<int64_t>(c.size));
    util->Rollback();
    EXPECT_EQ(test::Content(working.Get()), original) << c.what << " (rolled back)";
    // A finished rollback empties its record, so it cannot be applied twice.
    EXPECT_EQ(rollBack->GetSize(), 0) << c.what;
  }
}

TEST(StreamUtilCut, StopPartWayRaisesAndRollsBack) {
  const std::vector<uint8_t> original = test::Pattern(4 * 1048576, 4);
  auto working = test::MemoryOf(original);
  auto rollBack = MakeRef<TMemoryStream>();
  auto util = MakeRef<TStreamUtil>(working.Get(), rollBack.Get());
  int calls = 0;
  util->OnCutProgress = [&](bool& stop, int64_t total, int64_t done) {
    EXPECT_LE(done, total);
    // Stops at the third report, after bytes have moved. The exception alone undoes nothing; the
    // caller still restores the size and rolls back.
    stop = ++calls == 3;
  };
  EXPECT_THROW(util->RemoveBlocks({{100, 1000}, {1048576 + 7, 2000}}), EStreamUtilAbort);
  EXPECT_NE(test::Content(working.Get()), original);  // the cut had begun
  working->SetSize(static_cast<int64_t>(original.size()));
  util->Rollback();
  EXPECT_EQ(test::Content(working.Get()), original);
}

TEST(StreamUtilCut, MisuseIsRefused) {
  auto working = test::MemoryOf(test::Pattern(100));
  auto util = MakeRef<TStreamUtil>(working.Get(), nullptr);
  // The block would end at 110 in a stream of 100 bytes. Below, a util made without a rollback
  // stream has nothing to restore from and says so.
  EXPECT_THROW(util->RemoveBlocks({{90, 20}}), EAbort);
  EXPECT_THROW(util->Rollback(), TCommonException);
}

TEST(Crc32Stream, MatchesTheZipCrcBothWays) {
  auto sink = MakeRef<TMemoryStream>();
  auto crc = MakeRef<TCrc32Stream>(sink.Get());
  crc->WriteBuf("123456789", 9);
  // The standard check value of CRC-32 for these nine digits.
  EXPECT_EQ(crc->GetCrc(), 0xCBF43926u);
  crc->Reset();
  const std::vector<uint8_t> data = test::Pattern(70000, 2);
  auto source = test::MemoryOf(data);
  crc->SetInner(source.Get());
  std::vector<uint8_t> buffer(100000);
  // Asks for more than there is: the sum may cover only the 70000 bytes delivered, not the unused
  // rest of the buffer.
  EXPECT_EQ(crc->Read(buffer, 0, 100000), 70000);
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  test::TempDir dir;
  test::WriteBytes(dir / "data", std::string(data.begin(), data.end()));
  EXPECT_EQ(test::RunOutput({"python3", "-c", "import zlib;print(zlib.crc32(open('" + dir / "data" + "','rb').read()))"}),
            std::to_string(crc->GetCrc()));
}

}  // namespace
}  // namespace slm
