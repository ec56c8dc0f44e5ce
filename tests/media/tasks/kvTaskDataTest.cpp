/*
 * Pins down the byte format of saved task values and the rules for loading them over values
 * already held. A store is saved to memory, its bytes are cut or altered, and another store loads
 * them. The bytes open with a 16-byte stamp, followed by records of two variable-length sizes, the
 * name and the value. The stamp decides whether the records are read at all, so the tests that
 * alter records must mind which stamp leads them.
 */
#include "media/tasks/kvTaskData.h"

#include <gtest/gtest.h>

#include <string>

#include "support/StreamTestSupport.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

TEST(TaskData, VariableLengthIntegers) {
  struct Case {
    uint32_t Value;
    std::string Bytes;
  } const cases[] = {
      {0, std::string(1, '\0')}, {127, "\x7f"}, {128, "\x80\x01"}, {300, "\xac\x02"},
      {0xFFFFFFFFu, "\xff\xff\xff\xff\x0f"},
  };
  // Seven bits go in a byte, lowest first, with the top bit set while more follow. For 300 the low
  // seven bits are 0x2c, written as 0xac, and 300 >> 7 leaves 0x02.
  for (const Case& c : cases) {
    std::string out;
    WriteVarInt(out, c.Value);
    EXPECT_EQ(out, c.Bytes) << c.Value;
    size_t at = 0;
    uint32_t back = 1;
    ASSERT_TRUE(ReadVarInt(out, at, back)) << c.Value;
    EXPECT_EQ(back, c.Value);
    EXPECT_EQ(at, out.size());
  }
  // In turn: nothing to read, a number that stops while promising more, a sixth byte, and a fifth
  // byte with five bits where 4 * 7 = 28 leaves room for four. A failed read leaves the position
  // alone.
  const std::string bad[] = {"", "\x80", "\xff\xff\xff\xff\xff\x01", "\xff\xff\xff\xff\x1f"};
  for (const std::string& b : bad) {
    size_t at = 0;
    uint32_t value = 0;
    EXPECT_FALSE(ReadVarInt(b, at, value)) << b.size();
    EXPECT_EQ(at, 0u);
  }
}

std::string Saved(TTaskData* data) {
  auto stream = MakeRef<TMemoryStream>();
  data->Save(stream.Get());
  return std::string(reinterpret_cast<const char*>(stream->Memory()), size_t(stream->GetSize()));
}

bool LoadInto(TTaskData* data, const std::string& bytes) {
  auto stream = test::MemoryOf(bytes.data(), bytes.size());
  return data->Load(stream.Get());
}

TEST(TaskData, SavedItemsReadBackWhole) {
  auto data = MakeRef<TTaskData>();
  const std::string longName(200, 'n'), longValue(5000, 'v');
  data->SetValue("in", "/v/clip \xc3\xa9.mp4");
  data->SetValue("state", "0");
  data->SetValue("empty", "");
  data->SetValue(longName, longValue);
  // The lengths 200 and 5000 take two bytes each and the short ones take one. The item with an
  // empty value adds nothing.
  const std::string bytes = Saved(data.Get());
  // Stamp, then records of the items with a value.
  EXPECT_EQ(bytes.size(), 16 + (2 + 2 + 14) + (2 + 5 + 1) + (2 + 2 + 200 + 5000));
  auto back = MakeRef<TTaskData>();
  ASSERT_TRUE(LoadInto(back.Get(), bytes));
  EXPECT_EQ(back->Stamp, data->Stamp);
  EXPECT_EQ(back->GetValue("in"), "/v/clip \xc3\xa9.mp4");
  EXPECT_EQ(back->GetValue("state"), "0");
  EXPECT_EQ(back->GetValue(longName), longValue);
  EXPECT_EQ(back->GetValue("empty"), "");
  // Every save takes a new stamp.
  const TGUID first = data->Stamp;
  Saved(data.Get());
  EXPECT_FALSE(data->Stamp == first);
}

TEST(TaskData, AnUnchangedStampKeepsTheValues) {
  auto data = MakeRef<TTaskData>();
  data->SetValue("state", "3");
  std::string bytes = Saved(data.Get());
  auto reader = MakeRef<TTaskData>();
  ASSERT_TRUE(LoadInto(reader.Get(), bytes));
  // The same stamp over other records: not read again.
  std::string changed = bytes.substr(0, 16);
  // The sizes 5 and 1 split the text into the name state and the value 1, which would replace the
  // 3 if the record were read.
  WriteVarInt(changed, 5);
  WriteVarInt(changed, 1);
  changed += "state1";
  ASSERT_TRUE(LoadInto(reader.Get(), changed));
  EXPECT_EQ(reader->GetValue("state"), "3");
  EXPECT_FALSE(LoadInto(reader.Get(), bytes.substr(0, 15)));  // no stamp: nothing changes
  EXPECT_EQ(reader->GetValue("state"), "3");
}

TEST(TaskData, ACutRecordFailsKeepingWhatWasRead) {
  auto data = MakeRef<TTaskData>();
  data->SetValue("in", "a");
  data->SetValue("out", "b");
  const std::string bytes = Saved(data.Get());
  auto reader = MakeRef<TTaskData>();
  reader->SetValue("old", "x");
  EXPECT_FALSE(LoadInto(reader.Get(), bytes.substr(0, bytes.size() - 1)));
  EXPECT_EQ(reader->GetValue("in"), "a");
  EXPECT_EQ(reader->GetValue("out"), "");
  EXPECT_EQ(reader->GetValue("old"), "");  // emptied by the new stamp
  // A length beyond the data is cut as well, not read past the end.
  std::string huge = bytes.substr(0, 16);
  huge[0] = static_cast<char>(huge[0] ^ 1);  // another stamp
  // The name would start at byte 22, after the stamp and 5 + 1 size bytes. Added in 32 bits,
  // 0xFFFFFFF0 + 22 wraps to 6, which looks as if it fits in the 24 bytes present.
  WriteVarInt(huge, 0xFFFFFFF0u);
  WriteVarInt(huge, 1);
  huge += "ab";
  EXPECT_FALSE(LoadInto(reader.Get(), huge));
}

TEST(TaskData, HalfEmptyItemsAreRemoved) {
  auto reader = MakeRef<TTaskData>();
  reader->SetValue("a", "1");
  reader->SetValue("b", "2");
  reader->SetValue("c", "3");
  auto writer = MakeRef<TTaskData>();
  writer->SetValue("a", "9");
  ASSERT_TRUE(LoadInto(reader.Get(), Saved(writer.Get())));
  EXPECT_EQ(reader->Count(), 1);  // b and c were emptied: two of three
  EXPECT_EQ(reader->GetValue("a"), "9");
  // The item b was removed by the load before, so here it has to come back as a new one.
  writer->SetValue("b", "8");
  ASSERT_TRUE(LoadInto(reader.Get(), Saved(writer.Get())));
  EXPECT_EQ(reader->Count(), 2);
  EXPECT_EQ(reader->GetValue("b"), "8");
}

}  // namespace
}  // namespace slm
