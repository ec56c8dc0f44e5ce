/*
 * Turns errors from several sources into one family of exceptions and one report layout. Run-time
 * error numbers and fault codes map to kinds 3 to 24, which select message and class, while system
 * codes become EOSError. Uncaught exceptions go through LastChanceHandler to ShowException; fatal
 * signals go through FatalSignalHandler, which writes the same layout without allocating.
 * InstallErrorHooks puts both handlers in place and saves the earlier ones in gSaved for
 * RemoveErrorHooks to restore. Failed assertions pass through a replaceable hook and, if it
 * returns, end in EAbort, which ShowException leaves unreported.
 */
#include "foundation/core/kxExceptions.h"

#include <cxxabi.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformMessageBox.h"
#include "foundation/core/winDebug.h"

namespace slm {

// The demangled name comes from malloc, hence std::free, which accepts null; if demangling fails
// the raw name is used. cut ends up behind the last :: outside angle brackets, so
// slm::TBox<std::string> gives TBox<std::string>.
std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  char* d = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && d) ? d : type.name();
  std::free(d);
  // Drop namespace qualifiers outside template arguments.
  int depth = 0;
  size_t cut = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '<') ++depth;
    else if (c == '>') --depth;
    else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') cut = i + 2;
  }
  return name.substr(cut);
}

std::string FormatFmt(const char* format, ...) {
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return std::string();
  // vsnprintf returns the full length even when it had to cut, so the length is capped at 2047,
  // the characters that fit beside the terminator.
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Out of line and never inlined: the return address is the code that made the exception.
__attribute__((noinline)) Exception::Exception() : mAddress(__builtin_return_address(0)) {}

__attribute__((noinline)) Exception::Exception(std::string message)
    : mMessage(std::move(message)), mAddress(__builtin_return_address(0)) {}

const std::string& Exception::Message() const {
  if (!mBuilt) {
    // Set before building, so a BuildMessage that asks for Message again gets the current text
    // instead of recursing.
    mBuilt = true;
    const_cast<Exception*>(this)->BuildMessage();
  }
  return mMessage;
}

void Exception::SetMessage(std::string message) {
  // Marks the text as final, so a later Message call does not run BuildMessage over it.
  mBuilt = true;
  mMessage = std::move(message);
}

// The pointer refers to mMessage and lasts until the text changes. An exception thrown by
// BuildMessage cannot leave this noexcept function and ends the process through std::terminate.
const char* Exception::what() const noexcept { return Message().c_str(); }

void TCommonException::BuildMessage() { SetMessage("Korvell Exception: \"" + ClassName() + "\""); }

// --- system errors ---------------------------------------------------------------------------

std::string SystemErrorText(int32_t code) {
  char buf[256];
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form
  std::string s = text ? text : "";
  if (s.size() > 255) s.resize(255);
  // Strips trailing control characters, spaces and full stops; AddReport puts its own full stop
  // after a message.
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 32 || c == ' ' || c == '.') s.pop_back();
    else break;
  }
  return s;
}

void RaiseSystemError(int32_t code) {
  if (code == 0) throw EOSError("A call to an OS function failed", 0);
  throw EOSError(FormatFmt("System Error.  Code: %d.\r\n%s", code, SystemErrorText(code).c_str()), code);
}

// Later library calls may overwrite errno, so this must come straight after the call that failed.
void RaiseLastSystemError() { RaiseSystemError(errno); }

// --- fault and run-time error mapping ---------------------------------------------------------

int RuntimeErrorKindOfCode(uint32_t code) {
  // The results are the kind numbers used by KindMessage, KindClassName and CreateKind, so the
  // four must be changed together. Codes without a case, IllegalInstruction among them, become 22,
  // the external exception.
  switch (code) {
    case ExceptionCode::AccessViolation: return 11;
    case ExceptionCode::ArrayBoundsExceeded: return 4;
    case ExceptionCode::FltDenormalOperand:
    case ExceptionCode::FltUnderflow: return 9;
    case ExceptionCode::FltDivideByZero: return 7;
    case ExceptionCode::FltInexactResult:
    case ExceptionCode::FltInvalidOperation:
    case ExceptionCode::FltStackCheck: return 6;
    case ExceptionCode::FltOverflow: return 8;
    case ExceptionCode::IntDivideByZero: return 3;
    case ExceptionCode::IntOverflow: return 5;
    case ExceptionCode::PrivilegedInstruction: return 12;
    case ExceptionCode::StackOverflow: return 14;
    case ExceptionCode::ControlCExit: return 13;
    default: return 22;
  }
}

