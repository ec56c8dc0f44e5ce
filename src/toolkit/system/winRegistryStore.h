// The system registry's functions over an INI file in the user's configuration folder
// ($XDG_CONFIG_HOME/slidemill/registry.ini). Each key is a section named by its full path from the
// root ("HKEY_CURRENT_USER\Software\Name"); a key exists when its section or a section below it
// does. Each value is a line "name=kind:data": "sz:" and "expand:" hold text, "hex(type):" the
// bytes in hexadecimal; the default value is named "@" and every other name starts with ".".
// Names, paths and text escape "%", "=", "[", "]", ";", blanks and control characters as %XX of
// their UTF-8 bytes. Names of keys and values compare without regard to case.
//
// Every call answers a status of the system's kind and never raises. Before each call the file is
// read again when another process replaced it; each change is made under an exclusive lock on
// "registry.ini.lock" against the file as it stands, and written through a temporary file.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

struct HKEY__;
using HKEY = HKEY__*;
using REGSAM = uint32_t;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(uintptr_t{0x80000003u});

constexpr int32_t ERROR_SUCCESS = 0;
constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr int32_t ERROR_ACCESS_DENIED = 5;
constexpr int32_t ERROR_INVALID_HANDLE = 6;
constexpr int32_t ERROR_WRITE_FAULT = 29;
constexpr int32_t ERROR_INVALID_PARAMETER = 87;
constexpr int32_t ERROR_ALREADY_EXISTS = 183;
constexpr int32_t ERROR_MORE_DATA = 234;
constexpr int32_t ERROR_NO_MORE_ITEMS = 259;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr uint32_t REG_OPTION_NON_VOLATILE = 0;
constexpr uint32_t REG_CREATED_NEW_KEY = 1;
constexpr uint32_t REG_OPENED_EXISTING_KEY = 2;
constexpr uint32_t REG_STANDARD_FORMAT = 1;

// Keys opened or created here are closed by RegCloseKey; the four roots need no closing. Values
// need KEY_QUERY_VALUE to be read and KEY_SET_VALUE to be changed; enumerating subkeys needs
// KEY_ENUMERATE_SUB_KEYS, creating one below KEY_CREATE_SUB_KEY.
int32_t RegOpenKeyExW(HKEY parent, const char16_t* subKey, uint32_t options, REGSAM access, HKEY* result);
int32_t RegCreateKeyExW(HKEY parent, const char16_t* subKey, uint32_t reserved, const char16_t* keyClass,
                        uint32_t options, REGSAM access, const void* security, HKEY* result,
                        uint32_t* disposition);
int32_t RegCloseKey(HKEY key);
// nameLength: characters the buffer holds, terminator included. On success it becomes the name's
// length; on ERROR_MORE_DATA the length the name needs without its terminator.
int32_t RegEnumKeyExW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* reserved,
                      char16_t* keyClass, uint32_t* classLength, void* lastWrite);
// Refuses (ERROR_ACCESS_DENIED) a key that still has subkeys.
int32_t RegDeleteKeyW(HKEY parent, const char16_t* subKey);
// Writes the key, its values and its subkeys, named relative to it, to a new INI file; a file that
// exists already gives ERROR_ALREADY_EXISTS.
int32_t RegSaveKeyW(HKEY key, const char16_t* fileName, const void* security);
int32_t RegSaveKeyExW(HKEY key, const char16_t* fileName, const void* security, uint32_t flags);
// dataSize in bytes; a null data pointer asks for the size only. A buffer too small gives
// ERROR_MORE_DATA with the size needed.
int32_t RegEnumValueW(HKEY key, uint32_t index, char16_t* name, uint32_t* nameLength, uint32_t* reserved,
                      uint32_t* type, uint8_t* data, uint32_t* dataSize);
int32_t RegDeleteValueW(HKEY key, const char16_t* name);
// A null or empty name is the key's default value.
int32_t RegQueryValueExW(HKEY key, const char16_t* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                         uint32_t* dataSize);
int32_t RegSetValueExW(HKEY key, const char16_t* name, uint32_t reserved, uint32_t type, const uint8_t* data,
                       uint32_t dataSize);

// The file the functions use; an empty name goes back to the one in the configuration folder.
// Handles stay valid across a change (tests point the registry at a temporary file).
void SetRegistryFile(const std::u16string& fileName);
std::u16string GetRegistryFile();
// Keys open now (roots not counted).
int32_t OpenRegistryKeyCount();

}  // namespace slm
