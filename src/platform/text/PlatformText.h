// Stand-in for the system's text services: font matching and the installed-family list
// (fontconfig), faces, metrics, coverage, glyph outlines and coverage rendering (FreeType), and
// character placement (HarfBuzz). Plain values only; text is UTF-16 with 0-based indexes.
//
// Sizes: a face is opened at an em height in pixels, the value the system takes as a negative
// font height. Point sizes become pixels at PlatformScreenDpi() (96 unless the display reports
// otherwise): points * dpi / 72; rounding to whole pixels, where wanted, is the caller's choice.
// Coordinates are pixels; y grows downwards except where a field says "y up" (the outline-metric
// positions keep the system's sign: positive above the baseline).
//
// Threads: every function and every TPlatformFont member may be called from any thread. Faces are
// cached: opening the same request again returns the same object while it is cached.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace slm::platform {

// Style bits, as in the font params of the suite.
constexpr uint8_t kPlatformStyleBold = 1;
constexpr uint8_t kPlatformStyleItalic = 2;
constexpr uint8_t kPlatformStyleUnderline = 4;
constexpr uint8_t kPlatformStyleStrikeOut = 8;

// Bits of TPlatformTextMetrics::PitchAndFamily, with the system's meaning (the "fixed pitch" bit
// is set for a variable-pitch font).
constexpr uint8_t kTmpfFixedPitch = 0x01;
constexpr uint8_t kTmpfVector = 0x02;
constexpr uint8_t kTmpfTrueType = 0x04;
constexpr uint8_t kTmpfDevice = 0x08;

// Commands of TPlatformPathPoint (the vector path's own numbering).
constexpr int32_t kPlatformPathMove = 0;
constexpr int32_t kPlatformPathLine = 1;
constexpr int32_t kPlatformPathQuadratic = 2;  // pairs: control point, end point
constexpr int32_t kPlatformPathCubic = 3;      // triples: two control points, end point

// The screen's dots per inch, horizontally and vertically: 96 until the display's own is set;
// a value not above 0 sets 96 again.
int PlatformScreenDpi();
void SetPlatformScreenDpi(int dpi);
double PlatformPointsToPixels(double points, int dpi = 96);

// --- matching and the family list ---------------------------------------------------------------

struct TPlatformFontMatch {
  std::u16string Family;  // family of the face found
  std::string File;       // font file (UTF-8 path)
  int FaceIndex = 0;
  bool Substitute = false;  // Family differs (ignoring case) from the one asked for
  bool Outline = true;      // scalable outline face
  bool FixedPitch = false;
  bool Bold = false;    // the face itself is bold ...
  bool Italic = false;  // ... or italic/oblique (otherwise the style is simulated)
};

// The face that draws `family` in `style` (bold and italic bits count). Never fails while any font
// is installed; File is empty only when fontconfig has no font at all.
TPlatformFontMatch PlatformMatchFont(std::u16string_view family, uint8_t style);

struct TPlatformFamilyInfo {
  std::u16string Name;
  bool TrueType = false;    // outline face (the system's TrueType font type)
  bool FixedPitch = false;  // every face of the family is monospaced
};

// Installed families: one entry per name, no empty names and none beginning with "@", sorted
// case-insensitively.
std::vector<TPlatformFamilyInfo> PlatformFontFamilies();

struct TPlatformGuiFont {
  std::u16string Name;
  double Points = 9.0;
  uint8_t Style = 0;
};

// The desktop's user-interface font: the family fontconfig gives for "sans-serif", 9 points.
TPlatformGuiFont PlatformSystemGuiFont();

// --- metrics ------------------------------------------------------------------------------------

