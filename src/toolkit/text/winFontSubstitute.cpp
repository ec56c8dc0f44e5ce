/*
 * Splits text into runs that a font can show, passing what the requested font lacks to fallback
 * fonts. ReplaceFonts is the entry: it cuts the text into pieces, and SplitFallbackRuns reports
 * covered stretches to the run handler and calls itself with the next font for the rest. Coverage
 * is judged by CoveredPrefix, first from bit sets per style, then by shaping. One TFontItem per
 * normalised name holds the faces and sets. The replacer's lock guards the index, the list and the
 * current handler; text positions in these runs are 1-based, while caret positions are 0-based.
 */
#include "toolkit/text/winFontSubstitute.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "platform/text/PlatformText.h"
#include "foundation/core/kvBitUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kvUnicodeCharInfo.h"
#include "foundation/text/kvWideStringUtils.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/app/kxThreads2.h"
#include "toolkit/system/winRegistry2.h"

namespace slm {

using platform::TPlatformFont;

namespace {

// Holds a TSafeCriticalSection for a scope.
class TLockScope {
 public:
  // Leave runs in the destructor, so the lock is also released when a run handler or a font call
  // throws.
  explicit TLockScope(TSafeCriticalSection* lock) : mLock(lock) { mLock->Enter(); }
  ~TLockScope() { mLock->Leave(); }
  TLockScope(const TLockScope&) = delete;
  TLockScope& operator=(const TLockScope&) = delete;

