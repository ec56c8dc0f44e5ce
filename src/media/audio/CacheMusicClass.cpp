/*
 * Keeps music time records by file name and converts them to and from a byte string. A map serves
 * lookups while mOrder holds the references and the insertion order, so adding and removing must
 * change both. Saving writes header, version and then the records in that order; loading reads the
 * same sequence back and so restores it.
 */
#include "media/audio/CacheMusicClass.h"

#include <algorithm>
#include <cstring>

namespace slm {

namespace {

constexpr int32_t kMaxStringUnits = 32768;
constexpr char16_t kHeader[] = u"SLMMUSICTIMESCACHE";
constexpr char16_t kVersion[] = u"1";

// Low byte first whatever the machine's byte order: 300 becomes 2C 01 00 00.
void PutInt(std::string& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char(uint32_t(v) >> (8 * i)));
}

// The length prefix counts UTF-16 units, not bytes: "1" is stored as 01 00 00 00 31 00.
void PutString(std::string& out, const std::u16string& s) {
  PutInt(out, int32_t(s.size()));
  for (char16_t c : s) {
    out.push_back(char(c & 0xff));
    out.push_back(char(c >> 8));
  }
}

struct TReader {
  const std::string& Data;
  size_t At = 0;
  size_t Left() const { return Data.size() - At; }
  bool Int(int32_t& v) {
    if (Left() < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= uint32_t(uint8_t(Data[At + size_t(i)])) << (8 * i);
    At += 4;
    v = int32_t(u);
    return true;
  }
  bool String(std::u16string& s) {
    int32_t n = 0;
    // The sign is tested before the cast to size_t, which would turn a negative length into a huge
    // one. Checking the remaining bytes before the resize keeps the copy inside the data.
    if (!Int(n) || n < 0 || n > kMaxStringUnits || Left() < size_t(n) * 2) return false;
    s.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i)
      s[size_t(i)] = char16_t(uint8_t(Data[At + 2 * size_t(i)]) | uint8_t(Data[At + 2 * size_t(i) + 1]) << 8);
    At += size_t(n) * 2;
    return true;
  }
};

}  // namespace

TMusicTimeItem* TMusicTimeItems::Find(const std::u16string& name) const {
  auto it = mByName.find(name);
  return it == mByName.end() ? nullptr : it->second;
}

TMusicTimeItem* TMusicTimeItems::Get(const std::u16string& name) {
  if (TMusicTimeItem* item = Find(name)) return item;
  TRef<TMusicTimeItem> item = MakeRef<TMusicTimeItem>();
  item->FileName = name;
  mByName[name] = item.Get();
  mOrder.push_back(item);
  return item.Get();
}

void TMusicTimeItems::Remove(const std::u16string& name) {
  auto it = mByName.find(name);
  if (it == mByName.end()) return;
  TMusicTimeItem* item = it->second;
  // The map entry goes first, since erasing from mOrder drops the list's reference to the item.
  mByName.erase(it);
  mOrder.erase(std::find_if(mOrder.begin(), mOrder.end(), [&](const auto& r) { return r.Get() == item; }));
}

void TMusicTimeItems::Clear() {
  mByName.clear();
  mOrder.clear();
}

std::vector<std::u16string> TMusicTimeItems::Names() const {
  std::vector<std::u16string> names;
  for (const auto& item : mOrder) names.push_back(item->FileName);
  return names;
}

bool TMusicTimeItems::LoadFromBytes(const std::string& data) {
  Clear();
  TReader r{data};
  std::u16string header, version;
  if (!r.String(header) || !r.String(version) || header != kHeader || version != kVersion) return false;
  while (r.Left() > 0) {
    std::u16string name, modified, used;
    int32_t duration = 0;
    // The 12 bytes are the least that can follow a name: the duration and two empty strings'
    // lengths, 4 each. A cut-off record ends the loop, but the records before it stay and the load
    // still succeeds.
    if (!r.String(name) || r.Left() < 12 || !r.Int(duration) || !r.String(modified) || !r.String(used)) break;
    if (Find(name) != nullptr) continue;  // the first stored under a name is the one used
    TMusicTimeItem* item = Get(name);
    item->Duration = duration;
    item->ModifiedStamp = modified;
    item->LastUse = used;
  }
  return true;
}

std::string TMusicTimeItems::SaveToBytes() const {
  std::string out;
  PutString(out, kHeader);
  PutString(out, kVersion);
  for (const auto& item : mOrder) {
    PutString(out, item->FileName);
    PutInt(out, item->Duration);
    PutString(out, item->ModifiedStamp);
    PutString(out, item->LastUse);
  }
  return out;
}

}  // namespace slm
