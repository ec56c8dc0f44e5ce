/*
 * Lays out one piece of text as glyph runs and draws it. Each edit goes through Relayout, which
 * has the font replacer split the text into runs, then Layout, which sorts the runs by visual
 * position, shapes them and fills the shared glyph, advance and caret arrays. The queries and
 * DrawTextElement only read that result, walking the runs in list order and adding up widths and
 * glyph counts, so the run list and the arrays must always be rebuilt together. Public positions
 * are 1-based, while stored run starts are 0-based. At the end, a worker thread gathers the
 * installed font families and then measures and lays out a sample in each.
 */
#include "toolkit/text/winTextElement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "platform/text/PlatformText.h"
#include "foundation/app/SysLock.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/text/kvStrings.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

// Face forced on runs that no font covers; see AddRun.
const std::u16string kUncoveredFontName = u"Wingdings";

// Indexed by mode: entries 1 to 4 are the Unicode embedding and override marks (LRE, RLE, LRO,
// RLO). Entry 0 only keeps the index equal to the mode, so loops over the table start at 1;
// otherwise a NUL in the text would reset the mode.
constexpr char16_t kModeMarks[5] = {0, 0x202A, 0x202B, 0x202D, 0x202E};

// Created on first use; call_once keeps two threads that arrive together from making two locks.
TMutexHandle TextLayoutMutex() {
  static std::once_flag once;
  static TMutexHandle handle = nullptr;
  std::call_once(once, [] { CreateGlobalLock(handle); });
  return handle;
}

// Holds the layout lock for a scope, so it is released even when the font replacer throws. Copying
// is deleted because a second destructor would leave the lock twice.
class TLayoutLock {
 public:
  TLayoutLock() { EnterGlobalLock(TextLayoutMutex()); }
  ~TLayoutLock() { LeaveGlobalLock(TextLayoutMutex()); }
  TLayoutLock(const TLayoutLock&) = delete;
  TLayoutLock& operator=(const TLayoutLock&) = delete;
};

// The negated test also catches a NaN size, which a plain "Size <= 0" would let through.
TFontParams FixedSize(TFontParams font) {
  if (!(font.Size > 0)) font.Size = 8.0f;
  return font;
}

// The mode after a run: the last embedding or override mark in it, else unchanged.
uint8_t ScanDirectionMarks(std::u16string_view text, uint8_t mode) {
  for (char16_t c : text)
    for (uint8_t m = 1; m <= 4; ++m)
      if (c == kModeMarks[m]) mode = m;
  return mode;
}

// Per character of text (with an optional leading mark that is then dropped): the shaped glyphs
// of the text without the mark's own glyphs.
struct TShaped {
  // Glyphs and Advances run in parallel, in the left-to-right order in which the pen visits them.
  // Order maps the other way, from a character to its glyph, and several characters of one cluster
  // may name the same glyph.
  std::vector<uint16_t> Glyphs;
  std::vector<int32_t> Advances;
  std::vector<int32_t> Order;  // per character: its glyph
  std::vector<uint8_t> Rtl;    // per character: class 2 (right to left)
};