 private:
  TSafeCriticalSection* mLock;
};


// Lookups and insertions in mNameIndex both go through this key, so names that normalise alike
// share one item. Size and style are not part of it.
std::u16string NameKey(const std::u16string& name) { return NormalizeTextForCompare(name, 1, -1); }

// The style bits of a style index 0..3 (bit 0 bold, bit 1 italic).
uint8_t StyleOfIndex(int32_t index) { return static_cast<uint8_t>(index & 3); }

}  // namespace

// Colours are deliberately outside the comparison: two sets of parameters that differ only in
// colour count as equal.
bool FontParamsEqual(const TFontParams& a, const TFontParams& b) {
  return a.Name == b.Name && a.Size == b.Size && a.Style == b.Style;
}

// --- TFontItem ----------------------------------------------------------------------------------

TFontItem::TFontItem(const TFontParams& font) : Font(font) {}

void TFontItem::Dispose() {
  for (TBitSet*& set : Coverage) FreeAndNil(set);
  for (TFontHandle& face : mFaces) face.reset();
  TRefObject::Dispose();
}

TFontHandle TFontItem::Face(int32_t styleIndex) {
  TFontHandle& face = mFaces[styleIndex & 3];
  // A failed creation leaves the slot null, so the next call tries again. A face that was made is
  // reused for the life of the item.
  if (!face) face = CreateFontHandle(Font.Name, 96, StyleOfIndex(styleIndex), Font.Size);
  return face;
}

bool TFontItem::CoverageBuilt() const {
  for (const TBitSet* set : Coverage)
    if (!set) return false;
  return true;
}

void BuildCoverageFromUnicodeRanges(TBitSet* set, const TFontHandle& font) {
  if (!set || !font) return;
  set->SetSize(65536);
  for (const platform::TPlatformCharRange& range : font->UnicodeRanges()) {
    // Stopping here relies on the ranges coming in ascending order. The sets hold the 65536 values
    // of one UTF-16 unit, so characters beyond them are left to the placement test in
    // CoveredPrefix.
    if (range.First > 0xFFFF) break;
    // The end is exclusive: First = 0x41 with Count = 26 sets 0x41 to 0x5A. The cap keeps a range
    // that crosses 0xFFFF inside the set.
    const uint32_t last = std::min<uint32_t>(range.First + range.Count, 0x10000);
    for (uint32_t c = range.First; c < last; ++c) set->SetBit(static_cast<int32_t>(c), true);
  }
}

// --- free helpers -------------------------------------------------------------------------------

int32_t ClusterLength(const std::u16string& text, int32_t position, int32_t end) {
  end = std::min(end, static_cast<int32_t>(text.size()));
  // Position is 1-based, the caret 0-based. For "e", a combining accent and "x", position 1 gives
  // a stop of 2 and so a length of 2; with end = 1 the cluster is cut to 1. The result is never
  // below 1, which keeps the loops in SplitFallbackRuns moving.
  return std::max(std::min(NextClusterStop(text, position - 1), end) - position + 1, 1);
}

namespace {
// The character at index (0-based) continues the cluster before it: the second half of a
// surrogate pair or a combining mark.
bool ContinuesCluster(const std::u16string& text, int32_t index) {
  // The index must be at least 1, because the character before it is read; both callers ensure
  // that. A low surrogate without its high half starts a cluster of its own.
  const char16_t c = text[static_cast<size_t>(index)];
  if (IsLowSurrogate(c)) return IsHighSurrogate(text[static_cast<size_t>(index - 1)]);
  return WideCharInfo(c).Kind == ckMark;
}
}  // namespace

// Steps back one unit, then over marks and low surrogates to the start of the cluster. With "e"
// and a combining accent, caret 2 goes to 0. A caret past the end is first pulled back to it, and
// 0 stays 0.
int32_t PrevClusterStop(const std::u16string& text, int32_t caret) {
  int32_t p = std::min(caret, static_cast<int32_t>(text.size())) - 1;
  while (p > 0 && ContinuesCluster(text, p)) --p;
  return std::max(p, 0);
}

int32_t NextClusterStop(const std::u16string& text, int32_t caret) {
  const int32_t length = static_cast<int32_t>(text.size());
  if (caret >= length) return length;
  const int32_t start = std::max(caret, 0);
  int32_t p = start + 1;
  while (p < length && ContinuesCluster(text, p)) ++p;
  return p;
}

// Returns how many units from the 1-based start the item can show in the given style. The range is
// checked before count, so a range beyond the text fails; a count of 0 or less inside it returns
// 0.
int32_t CoveredPrefix(TFontItem* item, int32_t styleIndex, const std::u16string& text, int32_t count,
                      int32_t start) {
  styleIndex &= 3;
  // Computed in 64 bits so that a large start plus count cannot wrap and pass the check.
  const int64_t last = static_cast<int64_t>(start) + count - 1;
  if (last > static_cast<int64_t>(text.size()))
    SLM_FAIL("Indexes of the String: APos = " + std::to_string(start) +
             "; ACount = " + std::to_string(count) + "; String = " + WideToUTF8(text));
  if (start < 1) SLM_FAIL("APos is out of Range, APos < 1");
  if (count <= 0) return 0;
  TBitSet*& set = item->Coverage[styleIndex];
  // Normally BuildCoverageSets has filled this already; building it here serves callers that ask
  // about an item not yet prepared.
  if (!set) {
    set = New<TBitSet>();
    BuildCoverageFromUnicodeRanges(set, item->Face(styleIndex));
  }
  bool all = true;
  for (int32_t i = 0; i < count && all; ++i)
    all = set->GetBit(text[static_cast<size_t>(start - 1 + i)]);
  // The quick answer is taken only when every unit is in the set. Otherwise the whole piece is
  // shaped, since a mark or surrogate half can be judged only with its neighbours.
  if (all) return count;

  // Placement test: characters outside the set (surrogate pairs among them) may still shape.
  TFontHandle face = item->Face(styleIndex);
  if (!face) return 0;
  const std::u16string_view piece(text.data() + start - 1, static_cast<size_t>(count));
  platform::TPlatformPlacement placed;
  try {
    placed = face->Place(piece);
  } catch (...) {
    // Text that cannot be shaped counts as not covered, so the caller moves on to another font.
    return 0;
  }
  int32_t covered = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Order leads from a character to its glyph. The prefix ends at the first character with no
    // glyph or with the missing one: if that is the fourth of five, the result is 3.
    const int32_t g = i < static_cast<int32_t>(placed.Order.size()) ? placed.Order[static_cast<size_t>(i)] : -1;
    if (g < 0 || g >= static_cast<int32_t>(placed.Glyphs.size())) break;
    if (placed.Glyphs[static_cast<size_t>(g)] == item->MissingGlyph) break;
    ++covered;
  }
  return covered;
}

