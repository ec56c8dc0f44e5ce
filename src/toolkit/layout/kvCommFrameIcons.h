// Small glyphs several controls share, drawn at the screen scale s (1.0 at 96 DPI) of the first
// request and kept until FinalizeCommFrameIcons: the drop-down and side arrows and the tree's
// expand arrows filled from vector path texts, the expand arrows also from built-in pictures
// (with a glow when hot), and the angle dial's face and hand. Results are the caller's
// references. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvColorTypes.h"

namespace slm {

class TImage;

// The path texts (relative coordinates; the renderer fits their bounds to the image).
extern const char* const kDropDownIconPath;
extern const char* const kSideArrowPaths[2];          // 0 points left, 1 right
extern const char* const kExpandArrowCollapsedPath;  // a chevron pointing right
extern const char* const kExpandArrowExpandedPath;   // a chevron pointing down

constexpr TArgbColor kDialColour = 0xFF141414u;
constexpr TArgbColor kArrowHotColour = 0xFF1CC4F6u;

// State 0..2 at round(16 s) x round(10 s).
TImage* GetDropDownIcon(int32_t state, double scale);
// Index 0 or 1 at round(5 s) x (2 round(5 s) - 1).
TImage* GetSideArrowIcon(int32_t index, double scale);
// Vector arrows on versions 12 and 13, the pictures otherwise.
bool ExpandArrowsAreVector(TWindowsVersion version);
TImage* GetExpandArrowImage(bool expanded, bool hot, double scale);
// a = 2 round(5 s) - 1, b = round(a 13 / 20): expanded a x b, collapsed b x a.
TImage* GetVectorExpandArrow(bool expanded, bool hot, double scale);
// The picture of the first of 100, 125, 150 % that is at least round(100 s) (else 150), scaled to
// the percentage; hot ones become a glow two pixels larger each way.
TImage* GetPngExpandArrow(bool expanded, bool hot, double scale);
// A ring and a centre dot in the dial colour on a round(40 s) square.
TImage* GetDialFaceImage(double scale);
// Not cached: round(20 s) x (round(1.5 s) + 2), the default colour around the dial colour.
TImage* GetDialHandImage(double scale);

// The glow of a hot arrow: (w + 2) x (h + 2), every pixel the glow colour with the arrow's alpha
// spread over its 3 x 3 neighbours. A new image; the source stays the caller's.
TImage* MakeArrowGlow(TImage* arrow, TArgbColor glowColour);

void FinalizeCommFrameIcons();

}  // namespace slm
