/*
 * Compiles formula texts into command lists and checks values, error codes, the exact program text
 * and the function registry. A fixture holds one parser and two doubles; its resolver turns the
 * names x and y into getters that point at those doubles, so a compiled program reads them when it
 * runs. Tests can therefore compile first and change X or Y before running. The registry tests
 * reach functions by name, through direct lookups and through a parser with no resolver.
 */
#include "slide/expressions/kvCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// A variable the resolver knows: "x" (and "y") read a value the test sets.
class TVariable : public TParamGetter {
 public:
  // Owner carries the address of the double, so the double must outlive every program that refers
  // to it.
  TVariable(const char* name, double* value)
      : TParamGetter(BufferToByteString(name, 0, static_cast<int32_t>(strlen(name))), value, 0) {}
  double GetValue() override { return *static_cast<double*>(Owner); }
  void SetValue(double v) override { *static_cast<double*>(Owner) = v; }
};

struct TCompiled {
  bool Ok;
  int32_t Error;
  std::u16string ErrorText;
  std::string Program;
  TExpressionParser* Parser;
};

class Expressions : public ::testing::Test {
 protected:
  double X = 0;
  double Y = 0;
  TExpressionParser Parser;

  bool CompileText(const std::string& text) {
    Parser.Text = BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size()));
    // Each call creates a new getter, and getters for the same name share one address. Returning
    // null says that the test has no such variable; built-in names such as Sin still compile.
    return Compile(Parser, 0, kToEnd, [this](const TByteString& t, int32_t start, int32_t length) -> TCalcFunc* {
      const std::string name = t.ToStdString(start, length);
      if (name == "x") return New<TVariable>("x", &X);
      if (name == "y") return New<TVariable>("y", &Y);
      return nullptr;
    });
  }
  // The value of the compiled program, or NaN when the run fails or leaves no single value.
  double Value() {
    TCalcStack stack;
    // NaN compares false with every number, so a failed run makes the callers' value and range
    // checks fail.
    if (!slm::Run(Parser.Commands, stack) || stack.Count() != 1) return NAN;
    return stack.Top();
  }
};

TEST_F(Expressions, ValuesOfATableOfFormulas) {
  struct Case {
    const char* Text;
    double X;
    double Expected;
  };
  // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4. Trunc cuts towards zero, and Frac
  // keeps the sign, so -2.75 gives -0.75. Subtraction groups from the left: 10-3-2 is 5.
  const Case cases[] = {
      {"1+2*3", 0, 7},
      {"(1+2)*3", 0, 9},
      {"2*x+1", 4, 9},
      {"x-3-2", 10, 5},
      {"10-x", 4, 6},
      {"10/x", 4, 2.5},
      {"x/4", 10, 2.5},
      {"-x*-1", 3, 3},
      {"--x", 3, 3},
      {"+-+x", 3, -3},
      {"0-x", 3, -3},
      {"x*1+0", 7, 7},
      {"1.5e3", 0, 1500},
      {"2.5E-1*x", 8, 2},
      {"Pi*2", 0, 6.283185307179586},
      {"Sin(Pi/2)*x", 5, 5},
      {"Cos(0)", 0, 1},
      {"Sqrt(x)", 16, 4},
      {"Power(x, 2)", 3, 9},
      {"POW(2, 3)", 0, 8},
      {"Sqr(x)", -4, 16},
      {"Hypot(3, x)", 4, 5},
      {"ArcTan2(1, 1)*4", 0, M_PI},
      {"Abs(x)", -2.5, 2.5},
      {"Frac(x)", -2.75, -0.75},
      {"Round(x)", 2.5, 2},
      {"Round(x)", 3.5, 4},
      {"Trunc(x)", -2.7, -2},
      {"Ceil(x)", 2.1, 3},
      {"Lerp(10, 20, x)", 0.25, 12.5},
      {"Cotan(x)", M_PI / 4, 1},
      {"  x \t* 2 ", 1.5, 3},
      {"x*x - 2*x + 1", 3, 4},
      {"1/(x/2)", 8, 0.25},
      {"(x+1)/(x-1)", 3, 2},
  };
  for (const Case& c : cases) {
    X = c.X;
    ASSERT_TRUE(CompileText(c.Text)) << c.Text << ": error " << Parser.ErrorCode;
    EXPECT_NEAR(Value(), c.Expected, 1e-12) << c.Text;
  }
}

