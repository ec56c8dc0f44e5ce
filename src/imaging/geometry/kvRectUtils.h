// Lists of integer rectangles that can be kept free of overlaps (dirty areas, line rectangles of
// rendered text), and a reference-counted carrier of such a list for tag lists.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

// Items.size() is the capacity; Count items are in use.
struct TRectList {
  std::vector<TRect> Items;
  int32_t Count = 0;
};

// Count 0 and the items released.
void ClearRectList(TRectList& list);
// Appends a non-empty rectangle and returns its index; an empty one is not added (-1). The
// capacity starts at 4 and doubles.
int32_t RectListAdd(TRectList& list, const TRect& rect);
// Adds only the parts of the rectangle no item covers yet, so the list stays free of overlaps.
void RectListAddDisjoint(TRectList& list, const TRect& rect);
// Grows a to cover b (empty rectangles are not special).
void UnionRect(TRect& a, const TRect& b);
// The union of all items; (0, 0, 0, 0) for an empty list.
TRect RectListBounds(const TRectList& list);
// a lies within b.
bool RectInside(const TRect& a, const TRect& b);
// Some item contains the point (half-open).
bool RectListContains(const TRectList& list, int32_t x, int32_t y);
void RectListOffset(TRectList& list, int32_t dx, int32_t dy);

// Carries a copy of a rectangle list as a tag (text bitmaps keep their line rectangles this way);
// found by class among the tags.
class TRectListWrapper : public TRefObject {
 public:
  explicit TRectListWrapper(const TRectList& list);

  const TRectList& List() const { return mList; }
  TRectList& List() { return mList; }

 protected:
  ~TRectListWrapper() override = default;

 private:
  TRectList mList;
};

}  // namespace slm
