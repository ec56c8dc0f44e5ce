// TRegistry: a wide-string wrapper over the registry functions that keeps one current key open
// and reads string values. Each virtual slot is one call of a registry function whose status it
// turns into a success flag (CloseKey answers the raw status); nothing raises. Code that wants a
// registry object asks RegistryCreator, so tests can put their own in.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "toolkit/system/winRegistryStore.h"

namespace slm {

class TFontReplacer;

// Access kinds: 0 reading, 1 writing, 2 everything.
REGSAM RegistryAccess(uint8_t kind);

class TRegistry : public TRefObject {
 public:
  // Closes the current key.
  void Dispose() override;

  // A name longer than the first buffer (260 characters) is read completely by a second call.
  virtual bool EnumKey(HKEY key, uint32_t index, std::u16string& name);
  virtual bool CreateKey(HKEY parent, const std::u16string& name, HKEY& key, uint8_t access);
  virtual bool DeleteKey(HKEY parent, const std::u16string& name);
  virtual bool OpenKeyHandle(HKEY parent, const std::u16string& name, HKEY& key, uint8_t access);
  virtual int32_t CloseKey(HKEY key);
  virtual bool SaveKey(HKEY key, const std::u16string& fileName);
  virtual bool EnumValue(HKEY key, uint32_t index, std::u16string& name, uint32_t& nameLength, uint32_t& type,
                         uint8_t* data, uint32_t& dataSize);
  virtual bool DeleteValue(HKEY key, const std::u16string& name);
  virtual bool QueryValue(HKEY key, const std::u16string& name, uint32_t& size, uint8_t* data, uint32_t& type);
  virtual bool SetValue(HKEY key, const std::u16string& name, uint32_t size, const uint8_t* data, uint32_t type);
  virtual bool SetValueEx(HKEY key, const std::u16string& name, uint32_t size, uint32_t unused,
                          const uint8_t* data, uint32_t type);

  // Closes the current key, then opens root\path; the result is also the open flag.
  bool OpenKey(HKEY root, const std::u16string& path, uint8_t access);
  void Close();
  // False when no key is open.
  bool EnumSubKey(uint32_t index, std::u16string& name);
  // Bytes of the value, or -1 when no key is open or it cannot be queried.
  int64_t ValueSize(const std::u16string& name);
  // A value of fewer than 3 bytes reads as an empty text. An empty name reads the default value.
  bool ReadString(const std::u16string& name, std::u16string& text);
  void ReadStringDefault(const std::u16string& name, const std::u16string& def, std::u16string& text);

  HKEY CurrentKey() const { return mKey; }
  bool IsOpen() const { return mOpen != 0; }

 protected:
  ~TRegistry() override = default;

 private:
  HKEY mKey = nullptr;
  uint8_t mOpen = 0;
};

// Answers a new registry object.
using TRegistryCreator = TRef<TRegistry> (*)();
TRef<TRegistry> CreateRegistry();
// The process-wide creator; it answers TRegistry objects unless something else is put in.
extern TRegistryCreator RegistryCreator;

// Registers the fonts that the code-page table of the registry names (each subkey's
// "FixedWidthFont" as a font item, its "ProportionalFont" as a fallback font, both 12 points).
// Nothing here keeps such a table, so the scan normally finds no entries.
void RegisterCodePageFonts(TFontReplacer* replacer);

}  // namespace slm
