// Vector text and the text producer: multi-line texts whose glyphs are outlines, their layout,
// and their rendering into images.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "imaging/pixels/kvColorTypes.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "imaging/geometry/kvRectUtils.h"

namespace slm {

class IStrings;
class TImage;
class TRasterHelper;
class TTextElementEx;
class TVectorizer;
struct TPath;

// The font-wide metrics a vectorizer reports, in pixels of the font at its nominal size.
// Positions are distances above the baseline (the underline position is usually negative).
struct TVectorFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  float UnderlinePosition = 0;
  float UnderlineSize = 0;
  float StrikeOutPosition = 0;
  float StrikeOutSize = 0;
};

// What a vector text reports for one line, in the units of its font metrics.
struct TLineMetrics {
  int32_t LeftBearing = 0;   // leftmost extent minus the first glyph's origin; 0 or negative
  int32_t InkWidth = 0;      // rightmost extent minus leftmost extent
  int32_t RightBearing = 0;  // end of the last advance minus the rightmost extent; 0 or negative
  int32_t AdvanceWidth = 0;  // end of the last advance minus the first origin
  int32_t Ascent = 0;        // largest glyph ascent of the line
  int32_t Descent = 0;       // largest glyph descent of the line
  int32_t Height = 0;        // Ascent + Descent
  int32_t Reserved[3] = {0, 0, 0};
};

struct TGlyphMetrics {
  int32_t A = 0;  // space before the black box
  int32_t B = 0;  // black box width
  int32_t C = 0;  // space after
  int32_t Advance = 0;  // A + B + C
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t Height = 0;
  int32_t Reserved[3] = {0, 0, 0};
  int32_t OriginX = 0;  // pen position from the start of the line
};

// One glyph of a line as the line metrics see it.
struct TLineGlyph {
  int32_t OriginX = 0;
  int32_t A = 0;
  int32_t B = 0;
  int32_t C = 0;
  int32_t Ascent = 0;
  int32_t Descent = 0;
};

// The line metrics of glyphs in visual order; a line without glyphs reports only the font's
// ascent, descent and height.
TLineMetrics ComputeLineMetrics(const TLineGlyph* glyphs, int32_t count, const TVectorFontMetrics& font);

// A multi-line text whose glyphs are outlines. Lines and glyphs are 0-based. Used by one thread
// at a time.
class TVectorText : public TRefObject {
 public:
  TVectorText() = default;

  // Returns the line height; callers use the record.
  virtual int32_t GetLineMetrics(int32_t line, TLineMetrics& metrics) = 0;
  virtual int32_t GetGlyphCount(int32_t line) = 0;
  // The glyph's outline in the text's units, origin at the pen position on the baseline, y growing
  // downwards. Replaces the path's content.
  virtual void GetGlyphPath(int32_t line, int32_t glyph, TPath& path) = 0;
  virtual void GetGlyphMetrics(int32_t line, int32_t glyph, TGlyphMetrics& metrics) = 0;

  int32_t LineCount() const { return mLineCount; }
  const TVectorFontMetrics& FontMetrics() const { return mFontMetrics; }

 protected:
  ~TVectorText() override = default;

  int32_t mLineCount = 0;
  TVectorFontMetrics mFontMetrics;
};

// A vector text laid out directly by the platform vectorizer: one text element per line.
class TSimpleVectorText : public TVectorText {
 public:
  // Asserts that a vectorizer is installed.
  TSimpleVectorText(const TFontParams& font, const std::vector<std::u16string>& lines);
  void Dispose() override;

  int32_t GetLineMetrics(int32_t line, TLineMetrics& metrics) override;
  int32_t GetGlyphCount(int32_t line) override;
  void GetGlyphPath(int32_t line, int32_t glyph, TPath& path) override;
  void GetGlyphMetrics(int32_t line, int32_t glyph, TGlyphMetrics& metrics) override;

  // (ascent + descent) * scale of any vector text.
  static double GetLineHeight(TVectorText* text, double scale);

 protected:
  ~TSimpleVectorText() override = default;

 private:
  TTextElementEx* Element(int32_t line) const;
  TVectorizer* mVectorizer = nullptr;
  std::vector<TTextElementEx*> mElements;  // one per line, owned; nil when the layout failed
};

