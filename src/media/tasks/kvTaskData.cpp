/*
 * Keeps a task's named values in memory and turns them into the bytes of its file and back. Items
 * stay in a vector in the order they were added, while a map from name to position makes lookups
 * quick, so both must change together. Load compares the file's stamp with the stored one before
 * it parses anything, and Save takes a new stamp so that other holders of the data notice the
 * change.
 */
#include "media/tasks/kvTaskData.h"

#include <algorithm>

#include "foundation/core/kxSysUtils.h"
#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

// Task files are a few hundred bytes; anything far larger is no task file.
constexpr int64_t kMaxTaskFileSize = 16 * 1024 * 1024;

// Bytes are shifted out lowest first, so the layout doesn't depend on the machine; GetGUID must
// mirror it.
void PutGUID(std::string& out, const TGUID& g) {
  auto put = [&out](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put(g.D1, 4);
  put(g.D2, 2);
  put(g.D3, 2);
  out.append(reinterpret_cast<const char*>(g.D4), 8);
}

TGUID GetGUID(const std::string& data) {
  auto get = [&data](size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(static_cast<uint8_t>(data[at + i])) << (8 * i);
    return v;
  };
  TGUID g;
  g.D1 = static_cast<uint32_t>(get(0, 4));
  g.D2 = static_cast<uint16_t>(get(4, 2));
  g.D3 = static_cast<uint16_t>(get(6, 2));
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(data[8 + i]);
  return g;
}

}  // namespace

// 300 becomes 0xAC 0x02: the low seven bits (44) with the high bit set, then 300 >> 7 = 2.
void WriteVarInt(std::string& out, uint32_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

bool ReadVarInt(const std::string& data, size_t& position, uint32_t& value) {
  uint64_t v = 0;
  size_t at = position;
  for (int i = 0; i < 5; ++i) {
    if (at >= data.size()) return false;
    const uint8_t b = static_cast<uint8_t>(data[at++]);
    v |= uint64_t(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      // Five bytes carry 35 bits, so a fifth byte can push the value past 32 bits; that is refused
      // too.
      if (v > 0xFFFFFFFFu) return false;
      value = static_cast<uint32_t>(v);
      position = at;
      return true;
    }
  }
  return false;
}

std::string TTaskData::GetValue(const std::string& name) const {
  auto it = mIndex.find(name);
  return it == mIndex.end() ? std::string() : mItems[it->second].second;
}

void TTaskData::SetValue(const std::string& name, const std::string& value) {
  auto it = mIndex.find(name);
  if (it != mIndex.end()) {
    mItems[it->second].second = value;
    return;
  }
  // The size before the append is the new item's position.
  mIndex.emplace(name, mItems.size());
  mItems.emplace_back(name, value);
}

void TTaskData::RebuildIndex() {
  mIndex.clear();
  for (size_t i = 0; i < mItems.size(); ++i) mIndex.emplace(mItems[i].first, i);
}

bool TTaskData::Load(TStream* stream) {
  const int64_t remaining = stream->GetRemaining();
  if (remaining < 16 || remaining > kMaxTaskFileSize) return false;
  std::string data(static_cast<size_t>(remaining), '\0');
  if (stream->ReadBuf(data.data(), static_cast<int32_t>(remaining)) != remaining) return false;
  const TGUID stamp = GetGUID(data);
  if (stamp == Stamp) return true;
  // Names keep their places, so the index stays valid; an item missing from the file now reads as
  // empty.
  for (auto& item : mItems) item.second.clear();
  Stamp = stamp;
  size_t position = 16;
  bool whole = true;
  while (position < data.size()) {
    uint32_t nameLength = 0, valueLength = 0;
    size_t at = position;
    // The sum is taken in 64 bits because two 32-bit lengths could wrap and pass the check.
    if (!ReadVarInt(data, at, nameLength) || !ReadVarInt(data, at, valueLength) ||
        uint64_t{nameLength} + valueLength > data.size() - at) {
      whole = false;
      break;
    }
    std::string name = data.substr(at, nameLength);
    std::string value = data.substr(at + nameLength, valueLength);
    position = at + nameLength + valueLength;
    if (!value.empty()) SetValue(name, value);
  }
  if (!whole) return false;
  const size_t empty = static_cast<size_t>(
      std::count_if(mItems.begin(), mItems.end(), [](const auto& item) { return item.second.empty(); }));
  // With four items, two empty ones trigger the removal and one doesn't. Removal shifts positions,
  // hence the rebuilt index.
  if (!mItems.empty() && empty * 2 >= mItems.size()) {
    std::erase_if(mItems, [](const auto& item) { return item.second.empty(); });
    RebuildIndex();
  }
  return true;
}

void TTaskData::Save(TStream* stream) {
  Stamp = NewGUID();
  std::string out;
  PutGUID(out, Stamp);
  for (const auto& [name, value] : mItems) {
    // Setting a value to empty is thus how an item leaves the file.
    if (value.empty()) continue;
    WriteVarInt(out, static_cast<uint32_t>(name.size()));
    WriteVarInt(out, static_cast<uint32_t>(value.size()));
    out += name;
    out += value;
  }
  // One write: the file is shared with the converter, which reads it only under its own lock.
  stream->WriteBuf(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace slm
