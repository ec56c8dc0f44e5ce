/*
 * Turns the registry functions into success flags and keeps one current key per object. The
 * virtual calls take a key from the caller; OpenKey, EnumSubKey, ValueSize and ReadString build on
 * them and work on the current key, which OpenKey replaces and Close gives up. Objects come from
 * RegistryCreator, and RegisterCodePageFonts uses two of them: one keeps the code-page table open
 * for enumeration while the other opens its subkeys in turn.
 */
#include "toolkit/system/winRegistry2.h"

#include <vector>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/text/winFontSubstitute.h"

namespace slm {

namespace {
constexpr uint32_t kFirstNameBuffer = 260;
constexpr uint32_t kLongestKeyName = 16384;
const char16_t kCodePageKey[] = u"SOFTWARE\\Classes\\MIME\\Database\\Codepage";
}  // namespace

REGSAM RegistryAccess(uint8_t kind) {
  switch (kind) {
    case 0: return KEY_READ;
    case 1: return KEY_WRITE;
    default: return KEY_ALL_ACCESS;
  }
}

void TRegistry::Dispose() {
  // Closing happens here and not in the destructor, where a derived class's CloseKey could no
  // longer be reached.
  Close();
  TRefObject::Dispose();
}

bool TRegistry::EnumKey(HKEY key, uint32_t index, std::u16string& name) {
  std::u16string buffer(kFirstNameBuffer, u'\0');
  uint32_t length = kFirstNameBuffer;
  int32_t status = RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_MORE_DATA) {
    // The length reported leaves out the zero, so a 300-character name gets a buffer of 301. A
    // name of exactly 260 fails for want of the zero yet reports 260, no more than the buffer had;
    // then the largest buffer is used.
    length = length > kFirstNameBuffer ? length + 1 : kLongestKeyName;
    buffer.assign(length, u'\0');
    status = RegEnumKeyExW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  }
  if (status != ERROR_SUCCESS) return false;
  buffer.resize(length);
  name = std::move(buffer);
  return true;
}

bool TRegistry::CreateKey(HKEY parent, const std::u16string& name, HKEY& key, uint8_t access) {
  return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, RegistryAccess(access), nullptr,
                         &key, nullptr) == ERROR_SUCCESS;
}

