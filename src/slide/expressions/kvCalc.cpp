/*
 * Compiles arithmetic text into a list of stack commands and runs it. A recursive-descent parser
 * looks one token ahead and emits operands before their operator, folding constants as it goes.
 * Names go first to the caller's resolver, then to a process-wide registry of functions that is
 * filled with the built-ins on first use. Run plays the list against a value stack and answers
 * false at the first fault. A failed compile leaves an empty list, which Run accepts as success,
 * so the compile result has to be checked before running.
 */
#include "slide/expressions/kvCalc.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "foundation/core/kxExceptions.h"
#include "slide/animation/CurveLinearInterpolation.h"

namespace slm {

namespace {

// Tolerance for dropping operations without effect: adding a constant smaller than this in size,
// or multiplying by one this close to 1, emits nothing.
constexpr double kFoldEpsilon = 1e-8;

// A routine's result that is not a number or infinite is a fault, as a floating-point exception
// would be.
double Checked(double value) {
  if (!std::isfinite(value)) throw EInvalidOp("Invalid floating point operation");
  return value;
}

bool IsNameStart(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// The dot belongs to a name once it has begun, so a dotted name reaches the resolver as one piece.
bool IsNameChar(uint8_t c) { return IsNameStart(c) || IsDigit(c) || c == '.'; }

// --- registry -------------------------------------------------------------------------------------

constexpr int32_t kBuckets = 16;
// Each bucket heads a list linked through the functions' own Next, so one function object can be
// registered only once.
std::atomic<TMathFunc*> gBuckets[kBuckets];
std::atomic<bool> gBuiltinsReady{false};
std::mutex gRegistryLock;

// Pushes at the head without a lock. Lookups walk from the head, so a function registered later
// hides an earlier one of the same name.
void AddToRegistry(TMathFunc* func) {
  std::atomic<TMathFunc*>& head = gBuckets[func->Name.HashText() % kBuckets];
  TMathFunc* old = head.load(std::memory_order_acquire);
  for (;;) {
    // Next must be set before the exchange publishes the function; a failed exchange reloads old,
    // so it is set again on each round.
    func->Next = old;
    if (head.compare_exchange_weak(old, func, std::memory_order_acq_rel, std::memory_order_acquire)) return;
    std::this_thread::yield();
  }
}

double Cotan(double x) { return 1.0 / std::tan(x); }
double Sqr(double x) { return x * x; }
// Keeps the sign: -1.25 gives -0.25.
double Frac(double x) { return x - std::trunc(x); }
// Ties go to even under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double x) { return std::nearbyint(x); }
double Trunc(double x) { return std::trunc(x); }
double Ceil(double x) { return std::ceil(x); }
// The weight is not clamped: Lerp(10, 20, 1.5) is 25.
double Lerp(double a, double b, double t) { return a + (b - a) * t; }
long double ArcTan2(long double y, long double x) { return std::atan2(y, x); }
long double Hypot(long double a, long double b) { return std::sqrt(a * a + b * b); }
long double SqrtExt(long double x) { return std::sqrt(x); }

double Random() {
  // One generator for each thread, so calls need no lock.
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int32_t> range(0, 2147483646);
  // The divisor equals the largest integer drawn, so both 0 and 1 can come out.
  return range(generator) / 2147483646.0;
}

// Runs with gRegistryLock held and so uses AddToRegistry directly: RegisterFunction would enter
// EnsureBuiltins and try to take the same non-recursive lock again.
void RegisterBuiltins() {
  AddToRegistry(New<TMathConst>("Pi", 3.141592653589793));
  AddToRegistry(New<TMathWrapper1>("Sin", [](double x) { return std::sin(x); }));
  AddToRegistry(New<TMathWrapper1>("Cos", [](double x) { return std::cos(x); }));
  AddToRegistry(New<TMathWrapper1>("Tan", [](double x) { return std::tan(x); }));
  AddToRegistry(New<TMathWrapper1>("Cotan", Cotan));
  AddToRegistry(New<TMathWrapper1>("ArcSin", [](double x) { return std::asin(x); }));
  AddToRegistry(New<TMathWrapper1>("ArcCos", [](double x) { return std::acos(x); }));
  AddToRegistry(New<TMathWrapper1>("ArcTan", [](double x) { return std::atan(x); }));
  AddToRegistry(New<TMathWrapper2Ext>("ArcTan2", ArcTan2));
  AddToRegistry(New<TMathWrapper2Ext>("Hypot", Hypot));
  AddToRegistry(New<TMathWrapper1Ext>("Sqrt", SqrtExt));
  AddToRegistry(New<TPowerOptFunc>("Power"));
  // The second spelling needs its own object, because name and list link are stored in the
  // function.
  AddToRegistry(New<TPowerOptFunc>("Pow"));
  AddToRegistry(New<TMathWrapper1>("Sqr", Sqr));
  AddToRegistry(New<TMathWrapper1>("Abs", [](double x) { return std::fabs(x); }));
  AddToRegistry(New<TMathWrapper1>("Frac", Frac));
  AddToRegistry(New<TMathWrapper1>("Round", RoundHalfEven));
  AddToRegistry(New<TMathWrapper1>("Trunc", Trunc));
  AddToRegistry(New<TMathWrapper1>("Ceil", Ceil));
  AddToRegistry(New<TMathWrapper3>("Lerp", Lerp));
  // Not foldable: folding would run it once during compilation and repeat that one number in every
  // run.
  AddToRegistry(New<TMathWrapper0>("Rnd", Random, false));
  AddToRegistry(NewQSplineGraph());
}

void EnsureBuiltins() {
  if (gBuiltinsReady.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(gRegistryLock);
  // Asked again under the lock, since another thread may have registered the built-ins while this
  // one waited. The flag is stored last, so whoever sees it set also sees the full lists.
  if (gBuiltinsReady.load(std::memory_order_relaxed)) return;
  RegisterBuiltins();
  gBuiltinsReady.store(true, std::memory_order_release);
}

}  // namespace

// --- functions ------------------------------------------------------------------------------------

TByteString TMathFunc::MakeName(const char* name) {
  return BufferToByteString(name, 0, static_cast<int32_t>(std::strlen(name)));
}

void TMathConst::Execute(TCalcStack& stack) { stack.Push(Value); }

TMathWrapper0::TMathWrapper0(const char* name, TRoutine routine, bool foldable)
    : TMathFunc(name, 0, foldable), mRoutine(routine) {
  SLM_ASSERT(routine != nullptr, "Assertion failure");
}
void TMathWrapper0::Execute(TCalcStack& stack) { stack.Push(Checked(mRoutine())); }

TMathWrapper1::TMathWrapper1(const char* name, TRoutine routine) : TMathFunc(name, 1, true), mRoutine(routine) {
  SLM_ASSERT(routine != nullptr, "Assertion failure");
}
// Replaces the argument in place, leaving the stack as deep as it was.
void TMathWrapper1::Execute(TCalcStack& stack) { stack.Top() = Checked(mRoutine(stack.Top())); }

TMathWrapper1Ext::TMathWrapper1Ext(const char* name, TRoutine routine)
    : TMathFunc(name, 1, true), mRoutine(routine) {
  SLM_ASSERT(routine != nullptr, "Assertion failure");
}
void TMathWrapper1Ext::Execute(TCalcStack& stack) {
  stack.Top() = Checked(static_cast<double>(mRoutine(stack.Top())));
}

TMathWrapper2Ext::TMathWrapper2Ext(const char* name, TRoutine routine)
    : TMathFunc(name, 2, true), mRoutine(routine) {
  SLM_ASSERT(routine != nullptr, "Assertion failure");
}
void TMathWrapper2Ext::Execute(TCalcStack& stack) {
  // Arguments were pushed left to right, so the last one comes off first; the first one's place
  // then takes the result.
  const double b = stack.Pop();
  stack.Top() = Checked(static_cast<double>(mRoutine(stack.Top(), b)));
}

TMathWrapper3::TMathWrapper3(const char* name, TRoutine routine) : TMathFunc(name, 3, true), mRoutine(routine) {
  SLM_ASSERT(routine != nullptr, "Assertion failure");
}
void TMathWrapper3::Execute(TCalcStack& stack) {
  // For Lerp(0, 10, 0.5) c is 0.5, b is 10 and the top is 0, which becomes 5.
  const double c = stack.Pop();
  const double b = stack.Pop();
  stack.Top() = Checked(mRoutine(stack.Top(), b, c));
}

void TPowerOptFunc::Execute(TCalcStack& stack) {
  const double b = stack.Pop();
  stack.Top() = Checked(std::pow(stack.Top(), b));
}

// Turns a power with constant exponent 2 into Sqr, which takes one argument fewer. The constants
// are the trailing arguments in order, so the exponent is the last. The replacement carries a
// reference that the caller takes over.
bool TPowerOptFunc::Specialise(const double* constants, int32_t count, TCalcFunc*& replacement) {
  replacement = nullptr;
  if (count < 1 || std::fabs(constants[count - 1] - 2) > 1e-6) return false;
  replacement = FindFunction(TMathFunc::MakeName("Sqr"));
  return replacement != nullptr;
}

// --- registry -------------------------------------------------------------------------------------

TCalcFunc* FindFunction(const TByteString& name, int32_t start, int32_t count) {
  EnsureBuiltins();
  ClipByteRange(name.Length(), start, count);
  if (count == 0) return nullptr;
  for (TMathFunc* f = gBuckets[name.HashText(start, count) % kBuckets].load(std::memory_order_acquire); f;
       f = f->Next) {
    if (f->Name.CompareText(name, start, count) == 0) {
      // The caller receives its own reference and must release it.
      f->AddRef();
      return f;
    }
  }
  return nullptr;
}

void RegisterFunction(TMathFunc* func) {
  SLM_ASSERT(func != nullptr, "Assertion failure");
  EnsureBuiltins();
  AddToRegistry(func);
}

// Empties the registry and clears the flag, so a later lookup registers the built-ins afresh.
// Lookups walk the lists without this lock, so none may be running meanwhile.
void FinalizeCalcRegistry() {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  for (auto& bucket : gBuckets) {
    TMathFunc* f = bucket.exchange(nullptr);
    while (f) {
      // Next is read first because the function may be gone after Free.
      TMathFunc* next = f->Next;
      f->Free();
      f = next;
    }
  }
  gBuiltinsReady.store(false, std::memory_order_release);
}

// --- compiler -------------------------------------------------------------------------------------

std::u16string CalcErrorMessage(int32_t code) {
  switch (code) {
    case kCalcNoError:
      return u"No Error";
    case kCalcExpected:
      return u"Expected";
    case kCalcBadNumber:
      return u"Invalid Number Format";
    case kCalcDivByZero:
      return u"Division by Zerro";
    case kCalcUnknownName:
      return u"Unknown Function or Variable";
    case kCalcCallError:
      return u"Function Call Error";
    case kCalcTooDeep:
      return u"Expression Nested Too Deeply";
    default:
      return u"";
  }
}

namespace {
// Matches no kind the parser accepts, so parsing stops at this token with kCalcExpected, which
// Fail turns into kCalcBadNumber.
constexpr int32_t kTokenBadNumber = -2;
}

// Reads one token into mTokenKind, mTokenStart and mTokenEnd: -1 is the end, 0 an unknown byte, 1
// an operator, bracket or comma, 2 a number, 3 a name. Signs are separate tokens, and a number
// must begin with a digit, so ".5" is not one.
void TExpressionParser::NextToken() {
  while (mPos < mEnd && Text.GetByte(mPos) <= 0x20) ++mPos;
  mTokenStart = mPos;
  if (mPos >= mEnd) {
    mTokenEnd = mPos;
    mTokenKind = -1;
    return;
  }
  const uint8_t c = Text.GetByte(mPos);
  if (std::strchr("()*+,-/", c) != nullptr && c != 0) {
    mTokenKind = 1;
    mTokenEnd = ++mPos;
    return;
  }
  if (IsDigit(c)) {
    mTokenKind = 2;
    while (mPos < mEnd && IsDigit(Text.GetByte(mPos))) ++mPos;
    if (mPos < mEnd && Text.GetByte(mPos) == '.') {
      ++mPos;
      while (mPos < mEnd && IsDigit(Text.GetByte(mPos))) ++mPos;
    }
    if (mPos < mEnd && (Text.GetByte(mPos) == 'E' || Text.GetByte(mPos) == 'e')) {
      ++mPos;
      if (mPos < mEnd && (Text.GetByte(mPos) == '+' || Text.GetByte(mPos) == '-')) ++mPos;
      // "2e" and "2e+" end here: an exponent mark needs at least one digit after it.
      if (mPos >= mEnd || !IsDigit(Text.GetByte(mPos))) mTokenKind = kTokenBadNumber;
      while (mPos < mEnd && IsDigit(Text.GetByte(mPos))) ++mPos;
    }
    mTokenEnd = mPos;
    return;
  }
  if (IsNameStart(c)) {
    mTokenKind = 3;
    while (mPos < mEnd && IsNameChar(Text.GetByte(mPos))) ++mPos;
    mTokenEnd = mPos;
    return;
  }
  mTokenKind = 0;
  mTokenEnd = ++mPos;
}

void TExpressionParser::Fail(int32_t code, const std::u16string& text) {
  // The first error wins; failures reported later cannot replace it.
  if (ErrorCode != kCalcNoError) return;
  // The scanner found a number without exponent digits where the parser stopped.
  if (mTokenKind == kTokenBadNumber && code == kCalcExpected) {
    ErrorCode = kCalcBadNumber;
    ErrorText.clear();
    return;
  }
  ErrorCode = code;
  ErrorText = text;
}

bool TExpressionParser::Compile(int32_t start, int32_t count) {
  Commands.Clear();
  ErrorCode = kCalcNoError;
  ErrorText.clear();
  ClipByteRange(Text.Length(), start, count);
  mPos = start;
  mEnd = start + count;
  // Needs the reset because a failed parse returns with the depth still raised.
  mDepth = 0;
  NextToken();
  bool ok = Expression();
  // Text left over after a whole expression is an error: "2 x" stops at x with "Operator"
  // expected.
  if (ok && mTokenKind != -1) {
    Fail(kCalcExpected, u"Operator");
    ok = false;
  }
  if (!ok) Commands.Clear();
  return ok;
}

bool TExpressionParser::Expression() {
  if (!Term()) return false;
  while (IsOperator('+') || IsOperator('-')) {
    // Has to be read before NextToken moves mTokenStart on.
    const char op = static_cast<char>(Text.GetByte(mTokenStart));
    NextToken();
    if (!Term()) return false;
    Binary(op);
    // Binary returns nothing, so a constant zero divisor shows only in ErrorCode. Looping rather
    // than recursing on the right groups from the left: 7 - 2 - 1 is 4.
    if (ErrorCode != kCalcNoError) return false;
  }
  return true;
}

bool TExpressionParser::Term() {
  if (!Factor()) return false;
  while (IsOperator('*') || IsOperator('/')) {
    const char op = static_cast<char>(Text.GetByte(mTokenStart));
    NextToken();
    if (!Factor()) return false;
    Binary(op);
    if (ErrorCode != kCalcNoError) return false;
  }
  return true;
}

bool TExpressionParser::Factor() {
  int32_t minus = 0;
  // Signs are counted in a loop and use up no nesting depth; only an odd number of minuses
  // negates, so --3 is 3. They bind tighter than * and /.
  while (IsOperator('+') || IsOperator('-')) {
    if (IsOperator('-')) ++minus;
    NextToken();
  }
  if (IsOperator('(')) {
    // Counts together with the brackets of calls in Name, which bounds the recursion whatever the
    // text.
    if (++mDepth > kCalcMaxNesting) {
      Fail(kCalcTooDeep, u"(");
      return false;
    }
    NextToken();
    if (!Expression()) return false;
    if (!IsOperator(')')) {
      Fail(kCalcExpected, u"Operator or )");
      return false;
    }
    NextToken();
    --mDepth;
  } else if (!Primary()) {
    return false;
  }
  if (minus & 1) Negate();
  return true;
}

bool TExpressionParser::Primary() {
  if (mTokenKind == 2) {
    double value = 0;
    const char* first = reinterpret_cast<const char*>(Text.Data()) + mTokenStart;
    const char* last = reinterpret_cast<const char*>(Text.Data()) + mTokenEnd;
    // Reads the same way under any locale. When the number is out of range, value is left
    // untouched and is chosen below.
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large is infinite (a fault when run); too small is 0.
      const std::string digits(first, last);
      const size_t e = digits.find_first_of("eE");
      value = (e != std::string::npos && digits[e + 1] == '-') ? 0.0 : HUGE_VAL;
    }
    Commands.Add(kCalcLoad, value);
    NextToken();
    return true;
  }
  if (mTokenKind == 3) return Name();
  Fail(kCalcExpected, u"Expression");
  return false;
}

bool TExpressionParser::Name() {
  const int32_t start = mTokenStart;
  const int32_t length = mTokenEnd - mTokenStart;
  // The resolver is asked first, so its names hide registered functions.
  TCalcFunc* func = Resolver ? Resolver(Text, start, length) : nullptr;
  if (func == nullptr) func = FindFunction(Text, start, length);
  if (func == nullptr) {
    Fail(kCalcUnknownName, Text.ToWide(start, length));
    return false;
  }
  // Owns the reference through all the returns below; it moves into the command only if the call
  // is emitted.
  TRef<TCalcFunc> held = TRef<TCalcFunc>::Adopt(func);
  NextToken();
  const int32_t n = func->Arity;
  // A function without arguments is written without brackets: after Pi an opening bracket is left
  // over and fails in Compile.
  if (n > 0) {
    if (!IsOperator('(')) {
      Fail(kCalcExpected, u"(");
      return false;
    }
    if (++mDepth > kCalcMaxNesting) {
      Fail(kCalcTooDeep, u"(");
      return false;
    }
    NextToken();
    for (int32_t i = 0; i < n; ++i) {
      if (i > 0) {
        if (!IsOperator(',')) {
          Fail(kCalcExpected, u",");
          return false;
        }
        NextToken();
      }
      if (!Expression()) return false;
    }
    if (!IsOperator(')')) {
      Fail(kCalcExpected, u")");
      return false;
    }
    NextToken();
    --mDepth;
  }

  // Trailing constant arguments (each "load" is a whole argument).
  int32_t constants = 0;
  while (constants < n && Commands.Get(Commands.Count() - 1 - constants).Op == kCalcLoad) ++constants;
  // All arguments are constant, so the call is run now and its result loaded instead. This
  // includes foldable functions without arguments, such as Pi, where both counts are 0.
  if (func->Foldable && constants == n) {
    TCalcStack stack;
    for (int32_t i = Commands.Count() - n; i < Commands.Count(); ++i) stack.Push(Commands.Get(i).Const);
    double value = 0;
    try {
      func->Execute(stack);
      value = Checked(stack.Pop());
    } catch (const Exception&) {
      Fail(kCalcCallError, func->Name.ToWide());
      return false;
    }
    for (int32_t i = 0; i < n; ++i) Commands.Remove(Commands.Count() - 1);
    Commands.Add(kCalcLoad, value);
    return true;
  }
  if (func->Foldable && constants > 0) {
    std::vector<double> values;
    for (int32_t i = Commands.Count() - constants; i < Commands.Count(); ++i) values.push_back(Commands.Get(i).Const);
    TCalcFunc* replacement = nullptr;
    if (func->Specialise(values.data(), constants, replacement) && replacement != nullptr) {
      TRef<TCalcFunc> taken = TRef<TCalcFunc>::Adopt(replacement);
      // Only constant loads may be removed from the end, so the replacement may drop no more
      // arguments than there are trailing constants.
      SLM_ASSERT(replacement->Arity < n && n - replacement->Arity <= constants, "Assertion failure");
      // Power(x, 2) drops the load of 2 and calls Sqr on what x left.
      for (int32_t i = replacement->Arity; i < n; ++i) Commands.Remove(Commands.Count() - 1);
      Commands.Add(kCalcCall + replacement->Arity, 0, taken.Detach());
      return true;
    }
  }
  Commands.Add(kCalcCall + n, 0, held.Detach());
  return true;
}

// Combines the two operands that end the list. Two constants fold into one load; one constant is
// removed and merged into the other operand's last command; otherwise a plain operator is added.
void TExpressionParser::Binary(char op) {
  const int32_t last = Commands.Count() - 1;
  // The command just before the right operand's first one is the left operand's last. If that is a
  // load, it is the whole left operand.
  const int32_t leftLast = Commands.OperandStart(last) - 1;
  const bool rightConst = Commands.Get(last).Op == kCalcLoad;
  const bool leftConst = leftLast >= 0 && Commands.Get(leftLast).Op == kCalcLoad;
  const double r = Commands.Get(last).Const;
  const double l = leftLast >= 0 ? Commands.Get(leftLast).Const : 0;
  if (op == '/' && rightConst && r == 0) {
    Fail(kCalcDivByZero, u"");
    return;
  }
  if (leftConst && rightConst) {
    // The right load goes first, so the index of the left one still holds.
    Commands.Remove(last);
    Commands.Remove(leftLast);
    double value = 0;
    switch (op) {
      case '+': value = l + r; break;
      case '-': value = l - r; break;
      case '*': value = l * r; break;
      default: value = l / r; break;
    }
    Commands.Add(kCalcLoad, value);
  } else if (rightConst) {
    Commands.Remove(last);
    switch (op) {
      case '+': AddConst(r); break;
      case '-': AddConst(-r); break;
      case '*': MulConst(r); break;
      // Division by a constant becomes multiplication by its reciprocal, so x / 4 * 8 merges into
      // x * 2.
      default: MulConst(1 / r); break;
    }
  } else if (leftConst) {
    // The right operand moves down into the gap and still ends the list, which is where AddConst
    // and MulConst look.
    Commands.Remove(leftLast);
    switch (op) {
      case '+': AddConst(l); break;
      case '-': Commands.Add(kCalcCSub, l); break;
      case '*': MulConst(l); break;
      default: Commands.Add(kCalcCDiv, l); break;
    }
  } else {
    switch (op) {
      case '+': Commands.Add(kCalcAdd, 0); break;
      case '-': Commands.Add(kCalcSub, 0); break;
      case '*': Commands.Add(kCalcMul, 0); break;
      default: Commands.Add(kCalcDiv, 0); break;
    }
  }
}

void TExpressionParser::Negate() {
  TCalcCmd& last = Commands.Last();
  if (last.Op == kCalcLoad) {
    last.Const = -last.Const;
  } else {
    Commands.Add(kCalcNeg, 0);
  }
}

// Adds a constant to the operand ending the list, merging where it can: x + 2 + 3 becomes x + 5, 5
// - x + 2 becomes 7 - x, and -x + 4 becomes 4 - x.
void TExpressionParser::AddConst(double x) {
  // A copy, because its constant is still read after the command has been removed.
  const TCalcCmd last = Commands.Last();
  int32_t op = kCalcAddC;
  if (last.Op == kCalcNeg) {
    Commands.Remove(Commands.Count() - 1);
    op = kCalcCSub;
  } else if (last.Op == kCalcAddC || last.Op == kCalcCSub) {
    Commands.Remove(Commands.Count() - 1);
    op = last.Op;
    x += last.Const;
  }
  if (std::fabs(x) < kFoldEpsilon) {
    // The constant vanished but the subtraction from it remains: 0 - x is still a negation.
    if (op == kCalcCSub) Commands.Add(kCalcNeg, 0);
    return;
  }
  Commands.Add(op, x);
}

// Works like AddConst for factors: -x * 3 becomes x * -3, and 6 / x * 2 becomes 12 / x.
void TExpressionParser::MulConst(double x) {
  const TCalcCmd last = Commands.Last();
  int32_t op = kCalcMulC;
  if (last.Op == kCalcNeg) {
    Commands.Remove(Commands.Count() - 1);
    x = -x;
  } else if (last.Op == kCalcMulC || last.Op == kCalcCDiv) {
    Commands.Remove(Commands.Count() - 1);
    op = last.Op;
    x *= last.Const;
  }
  // The shortcuts hold for multiplication only; 1 / x is not x, so a constant numerator is kept
  // whatever its value.
  if (op == kCalcMulC) {
    if (std::fabs(x - 1) < kFoldEpsilon) return;
    if (std::fabs(x + 1) < kFoldEpsilon) {
      Commands.Add(kCalcNeg, 0);
      return;
    }
  }
  Commands.Add(op, x);
}

bool Compile(TExpressionParser& parser, int32_t start, int32_t count, const TCalcResolver& resolver) {
  parser.Resolver = resolver;
  return parser.Compile(start, count);
}

// --- run ------------------------------------------------------------------------------------------

bool Run(const TCalcCmdList& program, TCalcStack& stack) {
  const int32_t n = program.Count();
  if (n == 0) return true;
  if (stack.Count() == 0) stack.Top() = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TCalcCmd& cmd = program.Get(i);
    double& top = stack.Top();
    switch (cmd.Op) {
      case kCalcLoad:
        stack.Push(cmd.Const);
        break;
      case kCalcNeg:
        top = -top;
        break;
      case kCalcAdd: {
        const double b = stack.Pop();
        // Top is asked for again, since after Pop the reference taken above no longer names the
        // left operand.
        stack.Top() += b;
        break;
      }
      case kCalcSub: {
        const double b = stack.Pop();
        stack.Top() -= b;
        break;
      }
      case kCalcMul: {
        const double b = stack.Pop();
        stack.Top() *= b;
        break;
      }
      case kCalcDiv: {
        const double b = stack.Pop();
        if (b == 0) return false;
        stack.Top() /= b;
        break;
      }
      case kCalcAddC:
        top += cmd.Const;
        break;
      case kCalcMulC:
        top *= cmd.Const;
        break;
      case kCalcCSub:
        top = cmd.Const - top;
        break;
      case kCalcCDiv:
        if (top == 0) return false;
        top = cmd.Const / top;
        break;
      // The remaining codes are calls; the function takes its arguments from the stack itself.
      default:
        try {
          cmd.Func->Execute(stack);
        } catch (const Exception&) {
          return false;
        }
        break;
    }
    // Checked after each command, so an infinite constant or an overflow stops the run at once and
    // cannot vanish in a later division.
    if (!std::isfinite(stack.Top())) return false;
  }
  return true;
}

}  // namespace slm