// Shapes text as it reads under mode by putting the mode's mark in front, placing the whole, and
// then taking the mark out again. On return Order and Rtl have one entry per character of text;
// they stay all zero, with no glyphs, when there is no font or no text.
TShaped ShapeText(const TFontHandle& font, std::u16string_view text, uint8_t mode) {
  TShaped result;
  const int32_t count = static_cast<int32_t>(text.size());
  result.Order.assign(static_cast<size_t>(count), 0);
  result.Rtl.assign(static_cast<size_t>(count), 0);
  if (!font || count == 0) return result;
  std::u16string shaping;
  const bool marked = mode >= 1 && mode <= 4;
  if (marked) shaping.push_back(kModeMarks[mode]);
  shaping.append(text);
  platform::TPlatformPlacement placed;
  try {
    // A throw is turned into an empty placement, which fails the size test below and so takes the
    // same fallback as a placement of the wrong length.
    placed = font->Place(shaping);
  } catch (...) {
    placed = {};
  }
  const int32_t units = static_cast<int32_t>(shaping.size());
  if (static_cast<int32_t>(placed.Order.size()) != units || placed.Glyphs.size() != placed.Advances.size()) {
    // Placement failed: identity order, glyphs from the character map.
    for (int32_t i = 0; i < count; ++i) {
      // The fallback works one UTF-16 unit at a time, without clusters or reordering, and Rtl
      // stays 0 for the whole text.
      const uint16_t g = font->GlyphIndex(text[static_cast<size_t>(i)]);
      result.Glyphs.push_back(g);
      const platform::TPlatformABC abc = font->GlyphABC(g);
      result.Advances.push_back(abc.A + abc.B + abc.C);
      result.Order[static_cast<size_t>(i)] = i;
    }
    return result;
  }
  const int32_t glyphCount = static_cast<int32_t>(placed.Glyphs.size());
  std::vector<uint8_t> drop(static_cast<size_t>(glyphCount), 0);
  if (marked) {
    // The mark's glyphs go unless the mark shares its cluster with the first character.
    const bool shared = units > 1 && placed.Order[1] == placed.Order[0];
    // The mark is unit 0, so its glyphs are the ones whose cluster is 0. If the first character
    // shares that cluster, dropping them would lose the character's glyph as well.
    if (!shared)
      for (int32_t g = 0; g < glyphCount; ++g)
        if (g < static_cast<int32_t>(placed.Clusters.size()) && placed.Clusters[static_cast<size_t>(g)] == 0)
          drop[static_cast<size_t>(g)] = 1;
  }
  // Maps old glyph numbers to those left after the drop. With three glyphs and the mark first, the
  // map is 0, 0, 1; with the mark last it is 0, 1, 2, where 2 lies past the two kept glyphs and is
  // clamped below.
  std::vector<int32_t> newIndex(static_cast<size_t>(glyphCount), 0);
  for (int32_t g = 0; g < glyphCount; ++g) {
    newIndex[static_cast<size_t>(g)] = static_cast<int32_t>(result.Glyphs.size());
    if (drop[static_cast<size_t>(g)]) continue;
    result.Glyphs.push_back(placed.Glyphs[static_cast<size_t>(g)]);
    result.Advances.push_back(placed.Advances[static_cast<size_t>(g)]);
  }
  // Order and Levels still count the mark as a unit, so character i of text is found at i + 1 when
  // a mark was added.
  const int32_t first = marked ? 1 : 0;
  const int32_t kept = static_cast<int32_t>(result.Glyphs.size());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t g = placed.Order[static_cast<size_t>(i + first)];
    int32_t k = (g >= 0 && g < glyphCount) ? newIndex[static_cast<size_t>(g)] : 0;
    // Keeps each index inside the kept glyphs. With none kept the index is 0, which is why
    // ShapeRun gives its lookup arrays one spare entry.
    if (k >= kept) k = std::max(kept - 1, 0);
    result.Order[static_cast<size_t>(i)] = k;
    const size_t unit = static_cast<size_t>(i + first);
    // An odd bidi level means right to left.
    result.Rtl[static_cast<size_t>(i)] = unit < placed.Levels.size() && (placed.Levels[unit] & 1) ? 1 : 0;
  }
  return result;
}

}  // namespace

// --- TWinTextElement ----------------------------------------------------------------------------

TWinTextElement::TWinTextElement(const TFontParams& font, uint8_t mode)
    : TTextElementEx(FixedSize(font), mode) {
  // The same state Relayout leaves for empty text: one caret at 0 and the closing -1, so
  // GetCharBounds works before the first insertion.
  mCarets.assign(1, 0);
  mAdvances.assign(1, -1);
}

// Leaves the caret array empty, unlike an empty but live element; GetCharBounds checks the size
// for this reason and answers zeros.
void TWinTextElement::Dispose() {
  mText.clear();
  mRuns = {};
  mCarets = {};
  mCharToGlyph = {};
  mGlyphs = {};
  mGlyphAdvances = {};
  mAdvances = {};
  mRunFilter = nullptr;
  mProvider = {};
  TTextElementEx::Dispose();
}

// Falls back to the caller's own screen DC when the provider lacks either callback or returns
// null, so the result is never null. The pointer may refer to the caller's local and must not
// outlive it.
TTextDC* TWinTextElement::AcquireDC(TTextDC& screen) {
  if (mProvider.Acquire && mProvider.Release) {
    if (TTextDC* dc = mProvider.Acquire()) return dc;
  }
  return &screen;
}

void TWinTextElement::ReleaseDC(TTextDC* dc) {
  if (mProvider.Acquire && mProvider.Release && dc) mProvider.Release(dc);
}

