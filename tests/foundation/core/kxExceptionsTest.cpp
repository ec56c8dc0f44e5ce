/*
 * Pins down how errors become exception objects and how those objects become report text. Fault
 * records, run-time error numbers and errno are each turned into typed exceptions, whose class
 * names and messages are compared as exact strings, \r\n included. Reports that would reach a
 * debugger or a message box are gathered by test::CaptureReports. The tests that call
 * InstallErrorHooks do so inside a death test, because the hooks act on the whole process and end
 * it with exit code 1.
 */
#include "foundation/core/kxExceptions.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <atomic>
#include <cstring>
#include <thread>

#include "support/TestSupport.h"
#include "foundation/core/winDebug.h"

namespace slm {
namespace {

// It passes no text to its base, so the default message has to come from the run-time class. The
// expected name has no namespace, although the class sits in an unnamed one inside slm.
class EMyLibraryError : public TCommonException {};

TEST(Exceptions, CommonExceptionBuildsItsMessageFromTheClassName) {
  EMyLibraryError e;
  EXPECT_EQ(e.Message(), "Korvell Exception: \"EMyLibraryError\"");
  TCommonException given("explicit text");
  EXPECT_EQ(given.Message(), "explicit text");
}

TEST(Exceptions, RaiseLastSystemError) {
  // RaiseLastSystemError takes its code from errno, so errno must be set right before the call.
  // Zero selects the general sentence instead of a numbered one.
  errno = 0;
  try {
    RaiseLastSystemError();
    FAIL() << "nothing raised";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.Message(), "A call to an OS function failed");
    EXPECT_EQ(e.ErrorCode, 0);
  }
  // ENOENT is 2 on Linux, which gives "Code: 2." followed by the system's own text on a second
  // line.
  errno = ENOENT;
  try {
    RaiseLastSystemError();
    FAIL() << "nothing raised";
  } catch (const EOSError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
    EXPECT_EQ(e.Message(), "System Error.  Code: 2.\r\nNo such file or directory");
  }
}

TEST(Exceptions, SystemErrorTextHasNoTrailingPunctuation) {
  // 9999 is no defined errno value, so it covers the text for unknown codes, which must not be
  // empty either.
  for (int code : {EPERM, ENOENT, EACCES, ENOSPC, 9999}) {
    std::string t = SystemErrorText(code);
    ASSERT_FALSE(t.empty());
    char last = t.back();
    // Without the cast, a byte above 127 would be negative where char is signed and would be taken
    // for a control character.
    EXPECT_TRUE(last != '.' && last != ' ' && static_cast<unsigned char>(last) >= 32) << t;
  }
}

TEST(Exceptions, ReportText) {
  // With an empty message and a null address the fixed frame still shows: the address prints as
  // eight zeros and the message line shrinks to a lone full stop.
  Exception empty("");
  std::string t = FormatExceptionText(&empty, nullptr);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(t.rfind("Exception Exception  in module ", 0), 0u) << t;
  EXPECT_NE(t.find(" at 00000000.\r\n.\r\n"), std::string::npos) << t;

  // std::runtime_error is not derived from Exception. Its class name still appears, without
  // "std::", but the report stops after the first line.
  std::runtime_error foreign("x");
  std::string f = FormatExceptionText(&foreign, nullptr);
  EXPECT_NE(f.find("Exception runtime_error  in module "), std::string::npos);
  EXPECT_EQ(f.find("\r\n"), std::string::npos) << "no message for objects outside the tree";

  char small[16];
  // The buffer form cuts the text to fit: 16 bytes hold 15 characters and the terminator, and the
  // returned length leaves the terminator out.
  EXPECT_EQ(FormatExceptionText(&empty, nullptr, small, sizeof small), 15);
  EXPECT_EQ(std::strlen(small), 15u);
}

TEST(Exceptions, ReportOfAnAddressInsideALibraryIsRelativeToIt) {
  // cos lives in the maths library, not in the test program.
  double (*cosine)(double) = &std::cos;
  const void* addr = reinterpret_cast<const void*>(cosine);
  Exception e("m");
  std::string t = FormatExceptionText(&e, addr);
  EXPECT_NE(t.find("in module libm.so"), std::string::npos) << t;
  // The load address changes from run to run, so the expected offset is worked out here. A base of
  // 0x7F0000000000 and a function at 0x7F0000012340 would give " at 00012340.".
  Dl_info info{};
  ASSERT_NE(dladdr(addr, &info), 0);
  char offset[32];
  std::snprintf(offset, sizeof offset, " at %08llX.",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(addr) -
                                                reinterpret_cast<uintptr_t>(info.dli_fbase)));
  EXPECT_NE(t.find(offset), std::string::npos) << t;
}

