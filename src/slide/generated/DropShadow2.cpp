/*
 * Turns a bitmap's alpha into a blurred "A8" bitmap. MakeShadow copies the alpha into a larger
 * frame, shrinks it by Factor, then enlarges it again into mResult, applying the tone curve on the
 * way if one is chosen. SetSize and Curves take effect at the next MakeShadow, and the result
 * stays owned here until TakeResult hands it over.
 */
#include "slide/generated/DropShadow2.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "imaging/geometry/Resample.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {

namespace {

// Adapts a TStopCheck to the resampler's callback. It only sets cancel and never clears it, so a
// stop once seen in the row loop holds.
void AskStop(void* object, bool& cancel) {
  const auto* stop = static_cast<const TStopCheck*>(object);
  if (*stop && (*stop)()) cancel = true;
}

}  // namespace

float ShadowSplineFilter(float x) {
  x = std::fabs(x);
  // Both pieces give 1/6 at x = 1, so the curve has no jump there.
  if (x < 1) return x * x * x / 2 - x * x + 2.0f / 3.0f;
  if (x < 2) {
    const float t = 2 - x;
    return t * t * t / 6;
  }
  return 0;
}

TDropShadow::TDropShadow(TStopCheck stop) : mStop(std::move(stop)) { mCurves.Reset(); }

void TDropShadow::Dispose() {
  FreeAndNil(mReduced);
  FreeAndNil(mResult);
  TRefObject::Dispose();
}

void TDropShadow::SetSize(double size) { mInternalSize = size + 1; }

double TDropShadow::Factor() const {
  // Zero, negative and non-finite sizes fall back to 1, which keeps the divisions by the factor in
  // MakeShadow valid.
  const double f = mInternalSize > 0 && std::isfinite(mInternalSize) ? mInternalSize : 1.0;
  return std::min(f, kMaxShadowFactor);
}

// For the default internal size 3 this is ceil(7.5) = 8.
int32_t TDropShadow::Margin() const { return static_cast<int32_t>(std::ceil(2.5 * Factor())); }

// Clearing mResult keeps Dispose and the next MakeShadow from freeing what the caller now holds.
TSysBitmap* TDropShadow::TakeResult() { return std::exchange(mResult, nullptr); }

void TDropShadow::MakeShadow(TBitmap* bitmap) {
  const int32_t bytes = bitmap->PixelFormat()->BytesPerPixel();
  SLM_ASSERT(bytes == 1 || bytes == 4, "Assertion failure");
  const double f = Factor();
  const int32_t m = Margin();
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  const int32_t ew = w + 2 * m, eh = h + 2 * m;

  // 2. The alpha, framed by the margin.
  auto alpha = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(ew, eh, FormatA8));
  std::vector<uint8_t> row(static_cast<size_t>(w) * bytes);
  bool stop = false;
  for (int32_t y = 0; y < h && !stop; ++y) {
    bitmap->GetPixels(row.data(), static_cast<int32_t>(row.size()), 0, 0, y, w);
    uint8_t* target = alpha->ScanLine(y + m) + m;
    // One byte per pixel is the alpha itself; with four bytes it is the last one, at offset 3.
    if (bytes == 1) std::copy(row.begin(), row.end(), target);
    else
      for (int32_t x = 0; x < w; ++x) target[x] = row[static_cast<size_t>(x) * 4 + 3];
    AskStop(&mStop, stop);
  }

  // 3. Reduce.
  FreeAndNil(mReduced);
  // A source 100 wide at factor 3 is framed to 116 and reduced to 39 + 1 = 40.
  mReduced = CreateDirectSysBitmap(RoundHalfEven(ew / f) + 1, RoundHalfEven(eh / f) + 1, FormatA8);
  ResampleChannel(alpha.Get(), mReduced, ShadowSplineFilter, AskStop, &mStop, nullptr, static_cast<float>(1 / f), 2);

  // 4. The tone curve as a 4096-entry table.
  std::vector<uint8_t> table;
  if (mCurves.PresetIndex != 0) {
    table.resize(4096);
    const float step = 255.0f / 4095.0f;
    for (int32_t i = 0; i < 4096; ++i) {
      const int32_t lo = static_cast<int32_t>(std::trunc(i * step));
      const int32_t hi = std::min(lo + 1, 255);
      // Interpolates between neighbouring curve points: at i = 8, lo is 0 and hi is 1, and they
      // weigh about 0.502 and 0.498.
      const double v = (mCurves.GetValue(lo) * (hi * 4095.0 / 255.0 - i) + mCurves.GetValue(hi) * (i - lo * 4095.0 / 255.0)) *
                       255.0 / 4095.0;
      table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(RoundHalfEven(v), 0, 255));
    }
  }

  // 5. Enlarge.
  FreeAndNil(mResult);
  mResult = CreateDirectSysBitmap(ew, eh, FormatA8);
  ResampleChannel(mReduced, mResult, ShadowSplineFilter, AskStop, &mStop, table.empty() ? nullptr : table.data(),
                  static_cast<float>(f), 2);
}

TDropShadowWrapper::TDropShadowWrapper() : mShadow(New<TDropShadow>()) {}

void TDropShadowWrapper::Dispose() {
  FreeAndNil(mShadow);
  TRefObject::Dispose();
}

}  // namespace slm