namespace {

const char* KindMessage(int kind) {
  static const char* const kMessages[] = {
      "Division by zero",                           // 3
      "Range check error",                          // 4
      "Integer overflow",                           // 5
      "Invalid floating point operation",           // 6
      "Floating point division by zero",            // 7
      "Floating point overflow",                    // 8
      "Floating point underflow",                   // 9
      "Invalid class typecast",                     // 10
      "Access violation",                           // 11
      "Privileged instruction",                     // 12
      "Control-C hit",                              // 13
      "Stack overflow",                             // 14
      "Invalid variant type conversion",            // 15
      "Invalid variant operation",                  // 16
      "Variant method calls not supported",         // 17
      "Error creating variant or safe array",       // 18
      "Invalid argument",                           // 19
      "Variant or safe array index out of bounds",  // 20
      "Assertion failed",                           // 21
      "External exception %x",                      // 22
      "Interface not supported",                    // 23
      "Exception in safecall method",               // 24
  };
  // The table starts at kind 3, so kind 11 reads entry 8. The text for kind 22 is a format string;
  // AddRecordMessage and RaiseRuntimeError build that message themselves instead of taking it from
  // here.
  return (kind >= 3 && kind <= 24) ? kMessages[kind - 3] : "";
}

// The class CreateKind makes for a kind, by name.
const char* KindClassName(int kind) {
  // Lets the signal report name the class without creating an object, which would allocate. The
  // order has to match the cases of CreateKind.
  static const char* const kNames[] = {
      "EDivByZero",     "ERangeError",   "EIntOverflow",    "EInvalidOp",      "EZeroDivide",
      "EOverflow",      "EUnderflow",    "EInvalidCast",    "EAccessViolation", "EPrivilege",
      "EControlC",      "EStackOverflow", "EVariantError",  "EVariantError",   "EVariantError",
      "EVariantError",  "EVariantError", "EVariantError",   "EAssertionFailed", "EExternalException",
      "EIntfCastError", "ESafecallException",
  };
  return (kind >= 3 && kind <= 24) ? kNames[kind - 3] : "EExternalException";
}

// Returns the concrete class behind a base pointer, so dynamic_cast still finds it. Kinds 15 to 20
// share EVariantError, and an unknown kind becomes EExternalException.
std::unique_ptr<Exception> CreateKind(int kind, std::string message) {
  switch (kind) {
    case 3: return std::make_unique<EDivByZero>(std::move(message));
    case 4: return std::make_unique<ERangeError>(std::move(message));
    case 5: return std::make_unique<EIntOverflow>(std::move(message));
    case 6: return std::make_unique<EInvalidOp>(std::move(message));
    case 7: return std::make_unique<EZeroDivide>(std::move(message));
    case 8: return std::make_unique<EOverflow>(std::move(message));
    case 9: return std::make_unique<EUnderflow>(std::move(message));
    case 10: return std::make_unique<EInvalidCast>(std::move(message));
    case 11: return std::make_unique<EAccessViolation>(std::move(message));
    case 12: return std::make_unique<EPrivilege>(std::move(message));
    case 13: return std::make_unique<EControlC>(std::move(message));
    case 14: return std::make_unique<EStackOverflow>(std::move(message));
    case 15: case 16: case 17: case 18: case 19: case 20:
      return std::make_unique<EVariantError>(std::move(message));
    case 21: return std::make_unique<EAssertionFailed>(std::move(message));
    case 23: return std::make_unique<EIntfCastError>(std::move(message));
    case 24: return std::make_unique<ESafecallException>(std::move(message));
    default: return std::make_unique<EExternalException>(std::move(message));
  }
}

// Text built in a fixed buffer, cut when full: the fatal-signal report may neither allocate nor
// lock, and the other reports are built the same way so that both say the same.
class TFixedText {
 public:
  TFixedText(char* buffer, size_t size) : mBuffer(buffer), mSize(size) {
    if (mSize > 0) mBuffer[0] = '\0';
  }
  TFixedText& Add(const char* text) {
    while (text != nullptr && *text != '\0') AddChar(*text++);
    return *this;
  }
  // At least minDigits digits.
  TFixedText& AddHex(uint64_t value, int minDigits, bool upper = true) {
    char digits[16];
    int n = 0;
    // Digits come out lowest first and are written back in reverse; the do loop makes 0 yield one
    // digit. AddHex(0x1A2B, 8) stores B, 2, A, 1, pads with four zeros and gives 00001A2B.
    do {
      const int d = static_cast<int>(value & 15);
      digits[n++] = static_cast<char>(d < 10 ? '0' + d : (upper ? 'A' : 'a') + d - 10);
      value >>= 4;
    } while (value != 0 && n < 16);
    for (int i = n; i < minDigits; ++i) AddChar('0');
    while (n > 0) AddChar(digits[--n]);
    return *this;
  }
  TFixedText& AddAddress(const void* p) { return AddHex(reinterpret_cast<uintptr_t>(p), 8); }
  size_t Length() const { return mLength; }

