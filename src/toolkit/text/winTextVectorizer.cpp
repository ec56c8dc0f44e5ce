/*
 * Builds text elements for vector output, reads glyph outlines and line metrics from the
 * platform's fonts, and decides which fonts count as outline fonts. An element's glyph infos carry
 * a font key, which GetGlyphPath splits back into name and style to select the same font again.
 * These font queries go through one shared text context, which a scoped selection locks, fills and
 * clears. The lock is not recursive, so a thread must not start a second query while its selection
 * lives. The 3D hardware probe is separate and sits in an atomic pointer.
 */
#include "toolkit/text/winTextVectorizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/text/PlatformText.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "toolkit/text/winFontSubstitute.h"
#include "toolkit/text/winFontUtils.h"
#include "toolkit/text/winTextElement.h"

namespace slm {

namespace {

// The text context every outline and metric query of the vectorizers shares, and its lock.
std::mutex& VectorizerLock() {
  // Made on first use; the language runs this initialisation once even when threads arrive
  // together.
  static std::mutex lock;
  return lock;
}

// Use the result only while holding VectorizerLock; the selection class below does so.
TTextDC& SharedDC() {
  static TTextDC dc;
  return dc;
}

// Selects a font into the shared context for one query and deselects it afterwards.
class TSharedFontSelection {
 public:
  // Members are initialised in declaration order, so the lock is held before the shared context is
  // reached and the font selected. Keep mLock declared first.
  explicit TSharedFontSelection(const TFontParams& params) : mLock(VectorizerLock()), mDC(SharedDC()) {
    SelectFont(mDC, params);
  }
  // The body runs before mLock is destroyed, so the context is cleared while still locked.
  ~TSharedFontSelection() {
    mDC.Font.reset();
    mDC.SelectedParams = {};
  }
  TTextDC& DC() { return mDC; }
  // May be empty when the selection found no font, so callers test it before use.
  const TFontHandle& Font() const { return mDC.Font; }