// Inserts part of source before the 1-based position and lays the whole text out again.
// Out-of-range arguments are clamped: from "abcdef" with sourceStart 5 and count 9, "ef" is
// inserted, and a position past the end appends. A negative count does nothing, while a count of 0
// still rebuilds the layout.
void TWinTextElement::InsertText(int32_t position, const std::u16string& source, int32_t sourceStart,
                                 int32_t count) {
  if (count < 0) return;
  const int32_t sourceLength = static_cast<int32_t>(source.size());
  // Must come before the count is clamped, since the characters available are counted from the
  // clamped start.
  sourceStart = std::clamp(sourceStart, 1, std::max(sourceLength, 1));
  count = std::clamp(count, 0, std::max(sourceLength - sourceStart + 1, 0));
  const int32_t length = static_cast<int32_t>(mText.size());
  position = std::clamp(position, 1, length + 1);
  if (count > 0)
    mText.insert(static_cast<size_t>(position - 1), source, static_cast<size_t>(sourceStart - 1),
                 static_cast<size_t>(count));
  Relayout();
}

// Receives one run from the font replacer and turns its 1-based start into the stored 0-based one.
// The filter is asked only about substituted runs and can refuse one by clearing accept; the run's
// characters then get no glyphs.
void TWinTextElement::AddRun(int32_t runStart, uint8_t& accept, uint8_t substituted,
                             const TFontParams& params, int32_t runLength) {
  if (substituted && mRunFilter) {
    mRunFilter(mText, runStart, accept, substituted, params, runLength);
    if (!accept) return;
  }
  TTextRun run;
  run.Font = params;
  run.Start = runStart - 1;
  run.CharCount = runLength;
  run.Substituted = substituted;
  if (!substituted) run.Font.Name = kUncoveredFontName;
  if (mRuns.capacity() < 4) mRuns.reserve(4);
  mRuns.push_back(run);
}

// Rebuilds everything derived from mText. The arrays are sized here, before Layout, because Layout
// returns early when there is no text or no accepted run, and the queries still need arrays of the
// right length.
void TWinTextElement::Relayout() {
  const int32_t length = static_cast<int32_t>(mText.size());
  SetCharCount(length);
  mRuns.clear();
  mGlyphs.clear();
  mGlyphAdvances.clear();
  mInkLeft = mInkWidth = mRightBearing = mAdvanceWidth = 0;
  mCharToGlyph.assign(static_cast<size_t>(length), 0);
  mAdvances.assign(static_cast<size_t>(length) + 1, 0);
  if (length > 0) {
    // The lock covers only the font replacement; shaping and measuring in Layout run outside it.
    TLayoutLock lock;
    FontReplacer()->ReplaceFonts(
        mText, 1,
        [this](const std::u16string&, int32_t runStart, uint8_t& accept, uint8_t substituted,
               const TFontParams& params, int32_t runLength) {
          AddRun(runStart, accept, substituted, params, runLength);
        },
        FontParams(), length);
  }
  mCarets.assign(static_cast<size_t>(length) + 1, 0);
  Layout();
  // Marks the end of the advances. It has to follow Layout, which fills the whole array with 0.
  mAdvances.back() = -1;
}

// Shapes the runs from left to right, with mAdvanceWidth as the pen position: while a run is
// shaped it is that run's left edge, and afterwards it grows by the run's width. The ink box is
// gathered on the way.
void TWinTextElement::Layout() {
  const int32_t length = static_cast<int32_t>(mText.size());
  if (length == 0 || mRuns.empty()) return;
  // Start values that any real glyph replaces. If none reports its widths, left stays greater than
  // right, which the test after the loop recognises.
  mInkLeft = INT_MAX;
  int32_t inkRight = INT_MIN + 1;
  mAdvanceWidth = 0;
  mGlyphs.clear();
  mGlyphs.reserve(static_cast<size_t>(length));
  mGlyphAdvances.clear();
  std::fill(mCarets.begin(), mCarets.end(), 0);
  std::fill(mCharToGlyph.begin(), mCharToGlyph.end(), 0);
  std::fill(mAdvances.begin(), mAdvances.end(), 0);

  TTextDC screen;
  TTextDC* dc = AcquireDC(screen);
  try {
    if (mRuns.size() > 1) ReorderRuns(*dc);
    uint8_t mode = Mode();
    for (size_t i = 0; i < mRuns.size(); ++i) {
      TTextRun& run = mRuns[i];
      // ShapeRun and the ink measurement both use the font selected in the DC, so the selection
      // must come first.
      SelectFont(*dc, run.Font);
      const int32_t glyphsBefore = static_cast<int32_t>(mGlyphs.size());
      ShapeRun(run, mAdvanceWidth, mode, *dc, mAdvanceWidth);
      // Ink of the run's glyphs.
      int32_t x = mAdvanceWidth;
      for (int32_t g = glyphsBefore; g < static_cast<int32_t>(mGlyphs.size()); ++g) {
        TCharABC abc;
        if (GetCharABCWidthsByIndex(*dc, &mGlyphs[static_cast<size_t>(g)], 1, &abc)) {
          mInkLeft = std::min(mInkLeft, x + abc.A);
          inkRight = std::max(inkRight, x + abc.A + abc.B);
        }
        x += mGlyphAdvances[static_cast<size_t>(g)];
      }
      mAdvanceWidth += run.Width;
      if (i + 1 < mRuns.size())
        mode = ScanDirectionMarks(
            std::u16string_view(mText).substr(static_cast<size_t>(run.Start), static_cast<size_t>(run.CharCount)),
            mode);
    }
  } catch (...) {
    // The DC is handed back before the exception goes on, so a failed layout does not keep the
    // provider's DC.
    ReleaseDC(dc);
    throw;
  }
  ReleaseDC(dc);
  if (mInkLeft > inkRight) {  // no glyph reported ink widths
    mInkLeft = 0;
    inkRight = 0;
  }
  // The three parts add up to the advance width. A single glyph with A -1, B 9 and C -1 has
  // advance 7, ink left -1, ink width 9 and right bearing -1.
  mInkWidth = inkRight - mInkLeft;
  mRightBearing = mAdvanceWidth - inkRight;
}

