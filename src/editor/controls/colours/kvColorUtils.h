// Colour arithmetic of the editor's colour pickers: RGB to and from the hue, saturation, value
// (HSV) and hue, saturation, lightness (HSL) models, in double precision.
//
// Colours are 0x00RRGGBB values (any alpha byte is ignored). A hue is in degrees, 0 up to (not
// including) 360, or exactly -1 for a grey, which has no hue; saturation, value and lightness are
// fractions 0..1.
#pragma once
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

// The hue of the colour (-1 for a grey); chroma receives (max - min) / 255 of its channels. Ties
// of the largest channel go to red, then green.
double RGB2Hue(TArgbColor colour, double& chroma);
void RGB2HSL(TArgbColor colour, double& hue, double& saturation, double& lightness);
void RGB2HSV(TArgbColor colour, double& hue, double& saturation, double& value);
// A hue of 360 or more counts as 0. Channels round half to even and never exceed 255. False for a
// negative hue (no hue): every channel is then the grey the value or lightness gives.
bool HSL2RGB(double hue, double saturation, double lightness, TRgbColor& colour);
bool HSV2RGB(double hue, double saturation, double value, TRgbColor& colour);

}  // namespace slm
