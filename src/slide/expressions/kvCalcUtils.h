// The pieces of a compiled expression: callables (TCalcFunc), the commands of a program
// (TCalcCmd, TCalcCmdList) and the value stack they run on (TCalcStack).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/text/kvByteString.h"

namespace slm {

class TCalcStack;

// A callable of the evaluator: a function, a constant or a getter of an animated value.
class TCalcFunc : public TRefObject {
 public:
  TCalcFunc(const TByteString& name, int32_t arity, bool foldable);

  // Pops Arity arguments and pushes the result. Faults raise; the run then fails.
  virtual void Execute(TCalcStack& stack) = 0;
  // The trailing count constants of a call (the last arguments, in order): true with a new
  // reference to a cheaper function of lower arity that takes over. False in the base.
  virtual bool Specialise(const double* constants, int32_t count, TCalcFunc*& replacement);

  TByteString Name;
  int32_t Arity;
  uint8_t Foldable;

 protected:
  ~TCalcFunc() override = default;
};

// The value stack. The top lives in its own field; the values below it in the array.
class TCalcStack {
 public:
  TCalcStack();
  void Push(double value);
  // The top, or the top field (0 on a fresh stack) when the stack is empty.
  double Pop();
  // The two topmost values in the order they were pushed; fewer than two is an assertion.
  void PopPair(double& first, double& second);
  double& Top() { return mTop; }
  int32_t Count() const { return mCount; }
  void Clear();

 private:
  std::vector<double> mBelow;  // capacity 8 first, then doubled
  int32_t mCount = 0;
  double mTop = 0;
};

// Operation codes; a call with n arguments is kCalcCall + n.
constexpr int32_t kCalcLoad = 0;
constexpr int32_t kCalcNeg = 1;
constexpr int32_t kCalcAdd = 2;
constexpr int32_t kCalcSub = 3;
constexpr int32_t kCalcMul = 4;
constexpr int32_t kCalcDiv = 5;
constexpr int32_t kCalcAddC = 6;
constexpr int32_t kCalcMulC = 7;
constexpr int32_t kCalcCSub = 8;
constexpr int32_t kCalcCDiv = 9;
constexpr int32_t kCalcCall = 10;

struct TCalcCmd {
  int32_t Op = kCalcLoad;
  TCalcFunc* Func = nullptr;  // calls only; the command list holds one reference
  double Const = 0;
};

// "load", "neg", ..., "call" and "call(n)".
std::string CalcOpName(int32_t op);
// How many operand values a command consumes.
int32_t CalcOperandCount(const TCalcCmd& cmd);

// A program: commands in order. It holds one reference to each called function.
class TCalcCmdList {
 public:
  TCalcCmdList() = default;
  TCalcCmdList(const TCalcCmdList&) = delete;
  TCalcCmdList& operator=(const TCalcCmdList&) = delete;
  ~TCalcCmdList();

  int32_t Count() const { return mCount; }
  const TCalcCmd& Get(int32_t index) const { return mItems[index]; }
  TCalcCmd& Last() { return mItems[mCount - 1]; }
  // Takes over the function reference of a call.
  void Add(int32_t op, double constant, TCalcFunc* func = nullptr);
  // Removes a command (releasing its function); later ones move down.
  void Remove(int32_t index);
  void Clear();
  // Where the commands of the operand that ends at index begin.
  int32_t OperandStart(int32_t index) const;
  // One line per command, "load 2", "call(1) Sin" (diagnostics and tests).
  std::string Text() const;

 private:
  std::vector<TCalcCmd> mItems;  // capacity 16 first, then doubled
  int32_t mCount = 0;
};

}  // namespace slm