// The caller holds the reference.
TSimpleVectorText* CreateSimpleVectorText(const TFontParams& font, const std::vector<std::u16string>& lines);
TSimpleVectorText* CreateSimpleVectorText(const TFontParams& font, IStrings* lines);

// Where the lines of a text go at a spacing and scale (see ComputeTextLayout).
struct TTextLayout {
  double Width = 0;   // W: the widest line rectangle
  double Height = 0;  // H: the stacked lines with their spacing
  double LeftMargin = 0;
  double RightMargin = 0;
  double MaxAscent = 0;
  double MaxDescent = 0;
};

// Fills one origin and one line rectangle per line; count must be the text's line count.
void ComputeTextLayout(TVectorText* text, double lineSpacing, double scale, TFloatPoint* origins, TRect* rects,
                       int32_t count, TTextLayout& layout);

class TTextProducer;
using TTextProgressEvent = std::function<void(TTextProducer* producer, bool& stop)>;

// Renders a vector text into new 32-bit images. A new producer has no text, left alignment, no
// spacing and no callback.
class TTextProducer : public TRefObject {
 public:
  TTextProducer() = default;
  // Frees the text when owned, and the painter.
  void Dispose() override;

  // Frees the current text when owned; owns the new one when asked and it is not nil. Returns that.
  bool SetText(TVectorText* text, bool owns);
  TVectorText* Text() const { return mText; }
  bool OwnsText() const { return mOwnsText; }

  // ProduceEx without underline and strikeout, at offset (0, 0), unnamed.
  TImage* Produce(TArgbColor textColor, TArgbColor backColor, double scale);
  // The text rendered at the scale into a new "A8R8G8B8" image (the caller holds the reference);
  // nil without a text or for a scale that is not a positive finite number.
  TImage* ProduceEx(TArgbColor textColor, TArgbColor backColor, double scale, bool underline, bool strikeOut,
                    const TFloatPoint& offset, const std::u16string& name);

  // Pixel rectangles of the rendered lines, rebuilt by each render.
  TRectList LineRects;
  // Extra space between lines in 1/200 of the line height.
  float LineSpacing = 0;
  // 0 left, 1 centre, 2 right.
  uint8_t Alignment = 0;
  // Called after each line and after each row of the background pass; stop ends that loop.
  TTextProgressEvent OnProgress;

 protected:
  ~TTextProducer() override = default;

 private:
  TFloatPoint TransformPoint(const TFloatPoint& point) const;

  TVectorText* mText = nullptr;
  bool mOwnsText = false;
  TRasterHelper* mPainter = nullptr;
  float mOffsetX = 0;
  float mOffsetY = 0;
  float mScale = 0;
};

// The size of the image ProduceEx makes for the text, spacing and scale, each side at least 1.
TFloatPoint MeasureVectorText(TVectorText* text, double lineSpacing, double scale);
// Where the text body lies in that image.
void GetVectorTextRect(TVectorText* text, TFloatRect& rect, double lineSpacing, double scale);

// The text objects' parameter record; its fields after the font name belong to the text objects
// (the slide subsystem reads and writes them, and carries them in "Text: " picture names).
struct TTextParams {
  std::u16string FontName;
  uint8_t Style = 0;      // 1 bold, 2 italic, 4 underline, 8 strike-out
  uint8_t Alignment = 1;  // 0 left, 1 centre, 2 right
  int32_t LineSpacing = 0;
  TRgbColor Color{255, 255, 255};
  double Scale = 1.0;        // pixels per outline unit
  double HeightRatio = 1.0;  // kept by the text object; the rendering does not use it
  float OffsetX = 0;
  float OffsetY = 0;
};

// The defaults: the text "Text"; text parameters with the font "Arial"; font parameters with the
// name "Arial" and all else zero (the fallback font of the glyph cache and of placeholder texts).
const std::u16string& DefaultText();
const TTextParams& DefaultTextParams();
const TFontParams& DefaultFontParams();

// A label image: text in the font, in the text colour on the background colour, scaled so that
// the text's measured height becomes height pixels; nil when the measured height is not positive
// or no vectorizer is installed. Fits the music icons' label hook.
TImage* RenderVectorTextLabel(const std::u16string& text, const TFontParams& font, TArgbColor textColor,
                              TArgbColor backColor, int32_t height);

}  // namespace slm