struct TPlatformTextMetrics {
  int Height = 0;  // Ascent + Descent
  int Ascent = 0;
  int Descent = 0;
  int InternalLeading = 0;  // Height - em height
  int ExternalLeading = 0;
  int AveCharWidth = 0;
  int MaxCharWidth = 0;
  int Weight = 400;  // 700 when bold (face or simulated)
  uint8_t Italic = 0;
  uint8_t Underlined = 0;
  uint8_t StruckOut = 0;
  uint8_t PitchAndFamily = 0;  // kTmpf* bits
  char16_t FirstChar = 0;
  char16_t LastChar = 0;
  char16_t DefaultChar = 0;  // drawn for characters the face lacks
  char16_t BreakChar = 32;
};

// Outline text metrics (outline faces only). Positions are y up from the baseline: a normal
// underline has a negative position, a strikeout a positive one. Sizes are at least 1.
struct TPlatformOutlineMetrics {
  int EmSquare = 0;  // design units per em
  int Ascent = 0;    // typographic ascent, pixels
  int Descent = 0;   // typographic descent, pixels, positive below the baseline
  int LineGap = 0;
  int UnderscorePosition = 0;
  int UnderscoreSize = 0;
  int StrikeoutPosition = 0;
  int StrikeoutSize = 0;
};

// A, B and C widths in whole pixels: A the space before the ink, B the ink width, C the rest of
// the advance (A + B + C = advance). A glyph without ink has B = 0 and A = 0.
struct TPlatformABC {
  int A = 0;
  int B = 0;
  int C = 0;
};

struct TPlatformCharRange {
  char32_t First = 0;
  uint32_t Count = 0;
};

// --- placement ----------------------------------------------------------------------------------

enum class TPlatformDirection : uint8_t {
  LeftToRight,  // paragraph level 0 (the system's default reading order)
  RightToLeft,  // paragraph level 1
  Auto,         // from the first strong character, else left to right
};

struct TPlatformPlaceOptions {
  TPlatformDirection Base = TPlatformDirection::LeftToRight;
  // Bidi levels resolved by the caller, one per UTF-16 unit of the text; empty: PlatformBidiLevels.
  std::span<const uint8_t> Levels;
};

// The bidi levels of a one-line text by the full Unicode bidirectional algorithm (libfribidi):
// explicit embeddings, overrides and isolates, weak types, bracket pairs, neutrals, implicit levels
// and the reset of trailing white space. One level per UTF-16 unit (both units of a pair share
// theirs); characters the algorithm removes (X9) carry the level it leaves them. paragraphLevel,
// when given, receives the resolved paragraph level (Auto: from the first strong character).
std::vector<uint8_t> PlatformBidiLevels(std::u16string_view text, TPlatformDirection base,
                                        int* paragraphLevel = nullptr);

struct TPlatformGlyphOffset {
  float X = 0;
  float Y = 0;  // y down
};

// Result of shaping a run. Glyph arrays are in visual order, left to right; unit arrays have one
// entry per UTF-16 unit of the text, in logical order.
struct TPlatformPlacement {
  std::vector<uint16_t> Glyphs;
  std::vector<int> Advances;                   // per glyph, whole pixels; they sum to Width
  std::vector<TPlatformGlyphOffset> Offsets;   // per glyph: mark positioning relative to the pen
  std::vector<int> Clusters;                   // per glyph: first unit of its cluster
  std::vector<int> Order;     // per unit: index of the leftmost glyph of its cluster
  std::vector<uint8_t> Levels;  // per unit: bidi level (odd: right to left)
  std::vector<int> Carets;    // per unit: x of its leading edge (the right edge when right to left)
  int Width = 0;
};

// --- outlines and rendering ---------------------------------------------------------------------

// Same layout as a vector path point: x and y as singles, the command as a 32-bit integer.
struct TPlatformPathPoint {
  float X = 0;
  float Y = 0;
  int32_t Command = 0;
};

// An 8-bit coverage plane owned by the caller; drawing is clipped to it and keeps the larger of
// old and new coverage.
struct TPlatformCoverageTarget {
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  std::ptrdiff_t Stride = 0;  // bytes from one row to the next
};