 private:
  void AddChar(char c) {
    // One byte is kept for the terminator, which is rewritten after each character, so the buffer
    // stays a valid C string: a size of 8 holds 7 characters. What does not fit is dropped without
    // an error.
    if (mLength + 1 >= mSize) return;
    mBuffer[mLength++] = c;
    mBuffer[mLength] = '\0';
  }
  char* mBuffer;
  size_t mSize;
  size_t mLength = 0;
};

const char* BaseNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// The message of a fault record. module: the full name of the module holding the faulting code
// (empty when none does).
void AddRecordMessage(TFixedText& out, const TExceptionRecord& record, const char* module) {
  const int kind = RuntimeErrorKindOfCode(record.Code);
  // Only the access violation uses Write and AccessAddress, and only the external exception shows
  // its code, in lower case like %x; the other kinds have fixed texts.
  if (kind == 11) {
    out.Add("Access violation at address ").AddAddress(record.Address);
    if (module[0] != '\0') out.Add(" in module '").Add(module).Add("'");
    out.Add(". ").Add(record.Write ? "Write" : "Read").Add(" of address ").AddAddress(record.AccessAddress);
  } else if (kind == 22) {
    out.Add("External exception ").AddHex(record.Code, 1, false);
  } else {
    out.Add(KindMessage(kind));
  }
}

// The report text (see FormatExceptionText) from its parts: the class name, the message (null for
// an object outside the library's tree), the module holding the address (empty: none) and the
// address shown.
void AddReport(TFixedText& out, const char* className, const char* message, const char* module, uintptr_t shown) {
  out.Add("Exception ").Add(className).Add("  in module ").Add(BaseNameOf(module)).Add(" at ").AddHex(shown, 8);
  if (message != nullptr) out.Add(".\r\n").Add(message).Add(".\r\n");
}

// Built on first use and then shared. InstallErrorHooks calls this and the next function, so from
// then on both objects exist and need not be built when memory is short. Throwing one throws a
// copy.
EOutOfMemory& OutOfMemoryMutable() {
  static EOutOfMemory e("Out of memory");
  return e;
}
EInvalidPointer& InvalidPointerMutable() {
  static EInvalidPointer e("Invalid pointer operation");
  return e;
}

}  // namespace

const EOutOfMemory& OutOfMemoryObject() { return OutOfMemoryMutable(); }
const EInvalidPointer& InvalidPointerObject() { return InvalidPointerMutable(); }

std::unique_ptr<Exception> CreateExceptionFromRecord(const TExceptionRecord& record) {
  std::string module;
  uintptr_t base = 0;
  if (!platform::ModuleOfAddress(record.Address, module, base)) module.clear();
  char message[1024];
  TFixedText text(message, sizeof message);
  AddRecordMessage(text, record, module.c_str());
  std::unique_ptr<Exception> e = CreateKind(RuntimeErrorKindOfCode(record.Code), message);
  if (auto* ext = dynamic_cast<EExternal*>(e.get())) ext->Record = record;
  return e;
}

