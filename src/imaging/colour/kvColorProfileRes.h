// The ICC profiles built into the program, each a whole profile as a byte string.
#pragma once
#include "foundation/text/kvByteString.h"

namespace slm {

// The standard sRGB display profile (version 2.1, description "sRGB IEC61966-2.1").
const TByteString& ProfileDataSRGB();
// A display profile with the Adobe RGB (1998) primaries, white point and gamma (version 2.1).
const TByteString& ProfileDataAdobeRGB();
// A distorted RGB test profile (version 2.4) whose colours differ visibly from sRGB.
const TByteString& ProfileDataVozadIRE();

}  // namespace slm
