/*
 * Sorts UTF-16 units into bidirectional classes, splits text into runs of one class, gives the
 * runs embedding levels and derives their display order. SplitBiDiRuns hands out packed values
 * that BiDiRunFromValue can unpack. ResolveBiDiLevels then rewrites class and level in place in
 * four passes (explicit, weak, neutral, implicit), each relying on what the one before left
 * behind. ReorderBiDiRuns reads the final levels, so it belongs after them. Text positions are
 * 1-based, run indices 0-based.
 */
#include "imaging/text/kvBiDiUtils.h"

#include <algorithm>
#include <array>
#include <string>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Embedding codes past this level are left alone (and then fail the weak step).
constexpr int32_t kMaxBiDiLevel = 62;

// One class for each UTF-16 unit, surrogate halves included. Units outside the ranges below keep
// class 0, the ON column of the state tables. No range yields ES or ET, so those columns of kWeak
// matter just for runs whose class was set by other means.
struct TCharTable {
  std::array<uint8_t, 65536> Classes{};
  TCharTable() {
    auto set = [this](char16_t lo, char16_t hi, uint8_t c) {
      // The counter is wider than char16_t, so a range could end at 0xFFFF without the loop
      // wrapping round.
      for (uint32_t u = lo; u <= hi; ++u) Classes[u] = c;
    };
    set(0x0020, 0x0020, kBiDiWS);
    set(0x002C, 0x002C, kBiDiCS);
    set(0x002E, 0x002F, kBiDiCS);
    set(0x0030, 0x0039, kBiDiEN);
    set(0x0041, 0x005A, kBiDiL);
    set(0x0061, 0x007A, kBiDiL);
    set(0x00C0, 0x00F6, kBiDiL);
    set(0x00F9, 0x02A8, kBiDiL);
    set(0x0300, 0x037F, kBiDiNSM);
    set(0x0401, 0x044F, kBiDiL);
    set(0x0451, 0x045C, kBiDiL);
    set(0x0591, 0x05F4, kBiDiR);
    set(0x0621, 0x064A, kBiDiAL);
    set(0x064B, 0x0652, kBiDiNSM);
    set(0x0660, 0x0669, kBiDiAN);
    set(0x066E, 0x06D3, kBiDiAL);
    set(0x06F0, 0x06F9, kBiDiAN);
    set(0x202A, 0x202A, kBiDiLRE);
    set(0x202B, 0x202B, kBiDiRLE);
    set(0x202C, 0x202C, kBiDiPDF);
    set(0x202D, 0x202D, kBiDiLRO);
    set(0x202E, 0x202E, kBiDiRLO);
    set(0x202F, 0x202F, kBiDiCS);
  }
};

// Built on the first call and shared afterwards; the language makes the initialisation of a local
// static thread-safe.
const TCharTable& CharTable() {
  static const TCharTable table;
  return table;
}

// Action cells of the state machines: the next state, the class the deferred run is resolved to
// (kNone: left open), the class of the current run (kNone: unchanged), and whether the current
// run extends the deferred run.
constexpr int8_t kNone = -1;
// Occurs as a Deferred action of kNeutral, where the text on the two sides of the neutrals
// disagrees; DeferredNeutral turns it into L or R.
constexpr int8_t kRunE = -2;  // the embedding direction of the previous run's level

// Example from kWeak, starting in state 1 with the runs EN CS EN: the first EN leads to state 10,
// CS to state 15 with Extend set, and the second EN finds Deferred = EN there, so the separator
// becomes part of the number. Had L followed instead, the separator would have become ON.
struct TCell {
  uint8_t Next;
  int8_t Deferred;
  int8_t Current;
  bool Extend;
};

