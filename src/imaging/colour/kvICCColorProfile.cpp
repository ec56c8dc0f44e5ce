/*
 * Converts a whole bitmap in place by handing it to TransformBitmapIcc as both source and target,
 * with the ICC bytes of the two held profiles.
 */
#include "imaging/colour/kvICCColorProfile.h"

#include <exception>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/colour/kvLcms2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

void TICCColorTransform::Transform(TSysBitmap* bitmap) {
  if (!bitmap) return;
  try {
    const TRect whole{0, 0, bitmap->Width(), bitmap->Height()};
    // The answer is not read, so a bitmap of another depth comes back unchanged without notice.
    TransformBitmapIcc(bitmap, bitmap, whole, 0, SourceProfile()->Bytes(), TargetProfile()->Bytes(), TPoint{0, 0});
  } catch (const std::exception&) {
    // The bitmap stays as the conversion left it.
  }
}

TColorTransform* ICCColorTransformFactory(TColorProfile* source, TColorProfile* target) {
  SLM_ASSERT(source != nullptr && target != nullptr, "Assertion failure");
  return New<TICCColorTransform>(source, target);
}

}  // namespace slm
