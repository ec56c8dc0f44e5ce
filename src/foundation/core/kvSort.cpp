#include "foundation/core/kvSort.h"

namespace slm {

namespace {

// Quicksort with the pivot followed through the exchanges. `less` and `greater` compare an element
// with the pivot. The scans stop at the range ends: with a consistent comparison they never get
// there, and an inconsistent one then still stays inside the range and terminates.
// The smaller part is sorted recursively and the larger one by the loop, which keeps the stack
// at log2(n) frames; the parts are disjoint, so the result does not depend on their order.
template <class Less, class Greater, class Swap>
void QuickSortRange(int32_t l, int32_t r, const Less& less, const Greater& greater, const Swap& swap) {
  while (l < r) {
    int32_t i = l;
    int32_t j = r;
    int32_t p = static_cast<int32_t>((static_cast<uint32_t>(l) + static_cast<uint32_t>(r)) >> 1);
    do {
      while (i < r && less(i, p)) ++i;
      while (j > l && greater(j, p)) --j;
      if (i <= j) {
        if (p == i) p = j;
        else if (p == j) p = i;
        swap(i, j);
        ++i;
        --j;
      }
    } while (i <= j);
    // Left part l..j, right part i..r.
    if (j - l < r - i) {
      if (l < j) QuickSortRange(l, j, less, greater, swap);
      l = i;
    } else {
      if (i < r) QuickSortRange(i, r, less, greater, swap);
      r = j;
    }
  }
}

}  // namespace

void TSorter::Sort() {
  int32_t count = Count();
  if (count < 2) return;
  SortRange(0, count - 1);
}

void TSorter::SortRange(int32_t l, int32_t r) {
  // Positions outside the collection are never compared or exchanged.
  if (l < 0) l = 0;
  int32_t count = Count();
  if (r > count - 1) r = count - 1;
  if (l >= r) return;
  QuickSortRange(
      l, r, [this](int32_t i, int32_t p) { return Compare(i, p) < 0; },
      [this](int32_t j, int32_t p) { return Compare(j, p) > 0; },
      [this](int32_t i, int32_t j) { Exchange(i, j); });
}

bool TSorter::Find(const void* item, int32_t& index) { return FindRange(item, 0, Count() - 1, index); }

bool TSorter::FindRange(const void* item, int32_t l, int32_t r, int32_t& index) {
  // Clamped like SortRange, so a bad range neither reads outside nor answers an index past Count.
  int32_t count = Count();
  if (l < 0) l = 0;
  if (l > count) l = count;
  if (r > count - 1) r = count - 1;
  for (;;) {
    // Written as comparisons, not as r - l, so extreme bounds cannot overflow.
    if (r < l) {  // empty range
      index = l;
      return false;
    }
    if (r == l) {
      int c = CompareItem(item, l);
      index = c > 0 ? l + 1 : l;
      return c == 0;
    }
    if (r - 1 == l) {
      int c = CompareItem(item, l);
      if (c > 0) {
        c = CompareItem(item, r);
        index = c > 0 ? r + 1 : r;
      } else {
        index = l;
      }
      return c == 0;
    }
    int32_t m = l + (r - l) / 2;
    int c = CompareItem(item, m);
    if (c == 0) {
      index = m;
      return true;
    }
    if (c < 0) r = m - 1;
    else l = m + 1;
  }
}

void SortPointerRange(TPointerRangeSorter& sorter, int32_t l, int32_t r) {
  if (l >= r) return;
  QuickSortRange(
      l, r, [&sorter](int32_t i, int32_t p) { return sorter.Compare3(i, p) == 0; },
      [&sorter](int32_t j, int32_t p) { return sorter.Compare3(j, p) == 2; },
      [&sorter](int32_t i, int32_t j) { sorter.Exchange(i, j); });
}

}  // namespace slm
