/*
 * Turns a parametric curve into y(x) by halving its parameter range until the chord is close
 * enough to the curve. SolveY follows just the half that contains x and keeps nothing, while
 * BuildPieces visits both halves and stores a chord per range for FindPiece and PieceValue. Both
 * rely on x rising with the parameter. The general evaluator function solves the curve on every
 * run; once its four control values are constant, Specialise replaces it with a form that builds
 * the pieces once and then searches them.
 */
#include "slide/animation/CurveLinearInterpolation.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Compared with squared distances, so a tested point may lie up to 0.001 from the chord.
constexpr double kSplineTolerance = 1e-6;

double SquaredDistance(const TFloatPoint& a, double x, double y) {
  const double dx = a.X - x;
  const double dy = a.Y - y;
  return dx * dx + dy * dy;
}

// The five points of a parameter range and whether the curve is straight there.
template <class PointFn>
bool IsFlat(const PointFn& point, double tolerance, double ta, double tb, TFloatPoint& a, TFloatPoint& b,
            TFloatPoint& m) {
  a = point(ta);
  b = point(tb);
  m = point((ta + tb) / 2);
  // The quarter points catch an S-shaped range whose middle happens to lie on the chord. Points
  // are compared at equal fractions, so a straight range traversed at uneven speed is also
  // subdivided.
  const TFloatPoint q1 = point(0.75 * ta + 0.25 * tb);
  const TFloatPoint q3 = point(0.25 * ta + 0.75 * tb);
  auto lineX = [&](double f) { return a.X + (b.X - a.X) * f; };
  auto lineY = [&](double f) { return a.Y + (b.Y - a.Y) * f; };
  // Written as "not greater" so that a NaN distance ends the subdivision.
  return !(SquaredDistance(m, lineX(0.5), lineY(0.5)) > tolerance) &&
         !(SquaredDistance(q1, lineX(0.25), lineY(0.25)) > tolerance) &&
         !(SquaredDistance(q3, lineX(0.75), lineY(0.75)) > tolerance);
}

double Chord(const TFloatPoint& a, const TFloatPoint& b, double x) {
  return a.Y + (x - a.X) * (static_cast<double>(b.Y) - a.Y) / (static_cast<double>(b.X) - a.X);
}

// Note the order of the range: the upper parameter tb comes before the lower one ta. Each round
// halves the range, so at the depth limit of 16 it is 1/65536 of the original.
template <class PointFn>
double SolveYOn(const PointFn& point, double tolerance, double x, double tb, double ta, int32_t depth) {
  for (;;) {
    TFloatPoint a, b, m;
    if (IsFlat(point, tolerance, ta, tb, a, b, m) || depth >= kMaxCurveDepth) return Chord(a, b, x);
    const double middle = (ta + tb) / 2;
    // With m.X = 0.5, an x of 0.3 keeps the lower half and 0.7 the upper; equality, or a middle
    // that is not a number, keeps the lower.
    if (!(m.X < x)) {
      tb = middle;
    } else {
      ta = middle;
    }
    ++depth;
  }
}

void AddPieces(const TCurveSeparator& curve, TList* pieces, double tolerance, double ta, double tb, int32_t depth) {
  auto point = [&](double t) { return curve.PointAt(t); };
  TFloatPoint a, b, m;
  if (IsFlat(point, tolerance, ta, tb, a, b, m) || depth >= kMaxCurveDepth) {
    TKusochek* piece = New<TKusochek>();
    piece->StartX = a.X;
    piece->EndX = b.X;
    piece->Slope = (static_cast<double>(b.Y) - a.Y) / (static_cast<double>(b.X) - a.X);
    piece->StartY = a.Y;
    pieces->Add(piece);
    return;
  }
  const double middle = (ta + tb) / 2;
  // The lower half goes first so that the pieces are appended in parameter order, which the
  // neighbour-to-neighbour search in FindPiece needs. The depth limit bounds the table at 65536
  // pieces.
  AddPieces(curve, pieces, tolerance, ta, middle, depth + 1);
  AddPieces(curve, pieces, tolerance, middle, tb, depth + 1);
}

// The points are passed last to first: t = 0 yields p0 and t = 1 yields p3. At t = 0.5 the weights
// are 1/8, 3/8, 3/8 and 1/8.
double CubicCoordinate(double t, double p3, double p2, double p1, double p0) {
  const double s = 1 - t;
  return s * s * s * p0 + 3 * t * s * s * p1 + 3 * t * t * s * p2 + t * t * t * p3;
}

TFloatPoint BezierPoint(double t, const TFloatPoint& p0, const TFloatPoint& p1, const TFloatPoint& p2,
                        const TFloatPoint& p3) {
  return TFloatPoint{static_cast<float>(CubicCoordinate(t, p3.X, p2.X, p1.X, p0.X)),
                     static_cast<float>(CubicCoordinate(t, p3.Y, p2.Y, p1.Y, p0.Y))};
}

}  // namespace