// Puts the runs into visual order, using the glyph order of the whole text shaped in the element's
// own font. A run whose characters are not neighbours on screen is split first. For a run of five
// with order 0, 1, 4, 3, 2, the jump from 1 to 4 splits it into two and three characters, with
// keys 0 and 2.
void TWinTextElement::ReorderRuns(TTextDC& dc) {
  SelectFont(dc, FontParams());
  const TShaped whole = ShapeText(DcFont(dc), mText, Mode());
  const std::vector<int32_t>& order = whole.Order;
  for (size_t i = 0; i < mRuns.size(); ++i) {
    const int32_t s = mRuns[i].Start;
    for (int32_t j = 1; j < mRuns[i].CharCount; ++j) {
      if (std::abs(order[static_cast<size_t>(s + j)] - order[static_cast<size_t>(s + j - 1)]) > 1) {
        // Copied rather than referenced, because push_back may move the vector. The rest goes to
        // the end of the list, where the outer loop reaches it later and splits it again if
        // needed.
        TTextRun rest = mRuns[i];
        rest.Start = s + j;
        rest.CharCount = mRuns[i].CharCount - j;
        mRuns[i].CharCount = j;
        mRuns.push_back(rest);
        break;
      }
    }
  }
  // A run reads either upwards or downwards in glyph order after the split, so the smaller of its
  // two ends is its leftmost glyph.
  auto key = [&](const TTextRun& run) {
    return std::min(order[static_cast<size_t>(run.Start)],
                    order[static_cast<size_t>(run.Start + run.CharCount - 1)]);
  };
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Only a strictly greater key swaps; runs with equal keys keep their order, and the loop is
    // sure to end.
    for (size_t i = 0; i + 1 < mRuns.size(); ++i)
      if (key(mRuns[i]) > key(mRuns[i + 1])) {
        std::swap(mRuns[i], mRuns[i + 1]);
        swapped = true;
      }
  }
}