std::string InOutErrorMessage(int32_t code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return FormatFmt("I/O error %d", code);
  }
}

// Numbers 1 and 2 throw the shared objects, 3 to 24 the class of that kind, and anything else an
// EInOutError: 100 gives "Read beyond end of file", 200 gives "I/O error 200".
void RaiseRuntimeError(int errorNumber) {
  if (errorNumber == 1) throw OutOfMemoryObject();
  if (errorNumber == 2) throw InvalidPointerObject();
  if (errorNumber >= 3 && errorNumber <= 24) {
    std::string msg = errorNumber == 22 ? FormatFmt("External exception %x", 0u) : KindMessage(errorNumber);
    // Throw the concrete class so handlers of the kind's class catch it.
    switch (errorNumber) {
      // Throwing what CreateKind returns would slice it to Exception, since throw copies by static
      // type, so the cases are spelled out.
      case 3: throw EDivByZero(msg);
      case 4: throw ERangeError(msg);
      case 5: throw EIntOverflow(msg);
      case 6: throw EInvalidOp(msg);
      case 7: throw EZeroDivide(msg);
      case 8: throw EOverflow(msg);
      case 9: throw EUnderflow(msg);
      case 10: throw EInvalidCast(msg);
      case 11: throw EAccessViolation(msg);
      case 12: throw EPrivilege(msg);
      case 13: throw EControlC(msg);
      case 14: throw EStackOverflow(msg);
      case 21: throw EAssertionFailed(msg);
      case 23: throw EIntfCastError(msg);
      case 24: throw ESafecallException(msg);
      case 22: throw EExternalException(msg);
      default: throw EVariantError(msg);
    }
  }
  throw EInOutError(InOutErrorMessage(errorNumber), errorNumber);
}

void AbstractError() { throw EAbstractError("Abstract Error"); }

// --- reports ----------------------------------------------------------------------------------

namespace {
std::atomic<bool> gConsole{true};

}  // namespace

void SetConsoleApp(bool console) { gConsole = console; }
bool IsConsoleApp() { return gConsole; }

std::string FormatExceptionText(const std::exception* object, const void* address) {
  std::string module;
  uintptr_t base = 0;
  uintptr_t shown = reinterpret_cast<uintptr_t>(address);
  // Inside a known module the offset from its base is shown, which does not depend on where the
  // module was loaded: 0x401234 with base 0x400000 gives 00001234. Otherwise the raw address is
  // shown with the program's file name.
  if (platform::ModuleOfAddress(address, module, base)) {
    shown -= base;
  } else {
    module = platform::ProgramFileName();
  }
  const auto* e = dynamic_cast<const Exception*>(object);
  std::string name = e ? e->ClassName() : (object ? ClassNameOf(typeid(*object)) : std::string("nil"));
  // Room for the longest message as it stands, plus the rest of the report.
  const std::string* message = e ? &e->Message() : nullptr;
  // The fixed words, line ends, up to 16 hex digits and the terminator need at most 49 characters,
  // so 64 spare ones keep the report from being cut.
  std::string text(module.size() + name.size() + (message ? message->size() : 0) + 64, '\0');
  TFixedText out(text.data(), text.size());
  AddReport(out, name.c_str(), message ? message->c_str() : nullptr, module.c_str(), shown);
  text.resize(out.Length());
  return text;
}