TEST_F(Expressions, ErrorCodesAndTexts) {
  struct Case {
    const char* Text;
    int32_t Error;
    const char16_t* ErrorText;
  };
  // A number has to start with a digit, so .5 is no expression. Rnd takes no parentheses, so the (
  // after it stands where an operator is expected. Constant parts are computed while compiling,
  // which is why x/(1-1), ArcSin(2) and Sqrt(-1) fail here and not at run time. A dotted name such
  // as Pos.X is reported whole.
  const Case cases[] = {
      {"1e", kCalcBadNumber, u""},
      {"2*1e+", kCalcBadNumber, u""},
      {".5", kCalcExpected, u"Expression"},
      {"", kCalcExpected, u"Expression"},
      {"Rnd()", kCalcExpected, u"Operator"},
      {"x x", kCalcExpected, u"Operator"},
      {"(x+1", kCalcExpected, u"Operator or )"},
      {"Sin x", kCalcExpected, u"("},
      {"Power(x 2)", kCalcExpected, u","},
      {"Power(x, 2", kCalcExpected, u")"},
      {"x+", kCalcExpected, u"Expression"},
      {"x#2", kCalcExpected, u"Operator"},
      {"1/0", kCalcDivByZero, u""},
      {"x/0", kCalcDivByZero, u""},
      {"x/(1-1)", kCalcDivByZero, u""},
      {"Wobble(x)", kCalcUnknownName, u"Wobble"},
      {"Pos.X", kCalcUnknownName, u"Pos.X"},
      {"ArcSin(2)", kCalcCallError, u"ArcSin"},
      {"Sqrt(-1)", kCalcCallError, u"Sqrt"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CompileText(c.Text)) << c.Text;
    EXPECT_EQ(Parser.ErrorCode, c.Error) << c.Text;
    EXPECT_EQ(Parser.ErrorText, std::u16string(c.ErrorText)) << c.Text;
    // A failed compile leaves no partial program behind that could be run by mistake.
    EXPECT_EQ(Parser.Commands.Count(), 0) << c.Text;
  }
  EXPECT_EQ(CalcErrorMessage(kCalcDivByZero), u"Division by Zerro");
  EXPECT_EQ(CalcErrorMessage(kCalcUnknownName), u"Unknown Function or Variable");
}

TEST_F(Expressions, ConstantsFoldAndOperationsMerge) {
  struct Case {
    const char* Text;
    const char* Program;
  };
  // Constants join the neighbouring operation. csub c stands for c minus the value, so 1-x+2 goes
  // from csub 1 to csub 3; cdiv c divides c by the value, so 2/x*3 is cdiv 6. Steps that change
  // nothing vanish: in x+1-1 the sum is 0 and the addition is dropped.
  const Case cases[] = {
      {"Pi*2", "load 6.283185307179586\n"},
      {"Power(2, 3)", "load 8\n"},
      {"x*1", "call x\n"},
      {"x+0", "call x\n"},
      {"-x*-1", "call x\n"},
      {"x/2", "call x\nmulc 0.5\n"},
      {"Power(x, 2)", "call x\ncall(1) Sqr\n"},
      {"Rnd", "call Rnd\n"},
      {"0-x", "call x\ncsub 0\n"},
      {"+-+x", "call x\nneg\n"},
      {"--x", "call x\n"},
      {"x+1+2", "call x\naddc 3\n"},
      {"2*x*3", "call x\nmulc 6\n"},
      {"1-x+2", "call x\ncsub 3\n"},
      {"-x+5", "call x\ncsub 5\n"},
      {"2/x*3", "call x\ncdiv 6\n"},
      {"x*y", "call x\ncall y\nmul\n"},
      {"x-y", "call x\ncall y\nsub\n"},
      {"x+1-1", "call x\n"},
      {"-x*-2", "call x\nmulc 2\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CompileText(c.Text)) << c.Text;
    EXPECT_EQ(Parser.Commands.Text(), c.Program) << c.Text;
  }
}

TEST_F(Expressions, RunFaultsFailTheRun) {
  // These formulas compile because the values of x and y are not known until the run; the faults
  // arise from what is set afterwards.
  ASSERT_TRUE(CompileText("1/x"));
  X = 0;
  TCalcStack stack;
  EXPECT_FALSE(slm::Run(Parser.Commands, stack));
  ASSERT_TRUE(CompileText("x/y"));
  Y = 0;
  stack.Clear();
  EXPECT_FALSE(slm::Run(Parser.Commands, stack));
  ASSERT_TRUE(CompileText("Sqrt(x)"));
  X = -1;
  stack.Clear();
  EXPECT_FALSE(slm::Run(Parser.Commands, stack));
  // The product 1e600 exceeds the range of a double, and such an overflow counts as a failed run.
  X = 1e300;
  ASSERT_TRUE(CompileText("x*x"));
  stack.Clear();
  EXPECT_FALSE(slm::Run(Parser.Commands, stack));
  // An empty program succeeds with nothing on the stack.
  TCalcCmdList empty;
  stack.Clear();
  EXPECT_TRUE(slm::Run(empty, stack));
  EXPECT_EQ(stack.Count(), 0);
}

TEST_F(Expressions, RandomIsNeverFoldedAndStaysInRange) {
  ASSERT_TRUE(CompileText("Rnd*2"));
  // Two commands, the call and the multiplication: folding Rnd would leave a single load that
  // repeats one value.
  EXPECT_EQ(Parser.Commands.Count(), 2);
  for (int i = 0; i < 200; ++i) {
    const double v = Value();
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 2);
  }
}

