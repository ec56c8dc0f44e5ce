// The style storages the Create Style form and its pages work with: the built-in one over
// "styles.ini" and the user's one over "userstyles_v9.ini", both in the "%styles%" folder, and any
// added later.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TSLMStyleStorage;

class TStyleStorageHelper : public TRefObject {
 public:
  // Makes the built-in storage (position 0) and the user's (position 1), both read-only, each
  // given the texts it opens style projects with: the program's button folder and version text.
  TStyleStorageHelper(const std::u16string& buttonsFolder, const std::u16string& versionText);
  // Frees the storages in order.
  void Dispose() override;

  // Appends the storage (the helper takes a reference of its own); its position.
  int32_t AddStorage(TSLMStyleStorage* storage);
  // Nil out of range.
  TSLMStyleStorage* GetStorage(int32_t position) const;
  TSLMStyleStorage* GetBuiltIn() const { return GetStorage(BuiltInIndex); }
  TSLMStyleStorage* GetUser() const { return GetStorage(UserIndex); }
  int32_t GetCount() const { return static_cast<int32_t>(mStorages.size()); }
  // Whether the user's storage has an entry of that GUID.
  bool UserHasStyle(const std::u16string& guid) const;
  // Refresh of every storage in order.
  void RefreshAll();

  int32_t BuiltInIndex = 0;
  int32_t UserIndex = 1;
  std::u16string ButtonsFolder;
  std::u16string VersionText;

 protected:
  ~TStyleStorageHelper() override = default;

 private:
  std::vector<TRef<TSLMStyleStorage>> mStorages;
};

}  // namespace slm
