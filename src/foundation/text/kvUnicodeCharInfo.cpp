/*
 * Expands compact Unicode tables into one record per UTF-16 unit and answers character queries by
 * indexing it. The constructor works in ordered passes: categories come first, case forms rely on
 * them, and decompositions, title lists and pair flags rely on the case forms. The first query
 * builds the shared table; later ones only read it.
 */
#include "foundation/text/kvUnicodeCharInfo.h"

#include <map>
#include <vector>

namespace slm {

namespace {

// The order matters: KindOf maps whole groups by comparing with the last member of each, so a new
// category must go inside its group.
enum TCategory : uint8_t {
  gcLu, gcLl, gcLt, gcLm, gcLo, gcMn, gcMc, gcMe, gcNd, gcNl, gcNo, gcZs, gcZl, gcZp, gcCc,
  gcCf, gcCs, gcCo, gcPc, gcPd, gcPs, gcPe, gcPi, gcPf, gcPo, gcSm, gcSc, gcSk, gcSo,
};

struct TCategoryRun {
  char16_t First;
  uint16_t Count;
  TCategory Category;
};
struct TCaseEntry {
  char16_t Code;
  char16_t Upper;
  char16_t Lower;
};
struct TClassRun {
  char16_t First;
  uint16_t Count;
  uint8_t Class;
};
struct TDecompositionEntry {
  char16_t Code;
  char16_t Base;
  char16_t Mark;
};

#include "foundation/text/kvUnicodeCharInfoData.inc"

constexpr int kUnits = 0x10000;

// The tests must run in ascending order. gcNd, for example, lies past gcMe but not past gcNo, so
// it becomes ckNumber.
uint8_t KindOf(TCategory gc) {
  if (gc <= gcLo) return ckLetter;
  if (gc <= gcMe) return ckMark;
  if (gc <= gcNo) return ckNumber;
  if (gc <= gcZp) return ckSeparator;
  if (gc <= gcCo) return ckOther;
  if (gc <= gcPo) return ckPunctuation;
  return ckSymbol;
}

// Records in Info hold spans into the two pools, so a pool must not grow after construction, and a
// copied table would still point into the original's pools.
struct TCharTable {
  std::vector<TWideCharInfo> Info;
  std::vector<char16_t> TitlePool;
  std::vector<TCharComposition> CompositionPool;
  std::vector<bool> Fixed;
  TCharTable();
};

TCharTable::TCharTable() : Info(kUnits), Fixed(kUnits) {
  // Each unit starts as its own upper and lower form, which stands for characters without case
  // data.
  for (int c = 0; c < kUnits; ++c) {
    TWideCharInfo& r = Info[c];
    r.Upper = r.Lower = static_cast<char16_t>(c);
  }
  for (const TCategoryRun& run : kCategoryRuns) {
    // The counter is an int because a run may end at FFFF, and the exclusive bound 10000 does not
    // fit in char16_t.
    for (int c = run.First; c < run.First + run.Count; ++c) {
      TWideCharInfo& r = Info[c];
      r.Kind = KindOf(run.Category);
      r.Present = true;
      r.UpperCase = run.Category == gcLu;
      r.TitleCase = run.Category == gcLt;
    }
  }
  std::vector<bool> hasCase(kUnits);
  for (const TCaseEntry& e : kCaseEntries) {
    // A case entry for a code that no category run covers is ignored.
    if (!Info[e.Code].Present) continue;
    Info[e.Code].Upper = e.Upper;
    Info[e.Code].Lower = e.Lower;
    hasCase[e.Code] = true;
  }
  // A lower-case letter without case data of its own takes its forms from its upper-case partner.
  for (const TCaseEntry& e : kCaseEntries) {
    const TWideCharInfo& u = Info[e.Code];
    char16_t l = u.Lower;
    // hasCase keeps a letter's own entry from being overwritten by its partner's, whatever the
    // table order.
    if (!u.UpperCase || l == e.Code || hasCase[l] || Info[l].Kind != ckLetter) continue;
    Info[l].Upper = u.Upper;
    Info[l].Lower = u.Lower;
  }
  for (const TClassRun& run : kCombiningClassRuns)
    for (int c = run.First; c < run.First + run.Count; ++c) Info[c].CombiningClass = run.Class;

  std::map<char16_t, std::vector<TCharComposition>> compositions;
  for (const TDecompositionEntry& d : kDecompositions) {
    TWideCharInfo& r = Info[d.Code];
    r.DecompositionLength = 2;
    r.Decomposition[0] = d.Base;
    r.Decomposition[1] = d.Mark;
    Info[d.Mark].ComposingMark = true;
    // Grouped by mark, so a mark's record can list each base it combines with and the result.
    compositions[d.Mark].push_back({d.Base, d.Code});
  }
  // Small letters decompose into small bases.
  for (TWideCharInfo& r : Info)
    if (r.Kind == ckLetter && !r.UpperCase && !r.TitleCase && r.DecompositionLength)
      r.Decomposition[0] = Info[r.Decomposition[0]].Lower;
  // Marks that compose keep their case (U+0345 would otherwise become a letter).
  for (int c = 0; c < kUnits; ++c)
    if (Info[c].ComposingMark || !Info[c].Present) Info[c].Upper = Info[c].Lower = static_cast<char16_t>(c);

  // Runs after the last change to Upper and Lower. A title-case letter is listed under both its
  // forms, once if they are equal: U+01C5 with forms U+01C4 and U+01C6 appears under each.
  std::map<char16_t, std::vector<char16_t>> titles;
  for (int c = 0; c < kUnits; ++c) {
    TWideCharInfo& r = Info[c];
    if (!r.TitleCase) continue;
    if (r.Upper != c) titles[r.Upper].push_back(static_cast<char16_t>(c));
    if (r.Lower != c && r.Lower != r.Upper) titles[r.Lower].push_back(static_cast<char16_t>(c));
  }
  for (int c = 0; c < kUnits; ++c) {
    TWideCharInfo& r = Info[c];
    // The mapping must round-trip. A dotless i (U+0131) with upper form U+0049 fails when U+0049
    // lowers to U+0069.
    r.CasePair = r.Kind == ckLetter && r.Upper != r.Lower && Info[r.Upper].Lower == r.Lower &&
                 Info[r.Lower].Upper == r.Upper;
    uint8_t cc = r.CombiningClass;
    Fixed[c] = r.Kind == ckMark && (cc == 0 || cc == 9 || (cc >= 27 && cc <= 34));
  }

  // The pools are complete before any record points into them.
  for (const auto& [c, list] : titles) TitlePool.insert(TitlePool.end(), list.begin(), list.end());
  for (const auto& [c, list] : compositions) CompositionPool.insert(CompositionPool.end(), list.begin(), list.end());
  // Both loops walk the maps in the same key order as the pool inserts, so a running offset finds
  // each list: lengths 2 and 3 start at 0 and 2.
  size_t at = 0;
  for (const auto& [c, list] : titles) {
    Info[c].TitleVariants = std::span<const char16_t>(TitlePool.data() + at, list.size());
    at += list.size();
  }
  at = 0;
  for (const auto& [c, list] : compositions) {
    Info[c].Compositions = std::span<const TCharComposition>(CompositionPool.data() + at, list.size());
    at += list.size();
  }
}

// Built on first use and never destroyed, so code running at exit may still compare texts.
const TCharTable& CharInfoTable() {
  // The language runs this initializer once, even when several threads make the first call
  // together.
  static const TCharTable& table = *new TCharTable();
  return table;
}

}  // namespace

const TWideCharInfo* WideCharInfoTable() { return CharInfoTable().Info.data(); }

const TWideCharInfo& WideCharInfo(char16_t c) { return CharInfoTable().Info[c]; }

bool IsFixedMark(char16_t c) { return CharInfoTable().Fixed[c]; }

// Indexed by the numeric kind, so the ranks depend on the values of the ck constants. Kind 4 ranks
// first with 1; kind 0 and values above 7 give 255.
int KindRank(uint8_t kind) {
  static constexpr uint8_t kRanks[8] = {255, 5, 6, 3, 1, 7, 2, 4};
  return kind < 8 ? kRanks[kind] : 255;
}

// An entry holds one base and one mark, so a letter with two marks takes two steps: U+1EA5 to
// U+00E2 to U+0061. A character without a decomposition returns itself.
char16_t FinalBase(char16_t c) {
  const TWideCharInfo* t = WideCharInfoTable();
  // Decomposition chains are short; the bound only guards against a cycle.
  for (int depth = 0; depth < 32 && t[c].DecompositionLength; ++depth) c = t[c].Decomposition[0];
  return c;
}

}  // namespace slm
