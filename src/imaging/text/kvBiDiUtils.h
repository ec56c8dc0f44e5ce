// Right-to-left text mixed with left-to-right text: a compact bidirectional algorithm that works
// on runs of characters of one class. The caller cuts its text into runs (SplitBiDiRuns),
// resolves their embedding levels (ResolveBiDiLevels) and asks for their visual order
// (ReorderBiDiRuns). A small built-in character table is used; paragraph separators, line
// breaking, mirroring and trailing whitespace are the caller's business.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

// Bidirectional classes.
constexpr uint8_t kBiDiON = 0;
constexpr uint8_t kBiDiL = 1;
constexpr uint8_t kBiDiR = 2;
constexpr uint8_t kBiDiAN = 3;
constexpr uint8_t kBiDiEN = 4;
constexpr uint8_t kBiDiAL = 5;
constexpr uint8_t kBiDiNSM = 6;
constexpr uint8_t kBiDiCS = 7;
constexpr uint8_t kBiDiES = 8;
constexpr uint8_t kBiDiET = 9;
constexpr uint8_t kBiDiBN = 10;
constexpr uint8_t kBiDiS = 11;
constexpr uint8_t kBiDiWS = 12;
constexpr uint8_t kBiDiB = 13;
constexpr uint8_t kBiDiRLO = 14;
constexpr uint8_t kBiDiRLE = 15;
constexpr uint8_t kBiDiLRO = 16;
constexpr uint8_t kBiDiLRE = 17;
constexpr uint8_t kBiDiPDF = 18;

// Paragraph directions of ResolveBiDiLevels.
constexpr int32_t kBiDiAuto = 0;
constexpr int32_t kBiDiLeftToRight = 1;
constexpr int32_t kBiDiRightToLeft = 2;
constexpr int32_t kBiDiForceLeftToRight = 3;
constexpr int32_t kBiDiForceRightToLeft = 4;

// A run: 32 bits, level in the low half, current class in byte 2, class at creation in byte 3.
struct TBiDiRun {
  uint16_t Level = 0;
  uint8_t BiDiType = kBiDiON;
  uint8_t InitialType = kBiDiON;
  friend bool operator==(const TBiDiRun&, const TBiDiRun&) = default;
};
static_assert(sizeof(TBiDiRun) == 4);

// The run of the record value a split reports (and back).
TBiDiRun BiDiRunFromValue(uint32_t value);
uint32_t BiDiRunValue(const TBiDiRun& run);

// The class of a UTF-16 code unit in the built-in table (ON for units it does not list).
uint8_t BiDiCharClass(char16_t unit);

// Receives one run: 1-based start, length, and the run record (class * 0x1010000, level 0).
using TBiDiRunCallback = void (*)(void* data, int32_t start, int32_t length, uint32_t run);

// Reports each maximal run of one class of text[first .. first + count - 1] (1-based, clipped to
// the text). An NSM never starts a run: it joins the run before it; a leading NSM makes a run of
// class L. Each embedding code (LRE, RLE, LRO, RLO, PDF) is a run of its own. Returns the number of characters processed; 0 without a callback.
int32_t SplitBiDiRuns(const std::u16string& text, int32_t first, int32_t count,
                      TBiDiRunCallback callback, void* data);

// Resolves the levels of runs[first .. first + count - 1] (0-based) for a paragraph direction
// (kBiDiAuto .. kBiDiForceRightToLeft). Returns count, or 0 when a step failed (the runs are left
// as far as they were processed) or the range or direction is invalid.
int32_t ResolveBiDiLevels(std::vector<TBiDiRun>& runs, int32_t first, int32_t direction,
                          int32_t count);

// order[0 .. count-1] receives the indexes of runs[first .. first + count - 1] in visual order,
// left to right. Returns count (0 for an invalid range).
int32_t ReorderBiDiRuns(const std::vector<TBiDiRun>& runs, int32_t first, int32_t count,
                        std::vector<int32_t>& order);

// True when the first character (run) of class L, R or AL is R or AL.
bool FirstStrongIsRtl(const std::u16string& text, int32_t first, int32_t count);
bool FirstStrongIsRtl(const std::vector<TBiDiRun>& runs, int32_t first, int32_t count);

// The direction a resolved run must be drawn in: 3 forced left-to-right (created R or AL,
// resolved L), 4 forced right-to-left (created otherwise, resolved R), 0 otherwise.
int32_t RunOverride(const TBiDiRun& run);

bool IsOddLevel(int32_t level);
int32_t LeastGreaterOdd(int32_t level);
int32_t LeastGreaterEven(int32_t level);
// R on an odd level, else L.
uint8_t EmbeddingDirection(int32_t level);
// Sets the current class of runs[first .. first + count - 1] (clipped to the runs).
void SetRunClass(std::vector<TBiDiRun>& runs, int32_t first, int32_t count, uint8_t biDiClass);

}  // namespace slm
