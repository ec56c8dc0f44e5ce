// Per-character font fallback: TFontReplacer cuts a text into runs so that each run is drawn in a
// font that has glyphs for its characters: the requested font first, then the fallback fonts.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

class TBitSet;
class TSafeCriticalSection;

// Called once for each finished run: (text, 1-based run start, accept flag (comes in as 1),
// substituted flag (1: the run's font has its glyphs; 0: no font covers it and the run carries the
// requested params), the run's params, run length). Clearing the accept flag of a substituted run
// refuses that font for those characters.
using TFontRunHandler = std::function<void(const std::u16string& text, int32_t runStart,
                                           uint8_t& accept, uint8_t substituted,
                                           const TFontParams& params, int32_t runLength)>;

// Equal names, sizes and style bytes.
bool FontParamsEqual(const TFontParams& a, const TFontParams& b);

class TFontItem : public TRefObject {
 public:
  explicit TFontItem(const TFontParams& font);
  void Dispose() override;

  uint8_t Proportional = 1;
  TBitSet* Coverage[4] = {nullptr, nullptr, nullptr, nullptr};  // no style, bold, italic, both
  TFontParams Font;
  char16_t DefaultChar = 63;
  uint16_t MissingGlyph = 0;  // the shaper's glyph for characters a face lacks
  bool Prepared = false;
  // The last fitted size and what it was fitted for.
  bool FitValid = false;
  TFontMetrics FitTarget;
  uint8_t FitStyle = 0;
  float FitSize = 0;

  // The item's font in one of the four styles (style index 0..3), made on first use.
  TFontHandle Face(int32_t styleIndex);
  bool CoverageBuilt() const;

 protected:
  ~TFontItem() override = default;

 private:
  TFontHandle mFaces[4];
};

// Fills a coverage set from the font's character ranges.
using TCoverageBuilder = void (*)(TBitSet* set, const TFontHandle& font);
void BuildCoverageFromUnicodeRanges(TBitSet* set, const TFontHandle& font);

class TFontReplacer : public TRefObject {
 public:
  TFontReplacer();
  void Dispose() override;

  // Cuts characters start .. start + count - 1 (1-based) into runs and calls handler for each, in
  // text order within each visual piece. Nothing for an empty text or count 0.
  void ReplaceFonts(const std::u16string& text, int32_t start, const TFontRunHandler& handler,
                    const TFontParams& requested, int32_t count);
  TFontItem* AddFallbackFont(const TFontParams& font, bool add);
  TFontItem* GetFontItem(const TFontParams& font);
  TFontItem* FindFontItem(const TFontParams& font);
  // Null when the font cannot be made.
  TFontItem* CreateFontItem(const TFontParams& font, bool add);
  bool PrepareFontItem(TFontItem* item);
  void SetRunHandler(const TFontRunHandler& handler);
  TSafeCriticalSection* GetLock();

  int32_t FallbackCount();
  TFontItem* FallbackItem(int32_t index);
  int32_t Dpi() const { return mDpi; }

  // The size at which the item's font has the tallest ascent not above the target's.
  float FitFallbackSize(TFontItem* item, const TFontMetrics& target, const TFontParams& requested);

 protected:
  ~TFontReplacer() override = default;

 private:
  void BuildCoverageSets(TFontItem* item);
  void SplitFallbackRuns(const std::u16string& text, int32_t start, bool topLevel,
                         const TFontParams& requested, TFontItem* item, int32_t end);
  void EmitRun(const std::u16string& text, int32_t start, int32_t count, TFontItem* item,
               const TFontParams& requested, uint8_t& accept);
  int32_t IndexOfFallback(TFontItem* item) const;
  int32_t NextFallbackIndex(int32_t after, uint8_t proportional, TFontItem* skip) const;

  std::unordered_map<std::u16string, TFontItem*> mNameIndex;
  std::vector<TFontItem*> mFallbackList;
  TSafeCriticalSection* mLock = nullptr;
  TFontRunHandler mRunHandler;
  TCoverageBuilder mCoverageBuilder = BuildCoverageFromUnicodeRanges;
  int32_t mDpi = 96;
  TFontMetrics mTargetMetrics;  // of the requested font, during ReplaceFonts
};

// How many leading characters of the piece (count characters from 1-based start) the item draws in
// the style index (style AND 3).
int32_t CoveredPrefix(TFontItem* item, int32_t styleIndex, const std::u16string& text, int32_t count,
                      int32_t start);
// 1 plus the combining marks that follow position (1-based) up to end; a surrogate pair is one.
int32_t ClusterLength(const std::u16string& text, int32_t position, int32_t end);
// Caret stops (0-based, 0..length) by the same clusters: the stop after the cluster that starts at
// or contains caret (length at the end), and the stop before it (0 at the start).
int32_t NextClusterStop(const std::u16string& text, int32_t caret);
int32_t PrevClusterStop(const std::u16string& text, int32_t caret);

// The fallback names for a system version (TWindowsVersion) and UI primary language.
std::vector<std::u16string> FallbackFontNames(uint8_t windowsVersion, uint16_t primaryLanguage);
// Registers the fallback names, then the installed families in place of the code-page table.
// FontReplacer then adds what the registry's code-page table names (RegisterCodePageFonts).
void BuildFallbackFontList(TFontReplacer* replacer);

// The process-wide replacer, made with its fallback list on first use.
TFontReplacer* FontReplacer();
// Frees it (programs call this at exit).
void FinalizeFontReplacer();

// A, B and C of count glyphs of the DC's font; false without a font.
bool GetCharABCWidthsByIndex(TTextDC& dc, const uint16_t* glyphs, int32_t count, TCharABC* abc);

}  // namespace slm
