// The mouse side shared by the list views (the file list's and the slide list's): the press,
// drag-threshold and release state machine, Shift/Ctrl clicks with the anchor, the rubber band
// over the saved selection, drags of items through the drag manager and the end of it all on a
// leave, a second button or Escape. Each view supplies its items, hit tests, focusing and
// scrolling through the hooks below. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/kvListView3.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm::kvlistview3 {

enum TListViewAction : uint8_t { lvaNone, lvaPressed, lvaSelection, lvaDragging };

// Moves under this many pixels on both axes keep a press a press.
constexpr int32_t kListDragThreshold = 5;
// Room the preferred size leaves beside the items (scaled by the styles).
constexpr int32_t kListPreferredAllowance = 10;

class TListViewBase : public TFrameControl {
 public:
  explicit TListViewBase(TDrawFrame* frame);
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void UnhandledKey(TKeyboardData* key) override;

  virtual void Relayout() = 0;
  virtual void ScrollTo(bool vertical, double position) = 0;
  virtual void BeginUpdate();
  // The time given to the outermost call animates the moves of that layout.
  virtual void EndUpdate(int32_t animationMs);

  // Drags of items through the drag manager, the view as source: a subclass adds its formats
  // (answering how many) and its drag image, and hears the drag's moves and end.
  virtual int32_t FillDragData(TDragDropData* data);
  virtual void PrepareDragImage(TDragDropData* data, TMouseDataListView* press);
  virtual void StartDrag(TMouseDataListView* press);
  virtual void DoDragOver(TFrameControl* target, TDragDropData* data, TMouseData* mouse, int32_t accept);
  virtual void DoDragDrop(TFrameControl* target, TDragDropData* data, TMouseData* mouse, bool cancelled);

  virtual int32_t ItemCount() const = 0;
  virtual bool IsItemSelected(int32_t index) const = 0;
  virtual void SetSelected(int32_t index, bool selected) = 0;
  virtual void MouseWheel(TMouseData* mouse) = 0;
  // The item's screen rectangle meets the screen rectangle.
  virtual bool ItemIntersects(int32_t index, const TRect& screenRect) = 0;

  void SelectByClick(int32_t index, uint8_t keys);
  void SaveSelection();
  void SetMultiSelect(bool value);
  void SetVerticalLayout(bool value);
  void SetMargins(const TRect& margins);
  const TRect& Margins() const { return mMargins; }
  void SetBackgroundColor(TArgbColor colour);
  void StopAutoScroll();
  void CancelMouseAction();
  void DoEndSelection(TMouseData* mouse, bool keep);

  TListViewAction Action() const { return mAction; }
  bool IsUpdating() const { return mUpdateCount > 0; }
  bool VerticalLayout() const { return mVertical; }
  TFrameScrollBar* HorzScrollBar() const { return mHorzBar; }
  TFrameScrollBar* VertScrollBar() const { return mVertBar; }
  TFrameControl* ClipControl() const { return mClip; }
  int32_t Anchor() const { return mAnchor; }
  bool MultiSelect() const { return mMultiSelect; }
  TVirtualSelection* RubberBand() const { return mRubberBand; }
  TScrollHelper* AutoScroll() const { return mAutoScroll; }

  // Actions during which the pointer scrolls the view at its edges.
  std::vector<TListViewAction> AutoScrollActions{lvaSelection, lvaDragging};
  int32_t AutoScrollTimePerPage = 300;
  int32_t ScrollIntoViewTime = 200;
  TSelectionCreator RubberBandCreator = &CreateMouseDrawSelection;
  // Nil: the toolkit's selection factory hook at the time of the call.
  TSelectionCreator ItemSelectionCreator = nullptr;

 protected:
  ~TListViewBase() override = default;

  // The index of the item whose content is under the screen point, -1 for none.
  virtual int32_t PressIndexAt(const TPoint& screen) = 0;
  virtual int32_t FocusedItemIndex() const = 0;
  // Focus after a click on the item (the release of a deferred click, a right click).
  virtual void FocusClicked(int32_t index) = 0;
  // Focus and anchor after a left press that selected at once.
  virtual void FocusPressed(int32_t index, uint8_t keys) = 0;
  // Focus and anchor after a navigation key.
  virtual void FocusKeyed(int32_t target) = 0;
  // A press released where it began brings the focused item into view.
  virtual void RevealFocusedOnRelease() = 0;
  // The key's target index; handled false for keys the view does not navigate with.
  int32_t KeyTarget(uint16_t key, bool& handled);
  // The index a page (or along a one-row layout, an item) before or after the focused one.
  virtual int32_t PageTarget(bool up) = 0;
  // The index a row above or below the focused one in wrapped rows.
  virtual int32_t RowTarget(bool up) = 0;
  // The control the items and the rubber band sit in, and the visible part of it in its coordinates.
  virtual TFrameControl* ItemsParent() const = 0;
  virtual TRect VisibleInContent() = 0;
  virtual void CheckAutoScroll(const TPoint& screen) = 0;
  // The orientation or the margins changed.
  virtual void LayoutAreaChanged() = 0;
  // The scroll helper leaves the view.
  virtual void ScrollHelperStopped(TScrollHelper* helper) { (void)helper; }

  TPoint ScreenToItems(const TPoint& screen);
  // Preferred sizes for items of the size and the scaled spacing: wrapped rows are one item wide
  // and as high as the rows of the columns that fit columnWidth; one row holds every item.
  int32_t PreferredWidthFor(const TPoint& item);
  int32_t PreferredHeightFor(const TPoint& item, int32_t spacing, int32_t columnWidth);
  void DoMouseSelection(const TPoint& screen);
  void DoSelectItemRect(const TRect& screenRect);
  void MouseButtonDown(TMouseData* mouse);
  void MouseButtonUp(TMouseData* mouse);
  void MouseMove(TMouseData* mouse);
  // Moves of the bars and the scroll helper, and the mouse of the items and the bars.
  void HandleScrollAndMouse(TObject* sender, int32_t code, void* param);

  TFrameTransparentControl* mClip = nullptr;
  TFrameScrollBar* mHorzBar = nullptr;
  TFrameScrollBar* mVertBar = nullptr;
  bool mVertical = false;
  TArgbColor mBackground = 0;
  int32_t mUpdateCount = 0;
  int32_t mLayoutAnimationTime = 0;
  double mScrollOffset[2] = {0, 0};
  int32_t mIgnoreBars = 0;
  int32_t mArranging = 0;
  bool mMultiSelect = false;
  TRect mMargins;
  int32_t mAnchor = -1;
  TListViewAction mAction = lvaNone;
  TMouseDataListView* mPress = nullptr;
  TMouseDataListView* mLast = nullptr;
  uint8_t mModifiers = 0;
  std::vector<bool> mSavedSelection;
  bool mMakeVisibleOnRelease = false;
  TVirtualSelection* mRubberBand = nullptr;
  TPoint mBandOrigin;
  TScrollHelper* mAutoScroll = nullptr;
};

// Shift, Ctrl and Alt of a mouse or key record.
uint8_t ListKeysOf(uint8_t shift);
// The control's rectangle on the screen.
TRect ControlScreenRect(TFrameControl* control);

}  // namespace slm::kvlistview3