// The caller provides room for count entries in abc. A count of 0 succeeds without writing
// anything, provided that the font and both pointers are there.
bool GetCharABCWidthsByIndex(TTextDC& dc, const uint16_t* glyphs, int32_t count, TCharABC* abc) {
  TFontHandle font = DcFont(dc);
  if (!font || !glyphs || !abc || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    const platform::TPlatformABC r = font->GlyphABC(glyphs[i]);
    abc[i] = TCharABC{r.A, r.B, r.C};
  }
  return true;
}

// --- TFontReplacer ------------------------------------------------------------------------------

TFontReplacer::TFontReplacer() {
  mDpi = platform::PlatformScreenDpi();
  mNameIndex.reserve(251);
}

void TFontReplacer::Dispose() {
  // The name index owns the items. The fallback list points to the same objects, so it is only
  // cleared; freeing through both would free an item twice.
  for (auto& entry : mNameIndex) slm::Free(entry.second);
  mNameIndex.clear();
  mFallbackList.clear();
  FreeAndNil(mLock);
  mRunHandler = nullptr;
  TRefObject::Dispose();
}

TSafeCriticalSection* TFontReplacer::GetLock() {
  // Made on first use; the first call comes from the thread that creates the replacer.
  if (!mLock) mLock = New<TSafeCriticalSection>();
  return mLock;
}

void TFontReplacer::SetRunHandler(const TFontRunHandler& handler) {
  TLockScope lock(GetLock());
  mRunHandler = handler;
}

int32_t TFontReplacer::FallbackCount() {
  TLockScope lock(GetLock());
  return static_cast<int32_t>(mFallbackList.size());
}

// The lock covers the lookup only. The returned item still belongs to the replacer and must not be
// freed by the caller.
TFontItem* TFontReplacer::FallbackItem(int32_t index) {
  TLockScope lock(GetLock());
  if (index < 0 || index >= static_cast<int32_t>(mFallbackList.size())) return nullptr;
  return mFallbackList[static_cast<size_t>(index)];
}

TFontItem* TFontReplacer::FindFontItem(const TFontParams& font) {
  auto it = mNameIndex.find(NameKey(font.Name));
  if (it == mNameIndex.end()) return nullptr;
  return it->second;
}

// Expects the lock to be held and the name to have been looked up already. With add = false the
// item is indexed but not offered as a fallback, which is how ReplaceFonts registers a requested
// font.
TFontItem* TFontReplacer::CreateFontItem(const TFontParams& font, bool add) {
  // A longer name than a face name holds is cut when the face is made (CreateFontHandle).
  if (font.Name.empty()) return nullptr;
  TFontHandle face = CreateGdiFont(font);
  if (!face) return nullptr;
  TFontItem* item = New<TFontItem>(font);
  // As in the Windows text metrics, the fixed-pitch bit is set when the pitch is variable, so a
  // set bit means proportional.
  item->Proportional = (face->TextMetrics().PitchAndFamily & platform::kTmpfFixedPitch) ? 1 : 0;
  const std::u16string key = NameKey(font.Name);
  auto it = mNameIndex.find(key);
  if (it != mNameIndex.end()) slm::Free(it->second);
  mNameIndex[key] = item;
  if (add) mFallbackList.push_back(item);
  return item;
}

