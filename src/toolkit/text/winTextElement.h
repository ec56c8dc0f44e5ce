// The toolkit's text element: one line of text in one requested font, cut into font runs by the
// font replacer, shaped run by run, with caret positions and glyph data for hit testing,
// selection and vector output. Also the font thread that lists the installed families and warms
// the fallback data of each.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/text/kvTextElement.h"
#include "toolkit/text/winFontSubstitute.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

// Reading-direction modes (the element's flags): 0 natural, 1..4 the effect of U+202A, U+202B,
// U+202D and U+202E.
constexpr uint8_t kReadingNatural = 0;
constexpr uint8_t kReadingLtrEmbedding = 1;
constexpr uint8_t kReadingRtlEmbedding = 2;
constexpr uint8_t kReadingLtrOverride = 3;
constexpr uint8_t kReadingRtlOverride = 4;

struct TTextRun {
  TFontParams Font;
  int32_t Start = 0;  // 0-based
  int32_t CharCount = 0;
  int32_t GlyphCount = 0;
  int32_t Width = 0;
  uint8_t Substituted = 1;  // 0: no font covers it, drawn in "Wingdings"
};

// Where an element gets its device context: both set, or the screen.
struct TDCProvider {
  std::function<TTextDC*()> Acquire;
  std::function<void(TTextDC*)> Release;
};

class TWinTextElement : public TTextElementEx {
 public:
  // A size not above 0 becomes 8 points; mode is the reading-direction mode.
  TWinTextElement(const TFontParams& font, uint8_t mode);
  void Dispose() override;

  void GetFontMetrics(TTextFontMetrics& metrics) override;
  void GetCharBounds(int32_t index, int32_t& left, int32_t& right) override;
  bool IsClusterContinuation(int32_t index) override;
  int32_t GetUnderlineSize() override;
  int32_t GetUnderlinePosition() override;
  int32_t MeasureRange(int32_t start, int32_t count) override;
  void GetExtent(TTextExtent& extent) override;
  TTextElement* CreateLike(int32_t count, const char16_t* text) override;
  void GetDrawRect(const TPoint& origin, TRect& rect) override;
  int32_t GetGlyphCount() override;
  void GetGlyphInfo(int32_t glyph, TGlyphInfo& info) override;

  // Inserts count characters of source from sourceStart (1-based) at position (1-based), then lays
  // the text out again.
  virtual void InsertText(int32_t position, const std::u16string& source, int32_t sourceStart,
                          int32_t count);
  // A new element (same font, mode and provider) holding count characters from start (1-based).
  TWinTextElement* CopyRange(int32_t start, int32_t count);

  uint8_t Mode() const { return static_cast<uint8_t>(Flags()); }
  const std::u16string& Text() const { return mText; }
  const std::vector<TTextRun>& Runs() const { return mRuns; }
  int32_t RunCount() const { return static_cast<int32_t>(mRuns.size()); }
  const std::vector<int32_t>& CaretPositions() const { return mCarets; }
  const std::vector<int32_t>& CharToGlyph() const { return mCharToGlyph; }
  const std::vector<uint16_t>& Glyphs() const { return mGlyphs; }
  // Per glyph, in drawing order.
  const std::vector<int32_t>& GlyphAdvances() const { return mGlyphAdvances; }

  // Asked for every substituted run while text is inserted; clearing accept refuses the font.
  void SetRunFilter(const TFontRunHandler& filter) { mRunFilter = filter; }
  void SetDCProvider(const TDCProvider& provider) { mProvider = provider; }
  const TDCProvider& DCProvider() const { return mProvider; }

 protected:
  ~TWinTextElement() override = default;

 private:
  friend void DrawTextElement(TWinTextElement* element, int32_t x, int32_t y, const TRect& clip,
                              TTextDC& dc);
  void Relayout();
  void AddRun(int32_t runStart, uint8_t& accept, uint8_t substituted, const TFontParams& params,
              int32_t runLength);
  void Layout();
  void ReorderRuns(TTextDC& dc);
  void ShapeRun(TTextRun& run, int32_t xOrigin, uint8_t mode, TTextDC& dc, int32_t runsBefore);
  TTextDC* AcquireDC(TTextDC& screen);
  void ReleaseDC(TTextDC* dc);

  std::u16string mText;
  std::vector<TTextRun> mRuns;
  TFontMetrics mMetrics;  // valid while Height is not 0
  int32_t mInkLeft = 0;
  int32_t mInkWidth = 0;
  int32_t mRightBearing = 0;
  int32_t mAdvanceWidth = 0;
  std::vector<int32_t> mCarets;       // length + 1
  std::vector<int32_t> mCharToGlyph;  // length
  std::vector<uint16_t> mGlyphs;
  std::vector<int32_t> mGlyphAdvances;
  std::vector<int32_t> mAdvances;  // length + 1: glyph advances at each run's start index, last -1
  TFontRunHandler mRunFilter;
  TDCProvider mProvider;
};

// Draws the element with its top-left at (x, y) into the DC's target, clipped.
void DrawTextElement(TWinTextElement* element, int32_t x, int32_t y, const TRect& clip, TTextDC& dc);

// The style words of a font key: "Bold", "Italic", "Underline", "StrikeOut", joined by commas.
void FontStyleText(uint8_t style, std::u16string& text);
// The size (points) at which the font's height comes to the target pixel height.
float SizeForPixelHeight(const TFontParams& params, int32_t targetHeight);

class TWinFontThread : public TFontThread {
 public:
  TWinFontThread() = default;
  // Starts the worker; false when it cannot start.
  bool StartWorker();

 protected:
  ~TWinFontThread() override = default;

 private:
  void Execute();
};

// The font-thread creator for the CreateFontThread hook: a new, started TWinFontThread.
TFontThread* CreateWinFontThread();
// A new element laid out for count characters of text (the vectorizer's creator uses it).
TWinTextElement* CreateWinTextElement(const TFontParams& font, uint8_t mode, const char16_t* text,
                                      int32_t count);

}  // namespace slm
