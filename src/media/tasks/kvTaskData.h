// The key-value file "task.info" of a conversion task: a 16-byte stamp (a GUID, new for every
// write) followed by records to the end of the file, each the name's length and the value's length
// as variable-length integers, then the name's and the value's bytes. Only items with a value are
// written. A variable-length integer holds 7 bits a byte, the lowest group first, the high bit set
// on every byte but the last (at most 5 bytes for 32 bits).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;

// Appends the variable-length form of the value.
void WriteVarInt(std::string& out, uint32_t value);
// Reads one from data[position...]; false (position unchanged) when it is cut short or longer
// than 5 bytes.
bool ReadVarInt(const std::string& data, size_t& position, uint32_t& value);

class TTaskData : public TRefObject {
 public:
  // Empty when absent.
  std::string GetValue(const std::string& name) const;
  // Adds the name when new.
  void SetValue(const std::string& name, const std::string& value);
  // Reads the rest of the stream: fewer than 16 bytes fail and change nothing; a stamp equal to the
  // stored one succeeds without reading further (the file did not change); otherwise every value is
  // emptied and the records read, a record that is cut short ending the parse with failure (what
  // was read stays). When at least half of the items are then empty, the empty ones are removed.
  bool Load(TStream* stream);
  // Takes a new stamp and writes the stamp and the items that have a value.
  void Save(TStream* stream);

  TGUID Stamp;
  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  const std::string& NameAt(int32_t index) const { return mItems[static_cast<size_t>(index)].first; }

 protected:
  ~TTaskData() override = default;

 private:
  void RebuildIndex();

  std::vector<std::pair<std::string, std::string>> mItems;
  std::unordered_map<std::string, size_t> mIndex;
};

}  // namespace slm
