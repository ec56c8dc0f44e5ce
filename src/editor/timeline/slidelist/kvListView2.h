// TVirtualListView: the frame control under the slide list. It shows item controls of equal or
// different sizes in one row that scrolls horizontally or in rows wrapped to the width that scroll
// vertically; keeps a single or multiple selection with a focused item and an anchor; selects with
// the mouse (Shift and Ctrl clicks, rubber band) and the keyboard; scrolls with animation (into
// view, at the edges, wheel) and glides items to their new places after a change of order. A
// subclass builds the item controls (CreateChildFrame, then InsertItem) and fills in the drags.
//
// Each item is three nested controls in the content control: a placement frame the layout moves,
// the selection frame inside it, and the item control inside that. Indexes outside the list give
// nil, -1, an empty rectangle or no change. Main thread only; animations run on refresh ticks.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/kvListView3.h"
#include "editor/filebrowser/lists/kvListView3Base.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm {

class TVirtualListView;

// The list's animation and move helpers stay qualified: the item animation of the drop targets
// has classes of the same names in slm.
using kvlistview3::TAnimationList;
using kvlistview3::TFrameTransparentControl;
using kvlistview3::TListViewAction;
using kvlistview3::lvaNone;
using kvlistview3::lvaPressed;
using kvlistview3::lvaSelection;
using kvlistview3::lvaDragging;
using kvlistview3::TMouseDataListView;

// Constants of the view (spacing scaled by the styles).
constexpr int32_t kListViewSpacing = 4;
constexpr int32_t kListViewMinItemSize = 64;
constexpr int32_t kListViewDragThreshold = kvlistview3::kListDragThreshold;
constexpr int32_t kListViewAutoScrollBand = 30;
constexpr int32_t kListViewAutoScrollLeaveOut = 128;
constexpr int32_t kListViewPreferredAllowance = kvlistview3::kListPreferredAllowance;

// A plain object in a tag list naming one control.
class TDataItem : public TObject {
 public:
  explicit TDataItem(TFrameControl* control) : Control(control) {}
  TFrameControl* Control;
};

// The frame the layout places: invisible until first placed, never takes the mouse, always the
// size of the selection frame inside it.
class TFrameViewListItem : public TFrameControl {
 public:
  explicit TFrameViewListItem(TDrawFrame* frame);
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  bool Placed = false;

 protected:
  ~TFrameViewListItem() override = default;
};

// Walk up from a control to its placement or selection frame (nil when there is none).
TFrameViewListItem* ListItemOf(TFrameControl* control);
TVirtualSelection* SelectionOf(TFrameControl* control);

using TListScrollHelperCreator = kvlistview3::TScrollHelper* (*)(TVirtualListView* view);
// A scroll helper on the view's frame over its two bars, in its animation list.
kvlistview3::TScrollHelper* CreateListScrollHelper(TVirtualListView* view);

