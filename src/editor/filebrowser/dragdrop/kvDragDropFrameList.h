// Two mouse behaviours of the toolkit's item lists.
//
// TDragDropFrameListHelper reorders the rows of a TFrameList by dragging: the pressed row and every
// selected row are lifted out, a ghost of the pressed row follows the pointer vertically, the other
// rows close up around a gap where they would land, and the release puts them there.
//
// TMouseListBoxHelper gives a TFrameListBox a rubber-band selection on empty space and drags of its
// rows to other controls through the drag and drop manager.
//
// Both are event handlers living in the tags of what they serve, never controls. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/frames/kvRememberedControl.h"
#include "toolkit/layout/kvFrameSelection.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

class TDragDropData;

// A drag or a rubber band starts once the pointer moved more than this from the press.
constexpr int32_t kListDragThreshold = 3;
// The bands at the top and the bottom of a box's clip panel that scroll it during a drag.
constexpr int32_t kListScrollBand = 21;
constexpr int32_t kListScrollFastBand = 11;
// Pixels per 100 ms.
constexpr int32_t kListScrollSlow = 30;
constexpr int32_t kListScrollMedium = 90;
constexpr int32_t kListScrollFast = 270;

class TDragDropFrameListHelper : public TEventHandler {
 public:
  enum : int32_t { kIdle = 0, kPressed = 1, kDragging = 2 };

  // Follows the box's content panel (scrolls), the list's keys and new rows, and every row's mouse.
  TDragDropFrameListHelper(TFrameList* list, TFrameListBox* box);
  // Ends a running drag as cancelled, frees the ghost and leaves the list's tags.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // Where the rows would land for a screen point: among the rows that may take them (the lifted
  // ones only when asked), the one whose centre, where it stood when the gap first opened, is
  // vertically nearest; the row count when that is the last row, the point is nearer its bottom
  // edge than its centre and landing at the end is allowed. -1 without a ghost or any such row.
  int32_t DropIndexAt(const TPoint& screen, bool includeSelected);

  TFrameList* List() const { return mList; }
  TFrameListBox* Box() const { return mBox; }
  int32_t State() const { return mState; }
  int32_t DropIndex() const { return mDropIndex; }
  TFrameListItem* PressedRow() const { return mPressed; }
  TFrameControl* Ghost() const { return mGhost; }

  // The ghost lives in the box's clip panel instead of the window's root control.
  bool GhostInBox = false;
  // May this row be dragged (true when unset).
  std::function<bool(TFrameListItem* row, int32_t index)> OnCanDrag;
  // May the rows land before this index, the row count meaning after the last (true when unset).
  std::function<bool(TFrameListItem* pressed, int32_t index)> OnCanDropAt;
  // Fills the ghost; unset: a caption with the row's text, placed as the row's.
  std::function<void(TFrameListItem* pressed, TFrameControl* ghost)> OnCreateDragContent;
  // After a drag ended, dropped or not.
  std::function<void(TFrameListItem* pressed, bool cancelled)> OnDragEnd;

 protected:
  ~TDragDropFrameListHelper() override = default;

 private:
  void Watch(TFrameControl* row);
  void DoMouse(TFrameListItem* row, TMouseData* mouse);
  void DoDraggingStart();
  void DoDragMove(TMouseData* mouse);
  void DoDragEnd(bool drop);
  void UpdateGap();
  bool Lifted(TFrameListItem* row) const;
  // The rows that take room (visible, not lifted) in order from the list's top with a gap of the
  // pressed row's height before the row at the index: place(row, index, y) for each.
  template <class F>
  void StackWithGap(int32_t gapIndex, F place) const {
    int32_t y = 0;
    for (int32_t i = 0; i < mList->Count(); ++i) {
      TFrameListItem* row = mList->GetItem(i);
      if (i == gapIndex) y += mPressed->Height();
      if (!row->IsVisible() || Lifted(row)) continue;
      place(row, i, y);
      y += row->Height();
    }
  }
  bool MayDropAt(int32_t index) const;

  TFrameList* mList;
  TFrameListBox* mBox;
  bool mListGone = false;
  int32_t mState = kIdle;
  TRef<TMouseData> mPress;
  TRef<TMouseData> mLast;
  int32_t mDropIndex = -1;
  // A rebuild of the list may free it; a row leaving the list ends the press or the drag.
  TRememberedControl<TFrameListItem> mPressed;
  TFrameControl* mGhost = nullptr;
  TPoint mGhostStart;
  // One entry per row at the start of the drag: the row when it is lifted, else nil.
  std::vector<TFrameListItem*> mMoved;
  // Where the rows stood when the gap first opened (lifted rows: before they were lifted; empty for
  // hidden rows).
  std::vector<TRect> mRects;
};

// The list's reorder helper from its tags, made (and kept there) on the first call.
TDragDropFrameListHelper* GetDragDropListHelper(TFrameList* list, TFrameListBox* box);
// The visible row at a screen point with the rows stacked from the list's top in list order
// (selected rows taking no room with skipSelected); nil when none.
TFrameListItem* FrameListItemAt(TFrameList* list, const TPoint& screen, bool skipSelected);

// Scrolls the box toward the end or the start while the point lies in, near or beyond the top and
// bottom bands of its clip panel, faster the nearer the edge; stops it in the middle. Only a list
// taller than the panel scrolls. A nil box is an assertion.
void ScrollListBox_Start(const TPoint& screen, TFrameListBox* box);
void ScrollListBox_Stop(TFrameListBox* box);

class TMouseListBoxHelper : public TEventHandler {
 public:
  enum : int32_t { kIdle = 0, kPressed = 1, kRubberBand = 2, kDragging = 3 };

  // Joins the box's tags, which hold the creator's reference; makes the clip panel take the mouse.
  explicit TMouseListBoxHelper(TFrameListBox* box);
  // Ends what runs (as cancelled), leaves the box's tags (its slot becomes nil) and unsubscribes.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  // A mouse record reported by a row of the list or by the clip panel.
  void DoMouse(TFrameControl* control, TMouseData* mouse);
  // The pointer left: a band ends restoring the selection, a drag ends cancelled.
  void DoMouseLeave(TFrameControl* control, TMouseData* mouse);

  TFrameListBox* Box() const { return mBox; }
  int32_t State() const { return mState; }
  TVirtualSelection* RubberBand() const { return mBand; }

  // Adds the dragged formats and the drag image; unset, the drag has no image.
  std::function<void(TDragDropData* data, TMouseData* mouse)> OnFillDragData;
  // After the drag started and after each move.
  std::function<void(TFrameListBox* box, bool& flag)> OnDragMove;
  std::function<void(TFrameListBox* box, bool cancelled)> OnDragEnd;

 protected:
  ~TMouseListBoxHelper() override = default;

 private:
  void Cancel();
  void EndBand(bool keep);
  void UpdateBand(const TPoint& screen, bool scroll);
  void SelectInBand();
  void SaveSelection();

  TFrameListBox* mBox;
  int32_t mState = kIdle;
  TRef<TMouseData> mPress;
  TPoint mLastScreen;
  // A double click that opens a folder frees the rows under the press.
  TRememberedControl<TFrameControl> mPressedControl;
  TRememberedControl<TVirtualSelection> mBand;
  TPoint mBandOrigin;
  std::vector<bool> mSaved;
};

}  // namespace slm
