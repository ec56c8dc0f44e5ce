/*
 * Lays out vector text and renders it into an image. Glyph boxes are combined into line metrics,
 * ComputeTextLayout turns those into line origins, rectangles and margins, and both the measuring
 * routines and ProduceEx derive the canvas size from that layout. ProduceEx then draws each glyph
 * outline through TransformPoint, which reads the scale and offsets held in the producer, so they
 * must be set before every path is drawn. The background is put under the text last. A producer
 * therefore serves one render at a time.
 */
#include "imaging/text/kvTextProducer2.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "foundation/text/kvStrings.h"
#include "imaging/text/kvTextElement.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr char kLayoutArrays[] = "ComputeTextLayout: arrays do not match the line count";
// The largest canvas a render may ask for (1 GiB of pixels).
constexpr int64_t kMaxCanvasPixels = int64_t(1) << 28;
// Above this (64 MiB of pixels) the canvas is cut to what the text paints.
constexpr int64_t kLargeCanvasPixels = int64_t(1) << 24;

// Rounds to nearest with halves to even, saturated to the 32-bit range (NaN gives 0).
int32_t RoundInt(double v) {
  // Converting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
  // are settled before the cast. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  if (std::isnan(v)) return 0;
  v = std::nearbyint(v);
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}
int32_t CeilRound(double v) { return RoundInt(std::ceil(v)); }
int32_t FloorRound(double v) { return RoundInt(std::floor(v)); }

int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Keeps NaN, infinity, zero and negative scales out of the layout, where they would spoil every
// size derived from them.
bool UsableScale(double scale) { return std::isfinite(scale) && scale > 0; }

// The canvas of a layout (the image size before the "at least 1").
struct TCanvasSize {
  int64_t Width = 0;
  int64_t Height = 0;
};

// The 2 is a one-pixel border on each side, and lineOrigin in ProduceEx shifts the text by 1 to
// match. A left margin of 1.2, a width of 100 and no right margin give 2 + 100 + 0 + 2 = 104. In
// height, only the part of the tallest ascent and descent beyond the font's own is added, as the
// line heights already contain the font's. The sums are 64-bit because each term may be saturated.
TCanvasSize CanvasOf(const TTextLayout& layout, const TVectorFontMetrics& font, double scale) {
  TCanvasSize size;
  size.Width = int64_t(CeilRound(layout.LeftMargin)) + RoundInt(layout.Width) + CeilRound(layout.RightMargin) + 2;
  size.Height = int64_t(CeilRound(layout.MaxAscent - font.Ascent * scale)) + RoundInt(layout.Height) +
                CeilRound(layout.MaxDescent - font.Descent * scale) + 2;
  return size;
}

// Layout into scratch arrays, for the measuring routines.
TTextLayout LayoutOf(TVectorText* text, double lineSpacing, double scale) {
  TTextLayout layout;
  const int32_t n = text->LineCount();
  std::vector<TFloatPoint> origins(static_cast<size_t>(std::max(n, 0)));
  std::vector<TRect> rects(origins.size());
  ComputeTextLayout(text, lineSpacing, scale, origins.data(), rects.data(), n, layout);
  return layout;
}

void AddRectanglePath(TPath& path, float left, float top, float right, float bottom) {
  path.Count = 0;
  AddPathPoint(path, kPathMoveTo, left, top);
  AddPathPoint(path, kPathLineTo, right, top);
  AddPathPoint(path, kPathLineTo, right, bottom);
  AddPathPoint(path, kPathLineTo, left, bottom);
}

}  // namespace

// --- line metrics -------------------------------------------------------------------------------