// Shapes one run with the font selected in the DC, appends its glyphs and advances, and sets its
// width and glyph count. It also fills the run's part of the character arrays, so runs must be
// shaped in list order: both the glyph offset and the caret offset depend on the runs already
// done.
void TWinTextElement::ShapeRun(TTextRun& run, int32_t xOrigin, uint8_t mode, TTextDC& dc,
                               int32_t runsBefore) {
  (void)xOrigin;
  const int32_t start = run.Start;
  const int32_t count = run.CharCount;
  const TShaped shaped = ShapeText(
      DcFont(dc), std::u16string_view(mText).substr(static_cast<size_t>(start), static_cast<size_t>(count)), mode);
  const int32_t glyphsSoFar = static_cast<int32_t>(mGlyphs.size());
  const int32_t glyphCount = static_cast<int32_t>(shaped.Glyphs.size());
  for (int32_t j = 0; j < count; ++j)
    mCharToGlyph[static_cast<size_t>(start + j)] = glyphsSoFar + shaped.Order[static_cast<size_t>(j)];
  // The per-index advances hold as many glyphs as the run has characters.
  for (int32_t k = 0; k < glyphCount && k < count; ++k)
    mAdvances[static_cast<size_t>(start + k)] = shaped.Advances[static_cast<size_t>(k)];
  mGlyphs.insert(mGlyphs.end(), shaped.Glyphs.begin(), shaped.Glyphs.end());
  mGlyphAdvances.insert(mGlyphAdvances.end(), shaped.Advances.begin(), shaped.Advances.end());
  run.GlyphCount = glyphCount;
  run.Width = 0;
  for (int32_t a : shaped.Advances) run.Width += a;

  // Caret positions: the leading edge of each character's glyph (the right edge when it runs
  // right to left), the trailing glyphs of its cluster included.
  std::vector<int32_t> gx(static_cast<size_t>(glyphCount) + 1, 0);
  // gx holds each glyph's left edge within the run, with the run's width as the last entry.
  for (int32_t k = 0; k < glyphCount; ++k)
    gx[static_cast<size_t>(k) + 1] = gx[static_cast<size_t>(k)] + shaped.Advances[static_cast<size_t>(k)];
  // Marks glyphs that some character points to. Unmarked glyphs count towards the marked one
  // before them, so a base glyph and its accents make one width.
  std::vector<uint8_t> startsChar(static_cast<size_t>(glyphCount) + 1, 0);
  for (int32_t j = 0; j < count; ++j) startsChar[static_cast<size_t>(shaped.Order[static_cast<size_t>(j)])] = 1;
  auto clusterWidth = [&](int32_t k) {
    int32_t w = k < glyphCount ? shaped.Advances[static_cast<size_t>(k)] : 0;
    for (int32_t n = k + 1; n < glyphCount && !startsChar[static_cast<size_t>(n)]; ++n)
      w += shaped.Advances[static_cast<size_t>(n)];
    return w;
  };
  auto rtl = [&](int32_t j) { return shaped.Rtl[static_cast<size_t>(j)] != 0 || mode == kReadingRtlOverride; };
  // Two right-to-left characters on glyphs 1 and 0, with advances 10 and 12, show the rule. The
  // first starts at the right edge of glyph 1, 10 + 12 = 22, the second at 0 + 10 = 10, and the
  // closing caret lies at 10 - 10 = 0.
  std::vector<int32_t> edge = gx;
  for (int32_t u = 0; u < count; ++u) {
    const int32_t k = shaped.Order[static_cast<size_t>(u)];
    if ((u == 0 || k != shaped.Order[static_cast<size_t>(u - 1)]) && rtl(u))
      edge[static_cast<size_t>(k)] = gx[static_cast<size_t>(k)] + clusterWidth(k);
    mCarets[static_cast<size_t>(start + u)] = runsBefore + edge[static_cast<size_t>(k)];
  }
  const int32_t length = static_cast<int32_t>(mText.size());
  // Only the run holding the last character of the text sets the extra caret after it, and that
  // need not be the last run in visual order.
  if (start + count == length && count > 0) {
    const int32_t last = count - 1;
    const int32_t w = clusterWidth(shaped.Order[static_cast<size_t>(last)]);
    mCarets[static_cast<size_t>(length)] =
        mCarets[static_cast<size_t>(length - 1)] + (rtl(last) ? -w : w);
  }
}

// Measures the element's own font once and keeps the result; a height of 0 stands for "not
// measured yet". Fonts substituted in single runs have no influence.
void TWinTextElement::GetFontMetrics(TTextFontMetrics& metrics) {
  if (mMetrics.Height == 0) {
    TTextDC screen;
    TTextDC* dc = AcquireDC(screen);
    SelectFont(*dc, FontParams());
    GetDcFontMetrics(*dc, mMetrics);
    ReleaseDC(dc);
  }
  metrics = {};
  metrics.Ascent = mMetrics.Ascent;
  metrics.Descent = mMetrics.Descent;
  metrics.Height = mMetrics.Height;
}

// Gives the caret positions before and after the 1-based character index. For right-to-left text
// right is the smaller value, so callers must not take right - left as a positive width. Index 0
// gives the first caret twice.
void TWinTextElement::GetCharBounds(int32_t index, int32_t& left, int32_t& right) {
  const int32_t length = static_cast<int32_t>(mText.size());
  index = std::clamp(index, 0, length);
  if (mCarets.size() < static_cast<size_t>(length) + 1) {
    left = right = 0;
    return;
  }
  right = mCarets[static_cast<size_t>(index)];
  left = index < 1 ? mCarets[0] : mCarets[static_cast<size_t>(index - 1)];
}

