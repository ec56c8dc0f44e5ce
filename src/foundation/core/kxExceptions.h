// The library's own exception tree, assertion reports and the process-wide error hooks.
#pragma once
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

namespace slm {

// Class name of a type as the reports show it: demangled, without namespaces.
std::string ClassNameOf(const std::type_info& type);

// printf-style formatting into a 2048-byte buffer (longer results are cut), as Exception.CreateFmt does.
std::string FormatFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Exception : public std::exception {
 public:
  // Both note where the exception was made (the code that called the constructor), which the
  // reports show as the exception's address.
  Exception();
  explicit Exception(std::string message);
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override = default;

  // The code address the exception was raised at (where it was constructed).
  const void* ExceptAddress() const { return mAddress; }

  // The message, built on first use by classes that build their own.
  const std::string& Message() const;
  void SetMessage(std::string message);
  virtual std::string ClassName() const { return ClassNameOf(typeid(*this)); }
  const char* what() const noexcept override;

 protected:
  // Descendants that make their message themselves call this from their constructor.
  void DeferMessage() { mBuilt = false; }
  // Builds the message when it was deferred; runs once, after construction is complete.
  virtual void BuildMessage() {}

 private:
  mutable std::string mMessage;
  mutable bool mBuilt = true;
  const void* mAddress = nullptr;
};

// Base of the library's own errors: by default "Korvell Exception: "<class name>"".
class TCommonException : public Exception {
 public:
  TCommonException() { DeferMessage(); }
  explicit TCommonException(std::string message) : Exception(std::move(message)) {}

 protected:
  void BuildMessage() override;
};

class EAbort : public Exception {
 public:
  using Exception::Exception;
};

class EHeapException : public Exception {
 public:
  using Exception::Exception;
  bool AllowFree = false;
};
class EOutOfMemory : public EHeapException {
 public:
  using EHeapException::EHeapException;
};
class EInvalidPointer : public EHeapException {
 public:
  using EHeapException::EHeapException;
};

class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
  int32_t ErrorCode = 0;
};

// A fault reported by the processor or the system: the code, where it happened and what it touched.
struct TExceptionRecord {
  uint32_t Code = 0;
  const void* Address = nullptr;  // faulting code address
  bool Write = false;             // access violations: a write, else a read
  const void* AccessAddress = nullptr;
};

class EExternal : public Exception {
 public:
  using Exception::Exception;
  TExceptionRecord Record;
};

#define SLM_DECLARE_EXCEPTION(Name, Parent) \
  class Name : public Parent {              \
   public:                                  \
    using Parent::Parent;                   \
  };

SLM_DECLARE_EXCEPTION(EExternalException, EExternal)
SLM_DECLARE_EXCEPTION(EIntError, EExternal)
SLM_DECLARE_EXCEPTION(EMathError, EExternal)
SLM_DECLARE_EXCEPTION(EAccessViolation, EExternal)
SLM_DECLARE_EXCEPTION(EPrivilege, EExternal)
SLM_DECLARE_EXCEPTION(EStackOverflow, EExternal)
SLM_DECLARE_EXCEPTION(EControlC, EExternal)
SLM_DECLARE_EXCEPTION(EDivByZero, EIntError)
SLM_DECLARE_EXCEPTION(ERangeError, EIntError)
SLM_DECLARE_EXCEPTION(EIntOverflow, EIntError)
SLM_DECLARE_EXCEPTION(EInvalidOp, EMathError)
SLM_DECLARE_EXCEPTION(EZeroDivide, EMathError)
SLM_DECLARE_EXCEPTION(EOverflow, EMathError)
SLM_DECLARE_EXCEPTION(EUnderflow, EMathError)
SLM_DECLARE_EXCEPTION(EInvalidCast, Exception)
SLM_DECLARE_EXCEPTION(EVariantError, Exception)
SLM_DECLARE_EXCEPTION(EAssertionFailed, Exception)
SLM_DECLARE_EXCEPTION(EAbstractError, Exception)
SLM_DECLARE_EXCEPTION(EIntfCastError, Exception)
SLM_DECLARE_EXCEPTION(ESafecallException, Exception)

