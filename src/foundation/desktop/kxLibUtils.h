// Loading libraries with the program folder as the current directory, and calling code that may
// disturb the floating-point state.
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace slm {

using HMODULE = void*;

// Keeps the current directory in previous and makes the program folder current; true on success.
bool SetCurrentDirToAppDir(std::u16string& previous);
// Load a library while the program folder is the current directory and put the previous one back
// (also after a failure). A name without a folder is found in the program folder first, then on
// the system's search path. The handle, or null.
HMODULE LoadLibraryFromAppDirW(const std::u16string& name);
HMODULE LoadLibraryFromAppDirA(const std::string& name);
// An exported entry by its name. A name value of FFFF or less would be an ordinal, which libraries
// here do not have: the answer is null.
void* GetProcAddressW(HMODULE module, const char16_t* name);
// LoadLibraryFromAppDirW by another name; null on failure.
HMODULE LoadDll(const std::u16string& name);
// An exported entry by its 8-bit name; null for a null module or a missing entry.
void* GetDllProc(HMODULE module, const char* name);
// Releases a library that LoadDll loaded; false for a null module or a failure.
bool FreeDll(HMODULE module);

// Keeps the floating-point environment (control modes and status) while alive and restores it
// when it ends; code that may change it (creating a window, loading a driver) runs inside one.
class TFloatStateGuard {
 public:
  TFloatStateGuard();
  ~TFloatStateGuard();
  TFloatStateGuard(const TFloatStateGuard&) = delete;
  TFloatStateGuard& operator=(const TFloatStateGuard&) = delete;

 private:
  alignas(16) unsigned char mSaved[64];
  bool mValid = false;
};

// Runs call and restores the floating-point environment afterwards, also when it throws.
template <class F>
decltype(auto) CallKeepingFloatState(F&& call) {
  TFloatStateGuard guard;
  return std::forward<F>(call)();
}

}  // namespace slm
