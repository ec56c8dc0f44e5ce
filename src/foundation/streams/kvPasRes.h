// A read-only stream over data compiled into the program as a block of named items, each laid out
// as: data size (4 bytes, little-endian; 0 or less: no data), name length (4 bytes), the name in
// UTF-8, padding to a multiple of 4 (only with data), the data. The bytes come through a reader
// routine; a stream shows one item at a time. Writing or resizing is an assertion. Main thread or
// one owner at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"

namespace slm {

// (destination, item index, offset in the item, count): copies count bytes of the item.
using TPasResReader = std::function<void(void* destination, int32_t index, int32_t offset, int32_t count)>;

class TPasRes : public TStream {
 public:
  // Item counts below 2 become 1; item 0 is selected (the name only labels the call).
  TPasRes(TPasResReader reader, int32_t itemCount, const std::u16string& name);

  // Reads the item's header and moves to its data start; nothing for the current index or one out
  // of range.
  void Select(int32_t index);
  int64_t GetPosition() override { return mPosition - mStart; }
  // A positive value moves to start + value, at most to the end; 0 or less to the start.
  void SetPosition(int64_t position) override;
  int64_t GetSize() override { return mEnd - mStart; }
  void SetSize(int64_t size) override;
  // What is left of count, limited by the buffer; 0 at the end.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override;
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override;

  int32_t ItemCount() const { return mItemCount; }
  int32_t ItemIndex() const { return mIndex; }
  const std::u16string& ItemName() const { return mItemName; }
  int64_t DataStart() const { return mStart; }
  int64_t DataEnd() const { return mEnd; }

 protected:
  ~TPasRes() override = default;

 private:
  TPasResReader mReader;
  int32_t mItemCount = 1;
  int32_t mIndex = -1;
  std::u16string mItemName;
  int64_t mStart = 0;
  int64_t mEnd = 0;
  int64_t mPosition = 0;
};

// One item in the block layout above.
std::vector<uint8_t> MakePasResItem(const std::string& name, const std::vector<uint8_t>& data);
// A reader over items made by MakePasResItem (shared with the streams it serves); bytes asked for
// outside an item read as 0.
TPasResReader PasResItemsReader(std::vector<std::vector<uint8_t>> items);

}  // namespace slm
