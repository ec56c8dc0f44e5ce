#include "slide/animation/CurveLinearInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace slm {
namespace {

// The CSS cubic-bezier timing function: the curve from (0, 0) to (1, 1) with controls (x1, y1) and
// (x2, y2), solved for x by bisection on its parameter (x(t) is increasing for x1, x2 in 0..1).
double CssCubicBezier(double x, double x1, double y1, double x2, double y2) {
  auto coord = [](double t, double a, double b) {
    const double s = 1 - t;
    return 3 * s * s * t * a + 3 * s * t * t * b + t * t * t;
  };
  double lo = 0, hi = 1;
  for (int i = 0; i < 100; ++i) {
    const double mid = (lo + hi) / 2;
    if (coord(mid, x1, x2) < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return coord((lo + hi) / 2, y1, y2);
}

// Compiles a formula over the variable x (a constant-free argument keeps the call unspecialised).
class TX : public TParamGetter {
 public:
  explicit TX(double* v) : TParamGetter(BufferToByteString("x", 0, 1), v, 0) {}
  double GetValue() override { return *static_cast<double*>(Owner); }
  void SetValue(double v) override { *static_cast<double*>(Owner) = v; }
};

struct TFormula {
  double X = 0;
  TExpressionParser Parser;
  explicit TFormula(const std::string& text) {
    Parser.Text = BufferToByteString(text.data(), 0, static_cast<int32_t>(text.size()));
    EXPECT_TRUE(Compile(Parser, 0, kToEnd, [this](const TByteString& t, int32_t s, int32_t n) -> TCalcFunc* {
      return t.ToStdString(s, n) == "x" ? New<TX>(&X) : nullptr;
    })) << text;
  }
  double At(double x) {
    X = x;
    TCalcStack stack;
    EXPECT_TRUE(Run(Parser.Commands, stack));
    return stack.Top();
  }
};

TEST(QSplineGraph, AgreesWithTheCssEaseInOutCurve) {
  // Constant controls: the specialised form with its pieces; a control read from a variable: the
  // curve solved on each run.
  TFormula specialised("QSplineGraph(x, 0.42, 0, 0.58, 1)");
  TFormula solved("QSplineGraph(x, 0.42, 0, 0.58, x*0+1)");
  EXPECT_NE(specialised.Parser.Commands.Text().find("QSplineGraph-opt(0.42:0;0.58:1)"), std::string::npos);
  EXPECT_NE(solved.Parser.Commands.Text().find("call(5) QSplineGraph"), std::string::npos);
  double worst = 0;
  for (int i = 0; i <= 1000; ++i) {
    const double x = i / 1000.0;
    const double expected = CssCubicBezier(x, 0.42, 0, 0.58, 1);
    worst = std::max({worst, std::fabs(specialised.At(x) - expected), std::fabs(solved.At(x) - expected)});
  }
  EXPECT_LE(worst, 0.002);
  RecordProperty("worst_deviation", std::to_string(worst));
}

TEST(QSplineGraph, OtherCurvesAgreeWithTheBisectionReference) {
  struct Case {
    double X1, Y1, X2, Y2;
  };
  const Case cases[] = {{0.25, 0.1, 0.25, 1}, {0.42, 0, 1, 1}, {0, 0, 0.58, 1}, {0.68, -0.55, 0.27, 1.55}};
  for (const Case& c : cases) {
    const std::string text = "QSplineGraph(x, " + std::to_string(c.X1) + ", " + std::to_string(c.Y1) + ", " +
                             std::to_string(c.X2) + ", " + std::to_string(c.Y2) + ")";
    TFormula f(text);
    for (int i = 0; i <= 200; ++i) {
      const double x = i / 200.0;
      EXPECT_NEAR(f.At(x), CssCubicBezier(x, c.X1, c.Y1, c.X2, c.Y2), 0.002) << text << " at " << x;
    }
  }
}

TEST(QSplineGraph, EdgesOfTheCurve) {
  TFormula identity("QSplineGraph(x, 0, 0, 1, 1)");
  TFormula ease("QSplineGraph(x, 0.42, 0, 0.58, 1)");
  for (double x : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) EXPECT_NEAR(identity.At(x), x, 0.002) << x;
  EXPECT_NEAR(ease.At(0.5), 0.5, 1e-6);
  // Outside 0..1 the first and last pieces go on as straight lines.
  const double slope0 = (ease.At(0.001) - ease.At(0)) / 0.001;
  EXPECT_NEAR(ease.At(-0.5), ease.At(0) - 0.5 * slope0, 1e-3);
  EXPECT_GT(ease.At(1.5), 1.0);
  TFormula folded("QSplineGraph(0.5, 0.42, 0, 0.58, 1)");
  EXPECT_EQ(folded.Parser.Commands.Count(), 1);
  EXPECT_NEAR(folded.At(0), 0.5, 1e-6);
}

TEST(QSplineGraph, ProgramsOnSeveralThreadsKeepTheirOwnCurves) {
  // Each thread solves its own controls (a variable argument keeps the registered function in the
  // program); with one shared curve the controls of one thread would leak into the other's results.
  auto worker = [](double x1, int32_t* mismatches) {
    TFormula f("QSplineGraph(x, " + std::to_string(x1) + ", 0, 0.58, x*0+1)");
    for (int i = 0; i < 2000; ++i) {
      const double x = (i % 100) / 100.0;
      if (std::fabs(f.At(x) - CssCubicBezier(x, x1, 0, 0.58, 1)) > 0.002) ++*mismatches;
    }
  };
  int32_t a = 0, b = 0;
  std::thread first(worker, 0.42, &a);
  std::thread second(worker, 0.05, &b);
  first.join();
  second.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
}

TEST(CurveSeparator, WildControlsCostABoundedNumberOfPieces) {
  TRef<TCubicBezier> curve =
      MakeRef<TCubicBezier>(TFloatPoint{0, 0}, TFloatPoint{3e30f, -3e30f}, TFloatPoint{-3e30f, 3e30f}, TFloatPoint{1, 1});
  curve->BuildPieces(1e-6, 1, 0);
  EXPECT_LE(curve->PieceCount(), 1 << kMaxCurveDepth);
  (void)curve->SolveY(1e-6, 0.5, 1, 0);
  TFormula f("QSplineGraph(x, 1e30, -1e30, -1e30, 1e30)");
  (void)f.At(0.5);
}

TEST(CurveSeparator, PiecesFollowTheCurveAndTheCursorMovesBothWays) {
  TRef<TCubicBezier> curve =
      MakeRef<TCubicBezier>(TFloatPoint{0, 0}, TFloatPoint{0.42f, 0}, TFloatPoint{0.58f, 1}, TFloatPoint{1, 1});
  EXPECT_EQ(curve->PieceValue(0.3), 0.3);  // no pieces yet
  curve->BuildPieces(1e-6, 1, 0);
  ASSERT_GT(curve->PieceCount(), 2);
  for (double x : {0.9, 0.1, 0.6, 0.2, 0.95, 0.05}) {
    EXPECT_NEAR(curve->PieceValue(x), curve->SolveY(1e-6, x, 1, 0), 0.002) << x;
    const TKusochek* piece = curve->FindPiece(x);
    EXPECT_LE(piece->StartX, x + 1e-9);
    EXPECT_GE(piece->EndX, x - 1e-9);
  }
}

}  // namespace
}  // namespace slm
