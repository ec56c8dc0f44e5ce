// Preset masks: a white rounded rectangle or ellipse on black with a soft edge, described by a
// "PresetedMask:" name and made by TMaskGenerator for mask objects and the editor's mask frame.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"
#include "slide/generated/DropShadow2.h"

namespace slm {

class TImage;

inline constexpr char16_t kPresetMaskPrefix[] = u"PresetedMask:";

struct TPresetMaskParams {
  uint8_t Shape = 0;       // 0 rounded rectangle, 1 ellipse
  float Softness = 0;      // percent
  float CornerRadius = 0;  // percent (rounded rectangle only)
  int32_t Width = 512;
  int32_t Height = 512;
};

// "PresetedMask:" width:height:shape:softness:corner radius.
void BuildPresetMaskName(const TPresetMaskParams& params, std::u16string& name);
// An unreadable width or height gives 512, a shape other than 0 or 1 gives 0, an unreadable
// softness or radius 0. Sizes are capped as every generated picture is.
void ParsePresetMaskName(const std::u16string& name, TPresetMaskParams& params);
// Shape, sizes and softness equal, and the radius unless the shape is the ellipse.
bool SamePresetMaskParams(const TPresetMaskParams& a, const TPresetMaskParams& b);
// The grey of a pixel at distance d from the centre, for a soft band s wide inside radius r.
uint8_t MaskEdgeValue(double s, double r, double d);

class TMaskGenerator : public TRefObject {
 public:
  explicit TMaskGenerator(TStopCheck stop = {});
  // An "R8G8B8" picture named by the params' name (the caller holds it).
  TImage* Make(const TPresetMaskParams& params);

 protected:
  ~TMaskGenerator() override = default;

 private:
  TStopCheck mStop;
};

}  // namespace slm
