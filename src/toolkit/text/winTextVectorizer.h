// The vectorizer of the toolkit: text laid out by a TWinTextElement (only outline fonts accepted
// as fallbacks, since only they have outlines) and glyph outlines read from the platform's faces
// as paths in pixels, y down, origin on the baseline at the glyph's origin.
//
// Outline, line-metric and outline-font queries share one text context under one lock, as the
// shared screen context of the system did. Also holds the start-up check for 3D hardware.
#pragma once
#include <cstdint>
#include <string>

#include "imaging/pixels/kvColorTypes.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"

namespace slm {

struct TPath;

// The line metrics a vectorizer reports.
using TFontLineMetrics = TVectorFontMetrics;

class TWinVectorizer : public TVectorizer {
 public:
  TWinVectorizer() = default;
  // A TWinTextElement in reading-direction mode 0 holding length characters of text, laid out with
  // only outline fonts as fallbacks. flag is not used. The caller holds the reference.
  TTextElementEx* CreateTextElement(const TFontParams& font, const char16_t* text, int32_t length,
                                    int32_t flag) override;
  // Always true; a glyph without outline (or any failure) gives an empty path.
  bool GetGlyphPath(const TGlyphInfo& info, TPath& path) override;
  // From the outline metrics when the font has them, else derived from ascent and descent.
  void GetFontMetrics(const TFontParams& font, TFontLineMetrics& metrics) override;
  bool IsScalable(const TFontParams& font) override;

  static bool IsOutlineFont(const TFontParams& font);

 protected:
  ~TWinVectorizer() override = default;
};

// The creator the CreateVectorizer hook is filled with.
TVectorizer* CreateWinVectorizer();

// A font key split at its first colon into the face name and the style bits of the comma-separated
// words after it ("Bold" 1, "Italic" 2, "Underline" 4, "StrikeOut" 8); blanks and tabs in front of
// a word are skipped, at most four words count. A key without a colon is all face name.
void ParseGlyphFontKey(const std::u16string& key, std::u16string& faceName, uint8_t& style);

// Fits an outline to its glyph box [a, a + b]: an outline starting left of a is shifted right to
// start at a; one that then ends right of a + b is squeezed towards its left edge to end there.
void FitGlyphPathToBox(TPath& path, int32_t a, int32_t b);

// The pitch-and-family byte of the text metrics names an outline font: the TrueType bit, or both
// the device and the vector bits.
bool IsOutlinePitchAndFamily(uint8_t pitchAndFamily);

// The run filter used while the vectorizer's elements take their text: a substituted run in a font
// that is not an outline font is refused (accept cleared); other runs pass.
void OutlineFontRunFilter(const std::u16string& text, int32_t runStart, uint8_t& accept, uint8_t substituted,
                          const TFontParams& params, int32_t runLength);

// The program's start-up check for 3D hardware. The rendering layer's probe answers it: it accepts
// any OpenGL 3.3 context, software rasterisers included. Without an installed probe the answer is
// true, as the rendering layer is not there to ask.
using TDirect3DProbe = bool (*)();
bool IsDirect3DHardwareAvailable();
// Installs the probe and returns the previous one; null puts the default back.
TDirect3DProbe SetDirect3DProbe(TDirect3DProbe probe);

}  // namespace slm