TEST(Exceptions, FaultRecordsMapToClassesAndMessages) {
  struct Case {
    // The last row is a code with no class of its own. It falls back to EExternalException, and
    // the message carries the code in lower-case hex.
    uint32_t code;
    const char* cls;
    const char* message;
  } cases[] = {
      {ExceptionCode::IntDivideByZero, "EDivByZero", "Division by zero"},
      {ExceptionCode::ArrayBoundsExceeded, "ERangeError", "Range check error"},
      {ExceptionCode::IntOverflow, "EIntOverflow", "Integer overflow"},
      {ExceptionCode::FltInvalidOperation, "EInvalidOp", "Invalid floating point operation"},
      {ExceptionCode::FltDivideByZero, "EZeroDivide", "Floating point division by zero"},
      {ExceptionCode::FltOverflow, "EOverflow", "Floating point overflow"},
      {ExceptionCode::FltUnderflow, "EUnderflow", "Floating point underflow"},
      {ExceptionCode::PrivilegedInstruction, "EPrivilege", "Privileged instruction"},
      {ExceptionCode::StackOverflow, "EStackOverflow", "Stack overflow"},
      {ExceptionCode::ControlCExit, "EControlC", "Control-C hit"},
      {0xE0001234, "EExternalException", "External exception e0001234"},
  };
  for (const Case& c : cases) {
    TExceptionRecord r;
    r.Code = c.code;
    auto e = CreateExceptionFromRecord(r);
    EXPECT_EQ(e->ClassName(), c.cls);
    EXPECT_EQ(e->Message(), c.message);
    // A fatal check, since the next line dereferences the same cast. Each class in the table must
    // derive from EExternal and keep the record it was made from.
    ASSERT_NE(dynamic_cast<EExternal*>(e.get()), nullptr);
    EXPECT_EQ(dynamic_cast<EExternal*>(e.get())->Record.Code, c.code);
  }
}

TEST(Exceptions, AccessViolationNamesReadOrWrite) {
  TExceptionRecord r;
  r.Code = ExceptionCode::AccessViolation;
  // The address of strlen lies in a loaded module, so the message takes its long form with the
  // module name. Address 8 further down belongs to no module and gives the short form.
  r.Address = reinterpret_cast<const void*>(&::strlen);
  r.Write = true;
  r.AccessAddress = reinterpret_cast<const void*>(0x10);
  auto e = CreateExceptionFromRecord(r);
  EXPECT_EQ(e->ClassName(), "EAccessViolation");
  EXPECT_NE(e->Message().find("in module '"), std::string::npos);
  EXPECT_NE(e->Message().find("'. Write of address 00000010"), std::string::npos) << e->Message();
  r.Write = false;
  r.Address = reinterpret_cast<const void*>(0x8);
  EXPECT_EQ(CreateExceptionFromRecord(r)->Message(), "Access violation at address 00000008. Read of address 00000010");
}

TEST(Exceptions, RuntimeErrorsRaiseTheirClasses) {
  // EXPECT_THROW also accepts derived classes, so these lines fix the family of the error, not its
  // exact type.
  EXPECT_THROW(RaiseRuntimeError(1), EOutOfMemory);
  EXPECT_THROW(RaiseRuntimeError(2), EInvalidPointer);
  EXPECT_THROW(RaiseRuntimeError(3), EDivByZero);
  EXPECT_THROW(RaiseRuntimeError(16), EVariantError);
  EXPECT_THROW(RaiseRuntimeError(21), EAssertionFailed);
  try {
    RaiseRuntimeError(101);
    FAIL() << "nothing raised";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Disk full");
    EXPECT_EQ(e.ErrorCode, 101);
  }
  // 77 has no text of its own and falls back to the number, unlike 101 above.
  EXPECT_EQ(InOutErrorMessage(77), "I/O error 77");
  EXPECT_THROW(AbstractError(), EAbstractError);
  EXPECT_EQ(OutOfMemoryObject().Message(), "Out of memory");
}

TEST(Exceptions, AssertionReportsAndAborts) {
  test::CaptureReports reports;
  try {
    SLM_ASSERT(1 + 1 == 3, "sums");
    FAIL();
  } catch (const EAbort& e) {
    // The compared prefix stops before the line number, so the assertion can move within this
    // file. The file name appears without its directory.
    EXPECT_EQ(e.Message().rfind("Asseertion with message: 'sums' (kxExceptionsTest.cpp, line: ", 0), 0u) << e.Message();
  }
  ASSERT_EQ(reports.DebugLines().size(), 1u);
  ASSERT_EQ(reports.Boxes().size(), 1u);
  // An EAbort is never shown.
  EAbort silent("quiet");
  ShowException(&silent, nullptr);
  // Still the one box left by the failed assertion above.
  EXPECT_EQ(reports.Boxes().size(), 1u);
}