TLineMetrics ComputeLineMetrics(const TLineGlyph* glyphs, int32_t count, const TVectorFontMetrics& font) {
  // Works on the extremes of all glyph edges, because a glyph in the middle may reach further than
  // the first or last. Glyphs {origin 0, A -2, B 10, C 1} and {origin 9, A 1, B 8, C -3} span
  // -2..18 and end at 15: left bearing -2, ink width 20, right bearing -3, advance 15. Without
  // saturation the three parts add up to the advance.
  TLineMetrics m;
  // An empty line still takes the font's height, so blank lines keep their place in the layout.
  if (glyphs == nullptr || count <= 0) {
    m.Ascent = font.Ascent;
    m.Descent = font.Descent;
    m.Height = Saturate(int64_t(font.Ascent) + font.Descent);
    return m;
  }
  int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
  int32_t ascent = glyphs[0].Ascent, descent = glyphs[0].Descent;
  for (int32_t i = 0; i < count; ++i) {
    const TLineGlyph& g = glyphs[i];
    // The origin and the advance end count as edges too, so neither bearing is ever positive: zero
    // means no overhang, and a negative value is the overhang's size.
    const int64_t e0 = g.OriginX, e1 = e0 + g.A, e2 = e1 + g.B, e3 = e2 + g.C;
    lo = std::min({lo, e0, e1, e2, e3});
    hi = std::max({hi, e0, e1, e2, e3});
    ascent = std::max(ascent, g.Ascent);
    descent = std::max(descent, g.Descent);
  }
  const TLineGlyph& last = glyphs[count - 1];
  const int64_t first = glyphs[0].OriginX;
  const int64_t end = int64_t(last.OriginX) + last.A + last.B + last.C;
  m.LeftBearing = Saturate(lo - first);
  m.InkWidth = Saturate(hi - lo);
  m.RightBearing = Saturate(end - hi);
  m.AdvanceWidth = Saturate(end - first);
  m.Ascent = ascent;
  m.Descent = descent;
  m.Height = Saturate(int64_t(ascent) + descent);
  return m;
}

// --- TSimpleVectorText ----------------------------------------------------------------------------

TSimpleVectorText::TSimpleVectorText(const TFontParams& font, const std::vector<std::u16string>& lines) {
  // The assertion comes before the first use of the vectorizer. One element is then created per
  // line, in order, so a line number is also the index in mElements.
  mVectorizer = CreateVectorizer();
  SLM_ASSERT(mVectorizer != nullptr, kNoVectorizer);
  mLineCount = static_cast<int32_t>(lines.size());
  mVectorizer->GetFontMetrics(font, mFontMetrics);
  mElements.reserve(lines.size());
  for (const std::u16string& line : lines)
    mElements.push_back(
        mVectorizer->CreateTextElement(font, line.c_str(), static_cast<int32_t>(line.size()), 1));
}

// The elements go before the vectorizer that created them.
void TSimpleVectorText::Dispose() {
  for (TTextElementEx*& element : mElements) FreeAndNil(element);
  mElements.clear();
  FreeAndNil(mVectorizer);
  TVectorText::Dispose();
}

// Nil for a line outside the text. The callers here treat that as a line without glyphs.
TTextElementEx* TSimpleVectorText::Element(int32_t line) const {
  if (line < 0 || static_cast<size_t>(line) >= mElements.size()) return nullptr;
  return mElements[static_cast<size_t>(line)];
}

int32_t TSimpleVectorText::GetGlyphCount(int32_t line) {
  TTextElementEx* element = Element(line);
  return element ? std::max(element->GetGlyphCount(), 0) : 0;
}

void TSimpleVectorText::GetGlyphMetrics(int32_t line, int32_t glyph, TGlyphMetrics& metrics) {
  // Cleared first, so a line or glyph outside the text gives default metrics and not the caller's
  // old values.
  metrics = TGlyphMetrics{};
  TTextElementEx* element = Element(line);
  if (element == nullptr || glyph < 0 || glyph >= element->GetGlyphCount()) return;
  TGlyphInfo info;
  element->GetGlyphInfo(glyph, info);
  metrics.A = info.A;
  metrics.B = info.B;
  metrics.C = info.C;
  metrics.Advance = info.Advance;
  metrics.Ascent = info.Ascent;
  metrics.Descent = info.Descent;
  metrics.Height = info.Height;
  std::copy(std::begin(info.Reserved), std::end(info.Reserved), std::begin(metrics.Reserved));
  metrics.OriginX = info.OriginX;
}

void TSimpleVectorText::GetGlyphPath(int32_t line, int32_t glyph, TPath& path) {
  path.Count = 0;
  TTextElementEx* element = Element(line);
  if (element == nullptr || glyph < 0 || glyph >= element->GetGlyphCount()) return;
  TGlyphInfo info;
  element->GetGlyphInfo(glyph, info);
  // A failed call may already have put points into the path, and the zero count discards them.
  if (!mVectorizer->GetGlyphPath(info, path)) path.Count = 0;
}

