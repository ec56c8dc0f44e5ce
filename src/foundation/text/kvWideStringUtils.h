// Comparison of texts that treats letter case and the composition of accented letters as equal
// (upper forms, canonical decomposition, marks in canonical order), and the keys made the same way.
// Positions are 1-based; ranges are clipped to the string.
#pragma once
#include <string>

namespace slm {

// Results of CompareNormalizedRange.
constexpr int crLess = 0;
constexpr int crEqual = 1;
constexpr int crGreater = 2;

int CompareNormalizedRange(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                           int count2);
bool SameTextNormalized(const std::u16string& s1, const std::u16string& s2);

// Every character replaced by its decomposition: its final base followed by all its marks in
// canonical order; marks and characters without decomposition stay as they are.
std::u16string DecomposeText(const std::u16string& s, int start, int count);
// DecomposeText, then upper forms.
std::u16string NormalizeTextUpper(const std::u16string& s, int start, int count);
// DecomposeText, then lower forms: the comparison key of a text. A negative count means to the end.
std::u16string NormalizeTextForCompare(const std::u16string& s, int start, int count);

// 1-based position of the first c at or after start (below 1 counts as 1); 0 when absent.
int PosCharFrom(const std::u16string& s, char16_t c, int start);

}  // namespace slm
