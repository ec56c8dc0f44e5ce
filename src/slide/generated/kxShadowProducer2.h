// TShadowProducer: a picture's drop shadow in one colour: the blurred alpha of the picture, each
// pixel in the shadow colour with that alpha scaled by the colour's own.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/generated/DropShadow2.h"

namespace slm {

class TImage;

class TShadowProducer : public TRefObject {
 public:
  explicit TShadowProducer(TStopCheck stop = {});
  void Dispose() override;

  TCurvesData& GetCurves() { return mShadow->Curves(); }
  TDropShadow* DropShadow() const { return mShadow; }

  // The shadow picture of the picture's level 0 ("A8R8G8B8"), named as the source (the caller
  // holds it). Asserts a 4-byte level 0.
  TImage* Make(TImage* picture);

  TArgbColor Color = 0xFF000000;
  double Size = 2;

 protected:
  ~TShadowProducer() override = default;

 private:
  TDropShadow* mShadow;
  TStopCheck mStop;
};

}  // namespace slm
