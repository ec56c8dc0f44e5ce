/*
 * Makes a one-colour shadow picture by letting TDropShadow blur the source's alpha and then
 * writing each blurred byte, scaled by the colour's alpha, into a 32-bit bitmap.
 */
#include "slide/generated/kxShadowProducer2.h"

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

// The stop check is copied for mShadow before it is moved into mStop, because mShadow is declared
// first; swapping the two fields would break this.
TShadowProducer::TShadowProducer(TStopCheck stop) : mShadow(New<TDropShadow>(stop)), mStop(std::move(stop)) {}

void TShadowProducer::Dispose() {
  FreeAndNil(mShadow);
  TRefObject::Dispose();
}

TImage* TShadowProducer::Make(TImage* picture) {
  SLM_ASSERT(picture != nullptr, "Assertion failure");
  auto* level = dynamic_cast<TSysBitmap*>(picture->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class()));
  SLM_ASSERT(level != nullptr && level->BytesPerPixel() == 4, "Assertion failure");
  mShadow->SetSize(Size);
  mShadow->MakeShadow(level);
  TSysBitmap* blurred = mShadow->Result();
  SLM_ASSERT(blurred != nullptr && blurred->BytesPerPixel() == 1, "Assertion failure");

  auto out = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(blurred->Width(), blurred->Height(), FormatA8R8G8B8));
  const uint32_t rgb = Color & 0x00FFFFFFu;
  const uint32_t ca = Color >> 24;
  for (int32_t y = 0; y < blurred->Height(); ++y) {
    const uint8_t* source = blurred->ScanLine(y);
    uint32_t* target = out->Row32(y);
    for (int32_t x = 0; x < blurred->Width(); ++x) {
      const uint32_t b = source[x];
      // Transparent pixels keep the colour with alpha 0. In between, a blur of 128 with a colour
      // alpha of 128 gives 128 * 128 / 255 = 64.
      if (b == 0) target[x] = rgb;
      else if (b == 255) target[x] = Color;
      else target[x] = rgb | (b * ca / 255) << 24;
    }
    if (mStop && mStop()) break;
  }
  return ImageFromBitmap(out.Detach(), true, picture->Name());
}

}  // namespace slm
