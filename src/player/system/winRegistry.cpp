/*
 * Keeps at most one open key per object and sends its registry operations through a single shared
 * gate. Values can be read or written only after OpenKey succeeds; until then reads fail and
 * writes answer false. ReadString builds on ReadBinary, which asks GetDataSize first, while both
 * typed writers end in WriteValue.
 */
#include "player/system/winRegistry.h"

#include "toolkit/system/winRegistry2.h"

namespace slm::winreg {

namespace {
slm::TRegistry* gRegApiGate = nullptr;
}  // namespace

slm::TRegistry* RegApiGate() {
  if (!gRegApiGate) gRegApiGate = New<slm::TRegistry>();
  return gRegApiGate;
}

// Dispose of open key objects first: their CloseKey would otherwise make a new gate after this one
// is freed.
void FinalizeRegApiGate() { FreeAndNil(gRegApiGate); }

void TRegistry::Dispose() {
  CloseKey();
  TRefObject::Dispose();
}

bool TRegistry::KeyExists(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  // A key that exists but refuses all access also counts as absent.
  if (!RegApiGate()->OpenKeyHandle(root, path, key, kAccessAll)) return false;
  RegApiGate()->CloseKey(key);
  return true;
}

bool TRegistry::OpenKey(HKEY root, const std::u16string& path, uint8_t access) {
  // The old key is closed before the new one is tried, so a failed open leaves no key open at all.
  CloseKey();
  HKEY key = nullptr;
  mOpen = RegApiGate()->OpenKeyHandle(root, path, key, access);
  if (mOpen) mKey = key;
  return mOpen;
}

void TRegistry::CloseKey() {
  // Makes a second close do nothing, as when Dispose follows an explicit CloseKey.
  if (!mOpen) return;
  RegApiGate()->CloseKey(mKey);
  mKey = nullptr;
  mOpen = false;
}

int64_t TRegistry::GetDataSize(const std::u16string& name) {
  if (!mOpen) return -1;
  uint32_t size = 0, type = 0;
  // The null buffer asks for the size alone; 0 means an empty value, distinct from -1 for none.
  return RegApiGate()->QueryValue(mKey, name, size, nullptr, type) ? static_cast<int64_t>(size) : -1;
}

bool TRegistry::ReadBinary(const std::u16string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int64_t size = GetDataSize(name);
  if (size < 0) return false;
  std::vector<uint8_t> data(static_cast<size_t>(size));
  uint32_t got = static_cast<uint32_t>(size), type = 0;
  // An empty value skips this query, since an empty vector may give a null pointer and there is
  // nothing to fetch.
  if (size > 0 && !RegApiGate()->QueryValue(mKey, name, got, data.data(), type)) return false;
  // Trims the buffer to the count the second query reported.
  data.resize(got);
  bytes = std::move(data);
  return true;
}

bool TRegistry::ReadString(const std::u16string& name, std::u16string& text) {
  text.clear();
  std::vector<uint8_t> bytes;
  if (!ReadBinary(name, bytes)) return false;
  // An odd last byte is dropped: 5 bytes give 2 units.
  const size_t units = bytes.size() / 2;
  text.resize(units);
  for (size_t i = 0; i < units; ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // Strings written here carry no terminating zero: only a zero that is there is dropped, so that
  // the last character survives a write and a read.
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return true;
}

bool TRegistry::WriteValue(const std::u16string& name, uint32_t type, uint32_t size, const uint8_t* data) {
  return mOpen && RegApiGate()->SetValue(mKey, name, size, data, type);
}

bool TRegistry::WriteBinary(const std::u16string& name, const std::vector<uint8_t>& bytes) {
  return WriteValue(name, REG_BINARY, static_cast<uint32_t>(bytes.size()), bytes.data());
}

bool TRegistry::WriteString(const std::u16string& name, const std::u16string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  // Low byte first, the order ReadString expects: U+0416 is stored as 16 04.
  for (char16_t u : text) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return WriteValue(name, REG_SZ, static_cast<uint32_t>(bytes.size()), bytes.data());
}

bool TRegistry::DeleteValue(const std::u16string& name) { return mOpen && RegApiGate()->DeleteValue(mKey, name); }

// A value of zero bytes still exists, hence the comparison with 0 inclusive.
bool TRegistry::ValueExists(const std::u16string& name) { return GetDataSize(name) >= 0; }

}  // namespace slm::winreg
