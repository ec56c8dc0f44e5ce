/*
 * Checks loading shared libraries by name, looking up their entries and releasing them, along with
 * the promise that a call leaves the current folder and the floating-point state as it found them.
 * libm serves as the library, because cos has known values and the loader can tell where the file
 * lies. One test puts a copy of it beside the test program to show that this folder is searched
 * too.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "foundation/text/kvUTF8.h"
#include "foundation/desktop/kxLibUtils.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

using CosFn = double (*)(double);

std::string CurrentDir() { return fs::current_path().string(); }
// Resolves the /proc link to the real path, so it can be compared with other canonical paths.
fs::path ProgramDir() { return fs::canonical("/proc/self/exe").parent_path(); }

// Where libm lives on this machine, found through the loader itself.
std::string SystemLibmPath() {
  void* h = ::dlopen("libm.so.6", RTLD_NOW);
  if (h == nullptr) return std::string();
  Dl_info info{};
  void* sym = ::dlsym(h, "cos");
  // dladdr names the file that holds a known symbol, so no install path is assumed. The text
  // belongs to the loader and is copied into a string before dlclose.
  std::string path = (sym != nullptr && ::dladdr(sym, &info) != 0 && info.dli_fname) ? info.dli_fname : "";
  ::dlclose(h);
  return path;
}

TEST(kxLibUtils, LoadsASystemLibraryAndItsEntries) {
  std::string before = CurrentDir();
  HMODULE h = LoadLibraryFromAppDirW(u"libm.so.6");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CurrentDir(), before);
  auto cosine = reinterpret_cast<CosFn>(GetProcAddressW(h, u"cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_DOUBLE_EQ(cosine(M_PI), -1.0);
  EXPECT_EQ(GetProcAddressW(h, u"no_such_entry_here"), nullptr);
  // Ordinals do not exist here.
  EXPECT_EQ(GetProcAddressW(h, reinterpret_cast<const char16_t*>(uintptr_t{5})), nullptr);
  // Windows passes an ordinal as a pointer whose value fits 16 bits, 0xFFFF being the largest.
  // Such a value has to be recognised before it is read as text, since no string lies at that
  // address.
  EXPECT_EQ(GetProcAddressW(h, reinterpret_cast<const char16_t*>(uintptr_t{0xFFFF})), nullptr);
  EXPECT_EQ(GetProcAddressW(nullptr, u"cos"), nullptr);
  ::dlclose(h);

  HMODULE a = LoadLibraryFromAppDirA("libm.so.6");
  ASSERT_NE(a, nullptr);
  EXPECT_NE(GetProcAddressW(a, u"sin"), nullptr);
  ::dlclose(a);
}

TEST(kxLibUtils, FailureGivesNullAndRestoresTheDirectory) {
  std::string before = CurrentDir();
  EXPECT_EQ(LoadLibraryFromAppDirW(u"libslm-no-such-library.so"), nullptr);
  // Must give null: passed to glibc's dlopen as it is, an empty name yields a handle to the main
  // program.
  EXPECT_EQ(LoadLibraryFromAppDirW(u""), nullptr);
  EXPECT_EQ(LoadLibraryFromAppDirA("/no/such/folder/libx.so"), nullptr);
  EXPECT_EQ(CurrentDir(), before);
}

TEST(kxLibUtils, ALibraryBesideTheProgramIsFoundByItsBareName) {
  std::string libm = SystemLibmPath();
  ASSERT_FALSE(libm.empty());
  // The process id keeps test runs going on at the same time from using one another's copy.
  std::string name = "libslm-test-copy-" + std::to_string(::getpid()) + ".so";
  fs::path copy = ProgramDir() / name;
  fs::copy_file(libm, copy, fs::copy_options::overwrite_existing);
  HMODULE h = LoadLibraryFromAppDirW(UTF8ToWide(name));
  // A loaded library stays mapped after its file name is gone. Removing the copy before the
  // assertions leaves nothing behind when one of them fails.
  fs::remove(copy);
  ASSERT_NE(h, nullptr);
  auto cosine = reinterpret_cast<CosFn>(GetProcAddressW(h, u"cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(cosine), &info), 0);
  // The system's own libm may be loaded in this process too, so a working cos proves little; the
  // file name shows that the entry comes from the copy.
  EXPECT_EQ(fs::path(info.dli_fname).filename().string(), name);
  ::dlclose(h);
}

TEST(kxLibUtils, SetCurrentDirToAppDir) {
  std::string before = CurrentDir();
  // Filled beforehand to show that the call replaces the text and does not append to it.
  std::u16string previous = u"junk";
  ASSERT_TRUE(SetCurrentDirToAppDir(previous));
  EXPECT_EQ(WideToUTF8(previous), before);
  EXPECT_EQ(fs::canonical(CurrentDir()), ProgramDir());
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  fs::current_path(before);
}

TEST(kxLibUtils, DllFunctionsLoadLookUpAndRelease) {
  std::string before = CurrentDir();
  HMODULE h = LoadDll(u"libm.so.6");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(CurrentDir(), before);
  auto cosine = reinterpret_cast<CosFn>(GetDllProc(h, "cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(M_PI), -1.0);
  EXPECT_EQ(GetDllProc(h, "no_such_entry_here"), nullptr);
  EXPECT_EQ(GetDllProc(h, nullptr), nullptr);
  EXPECT_EQ(GetDllProc(nullptr, "cos"), nullptr);
  EXPECT_TRUE(FreeDll(h));
  EXPECT_FALSE(FreeDll(nullptr));
  EXPECT_EQ(LoadDll(u"libslm-no-such-library.so"), nullptr);
}

TEST(kxLibUtils, FloatStateIsRestoredAfterTheCall) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  // Starts with clear flags, so a division flag found after the call can come from the lambda
  // alone.
  std::feclearexcept(FE_ALL_EXCEPT);
  int result = CallKeepingFloatState([] {
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_DIVBYZERO);
    return 42;
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0);

  // The state has to be restored while an exception unwinds as well, and the exception must still
  // reach the caller. This also covers a callable that returns nothing.
  EXPECT_THROW(CallKeepingFloatState([]() -> void {
                 std::fesetround(FE_TOWARDZERO);
                 throw std::runtime_error("fails");
               }),
               std::runtime_error);
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

}  // namespace
}  // namespace slm
