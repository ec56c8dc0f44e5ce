/*
 * Holds the compiled form of an expression and the stack it computes on. A command list owns one
 * reference to the function of each call and gives it back through Free when the command goes.
 * Operand counts tie the two halves together: a command takes its operands off the stack and
 * leaves one value, which is what lets a program be walked backwards to find where an operand
 * begins.
 */
#include "slide/expressions/kvCalcUtils.h"

#include <string>

#include "foundation/core/kxExceptions.h"

namespace slm {

TCalcFunc::TCalcFunc(const TByteString& name, int32_t arity, bool foldable)
    : Name(name), Arity(arity), Foldable(foldable ? 1 : 0) {}

bool TCalcFunc::Specialise(const double*, int32_t, TCalcFunc*& replacement) {
  replacement = nullptr;
  return false;
}

// --- stack ----------------------------------------------------------------------------------------

TCalcStack::TCalcStack() { mBelow.reserve(8); }

// While mCount is above zero, mBelow holds mCount - 1 values and mTop the newest, so the first
// push leaves the array alone.
void TCalcStack::Push(double value) {
  if (mCount > 0) {
    if (mBelow.size() == mBelow.capacity()) mBelow.reserve(mBelow.capacity() * 2);
    mBelow.push_back(mTop);
  }
  mTop = value;
  ++mCount;
}

double TCalcStack::Pop() {
  if (mCount == 0) return mTop;
  const double value = mTop;
  --mCount;
  if (mCount > 0) {
    mTop = mBelow.back();
    mBelow.pop_back();
  }
  return value;
}

void TCalcStack::PopPair(double& first, double& second) {
  SLM_ASSERT(mCount >= 2, "Assertion failure");
  // The last pushed comes off first: after pushing 7 and 2, second is 2 and first is 7.
  second = Pop();
  first = Pop();
}

void TCalcStack::Clear() {
  mBelow.clear();
  mCount = 0;
  mTop = 0;
}

// --- commands -------------------------------------------------------------------------------------

std::string CalcOpName(int32_t op) {
  static const char* const kNames[] = {"load", "neg", "add", "sub", "mul", "div", "addc", "mulc", "csub", "cdiv"};
  if (op >= 0 && op < kCalcCall) return kNames[op];
  if (op == kCalcCall) return "call";
  return "call(" + std::to_string(op - kCalcCall) + ")";
}

int32_t CalcOperandCount(const TCalcCmd& cmd) {
  switch (cmd.Op) {
    case kCalcLoad:
      return 0;
    case kCalcNeg:
    case kCalcAddC:
    case kCalcMulC:
    case kCalcCSub:
    case kCalcCDiv:
      return 1;
    case kCalcAdd:
    case kCalcSub:
    case kCalcMul:
    case kCalcDiv:
      return 2;
    default:
      return cmd.Op - kCalcCall;
  }
}

TCalcCmdList::~TCalcCmdList() { Clear(); }

void TCalcCmdList::Add(int32_t op, double constant, TCalcFunc* func) {
  if (mCount == static_cast<int32_t>(mItems.size())) {
    mItems.resize(mItems.empty() ? 16 : mItems.size() * 2);
  }
  mItems[mCount++] = TCalcCmd{op, func, constant};
}

void TCalcCmdList::Remove(int32_t index) {
  SLM_ASSERT(index >= 0 && index < mCount, "Assertion failure");
  Free(mItems[index].Func);
  // The shift copies pointers without touching reference counts, so the vacated last slot is
  // blanked below to leave a single owner.
  for (int32_t i = index; i + 1 < mCount; ++i) mItems[i] = mItems[i + 1];
  --mCount;
  mItems[mCount] = TCalcCmd{};
}

void TCalcCmdList::Clear() {
  for (int32_t i = 0; i < mCount; ++i) {
    Free(mItems[i].Func);
    mItems[i] = TCalcCmd{};
  }
  mCount = 0;
}

// Counts the values still needed while walking back. For load 2, load 3, add from index 2 the need
// goes 1, 2, 1, 0 and the walk ends at index 0; a program too short for its operands gives -1.
int32_t TCalcCmdList::OperandStart(int32_t index) const {
  int32_t needed = 1;
  while (index >= 0 && needed > 0) {
    needed += CalcOperandCount(mItems[index]) - 1;
    if (needed > 0) --index;
  }
  return index;
}

std::string TCalcCmdList::Text() const {
  std::string text;
  for (int32_t i = 0; i < mCount; ++i) {
    const TCalcCmd& cmd = mItems[i];
    text += CalcOpName(cmd.Op);
    if (cmd.Op >= kCalcCall) {
      text += " " + (cmd.Func ? cmd.Func->Name.ToStdString() : std::string("?"));
    } else if (cmd.Op == kCalcLoad || cmd.Op >= kCalcAddC) {
      text += " " + FloatToByteString(15, cmd.Const).ToStdString();
    }
    text += "\n";
  }
  return text;
}

}  // namespace slm