// A line outside the text or without glyphs passes an empty array on, so its metrics fall back to
// the font's.
int32_t TSimpleVectorText::GetLineMetrics(int32_t line, TLineMetrics& metrics) {
  std::vector<TLineGlyph> glyphs;
  if (TTextElementEx* element = Element(line)) {
    const int32_t n = element->GetGlyphCount();
    glyphs.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int32_t g = 0; g < n; ++g) {
      TGlyphInfo info;
      element->GetGlyphInfo(g, info);
      glyphs.push_back(TLineGlyph{info.OriginX, info.A, info.B, info.C, info.Ascent, info.Descent});
    }
  }
  metrics = ComputeLineMetrics(glyphs.data(), static_cast<int32_t>(glyphs.size()), mFontMetrics);
  return metrics.Height;
}

double TSimpleVectorText::GetLineHeight(TVectorText* text, double scale) {
  if (text == nullptr) return 0;
  return (int64_t(text->FontMetrics().Ascent) + text->FontMetrics().Descent) * scale;
}

TSimpleVectorText* CreateSimpleVectorText(const TFontParams& font, const std::vector<std::u16string>& lines) {
  return New<TSimpleVectorText>(font, lines);
}

TSimpleVectorText* CreateSimpleVectorText(const TFontParams& font, IStrings* lines) {
  return New<TSimpleVectorText>(font, StringsOf(lines));
}

// --- layout ---------------------------------------------------------------------------------------

void ComputeTextLayout(TVectorText* text, double lineSpacing, double scale, TFloatPoint* origins, TRect* rects,
                       int32_t count, TTextLayout& layout) {
  // The layout is reset before the check, so a failed assertion does not leave the values of an
  // earlier text in it. Null arrays are accepted for a text without lines, where a vector's data()
  // may be null.
  layout = TTextLayout{};
  SLM_ASSERT(text != nullptr && count == text->LineCount() && (count == 0 || (origins && rects)), kLayoutArrays);
  const double a = text->FontMetrics().Ascent, d = text->FontMetrics().Descent;
  const double k = scale, lineHeight = (a + d) * k;
  for (int32_t i = 0; i < count; ++i) {
    TLineMetrics m;
    text->GetLineMetrics(i, m);
    // The rectangle is relative to a baseline at y = 0 and rounded outwards vertically. It uses
    // the font's ascent and descent, while glyphs taller than these show up in MaxAscent and
    // MaxDescent below.
    rects[i] = TRect{0, FloorRound(-a * k), CeilRound(m.AdvanceWidth * k), CeilRound(d * k)};
    layout.Width = std::max(layout.Width, double(rects[i].Right));
    // The gap is a share of the line height, in 200ths, and is added only between lines. With a
    // line height of 20 and a spacing of 100 the gap is 10, so three lines start at 0, 30 and 60
    // and the height is 80.
    if (i > 0) layout.Height += lineHeight * lineSpacing / 200;
    origins[i] = TFloatPoint{0, static_cast<float>(layout.Height)};
    layout.Height += lineHeight;
    // An overhang is a negative bearing, so the sign is turned. The widest overhang of any line
    // sets the margin for the whole text, which keeps the lines aligned with each other.
    layout.LeftMargin = std::max(layout.LeftMargin, -double(m.LeftBearing) * k);
    layout.RightMargin = std::max(layout.RightMargin, -double(m.RightBearing) * k);
    layout.MaxAscent = std::max(layout.MaxAscent, m.Ascent * k);
    layout.MaxDescent = std::max(layout.MaxDescent, m.Descent * k);
  }
}

TFloatPoint MeasureVectorText(TVectorText* text, double lineSpacing, double scale) {
  // Without a text or a usable scale the answer is the smallest image size, 1 x 1.
  if (text == nullptr || !UsableScale(scale)) return TFloatPoint{1, 1};
  const TCanvasSize size = CanvasOf(LayoutOf(text, lineSpacing, scale), text->FontMetrics(), scale);
  return TFloatPoint{static_cast<float>(std::max<int64_t>(1, size.Width)),
                     static_cast<float>(std::max<int64_t>(1, size.Height))};
}