class TVirtualListView : public kvlistview3::TListViewBase {
 public:
  explicit TVirtualListView(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void FocusChanged() override;
  // A new placement frame with its selection; the result is a child frame of the selection, on
  // which the subclass builds the item control before InsertItem.
  TDrawFrame* CreateChildFrame() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  void Relayout() override;
  // Each side at least 64; every item control takes it.
  virtual void SetItemSize(const TPoint& size);
  void MouseWheel(TMouseData* mouse) override;
  bool ItemIntersects(int32_t index, const TRect& screenRect) override;
  void ScrollTo(bool vertical, double position) override;
  // The item's selection frame; the existing one when the control is listed already; nil for an
  // index outside 0..Count.
  virtual TVirtualSelection* InsertItem(int32_t index, TFrameControl* control);
  // Without free the frames and the control stay, so that InsertItem moves the item.
  virtual void Delete(int32_t index, bool free);
  virtual void Clear();
  virtual int32_t InsertIndexAt(const TPoint& screen);
  // Part: 0 near an edge (4 pixels), 1 left half, 2 right half.
  virtual int32_t ItemAtPoint(const TPoint& screen, int32_t& part);

  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  int32_t ItemCount() const override { return Count(); }
  bool IsItemSelected(int32_t index) const override { return IsSelected(index); }
  TFrameControl* Items(int32_t index) const;
  TVirtualSelection* Selections(int32_t index) const;
  TFrameViewListItem* Placement(int32_t index) const;
  int32_t IndexOf(TFrameControl* control) const;
  int32_t FocusedIndex() const;
  bool IsSelected(int32_t index) const;
  TRect GetItemRect(int32_t index) const;
  TPoint GetItemSize() const { return mItemSize; }
  TPoint GetClientSize() const;
  bool IsAnimating() const { return !mAnimations.empty(); }
  TFrameControl* ContentControl() const { return mContent; }
  TAnimationList* Animations() { return &mAnimations; }
  double ScrollOffset(bool vertical) const { return mScrollOffset[vertical ? 1 : 0]; }
  int32_t Spacing() { return Scale(kListViewSpacing); }

  TFrameControl* ItemControlAt(const TPoint& screen);
  int32_t ItemIndexAt(const TPoint& screen);

  void SetSelected(int32_t index, bool selected) override;
  void SetFocusedIndex(int32_t index) { SetFocusedIndexEx(index, true, true); }
  void SetFocusedIndexEx(int32_t index, bool makeVisible, bool animated);
  bool IsFocusedItem(TVirtualSelection* selection) const;

  void MakeItemVisible(int32_t index);
  void MakeRangeVisible(int32_t first, int32_t last);
  void ScrollRectIntoView(const TRect& contentRect);
  void StartAutoScroll(const TPoint& screen);

  TListScrollHelperCreator ScrollHelperCreator = &CreateListScrollHelper;

 protected:
  ~TVirtualListView() override = default;

  // Items in the row from first for the available width; the row's width and height.
  int32_t FillRow(int32_t first, int32_t available, int32_t& rowWidth, int32_t& rowHeight);
  void ArrangeItems();
  void UpdateScrollBars();
  void PlaceScrollBars();
  int32_t PressIndexAt(const TPoint& screen) override;
  int32_t FocusedItemIndex() const override { return FocusedIndex(); }
  void FocusClicked(int32_t index) override { SetFocusedIndex(index); }
  void FocusPressed(int32_t index, uint8_t keys) override;
  void FocusKeyed(int32_t target) override;
  void RevealFocusedOnRelease() override { MakeItemVisible(FocusedIndex()); }
  int32_t PageTarget(bool up) override;
  int32_t RowTarget(bool up) override;
  TFrameControl* ItemsParent() const override { return mContent; }
  TRect VisibleInContent() override { return ClientInContent(); }
  void CheckAutoScroll(const TPoint& screen) override;
  void ScrollHelperStopped(kvlistview3::TScrollHelper* helper) override;
  void LayoutAreaChanged() override { Relayout(); }

  std::vector<TVirtualSelection*> mItems;
  TFrameTransparentControl* mContent = nullptr;
  TPoint mItemSize;
  std::vector<TRect> mLayoutRects;
  TAnimationList mAnimations;

 private:
  // One bar along an axis: made on demand, freed when not wanted.
  void WantBar(bool vertical, bool wanted);
  void UpdateBar(bool vertical);
  void RunScroll(float horzTarget, float vertTarget, int32_t durationMs);
  void LinkItem(TVirtualSelection* selection, TFrameControl* control);
  void UnlinkItem(TVirtualSelection* selection);
  void DropDestroyedItem(TFrameControl* control);
  void FreeOrphans();
  void ShowItemsInView();
  int32_t ItemIndexAtContent(const TPoint& p) const;
  TPoint ScreenToContent(const TPoint& screen);
  TRect ClientInContent() const;

  int32_t mDropping = 0;
  std::vector<TFrameViewListItem*> mOrphans;
};

// For drop targets over the view: scrolls along the layout's axis near the edges.
void AutoScrollForDrag(TVirtualListView* view, TMouseData* mouse);

}  // namespace slm
