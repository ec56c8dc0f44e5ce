// Parameter lists of option-list cells: (name, id) pairs looked up by name ignoring case, and the
// parser of setting texts "name: value; name: value" through which a cell kind takes its
// settings. Short lists are searched linearly; from six entries on a hash index is built on the
// first search after a change. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace slm {

struct TParamInfo {
  std::string Name;  // UTF-8
  int32_t Id = 0;
};

struct TParamInfoList {
  std::vector<TParamInfo> Entries;
  int32_t Count = 0;
  // Capacity of Entries (4, doubling; always a power of two) and the bucket count of the index.
  int32_t Capacity = 0;
  // Bucket heads and per-entry links as index + 1 (0 ends); empty while no index is built.
  std::vector<int32_t> Buckets;
  std::vector<int32_t> Links;
};

// What a cell does with one accepted pair: false rejects the text.
using TParamApply = std::function<bool(int32_t id, const std::string& value)>;

// Appends (name, id); answers the new entry's index. The index is dropped.
int32_t AddParamInfo(TParamInfoList& list, const std::u16string& name, int32_t id);
// Builds the source's index, then copies it.
void AssignParamInfoList(TParamInfoList& destination, TParamInfoList& source);
int32_t ParamInfoCount(const TParamInfoList& list);
// The entry whose name equals the name ignoring case; -1 when absent.
int32_t FindParamInfo(TParamInfoList& list, const std::u16string& name);
// The entry's id; negative when absent.
int32_t FindParamId(TParamInfoList& list, const std::u16string& name);
// Applies each pair in turn. True when the whole text was accepted; the first bad pair (no name,
// no colon, unknown name, empty value, refused by apply) stops it, the pairs before it stay applied.
bool ParseParamText(TParamInfoList& list, const std::u16string& text, const TParamApply& apply);

}  // namespace slm
