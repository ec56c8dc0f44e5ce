#include "foundation/core/kxExceptions.h"

#include <cxxabi.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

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
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

// Out of line and never inlined: the return address is the code that made the exception.
__attribute__((noinline)) Exception::Exception() : mAddress(__builtin_return_address(0)) {}

__attribute__((noinline)) Exception::Exception(std::string message)
    : mMessage(std::move(message)), mAddress(__builtin_return_address(0)) {}

const std::string& Exception::Message() const {
  if (!mBuilt) {
    mBuilt = true;
    const_cast<Exception*>(this)->BuildMessage();
  }
  return mMessage;
}

void Exception::SetMessage(std::string message) {
  mBuilt = true;
  mMessage = std::move(message);
}

const char* Exception::what() const noexcept { return Message().c_str(); }

void TCommonException::BuildMessage() { SetMessage("Korvell Exception: \"" + ClassName() + "\""); }

// --- system errors ---------------------------------------------------------------------------

std::string SystemErrorText(int32_t code) {
  char buf[256];
  const char* text = ::strerror_r(code, buf, sizeof buf);  // GNU form
  std::string s = text ? text : "";
  if (s.size() > 255) s.resize(255);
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

void RaiseLastSystemError() { RaiseSystemError(errno); }

// --- fault and run-time error mapping ---------------------------------------------------------

int RuntimeErrorKindOfCode(uint32_t code) {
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
  return (kind >= 3 && kind <= 24) ? kMessages[kind - 3] : "";
}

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

std::string HexAddress(const void* p) {
  return FormatFmt("%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
}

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
  int kind = RuntimeErrorKindOfCode(record.Code);
  std::unique_ptr<Exception> e;
  if (kind == 11) {
    std::string module;
    uintptr_t base = 0;
    const char* op = record.Write ? "Write" : "Read";
    if (platform::ModuleOfAddress(record.Address, module, base))
      e = CreateKind(kind, "Access violation at address " + HexAddress(record.Address) + " in module '" + module +
                               "'. " + op + " of address " + HexAddress(record.AccessAddress));
    else
      e = CreateKind(kind, "Access violation at address " + HexAddress(record.Address) + ". " + op +
                               " of address " + HexAddress(record.AccessAddress));
  } else if (kind == 22) {
    e = CreateKind(kind, FormatFmt("External exception %x", record.Code));
  } else {
    e = CreateKind(kind, KindMessage(kind));
  }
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

void RaiseRuntimeError(int errorNumber) {
  if (errorNumber == 1) throw OutOfMemoryObject();
  if (errorNumber == 2) throw InvalidPointerObject();
  if (errorNumber >= 3 && errorNumber <= 24) {
    std::string msg = errorNumber == 22 ? FormatFmt("External exception %x", 0u) : KindMessage(errorNumber);
    // Throw the concrete class so handlers of the kind's class catch it.
    switch (errorNumber) {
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

std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}
}  // namespace

void SetConsoleApp(bool console) { gConsole = console; }
bool IsConsoleApp() { return gConsole; }

std::string FormatExceptionText(const std::exception* object, const void* address) {
  std::string module;
  uintptr_t base = 0;
  uintptr_t shown = reinterpret_cast<uintptr_t>(address);
  if (platform::ModuleOfAddress(address, module, base)) {
    shown -= base;
  } else {
    module = platform::ProgramFileName();
  }
  const auto* e = dynamic_cast<const Exception*>(object);
  std::string name = e ? e->ClassName() : (object ? ClassNameOf(typeid(*object)) : std::string("nil"));
  std::string text = "Exception " + name + "  in module " + BaseName(module) + " at " +
                     FormatFmt("%08llX", static_cast<unsigned long long>(shown));
  if (e) text += ".\r\n" + e->Message() + ".\r\n";
  return text;
}

int FormatExceptionText(const std::exception* object, const void* address, char* buffer, int size) {
  if (size <= 0 || buffer == nullptr) return 0;
  std::string text = FormatExceptionText(object, address);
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

TAssertHook SetAssertHook(TAssertHook hook) { return gAssertHook.exchange(hook ? hook : &DefaultAssertHook); }

void AssertFailed(const std::string& message, const char* sourceFile, int line) {
  gAssertHook.load()(message, sourceFile, line);
  // A hook that returns still aborts the operation.
  throw EAbort(AssertionReportText(message, sourceFile, line));
}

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
char gAltStack[64 * 1024];

uint32_t CodeOfSignal(int sig, const siginfo_t* info, const ucontext_t* uc) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS: {
      // A fault just below the stack pointer is the stack running out.
      uintptr_t sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
      uintptr_t addr = reinterpret_cast<uintptr_t>(info->si_addr);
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
  record.Write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  record.AccessAddress = info->si_addr;
  // The process is lost either way: report as well as we can, then end with exit code 1.
  std::unique_ptr<Exception> e = CreateExceptionFromRecord(record);
  ShowException(e.get(), record.Address);
  ::_exit(1);
}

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
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(1);
}

}  // namespace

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
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < 4; ++i) ::sigaction(kFatalSignals[i], &sa, &gSaved.actions[i]);
  gSaved.terminate = std::set_terminate(&LastChanceHandler);
}

void RemoveErrorHooks() {
  if (!gSaved.installed) return;
  gSaved.installed = false;
  OutOfMemoryMutable().AllowFree = true;
  InvalidPointerMutable().AllowFree = true;
  for (int i = 0; i < 4; ++i) ::sigaction(kFatalSignals[i], &gSaved.actions[i], nullptr);
  std::set_terminate(gSaved.terminate);
  if (std::uncaught_exceptions() > 0) LastChanceHandler();
}

}  // namespace slm