void GetVectorTextRect(TVectorText* text, TFloatRect& rect, double lineSpacing, double scale) {
  rect = TFloatRect{0, 0, 1, 1};
  if (text == nullptr || !UsableScale(scale)) return;
  const TTextLayout layout = LayoutOf(text, lineSpacing, scale);
  rect.Left = static_cast<float>(layout.LeftMargin);
  rect.Top = static_cast<float>(CeilRound(layout.MaxAscent - text->FontMetrics().Ascent * scale));
  rect.Right = static_cast<float>(rect.Left + std::max(1.0, layout.Width));
  rect.Bottom = static_cast<float>(rect.Top + std::max(1.0, layout.Height));
}

// --- TTextProducer --------------------------------------------------------------------------------

void TTextProducer::Dispose() {
  // Frees the text only if the producer owns it. Clearing the callback below also drops whatever
  // it captured.
  SetText(nullptr, false);
  FreeAndNil(mPainter);
  ClearRectList(LineRects);
  OnProgress = nullptr;
  TRefObject::Dispose();
}

// The new text is stored before the old one is freed. Passing the current text again changes only
// its ownership, for example to take it back from the producer, and frees nothing. A null text is
// never owned.
bool TTextProducer::SetText(TVectorText* text, bool owns) {
  TVectorText* old = mText;
  const bool ownedOld = mOwnsText;
  mText = text;
  mOwnsText = owns && text != nullptr;
  if (ownedOld && old != nullptr && old != text) old->Free();
  return mOwnsText;
}

// The painter calls this for path points through the PointTransform set in ProduceEx. Scale and
// offset are fields because they change from glyph to glyph while the callback stays the same.
TFloatPoint TTextProducer::TransformPoint(const TFloatPoint& point) const {
  return TFloatPoint{point.X * mScale + mOffsetX, point.Y * mScale + mOffsetY};
}

TImage* TTextProducer::Produce(TArgbColor textColor, TArgbColor backColor, double scale) {
  return ProduceEx(textColor, backColor, scale, false, false, TFloatPoint{0, 0}, std::u16string());
}

