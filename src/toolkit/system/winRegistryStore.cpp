/*
 * Implements the registry functions on an INI file. Each key path becomes an escaped section name,
 * and each value is one item whose text begins with its type. A key handle holds a path and
 * rights, never a section, so the file can be reloaded beneath open handles. Calls on a key take
 * the state's lock and resolve the handle; readers then Refresh the file, while writers go through
 * Change, which locks out other processes, reloads, applies the change and saves.
 */
#include "toolkit/system/winRegistryStore.h"

#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "platform/files/PlatformFiles.h"

namespace slm {

namespace {

struct TKeyHandle {
  std::u16string Path;  // from the root, unescaped, components joined by "\"
  // The rights asked for when the key was opened or created; ResolveFor compares later operations
  // with them.
  REGSAM Access = 0;
};

// Everything here is guarded by Lock. The helpers below expect it to be held and do not take it;
// std::mutex cannot be locked twice by one thread, so a function that holds it must not call
// another that takes it.
struct TRegistryState {
  std::mutex Lock;
  std::u16string CustomFile;
  TRef<TIniFile> Ini;
  platform::TFileIdentity Identity;
  bool Loaded = false;
  bool Damaged = false;  // the file exists but could not be read: it is never written over
  std::unordered_set<TKeyHandle*> Handles;
};

TRegistryState& State() {
  // Never destroyed: handles may still be closed by objects that outlive static destruction.
  static TRegistryState* state = new TRegistryState;
  return *state;
}

const char16_t* RootName(HKEY key) {
  switch (reinterpret_cast<uintptr_t>(key)) {
    case 0x80000000u: return u"HKEY_CLASSES_ROOT";
    case 0x80000001u: return u"HKEY_CURRENT_USER";
    case 0x80000002u: return u"HKEY_LOCAL_MACHINE";
    case 0x80000003u: return u"HKEY_USERS";
    default: return nullptr;
  }
}

std::u16string FileNameLocked(const TRegistryState& s) {
  if (!s.CustomFile.empty()) return s.CustomFile;
  const std::u16string config = GetXdgBaseFolder(TXdgBaseDir::ConfigHome);
  return config.empty() ? std::u16string() : config + u"/slidemill/registry.ini";
}

bool NeedsEscape(char16_t c) {
  // These characters have a meaning in INI lines or in the escape itself. The backslash is left
  // alone because it separates the components of a path. All are below 0x80, so two hex digits
  // hold them: "Code Page" becomes "Code%20Page".
  return c < 0x20 || c == 0x7F || c == u'%' || c == u'=' || c == u'[' || c == u']' || c == u';' || c == u' ';
}

std::u16string Escape(const std::u16string& text) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (NeedsEscape(c)) {
      out += u'%';
      out += kHex[(c >> 4) & 15];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

std::u16string Unescape(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int hi = 0;
    int lo = 0;
    // A % without two hex digits after it stays as it is, so "100%" in a line edited by hand
    // survives.
    if (text[i] == u'%' && i + 2 < text.size() && (hi = HexDigit(text[i + 1])) >= 0 &&
        (lo = HexDigit(text[i + 2])) >= 0) {
      out += static_cast<char16_t>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// For comparing only. SubKeys and RegSaveKeyExW use positions found in folded text on the
// original, so folding must keep the length.
std::u16string Fold(const std::u16string& s) { return FoldCaseW(s, 1, static_cast<int>(s.size())); }

// The subkey path below parent; empty components (a leading "\", doubled separators) are dropped.
std::u16string JoinPath(const std::u16string& parent, const char16_t* subKey) {
  std::u16string path = parent;
  if (subKey == nullptr) return path;
  std::u16string part;
  // The final zero ends a component just as a backslash does: "\Software\\Demo\" below
  // HKEY_CURRENT_USER gives HKEY_CURRENT_USER\Software\Demo.
  for (const char16_t* p = subKey;; ++p) {
    if (*p == u'\\' || *p == 0) {
      if (!part.empty()) path += u'\\' + part;
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return path;
}

std::u16string SectionName(const std::u16string& path) { return Escape(path); }

// The stored name of a value: "@" for the default value, "." and the escaped name otherwise.
std::u16string ValueKey(const char16_t* name) {
  if (name == nullptr || *name == 0) return u"@";
  // The dot keeps a value really named "@" apart from the default value: it is stored as ".@".
  return u"." + Escape(name);
}

// Needs a key that IsValueKey accepted; substr would raise on an empty one.
std::u16string ValueName(const std::u16string& key) { return key == u"@" ? std::u16string() : Unescape(key.substr(1)); }

bool IsValueKey(TIniItem* item) {
  if (!item->IsKey()) return false;
  const TByteString& name = item->RawName();
  return name.Length() > 0 && (name.Data()[0] == '@' || name.Data()[0] == '.');
}

struct TValueData {
  uint32_t Type = REG_NONE;
  std::vector<uint8_t> Bytes;
};

void AppendText(std::vector<uint8_t>& bytes, const std::u16string& text) {
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
}

TValueData DecodeValue(const std::u16string& stored) {
  TValueData v;
  // Leaves v untouched when the prefix does not match, so the forms can be tried in turn. "sz:Hi"
  // gives the bytes 48 00 69 00 00 00.
  auto text = [&](const std::u16string& prefix, uint32_t type) {
    if (stored.compare(0, prefix.size(), prefix) != 0) return false;
    v.Type = type;
    AppendText(v.Bytes, Unescape(stored.substr(prefix.size())) + u'\0');
    return true;
  };
  if (text(u"sz:", REG_SZ) || text(u"expand:", REG_EXPAND_SZ)) return v;
  if (stored.compare(0, 4, u"hex(") == 0) {
    size_t close = stored.find(u"):");
    uint32_t type = 0;
    bool ok = close != std::u16string::npos && close > 4;
    for (size_t i = 4; ok && i < close; ++i) {
      int d = (stored[i] >= u'0' && stored[i] <= u'9') ? stored[i] - u'0' : -1;
      // The bound is checked before the multiplication: 268435455 * 10 + 9 = 2684354559 still fits
      // in 32 bits.
      ok = d >= 0 && type <= 0x0FFFFFFF;
      type = type * 10 + static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (ok) {
      v.Type = type;
      // Starts behind "):" and stops at the first pair that is not hex, keeping the bytes before
      // it; "hex(4):01000000" gives type 4 and 01 00 00 00.
      for (size_t i = close + 2; i + 1 < stored.size(); i += 2) {
        int hi = HexDigit(stored[i]);
        int lo = HexDigit(stored[i + 1]);
        if (hi < 0 || lo < 0) break;
        v.Bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      return v;
    }
  }
  // A line nobody wrote through these functions: its text as a string.
  v.Type = REG_SZ;
  AppendText(v.Bytes, stored + u'\0');
  return v;
}

// Text values are kept readable when they are whole strings (one terminating zero, none inside).
std::u16string EncodeValue(uint32_t type, const uint8_t* data, uint32_t size) {
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2 && size % 2 == 0 && data[size - 1] == 0 &&
      data[size - 2] == 0) {
    std::u16string text;
    bool whole = true;
    // Stops before the terminating zero, which DecodeValue puts back: the six bytes of "Hi" become
    // "sz:Hi".
    for (uint32_t i = 0; i + 2 < size; i += 2) {
      char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (c == 0) whole = false;
      text += c;
    }
    if (whole) return (type == REG_SZ ? u"sz:" : u"expand:") + Escape(text);
  }
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string out = u"hex(" + UTF8ToWide(std::to_string(type)) + u"):";
  for (uint32_t i = 0; i < size; ++i) {
    out += kHex[data[i] >> 4];
    out += kHex[data[i] & 15];
  }
  return out;
}

// Reads the file again when it changed since the last look (or was never read).
void Refresh(TRegistryState& s) {
  const std::u16string file = FileNameLocked(s);
  const platform::TFileIdentity id = platform::FileIdentity(WideToUTF8(file));
  if (s.Loaded && id == s.Identity) return;
  s.Ini = MakeRef<TIniFile>();
  // A missing file is no damage: it gives an empty INI that the first change can write.
  s.Damaged = id.Exists && !s.Ini->LoadFromFile(file);
  // Drops what a failed load may have left, so readers find only the roots while Change refuses to
  // write.
  if (s.Damaged) s.Ini = MakeRef<TIniFile>();
  s.Identity = id;
  s.Loaded = true;
}

bool StartsWithFolded(const std::u16string& foldedName, const std::u16string& foldedPrefix) {
  // A backslash must follow the prefix, or "\Abc" would count as a subkey of "\Ab". The length
  // test rules out the key itself and keeps the index in range.
  return foldedName.size() > foldedPrefix.size() && foldedName.compare(0, foldedPrefix.size(), foldedPrefix) == 0 &&
         foldedName[foldedPrefix.size()] == u'\\';
}

// The direct subkeys of a path in the order the file first names them, each once.
std::vector<std::u16string> SubKeys(TIniFile* ini, const std::u16string& path) {
  std::vector<std::u16string> names;
  std::unordered_set<std::u16string> seen;
  const std::u16string prefix = Fold(SectionName(path));
  TSectionList* sections = ini->Sections();
  for (int32_t i = 0; sections && i < sections->Count(); ++i) {
    const std::u16string name = sections->GetSection(i)->GetName();
    const std::u16string folded = Fold(name);
    if (!StartsWithFolded(folded, prefix)) continue;
    // Cuts out the component after the prefix. For HKEY_USERS\A (12 characters) and the section
    // HKEY_USERS\A\Bee\C the next backslash is at 16, so 16 - 12 - 1 = 3 characters, "Bee", are
    // taken from 13 on.
    size_t end = folded.find(u'\\', prefix.size() + 1);
    size_t count = (end == std::u16string::npos ? folded.size() : end) - prefix.size() - 1;
    // Compared folded, so "Bee" and "bee" are one key under the spelling met first.
    if (seen.insert(folded.substr(prefix.size() + 1, count)).second)
      names.push_back(Unescape(name.substr(prefix.size() + 1, count)));
  }
  return names;
}

bool KeyExists(TIniFile* ini, const std::u16string& path) {
  if (path.find(u'\\') == std::u16string::npos) return true;  // a root
  // A key needs no section of its own: below a root, a section for A\B\C also makes A and A\B
  // exist.
  return ini->FindSection(SectionName(path)) != nullptr || !SubKeys(ini, path).empty();
}

std::vector<TIniItem*> Values(TIniSection* section) {
  std::vector<TIniItem*> items;
  for (int32_t i = 0; section && i < section->Count(); ++i)
    if (TIniItem* item = section->Items(i); IsValueKey(item)) items.push_back(item);
  return items;
}

// The key's path and rights; the roots allow everything.
int32_t Resolve(TRegistryState& s, HKEY key, std::u16string& path, REGSAM& access) {
  if (const char16_t* root = RootName(key)) {
    path = root;
    access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto* handle = reinterpret_cast<TKeyHandle*>(key);
  // The pointer is read only after it was found among the open handles, so a key that was already
  // closed gives an error.
  if (key == nullptr || !s.Handles.count(handle)) return ERROR_INVALID_HANDLE;
  path = handle->Path;
  access = handle->Access;
  return ERROR_SUCCESS;
}

// Resolves a key for an operation that needs the given rights (0: any).
int32_t ResolveFor(TRegistryState& s, HKEY key, REGSAM needed, std::u16string& path) {
  REGSAM access = 0;
  if (int32_t r = Resolve(s, key, path, access); r != ERROR_SUCCESS) return r;
  return (access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

HKEY NewHandle(TRegistryState& s, const std::u16string& path, REGSAM access) {
  auto* handle = new TKeyHandle{path, access};
  s.Handles.insert(handle);
  return reinterpret_cast<HKEY>(handle);
}

// Runs a change against the file as it stands under the lock between processes and writes it
// back. A change that fails to be written is dropped again.
template <class F>
int32_t Change(TRegistryState& s, F apply) {
  const std::u16string file = FileNameLocked(s);
  if (file.empty()) return ERROR_WRITE_FAULT;
  const size_t slash = file.rfind(u'/');
  if (slash != std::u16string::npos && slash > 0 && !ForceDirectoriesW(file.substr(0, slash))) return ERROR_WRITE_FAULT;
  platform::TExclusiveFileLock lock;
  if (!lock.Acquire(WideToUTF8(file) + ".lock")) return ERROR_WRITE_FAULT;
  // Must follow Acquire: another process may have written until then, and saving an older copy
  // would undo its change.
  Refresh(s);
  if (s.Damaged) return ERROR_WRITE_FAULT;
  // On an error nothing is saved and the INI is not reloaded, so apply must report it before it
  // alters anything.
  int32_t result = apply(s.Ini.Get());
  if (result != ERROR_SUCCESS) return result;
  if (!s.Ini->SaveToFile(file)) {
    // The INI in memory holds the unsaved change; clearing Loaded makes the next Refresh read the
    // file again.
    s.Loaded = false;
    return ERROR_WRITE_FAULT;
  }
  // Noted while the file lock is held, so our own save is not taken for a foreign change later.
  s.Identity = platform::FileIdentity(WideToUTF8(file));
  return ERROR_SUCCESS;
}

}  // namespace

int32_t RegOpenKeyExW(HKEY parent, const char16_t* subKey, uint32_t, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  REGSAM parentAccess = 0;
  if (int32_t r = Resolve(s, parent, path, parentAccess); r != ERROR_SUCCESS) return r;
  // Each call makes a separate handle, even for a path already open, and each needs its own
  // RegCloseKey.
  path = JoinPath(path, subKey);
  Refresh(s);
  if (!KeyExists(s.Ini.Get(), path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(s, path, access);
  return ERROR_SUCCESS;
}

int32_t RegCreateKeyExW(HKEY parent, const char16_t* subKey, uint32_t, const char16_t*, uint32_t, REGSAM access,
                        const void*, HKEY* result, uint32_t* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  REGSAM parentAccess = 0;
  if (int32_t r = Resolve(s, parent, path, parentAccess); r != ERROR_SUCCESS) return r;
  const std::u16string parentPath = path;
  path = JoinPath(path, subKey);
  Refresh(s);
  bool created = false;
  if (!KeyExists(s.Ini.Get(), path)) {
    // The right to create is asked for only when the key is missing; a parent deleted since its
    // handle was opened is refused as well.
    if (!(parentAccess & KEY_CREATE_SUB_KEY) || !KeyExists(s.Ini.Get(), parentPath)) return ERROR_ACCESS_DENIED;
    int32_t r = Change(s, [&](TIniFile* ini) {
      // Looked up again because another process may have added the key before the file lock was
      // taken. One section is enough for a whole new path, as KeyExists finds the keys between.
      if (!KeyExists(ini, path)) ini->FindOrAddSection(SectionName(path));
      return ERROR_SUCCESS;
    });
    if (r != ERROR_SUCCESS) return r;
    created = true;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(s, path, access);
  return ERROR_SUCCESS;
}

int32_t RegCloseKey(HKEY key) {
  if (RootName(key)) return ERROR_SUCCESS;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  auto* handle = reinterpret_cast<TKeyHandle*>(key);
  // Erasing first makes a second close of the same key an error instead of a second delete.
  if (key == nullptr || s.Handles.erase(handle) == 0) return ERROR_INVALID_HANDLE;
  delete handle;
  return ERROR_SUCCESS;
}

int32_t RegEnumKeyExW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t*, char16_t*,
                      uint32_t*, void*) {
  if (nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, KEY_ENUMERATE_SUB_KEYS, path); r != ERROR_SUCCESS) return r;
  Refresh(s);
  // The list is built anew for each call, so deleting a key during an enumeration moves the later
  // ones down by one index.
  const std::vector<std::u16string> names = SubKeys(s.Ini.Get(), path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string& found = names[index];
  // The room passed in counts the zero, the length given back does not: "Bee" needs 4 and reports
  // 3, whether it fitted or not.
  if (name == nullptr || found.size() + 1 > *nameLength) {
    *nameLength = static_cast<uint32_t>(found.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(char16_t));
  *nameLength = static_cast<uint32_t>(found.size());
  return ERROR_SUCCESS;
}

int32_t RegDeleteKeyW(HKEY parent, const char16_t* subKey) {
  if (subKey == nullptr || *subKey == 0) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  REGSAM access = 0;
  if (int32_t r = Resolve(s, parent, path, access); r != ERROR_SUCCESS) return r;
  path = JoinPath(path, subKey);
  return Change(s, [&](TIniFile* ini) {
    if (!KeyExists(ini, path)) return ERROR_FILE_NOT_FOUND;
    // A key with subkeys is refused, so callers delete from the deepest key up.
    if (!SubKeys(ini, path).empty()) return ERROR_ACCESS_DENIED;
    // The file may repeat a section name, and one left over would keep the key alive. Detach takes
    // the section out of the INI, so the next search moves on to another.
    while (TIniSection* section = ini->FindSection(SectionName(path))) {
      Detach(section);
      Free(section);
    }
    return ERROR_SUCCESS;
  });
}

int32_t RegSaveKeyExW(HKEY key, const char16_t* fileName, const void*, uint32_t) {
  if (fileName == nullptr || *fileName == 0) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, 0, path); r != ERROR_SUCCESS) return r;
  if (FileExistsW(fileName)) return ERROR_ALREADY_EXISTS;
  Refresh(s);
  if (!KeyExists(s.Ini.Get(), path)) return ERROR_FILE_NOT_FOUND;
  // Sections are named from the key's own name on, so the copy can be put under any parent.
  const std::u16string own = SectionName(path);
  // For HKEY_USERS\A\Bee the last backslash is at 12, so cut is 13 and the copy holds sections Bee
  // and Bee\C. A root has no backslash: npos + 1 wraps to 0 and the full name stays.
  const size_t cut = own.rfind(u'\\') + 1;
  const std::u16string folded = Fold(own);
  TRef<TIniFile> copy = MakeRef<TIniFile>();
  // Makes the copy name the key even when it has no section of its own or no values.
  copy->FindOrAddSection(own.substr(cut));
  TSectionList* sections = s.Ini->Sections();
  for (int32_t i = 0; sections && i < sections->Count(); ++i) {
    TIniSection* section = sections->GetSection(i);
    const std::u16string name = section->GetName();
    const std::u16string f = Fold(name);
    if (f != folded && !StartsWithFolded(f, folded)) continue;
    TIniSection* target = copy->FindOrAddSection(name.substr(cut));
    for (TIniItem* item : Values(section)) target->WriteString(item->GetName(), item->GetValue());
  }
  return copy->SaveToFile(fileName) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t RegSaveKeyW(HKEY key, const char16_t* fileName, const void* security) {
  return RegSaveKeyExW(key, fileName, security, REG_STANDARD_FORMAT);
}

int32_t RegEnumValueW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t*, uint32_t* type,
                      uint8_t* data, uint32_t* dataSize) {
  if (nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, KEY_QUERY_VALUE, path); r != ERROR_SUCCESS) return r;
  Refresh(s);
  const std::vector<TIniItem*> values = Values(s.Ini->FindSection(SectionName(path)));
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const std::u16string found = ValueName(values[index]->GetName());
  const TValueData value = DecodeValue(values[index]->GetValue());
  if (name == nullptr || found.size() + 1 > *nameLength) {
    *nameLength = static_cast<uint32_t>(found.size());
    return ERROR_MORE_DATA;
  }
  const uint32_t size = static_cast<uint32_t>(value.Bytes.size());
  // Both size checks come before the other outputs, so a call that fails here changes at most the
  // one length that was too small.
  if (data != nullptr && (dataSize == nullptr || *dataSize < size)) {
    if (dataSize) *dataSize = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(char16_t));
  *nameLength = static_cast<uint32_t>(found.size());
  if (type) *type = value.Type;
  if (data && size) std::memcpy(data, value.Bytes.data(), size);
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

int32_t RegDeleteValueW(HKEY key, const char16_t* name) {
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, KEY_SET_VALUE, path); r != ERROR_SUCCESS) return r;
  return Change(s, [&](TIniFile* ini) {
    TIniSection* section = ini->FindSection(SectionName(path));
    TIniItem* item = section ? section->FindKey(ValueKey(name)) : nullptr;
    if (item == nullptr) return ERROR_FILE_NOT_FOUND;
    Detach(item);
    Free(item);
    return ERROR_SUCCESS;
  });
}

int32_t RegQueryValueExW(HKEY key, const char16_t* name, uint32_t*, uint32_t* type, uint8_t* data,
                         uint32_t* dataSize) {
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, KEY_QUERY_VALUE, path); r != ERROR_SUCCESS) return r;
  Refresh(s);
  TIniSection* section = s.Ini->FindSection(SectionName(path));
  TIniItem* item = section ? section->FindKey(ValueKey(name)) : nullptr;
  if (item == nullptr) return ERROR_FILE_NOT_FOUND;
  const TValueData value = DecodeValue(item->GetValue());
  const uint32_t size = static_cast<uint32_t>(value.Bytes.size());
  // Set before the size check, so ERROR_MORE_DATA also brings the type; null data asks for type
  // and size alone and succeeds.
  if (type) *type = value.Type;
  if (data != nullptr && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (data && size) std::memcpy(data, value.Bytes.data(), size);
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

int32_t RegSetValueExW(HKEY key, const char16_t* name, uint32_t, uint32_t type, const uint8_t* data,
                       uint32_t dataSize) {
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  std::u16string path;
  if (int32_t r = ResolveFor(s, key, KEY_SET_VALUE, path); r != ERROR_SUCCESS) return r;
  const std::u16string stored = EncodeValue(type, data, dataSize);
  return Change(s, [&](TIniFile* ini) {
    if (!KeyExists(ini, path)) return ERROR_FILE_NOT_FOUND;  // deleted meanwhile
    // The section may still be missing when the key exists only through its subkeys.
    ini->FindOrAddSection(SectionName(path))->WriteString(ValueKey(name), stored);
    return ERROR_SUCCESS;
  });
}

void SetRegistryFile(const std::u16string& fileName) {
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.CustomFile = fileName;
  // Forces a load from the new name. Open handles keep their paths and from then on refer to keys
  // of the new file.
  s.Loaded = false;
}

std::u16string GetRegistryFile() {
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return FileNameLocked(s);
}

int32_t OpenRegistryKeyCount() {
  TRegistryState& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return static_cast<int32_t>(s.Handles.size());
}

}  // namespace slm