TEST(Exceptions, WindowedProgramsShowReportsInABox) {
  test::CaptureReports reports;
  SetConsoleApp(false);
  Exception e("broken");
  ShowException(&e, nullptr);
  // The setting is global, so it is put back before the checks: a failing ASSERT leaves the test
  // at once and would skip the reset.
  SetConsoleApp(true);
  ASSERT_EQ(reports.Boxes().size(), 1u);
  // A captured box is stored as its caption, a bar and then its text.
  EXPECT_EQ(reports.Boxes()[0].rfind("Application Error|Exception Exception  in module ", 0), 0u);
}

TEST(DebugTraceTest, PrefixDigits) {
  // 0x1A2B prints with four digits, while 0x10000, which needs five, is padded to eight.
  EXPECT_EQ(DebugTracePrefix(0x1A2B), "$1A2B ");
  EXPECT_EQ(DebugTracePrefix(0x12345678), "$12345678 ");
  EXPECT_EQ(DebugTracePrefix(0x10000), "$00010000 ");
  test::CaptureReports reports;
  DebugTrace(u"hello");
  ASSERT_EQ(reports.DebugLines().size(), 1u);
  EXPECT_EQ(reports.DebugLines()[0].substr(0, 1), "$");
  // The digits of the prefix are not known in advance, so only the leading "$" and the last six
  // characters, a space and "hello", are compared.
  EXPECT_EQ(reports.DebugLines()[0].substr(reports.DebugLines()[0].size() - 6), " hello");
}

using ErrorHooksDeathTest = ::testing::Test;

TEST(ErrorHooksDeathTest, FatalSignalIsReportedWithExitCode1) {
  // In this style the child process starts the test program afresh instead of continuing from a
  // bare fork, which matters once threads and signal handlers are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallErrorHooks();
        std::raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(1), "Exception EAccessViolation  in module");
}

TEST(ErrorHooksDeathTest, AFaultWhileTheOutputIsLockedIsStillReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Another thread holds the lock of the standard error stream for good: a report made through
  // that stream (or through the allocator's locks) would never end. The alarm ends a hang.
  EXPECT_EXIT(
      {
        InstallErrorHooks();
        ::alarm(20);
        std::atomic<bool> locked{false};
        std::thread([&] {
          ::flockfile(stderr);
          // Set only after the lock is taken, so the main thread cannot reach the fault while the
          // stream is still free.
          locked = true;
          // pause returns after a handled signal, so it is called again for good. The thread must
          // not end while it owns the lock.
          for (;;) ::pause();
        }).detach();
        while (!locked) std::this_thread::yield();
        // A real write fault at a known address (not a null store, which the sanitizers catch first).
        void* page = ::mmap(reinterpret_cast<void*>(0x20000000), 4096, PROT_NONE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (page != reinterpret_cast<void*>(0x20000000)) ::_exit(2);
        *static_cast<volatile int*>(page) = 1;
      },
      ::testing::ExitedWithCode(1),
      "Exception EAccessViolation  in module [^ ]+ at [0-9A-F]{8,}\\.\r\nAccess violation at address [0-9A-F]{8,} "
      "in module '[^']+'\\. Write of address 20000000\\.");
}

TEST(ErrorHooksDeathTest, UncaughtExceptionIsReportedWithExitCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An exception that leaves a thread function ends in std::terminate, so join does not return.
  // The pattern asks for a full stop that the thrown text lacks: the report adds it.
  EXPECT_EXIT(
      {
        InstallErrorHooks();
        // Nobody catches on a thread of its own: the last-chance handler runs.
        std::thread([] { throw EOSError("gone wrong", 5); }).join();
      },
      ::testing::ExitedWithCode(1), "Exception EOSError  in module .*gone wrong\\.");
}

TEST(ErrorHooksDeathTest, UncaughtAbortEndsSilentlyWithExitCode1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern matches only empty error output, so even a bare header line would fail the test.
  EXPECT_EXIT(
      {
        InstallErrorHooks();
        std::thread([] { throw EAbort("silent"); }).join();
      },
      ::testing::ExitedWithCode(1), "^$");
}

}  // namespace
}  // namespace slm
