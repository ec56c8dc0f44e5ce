// Case-insensitive comparison by Unicode simple case folding, supplementary planes included.
// Wide positions are 1-based; ranges are clipped to the string.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

// The simple case folding of one code point (itself when it has none; -1 stays -1).
int32_t FoldCodePoint(int32_t codePoint);

std::u16string FoldCaseW(const std::u16string& s, int start, int count);
bool SameTextW(const std::u16string& s1, const std::u16string& s2);
// Negative, 0 or positive: the difference of the first differing folded code points, else of the lengths.
int CompareTextRangeW(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                      int count2);

// One page of 256 code points of the folding table. Only pages holding a folding exist; the
// pages form one chain through Prev, freed together when the process ends.
class TCharPage : public TRefObject {
 public:
  TCharPage(int32_t pageNumber, TCharPage* prev);

  int32_t PageNumber() const { return mPageNumber; }
  int32_t PlaneBase() const { return mPlaneBase; }
  TCharPage* Prev() const { return mPrev; }
  // The folding of the code point PageNumber * 256 + index (index 0..255).
  int32_t Fold(int index) const { return mEntries[index] + mPlaneBase; }
  void SetEntry(int index, uint16_t lowBits) { mEntries[index] = lowBits; }

 protected:
  ~TCharPage() override = default;

 private:
  int32_t mPageNumber;
  int32_t mPlaneBase;
  uint16_t mEntries[256];
  TCharPage* mPrev;
};

// The page of a code point's folding table, or null when the whole page folds to itself.
const TCharPage* CaseFoldingPage(int32_t codePoint);

}  // namespace slm
