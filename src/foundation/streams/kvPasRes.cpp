/*
 * Reads one item at a time out of a block that is reached only through a reader routine, and
 * builds such items. Select parses the header and sets the data bounds, and Read and SetPosition
 * stay within them. Positions are kept as offsets from the item's beginning, header included,
 * while callers count from the data start.
 */
#include "foundation/streams/kvPasRes.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvByteStringUtils.h"

namespace slm {

namespace {

constexpr const char* kPasResUnit = "KvLib\\kvPasRes";

int32_t ReadInt32LE(const uint8_t* bytes) {
  // Each byte is widened to unsigned first, so the shift by 24 cannot run into a sign bit.
  return static_cast<int32_t>(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                              uint32_t(bytes[3]) << 24);
}

void WriteInt32LE(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

TPasRes::TPasRes(TPasResReader reader, int32_t itemCount, const std::u16string& name)
    : mReader(std::move(reader)), mItemCount(std::max(itemCount, 1)) {
  (void)name;
  // mIndex is still -1 here, so item 0 is not taken for the current one and its header is read.
  Select(0);
}

void TPasRes::Select(int32_t index) {
  if (index == mIndex || index < 0 || index >= mItemCount) return;
  uint8_t header[8];
  mReader(header, index, 0, 8);
  const int32_t size = ReadInt32LE(header);
  const int32_t nameLength = std::max(ReadInt32LE(header + 4), 0);
  std::string name(static_cast<size_t>(nameLength), '\0');
  if (nameLength > 0) mReader(name.data(), index, 8, nameLength);
  mItemName = DecodeUTF8Lenient(reinterpret_cast<const uint8_t*>(name.data()), nameLength);
  // Set after the reader has delivered header and name: if it raises, the former item stays
  // selected with its bounds.
  mIndex = index;
  // Rounds the end of the name up to a multiple of 4: a 5-byte name ends at 13 and its data starts
  // at 16. Without data both bounds are 0, so the size is 0.
  mStart = size > 0 ? (int64_t{8} + nameLength + 3) / 4 * 4 : 0;
  mEnd = mStart + std::max(size, 0);
  mPosition = mStart;
}

void TPasRes::SetPosition(int64_t position) {
  mPosition = position > 0 ? std::min(mStart + position, mEnd) : mStart;
}

void TPasRes::SetSize(int64_t) { AssertFailed("TPasRes is Read Only", kPasResUnit, __LINE__); }

int32_t TPasRes::Write(std::span<const uint8_t>, int32_t, int32_t) {
  AssertFailed("TPasRes is Read Only", kPasResUnit, __LINE__);
}

int32_t TPasRes::Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  if (offset < 0 || count <= 0 || static_cast<size_t>(offset) >= buffer.size()) return 0;
  const int64_t room = static_cast<int64_t>(buffer.size()) - offset;
  const auto n = static_cast<int32_t>(std::min({int64_t{count}, mEnd - mPosition, room}));
  if (n <= 0) return 0;
  mReader(buffer.data() + offset, mIndex, static_cast<int32_t>(mPosition), n);
  mPosition += n;
  return n;
}

std::vector<uint8_t> MakePasResItem(const std::string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> item;
  WriteInt32LE(item, static_cast<uint32_t>(data.size()));
  WriteInt32LE(item, static_cast<uint32_t>(name.size()));
  item.insert(item.end(), name.begin(), name.end());
  // Must agree with the rounding in Select, or the data would be read from the wrong offset.
  if (!data.empty())
    while (item.size() % 4 != 0) item.push_back(0);
  item.insert(item.end(), data.begin(), data.end());
  return item;
}

TPasResReader PasResItemsReader(std::vector<std::vector<uint8_t>> items) {
  // Copies of the returned function share this one block instead of each copying the items.
  auto shared = std::make_shared<const std::vector<std::vector<uint8_t>>>(std::move(items));
  return [shared](void* destination, int32_t index, int32_t offset, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    // Zeroed first, so every early return and a short item leave defined bytes behind.
    std::memset(out, 0, static_cast<size_t>(std::max(count, 0)));
    if (index < 0 || static_cast<size_t>(index) >= shared->size() || offset < 0 || count <= 0) return;
    const std::vector<uint8_t>& item = (*shared)[static_cast<size_t>(index)];
    if (static_cast<size_t>(offset) >= item.size()) return;
    const size_t n = std::min(static_cast<size_t>(count), item.size() - static_cast<size_t>(offset));
    std::memcpy(out, item.data() + offset, n);
  };
}

}  // namespace slm