TImage* TTextProducer::ProduceEx(TArgbColor textColor, TArgbColor backColor, double scale, bool underline,
                                 bool strikeOut, const TFloatPoint& offset, const std::u16string& name) {
  if (mText == nullptr || !UsableScale(scale)) return nullptr;
  TVectorText* text = mText;
  const TVectorFontMetrics& font = text->FontMetrics();
  const double k = scale, a = font.Ascent;
  const int32_t n = text->LineCount();

  std::vector<TFloatPoint> origins(static_cast<size_t>(std::max(n, 0)));
  std::vector<TRect> rects(origins.size());
  TTextLayout layout;
  ComputeTextLayout(text, LineSpacing, k, origins.data(), rects.data(), n, layout);

  // The painter is made on the first render and kept for later ones, so colour and transform are
  // set anew each time. LineRects is emptied as well and describes only the latest render.
  if (mPainter == nullptr) mPainter = New<TRasterHelper>();
  ClearRectList(LineRects);
  mPainter->Color = textColor;
  mPainter->PointTransform = [this](TRasterHelper*, const TFloatPoint& p) { return TransformPoint(p); };

  const int32_t wi = RoundInt(layout.Width);
  // Where line i starts, alignment and offset included.
  auto lineOrigin = [&](int32_t i) {
    TFloatPoint origin = origins[static_cast<size_t>(i)];
    origin.X += offset.X + 1;
    origin.Y += offset.Y + 1;
    const TRect& lineRect = rects[static_cast<size_t>(i)];
    if (Alignment == 1)
      origin.X = static_cast<float>(wi / 2.0 + origin.X - (double(lineRect.Left) + lineRect.Right) / 2.0);
    else if (Alignment == 2)
      origin.X = static_cast<float>(double(wi) + origin.X - lineRect.Right);
    return origin;
  };
  // The decoration bars of a line, in the line's own coordinates.
  auto barPath = [&](TPath& path, int32_t i, float position, float size) {
    TLineMetrics lm;
    text->GetLineMetrics(i, lm);
    // The bar stays in unscaled text units, as TransformPoint scales it like a glyph. Since y
    // grows downwards, the position changes its sign: position -3 and size 2 give a bar from y = 3
    // to 5.
    const float right = static_cast<float>(RoundInt(double(lm.InkWidth) + lm.RightBearing));
    AddRectanglePath(path, 0, static_cast<float>(RoundInt(-position)), right,
                     static_cast<float>(RoundInt(double(-position) + size)));
  };
  // A text without lines still gives an image of the minimum size.
  const TCanvasSize canvas = CanvasOf(layout, font, k);
  int64_t width = std::max<int64_t>(1, canvas.Width), height = std::max<int64_t>(1, canvas.Height);
  // Dividing the limit avoids an overflow in width * height, and height is at least 1 here. At a
  // height of 1000 the branch starts at a width of 16778.
  if (width > kLargeCanvasPixels / height) {
    // The metrics of a damaged stored text can ask for far more than its outlines cover: a canvas
    // this large is cut to what is painted when that is far less.
    double right = 1, bottom = 1;
    // Repeats the arithmetic of TransformPoint and adds two spare pixels. This pass must use the
    // same offsets as the drawing loop below, or a cut canvas would clip the text.
    auto cover = [&](const TPath& path, double offsetX, double offsetY) {
      for (int32_t e = 0; e < path.Count; ++e) {
        const TPathElement& p = path.Elements[static_cast<size_t>(e)];
        right = std::max(right, p.X * k + offsetX + 2);
        bottom = std::max(bottom, p.Y * k + offsetY + 2);
      }
    };
    TPath path;
    for (int32_t i = 0; i < n; ++i) {
      const TFloatPoint origin = lineOrigin(i);
      const double offsetY = origin.Y + layout.MaxAscent;
      for (int32_t g = 0; g < text->GetGlyphCount(i); ++g) {
        TGlyphMetrics gm;
        text->GetGlyphMetrics(i, g, gm);
        text->GetGlyphPath(i, g, path);
        cover(path, origin.X + layout.LeftMargin + gm.OriginX * k, offsetY);
      }
      if (underline) {
        barPath(path, i, font.UnderlinePosition, font.UnderlineSize);
        cover(path, origin.X + layout.LeftMargin, offsetY);
      }
      if (strikeOut) {
        barPath(path, i, font.StrikeOutPosition, font.StrikeOutSize);
        cover(path, origin.X + layout.LeftMargin, offsetY);
      }
    }
    // Bearings and line gaps leave a real text's ink a little short of its canvas, never this far.
    if (2 * right + 1024 < double(width)) width = static_cast<int64_t>(std::ceil(right));
    // Each side is cut on its own. If the paint ends at 500, a height of 2024 stays as it is and
    // 2025 becomes 500.
    if (2 * bottom + 1024 < double(height)) height = static_cast<int64_t>(std::ceil(bottom));
  }
  // Checked after the cut, so a text with wild metrics but small outlines can still be rendered.
  // Painting has not begun yet, so the exception leaves no canvas open.
  if (width > kMaxCanvasPixels / height)
    throw TCommonException(FormatFmt("Text image too large (%lld x %lld)", static_cast<long long>(width),
                                     static_cast<long long>(height)));
  // The limit above keeps both sides within 2^28, so the casts lose nothing.
  mPainter->BeginPaint(static_cast<int32_t>(width), static_cast<int32_t>(height));

  TDirectBitmap* bitmap = nullptr;
  try {
    TPath path;
    bool stop = false;
    for (int32_t i = 0; i < n && !stop; ++i) {
      const TFloatPoint origin = lineOrigin(i);
      const TRect& lineRect = rects[static_cast<size_t>(i)];
      TRect moved = lineRect;
      // The rectangle's top lies at -a * k, so adding a * k brings it to the line's top.
      OffsetRect(moved, RoundInt(origin.X), RoundInt(a * k + origin.Y));
      RectListAdd(LineRects, moved);

      mScale = static_cast<float>(k);
      const int32_t glyphs = text->GetGlyphCount(i);
      for (int32_t g = 0; g < glyphs; ++g) {
        TGlyphMetrics gm;
        text->GetGlyphMetrics(i, g, gm);
        text->GetGlyphPath(i, g, path);
        // The pen position is in text units and needs the scale, while origin, LeftMargin and
        // MaxAscent are already in pixels.
        mOffsetX = static_cast<float>(origin.X + layout.LeftMargin + gm.OriginX * k);
        mOffsetY = static_cast<float>(origin.Y + layout.MaxAscent);
        if (path.Count > 0) mPainter->DrawPath(path, false);
      }

      if (underline || strikeOut) {
        mOffsetX = static_cast<float>(origin.X + layout.LeftMargin);
        mOffsetY = static_cast<float>(origin.Y + layout.MaxAscent);
        if (underline) {
          barPath(path, i, font.UnderlinePosition, font.UnderlineSize);
          mPainter->DrawPath(path, false);
        }
        if (strikeOut) {
          barPath(path, i, font.StrikeOutPosition, font.StrikeOutSize);
          mPainter->DrawPath(path, false);
        }
      }
      // A stop takes effect after the current line: the remaining lines are neither drawn nor
      // added to LineRects, and the lines drawn so far still become the image.
      if (OnProgress) OnProgress(this, stop);
    }
    bitmap = mPainter->EndPaint();
  } catch (...) {
    // Ending the paint takes the painter out of its painting state, so the producer can render
    // again, and the unfinished bitmap is freed here because nothing else holds it.
    if (mPainter->Painting()) slm::Free(mPainter->EndPaint());
    throw;
  }

  try {
    // The background goes under the text unless it is the canvas colour itself.
    if (!SameColor32(backColor, Color32RGB(textColor), false)) {
      // A separate flag, so a stop during the text does not skip the background. A stop here
      // leaves the rows further down without it.
      bool stop = false;
      for (int32_t y = 0; y < bitmap->Height() && !stop; ++y) {
        uint32_t* row = bitmap->Row32(y);
        for (int32_t x = 0; x < bitmap->Width(); ++x) {
          const uint32_t pixel = row[x];
          const uint32_t alpha = pixel >> 24;
          // Opaque text hides the background and a fully transparent pixel simply becomes it. Only
          // the partly covered pixels at glyph edges need the blend, in which the text pixel goes
          // over a copy of the background colour.
          if (alpha == 255) continue;
          if (alpha == 0) {
            row[x] = backColor;
          } else {
            TArgbColor c = backColor;
            BlendColor32Over(&c, pixel);
            row[x] = c;
          }
        }
        if (OnProgress) OnProgress(this, stop);
      }
    }
  } catch (...) {
    bitmap->Free();
    throw;
  }
  return ImageFromBitmap(bitmap, true, name);
}

