#include "imaging/geometry/kvRectUtils.h"

#include <algorithm>
#include <cstddef>

namespace slm {

namespace {

bool IsRectEmpty(const TRect& r) { return !(r.Right > r.Left && r.Bottom > r.Top); }

// False, leaving r undefined, when a and b do not overlap.
bool Intersect(TRect& r, const TRect& a, const TRect& b) {
  r = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
  return !IsRectEmpty(r);
}

// Adds the parts of r that items 0..end-1 do not cover. Pieces are only compared with the items
// that were there before, being disjoint among themselves by construction; they are handled depth
// first in the order above, below, left, right. An explicit stack keeps long lists off the call
// stack.
void AddUncovered(TRectList& list, const TRect& rect, int32_t end) {
  struct TPending {
    TRect R;
    int32_t First;
  };
  std::vector<TPending> pending{{rect, 0}};
  while (!pending.empty()) {
    const TPending p = pending.back();
    pending.pop_back();
    const TRect r = p.R;
    int32_t i = p.First;
    for (; i < end; ++i) {
      const TRect item = list.Items[static_cast<size_t>(i)];
      if (RectInside(r, item)) break;
      TRect c;
      if (!Intersect(c, r, item)) continue;
      const TRect pieces[4] = {
          {r.Left, r.Top, r.Right, c.Top},        // above, full width
          {r.Left, c.Bottom, r.Right, r.Bottom},  // below, full width
          {r.Left, c.Top, c.Left, c.Bottom},      // left, the intersection's rows
          {c.Right, c.Top, r.Right, c.Bottom},    // right, the intersection's rows
      };
      for (int k = 3; k >= 0; --k) {
        if (!IsRectEmpty(pieces[k])) pending.push_back(TPending{pieces[k], i + 1});
      }
      break;
    }
    if (i == end) RectListAdd(list, r);
  }
}

}  // namespace

void ClearRectList(TRectList& list) {
  list.Count = 0;
  list.Items = std::vector<TRect>();
}

int32_t RectListAdd(TRectList& list, const TRect& rect) {
  if (IsRectEmpty(rect)) return -1;
  if (list.Count >= static_cast<int32_t>(list.Items.size())) {
    list.Items.resize(list.Items.empty() ? 4 : list.Items.size() * 2);
  }
  list.Items[static_cast<size_t>(list.Count)] = rect;
  return list.Count++;
}

void RectListAddDisjoint(TRectList& list, const TRect& r) {
  const TRect rect = r;  // r may be an item of the list itself
  if (IsRectEmpty(rect)) return;
  if (list.Count == 1) {
    TRect& item = list.Items[0];
    TRect c;
    if (!Intersect(c, rect, item)) {
      RectListAdd(list, rect);
      return;
    }
    if (c == rect) return;
    if (RectInside(item, rect)) {
      item = rect;
      return;
    }
  }
  AddUncovered(list, rect, list.Count);
}

void UnionRect(TRect& a, const TRect& b) {
  a.Left = std::min(a.Left, b.Left);
  a.Top = std::min(a.Top, b.Top);
  a.Right = std::max(a.Right, b.Right);
  a.Bottom = std::max(a.Bottom, b.Bottom);
}

TRect RectListBounds(const TRectList& list) {
  if (list.Count <= 0) return TRect{};
  TRect r = list.Items[0];
  for (int32_t i = 1; i < list.Count; ++i) UnionRect(r, list.Items[static_cast<size_t>(i)]);
  return r;
}

bool RectInside(const TRect& a, const TRect& b) {
  return a.Left >= b.Left && a.Top >= b.Top && a.Right <= b.Right && a.Bottom <= b.Bottom;
}

bool RectListContains(const TRectList& list, int32_t x, int32_t y) {
  for (int32_t i = 0; i < list.Count; ++i) {
    const TRect& r = list.Items[static_cast<size_t>(i)];
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
  }
  return false;
}

void RectListOffset(TRectList& list, int32_t dx, int32_t dy) {
  for (int32_t i = 0; i < list.Count; ++i) {
    TRect& r = list.Items[static_cast<size_t>(i)];
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
  }
}

TRectListWrapper::TRectListWrapper(const TRectList& list) : mList(list) {}

}  // namespace slm
