// A test double of the platform vectorizer: every glyph is a rectangle of known size, so layouts
// and rendered pixels can be computed by hand. Sizes scale linearly: one unit is Size / 10 pixels.
//
// Per character (glyph index = the UTF-16 unit):
//   ' '            A 0, B 0, C 3 units, no outline
//   'I'            A 1, B 1, C 1 unit; outline x 1..2, y -7..0
//   'f'            A -1, B 5, C -1 units (overhangs both neighbours); outline x -1..4, y -7..0
//   'g'            A 1, B 5, C 1; outline x 1..6, y -5..2 (below the baseline)
//   anything else  A 1, B 5, C 1; outline x 1..6, y -7..0
// Cyrillic characters (U+0400..U+04FF) come from the face "FakeCyr" with the run's style, so one
// element may use two font keys. The face "Bitmapfont" is not scalable. Font metrics: ascent 8,
// descent 2 units; underline at -1 unit, 1 unit thick; strikeout at 3 units, 1 unit thick.
#pragma once
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"

namespace slm::test {

struct FakeFontStats {
  static inline int GlyphPathCalls = 0;
  static inline int ElementsCreated = 0;
  static inline int VectorizersAlive = 0;
  static void Reset() { GlyphPathCalls = ElementsCreated = 0; }
};

inline double FakeUnit(float size) { return size / 10.0; }
inline int32_t FakeUnits(double units, float size) {
  return static_cast<int32_t>(std::nearbyint(units * FakeUnit(size)));
}

struct FakeGlyphShape {
  double A, B, C;       // in units
  double Top, Bottom;   // outline y range in units; equal when there is no outline
};

inline FakeGlyphShape FakeShapeOf(char16_t c) {
  switch (c) {
    case u' ': return {0, 0, 3, 0, 0};
    case u'I': return {1, 1, 1, -7, 0};
    case u'f': return {-1, 5, -1, -7, 0};
    case u'g': return {1, 5, 1, -5, 2};
    default: return {1, 5, 1, -7, 0};
  }
}

inline std::u16string FakeFaceOf(char16_t c, const std::u16string& face) {
  return (c >= 0x0400 && c <= 0x04FF) ? std::u16string(u"FakeCyr") : face;
}

class FakeTextElement : public TTextElementEx {
 public:
  FakeTextElement(const TFontParams& font, int32_t flags, const char16_t* text, int32_t length)
      : TTextElementEx(font, flags), mText(text, text + (length > 0 ? length : 0)) {
    SetCharCount(static_cast<int32_t>(mText.size()));
    int32_t origin = 0;
    for (char16_t c : mText) {
      mOrigins.push_back(origin);
      const FakeGlyphShape s = FakeShapeOf(c);
      origin += FakeUnits(s.A, font.Size) + FakeUnits(s.B, font.Size) + FakeUnits(s.C, font.Size);
    }
    mOrigins.push_back(origin);
    ++FakeFontStats::ElementsCreated;
  }

  int32_t GetGlyphCount() override { return static_cast<int32_t>(mText.size()); }
  void GetGlyphInfo(int32_t glyph, TGlyphInfo& info) override {
    info = TGlyphInfo{};
    if (glyph < 0 || glyph >= GetGlyphCount()) return;
    const float size = FontParams().Size;
    const char16_t c = mText[static_cast<size_t>(glyph)];
    const FakeGlyphShape s = FakeShapeOf(c);
    info.ID.FontKey = MakeFontKey(FakeFaceOf(c, FontParams().Name), FontParams().Style);
    info.ID.GlyphIndex = c;
    info.ID.Size = size;
    info.A = FakeUnits(s.A, size);
    info.B = FakeUnits(s.B, size);
    info.C = FakeUnits(s.C, size);
    info.Advance = info.A + info.B + info.C;
    info.Ascent = FakeUnits(8, size);
    info.Descent = FakeUnits(2, size);
    info.Height = info.Ascent + info.Descent;
    info.OriginX = mOrigins[static_cast<size_t>(glyph)];
  }

