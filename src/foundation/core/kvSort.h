// TSorter: quicksort and bisection over any indexed collection through four virtual operations.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"

namespace slm {

class TSorter : public TRefObject {
 public:
  virtual int32_t Count() = 0;
  // Negative, 0 or positive.
  virtual int Compare(int32_t i, int32_t j) = 0;
  // Compares an outside item (what it is depends on the collection) with element i.
  virtual int CompareItem(const void* item, int32_t i) = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;
  // Quicksort, not stable. Ranges are clamped to 0..Count-1.
  virtual void Sort();
  virtual void SortRange(int32_t l, int32_t r);
  // Bisection; when not found, index is where the item would be inserted to keep the order.
  // Among equal elements the one found is whichever the halving reaches first.
  virtual bool Find(const void* item, int32_t& index);
  virtual bool FindRange(const void* item, int32_t l, int32_t r, int32_t& index);
};

// A sorter that answers 0 (less), 1 (equal) or 2 (greater) and exchanges positions.
class TPointerRangeSorter {
 public:
  virtual ~TPointerRangeSorter() = default;
  virtual int Compare3(int32_t i, int32_t j) = 0;
  virtual void Exchange(int32_t i, int32_t j) = 0;
};
// The quicksort of TSorter over such an object; nothing happens unless l < r. The range is the
// caller's to keep inside the collection.
void SortPointerRange(TPointerRangeSorter& sorter, int32_t l, int32_t r);

}  // namespace slm
