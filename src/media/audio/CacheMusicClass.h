// The entries of the music-duration cache: per file name its duration, the file's modification
// stamp when it was measured and the last use, the stamps as text.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TStream;

class TMusicTimeItem : public TRefObject {
 public:
  std::u16string FileName;
  int32_t Duration = 0;
  std::u16string ModifiedStamp;
  std::u16string LastUse;

 protected:
  ~TMusicTimeItem() override = default;
};

// Items by name (case-sensitive; the first stored under a name is the one kept), in storing order.
class TMusicTimeItems : public TRefObject {
 public:
  TMusicTimeItem* Find(const std::u16string& name) const;
  // The item of that name, made when missing.
  TMusicTimeItem* Get(const std::u16string& name);
  void Remove(const std::u16string& name);
  void Clear();
  std::vector<std::u16string> Names() const;
  int32_t Count() const { return int32_t(mOrder.size()); }

  // Replaces the items with the data's; false for a wrong header (nothing loaded). A record that
  // cannot be read completely ends the loading; the records before it stay.
  bool LoadFromBytes(const std::string& data);
  std::string SaveToBytes() const;

 protected:
  ~TMusicTimeItems() override = default;

 private:
  std::vector<TRef<TMusicTimeItem>> mOrder;
  std::unordered_map<std::u16string, TMusicTimeItem*> mByName;
};

}  // namespace slm