TFontItem* TFontReplacer::GetFontItem(const TFontParams& font) {
  TLockScope lock(GetLock());
  TFontItem* item = FindFontItem(font);
  if (!item) item = CreateFontItem(font, true);
  return item;
}

// A name that is already indexed returns its existing item, and add then has no effect. Unlike
// GetFontItem, this also prepares the item.
TFontItem* TFontReplacer::AddFallbackFont(const TFontParams& font, bool add) {
  TLockScope lock(GetLock());
  TFontItem* item = FindFontItem(font);
  if (!item) item = CreateFontItem(font, add);
  if (item) PrepareFontItem(item);
  return item;
}

void TFontReplacer::BuildCoverageSets(TFontItem* item) {
  static constexpr int32_t kOrder[4] = {0, 2, 1, 3};
  for (int32_t index : kOrder) {
    if (item->Coverage[index]) continue;
    TBitSet* set = New<TBitSet>();
    if (mCoverageBuilder) mCoverageBuilder(set, item->Face(index));
    // The slot is filled even when no builder is set, so CoverageBuilt becomes true and the work
    // is not repeated for every run.
    item->Coverage[index] = set;
  }
}

// Returns at once for a prepared item. A failure is not passed on: the item gets default values,
// stays unprepared and is tried again on the next call.
bool TFontReplacer::PrepareFontItem(TFontItem* item) {
  if (!item) return false;
  if (item->Prepared) return true;
  try {
    TFontHandle face = item->Face(0);
    if (!face) throw std::runtime_error("no face");
    item->DefaultChar = face->TextMetrics().DefaultChar;
    // The shaper gives glyph 0 for every character the face lacks, whatever its default character.
    item->MissingGlyph = 0;
    BuildCoverageSets(item);
    item->Prepared = true;
  } catch (...) {
    item->DefaultChar = 63;
    item->MissingGlyph = 0;
    item->Prepared = false;
  }
  return item->Prepared;
}

int32_t TFontReplacer::IndexOfFallback(TFontItem* item) const {
  auto it = std::find(mFallbackList.begin(), mFallbackList.end(), item);
  return it == mFallbackList.end() ? -1 : static_cast<int32_t>(it - mFallbackList.begin());
}

// Searches strictly after the given index, so -1 starts at the front. Only fonts of the wanted
// pitch kind qualify, and the list order is the order of preference.
int32_t TFontReplacer::NextFallbackIndex(int32_t after, uint8_t proportional, TFontItem* skip) const {
  for (size_t i = static_cast<size_t>(std::max(after + 1, 0)); i < mFallbackList.size(); ++i) {
    TFontItem* candidate = mFallbackList[i];
    if (candidate != skip && candidate->Proportional == proportional) return static_cast<int32_t>(i);
  }
  return -1;
}

// Finds the largest size whose ascent does not exceed that of the requested font, so a fallback
// run does not rise above the line. The last result is kept per item and reused while target
// metrics and style are the same.
float TFontReplacer::FitFallbackSize(TFontItem* item, const TFontMetrics& target,
                                     const TFontParams& requested) {
  const uint8_t style = requested.Style;
  if (item->FitValid && item->FitTarget == target && item->FitStyle == style) return item->FitSize;
  const double dpi = mDpi;
  auto ascentAt = [&](int32_t h) {
    TFontHandle face = CreateFontHandle(item->Font.Name, mDpi, style,
                                        static_cast<float>(-h * 72.0 / dpi));
    return face ? face->TextMetrics().Ascent : 0;
  };
  // Heights are negative pixel counts. A requested size of 12 at 96 dpi starts at 22 points, which
  // is h = -29; the first loop shrinks until the ascent fits, the second grows while one more
  // pixel still fits. An h of -16 converts back to 12 points.
  int32_t h = -static_cast<int32_t>(std::lround((requested.Size + 10.0) * dpi / 72.0));
  // A font needs at least one pixel: h stays below 0.
  while (h < -1 && ascentAt(h) > target.Ascent) ++h;
  while (h > -256 && ascentAt(h - 1) <= target.Ascent) --h;
  item->FitTarget = target;
  item->FitStyle = style;
  item->FitSize = static_cast<float>(-h * 72.0 / dpi);
  item->FitValid = true;
  return item->FitSize;
}

