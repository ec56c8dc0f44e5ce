// A locale made at test time by localedef from the system's locale sources (Debian's "locales"),
// in a folder of its own: while the object lives, LOCPATH points there, so that the locale can be
// chosen by name (newlocale, setlocale, LC_ALL of a child) without being installed.
#pragma once
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define SLM_TEST_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLM_TEST_HAS_LSAN 1
#endif
#endif
#ifndef SLM_TEST_HAS_LSAN
#define SLM_TEST_HAS_LSAN 0
#endif
#if SLM_TEST_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

#include "support/FileTestSupport.h"

namespace slm::test {

class GeneratedLocale {
 public:
  // name as localedef's input ("de_DE"); the locale is then name + ".UTF-8".
  explicit GeneratedLocale(const std::string& name) : mName(name + ".UTF-8") {
    const pid_t pid = Spawn({"localedef", "-i", name, "-f", "UTF-8", mDir / mName}, -1, true);
    // localedef warns (exit code 1) about things it accepts all the same; the files tell.
    if (pid > 0) ExitCodeOf(pid);
    mOk = Exists(mDir / mName + "/LC_TIME") && Exists(mDir / mName + "/LC_NUMERIC");
    if (mOk) mEnv.Set("LOCPATH", mDir.Path());
  }
  bool Ok() const { return mOk; }
  const std::string& Name() const { return mName; }
  const std::string& Folder() const { return mDir.Path(); }

 private:
  std::string mName;
  TempDir mDir;
  EnvGuard mEnv;
  bool mOk = false;
};

// Under CI a locale that cannot be made fails the test; elsewhere it is skipped.
inline bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// glibc's newlocale keeps the search path it builds from LOCPATH (a few bytes a call, never
// freed): while the object lives, the leak checker of sanitizer builds does not count them.
class LocalePathLeaksIgnored {
 public:
#if SLM_TEST_HAS_LSAN
  LocalePathLeaksIgnored() { __lsan_disable(); }
  ~LocalePathLeaksIgnored() { __lsan_enable(); }
#endif
};

// Switches one category of the process's C locale for the scope, back to "C" afterwards.
class ScopedCLocale {
 public:
  ScopedCLocale(int category, const std::string& name) : mCategory(category) {
    mOk = std::setlocale(category, name.c_str()) != nullptr;
  }
  ~ScopedCLocale() { std::setlocale(mCategory, "C"); }
  bool Ok() const { return mOk; }

 private:
  int mCategory;
  bool mOk = false;
};

}  // namespace slm::test

// In a test body: makes the locale or ends the test (a failure under CI, else a skip).
#define SLM_GENERATED_LOCALE(variable, name)                                                 \
  ::slm::test::GeneratedLocale variable(name);                                               \
  if (!variable.Ok()) {                                                                      \
    if (::slm::test::InContinuousIntegration()) {                                            \
      FAIL() << "localedef could not make " << (name);                                       \
    }                                                                                        \
    GTEST_SKIP() << "localedef or the locale sources (package locales) are missing";         \
  }