bool TRegistry::DeleteKey(HKEY parent, const std::u16string& name) {
  return RegDeleteKeyW(parent, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::OpenKeyHandle(HKEY parent, const std::u16string& name, HKEY& key, uint8_t access) {
  return RegOpenKeyExW(parent, name.c_str(), 0, RegistryAccess(access), &key) == ERROR_SUCCESS;
}

int32_t TRegistry::CloseKey(HKEY key) { return RegCloseKey(key); }

bool TRegistry::SaveKey(HKEY key, const std::u16string& fileName) {
  return RegSaveKeyExW(key, fileName.c_str(), nullptr, REG_STANDARD_FORMAT) == ERROR_SUCCESS;
}

bool TRegistry::EnumValue(HKEY key, uint32_t index, std::u16string& name, uint32_t& nameLength, uint32_t& type,
                          uint8_t* data, uint32_t& dataSize) {
  std::u16string buffer(nameLength + 1, u'\0');
  // The count passed includes the zero: with nameLength 10, names of up to 9 characters fit.
  // Afterwards nameLength is the real length, or the length needed when the name was too long.
  uint32_t length = nameLength;
  bool ok = RegEnumValueW(key, index, buffer.data(), &length, nullptr, &type, data, &dataSize) == ERROR_SUCCESS;
  nameLength = length;
  if (ok) name.assign(buffer.data(), length);
  return ok;
}

bool TRegistry::DeleteValue(HKEY key, const std::u16string& name) {
  return RegDeleteValueW(key, name.c_str()) == ERROR_SUCCESS;
}

bool TRegistry::QueryValue(HKEY key, const std::u16string& name, uint32_t& size, uint8_t* data, uint32_t& type) {
  // With data null only size and type are filled in; with a buffer that is too small the call
  // fails and size tells the bytes needed.
  return RegQueryValueExW(key, name.c_str(), nullptr, &type, data, &size) == ERROR_SUCCESS;
}

bool TRegistry::SetValue(HKEY key, const std::u16string& name, uint32_t size, const uint8_t* data, uint32_t type) {
  return RegSetValueExW(key, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

bool TRegistry::SetValueEx(HKEY key, const std::u16string& name, uint32_t size, uint32_t, const uint8_t* data,
                           uint32_t type) {
  return RegSetValueExW(key, name.c_str(), 0, type, data, size) == ERROR_SUCCESS;
}

bool TRegistry::OpenKey(HKEY root, const std::u16string& path, uint8_t access) {
  // Since the old key is closed first, root must not be this object's own CurrentKey(), and a
  // failed open leaves no key current.
  Close();
  HKEY key = nullptr;
  mOpen = OpenKeyHandle(root, path, key, access) ? 1 : 0;
  if (mOpen) mKey = key;
  return mOpen != 0;
}

void TRegistry::Close() {
  if (!mOpen) return;
  CloseKey(mKey);
  mKey = nullptr;
  mOpen = 0;
}

bool TRegistry::EnumSubKey(uint32_t index, std::u16string& name) { return mOpen && EnumKey(mKey, index, name); }

int64_t TRegistry::ValueSize(const std::u16string& name) {
  if (!mOpen) return -1;
  uint32_t size = 0;
  uint32_t type = 0;
  return QueryValue(mKey, name, size, nullptr, type) ? static_cast<int64_t>(size) : -1;
}

bool TRegistry::ReadString(const std::u16string& name, std::u16string& text) {
  text.clear();
  const int64_t size = ValueSize(name);
  if (size < 0) return false;
  // Two bytes are just the terminating zero.
  if (size < 3) return true;
  std::vector<char16_t> buffer(static_cast<size_t>(size / 2) + 1, u'\0');
  uint32_t bytes = static_cast<uint32_t>(size / 2) * 2;
  uint32_t type = 0;
  if (!QueryValue(mKey, name, bytes, reinterpret_cast<uint8_t*>(buffer.data()), type)) return false;
  // The last unit is taken as the terminating zero and dropped: "Arial" is stored in 12 bytes, so
  // 12 / 2 - 1 = 5 characters are kept.
  text.assign(buffer.data(), static_cast<size_t>(size / 2) - 1);
  return true;
}

void TRegistry::ReadStringDefault(const std::u16string& name, const std::u16string& def, std::u16string& text) {
  // A value that exists but is empty stays empty.
  if (!ReadString(name, text)) text = def;
}

TRef<TRegistry> CreateRegistry() { return MakeRef<TRegistry>(); }

TRegistryCreator RegistryCreator = CreateRegistry;

void RegisterCodePageFonts(TFontReplacer* replacer) {
  if (replacer == nullptr) return;
  TRef<TRegistry> table = RegistryCreator();
  if (!table->OpenKey(HKEY_LOCAL_MACHINE, kCodePageKey, 0)) return;
  TRef<TRegistry> page = RegistryCreator();
  std::u16string name;
  for (uint32_t index = 0; table->EnumSubKey(index, name); ++index) {
    // A subkey that cannot be opened is passed over; opening also closes the subkey of the round
    // before.
    if (!page->OpenKey(table->CurrentKey(), name, 0)) continue;
    std::u16string font;
    if (page->ReadString(u"FixedWidthFont", font) && !font.empty())
      replacer->GetFontItem(MakeFontParams(font, 0, true, 12.0f, TRgbColor{}, TRgbColor{}));
    if (page->ReadString(u"ProportionalFont", font) && !font.empty())
      replacer->AddFallbackFont(MakeFontParams(font, 0, true, 12.0f, TRgbColor{}, TRgbColor{}), true);
  }
}

}  // namespace slm