void TFontReplacer::EmitRun(const std::u16string& text, int32_t start, int32_t count, TFontItem* item,
                            const TFontParams& requested, uint8_t& accept) {
  TFontParams params = requested;
  params.Name = item->Font.Name;
  // Only the name was changed above, so the parameters differ just when the run uses another font;
  // the requested font keeps its size. The handler can clear accept to refuse the run.
  if (!FontParamsEqual(params, requested)) params.Size = FitFallbackSize(item, mTargetMetrics, requested);
  if (mRunHandler) mRunHandler(text, start, accept, 1, params, count);
}

// Handles the 1-based, inclusive range start..end with one font. For "abc", two Hebrew letters and
// "d" in a font without Hebrew, it emits 1..3, passes 4..5 to the next font and returns to emit 6.
// Each round moves start by at least one cluster, so the loop ends.
void TFontReplacer::SplitFallbackRuns(const std::u16string& text, int32_t start, bool topLevel,
                                      const TFontParams& requested, TFontItem* item, int32_t end) {
  const int32_t styleIndex = requested.Style & 3;
  if (!item->CoverageBuilt()) BuildCoverageSets(item);
  auto clusterCovered = [&](int32_t p, int32_t n) {
    return CoveredPrefix(item, styleIndex, text, n, p) == n;
  };
  while (start <= end) {
    int32_t covered = 0;
    for (int32_t p = start; p <= end;) {
      const int32_t n = ClusterLength(text, p, end);
      if (!clusterCovered(p, n)) break;
      covered += n;
      p += n;
    }
    uint8_t accept = 1;
    if (covered > 0) EmitRun(text, start, covered, item, requested, accept);
    int32_t uncovered = 0;
    if (accept) {
      start += covered;
      for (int32_t p = start; p <= end;) {
        const int32_t n = ClusterLength(text, p, end);
        if (clusterCovered(p, n)) break;
        uncovered += n;
        p += n;
      }
    } else {
      // A refused run is treated as uncovered: start has not moved, so the same characters go to
      // the next fallback font.
      uncovered = covered;
    }
    if (uncovered > 0) {
      // The first level searches from the front of the list, deeper ones only beyond their own
      // place. Indexes therefore rise with each recursion, which bounds its depth.
      const int32_t from = topLevel ? -1 : IndexOfFallback(item);
      int32_t next = NextFallbackIndex(from, item->Proportional, item);
      if (next < 0) {
        TFontItem* requestedItem = FindFontItem(requested);
        // When fonts of one pitch kind run out, the search changes to the other kind, starting
        // after the requested font's place. The pitch comparison allows this change only once, so
        // the recursion cannot swing back and forth.
        if (requestedItem && requestedItem->Proportional == item->Proportional)
          next = NextFallbackIndex(IndexOfFallback(requestedItem),
                                   static_cast<uint8_t>(item->Proportional ? 0 : 1), item);
      }
      if (next >= 0) {
        SplitFallbackRuns(text, start, false, requested, mFallbackList[static_cast<size_t>(next)],
                          start + uncovered - 1);
      } else if (mRunHandler) {
        // No font is left, so the characters are reported in the requested font with 0 in place of
        // the 1 that marks a covered run. The handler's answer is not used, as nothing remains to
        // try.
        uint8_t dummy = 1;
        mRunHandler(text, start, dummy, 0, requested, uncovered);
      }
    }
    start += uncovered;
  }
}