// True when the 1-based character shares its glyph with the one before it, so a caret should not
// stop between them.
bool TWinTextElement::IsClusterContinuation(int32_t index) {
  const int32_t length = static_cast<int32_t>(mText.size());
  if (index < 2 || index > length) return false;
  return mCharToGlyph[static_cast<size_t>(index - 2)] == mCharToGlyph[static_cast<size_t>(index - 1)];
}

int32_t TWinTextElement::GetUnderlineSize() {
  TFontHandle font = CreateGdiFont(FontParams());
  platform::TPlatformOutlineMetrics om;
  return font && font->OutlineMetrics(om) ? om.UnderscoreSize : 0;
}

int32_t TWinTextElement::GetUnderlinePosition() {
  TFontHandle font = CreateGdiFont(FontParams());
  platform::TPlatformOutlineMetrics om;
  return font && font->OutlineMetrics(om) ? om.UnderscorePosition : 0;
}

// Sums the plain text extents of the runs' parts in the range, measured afresh with each run's
// font rather than taken from the shaped advances. Positions before the text use up count: start 0
// with count 3 measures two characters.
int32_t TWinTextElement::MeasureRange(int32_t start, int32_t count) {
  const int32_t length = static_cast<int32_t>(mText.size());
  const int32_t from = std::max(start, 1) - 1;
  // 64 bits: start + count may pass the 32-bit range (a count meaning "to the end").
  const int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t(start) - 1 + std::max(count, 0), length));
  int32_t width = 0;
  // Every run measures its own part of the range, whatever the visual order of the runs.
  for (const TTextRun& run : mRuns) {
    const int32_t a = std::max(from, run.Start);
    const int32_t b = std::min(to, run.Start + run.CharCount);
    if (a >= b) continue;
    TFontHandle font = CreateGdiFont(run.Font);
    if (font) width += font->TextExtent(std::u16string_view(mText).substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  }
  return width;
}

// The ink fields are read only when there is text, so an empty element reports all zeros.
void TWinTextElement::GetExtent(TTextExtent& extent) {
  extent = {};
  if (mText.empty()) return;
  extent.InkLeft = mInkLeft;
  extent.InkWidth = mInkWidth;
  extent.TrailingSpace = mRightBearing;
  extent.AdvanceWidth = mAdvanceWidth;
}

TTextElement* TWinTextElement::CreateLike(int32_t count, const char16_t* text) {
  TWinTextElement* element = New<TWinTextElement>(FontParams(), Mode());
  // The provider is set before the insertion because InsertText already lays out and asks for a
  // DC. The run filter is not carried over, here or in CopyRange.
  element->SetDCProvider(mProvider);
  if (text && count > 0) element->InsertText(1, std::u16string(text, static_cast<size_t>(count)), 1, count);
  return element;
}

TWinTextElement* TWinTextElement::CopyRange(int32_t start, int32_t count) {
  TWinTextElement* element = New<TWinTextElement>(FontParams(), Mode());
  element->SetDCProvider(mProvider);
  element->InsertText(1, mText, std::max(start, 1), count);
  return element;
}

void TWinTextElement::GetDrawRect(const TPoint& origin, TRect& rect) {
  TTextElementEx::GetDrawRect(origin, rect);
  if (GetWindowsVersion() >= 10) rect.Right += 1;
}

int32_t TWinTextElement::GetGlyphCount() { return static_cast<int32_t>(mGlyphs.size()); }

// Finds the glyph in visual order by stepping over whole runs. With runs of 3 and 4 glyphs, glyph
// 5 is number 2 of the second run, and its origin is the first run's width plus the advances of
// glyphs 3 and 4. An index out of range leaves info cleared.
void TWinTextElement::GetGlyphInfo(int32_t glyph, TGlyphInfo& info) {
  info = {};
  if (glyph < 0 || glyph >= static_cast<int32_t>(mGlyphs.size())) return;
  info.ID.GlyphIndex = mGlyphs[static_cast<size_t>(glyph)];
  // The element's own font is only the starting value; the run that holds the glyph overwrites it.
  info.ID.FontKey = MakeFontKey(FontParams().Name, FontParams().Style);
  info.ID.Size = FontParams().Size;
  int32_t remaining = glyph;
  int32_t runGlyphStart = 0;
  for (const TTextRun& run : mRuns) {
    if (run.GlyphCount <= remaining) {
      info.OriginX += run.Width;
      remaining -= run.GlyphCount;
      runGlyphStart += run.GlyphCount;
      continue;
    }
    info.ID.FontKey = MakeFontKey(run.Font.Name, run.Font.Style);
    info.ID.Size = run.Font.Size;
    TTextDC dc;
    SelectFont(dc, run.Font);
    TFontMetrics fm;
    GetDcFontMetrics(dc, fm);
    info.Ascent = fm.Ascent;
    info.Descent = fm.Descent;
    for (int32_t k = 0; k < remaining; ++k)
      info.OriginX += mGlyphAdvances[static_cast<size_t>(runGlyphStart + k)];
    TCharABC abc;
    if (GetCharABCWidthsByIndex(dc, &mGlyphs[static_cast<size_t>(glyph)], 1, &abc)) {
      info.A = abc.A;
      info.B = abc.B;
      info.C = abc.C;
    } else {
      // Without ABC widths the whole advance counts as the body, so the sum below still gives the
      // right advance.
      info.B = mGlyphAdvances[static_cast<size_t>(glyph)];
    }
    break;
  }
  info.Advance = info.A + info.B + info.C;
  info.Height = info.Ascent + info.Descent;
}

