// Picture framing: the border, crop, aspect, zoom and pan settings of picture and video objects
// (TBorderParams) and the computation of the part of the content they show and the border width.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

struct TBorderParams {
  uint8_t BorderEnabled = 0;  // "EnableBorder"
  uint8_t CropEnabled = 0;    // "EnableCrop"
  uint8_t AspectEnabled = 0;  // "EnableAspect"
  std::u16string Text;        // not set by the objects and not compared
  float BorderWidth = 1.5f;   // percent of the visible height ("BorderWidth")
  TArgbColor BorderColor = 0xFFFFFFFF;  // "BorderColor"
  TFloatRect Crop;            // percent cut away at left, top, right, bottom ("CropRect")
  float Aspect = 0;           // width / height; 0.001 or less: the content's own ("Aspect")
  float Zoom = 100;           // percent of the aspect-fitted area shown
  float PanX = 0;             // -100..100, 0 centred
  float PanY = 0;
};

// Border width, colour, crop, the three flags, aspect, zoom and pan equal (singles exactly).
bool SameBorderParams(const TBorderParams& a, const TBorderParams& b);

// The visible part of a content of contentSize pixels (a rectangle in content pixels) and the
// border width in pixels. A pixel aspect of 0.001 or less counts as 1. A content without area
// shows all of it (an empty rectangle) without border.
void ComputeFramePlacement(const TBorderParams& params, const TPoint& contentSize, float& borderWidth,
                           TFloatRect& visible, double pixelAspect);

}  // namespace slm
