// Rows that build their child controls only when they first come into view. TFrameListBoxItem is
// such a row; TListBoxItemHelper, kept in a list box's tag list, realizes the rows that intersect
// the box's viewport whenever the content moves or is resized. A folder of thousands of files then
// makes thousands of rows but only a screenful of captions. Main thread only.
#pragma once
#include <cstdint>

#include "foundation/app/kvEvents.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

class TFrameListBox;

class TFrameListBoxItem : public TFrameListItem {
 public:
  using TFrameListItem::TFrameListItem;
  // Builds the row's child controls on its first showing.
  virtual void Realize() = 0;

 protected:
  ~TFrameListBoxItem() override = default;
};

class TListBoxItemHelper : public TEventHandler {
 public:
  // Joins the box's tag list (the box frees it) and follows the box, its content and its list.
  explicit TListBoxItemHelper(TFrameListBox* box);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Realizes every row when the content is shorter than the viewport, else the rows in view.
  void RealizeVisible();
  // The index range of the rows that intersect the viewport; false (and -1, -1) for none.
  bool VisibleRange(int32_t& first, int32_t& last);

  // Nil once the box or its content is gone.
  TFrameListBox* Box = nullptr;

 protected:
  ~TListBoxItemHelper() override = default;

 private:
  bool mRealizing = false;
};

// The rectangle of a control in the coordinates of an ancestor (of the tree's top without one).
// Unlike screen points these hold before the window exists.
TRect RectInAncestor(TFrameControl* control, TFrameControl* ancestor);
// True when the rectangles share a pixel (touching edges do not).
bool RectsOverlap(const TRect& a, const TRect& b);

}  // namespace slm