// --- drawing ------------------------------------------------------------------------------------

void DrawTextElement(TWinTextElement* element, int32_t x, int32_t y, const TRect& clip, TTextDC& dc) {
  if (!element) return;
  const TFontParams& params = element->FontParams();
  TDirectBitmap* target = dc.Target;
  TRect area = clip;
  // Limits the area to the bitmap, so the coverage plane and the row accesses below stay inside
  // it.
  if (target) {
    area.Left = std::max(area.Left, 0);
    area.Top = std::max(area.Top, 0);
    area.Right = std::min(area.Right, target->Width());
    area.Bottom = std::min(area.Bottom, target->Height());
  }
  const bool usable = target && area.Right > area.Left && area.Bottom > area.Top &&
                      (target->PixelFormat() == FormatA8R8G8B8 || target->PixelFormat() == FormatR8G8B8);
  if (params.BackMode == kFontBackOpaque && usable) {
    const TRgbColor b = params.BackColor;
    target->FillRect(area, 0xFF000000u | (uint32_t(b.R) << 16) | (uint32_t(b.G) << 8) | b.B);
  }
  const bool lines = (params.Style & (kFontUnderline | kFontStrikeOut)) != 0;
  const std::u16string& text = element->mText;
  // Runs after the background fill, so blank text still gets its opaque box.
  if (!lines && std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 32; })) return;
  ApplyTextColors(dc, params);
  if (!usable) return;
  TTextFontMetrics metrics;
  element->GetFontMetrics(metrics);
  const int32_t baseline = y + metrics.Ascent;

  const int32_t w = area.Right - area.Left;
  const int32_t h = area.Bottom - area.Top;
  std::vector<uint8_t> coverage(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const platform::TPlatformCoverageTarget plane{coverage.data(), w, h, w};
  int32_t penX = x;
  size_t glyphOffset = 0;
  for (const TTextRun& run : element->mRuns) {
    SelectFont(dc, run.Font);
    TFontHandle font = DcFont(dc);
    const size_t n = static_cast<size_t>(run.GlyphCount);
    if (font && glyphOffset + n <= element->mGlyphs.size()) {
      // Hangs each run from the common baseline. With the baseline at 17, a run whose font has
      // ascent 15 starts at 2 and one with ascent 12 starts at 5.
      const int32_t top = baseline - font->TextMetrics().Ascent;
      font->RenderGlyphs(plane, static_cast<float>(penX - area.Left), static_cast<float>(top - area.Top),
                         std::span<const uint16_t>(element->mGlyphs.data() + glyphOffset, n),
                         std::span<const int>(element->mGlyphAdvances.data() + glyphOffset, n));
    }
    // The pen and the glyph offset move on even when a run could not be rendered, so the later
    // runs keep their place.
    penX += run.Width;
    glyphOffset += n;
  }
  const TRgbColor fg = dc.TextColor;
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* cov = coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(w);
    for (int32_t col = 0; col < w; ++col) {
      const int32_t c = cov[col];
      if (c == 0) continue;
      auto mix = [c](int32_t b, int32_t f) { return static_cast<uint8_t>((b * (255 - c) + f * c + 127) / 255); };
      if (target->PixelFormat() == FormatA8R8G8B8) {
        uint32_t& p = target->Row32(area.Top + row)[area.Left + col];
        const int32_t a = static_cast<int32_t>(p >> 24);
        // Over an empty pixel, coverage 128 gives alpha 128 and a share of 255, the pure text
        // colour. Over an opaque pixel the share equals the coverage. Alpha 128 with coverage 128
        // gives 191 and a share of 170.
        const int32_t outA = a + (255 - a) * c / 255;
        // Straight alpha: the colour moves towards the text colour by the share the text adds.
        const int32_t share = outA ? c * 255 / outA : 0;
        auto blend = [share](int32_t b, int32_t f) { return static_cast<uint32_t>((b * (255 - share) + f * share + 127) / 255); };
        p = (static_cast<uint32_t>(outA) << 24) | (blend((p >> 16) & 255, fg.R) << 16) |
            (blend((p >> 8) & 255, fg.G) << 8) | blend(p & 255, fg.B);
      } else {
        TRgbColor& p = target->Row24(area.Top + row)[area.Left + col];
        p = TRgbColor{mix(p.B, fg.B), mix(p.G, fg.G), mix(p.R, fg.R)};
      }
    }
  }
}

