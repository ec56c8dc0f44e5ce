/*
 * Keeps a growing table of names with ids and runs setting texts against it. Names are converted
 * to UTF-8 on entry, so the table, the lookups and the parser all work on one encoding. A lookup
 * scans a short list and otherwise walks a chained hash index that it builds on first need, which
 * is why even searching takes the list by non-const reference. Adding an entry drops the index.
 */
#include "toolkit/options/kvParamList.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

// Below this many entries a linear search beats building the index.
constexpr int32_t kParamHashMinCount = 6;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Names that SameName treats as equal must hash alike, or an indexed lookup would miss what the
// linear scan finds.
uint32_t NameHash(const std::string& name) {
  return HashUTF8Text(Bytes(name), 0, static_cast<int32_t>(name.size()));
}

// Identical bytes settle the common case without decoding either name.
bool SameName(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return SameTextW(DecodeUTF8Lenient(Bytes(a), static_cast<int32_t>(a.size())),
                   DecodeUTF8Lenient(Bytes(b), static_cast<int32_t>(b.size())));
}

void BuildParamHash(TParamInfoList& list) {
  const int32_t buckets = list.Capacity;
  // The bucket is picked by masking, which reaches each bucket only when the count is a power of
  // two: with 8 buckets the mask is 7 and hash 13 lands in bucket 5.
  SLM_ASSERT(buckets >= 2 && (buckets & (buckets - 1)) == 0, "Assertion failure");
  list.Buckets.assign(static_cast<size_t>(buckets), 0);
  list.Links.assign(static_cast<size_t>(list.Count), 0);
  for (int32_t i = 0; i < list.Count; ++i) {
    int32_t& head = list.Buckets[NameHash(list.Entries[static_cast<size_t>(i)].Name) & static_cast<uint32_t>(buckets - 1)];
    list.Links[static_cast<size_t>(i)] = head;
    head = i + 1;
  }
}

int32_t FindParamUTF8(TParamInfoList& list, const std::string& name) {
  if (list.Count < kParamHashMinCount) {
    for (int32_t i = 0; i < list.Count; ++i)
      if (SameName(list.Entries[static_cast<size_t>(i)].Name, name)) return i;
    return -1;
  }
  if (list.Buckets.empty()) BuildParamHash(list);
  const uint32_t mask = static_cast<uint32_t>(list.Buckets.size() - 1);
  for (int32_t link = list.Buckets[NameHash(name) & mask]; link != 0; link = list.Links[static_cast<size_t>(link - 1)])
    if (SameName(list.Entries[static_cast<size_t>(link - 1)].Name, name)) return link - 1;
  return -1;
}

// Bytes of multi-byte UTF-8 characters are 128 or above, so the byte-wise scan can't take part of
// one for a blank, ':' or ';'.
bool IsParamBlank(uint8_t b) { return b <= 32; }

}  // namespace

int32_t AddParamInfo(TParamInfoList& list, const std::u16string& name, int32_t id) {
  if (list.Count >= list.Capacity) {
    // The first entry gives capacity 4; the fifth finds Count 4 and doubles it to 8.
    int32_t capacity = list.Capacity < 4 ? 4 : list.Capacity;
    while (capacity <= list.Count) capacity *= 2;
    SLM_ASSERT(capacity > list.Count, "Assertion failure");
    list.Capacity = capacity;
    list.Entries.reserve(static_cast<size_t>(capacity));
  }
  list.Entries.push_back(TParamInfo{WideToUTF8(name), id});
  // Links has one slot per entry present at build time, so an index kept past this point would not
  // cover the new entry.
  list.Buckets.clear();
  list.Links.clear();
  return list.Count++;
}

void AssignParamInfoList(TParamInfoList& destination, TParamInfoList& source) {
  if (&destination == &source) return;
  // Indexing the source first lets each copy inherit the index instead of building its own.
  if (source.Count >= kParamHashMinCount && source.Buckets.empty()) BuildParamHash(source);
  destination = source;
}

int32_t ParamInfoCount(const TParamInfoList& list) { return list.Count; }

int32_t FindParamInfo(TParamInfoList& list, const std::u16string& name) { return FindParamUTF8(list, WideToUTF8(name)); }

int32_t FindParamId(TParamInfoList& list, const std::u16string& name) {
  const int32_t index = FindParamInfo(list, name);
  return index < 0 ? -1 : list.Entries[static_cast<size_t>(index)].Id;
}

bool ParseParamText(TParamInfoList& list, const std::u16string& text, const TParamApply& apply) {
  const std::string bytes = WideToUTF8(text);
  const size_t n = bytes.size();
  size_t p = 0;
  for (;;) {
    while (p < n && IsParamBlank(static_cast<uint8_t>(bytes[p]))) ++p;
    // Reached for blank text and after a trailing ';', so both are accepted.
    if (p >= n) return true;
    const size_t nameStart = p;
    while (p < n && !IsParamBlank(static_cast<uint8_t>(bytes[p])) && bytes[p] != ':' && bytes[p] != ';') ++p;
    if (p == nameStart || p >= n) return false;
    const std::string name = bytes.substr(nameStart, p - nameStart);
    while (p < n && IsParamBlank(static_cast<uint8_t>(bytes[p]))) ++p;
    if (p >= n || bytes[p] != ':') return false;
    ++p;
    const int32_t index = FindParamUTF8(list, name);
    if (index < 0) return false;
    while (p < n && IsParamBlank(static_cast<uint8_t>(bytes[p]))) ++p;
    const size_t valueStart = p;
    while (p < n && bytes[p] != ';') ++p;
    size_t valueEnd = p;
    while (valueEnd > valueStart && IsParamBlank(static_cast<uint8_t>(bytes[valueEnd - 1]))) --valueEnd;
    if (valueEnd == valueStart) return false;
    if (!apply || !apply(list.Entries[static_cast<size_t>(index)].Id, bytes.substr(valueStart, valueEnd - valueStart)))
      return false;
    if (p >= n) return true;
    SLM_ASSERT(bytes[p] == ';', "Assertion failure");
    ++p;
  }
}

}  // namespace slm