 private:
  std::lock_guard<std::mutex> mLock;
  TTextDC& mDC;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Null stands for "no probe installed".
std::atomic<TDirect3DProbe> gDirect3DProbe{nullptr};

}  // namespace

// "Sans:Bold, Italic" gives the name "Sans" and style 1 | 2 = 3. Words are compared exactly, so
// "bold" or a word with a trailing blank sets no bit.
void ParseGlyphFontKey(const std::u16string& key, std::u16string& faceName, uint8_t& style) {
  style = 0;
  const size_t colon = key.find(u':');
  if (colon == std::u16string::npos) {
    faceName = key;
    return;
  }
  faceName = key.substr(0, colon);
  size_t pos = colon + 1;
  // A key ending in its colon enters once with pos equal to the size and reads an empty word.
  // After the last word pos is size + 1, which ends the loop. Unknown and empty words use up a
  // turn too.
  for (int word = 0; word < 4 && pos <= key.size(); ++word) {
    size_t end = key.find(u',', pos);
    if (end == std::u16string::npos) end = key.size();
    size_t begin = pos;
    while (begin < end && IsBlank(key[begin])) ++begin;
    const std::u16string_view w(key.data() + begin, end - begin);
    if (w == u"Bold") style |= kFontBold;
    else if (w == u"Italic") style |= kFontItalic;
    else if (w == u"Underline") style |= kFontUnderline;
    else if (w == u"StrikeOut") style |= kFontStrikeOut;
    pos = end + 1;
  }
}

void FitGlyphPathToBox(TPath& path, int32_t a, int32_t b) {
  // Elements may be longer than Count, since GetGlyphPath only ever grows it; the entries past
  // Count are leftovers and must not affect the extent.
  const int32_t count = std::min<int32_t>(path.Count, static_cast<int32_t>(path.Elements.size()));
  if (count <= 0) return;
  float minX = path.Elements[0].X;
  float maxX = minX;
  for (int32_t i = 1; i < count; ++i) {
    minX = std::min(minX, path.Elements[static_cast<size_t>(i)].X);
    maxX = std::max(maxX, path.Elements[static_cast<size_t>(i)].X);
  }
  // An outline without width is left alone, as the squeeze below would divide by zero.
  if (!(minX < maxX)) return;
  const float left = static_cast<float>(a);
  const float right = static_cast<float>(a) + static_cast<float>(b);
  // With a = 2, b = 10 and an outline from -1 to 14, dx is 3 and the outline moves to 2..17. The
  // box ends at 12, so k = 10 / 15 and the right edge lands on 12. minX and maxX move along
  // because the second step works on the shifted outline.
  if (left - minX > 0) {
    const float dx = left - minX;
    for (int32_t i = 0; i < count; ++i) path.Elements[static_cast<size_t>(i)].X += dx;
    minX += dx;
    maxX += dx;
  }
  // A box that ends left of the outline's start cannot hold it: squeezing would mirror it.
  if (maxX - right > 0 && right > minX) {
    const float k = (right - minX) / (maxX - minX);
    for (int32_t i = 0; i < count; ++i) {
      float& x = path.Elements[static_cast<size_t>(i)].X;
      x = minX + (x - minX) * k;
    }
  }
}

bool IsOutlinePitchAndFamily(uint8_t pitchAndFamily) {
  if (pitchAndFamily & platform::kTmpfTrueType) return true;
  const uint8_t deviceVector = platform::kTmpfDevice | platform::kTmpfVector;
  return (pitchAndFamily & deviceVector) == deviceVector;
}

void OutlineFontRunFilter(const std::u16string& /*text*/, int32_t /*runStart*/, uint8_t& accept,
                          uint8_t substituted, const TFontParams& params, int32_t /*runLength*/) {
  // The font check takes the shared lock, so this filter must not run on a thread that holds a
  // selection. It only clears accept and never sets it.
  if (substituted && !TWinVectorizer::IsOutlineFont(params)) accept = 0;
}

// --- TWinVectorizer ---------------------------------------------------------------------------

TTextElementEx* TWinVectorizer::CreateTextElement(const TFontParams& font, const char16_t* text, int32_t length,
                                                  int32_t /*flag*/) {
  TWinTextElement* element = New<TWinTextElement>(font, kReadingNatural);
  try {
    element->SetRunFilter(&OutlineFontRunFilter);
    if (text && length > 0) element->InsertText(1, std::u16string(text, static_cast<size_t>(length)), 1, length);
    element->SetRunFilter({});  // a new element has no filter of its own
  } catch (...) {
    // The caller gets no pointer when this throws, so the element is released here.
    element->Free();
    throw;
  }
  return element;
}

bool TWinVectorizer::GetGlyphPath(const TGlyphInfo& info, TPath& path) {
  // Emptied first, so that each early return below leaves an empty path.
  path.Count = 0;
  const float size = info.ID.Size;
  // Larger indexes would be cut to 16 bits below and name a different glyph.
  if (!std::isfinite(size) || size <= 0 || info.ID.GlyphIndex > 0xFFFF) return true;
  TFontParams params;
  ParseGlyphFontKey(info.ID.FontKey, params.Name, params.Style);
  params.Size = size;
  const uint16_t glyph = static_cast<uint16_t>(info.ID.GlyphIndex);
  try {
    TSharedFontSelection selection(params);
    if (!selection.Font()) return true;
    std::vector<platform::TPlatformPathPoint> points;
    if (!selection.Font()->GlyphOutline(glyph, points) || points.empty()) return true;
    // Only grown, so a path reused for many glyphs keeps its storage; Count tells how much is
    // valid.
    if (path.Elements.size() < points.size()) path.Elements.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) path.Elements[i] = TPathElement{points[i].X, points[i].Y, points[i].Command};
    path.Count = static_cast<int32_t>(points.size());
    TCharABC abc;
    // A is the left bearing and B the width of the ink. Without usable widths the outline stays as
    // the font gave it.
    if (GetCharABCWidthsByIndex(selection.DC(), &glyph, 1, &abc) && abc.B > 0) FitGlyphPathToBox(path, abc.A, abc.B);
  } catch (...) {
    // The count may already be set when a later call throws.
    path.Count = 0;
  }
  return true;
}

void TWinVectorizer::GetFontMetrics(const TFontParams& requested, TFontLineMetrics& metrics) {
  metrics = {};
  // Text elements lay a font without a size out at 8 points; the line metrics must be that font's,
  // or the lines of a text are stacked a pixel apart.
  TFontParams font = requested;
  // The negated comparison also catches a NaN size.
  if (!(font.Size > 0)) font.Size = 8.0f;
  {
    TSharedFontSelection selection(font);
    platform::TPlatformOutlineMetrics om;
    if (selection.Font() && selection.Font()->OutlineMetrics(om)) {
      const platform::TPlatformTextMetrics& tm = selection.Font()->TextMetrics();
      metrics.Ascent = tm.Ascent;
      metrics.Descent = tm.Descent;
      metrics.UnderlinePosition = static_cast<float>(om.UnderscorePosition);
      metrics.UnderlineSize = static_cast<float>(om.UnderscoreSize);
      metrics.StrikeOutPosition = static_cast<float>(om.StrikeoutPosition);
      metrics.StrikeOutSize = static_cast<float>(om.StrikeoutSize);
      return;
    }
  }
  // The selection's block has ended, so the lock is free again before the fallback asks for
  // metrics.
  TFontMetrics fm;
  GetFontMetricsOf(font, fm);
  const float ascent = static_cast<float>(fm.Ascent);
  const float descent = static_cast<float>(fm.Descent);
  metrics.Ascent = fm.Ascent;
  metrics.Descent = fm.Descent;
  // Ascent 12 and descent 4 give an underline at -2, below the baseline, a strike-out at 4, and a
  // thickness of 1 for both.
  metrics.UnderlinePosition = -descent / 2;
  metrics.UnderlineSize = descent / 4;
  metrics.StrikeOutPosition = (ascent - descent) / 2;
  metrics.StrikeOutSize = descent / 4;
}

bool TWinVectorizer::IsScalable(const TFontParams& font) { return IsOutlineFont(font); }

bool TWinVectorizer::IsOutlineFont(const TFontParams& font) {
  TSharedFontSelection selection(font);
  return selection.Font() && IsOutlinePitchAndFamily(selection.Font()->TextMetrics().PitchAndFamily);
}

TVectorizer* CreateWinVectorizer() { return New<TWinVectorizer>(); }

// --- 3D hardware check --------------------------------------------------------------------------

bool IsDirect3DHardwareAvailable() {
  // Loaded once, so the pointer tested is the one called even if another thread swaps the probe.
  const TDirect3DProbe probe = gDirect3DProbe.load(std::memory_order_acquire);
  return probe ? probe() : true;
}

TDirect3DProbe SetDirect3DProbe(TDirect3DProbe probe) {
  return gDirect3DProbe.exchange(probe, std::memory_order_acq_rel);
}

}  // namespace slm
