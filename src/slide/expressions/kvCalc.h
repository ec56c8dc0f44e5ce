// The expression evaluator: compiles a formula such as "Sin(T*Pi)*Amp + value" once into a flat
// program for a value stack, folding constants and merging operations on the way, and runs it.
// Names resolve first through the caller's resolver, then through the process-wide registry of
// functions and constants.
//
// Compiling reads outside text: any byte sequence gives a program or an error code, never a fault.
// Running fails (false) on a fault: a division by zero, a function's error or a value that is not
// finite.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "slide/expressions/kvCalcUtils.h"

namespace slm {

// A function of the registry; Next links its bucket.
class TMathFunc : public TCalcFunc {
 public:
  TMathFunc(const char* name, int32_t arity, bool foldable) : TCalcFunc(MakeName(name), arity, foldable) {}
  TMathFunc(const TByteString& name, int32_t arity, bool foldable) : TCalcFunc(name, arity, foldable) {}
  TMathFunc* Next = nullptr;

 protected:
  friend class TPowerOptFunc;
  static TByteString MakeName(const char* name);
};

class TMathConst : public TMathFunc {
 public:
  TMathConst(const char* name, double value) : TMathFunc(name, 0, true), Value(value) {}
  TMathConst(const TByteString& name, double value) : TMathFunc(name, 0, true), Value(value) {}
  void Execute(TCalcStack& stack) override;
  double Value;
};

// Registry functions over plain routines; a nil routine is an assertion.
class TMathWrapper0 : public TMathFunc {
 public:
  using TRoutine = double (*)();
  TMathWrapper0(const char* name, TRoutine routine, bool foldable);
  void Execute(TCalcStack& stack) override;

 private:
  TRoutine mRoutine;
};

class TMathWrapper1 : public TMathFunc {
 public:
  using TRoutine = double (*)(double);
  TMathWrapper1(const char* name, TRoutine routine);
  void Execute(TCalcStack& stack) override;

 private:
  TRoutine mRoutine;
};

// The routine works in long double.
class TMathWrapper1Ext : public TMathFunc {
 public:
  using TRoutine = long double (*)(long double);
  TMathWrapper1Ext(const char* name, TRoutine routine);
  void Execute(TCalcStack& stack) override;

 private:
  TRoutine mRoutine;
};

class TMathWrapper2Ext : public TMathFunc {
 public:
  using TRoutine = long double (*)(long double, long double);
  TMathWrapper2Ext(const char* name, TRoutine routine);
  void Execute(TCalcStack& stack) override;

 private:
  TRoutine mRoutine;
};

class TMathWrapper3 : public TMathFunc {
 public:
  using TRoutine = double (*)(double, double, double);
  TMathWrapper3(const char* name, TRoutine routine);
  void Execute(TCalcStack& stack) override;

 private:
  TRoutine mRoutine;
};

// Power(base, exponent); an exponent of 2 specialises to "Sqr".
class TPowerOptFunc : public TMathFunc {
 public:
  explicit TPowerOptFunc(const char* name) : TMathFunc(name, 2, true) {}
  void Execute(TCalcStack& stack) override;
  bool Specialise(const double* constants, int32_t count, TCalcFunc*& replacement) override;
};

// A getter of a value its owner keeps (animated fields, fractions): never folded.
class TParamGetter : public TCalcFunc {
 public:
  TParamGetter(const TByteString& name, void* owner, int32_t index)
      : TCalcFunc(name, 0, false), Owner(owner), Index(index) {}
  void Execute(TCalcStack& stack) override { stack.Push(GetValue()); }
  virtual double GetValue() = 0;
  virtual void SetValue(double value) = 0;
  void* Owner;
  int32_t Index;
};

// (text, start, length of a name) -> a new reference to a callable, or nil.
using TCalcResolver = std::function<TCalcFunc*(const TByteString& text, int32_t start, int32_t length)>;

// Error codes of a compilation.
constexpr int32_t kCalcNoError = 0;
constexpr int32_t kCalcExpected = 1;
constexpr int32_t kCalcBadNumber = 2;
constexpr int32_t kCalcDivByZero = 3;
constexpr int32_t kCalcUnknownName = 4;
constexpr int32_t kCalcCallError = 5;
// Parentheses or calls nested deeper than kCalcMaxNesting: refused before the parser's own stack
// could run out.
constexpr int32_t kCalcTooDeep = 6;
constexpr int32_t kCalcMaxNesting = 200;

// "No Error", "Expected", ... for a code.
std::u16string CalcErrorMessage(int32_t code);

class TExpressionParser {
 public:
  TCalcResolver Resolver;
  TByteString Text;
  TCalcCmdList Commands;
  int32_t ErrorCode = kCalcNoError;
  // What was expected ("Expression", "(", ",", ")", "Operator", "Operator or )"), the unknown name
  // or the function that faulted.
  std::u16string ErrorText;

  // Compiles bytes [start, start + count) of Text (clamped): true when the whole range is one
  // expression. On failure the program is empty.
  bool Compile(int32_t start, int32_t count);

 private:
  int32_t mPos = 0;
  int32_t mEnd = 0;
  int32_t mTokenStart = 0;
  int32_t mTokenEnd = 0;
  int32_t mTokenKind = -1;  // -1 end, 0 unknown byte, 1 operator, 2 number, 3 name
  int32_t mDepth = 0;

  void NextToken();
  bool IsOperator(char c) const { return mTokenKind == 1 && Text.GetByte(mTokenStart) == static_cast<uint8_t>(c); }
  void Fail(int32_t code, const std::u16string& text);
  bool Expression();
  bool Term();
  bool Factor();
  bool Primary();
  bool Name();
  void Binary(char op);
  void Negate();
  void AddConst(double x);
  void MulConst(double x);
};

// Compile on a parser with its text already set.
bool Compile(TExpressionParser& parser, int32_t start, int32_t count, const TCalcResolver& resolver);
// Runs a program on the caller's stack; false when a command faults. No commands: true at once.
bool Run(const TCalcCmdList& program, TCalcStack& stack);

// The registered function of that name (without case) with one reference for the caller, or nil.
// The first look-up registers the built-ins.
TCalcFunc* FindFunction(const TByteString& name, int32_t start = 0, int32_t count = kToEnd);
// Adds a function (the registry takes over the caller's reference).
void RegisterFunction(TMathFunc* func);
// Empties the registry (at shutdown); the next look-up registers the built-ins again.
void FinalizeCalcRegistry();

}  // namespace slm
