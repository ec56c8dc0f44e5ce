// The player's registry access: a key object over the shared registry gate (the toolkit's registry
// functions, whose values live in an INI file of the user's configuration folder). Every failure
// answers false, -1 or nothing; nothing raises.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "toolkit/system/winRegistryStore.h"

namespace slm {

class TRegistry;

namespace winreg {

// The gate every call goes through: one stateless call of a registry function per operation,
// answering success. Made on first use; FinalizeRegApiGate frees it.
slm::TRegistry* RegApiGate();
void FinalizeRegApiGate();

// Access by index: 0 read, 1 write, 2 all access.
constexpr uint8_t kAccessRead = 0;
constexpr uint8_t kAccessWrite = 1;
constexpr uint8_t kAccessAll = 2;

class TRegistry : public TRefObject {
 public:
  TRegistry() = default;
  // Closes the open key.
  void Dispose() override;

  // Opens the key with all access and closes it again: true when that worked.
  static bool KeyExists(HKEY root, const std::u16string& path);
  // Closes any open key first.
  bool OpenKey(HKEY root, const std::u16string& path, uint8_t access);
  void CloseKey();
  // Bytes of the value, -1 when it is missing or no key is open.
  int64_t GetDataSize(const std::u16string& name);
  // A string value as UTF-16; a terminating zero is not part of the text. False when missing.
  bool ReadString(const std::u16string& name, std::u16string& text);
  // The value's bytes; false (and no bytes) when missing.
  bool ReadBinary(const std::u16string& name, std::vector<uint8_t>& bytes);
  bool WriteValue(const std::u16string& name, uint32_t type, uint32_t size, const uint8_t* data);
  // Type 3.
  bool WriteBinary(const std::u16string& name, const std::vector<uint8_t>& bytes);
  // Type 1: the text's UTF-16 units without a terminating zero.
  bool WriteString(const std::u16string& name, const std::u16string& text);
  bool DeleteValue(const std::u16string& name);
  bool ValueExists(const std::u16string& name);

  bool IsOpen() const { return mOpen; }

 protected:
  ~TRegistry() override = default;

 private:
  HKEY mKey = nullptr;
  bool mOpen = false;
};

}  // namespace winreg
}  // namespace slm
