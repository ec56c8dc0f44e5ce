// The affine image drawer with bilinear sampling in 16.16 fixed point, an overall opacity and, for
// "A8R8G8B8" sources, per-pixel alpha, into "R8G8B8" targets.
#pragma once
#include <cstdint>

#include "imaging/geometry/SysAffineDrawer.h"

namespace slm {

class TBilinearDrawer : public TImageDrawer {
 public:
  using TImageDrawer::TImageDrawer;
  // False without a source. "R8G8B8": the opaque interior is the inner rectangle at opacity 255;
  // "A8R8G8B8": border and interior routines with alpha. Any other format is an assertion report
  // and false.
  bool Prepare() override;

 protected:
  ~TBilinearDrawer() override = default;
};

}  // namespace slm