// --- defaults -------------------------------------------------------------------------------------

const std::u16string& DefaultText() {
  // A local static is initialised once, on the first call and safely between threads, so the
  // returned reference stays valid and does not depend on the order of global initialisers.
  static const std::u16string text = u"Text";
  return text;
}

const TTextParams& DefaultTextParams() {
  static const TTextParams params{u"Arial"};
  return params;
}

const TFontParams& DefaultFontParams() {
  static const TFontParams params = [] {
    TFontParams p;
    p.Name = u"Arial";
    p.BackMode = 0;
    return p;
  }();
  return params;
}

// --- labels ---------------------------------------------------------------------------------------

TImage* RenderVectorTextLabel(const std::u16string& text, const TFontParams& font, TArgbColor textColor,
                              TArgbColor backColor, int32_t height) {
  // The constructor of TSimpleVectorText asserts when no vectorizer is installed. The probe finds
  // that out first and returns null instead.
  if (TVectorizer* probe = CreateVectorizer()) probe->Free();
  else return nullptr;
  auto producer = MakeRef<TTextProducer>();
  // The producer owns the text, so both go when the reference held here ends, on the early return
  // too.
  producer->SetText(CreateSimpleVectorText(font, std::vector<std::u16string>{text}), true);
  const float measured = MeasureVectorText(producer->Text(), 0, 1).Y;
  // The negated comparison also rejects NaN. The measured value is the canvas height at scale 1,
  // margins and border included: 50 measured and 25 requested give a scale of 0.5.
  if (!(measured > 0) || height <= 0) return nullptr;
  return producer->Produce(textColor, backColor, double(height) / measured);
}

}  // namespace slm