  void GetFontMetrics(TTextFontMetrics& m) override {
    m = TTextFontMetrics{};
    m.Ascent = FakeUnits(8, FontParams().Size);
    m.Descent = FakeUnits(2, FontParams().Size);
    m.Height = m.Ascent + m.Descent;
  }
  void GetCharBounds(int32_t index, int32_t& left, int32_t& right) override {
    left = right = 0;
    if (index <= 0 || index > GetGlyphCount()) return;
    left = mOrigins[static_cast<size_t>(index - 1)];
    right = mOrigins[static_cast<size_t>(index)];
  }
  bool IsClusterContinuation(int32_t) override { return false; }
  int32_t GetUnderlineSize() override { return FakeUnits(1, FontParams().Size); }
  int32_t GetUnderlinePosition() override { return -FakeUnits(1, FontParams().Size); }
  int32_t MeasureRange(int32_t start, int32_t count) override {
    const int32_t n = GetGlyphCount();
    const int32_t first = std::clamp(start, 1, n + 1), last = std::clamp(start + count, 1, n + 1);
    return last > first ? mOrigins[static_cast<size_t>(last - 1)] - mOrigins[static_cast<size_t>(first - 1)] : 0;
  }
  void GetExtent(TTextExtent& e) override {
    e = TTextExtent{};
    e.AdvanceWidth = MeasureRange(1, GetGlyphCount());
    e.InkWidth = e.AdvanceWidth;
  }
  TTextElement* CreateLike(int32_t count, const char16_t* text) override {
    return New<FakeTextElement>(FontParams(), Flags(), text, count);
  }

 protected:
  ~FakeTextElement() override = default;

 private:
  std::u16string mText;
  std::vector<int32_t> mOrigins;  // pen position before each character, and the end
};

class FakeVectorizer : public TVectorizer {
 public:
  FakeVectorizer() { ++FakeFontStats::VectorizersAlive; }
  void Dispose() override {
    --FakeFontStats::VectorizersAlive;
    TVectorizer::Dispose();
  }

  TTextElementEx* CreateTextElement(const TFontParams& font, const char16_t* text, int32_t length,
                                    int32_t flag) override {
    return New<FakeTextElement>(font, flag, text, length);
  }
  // The outline at the info's size: a rectangle, or nothing.
  bool GetGlyphPath(const TGlyphInfo& info, TPath& path) override {
    ++FakeFontStats::GlyphPathCalls;
    path.Count = 0;
    const FakeGlyphShape s = FakeShapeOf(static_cast<char16_t>(info.ID.GlyphIndex));
    if (s.Top == s.Bottom) return true;
    const double u = FakeUnit(info.ID.Size);
    const float l = static_cast<float>(s.A * u), r = static_cast<float>((s.A + s.B) * u);
    const float t = static_cast<float>(s.Top * u), b = static_cast<float>(s.Bottom * u);
    AddPathPoint(path, kPathMoveTo, l, t);
    AddPathPoint(path, kPathLineTo, r, t);
    AddPathPoint(path, kPathLineTo, r, b);
    AddPathPoint(path, kPathLineTo, l, b);
    return true;
  }
  void GetFontMetrics(const TFontParams& font, TVectorFontMetrics& m) override {
    m = TVectorFontMetrics{};
    m.Ascent = FakeUnits(8, font.Size);
    m.Descent = FakeUnits(2, font.Size);
    m.UnderlinePosition = static_cast<float>(-FakeUnit(font.Size));
    m.UnderlineSize = static_cast<float>(FakeUnit(font.Size));
    m.StrikeOutPosition = static_cast<float>(3 * FakeUnit(font.Size));
    m.StrikeOutSize = static_cast<float>(FakeUnit(font.Size));
  }
  bool IsScalable(const TFontParams& font) override { return font.Name != u"Bitmapfont"; }

 protected:
  ~FakeVectorizer() override = default;
};

inline TVectorizer* CreateFakeVectorizer() { return New<FakeVectorizer>(); }

// Installs the fake vectorizer while alive and puts the previous hook back.
class FakeVectorizerScope {
 public:
  FakeVectorizerScope() : mPrevious(SetCreateVectorizerHook(&CreateFakeVectorizer)) { FakeFontStats::Reset(); }
  ~FakeVectorizerScope() { SetCreateVectorizerHook(mPrevious); }
  FakeVectorizerScope(const FakeVectorizerScope&) = delete;
  FakeVectorizerScope& operator=(const FakeVectorizerScope&) = delete;

 private:
  TCreateVectorizerProc mPrevious;
};

inline TFontParams FakeFont(float size, uint8_t style = 0, const std::u16string& name = u"Fake") {
  TFontParams font;
  font.Name = name;
  font.Size = size;
  font.Style = style;
  return font;
}

}  // namespace slm::test
