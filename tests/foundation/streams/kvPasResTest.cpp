/*
 * Builds resource items in memory and reads them back through a read-only stream that shows one
 * selected item at a time. MakePasResItem lays out each item, PasResItemsReader supplies the items
 * to TPasRes, and Select moves the window to another item's data. The tests cover where the data
 * starts, how positions and reads are limited to the item, and the refusal of writes.
 */
#include "foundation/streams/kvPasRes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

std::vector<uint8_t> ItemBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Reads what is left of the stream in chunks of the given size.
std::string ReadRest(TStream* stream, int32_t chunk) {
  std::string out;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  // Ends at the first read that gives nothing; ten bytes in chunks of 3 arrive as 3, 3, 3 and 1.
  for (int32_t n; (n = stream->Read(buffer, 0, chunk)) > 0;) out.append(buffer.begin(), buffer.begin() + n);
  return out;
}

// Items are laid out with their header, name and padding; each selected item reads as its data
// alone, under its name, whatever the name's length.
TEST(PasRes, EachItemReadsAsItsDataUnderItsName) {
  const std::vector<uint8_t> first = MakePasResItem("ADDBOX.bmp", ItemBytes("0123456789"));
  ASSERT_EQ(first.size(), 8u + 12u + 10u);  // "ADDBOX.bmp" padded from 10 to 12
  // Name and data are both 10 bytes long, so these two checks hold whichever length comes first.
  EXPECT_EQ(first[0], 10);
  EXPECT_EQ(first[4], 10);
  struct Case {
    std::string Name;
    std::string Data;
    // Eight header bytes plus the name padded to a multiple of four: "a.png" takes 8, giving 16,
    // while "abcd" needs no padding and gives 12. An item without data reports 0.
    int64_t Start;
  };
  const Case cases[] = {{"ADDBOX.bmp", "0123456789", 20}, {"a.png", "xyz", 16}, {"", "data", 8},
                        {"\xc3\xa4.bmp", "", 0}, {"abcd", "q", 12}};
  std::vector<std::vector<uint8_t>> items;
  for (const Case& c : cases) items.push_back(MakePasResItem(c.Name, ItemBytes(c.Data)));
  TRef<TPasRes> stream = MakeRef<TPasRes>(PasResItemsReader(items), static_cast<int32_t>(items.size()), u"test");
  EXPECT_EQ(stream->ItemCount(), 5);
  // Going backwards shows that an item can be selected without passing through those before it.
  for (int32_t i = 4; i >= 0; --i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    stream->Select(i);
    EXPECT_EQ(stream->ItemIndex(), i);
    EXPECT_EQ(stream->DataStart(), c.Start);
    EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(c.Data.size()));
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_EQ(ReadRest(stream.Get(), 3), c.Data);
  }
  stream->Select(3);
  // The name's two UTF-8 bytes C3 A4 become the single character U+00E4.
  EXPECT_EQ(stream->ItemName(), u"\u00e4.bmp");
  // Out of range changes nothing; the current index does not move the position back.
  stream->Select(0);
  stream->SetPosition(4);
  stream->Select(0);
  stream->Select(5);
  stream->Select(-1);
  EXPECT_EQ(stream->ItemIndex(), 0);
  EXPECT_EQ(stream->GetPosition(), 4);
}

TEST(PasRes, PositionsStayInsideTheItemAndReadsPastTheEndGiveNothing) {
  TRef<TPasRes> stream =
      MakeRef<TPasRes>(PasResItemsReader({MakePasResItem("x", ItemBytes("abcdef"))}), 0, u"one");
  // A count of 0 was passed to the constructor, yet the one item is found.
  EXPECT_EQ(stream->ItemCount(), 1);
  EXPECT_EQ(stream->ItemIndex(), 0);
  stream->SetPosition(100);
  EXPECT_EQ(stream->GetPosition(), 6);
  uint8_t buffer[4] = {};
  EXPECT_EQ(stream->Read(buffer, 0, 4), 0);
  stream->SetPosition(-3);
  EXPECT_EQ(stream->GetPosition(), 0);
  stream->SetPosition(4);
  // Offset 1 leaves room for 3 bytes, but from position 4 of 6 just 2 remain.
  EXPECT_EQ(stream->Read(buffer, 1, 10), 2) << "limited by what is left";
  EXPECT_EQ(buffer[1], 'e');
  stream->SetPosition(0);
  EXPECT_EQ(stream->Read(buffer, 2, 10), 2) << "limited by the buffer";
  EXPECT_EQ(stream->GetPosition(), 2);
}

TEST(PasRes, WritingOrResizingIsAnAssertionNamingTheClass) {
  TRef<TPasRes> stream = MakeRef<TPasRes>(PasResItemsReader({MakePasResItem("x", ItemBytes("ab"))}), 1, u"one");
  const uint8_t data[2] = {1, 2};
  for (int kind = 0; kind < 2; ++kind) {
    try {
      if (kind == 0) stream->Write(data, 0, 2);
      else stream->SetSize(0);
      ADD_FAILURE() << "no assertion";
    } catch (const EAbort& e) {
      EXPECT_NE(std::string(e.what()).find("TPasRes is Read Only"), std::string::npos) << e.what();
    }
  }
  // Both refused calls must leave the data and the position as they were.
  EXPECT_EQ(ReadRest(stream.Get(), 8), "ab");
}

}  // namespace
}  // namespace slm
