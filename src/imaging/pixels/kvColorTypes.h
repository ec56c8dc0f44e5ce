// Colour values of the suite: the 32-bit straight ARGB value, the 3-byte colour record of 24-bit
// rows, the Windows colour value, their conversions, blends and text forms, and the font-parameter
// record that text and controls pass around.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/text/kvByteString.h"

namespace slm {

// Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7 (bytes blue, green, red, alpha in memory);
// straight, not premultiplied. Alpha 255 is opaque.
using TArgbColor = uint32_t;
// Windows colour value 0x00BBGGRR (red in the low byte).
using TColorRef = uint32_t;

// Transparent black: the result of unreadable colour text and of premultiplying a transparent colour.
constexpr TArgbColor clNoColor = 0;

// The pixel of a 24-bit row: blue, green, red.
struct TRgbColor {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  friend bool operator==(const TRgbColor&, const TRgbColor&) = default;
};
static_assert(sizeof(TRgbColor) == 3, "TRgbColor is the 3-byte pixel of 24-bit rows");

// Channel accessors of a colour value.
constexpr uint8_t AlphaOf(TArgbColor c) { return static_cast<uint8_t>(c >> 24); }
constexpr uint8_t RedOf(TArgbColor c) { return static_cast<uint8_t>(c >> 16); }
constexpr uint8_t GreenOf(TArgbColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(TArgbColor c) { return static_cast<uint8_t>(c); }

// --- text forms ----------------------------------------------------------------------------------

// Kind 0: decimal Windows colour value; 1: "#RRGGBB" (upper-case hex); 2: "r,g,b" in decimal.
// With alpha set and alpha below 255, "," and the decimal alpha follow. Other kinds assert.
TByteString ColorToText(TArgbColor colour, int32_t kind, bool withAlpha);
// "#RRGGBB[,alpha]", "windowsvalue[,alpha]" or "r,g,b[,a]"; an unreadable colour or channel
// counts as 0 (so "blue" is opaque black); only no field or more than four give the default.
TArgbColor TextToColorDef(const TByteString& text, TArgbColor def);
TArgbColor TextToColorDef(const std::string& text, TArgbColor def);
// TextToColorDef with the default clNoColor.
TArgbColor TextToColor(const std::u16string& text);
TArgbColor TextToColorB(const TByteString& text);

// --- conversions ---------------------------------------------------------------------------------

TRgbColor MakeRGB24(uint8_t red, uint8_t green, uint8_t blue);
TArgbColor RGBAToColor32(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
TArgbColor RGB24ToColor32(uint8_t alpha, TRgbColor colour);
// Alpha dropped.
TRgbColor Color32ToRGB24(TArgbColor colour);
// Alpha cleared.
TArgbColor Color32RGB(TArgbColor colour);
// Alpha above 254 becomes 255, below 0 becomes 0.
TArgbColor SetColor32Alpha(TArgbColor colour, int32_t alpha);
// Exchanges bytes 0 and 2 of the low 24 bits; byte 3 becomes 0.
uint32_t SwapRedBlue(uint32_t value);
TColorRef Color32ToColorRef(TArgbColor colour);
TRgbColor ColorRefToRGB24(TColorRef colour);
TArgbColor ColorRefToColor32(TColorRef colour, uint8_t alpha);

// --- arithmetic ----------------------------------------------------------------------------------

// Alpha 255 unchanged, alpha 0 gives 0, otherwise each colour channel * alpha div 255.
TArgbColor PremultiplyColor32(TArgbColor colour);
// Red, green and blue inverted; alpha kept.
TArgbColor InvertColor32(TArgbColor colour);
TRgbColor InvertRGB24(TArgbColor colour);
// Per channel (a + b) shr 1, alpha included.
TArgbColor AverageColor32(TArgbColor a, TArgbColor b);
// Per channel a + (b - a) * weight / 256 (truncated toward zero), weight 0..256, alpha included.
TArgbColor LerpColor32(TArgbColor a, TArgbColor b, int32_t weight);
// Per channel first + (second - first) * weight / 256 (truncated toward zero), weight 0..256.
TRgbColor BlendRGB24(int32_t weight, TRgbColor first, TRgbColor second);
// Draws a straight colour over a straight pixel (the over operator).
void BlendColor32Over(TArgbColor* pixel, TArgbColor colour);
// Red, green and blue equal; alpha ignored.
bool SameRGB(TArgbColor a, TArgbColor b);
// Equal values, or both transparent when transparentEqual is set.
bool SameColor32(TArgbColor a, TArgbColor b, bool transparentEqual);

// --- font parameters -----------------------------------------------------------------------------

// Style bits.
constexpr uint8_t kFontBold = 1;
constexpr uint8_t kFontItalic = 2;
constexpr uint8_t kFontUnderline = 4;
constexpr uint8_t kFontStrikeOut = 8;
// Background modes.
constexpr uint8_t kFontBackOpaque = 0;
constexpr uint8_t kFontBackTransparent = 1;
constexpr uint8_t kFontBackIgnored = 2;  // transparent, background colour ignored
// Parts of AssignFontParams.
constexpr uint32_t kFontPartName = 1;
constexpr uint32_t kFontPartSize = 2;
constexpr uint32_t kFontPartStyle = 4;
constexpr uint32_t kFontPartColors = 8;  // colours and mode
constexpr uint32_t kFontPartAll = 15;

struct TFontParams {
  std::u16string Name;
  float Size = 0;
  uint8_t Style = 0;
  TRgbColor TextColor;
  TRgbColor BackColor;
  uint8_t BackMode = kFontBackOpaque;
};

// Background mode 1 when transparent, else 0.
TFontParams MakeFontParams(const std::u16string& name, uint8_t style, bool transparent, float size,
                           TRgbColor textColor, TRgbColor backColor);
// Only the colours, mode 0.
TFontParams MakeFontColors(TRgbColor textColor, TRgbColor backColor);
// Copies the selected parts that differ; true when anything changed.
bool AssignFontParams(TFontParams& target, const TFontParams& source, uint32_t parts);
// Name (case-sensitive), size and style.
bool SameFontFace(const TFontParams& a, const TFontParams& b);
// Equal modes, same text colour and, unless the mode is 2, the same background colour.
bool SameFontColors(const TFontParams& a, const TFontParams& b);
bool SameFontParams(const TFontParams& a, const TFontParams& b);
bool IsFontTransparent(const TFontParams& params);
// False sets mode 0; true sets mode 2 unless the mode is already 1 or 2.
void SetFontParamsTransparent(TFontParams& params, bool transparent);

}  // namespace slm