TEST_F(Expressions, SubRangesCompileAndNestingIsBounded) {
  Parser.Text = BufferToByteString("[2*3]", 0, 5);
  // Start 1 and length 3 select 2*3, so the brackets are never parsed. No resolver is needed
  // because the text has no names.
  ASSERT_TRUE(Compile(Parser, 1, 3, nullptr));
  EXPECT_EQ(Value(), 6);
  std::string deep(kCalcMaxNesting + 1, '(');
  deep += "1" + std::string(kCalcMaxNesting + 1, ')');
  EXPECT_FALSE(CompileText(deep));
  EXPECT_EQ(Parser.ErrorCode, kCalcTooDeep);
  std::string fine(50, '(');
  fine += "1" + std::string(50, ')');
  EXPECT_TRUE(CompileText(fine));
}

TEST(CalcRegistry, LookupsIgnoreCaseAndRegisteredFunctionsResolve) {
  // Adopt takes over the reference that FindFunction hands to the caller. The function found keeps
  // its registered spelling, Sin, whatever case was asked for.
  TRef<TCalcFunc> sin = TRef<TCalcFunc>::Adopt(FindFunction(BufferToByteString("sIN", 0, 3)));
  ASSERT_TRUE(sin);
  EXPECT_EQ(sin->Name.ToStdString(), "Sin");
  EXPECT_EQ(FindFunction(BufferToByteString("Sine", 0, 4)), nullptr);
  RegisterFunction(New<TMathConst>("TestAnswer", 42));
  TExpressionParser parser;
  parser.Text = BufferToByteString("testanswer+1", 0, 12);
  ASSERT_TRUE(parser.Compile(0, kToEnd));
  // The registered constant takes part in folding: 42 + 1 becomes a single load.
  EXPECT_EQ(parser.Commands.Text(), "load 43\n");
}

TEST(CalcRegistry, ConcurrentFirstLookupsAndRegistrationsAgree) {
  std::vector<std::thread> threads;
  // Four threads with 100 lookups each must give 400 hits while registrations go on. The counter
  // is atomic because the threads share it.
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &found] {
      const std::string name = "Threaded" + std::to_string(t);
      RegisterFunction(New<TMathConst>(name.c_str(), t));
      for (int i = 0; i < 100; ++i) {
        TRef<TCalcFunc> f = TRef<TCalcFunc>::Adopt(FindFunction(BufferToByteString("Lerp", 0, 4)));
        if (f) ++found;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(found.load(), 400);
  // Each thread's registration must have survived the others, and the lower-case spelling must
  // find it.
  for (int t = 0; t < 4; ++t) {
    const std::string name = "threaded" + std::to_string(t);
    TRef<TCalcFunc> f =
        TRef<TCalcFunc>::Adopt(FindFunction(BufferToByteString(name.data(), 0, static_cast<int32_t>(name.size()))));
    EXPECT_TRUE(f) << name;
  }
}

}  // namespace
}  // namespace slm