struct TPlatformCoverageImage {
  int Left = 0;  // position of pixel (0, 0) relative to the drawing origin
  int Top = 0;
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Alpha;  // Width * Height, rows top-down, stride Width
};

// --- faces --------------------------------------------------------------------------------------

struct TPlatformFontRequest {
  std::u16string Family;
  double PixelSize = 16.0;  // em height in pixels; values below 1 count as 1, above 4096 as 4096
  uint8_t Style = 0;        // kPlatformStyle* bits
};

// One face at one size and style. Bold and italic that the face lacks are simulated (emboldened
// outlines, one pixel more advance; slanted outlines), underline and strikeout are drawn by the
// render calls. Immutable apart from internal caches; safe to share between threads.
class TPlatformFont {
 public:
  // The cached face for a request; null when no font file can be loaded (no usable font installed).
  static std::shared_ptr<TPlatformFont> Open(const TPlatformFontRequest& request);

  const TPlatformFontRequest& Request() const;
  const TPlatformFontMatch& Match() const;

  const TPlatformTextMetrics& TextMetrics() const;
  // False (and zeros) for a face without outlines.
  bool OutlineMetrics(TPlatformOutlineMetrics& metrics) const;

  // Glyph index of a character in the face's Unicode map; 0 when the face lacks it.
  uint16_t GlyphIndex(char32_t ch) const;
  bool HasChar(char32_t ch) const { return GlyphIndex(ch) != 0; }
  // Every character the face maps, as ascending runs of consecutive code points.
  std::vector<TPlatformCharRange> UnicodeRanges() const;

  TPlatformABC GlyphABC(uint16_t glyph) const;  // glyph outside the face: all zero
  TPlatformABC CharABC(char32_t ch) const;      // of the glyph the character maps to
  int GlyphAdvance(uint16_t glyph) const;

  // Width of text without shaping: the sum of the whole-pixel advances of the mapped glyphs, with
  // surrogate pairs as one character (the system's plain text extent).
  int TextExtent(std::u16string_view text) const;

  // Shapes the text (HarfBuzz): bidi levels, runs per level, visual order, clusters, carets.
  TPlatformPlacement Place(std::u16string_view text, const TPlatformPlaceOptions& options = {}) const;

  // Unhinted outline of a glyph in pixels at this size, y down, origin on the baseline at the pen
  // position; simulated bold/italic applied. Move-to starts each contour; contours are closed
  // implicitly (the last segment ends on the contour start). False and an empty path for a glyph
  // outside the face or a face without outlines; true and an empty path for a glyph without
  // outline (a space).
  bool GlyphOutline(uint16_t glyph, std::vector<TPlatformPathPoint>& path) const;

  // Draws glyphs anti-aliased into the target as the system's text-out does: (x, y) is the top-left
  // of the text cell, the baseline is y + Ascent; glyph i is drawn at the sum of the advances
  // before it plus its offset (offsets may be empty; a missing advance is the glyph's own).
  // Underline and strikeout of the style run under the whole advance width.
  void RenderGlyphs(const TPlatformCoverageTarget& target, float x, float y, std::span<const uint16_t> glyphs,
                    std::span<const int> advances, std::span<const TPlatformGlyphOffset> offsets = {}) const;

  // Shapes and renders a text into a new coverage image that holds all of its ink; the drawing
  // origin is the top-left of the text cell. An empty text or one without ink gives a 0 x 0 image.
  TPlatformCoverageImage RenderText(std::u16string_view text, const TPlatformPlaceOptions& options = {}) const;

  struct TImpl;
  explicit TPlatformFont(std::unique_ptr<TImpl> impl);
  ~TPlatformFont();
  TPlatformFont(const TPlatformFont&) = delete;
  TPlatformFont& operator=(const TPlatformFont&) = delete;

 private:
  std::unique_ptr<TImpl> Impl;
};

}  // namespace slm::platform
