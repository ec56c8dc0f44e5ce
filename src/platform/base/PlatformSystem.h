// Stand-in for the system queries of the base library: the reported Windows version, the user's
// locale, the program's file, the clock, sleeping, date and time, the environment, the current
// directory, random bytes and shared libraries. Text crosses this layer as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm::platform {

// --- version ----------------------------------------------------------------------------------

constexpr uint32_t kPlatformWin32Windows = 1;  // the version-4 consumer platform
constexpr uint32_t kPlatformWin32NT = 2;

struct TReportedVersion {
  uint32_t PlatformId = 0;
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Build = 0;
  std::string ServicePack;
};

// What this platform answers to the version query: a current NT system, 10.0.
TReportedVersion ReportedWindowsVersion();

// --- locale -----------------------------------------------------------------------------------

struct TPlatformLocale {
  uint32_t LocaleId = 1033;
  bool DoubleByte = false;                             // the language's code page is a double-byte one
  std::vector<std::pair<uint8_t, uint8_t>> LeadBytes;  // lead-byte ranges of that code page
};

// The user's POSIX locale name: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
std::string UserLocaleName();
// Windows locale identifier for a POSIX locale name ("de_CH.UTF-8" -> 0x0807); 1033 for "C",
// "POSIX", an empty name and languages without an identifier here.
uint32_t LocaleIdOfPosixName(const std::string& name);
// The user's locale as the system's locale record sees it.
TPlatformLocale UserLocale();

// --- program, environment, directories ---------------------------------------------------------

// Folder of the running program with a trailing "/"; empty when it cannot be found.
std::string ProgramFolder();
// Value of an environment variable; an exact name first, then one that differs only in ASCII case
// (the names of the system the suite comes from ignore case). False when none is set.
bool GetEnvironmentValue(const std::string& name, std::string& value);
// False when the system cannot tell (for instance the directory was removed).
bool GetCurrentDirectory(std::string& dir);
bool SetCurrentDirectory(const std::string& dir);

// System text (UTF-8, possibly invalid) as UTF-16; malformed bytes become U+FFFD.
std::u16string SystemTextToWide(const std::string& text);

// --- time -------------------------------------------------------------------------------------

// Milliseconds of a monotonic clock from an arbitrary origin.
uint64_t MonotonicMs();
// Replaces the clock MonotonicMs reads (tests install a fake clock); null restores the system
// clock. Returns the previous hook.
using MonotonicClockHook = uint64_t (*)();
MonotonicClockHook SetMonotonicClockHook(MonotonicClockHook hook);
void SleepMs(uint32_t ms);
TSystemTime LocalSystemTime();
TSystemTime UtcSystemTime();

// --- randomness -------------------------------------------------------------------------------

// Fills the buffer from the system's random source; false when it fails.
bool RandomBytes(void* buffer, size_t size);

// --- shared libraries -------------------------------------------------------------------------

// Loads a shared library; a name without a folder is looked for in the program folder first,
// then on the system's search path. Null when it cannot be loaded.
void* LoadSharedLibrary(const std::string& name);
// Address of an exported symbol, or null.
void* SharedLibrarySymbol(void* library, const char* name);
bool FreeSharedLibrary(void* library);

}  // namespace slm::platform
