/*
 * Checks the varint helpers in three ways: against bytes protoc produces, against fixed vectors,
 * and through the stream readers and writer. A shared helper turns a number into its encoded
 * bytes, and the tests use it both as the thing measured and as the source of expected lengths.
 * Failure has two forms here: the buffer encoder returns 0, while the stream functions raise an
 * exception.
 */
#include "document/undo/kvProtoUtils.h"

#include <gtest/gtest.h>

#include "foundation/streams/kvStream.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

// A value the encoder refuses comes back as an empty string, because the returned length is then
// 0.
std::string Encoded(uint64_t value) {
  uint8_t buffer[kMaxVarInt64Bytes] = {};
  const int32_t n = EncodeVarInt(value, buffer, sizeof buffer);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

TRef<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position behind the data, so a reader would find nothing without this
  // rewind.
  stream->SetPosition(0);
  return stream;
}

// Neighbours sit on both sides of a length change, since each byte carries seven bits: 127 takes
// one byte and 128 two, 16383 two and 16384 three, 268435455 four and 268435456 five.
const uint64_t kValues[] = {0,      1,          127,        128,        300,        16383,      16384,
                            624485, 268435455,  268435456,  1ull << 35, 1ull << 56, 9223372036854775807ull};

TEST(VarInt, EncodesLikeTheProtocolBufferCompiler) {
  SLM_REQUIRE_TOOLS("protoc");
  test::TempDir dir;
  test::WriteBytes(dir / "v.proto", "syntax = \"proto2\";\nmessage V { repeated uint64 v = 1 [packed=true]; }\n");
  std::string text;
  std::string ours;
  for (uint64_t value : kValues) {
    text += "v: " + std::to_string(value) + "\n";
    ours += Encoded(value);
  }
  test::WriteBytes(dir / "v.txt", text);
  // The folder is passed as $0, so the shell expands it inside quotes and can do the redirections.
  ASSERT_EQ(test::RunTool({"sh", "-c", "protoc --encode=V --proto_path=\"$0\" \"$0/v.proto\" < \"$0/v.txt\" > \"$0/v.bin\"",
                           dir.Path()}),
            0);
  // A packed field: tag 0A, the payload's length as a varint, then every value's varint.
  const std::string bin = test::ReadBytes(dir / "v.bin");
  ASSERT_GE(bin.size(), 2u);
  ASSERT_EQ(static_cast<uint8_t>(bin[0]), 0x0A);
  // The values above encode to 48 bytes together, so the length is the single byte 0x30.
  const std::string length = Encoded(ours.size());
  EXPECT_EQ(bin.substr(1, length.size()), length);
  EXPECT_EQ(bin.substr(1 + length.size()), ours);
}

TEST(VarInt, MatchesTheKnownVectors) {
  struct Case {
    uint64_t Value;
    std::string Bytes;
  };
  // Zero needs the counted constructor, as a "\0" literal would convert to an empty string. For
  // 300, the low seven bits 0x2C gain the continuation bit and give AC, and the remaining 2
  // follows.
  const Case cases[] = {{0, std::string(1, '\0')},
                        {127, "\x7F"},
                        {128, "\x80\x01"},
                        {300, "\xAC\x02"},
                        {624485, "\xE5\x8E\x26"},
                        {268435455, "\xFF\xFF\xFF\x7F"},
                        {9223372036854775807ull, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(c.Value), c.Bytes) << c.Value;
    // Starts at 1 so that the zero case passes only if the decoder really stores its result.
    uint64_t decoded = 1;
    EXPECT_EQ(DecodeVarInt(reinterpret_cast<const uint8_t*>(c.Bytes.data()), static_cast<int32_t>(c.Bytes.size()),
                           kMaxVarInt64Bytes, decoded),
              static_cast<int32_t>(c.Bytes.size()))
        << c.Value;
    EXPECT_EQ(decoded, c.Value);
  }
  uint8_t small[2];
  EXPECT_EQ(EncodeVarInt(300, small, 1), 0) << "no room";
  EXPECT_EQ(EncodeVarInt(1ull << 63, small, 2), 0) << "above 2^63 - 1";
}

TEST(VarInt, StreamReadersKeepToTheirLimitsAndLeaveThePositionBehindTheVarInt) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Wide;
    bool Valid;
    uint64_t Value;
  };
  // The refused five-byte count is 268435456, one above the largest four-byte value; the ten-byte
  // position is 2^63. Value is not read for refused cases.
  const Case cases[] = {
      {"four-byte count", std::string("\xFF\xFF\xFF\x7F", 4) + "tail", false, true, 268435455},
      {"five-byte count", std::string("\x80\x80\x80\x80\x01", 5), false, false, 0},
      {"nine-byte position", std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 9), true, true, 9223372036854775807ull},
      {"ten-byte position", std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 10), true, false, 0},
      {"cut short", std::string("\x80\x80", 2), true, false, 0},
      {"empty", std::string(), false, false, 0},
  };
  for (const Case& c : cases) {
    auto stream = StreamOf(c.Bytes);
    if (!c.Valid) {
      EXPECT_THROW(c.Wide ? ReadVarInt64(stream.Get()) : ReadVarInt32(stream.Get()), EProtoError) << c.Name;
      // A refused read must consume nothing, even after taking in some bytes.
      EXPECT_EQ(stream->GetPosition(), 0) << c.Name;
      continue;
    }
    const uint64_t value = c.Wide ? ReadVarInt64(stream.Get()) : ReadVarInt32(stream.Get());
    EXPECT_EQ(value, c.Value) << c.Name;
    // In the first case this is 4 of 8 bytes, so "tail" stays unread.
    EXPECT_EQ(stream->GetPosition(), static_cast<int64_t>(Encoded(c.Value).size())) << c.Name;
  }
}

TEST(VarInt, WritingToAFullStreamRaises) {
  // A stream that takes nothing.
  class TFullStream : public TMemoryStream {
   public:
    // Reporting 0 bytes taken is what WriteVarInt must turn into an exception.
    int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }

   protected:
    ~TFullStream() override = default;
  };
  auto stream = MakeRef<TFullStream>();
  EXPECT_THROW(WriteVarInt(stream.Get(), 300), EStreamWriteError);
}

}  // namespace
}  // namespace slm
