// TDropShadow: the soft blur of a picture's alpha that every drop shadow is made of. The alpha is
// reduced by the blur factor with a cubic B-spline, optionally mapped through a tone curve, and
// enlarged back: a wide, soft blur at a small cost. The result is larger than the source by a
// margin of ceil(2.5 x factor) on every side, so the blur stays inside it.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"
#include "imaging/colour/CurvesUnit.h"

namespace slm {

class TSysBitmap;
class TBitmap;

// Asked between rows and columns of long work; true asks it to stop (what was made so far stays).
using TStopCheck = std::function<bool()>;

// The largest internal blur factor: a larger one from a name is clamped (its margin would exceed
// any picture the suite makes).
constexpr double kMaxShadowFactor = 500;

class TDropShadow : public TRefObject {
 public:
  // The curve reset, size 2 (internal 3).
  explicit TDropShadow(TStopCheck stop = {});
  void Dispose() override;

  // Stores size + 1.
  void SetSize(double size);
  double GetSize() const { return mInternalSize - 1; }
  double InternalSize() const { return mInternalSize; }
  TCurvesData& Curves() { return mCurves; }

  // Blurs the alpha of an "A8" or 32-bit bitmap into Result (an "A8" bitmap); another pixel size is
  // an assertion.
  void MakeShadow(TBitmap* bitmap);
  // The last result (the drop shadow's; nil before the first).
  TSysBitmap* Result() const { return mResult; }
  // Hands the result over (the caller holds it).
  TSysBitmap* TakeResult();
  // The margin the result adds on each side for the current size.
  int32_t Margin() const;

 protected:
  ~TDropShadow() override = default;

 private:
  double Factor() const;

  TSysBitmap* mReduced = nullptr;
  double mInternalSize = 3;
  TCurvesData mCurves;
  TSysBitmap* mResult = nullptr;
  TStopCheck mStop;
};

// Owns one drop shadow (for holders that keep one between uses) with the colour (alpha in the top
// byte), angle and distance a named shadow preset keeps beside it.
class TDropShadowWrapper : public TRefObject {
 public:
  TDropShadowWrapper();
  void Dispose() override;
  TDropShadow* Shadow() const { return mShadow; }

  uint32_t Color = 0xFF000000u;
  double Angle = 45;
  double Distance = 15;

 protected:
  ~TDropShadowWrapper() override = default;

 private:
  TDropShadow* mShadow;
};

// The cubic B-spline of support 2: |x|^3/2 - x^2 + 2/3 below 1, (2 - |x|)^3 / 6 below 2, else 0.
float ShadowSplineFilter(float x);

}  // namespace slm