class EOSError : public Exception {
 public:
  EOSError(std::string message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
  int32_t ErrorCode = 0;
};

// --- system errors ---------------------------------------------------------------------------

// The system's text for an error number, without trailing control characters, blanks and full stops.
std::string SystemErrorText(int32_t code);
// Raises EOSError for the calling thread's last system error (errno).
[[noreturn]] void RaiseLastSystemError();
[[noreturn]] void RaiseSystemError(int32_t code);

// --- fault and run-time error mapping ---------------------------------------------------------

// Run-time error kind of a system exception code (the platform's fault codes, see TExceptionRecord).
int RuntimeErrorKindOfCode(uint32_t code);
// The exception object for a fault record.
std::unique_ptr<Exception> CreateExceptionFromRecord(const TExceptionRecord& record);
// Raises the exception of a run-time error number (1 out of memory, 2 invalid pointer, 3..24 the
// kinds, others the input/output error of that number).
[[noreturn]] void RaiseRuntimeError(int errorNumber);
// Message of an input/output error number.
std::string InOutErrorMessage(int32_t code);
// The pre-made heap exception objects.
const EOutOfMemory& OutOfMemoryObject();
const EInvalidPointer& InvalidPointerObject();
// Raised where an abstract operation is called.
[[noreturn]] void AbstractError();

// Fault codes the signal layer produces (the system's exception codes).
namespace ExceptionCode {
constexpr uint32_t AccessViolation = 0xC0000005;
constexpr uint32_t ArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t FltDenormalOperand = 0xC000008D;
constexpr uint32_t FltDivideByZero = 0xC000008E;
constexpr uint32_t FltInexactResult = 0xC000008F;
constexpr uint32_t FltInvalidOperation = 0xC0000090;
constexpr uint32_t FltOverflow = 0xC0000091;
constexpr uint32_t FltStackCheck = 0xC0000092;
constexpr uint32_t FltUnderflow = 0xC0000093;
constexpr uint32_t IntDivideByZero = 0xC0000094;
constexpr uint32_t IntOverflow = 0xC0000095;
constexpr uint32_t PrivilegedInstruction = 0xC0000096;
constexpr uint32_t IllegalInstruction = 0xC000001D;
constexpr uint32_t StackOverflow = 0xC00000FD;
constexpr uint32_t ControlCExit = 0xC000013A;
}  // namespace ExceptionCode

// --- reports ----------------------------------------------------------------------------------

// The report of an exception raised at an address (see ShowException).
std::string FormatExceptionText(const std::exception* object, const void* address);
// The same into a buffer: at most size - 1 characters and a terminating zero; returns the count.
int FormatExceptionText(const std::exception* object, const void* address, char* buffer, int size);
// Shows the report unless the object is an EAbort: console programs write it to stderr,
// others to the debugger output and an error box captioned "Application Error".
void ShowException(const std::exception* object, const void* address);
// Console programs report on stderr; windowed programs say so at start-up.
void SetConsoleApp(bool console);
bool IsConsoleApp();

// --- assertions -------------------------------------------------------------------------------

// Reports a failed assertion and aborts the operation; never returns.
[[noreturn]] void AssertFailed(const std::string& message, const char* sourceFile, int line);
using TAssertHook = void (*)(const std::string& message, const char* sourceFile, int line);
// Replaces the assertion handler (the hook must throw); returns the previous one.
TAssertHook SetAssertHook(TAssertHook hook);
// The text of the default assertion report.
std::string AssertionReportText(const std::string& message, const char* sourceFile, int line);
// Reports a failed assertion as AssertFailed does, but returns: for code that has to go on
// afterwards (clean-up).
void ReportAssertFailed(const std::string& message, const char* sourceFile, int line) noexcept;

// --- process-wide hooks -----------------------------------------------------------------------

// Installs the fatal-signal report (exit code 1) and the last-chance handler for exceptions
// nobody caught; RemoveErrorHooks puts the previous handlers back. The report is written to
// standard error with plain system calls: a fault inside the allocator or under a lock is
// reported too.
void InstallErrorHooks();
void RemoveErrorHooks();

// An alternate signal stack for the calling thread while the object lives, so that the
// fatal-signal report also runs when the thread's own stack has run out. Every thread the library
// starts holds one; a thread that has one already keeps it.
class TThreadSignalStack {
 public:
  TThreadSignalStack();
  ~TThreadSignalStack();
  TThreadSignalStack(const TThreadSignalStack&) = delete;
  TThreadSignalStack& operator=(const TThreadSignalStack&) = delete;
  bool Installed() const { return mMemory != nullptr; }

 private:
  void* mMemory = nullptr;
  size_t mSize = 0;
};

}  // namespace slm

#define SLM_ASSERT(cond, message)                                     \
  do {                                                                \
    if (!(cond)) ::slm::AssertFailed((message), __FILE_NAME__, __LINE__); \
  } while (0)
#define SLM_FAIL(message) ::slm::AssertFailed((message), __FILE_NAME__, __LINE__)
#define SLM_REPORT_FAILURE(message) ::slm::ReportAssertFailed((message), __FILE_NAME__, __LINE__)
