// Text parameters and generated-picture names: text objects describe the picture they need by a
// name ("Text: " for a rendered text, "VectTxt2: " for the outlines of a text) that the file
// accessor's picture cache shares and the slide host's provider makes. The lines in a name are
// case-marked, so that names that are compared upper-cased stay apart. Also the small readers and writers of
// option values the slide objects use, and the rescaling of a text object's keyframes.
//
// Name parsing: ":" is appended, fields are cut at each ":" from the first character after the
// prefix, and the last field runs to the end, so lines may hold ":" (font names cannot).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/text/kvTextProducer2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TIniItem;
class TIniList;
class TIniFile;

using TTextLines = std::vector<std::u16string>;

inline constexpr char16_t kTextNamePrefix[] = u"Text: ";
inline constexpr char16_t kVectorTextNamePrefix[] = u"VectTxt2: ";
inline constexpr char16_t kTextWithSizePrefix[] = u"TextWithSize:";

// The fields of a generated-picture name from a 0-based position, at most max of them (the last
// runs to the end).
std::vector<std::u16string> SplitNameFields(const std::u16string& name, size_t from, size_t max);
// A decimal number, leading blanks allowed; false for anything else (also infinities and NaN).
bool ParseNameNumber(const std::u16string& text, double& value);
// A whole number within 32 bits.
bool ParseNameInt(const std::u16string& text, int32_t& value);

// Whether the name begins with the prefix (compared exactly, as generated names are).
bool HasNamePrefix(const std::u16string& name, const std::u16string& prefix);

// Whether a vectorizer (fonts) is installed.
bool HaveVectorizer();

// The largest side and area of a generated picture, as text rasterising caps its bitmaps.
constexpr int32_t kMaxGeneratedSide = 30000;
constexpr int64_t kMaxGeneratedPixels = 10000000;
// A side clamped to 1..kMaxGeneratedSide.
int32_t CapGeneratedSide(int64_t side);
// Both sides capped, then scaled down together until the area is within kMaxGeneratedPixels.
void CapGeneratedSize(int32_t& width, int32_t& height);

// --- lines ---------------------------------------------------------------------------------------

// A double quotation mark, the lines joined with CR LF, and a closing quotation mark.
void JoinQuotedLines(const TTextLines& lines, std::u16string& text);
// One leading and one trailing quotation mark removed (texts longer than one character), then
// split at CR, LF, CR LF and LF CR; an empty text adds no line.
void SplitQuotedLines(const std::u16string& text, TTextLines& lines);
// "<" becomes "<<", ">" becomes ">>", and every run of characters that lower-casing changes is
// enclosed in "<" and ">".
TTextLines MarkTextCase(const TTextLines& lines);
std::u16string MarkTextCaseLine(const std::u16string& line);
// Reverses MarkTextCase over a whole name.
void UnmarkTextCase(const std::u16string& text, std::u16string& result);

// --- font styles ---------------------------------------------------------------------------------

// "Bold", "Italic", "Underline", "StrikeOut" for bits 1, 2, 4, 8, joined by ",".
void FontStyleToText(uint8_t style, std::u16string& text);
// The bits of the comma-separated words (compared exactly; other words add nothing).
uint8_t FontStyleFromText(const std::u16string& text);
uint8_t FontStyleFromItem(const TIniItem* item);
// The older form: words "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut".
uint8_t FontStyleFromSetItem(TIniList* section, const std::u16string& key);

// --- picture names -------------------------------------------------------------------------------

// "Text: " font:scale:offset x:offset y:style words:alignment:height ratio:line spacing:"lines".
// The caller passes case-marked lines.
void BuildTextPictureName(const TTextLines& lines, const TTextParams& params, std::u16string& name);
// Fields that are no number keep the defaults; the lines are read as written (still marked).
void ParseTextPictureName(const std::u16string& name, TTextLines& lines, TTextParams& params);
// "VectTxt2: " font:style words:"lines".
void BuildVectorTextName(const TTextLines& lines, const TFontParams& font, std::u16string& name);
// The "VectTxt2: " name of a "Text: " name: its first, fifth and ninth fields, not parsed.
void VectorTextNameOfTextName(const std::u16string& textName, std::u16string& name);
void ParseVectorTextName(const std::u16string& name, TTextLines& lines, TFontParams& font);
// The rasteriser's default font parameters with the font name and style of the text parameters.
void FontParamsOfTextParams(const TTextParams& params, TFontParams& font);
// "TextWithSize:" width:height:text; numbers that are not numbers give 0.
void ParseTextWithSizeName(const std::u16string& name, int32_t& width, int32_t& height, std::u16string& text);

// --- option values -------------------------------------------------------------------------------

std::u16string BoolToIniText(bool value);
bool IniTextIsTrue(const std::u16string& text);
// Six decimals at most, trailing zeros and a bare point removed.
std::u16string FloatToIniText(double value);
// "," or "." as the separator, at most three decimals; 0 when the text is no number.
double ParseDecimalText(const std::u16string& text);
// Exactly two (four, three) comma-separated numbers, else the default.
void IniItemToPoint(const TIniItem* item, const TPoint& def, TPoint& point);
void IniItemToFloatRect(const TIniItem* item, const TFloatRect& def, TFloatRect& rect);
void IniItemToVector(const TIniItem* item, const TVec3& def, TVec3& vector);
void IniChildToFloatPair(TIniList* node, const std::u16string& key, const TFloatPoint& def, TFloatPoint& pair);
// A colour value, the default when unreadable.
TArgbColor IniItemToColor(const TIniItem* item, TArgbColor def);
// The same as three bytes (the default's alpha forced to 255 first).
void IniItemToColorBytes(const TIniItem* item, TArgbColor def, TRgbColor& colour);
void ColorToRGBBytes(TArgbColor colour, TRgbColor& bytes);

// --- keyframes of text objects -------------------------------------------------------------------

// Multiplies "ScaleX" and "ScaleY" of every "KeyPoint" child by new height / old height, both
// measured at scale 1 with the node's font keys. Nothing when a height is not positive.
void RescaleTextKeyframes(TIniList* node, const TTextLines& newLines);
// The same, measuring the old node's text with its keys and the new node's with its own.
void RescaleTextKeyframesFrom(TIniList* oldNode, TIniList* newNode);

}  // namespace slm