void TFontReplacer::ReplaceFonts(const std::u16string& text, int32_t start,
                                 const TFontRunHandler& handler, const TFontParams& requested,
                                 int32_t count) {
  const int32_t length = static_cast<int32_t>(text.size());
  if (text.empty() || count <= 0) return;
  start = std::max(start, 1);
  // Cuts the range to the text: with 10 characters, start = 8 and count = 9 leave 3.
  count = std::min(count, length - start + 1);
  if (count <= 0) return;

  TLockScope lock(GetLock());
  // SplitFallbackRuns and EmitRun take the handler from this member, so the one set before is
  // saved and put back on both the normal and the throwing path.
  TFontRunHandler saved = std::move(mRunHandler);
  mRunHandler = handler;
  try {
    TFontItem* item = FindFontItem(requested);
    if (!item) item = CreateFontItem(requested, false);
    if (item && PrepareFontItem(item)) {
      // Every fallback size chosen during this call is fitted to these metrics, so they must be
      // read before the first piece is split.
      GetFontMetricsOf(requested, mTargetMetrics);
      // Visual order of the characters in the requested font.
      std::vector<int32_t> order(static_cast<size_t>(count));
      // Starts as the plain sequence, which yields one single piece. It stays so when the face is
      // absent, shaping throws or the number of positions does not match.
      for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = i;
      try {
        TFontHandle face = item->Face(requested.Style & 3);
        if (face) {
          const platform::TPlatformPlacement placed =
              face->Place(std::u16string_view(text.data() + start - 1, static_cast<size_t>(count)));
          if (static_cast<int32_t>(placed.Order.size()) == count)
            for (int32_t i = 0; i < count; ++i) order[static_cast<size_t>(i)] = placed.Order[static_cast<size_t>(i)];
        }
      } catch (...) {
      }
      // Pieces end where the visual position jumps forward by more than one.
      int32_t pieceStart = 0;
      for (int32_t i = 1; i <= count; ++i) {
        // For order 0, 1, 5, 4, 3 the step from 1 to 5 cuts, giving pieces of two and three
        // characters. Steps backwards, as in right-to-left text, do not cut. The i == count test
        // comes first, so order is not read past its end, and it closes the last piece.
        if (i == count || order[static_cast<size_t>(i)] - order[static_cast<size_t>(i - 1)] > 1) {
          SplitFallbackRuns(text, start + pieceStart, true, requested, item, start + i - 1);
          pieceStart = i;
        }
      }
    }
  } catch (...) {
    mRunHandler = std::move(saved);
    throw;
  }
  mRunHandler = std::move(saved);
}

// --- the fallback list --------------------------------------------------------------------------

std::vector<std::u16string> FallbackFontNames(uint8_t windowsVersion, uint16_t primaryLanguage) {
  std::vector<std::u16string> names;
  if (windowsVersion == 12 || windowsVersion == 13) {
    names = {u"Arial", u"Segoe UI", u"Verdana", u"Georgia", u"Ebrima", u"Gadugi"};
    std::vector<std::u16string> script = {u"Leelawadee UI",         u"Malgun Gothic",
                                          u"Microsoft JhengHei UI", u"Microsoft YaHei UI",
                                          u"Mongolian Baiti",       u"Microsoft PhagsPa",
                                          u"Nirmala UI",            u"Yu Gothic UI"};
    std::vector<std::u16string> front;
    // The language's own fonts are put ahead of the other script fonts, because the first suitable
    // font in the list wins. The loop below leaves them out so that no name appears twice.
    if (primaryLanguage == 4) front = {u"Microsoft JhengHei UI", u"Microsoft YaHei UI"};
    else if (primaryLanguage == 17) front = {u"Yu Gothic UI"};
    else if (primaryLanguage == 18) front = {u"Malgun Gothic"};
    names.insert(names.end(), front.begin(), front.end());
    for (const std::u16string& name : script)
      if (std::find(front.begin(), front.end(), name) == front.end()) names.push_back(name);
    return names;
  }
  names = {u"Kartika", u"Vrinda",  u"Mv Boli",           u"Gautami", u"Tunga",
           u"Shruti",  u"Raavi",   u"Sylfaen",           u"Estrangelo Edessa",
           u"Arial",   u"Latha",   u"Mangal",            u"Microsoft Sans Serif",
           u"Ms Gothic"};
  if (windowsVersion == 11) {
    names.insert(names.end(), {u"Aparajita", u"Kokila", u"Khmer UI", u"Lao UI", u"Meiryo UI",
                               u"Microsoft PhagsPa", u"Microsoft Tai Le", u"Sakkal Majalla",
                               u"Malgun Gothic"});
  } else if (windowsVersion == 10) {
    names.insert(names.end(), {u"Batang", u"\tDFKai-SB", u"FangSong", u"Gulim", u"Malgun Gothic",
                               u"Meiryo", u"Browallia New", u"Andalus", u"Cordia New"});
  }
  return names;
}

