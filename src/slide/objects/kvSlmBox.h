// TSlmBox: a rectangle filled with one colour or a two-colour gradient, with an optional drop
// shadow (kinds Frame, Box and Splitter). A Splitter never draws: it divides a slide's objects into
// those drawn under a custom slide effect and those drawn with it.
#pragma once
#include <cstdint>

#include "slide/objects/kvSlmObjects4.h"

namespace slm {

class TShadow;

constexpr uint8_t kFillSolid = 0;
constexpr uint8_t kFillHGradient = 1;
constexpr uint8_t kFillVGradient = 2;
constexpr uint8_t kFillTLBRGradient = 3;
constexpr uint8_t kFillTRBLGradient = 4;

class TSlmBox : public TSlmObject {
 public:
  using TSlmObject::TSlmObject;
  // Frees the shadow.
  void Dispose() override;
  void DrawContent(TDeviceDrawer* drawer) override;
  void Load(TSlmObjectProps* state, bool existed) override;
  void Preload(TDeviceDrawer* drawer) override;
  void ReleaseDeviceData(TDeviceDrawer* drawer) override;

  // Nearly transparent, or no colour with alpha: nothing to draw.
  bool IsInvisible();
  // The drawer's record of the current colours, opacity and fill.
  void GetBoxParams(TBoxDrawParams& params);
  // Makes or replaces the shadow when its parameters changed.
  void UpdateBoxShadow();

  TShadow* ShadowObject = nullptr;  // owned
  uint8_t FillMode = kFillSolid;
  TRgbColor Color1{0, 0, 0};
  uint8_t Alpha1 = 255;
  TRgbColor Color2{0, 0, 0};
  uint8_t Alpha2 = 255;
  TRgbColor DisplayColor1{0, 0, 0};
  TRgbColor DisplayColor2{0, 0, 0};
  bool Antialiased = false;
  TBoxDrawParams BoxParams;

 protected:
  ~TSlmBox() override = default;
};

// "w,h": integers, missing entries 0, sides below 0 read as 0.
TFloatPoint ReadObjectSize(TSlmObjectProps* state);

}  // namespace slm
