// The list view's unit, part one: TFrameListView, the list view under the file browser's file
// list, and its items. Items of one common size (thumbnails) sit in rows wrapped to the width
// (scrolling vertically) or in one row (scrolling horizontally), with zoom, single or multiple
// selection, rubber band, keyboard navigation, gliding layout and scrolling, and drags of its
// items through the drag manager. Each item is a TListViewItem placed directly in the view's
// content control ("container"), holding a selection frame and the shown control. Indexes outside
// the list give nil, -1, an empty rectangle or no change. Main thread only; animations run on
// refresh ticks.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/kvListView3.h"
#include "editor/filebrowser/lists/kvListView3Base.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm::kvlistview3 {

class TFrameListView;

// Constants of the view (spacing and bar thickness scaled by the styles).
constexpr int32_t kViewSpacing = 4;
constexpr int32_t kViewDragThreshold = kListDragThreshold;
constexpr int32_t kViewAutoScrollBand = 30;
constexpr int32_t kViewBarThickness = 10;
constexpr int32_t kViewPartEdge = 4;
constexpr int32_t kViewPreferredAllowance = kListPreferredAllowance;
// A scroll into view over this distance takes the scroll-into-view time.
constexpr double kViewScrollReference = 3000;
// Zooms below this count as this.
constexpr double kViewMinZoom = 0.2;

class TListViewItem : public TFrameControl {
 public:
  TListViewItem(TDrawFrame* frame, TFrameListView* view);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // Only the content takes the mouse when there is content.
  int32_t PtInControl(int32_t x, int32_t y) override;

  // Watches the new content (resize: centred again; destroyed: forgotten), the view hears its mouse.
  void SetContent(TFrameControl* content);
  bool IsSelected() const;
  void SetSelected(bool selected);
  // Leaves the list and comes back at the index, laid out at once.
  void MoveTo(int32_t index);
  // The item's screen rectangle meets the view's clip area.
  bool IsShown();

  TFrameListView* View() const { return mView; }
  TVirtualSelection* Selection() const { return mSelection; }
  TFrameControl* Content() const { return mContent; }

 protected:
  ~TListViewItem() override = default;

 private:
  void CentreContent();

  TFrameListView* mView;
  TVirtualSelection* mSelection = nullptr;
  TFrameControl* mContent = nullptr;
};

using TViewScrollHelperCreator = TScrollHelper* (*)(TFrameListView* view);
// A scroll helper on the view's frame over its bars.
TScrollHelper* CreateViewScrollHelper(TFrameListView* view);
// Decides the item size from the base size and the zoom.
using TGetItemSizeEvent = std::function<void(const TPoint& base, TPoint& size, double zoom)>;

class TFrameListView : public TListViewBase {
 public:
  explicit TFrameListView(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void FocusChanged() override;
  int32_t GetPreferredWidth() override;
  int32_t GetPreferredHeight(int32_t width) override;

  virtual void Clear();

  // A new item at the index (clamped); the result is a child frame of the item on which the
  // caller builds the content (then TListViewItem::SetContent).
  TDrawFrame* AddItem(int32_t index);
  void SelectAll();
  void Relayout() override;

  int32_t Count() const { return static_cast<int32_t>(mItems.size()); }
  TListViewItem* Items(int32_t index) const;
  int32_t IndexOf(TListViewItem* item) const;
  int32_t FocusedIndex() const;
  bool IsSelected(int32_t index) const;
  // Screen coordinates; empty when missing.
  TRect GetItemRect(int32_t index);
  TPoint GetItemSize();
  TFrameControl* ContentControl() const { return mContainer; }
  double Zoom() const { return mZoom; }
  int32_t Spacing() { return Scale(kViewSpacing); }

  void SetSelected(int32_t index, bool selected) override;
  void SetFocusedIndex(int32_t index);
  void SetItemSize(const TPoint& base);
  void SetZoom(double zoom);


  // Screen point: the index in the rows (up to Count), -1 above the first row.
  int32_t IndexAtPoint(const TPoint& screen);
  TListViewItem* ItemAt(const TPoint& screen, bool contentOnly);
  // Part: 0 near an edge, 1 left half, 2 right half.
  int32_t ItemAtPoint(const TPoint& screen, int32_t& part);

  void MakeItemVisible(int32_t index);
  void ScrollRectIntoView(const TRect& screenRect);
  void ScrollTo(bool vertical, double position) override;
  void MouseWheel(TMouseData* mouse) override;
  void StartAutoScroll(const TPoint& screen);
  int32_t ItemCount() const override { return Count(); }
  bool IsItemSelected(int32_t index) const override { return IsSelected(index); }
  bool ItemIntersects(int32_t index, const TRect& screenRect) override;

  TGetItemSizeEvent OnGetItemSize;
  bool AnimateScrollIntoView = true;
  TViewScrollHelperCreator ScrollHelperCreator = &CreateViewScrollHelper;

 protected:
  ~TFrameListView() override = default;

  int32_t PressIndexAt(const TPoint& screen) override;
  int32_t FocusedItemIndex() const override { return FocusedIndex(); }
  void FocusClicked(int32_t index) override;
  void FocusPressed(int32_t index, uint8_t keys) override;
  void FocusKeyed(int32_t target) override;
  void RevealFocusedOnRelease() override;
  int32_t PageTarget(bool up) override;
  int32_t RowTarget(bool up) override;
  TFrameControl* ItemsParent() const override { return mContainer; }
  TRect VisibleInContent() override;
  void CheckAutoScroll(const TPoint& screen) override;
  void LayoutAreaChanged() override { AfterResize(); }

 private:
  friend class TListViewItem;
  TPoint ContentSize();
  int32_t Columns(int32_t width);
  void UpdateScrollBars();
  void WantBars();
  void RunScroll(bool vertical, float target, int32_t durationMs);
  void ShowItemsInView();
  void DropItem(TListViewItem* item);
  TRect ClipScreenRect();
  TPoint ScreenToContainer(const TPoint& screen);
  void FocusItem(int32_t index, int32_t scrollTime);
  TFrameScrollBar* AxisBar() const { return mVertical ? mVertBar : mHorzBar; }

  std::vector<TListViewItem*> mItems;
  TFrameTransparentControl* mContainer = nullptr;
  TPoint mBaseItemSize{120, 80};
  double mZoom = 1.0;
  int32_t mFocusedIndex = 0;
  // Move helpers exist only after a layout with a time: until then none is looked for.
  bool mMovesMade = false;
  std::vector<TPoint> mPlaces;
};

}  // namespace slm::kvlistview3