// Weak types: states 0-19, classes ON L R AN EN AL NSM CS ES ET.
constexpr TCell kWeak[20][10] = {
    {{3, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {8, kNone, kNone, false}, {8, kNone, kBiDiAN, false}, {0, kNone, kBiDiR, false}, {0, kNone, kBiDiR, false}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}},  // 0
    {{4, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {9, kNone, kNone, false}, {10, kNone, kBiDiEN, false}, {0, kNone, kBiDiR, false}, {1, kNone, kBiDiR, false}, {4, kNone, kBiDiON, false}, {4, kNone, kBiDiON, false}, {6, kNone, kNone, true}},  // 1
    {{5, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {11, kNone, kNone, false}, {12, kNone, kBiDiL, false}, {0, kNone, kBiDiR, false}, {2, kNone, kBiDiL, false}, {5, kNone, kBiDiON, false}, {5, kNone, kBiDiON, false}, {7, kNone, kNone, true}},  // 2
    {{3, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {8, kNone, kNone, false}, {8, kNone, kBiDiAN, false}, {0, kNone, kBiDiR, false}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}},  // 3
    {{4, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {9, kNone, kNone, false}, {10, kNone, kBiDiEN, false}, {0, kNone, kBiDiR, false}, {4, kNone, kBiDiON, false}, {4, kNone, kBiDiON, false}, {4, kNone, kBiDiON, false}, {6, kNone, kNone, true}},  // 4
    {{5, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {11, kNone, kNone, false}, {12, kNone, kBiDiL, false}, {0, kNone, kBiDiR, false}, {5, kNone, kBiDiON, false}, {5, kNone, kBiDiON, false}, {5, kNone, kBiDiON, false}, {7, kNone, kNone, true}},  // 5
    {{4, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {9, kBiDiON, kNone, false}, {10, kBiDiEN, kBiDiEN, false}, {0, kBiDiON, kBiDiR, false}, {6, kNone, kNone, true}, {4, kBiDiON, kBiDiON, false}, {4, kBiDiON, kBiDiON, false}, {6, kNone, kNone, true}},  // 6
    {{5, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {11, kBiDiON, kNone, false}, {12, kBiDiL, kBiDiL, false}, {0, kBiDiON, kBiDiR, false}, {7, kNone, kNone, true}, {5, kBiDiON, kBiDiON, false}, {5, kBiDiON, kBiDiON, false}, {7, kNone, kNone, true}},  // 7
    {{3, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {8, kNone, kNone, false}, {8, kNone, kBiDiAN, false}, {0, kNone, kBiDiR, false}, {8, kNone, kBiDiAN, false}, {13, kNone, kNone, true}, {3, kNone, kBiDiON, false}, {3, kNone, kBiDiON, false}},  // 8
    {{4, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {9, kNone, kNone, false}, {10, kNone, kBiDiEN, false}, {0, kNone, kBiDiR, false}, {9, kNone, kBiDiAN, false}, {14, kNone, kNone, true}, {4, kNone, kBiDiON, false}, {6, kNone, kNone, true}},  // 9
    {{4, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {9, kNone, kNone, false}, {10, kNone, kBiDiEN, false}, {0, kNone, kBiDiR, false}, {10, kNone, kBiDiEN, false}, {15, kNone, kNone, true}, {15, kNone, kNone, true}, {18, kNone, kBiDiEN, false}},  // 10
    {{5, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {11, kNone, kNone, false}, {12, kNone, kBiDiL, false}, {0, kNone, kBiDiR, false}, {11, kNone, kBiDiAN, false}, {16, kNone, kNone, true}, {5, kNone, kBiDiON, false}, {7, kNone, kNone, true}},  // 11
    {{5, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {11, kNone, kNone, false}, {12, kNone, kBiDiL, false}, {0, kNone, kBiDiR, false}, {12, kNone, kBiDiL, false}, {17, kNone, kNone, true}, {17, kNone, kNone, true}, {19, kNone, kBiDiL, false}},  // 12
    {{3, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {8, kBiDiAN, kNone, false}, {8, kBiDiAN, kBiDiAN, false}, {0, kBiDiON, kBiDiR, false}, {3, kBiDiON, kBiDiON, false}, {3, kBiDiON, kBiDiON, false}, {3, kBiDiON, kBiDiON, false}, {3, kBiDiON, kBiDiON, false}},  // 13
    {{4, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {9, kBiDiAN, kNone, false}, {10, kBiDiON, kBiDiEN, false}, {0, kBiDiON, kBiDiR, false}, {4, kBiDiON, kBiDiON, false}, {4, kBiDiON, kBiDiON, false}, {4, kBiDiON, kBiDiON, false}, {6, kBiDiON, kNone, true}},  // 14
    {{4, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {9, kBiDiON, kNone, false}, {10, kBiDiEN, kBiDiEN, false}, {0, kBiDiON, kBiDiR, false}, {4, kBiDiON, kBiDiON, false}, {4, kBiDiON, kBiDiON, false}, {4, kBiDiON, kBiDiON, false}, {6, kBiDiON, kNone, true}},  // 15
    {{5, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {11, kBiDiAN, kNone, false}, {12, kBiDiON, kBiDiL, false}, {0, kBiDiON, kBiDiR, false}, {5, kBiDiON, kBiDiON, false}, {5, kBiDiON, kBiDiON, false}, {5, kBiDiON, kBiDiON, false}, {7, kBiDiON, kNone, true}},  // 16
    {{5, kBiDiON, kNone, false}, {2, kBiDiON, kNone, false}, {1, kBiDiON, kNone, false}, {11, kBiDiON, kNone, false}, {12, kBiDiL, kBiDiL, false}, {0, kBiDiON, kBiDiR, false}, {5, kBiDiON, kBiDiON, false}, {5, kBiDiON, kBiDiON, false}, {5, kBiDiON, kBiDiON, false}, {7, kBiDiON, kNone, true}},  // 17
    {{4, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {9, kNone, kNone, false}, {10, kNone, kBiDiEN, false}, {0, kNone, kBiDiR, false}, {18, kNone, kBiDiEN, false}, {4, kNone, kBiDiON, false}, {4, kNone, kBiDiON, false}, {18, kNone, kBiDiEN, false}},  // 18
    {{5, kNone, kNone, false}, {2, kNone, kNone, false}, {1, kNone, kNone, false}, {11, kNone, kNone, false}, {12, kNone, kBiDiL, false}, {0, kNone, kBiDiR, false}, {19, kNone, kBiDiL, false}, {5, kNone, kBiDiON, false}, {5, kNone, kBiDiON, false}, {19, kNone, kBiDiL, false}},  // 19
};

// Neutral types: states 0-5, classes ON L R AN EN.
constexpr TCell kNeutral[6][5] = {
    {{2, kNone, kNone, true}, {1, kNone, kNone, false}, {0, kNone, kNone, false}, {0, kNone, kNone, false}, {0, kNone, kNone, false}},  // 0
    {{3, kNone, kNone, true}, {1, kNone, kNone, false}, {0, kNone, kNone, false}, {4, kNone, kNone, false}, {1, kNone, kBiDiL, false}},  // 1
    {{2, kNone, kNone, true}, {1, kRunE, kNone, false}, {0, kBiDiR, kNone, false}, {0, kBiDiR, kNone, false}, {0, kBiDiR, kNone, false}},  // 2
    {{3, kNone, kNone, true}, {1, kBiDiL, kNone, false}, {0, kRunE, kNone, false}, {4, kRunE, kNone, false}, {1, kBiDiL, kBiDiL, false}},  // 3
    {{5, kNone, kNone, true}, {1, kNone, kNone, false}, {0, kNone, kNone, false}, {4, kNone, kNone, false}, {1, kNone, kBiDiL, false}},  // 4
    {{5, kNone, kNone, true}, {1, kRunE, kNone, false}, {0, kBiDiR, kNone, false}, {4, kBiDiR, kNone, false}, {1, kRunE, kNone, false}},  // 5
};

// The runs of one resolution call, seen 0-based.
struct TRunSpan {
  // Points into the caller's vector and owns nothing: writes through operator[] change the
  // caller's runs, and the vector must not be resized while a span is in use.
  TBiDiRun* Runs;
  int32_t Count;
  TBiDiRun& operator[](int32_t i) const { return Runs[i]; }
};

// Rewrites the runs directly before end: length 2 and end 5 change runs 3 and 4. The stretch is
// contiguous, so boundary neutrals inside it must have been counted in length, and they take the
// class too.
void SetDeferred(const TRunSpan& runs, int32_t length, int32_t end, uint8_t c) {
  for (int32_t i = std::max(0, end - length); i < end; ++i) runs[i].BiDiType = c;
}

// X1-X9 over runs[pos ..], at the level and override; returns the runs consumed. Nested calls end
// at the PDF that closes their embedding; the outermost one runs to the end.
int32_t ResolveExplicit(const TRunSpan& runs, int32_t pos, int32_t level, int8_t override,
                        int32_t depth) {
  int32_t i = pos;
  while (i < runs.Count) {
    TBiDiRun& run = runs[i];
    const uint8_t c = run.BiDiType;
    if (c == kBiDiRLE || c == kBiDiRLO || c == kBiDiLRE || c == kBiDiLRO) {
      const bool rtl = c == kBiDiRLE || c == kBiDiRLO;
      // The new level is the next one of the wanted parity: from level 1, RLE gives 3 and LRE
      // gives 2. As it is strictly higher than the old one and capped by kMaxBiDiLevel, the
      // recursion depth is bounded too.
      const int32_t newLevel = rtl ? LeastGreaterOdd(level) : LeastGreaterEven(level);
      if (newLevel > kMaxBiDiLevel) {
        ++i;  // skipped unchanged
        continue;
      }
      run.Level = static_cast<uint16_t>(newLevel);
      run.BiDiType = kBiDiBN;
      // A plain embedding starts without an override, so an outer RLO or LRO does not reach into
      // it.
      int8_t nested = kNone;
      if (c == kBiDiRLO) nested = kBiDiR;
      if (c == kBiDiLRO) nested = kBiDiL;
      // One for the code itself plus what the nested call consumed, which includes the PDF that
      // closed it.
      i += 1 + ResolveExplicit(runs, i + 1, newLevel, nested, depth + 1);
      continue;
    }
    if (c == kBiDiPDF) {
      run.BiDiType = kBiDiBN;
      // The closing PDF still gets the inner level. At depth 0 there is nothing to close, so it
      // merely becomes a boundary neutral and the scan goes on.
      run.Level = static_cast<uint16_t>(level);
      ++i;
      if (depth > 0) break;
      continue;
    }
    run.Level = static_cast<uint16_t>(level);
    // InitialType stays as it was, which lets RunOverride see later that the class was changed.
    if (override != kNone && c != kBiDiBN) run.BiDiType = static_cast<uint8_t>(override);
    ++i;
  }
  return i - pos;
}

// Resolves the weak classes in one walk through kWeak. Runs whose class depends on what follows
// are counted in deferred and rewritten as soon as a later run settles them. Afterwards the
// classes are ON, L, R, AN, EN or BN, which is what ResolveNeutral accepts.
void ResolveWeak(const TRunSpan& runs, int32_t paragraphLevel) {
  // State 1 is the state after R and state 2 the one after L, so the start of the text acts like a
  // preceding run of the paragraph's direction.
  int32_t state = IsOddLevel(paragraphLevel) ? 1 : 2;
  int32_t deferred = 0;
  // The level of the text the state machine is in: a boundary neutral where it changes stands for
  // the start of the new level (on the way in) or the end of the old one (on the way out).
  int32_t level = paragraphLevel;
  for (int32_t i = 0; i < runs.Count; ++i) {
    TBiDiRun& run = runs[i];
    if (run.BiDiType == kBiDiBN) {
      // Of several neighbouring boundary neutrals, the last one before an ordinary run takes this
      // role. Going from level 1 into level 3 it becomes R at level 3; coming back from 3 to 1 it
      // is again R at level 3, since the higher level counts both times.
      if (i + 1 < runs.Count && runs[i + 1].Level != level && runs[i + 1].BiDiType != kBiDiBN) {
        const int32_t next = runs[i + 1].Level;
        const int32_t higher = std::max(level, next);
        run.Level = static_cast<uint16_t>(higher);
        run.BiDiType = EmbeddingDirection(higher);
        level = next;
      } else {
        // A boundary neutral inside a deferred run goes with it; elsewhere it is left alone.
        if (deferred > 0) ++deferred;
        continue;
      }
    }
    uint8_t c = run.BiDiType;
    // The table has no columns for these classes, so they enter it as ON.
    if (c == kBiDiS || c == kBiDiWS || c == kBiDiB) c = run.BiDiType = kBiDiON;
    // The class is used as the column index, so anything past ET would read beyond the row.
    if (c > kBiDiET) SLM_FAIL(" Invalid charecter state ");
    const TCell& cell = kWeak[state][c];
    // Settling comes before counting: in state 14 an ET first turns the waiting separator into ON
    // and then starts a new deferred stretch of its own.
    if (cell.Deferred != kNone) {
      SetDeferred(runs, deferred, i, static_cast<uint8_t>(cell.Deferred));
      deferred = 0;
    }
    if (cell.Current != kNone) run.BiDiType = static_cast<uint8_t>(cell.Current);
    if (cell.Extend) ++deferred;
    state = cell.Next;
  }
  // The end of the text stands for a run of the embedding's direction: what is still deferred
  // (ET, ES, CS, NSM and the boundary neutrals among them) is settled by it.
  const TCell& last = kWeak[state][EmbeddingDirection(level)];
  if (deferred > 0 && last.Deferred != kNone)
    SetDeferred(runs, deferred, runs.Count, static_cast<uint8_t>(last.Deferred));
  // Boundary neutrals do not end the trailing separators.
  for (int32_t i = runs.Count - 1; i > 0; --i) {
    if (runs[i].BiDiType == kBiDiBN) continue;
    if (runs[i].BiDiType != kBiDiCS) break;
    runs[i].BiDiType = kBiDiON;
  }
}

// Callers have already ruled out kNone, and the Deferred entries of kNeutral are otherwise L, R or
// kRunE; the failure guards against a wrong edit of the table.
uint8_t DeferredNeutral(int8_t action, int32_t level) {
  switch (action) {
    case kRunE: return EmbeddingDirection(level);
    case kBiDiL:
    case kBiDiR: return static_cast<uint8_t>(action);
    default: SLM_FAIL("GetDeferredNeutrals returns an Incorect Value");
  }
}

// The Current entries of kNeutral are kNone, filtered by the caller, or L, which turns a number
// after left-to-right text into L.
uint8_t ResolvedNeutral(int8_t action) {
  if (action == kBiDiL || action == kBiDiR) return static_cast<uint8_t>(action);
  if (action == kRunE) SLM_FAIL("GetResolvedNeutrals returns an Incorrect Value ");
  SLM_FAIL("GetResolvedNeutrals(Action) is an Incorrect Parameter ");
}

// Gives neutrals the direction of their surroundings: ON between two L runs becomes L. Between L
// and R the sides disagree, so it takes the direction of its own level, L at level 2. Numbers
// after R count as right-to-left text: in R ON EN the neutral becomes R while EN stays.
void ResolveNeutral(const TRunSpan& runs, int32_t paragraphLevel) {
  int32_t state = IsOddLevel(paragraphLevel) ? 0 : 1;
  int32_t deferred = 0;
  int32_t level = paragraphLevel;
  for (int32_t i = 0; i < runs.Count; ++i) {
    TBiDiRun& run = runs[i];
    const uint8_t c = run.BiDiType;
    if (c == kBiDiBN) {
      // Counted although it has no say in the outcome: with ON BN L, SetDeferred has to reach back
      // two runs from L to find the ON.
      if (deferred > 0) ++deferred;
      continue;
    }
    // kNeutral has five columns, ON to EN, so a class that ResolveWeak should have removed must
    // not be used as an index.
    if (c > kBiDiEN) SLM_FAIL("Value of Runs[APos + i].BiDiType is Incorect " + std::to_string(i));
    const TCell& cell = kNeutral[state][c];
    if (cell.Deferred != kNone) {
      SetDeferred(runs, deferred, i, DeferredNeutral(cell.Deferred, level));
      deferred = 0;
    }
    if (cell.Current != kNone) run.BiDiType = ResolvedNeutral(cell.Current);
    if (cell.Extend) ++deferred;
    state = cell.Next;
    // Taken over last, so that kRunE in the next step sees the level of the run before it and not
    // that of the run that settles the neutrals.
    level = run.Level;
  }
  // The end of the text acts as one more run in the direction of the last level and settles
  // neutrals that are still waiting.
  const TCell& last = kNeutral[state][EmbeddingDirection(level)];
  if (last.Deferred != kNone) SetDeferred(runs, deferred, runs.Count, DeferredNeutral(last.Deferred, level));
}

// Makes the parity of the level agree with the class: L at level 1 goes to 2 and R at level 2 to
// 3. Numbers always end on an even level above the current one, 1 to 2 and 2 to 4, because their
// digits read left to right. Other classes keep their level.
void ResolveImplicit(const TRunSpan& runs) {
  for (int32_t i = 0; i < runs.Count; ++i) {
    TBiDiRun& run = runs[i];
    const bool odd = IsOddLevel(run.Level);
    switch (run.BiDiType) {
      case kBiDiL:
        if (odd) ++run.Level;
        break;
      case kBiDiR:
        if (!odd) ++run.Level;
        break;
      case kBiDiAN:
      case kBiDiEN: run.Level = static_cast<uint16_t>(run.Level + (odd ? 1 : 2)); break;
      default: break;
    }
  }
}

bool ValidRange(size_t size, int32_t first, int32_t count) {
  // The sum is formed in 64 bits, as first + count could overflow 32.
  return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= static_cast<int64_t>(size);
}

}  // namespace

// Bits 0 to 15 hold the level, 16 to 23 the current class and 24 to 31 the initial class:
// 0x02020003 is level 3 with both classes 2. BiDiRunValue is the inverse, so the two must change
// together.
TBiDiRun BiDiRunFromValue(uint32_t value) {
  TBiDiRun run;
  run.Level = static_cast<uint16_t>(value & 0xFFFF);
  run.BiDiType = static_cast<uint8_t>((value >> 16) & 0xFF);
  run.InitialType = static_cast<uint8_t>(value >> 24);
  return run;
}

uint32_t BiDiRunValue(const TBiDiRun& run) {
  // The classes are widened to unsigned first, since a byte promoted to int and shifted by 24
  // could run into the sign bit.
  return run.Level | (static_cast<uint32_t>(run.BiDiType) << 16) |
         (static_cast<uint32_t>(run.InitialType) << 24);
}

uint8_t BiDiCharClass(char16_t unit) { return CharTable().Classes[unit]; }

// Calls back once per run with its 1-based start, its length and its packed value, and returns the
// number of units covered, not of runs. For "ab 12" from position 1 the runs are L (1, 2), WS (3,
// 1) and EN (4, 2), and the result is 5.
int32_t SplitBiDiRuns(const std::u16string& text, int32_t first, int32_t count,
                      TBiDiRunCallback callback, void* data) {
  if (callback == nullptr) return 0;
  const int64_t size = static_cast<int64_t>(text.size());
  const int64_t lo = std::max<int64_t>(first, 1);
  // The end is computed from the unclamped first: first = -1 with count = 4 covers positions 1 and
  // 2.
  const int64_t hi = std::min<int64_t>(static_cast<int64_t>(first) + count - 1, size);
  if (hi < lo) return 0;
  const TCharTable& table = CharTable();
  int64_t start = lo;
  uint8_t runClass = table.Classes[text[lo - 1]];
  // A mark normally joins the run before it; at the start there is none, so it counts as L.
  if (runClass == kBiDiNSM) runClass = kBiDiL;
  for (int64_t i = lo + 1; i <= hi; ++i) {
    const uint8_t c = table.Classes[text[i - 1]];
    // Each embedding code opens or closes one level: two of them never share a run.
    if ((c == runClass && c < kBiDiRLO) || c == kBiDiNSM) continue;
    // The factor puts the class into both class bytes and leaves level 0: class 2 becomes
    // 0x02020000, so current and initial class start out equal.
    callback(data, static_cast<int32_t>(start), static_cast<int32_t>(i - start), runClass * 0x1010000u);
    start = i;
    runClass = c;
  }
  callback(data, static_cast<int32_t>(start), static_cast<int32_t>(hi + 1 - start), runClass * 0x1010000u);
  return static_cast<int32_t>(hi - lo + 1);
}

// Resolves count runs from the 0-based first in place and returns count. An invalid range or
// direction gives 0 with the runs untouched, and an empty range gives 0 as well.
int32_t ResolveBiDiLevels(std::vector<TBiDiRun>& runs, int32_t first, int32_t direction,
                          int32_t count) {
  if (!ValidRange(runs.size(), first, count) || direction < kBiDiAuto ||
      direction > kBiDiForceRightToLeft)
    return 0;
  const TRunSpan span{runs.data() + first, count};
  try {
    int32_t level = 0;
    int8_t override = kNone;
    switch (direction) {
      case kBiDiAuto: level = FirstStrongIsRtl(runs, first, count) ? 1 : 0; break;
      // Even like level 0, so the directions come out the same. ReorderBiDiRuns reverses the whole
      // range once more at 2 and once more at 1, which cancels out.
      case kBiDiLeftToRight: level = 2; break;
      case kBiDiRightToLeft: level = 1; break;
      case kBiDiForceLeftToRight:
        level = 2;
        // Applies to runs outside nested embeddings; ResolveExplicit gives each of those an
        // override of its own or none.
        override = kBiDiL;
        break;
      default:
        level = 1;
        override = kBiDiR;
        break;
    }
    // The order is fixed: the weak pass rejects embedding codes that are still present, the
    // neutral pass rejects classes beyond EN, and the implicit pass needs neutrals already turned
    // into L or R.
    ResolveExplicit(span, 0, level, override, 0);
    ResolveWeak(span, level);
    ResolveNeutral(span, level);
    ResolveImplicit(span);
  } catch (...) {
    // The passes write in place, so after a failure the runs may be left partly resolved.
    return 0;
  }
  return count;
}

// Fills order with run indices from left to right on the display. Levels 1, 2, 2, 1 start as 0 1 2
// 3; the round for level 2 gives 0 2 1 3 and the round for level 1 reverses everything to 3 1 2 0.
int32_t ReorderBiDiRuns(const std::vector<TBiDiRun>& runs, int32_t first, int32_t count,
                        std::vector<int32_t>& order) {
  if (!ValidRange(runs.size(), first, count)) {
    order.clear();
    return 0;
  }
  order.resize(static_cast<size_t>(count));
  int32_t highest = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Entries index the whole vector, not the range, so they start at first.
    order[i] = first + i;
    highest = std::max<int32_t>(highest, runs[first + i].Level);
  }
  for (int32_t t = highest; t >= 1; --t) {
    int32_t i = 0;
    while (i < count) {
      // Levels are looked up through order because earlier rounds have moved runs. Those rounds
      // permuted runs within stretches of higher level, so the stretches for t are still
      // contiguous.
      if (runs[order[i]].Level < t) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < count && runs[order[j]].Level >= t) ++j;
      std::reverse(order.begin() + i, order.begin() + j);
      i = j;
    }
  }
  return count;
}

// The first L, R or AL decides; digits, spaces and marks are passed over, and text without a
// strong unit counts as left-to-right. Here first is a 1-based text position, in the overload for
// runs a 0-based index.
bool FirstStrongIsRtl(const std::u16string& text, int32_t first, int32_t count) {
  const int64_t lo = std::max<int64_t>(first, 1);
  const int64_t hi = std::min<int64_t>(static_cast<int64_t>(first) + count - 1, static_cast<int64_t>(text.size()));
  const TCharTable& table = CharTable();
  for (int64_t i = lo; i <= hi; ++i) {
    const uint8_t c = table.Classes[text[i - 1]];
    if (c == kBiDiL) return false;
    if (c == kBiDiR || c == kBiDiAL) return true;
  }
  return false;
}

// Looks at the current class, so ResolveBiDiLevels has to call it before its passes rewrite the
// classes.
bool FirstStrongIsRtl(const std::vector<TBiDiRun>& runs, int32_t first, int32_t count) {
  const int64_t lo = std::max<int64_t>(first, 0);
  const int64_t hi = std::min<int64_t>(static_cast<int64_t>(first) + count, static_cast<int64_t>(runs.size()));
  for (int64_t i = lo; i < hi; ++i) {
    const uint8_t c = runs[i].BiDiType;
    if (c == kBiDiL) return false;
    if (c == kBiDiR || c == kBiDiAL) return true;
  }
  return false;
}

// Compares the class a run was created with to its present one: 3 when right-to-left text became
// L, 4 when anything else, numbers and neutrals included, became R, otherwise 0.
int32_t RunOverride(const TBiDiRun& run) {
  const bool createdRtl = run.InitialType == kBiDiR || run.InitialType == kBiDiAL;
  if (createdRtl && run.BiDiType == kBiDiL) return 3;
  if (!createdRtl && run.BiDiType == kBiDiR) return 4;
  return 0;
}

bool IsOddLevel(int32_t level) { return (level & 1) != 0; }
// Strictly above the argument: 0 gives 1, and both 1 and 2 give 3.
int32_t LeastGreaterOdd(int32_t level) { return (level + 1) | 1; }
// Also strictly above: 0 and 1 give 2, while 2 gives 4.
int32_t LeastGreaterEven(int32_t level) { return (level + 2) & ~1; }
uint8_t EmbeddingDirection(int32_t level) { return IsOddLevel(level) ? kBiDiR : kBiDiL; }

// Clips the range to the vector instead of rejecting it, and leaves InitialType alone so that
// RunOverride can still compare.
void SetRunClass(std::vector<TBiDiRun>& runs, int32_t first, int32_t count, uint8_t biDiClass) {
  const int64_t lo = std::max<int64_t>(first, 0);
  const int64_t hi = std::min<int64_t>(static_cast<int64_t>(first) + count, static_cast<int64_t>(runs.size()));
  for (int64_t i = lo; i < hi; ++i) runs[i].BiDiType = biDiClass;
}

}  // namespace slm
