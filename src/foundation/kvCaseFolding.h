// Case-insensitive comparison by Unicode simple case folding, supplementary planes included.
// Wide positions are 1-based; ranges are clipped to the string.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// The simple case folding of one code point (itself when it has none; -1 stays -1).
int32_t FoldCodePoint(int32_t codePoint);

std::u16string FoldCaseW(const std::u16string& s, int start, int count);
bool SameTextW(const std::u16string& s1, const std::u16string& s2);
// Negative, 0 or positive: the difference of the first differing folded code points, else of the lengths.
int CompareTextRangeW(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                      int count2);

}  // namespace slm