// --- separator ------------------------------------------------------------------------------------

void TCurveSeparator::Dispose() {
  if (mPieces) mPieces->FreeItems();
  FreeAndNil(mPieces);
  TRefObject::Dispose();
}

void TCurveSeparator::BuildPieces(double tolerance, double tEnd, double tStart) {
  if (mPieces) {
    mPieces->FreeItems();
  } else {
    mPieces = New<TList>();
  }
  // A cursor from the previous table has no meaning for the new one.
  mCursor = 0;
  AddPieces(*this, mPieces, tolerance, tStart, tEnd, 0);
}

double TCurveSeparator::SolveY(double tolerance, double x, double tEnd, double tStart) const {
  return SolveYOn([this](double t) { return PointAt(t); }, tolerance, x, tEnd, tStart, 0);
}

// Walks from the piece found last, so nearby successive x values cost few steps. An x outside the
// table ends at the first or last piece, whose line PieceValue then extends. The search changes
// mCursor, so one curve must not be evaluated by two threads at once.
TKusochek* TCurveSeparator::FindPiece(double x) {
  const int32_t count = PieceCount();
  if (count == 0) return nullptr;
  mCursor = std::clamp(mCursor, 0, count - 1);
  auto piece = [this](int32_t i) { return static_cast<TKusochek*>(mPieces->GetItem(i)); };
  if (!(x < piece(mCursor)->StartX)) {
    while (x > piece(mCursor)->EndX && mCursor + 1 < count) ++mCursor;
  } else {
    while (mCursor > 0 && piece(mCursor)->StartX > x) --mCursor;
  }
  return piece(mCursor);
}

double TCurveSeparator::PieceValue(double x) {
  const TKusochek* piece = FindPiece(x);
  if (piece == nullptr) return x;
  return (x - piece->StartX) * piece->Slope + piece->StartY;
}

TFloatPoint TCubicBezier::PointAt(double t) const { return BezierPoint(t, P0, P1, P2, P3); }

// --- evaluator functions --------------------------------------------------------------------------

void TQSplineGraph::Execute(TCalcStack& stack) {
  double x2, y2, x1, y1;
  // The second control point lies on top of the stack, so it is popped first; x is left as the top
  // and is overwritten by the result.
  stack.PopPair(x2, y2);
  stack.PopPair(x1, y1);
  const TFloatPoint p0{0, 0};
  const TFloatPoint p1{static_cast<float>(x1), static_cast<float>(y1)};
  const TFloatPoint p2{static_cast<float>(x2), static_cast<float>(y2)};
  const TFloatPoint p3{1, 1};
  auto point = [&](double t) { return BezierPoint(t, p0, p1, p2, p3); };
  stack.Top() = SolveYOn(point, kSplineTolerance, stack.Top(), 1, 0, 0);
}

bool TQSplineGraph::Specialise(const double* constants, int32_t count, TCalcFunc*& replacement) {
  replacement = nullptr;
  if (count < 4) return false;
  // Takes the last four constants: if all five arguments are constant, the pointer skips the
  // first, which is x.
  const double* c = constants + count - 4;
  replacement = New<TQSplineGraph_opt>(c[0], c[1], c[2], c[3]);
  return true;
}

namespace {
TByteString OptName(double x1, double y1, double x2, double y2) {
  TByteStringBuilder b;
  // The byte count is given by hand and must change together with the literal.
  b.AddBytes(-1, "QSplineGraph-opt(", 17);
  b.AddFloat(-1, 5, x1);
  b.AddByte(':');
  b.AddFloat(-1, 5, y1);
  b.AddByte(';');
  b.AddFloat(-1, 5, x2);
  b.AddByte(':');
  b.AddFloat(-1, 5, y2);
  b.AddByte(')');
  return b.ToByteString();
}
}  // namespace

TQSplineGraph_opt::TQSplineGraph_opt(double x1, double y1, double x2, double y2)
    : TCalcFunc(OptName(x1, y1, x2, y2), 1, true) {
  mCurve = New<TCubicBezier>(TFloatPoint{0, 0}, TFloatPoint{static_cast<float>(x1), static_cast<float>(y1)},
                             TFloatPoint{static_cast<float>(x2), static_cast<float>(y2)}, TFloatPoint{1, 1});
  // The curve is flattened here, before the first Execute, because PieceValue would return x
  // unchanged without pieces.
  mCurve->BuildPieces(kSplineTolerance, 1, 0);
}

void TQSplineGraph_opt::Dispose() {
  FreeAndNil(mCurve);
  TCalcFunc::Dispose();
}

void TQSplineGraph_opt::Execute(TCalcStack& stack) { stack.Top() = mCurve->PieceValue(stack.Top()); }

TMathFunc* NewQSplineGraph() { return New<TQSplineGraph>(); }

}  // namespace slm
