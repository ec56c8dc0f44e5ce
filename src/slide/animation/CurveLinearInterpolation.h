// Easing curves: a parametric curve turned into a function y(x) by subdividing it until each
// piece is straight within a tolerance (squared distance), either on demand for one x (SolveY) or
// once into a table of straight pieces (BuildPieces, PieceValue). On it the evaluator function
// "QSplineGraph"(x, x1, y1, x2, y2) maps x through the cubic Bezier curve from (0, 0) to (1, 1)
// with the controls (x1, y1) and (x2, y2).
//
// Subdivision stops at kMaxCurveDepth levels: a range that deep counts as straight, so wild control
// points (far outside 0..1) cost a bounded number of pieces instead of memory without end.
#pragma once
#include <cstdint>

#include "foundation/core/kvLists.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "slide/expressions/kvCalc.h"

namespace slm {

constexpr int32_t kMaxCurveDepth = 16;

// One straight piece: y = (x - StartX) * Slope + StartY.
class TKusochek : public TRefObject {
 public:
  double StartX = 0;
  double EndX = 0;
  double Slope = 0;
  double StartY = 0;
};

class TCurveSeparator : public TRefObject {
 public:
  void Dispose() override;
  // The curve point at parameter t.
  virtual TFloatPoint PointAt(double t) const = 0;

  // Empties (or creates) the pieces and fills them for the parameters tStart..tEnd.
  void BuildPieces(double tolerance, double tEnd, double tStart);
  // y at x between the two parameters, without pieces.
  double SolveY(double tolerance, double x, double tEnd, double tStart) const;
  // The piece for x (nil without pieces); the cursor stays for the next search.
  TKusochek* FindPiece(double x);
  // y at x through the pieces; x itself without pieces.
  double PieceValue(double x);
  int32_t PieceCount() const { return mPieces ? mPieces->Count() : 0; }

 protected:
  TList* mPieces = nullptr;
  int32_t mCursor = 0;
};

class TCubicBezier : public TCurveSeparator {
 public:
  TCubicBezier() = default;
  TCubicBezier(const TFloatPoint& p0, const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& p3)
      : P0(p0), P1(p1), P2(p2), P3(p3) {}
  TFloatPoint PointAt(double t) const override;
  TFloatPoint P0, P1, P2, P3;
};

// "QSplineGraph": arity 5, foldable. Each run solves its own curve, so programs on several threads
// may call the registered function at once.
class TQSplineGraph : public TMathFunc {
 public:
  TQSplineGraph() : TMathFunc("QSplineGraph", 5, true) {}
  void Execute(TCalcStack& stack) override;
  // The last four arguments constant: a TQSplineGraph_opt with its pieces built.
  bool Specialise(const double* constants, int32_t count, TCalcFunc*& replacement) override;
};

// The specialised form: arity 1, its own curve flattened into pieces.
class TQSplineGraph_opt : public TCalcFunc {
 public:
  TQSplineGraph_opt(double x1, double y1, double x2, double y2);
  void Dispose() override;
  void Execute(TCalcStack& stack) override;
  TCubicBezier* Curve() const { return mCurve; }

 private:
  TCubicBezier* mCurve;
};

// The registry's "QSplineGraph" (a new reference; the registry adds it at start-up).
TMathFunc* NewQSplineGraph();

}  // namespace slm
