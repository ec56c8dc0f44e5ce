/*
 * Wraps library loading in a switch to the program folder and back, looks up exported entries, and
 * saves and restores the floating-point environment. Both public loaders end in LoadFromAppDir,
 * the wide one after conversion to UTF-8.
 */
#include "foundation/desktop/kxLibUtils.h"

#include <cfenv>

#include "platform/base/PlatformSystem.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

// The header reserves 64 raw bytes instead of naming fenv_t; a platform with a larger type must
// fail here rather than overrun mSaved.
static_assert(sizeof(std::fenv_t) <= 64, "floating-point environment does not fit the guard");

namespace {

// Found once from the program's file name; released with the unit.
const std::string& AppFolder() {
  static const std::string folder = platform::ProgramFolder();
  return folder;
}

// The previous directory in the system's own bytes, so that any name can be restored.
bool EnterAppDir(std::string& previous) {
  previous.clear();
  if (!platform::GetCurrentDirectory(previous)) return false;
  const std::string& folder = AppFolder();
  // On a failure from here on, previous already holds the current directory, so
  // SetCurrentDirToAppDir hands it out even when it returns false.
  return !folder.empty() && platform::SetCurrentDirectory(folder);
}

HMODULE LoadFromAppDir(const std::string& name) {
  std::string previous;
  bool changed = EnterAppDir(previous);
  HMODULE h = platform::LoadSharedLibrary(name);
  // Without a successful change there is nothing to put back, and previous may be empty.
  if (changed) platform::SetCurrentDirectory(previous);
  return h;
}

}  // namespace

bool SetCurrentDirToAppDir(std::u16string& previous) {
  std::string current;
  bool ok = EnterAppDir(current);
  previous = platform::SystemTextToWide(current);
  return ok;
}

HMODULE LoadLibraryFromAppDirW(const std::u16string& name) { return LoadFromAppDir(WideToUTF8(name)); }

HMODULE LoadLibraryFromAppDirA(const std::string& name) { return LoadFromAppDir(name); }

void* GetProcAddressW(HMODULE module, const char16_t* name) {
  // The value is tested before the conversion, which would read memory at that address.
  if (module == nullptr || reinterpret_cast<uintptr_t>(name) <= 0xFFFF) return nullptr;
  return platform::SharedLibrarySymbol(module, WideToUTF8(name).c_str());
}

HMODULE LoadDll(const std::u16string& name) { return LoadLibraryFromAppDirW(name); }

void* GetDllProc(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return platform::SharedLibrarySymbol(module, name);
}

bool FreeDll(HMODULE module) { return module != nullptr && platform::FreeSharedLibrary(module); }

TFloatStateGuard::TFloatStateGuard() { mValid = std::fegetenv(reinterpret_cast<std::fenv_t*>(mSaved)) == 0; }

TFloatStateGuard::~TFloatStateGuard() {
  // If saving failed, mSaved holds no environment and must not be loaded.
  if (mValid) std::fesetenv(reinterpret_cast<const std::fenv_t*>(mSaved));
}

}  // namespace slm