void BuildFallbackFontList(TFontReplacer* replacer) {
  if (!replacer) return;
  TLocaleRecord locale;
  GetLocaleRecord(locale);
  // fontconfig answers every name with some face. A name it answers with the default face would
  // only alias that face under a foreign name, so it stays out; metric-compatible stand-ins
  // ("Arial") join.
  const std::u16string defaultFamily = NameKey(platform::PlatformMatchFont(u"sans-serif", 0).Family);
  // These names go in before the installed families, so they are preferred. A family met again in
  // the second loop keeps its early place, because the lookup by name finds it.
  for (const std::u16string& name : FallbackFontNames(GetWindowsVersion(), locale.PrimaryLanguage)) {
    const platform::TPlatformFontMatch match = platform::PlatformMatchFont(name, 0);
    if (match.File.empty() || (match.Substitute && NameKey(match.Family) == defaultFamily)) continue;
    replacer->AddFallbackFont(MakeFontParams(name, 0, false, 10.0f, TRgbColor{}, TRgbColor{}), true);
  }
  // In place of the system's code-page font table: every installed family, fixed-pitch ones as
  // fixed-width fonts, the others as proportional fonts.
  for (const platform::TPlatformFamilyInfo& family : platform::PlatformFontFamilies()) {
    // A longer name would be cut when the face is made and could then stand for another family.
    if (family.Name.size() > 31) continue;
    const TFontParams params = MakeFontParams(family.Name, 0, false, 12.0f, TRgbColor{}, TRgbColor{});
    // GetFontItem adds the font without preparing it, so its coverage sets are built only when
    // SplitFallbackRuns first reaches it.
    if (family.FixedPitch) replacer->GetFontItem(params);
    else replacer->AddFallbackFont(params, true);
  }
}

namespace {
std::mutex gReplacerLock;
TFontReplacer* gReplacer = nullptr;
}  // namespace

TFontReplacer* FontReplacer() {
  // This mutex is not recursive and is held during the whole build, so nothing called from here
  // may call FontReplacer again; the helpers get the pointer as an argument instead.
  std::lock_guard<std::mutex> guard(gReplacerLock);
  if (!gReplacer) {
    TFontReplacer* replacer = New<TFontReplacer>();
    // Creates the replacer's lock while no other thread can see the object, so its creation on
    // first use cannot be raced.
    replacer->GetLock();
    BuildFallbackFontList(replacer);
    RegisterCodePageFonts(replacer);
    // Set last, so that other callers never get a half-filled list.
    gReplacer = replacer;
  }
  return gReplacer;
}

// The pointer is taken out under the mutex and freed after it is released. No one may still use
// the replacer or its items by then; a later FontReplacer call builds a new one.
void FinalizeFontReplacer() {
  TFontReplacer* replacer = nullptr;
  {
    std::lock_guard<std::mutex> guard(gReplacerLock);
    replacer = gReplacer;
    gReplacer = nullptr;
  }
  Free(replacer);
}

}  // namespace slm