// --- helpers ------------------------------------------------------------------------------------

void FontStyleText(uint8_t style, std::u16string& text) {
  text.clear();
  static const char16_t* const kWords[4] = {u"Bold", u"Italic", u"Underline", u"StrikeOut"};
  for (int i = 0; i < 4; ++i) {
    if (!(style & (1 << i))) continue;
    if (!text.empty()) text += u',';
    text += kWords[i];
  }
}

// Scales the size in proportion to the measured height, then measures once more and takes a little
// off if the result is too tall. Size 9 with height 15 and target 22 gives 13.2; if that measures
// 23, 1/22 is subtracted. The size comes back unchanged when the font has no height or the target
// is not positive.
float SizeForPixelHeight(const TFontParams& params, int32_t targetHeight) {
  TFontMetrics fm;
  GetFontMetricsOf(params, fm);
  if (fm.Height == 0) GetFontMetricsOf(params, fm);
  if (fm.Height <= 0 || targetHeight <= 0) return params.Size;
  TFontParams p = params;
  float size = params.Size * static_cast<float>(targetHeight) / static_cast<float>(fm.Height);
  p.Size = size;
  GetFontMetricsOf(p, fm);
  if (targetHeight < fm.Height)
    size += static_cast<float>(targetHeight - fm.Height) / static_cast<float>(targetHeight);
  return size;
}

// The caller owns the element and ends it with Free. text need not be zero-terminated, but count
// characters must be readable.
TWinTextElement* CreateWinTextElement(const TFontParams& font, uint8_t mode, const char16_t* text,
                                      int32_t count) {
  TWinTextElement* element = New<TWinTextElement>(font, mode);
  if (text && count > 0) element->InsertText(1, std::u16string(text, static_cast<size_t>(count)), 1, count);
  return element;
}

// --- the font thread ----------------------------------------------------------------------------

bool TWinFontThread::StartWorker() {
  return Start(false, [this] { Execute(); });
}

// Publishes the family list first and only then starts the slow pass over the single fonts, so the
// list does not wait for it.
void TWinFontThread::Execute() {
  TStringList* list = New<TStringList>();
  list->SetIgnoreCase(true);
  // Sorted and case-blind, so IndexOf finds a family already listed under a different spelling of
  // its case.
  list->SetSorted(true);
  try {
    for (const platform::TPlatformFamilyInfo& family : platform::PlatformFontFamilies()) {
      // On Windows a leading @ marks the vertical-writing variant of a family that is also listed
      // without it.
      if (family.Name.empty() || family.Name[0] == u'@' || list->IndexOf(family.Name) >= 0) continue;
      list->AddObject(family.Name, New<TFontInfo>(family.Name, family.TrueType, family.FixedPitch));
    }
  } catch (...) {
  }
  list->SetSorted(false);
  // The names are copied out because the list is freed before the second pass needs them.
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetString(i));
  SetFontList(list);
  list->ClearObjects(true);
  list->Free();

  for (const std::u16string& name : names) {
    // Checked before each font, so a stop request waits for at most one font's work.
    if (Terminated()) break;
    // CreateFontHandle cuts face names to 31 characters, so a longer name would ask for a
    // different face.
    if (name.size() > 31) continue;
    TFontParams params = MakeFontParams(name, 0, true, 9.0f, TRgbColor{}, TRgbColor{});
    params.Size = SizeForPixelHeight(params, 22);
    TWinTextElement* element = CreateWinTextElement(params, 0, u"Sample", 6);
    element->Free();
  }
}

// The worker is started before the pointer is returned, so Execute may already be running when the
// caller receives it.
TFontThread* CreateWinFontThread() {
  TWinFontThread* thread = New<TWinFontThread>();
  thread->StartWorker();
  return thread;
}

}  // namespace slm
