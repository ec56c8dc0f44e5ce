/*
 * Implements the small parts of a transition's descriptor and its parameters; each Dispose drops
 * the references its own class holds before the base class finishes.
 */
#include "render/transitions/kvSlmTypes2.h"

#include "foundation/documents/kvIni.h"

namespace slm {

TSlmEffect::TSlmEffect(uint32_t family) : Family(family) {}

TSlmEffect::~TSlmEffect() = default;

void TSlmEffect::SetSmoothLine(double value) { SmoothLine = value < 0.1 ? 0.001 : value; }

void TSlmEffect::Dispose() {
  Section.Reset();
  TRefObject::Dispose();
}

void TSlmFilter::Dispose() {
  Effect.Reset();
  Filter.Reset();
  TFilterParams::Dispose();
}

void AddTimeOffset(double& time, double offset) { time += offset; }

}  // namespace slm