int FormatExceptionText(const std::exception* object, const void* address, char* buffer, int size) {
  if (size <= 0 || buffer == nullptr) return 0;
  std::string text = FormatExceptionText(object, address);
  // The result is the length without the terminator; a longer text is cut to size - 1 characters.
  int n = static_cast<int>(text.size());
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

void ShowException(const std::exception* object, const void* address) {
  if (dynamic_cast<const EAbort*>(object)) return;
  char buf[1024];
  FormatExceptionText(object, address, buf, sizeof buf);
  if (IsConsoleApp()) {
    // Flushing stdout first puts the program's earlier output ahead of the report when both go to
    // the same terminal.
    std::fflush(stdout);
    std::fputs(buf, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
  } else {
    platform::OutputDebugText(buf);
    platform::ShowMessageBox("Application Error", buf, platform::TMessageBoxIcon::Error);
  }
}

// --- assertions -------------------------------------------------------------------------------

std::string AssertionReportText(const std::string& message, const char* sourceFile, int line) {
  return "Asseertion with message: '" + message + "'" + " (" + (sourceFile ? sourceFile : "") +
         ", line: " + std::to_string(line) + ")";
}

namespace {
void DefaultAssertHook(const std::string& message, const char* sourceFile, int line) {
  std::string text = AssertionReportText(message, sourceFile, line);
  platform::OutputDebugText(text);
  platform::ShowMessageBox("Error", text, platform::TMessageBoxIcon::Error);
  throw EAbort(text);
}
std::atomic<TAssertHook> gAssertHook{&DefaultAssertHook};
}  // namespace

// Null restores the default hook, so gAssertHook always holds a function that AssertFailed can
// call. The previous hook is returned so that the caller can put it back.
TAssertHook SetAssertHook(TAssertHook hook) { return gAssertHook.exchange(hook ? hook : &DefaultAssertHook); }

void AssertFailed(const std::string& message, const char* sourceFile, int line) {
  gAssertHook.load()(message, sourceFile, line);
  // A hook that returns still aborts the operation.
  throw EAbort(AssertionReportText(message, sourceFile, line));
}

// Runs the hook like AssertFailed but swallows what is thrown, for callers that must not throw.
// The caller carries on after the failed assertion.
void ReportAssertFailed(const std::string& message, const char* sourceFile, int line) noexcept {
  try {
    AssertFailed(message, sourceFile, line);
  } catch (...) {
  }
}

// --- process-wide hooks -----------------------------------------------------------------------

namespace {

struct SavedHooks {
  bool installed = false;
  std::terminate_handler terminate = nullptr;
  struct sigaction actions[4];
};
SavedHooks gSaved;
const int kFatalSignals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// Signal stack of the thread that calls InstallErrorHooks; after a stack overflow the normal stack
// has no room for the handler. Other threads can get theirs from TThreadSignalStack.
char gAltStack[64 * 1024];

// The report of a fault record as ShowException writes it, without allocation or locks.
void WriteFatalReport(const TExceptionRecord& record) {
  char module[512];
  uintptr_t base = 0;
  uintptr_t shown = reinterpret_cast<uintptr_t>(record.Address);
  const bool inModule = platform::ModuleOfAddressInSignal(record.Address, module, sizeof module, base);
  if (!inModule) module[0] = '\0';
  char message[768];
  TFixedText messageText(message, sizeof message);
  AddRecordMessage(messageText, record, module);
  // The message has been built by now, so module can be reused for the program name. Doing this
  // earlier would make the message claim that the faulting code lies in the program file.
  if (inModule) shown -= base;
  else platform::ProgramFileNameInSignal(module, sizeof module);
  char report[1536];
  TFixedText out(report, sizeof report);
  AddReport(out, KindClassName(RuntimeErrorKindOfCode(record.Code)), message, module, shown);
  out.Add("\n");
  // write may take only part of the text, so the loop continues from done; an error or a zero
  // result ends it.
  for (size_t done = 0; done < out.Length();) {
    const ssize_t n = ::write(STDERR_FILENO, report + done, out.Length() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

uint32_t CodeOfSignal(int sig, const siginfo_t* info, const ucontext_t* uc) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: {
      // A fault just below the stack pointer is the stack running out.
      uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
      uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
      // The window runs from 64 KiB below the stack pointer to 4 KiB above it. With the pointer at
      // 0x7000000, a fault at 0x6FFFFF8 is a stack overflow, while one at 0x10 is an access
      // violation.
      if (addr + 65536 >= sp && addr <= sp + 4096) return ExceptionCode::StackOverflow;
      return ExceptionCode::AccessViolation;
    }
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return ExceptionCode::IntDivideByZero;
        case FPE_INTOVF: return ExceptionCode::IntOverflow;
        case FPE_FLTDIV: return ExceptionCode::FltDivideByZero;
        case FPE_FLTOVF: return ExceptionCode::FltOverflow;
        case FPE_FLTUND: return ExceptionCode::FltUnderflow;
        case FPE_FLTRES: return ExceptionCode::FltInexactResult;
        case FPE_FLTSUB: return ExceptionCode::ArrayBoundsExceeded;
        default: return ExceptionCode::FltInvalidOperation;
      }
    case SIGILL:
      return (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG) ? ExceptionCode::PrivilegedInstruction
                                                                          : ExceptionCode::IllegalInstruction;
    default: return 0;
  }
}

void FatalSignalHandler(int sig, siginfo_t* info, void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  TExceptionRecord record;
  record.Code = CodeOfSignal(sig, info, uc);
  record.Address = reinterpret_cast<const void*>(uc->uc_mcontext.gregs[REG_RIP]);
  // On x86-64, bit 1 of the page-fault error code is set for a write. The value matters only for
  // an access violation, the one message that uses it.
  record.Write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  record.AccessAddress = info->si_addr;
  // The process is lost either way, and the fault may have struck inside the allocator or while a
  // lock was held: the report is made in buffers on this stack with plain system calls, written
  // to standard error, and the process ends with exit code 1.
  WriteFatalReport(record);
  ::_exit(1);
}

// Serves as terminate handler and is also called by RemoveErrorHooks. Rethrowing the current
// exception lets the catch clauses find its type, the more derived one first. Without a current
// exception nothing is reported, but the process still ends.
void LastChanceHandler() {
  if (std::exception_ptr p = std::current_exception()) {
    try {
      std::rethrow_exception(p);
    } catch (const Exception& e) {
      ShowException(&e, e.ExceptAddress());
    } catch (const std::exception& e) {
      ShowException(&e, nullptr);
    } catch (...) {
      std::fputs("Exception of unknown type\n", stderr);
    }
  }
  // _exit skips the usual stdio cleanup, so buffered output would be lost without these flushes.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

TThreadSignalStack::TThreadSignalStack() {
  stack_t current{};
  // A thread with a stack of its own for signals (one a sanitizer gave it) keeps it.
  if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  const long minimum = ::sysconf(_SC_SIGSTKSZ);
  // sysconf gives -1 when it has no value, which leaves 64 KiB. A minimum of 8192 also gives
  // 65536, since 4 * 8192 is less; 20000 gives 80000.
  mSize = std::max<size_t>(64 * 1024, minimum > 0 ? static_cast<size_t>(minimum) * 4 : 0);
  void* memory = ::mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = memory;
  ss.ss_size = mSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    ::munmap(memory, mSize);
    return;
  }
  mMemory = memory;
}

// The stack is switched off before its memory is unmapped, otherwise a signal in between would run
// on pages that are gone. sigaltstack acts on the calling thread, so the object must be destroyed
// on the thread that constructed it.
TThreadSignalStack::~TThreadSignalStack() {
  if (mMemory == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  ::munmap(mMemory, mSize);
}

// A second call does nothing, so the saved handlers are not overwritten with this code's own. The
// signal stack is registered before the handlers that ask for it with SA_ONSTACK.
void InstallErrorHooks() {
  if (gSaved.installed) return;
  gSaved.installed = true;
  OutOfMemoryMutable().AllowFree = false;
  InvalidPointerMutable().AllowFree = false;
  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = &FatalSignalHandler;
  // SA_RESETHAND restores the default action on entry, so a second fault with the same signal
  // inside the handler kills the process instead of starting another report.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) ::sigaction(kFatalSignals[i], &sa, &gSaved.actions[i]);
  gSaved.terminate = std::set_terminate(&LastChanceHandler);
}

// Does nothing unless the hooks are installed. gAltStack stays registered as the signal stack; it
// is static memory and remains valid.
void RemoveErrorHooks() {
  if (!gSaved.installed) return;
  gSaved.installed = false;
  OutOfMemoryMutable().AllowFree = true;
  InvalidPointerMutable().AllowFree = true;
  for (int i = 0; i < 4; ++i) ::sigaction(kFatalSignals[i], &gSaved.actions[i], nullptr);
  std::set_terminate(gSaved.terminate);
  // While an exception is unwinding, this call ends the process with exit code 1 instead of
  // returning.
  if (std::uncaught_exceptions() > 0) LastChanceHandler();
}

}  // namespace slm
