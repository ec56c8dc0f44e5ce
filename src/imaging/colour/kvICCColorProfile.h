// The colour transform that converts bitmaps through Little CMS (kvLcms2), and the factory that
// makes it, which kvColorProfile installs as its transform factory.
#pragma once
#include "imaging/colour/kvColorProfile.h"

namespace slm {

class TICCColorTransform : public TColorTransform {
 public:
  using TColorTransform::TColorTransform;
  // Converts the whole bitmap in place (24- or 32-bit); failures leave it as Little CMS left it.
  void Transform(TSysBitmap* bitmap) override;

 protected:
  ~TICCColorTransform() override = default;
};

// Asserts both profiles; a new TICCColorTransform on them.
TColorTransform* ICCColorTransformFactory(TColorProfile* source, TColorProfile* target);

}  // namespace slm
