/*
 * Turns mouse, wheel and key input into selection, focus, scrolling and drags for a list view
 * whose items, layout and hit tests come from other methods of the class. A left press sets
 * mAction to lvaPressed; a move past the threshold makes it lvaDragging over an item or
 * lvaSelection over empty space, and release, leave or a changed button or key state brings it
 * back to lvaNone. mPress holds the press that began the action and mLast the latest mouse record.
 * The selection is saved before a press or key changes it, so that the rubber band can combine
 * with it or put it back.
 */
#include "editor/filebrowser/lists/kvListView3Base.h"

#include <algorithm>
#include <cstdlib>

#include "editor/filebrowser/lists/kvListView3Rules.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowMessages.h"

namespace slm::kvlistview3 {

namespace p = platform;

// Drops the mouse button bits, so that tests such as keys == ssCtrl mean Ctrl and no other key.
uint8_t ListKeysOf(uint8_t shift) { return shift & (ssShift | ssCtrl | ssAlt); }

TRect ControlScreenRect(TFrameControl* control) {
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  return TRect{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
}

TListViewBase::TListViewBase(TDrawFrame* frame) : TFrameControl(frame) {
  mPress = New<TMouseDataListView>();
  mLast = New<TMouseDataListView>();
}

// --- settings and updates ------------------------------------------------------------------------

void TListViewBase::SetVerticalLayout(bool value) {
  if (value == mVertical) return;
  mVertical = value;
  LayoutAreaChanged();
}

void TListViewBase::SetMargins(const TRect& margins) {
  mMargins = margins;
  LayoutAreaChanged();
}

void TListViewBase::SetBackgroundColor(TArgbColor colour) {
  mBackground = colour;
  Invalidate();
}

void TListViewBase::Paint(TDrawSurface* surface) {
  if (mBackground) surface->FillRect(TRect{0, 0, mWidth, mHeight}, mBackground);
}

void TListViewBase::BeginUpdate() {
  // Updates nest: layout waits for the EndUpdate that brings the count back to 0.
  ++mUpdateCount;
  StopAutoScroll();
}

void TListViewBase::EndUpdate(int32_t animationMs) {
  // The time is in force only during the Relayout below, so an inner EndUpdate's time is dropped.
  // The count never falls below 0, so an EndUpdate without a BeginUpdate still lays out.
  mLayoutAnimationTime = animationMs;
  mUpdateCount = std::max(mUpdateCount - 1, 0);
  if (mUpdateCount == 0) Relayout();
  mLayoutAnimationTime = 0;
}

void TListViewBase::HandleScrollAndMouse(TObject* sender, int32_t code, void* param) {
  const bool fromBar = sender == mHorzBar || sender == mVertBar;
  if (code == kCtlChange) {
    // While mIgnoreBars is not 0, a bar's change does not scroll the view. A disabled bar, or one
    // whose page covers everything, stands for position 0 whatever its own Position says.
    if (fromBar && mIgnoreBars == 0) {
      auto* bar = static_cast<TFrameScrollBar*>(sender);
      ScrollTo(bar == mVertBar, !bar->IsEnabled() || bar->PageSize >= 1 ? 0.0 : bar->Position);
    }
    // The content may have moved under a still mouse, so the band is worked out again from the
    // last mouse point.
    if (mAction == lvaSelection && mRubberBand) DoMouseSelection(mLast->ScreenPt);
    return;
  }
  if (code == kCtlMouse && param) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (fromBar) {
      // Of a bar's mouse events only the wheel concerns the view; those of other senders are
      // handled as the view's own while it is enabled.
      if (mouse->Kind == kMouseWheel) MouseWheel(mouse);
    } else if (IsEnabled()) {
      MouseEvent(mouse);
    }
  }
}

int32_t TListViewBase::PreferredWidthFor(const TPoint& item) {
  // A vertical list asks for the width of one item plus the allowance; a horizontal one for all
  // items side by side, so 5 items of 100 need 500 before margins.
  const int32_t w = mVertical ? item.X + Scale(kListPreferredAllowance) : item.X * ItemCount();
  return w + mMargins.Left + mMargins.Right;
}

int32_t TListViewBase::PreferredHeightFor(const TPoint& item, int32_t spacing, int32_t columnWidth) {
  int32_t h = item.Y;
  if (mVertical) {
    const int32_t n = ItemCount();
    // At least one column, even when an item is wider than the space. With width 450, items of 100
    // x 50, spacing 5 and 10 items: 4 columns, 2 full rows and a started one make 3 rows, and h =
    // 150 + 10 = 160.
    const int32_t columns = std::max(item.X > 0 ? columnWidth / item.X : 1, 1);
    const int32_t rows = n / columns + (n % columns ? 1 : 0);
    h = rows * item.Y + spacing * std::max(rows - 1, 0);
  }
  return h + Scale(kListPreferredAllowance) + mMargins.Top + mMargins.Bottom;
}

// --- selection -----------------------------------------------------------------------------------

void TListViewBase::SaveSelection() {
  const int32_t count = ItemCount();
  mSavedSelection.assign(static_cast<size_t>(count), false);
  for (int32_t i = 0; i < count; ++i) mSavedSelection[static_cast<size_t>(i)] = IsItemSelected(i);
}

void TListViewBase::SelectByClick(int32_t index, uint8_t keys) {
  const int32_t count = ItemCount();
  // The rule works on a copy and the result is written back afterwards, so it sees one consistent
  // state, including whether the focused item was selected before the click.
  std::vector<bool> selected(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) selected[static_cast<size_t>(i)] = IsItemSelected(i);
  TClickSelection rule;
  rule.MultiSelect = mMultiSelect;
  rule.Anchor = mAnchor;
  rule.FocusedSelected = IsItemSelected(FocusedItemIndex());
  rule.Saved = &mSavedSelection;
  ApplyClickSelection(selected, index, keys, rule);
  for (int32_t i = 0; i < count; ++i) SetSelected(i, selected[static_cast<size_t>(i)]);
}

void TListViewBase::SetMultiSelect(bool value) {
  if (value == mMultiSelect) return;
  mMultiSelect = value;
  if (!value) {
    // Only the focused item keeps its state; if it was not selected, nothing stays selected.
    const int32_t focused = FocusedItemIndex();
    for (int32_t i = 0; i < ItemCount(); ++i)
      if (i != focused) SetSelected(i, false);
  }
}

// --- rubber band ---------------------------------------------------------------------------------

TPoint TListViewBase::ScreenToItems(const TPoint& screen) {
  TPoint origin;
  ItemsParent()->ClientToScreen(0, 0, origin);
  return TPoint{screen.X - origin.X, screen.Y - origin.Y};
}

void TListViewBase::DoMouseSelection(const TPoint& screen) {
  TFrameControl* parent = ItemsParent();
  if (!mRubberBand) {
    // The press point is converted to item coordinates once, so this corner stays with the content
    // while the view scrolls; the other corner is converted anew on each call.
    mBandOrigin = ScreenToItems(mPress->ScreenPt);
    mRubberBand = RubberBandCreator(parent->CreateChildFrame(), mBandOrigin, TPoint{0, 0}, GetStyles());
    mRubberBand->SetActive(true);
    mRubberBand->SetHighlighted(true);
    mRubberBand->Name = "MouseSelection";
    mRubberBand->Events()->AddHandler(kCtlAfterResize, this);
  }
  const TPoint p = ScreenToItems(screen);
  // The + 1 takes in the pixel under the far corner: points at 10 and 30 give 10 to 31.
  TRect band{std::min(mBandOrigin.X, p.X), std::min(mBandOrigin.Y, p.Y), std::max(mBandOrigin.X, p.X) + 1,
             std::max(mBandOrigin.Y, p.Y) + 1};
  const TRect area{-mMargins.Left, -mMargins.Top, parent->Width() + mMargins.Right,
                   parent->Height() + mMargins.Bottom};
  band = IntersectRects(band, UniteRects(VisibleInContent(), area));
  // A band wholly outside the allowed area shrinks to zero size, which DoSelectItemRect treats as
  // meeting no item.
  if (IsEmptyRect(band)) band = TRect{band.Left, band.Top, band.Left, band.Top};
  mRubberBand->SetBounds(band);
  DoSelectItemRect(ControlScreenRect(mRubberBand));
}

void TListViewBase::DoSelectItemRect(const TRect& screenRect) {
  SLM_ASSERT(mAction == lvaSelection, " >> TVirtualListView.DoSelectItemRect: fAction <> lvaSelection << ");
  const uint8_t keys = ListKeysOf(mPress->Shift);
  for (int32_t i = 0; i < ItemCount(); ++i) {
    const bool meets = !IsEmptyRect(screenRect) && ItemIntersects(i, screenRect);
    const bool saved = static_cast<size_t>(i) < mSavedSelection.size() && mSavedSelection[static_cast<size_t>(i)];
    // Each pass starts from the saved selection, not the current one, so items the band leaves get
    // their old state back. Shift adds to the saved items, Ctrl flips them, and without either
    // only the items met are selected. With Ctrl, a saved item is deselected while the band meets
    // it and selected again after. Shift wins when both are down.
    SetSelected(i, keys & ssShift ? saved || meets : keys & ssCtrl ? saved != meets : meets);
  }
}

void TListViewBase::DoEndSelection(TMouseData* mouse, bool keep) {
  (void)mouse;
  SLM_ASSERT(mAction == lvaSelection && mRubberBand,
             " >> TVirtualListView.DoEndSelection: fAction <> lvaSelection << ");
  StopAutoScroll();
  // A cancelled band restores the selection saved at the press. The size test covers items added
  // since then.
  if (!keep)
    for (int32_t i = 0; i < ItemCount() && static_cast<size_t>(i) < mSavedSelection.size(); ++i)
      SetSelected(i, mSavedSelection[static_cast<size_t>(i)]);
  TVirtualSelection* band = mRubberBand;
  // Cleared and detached before the free, so an event raised meanwhile finds no band to update.
  mRubberBand = nullptr;
  band->Events()->DetachHandler(this);
  band->Free();
  mAction = lvaNone;
}

void TListViewBase::StopAutoScroll() {
  TScrollHelper* helper = mAutoScroll;
  if (!helper) return;
  // Cleared first, so a nested call returns at once. ScrollHelperStopped still gets a live helper.
  mAutoScroll = nullptr;
  ScrollHelperStopped(helper);
  helper->Events()->DetachHandler(this);
  helper->Free();
}

// --- drags ---------------------------------------------------------------------------------------

int32_t TListViewBase::FillDragData(TDragDropData*) { return 0; }
void TListViewBase::PrepareDragImage(TDragDropData*, TMouseDataListView*) {}
void TListViewBase::DoDragOver(TFrameControl*, TDragDropData*, TMouseData*, int32_t) {}
void TListViewBase::DoDragDrop(TFrameControl*, TDragDropData*, TMouseData*, bool) {}

void TListViewBase::StartDrag(TMouseDataListView* press) {
  TDragDropData* data = StartFrameDrag(
      this, press,
      [this](TFrameControl* target, TDragDropData* d, TMouseData* mouse, int32_t accept) {
        DoDragOver(target, d, mouse, accept);
      },
      [this](TFrameControl* target, TDragDropData* d, TMouseData* mouse, bool cancelled) {
        // Whatever ended the drag (drop, Escape, a second button) ends the view's action too.
        if (mAction == lvaDragging) mAction = lvaNone;
        StopAutoScroll();
        DoDragDrop(target, d, mouse, cancelled);
      });
  if (!data) return;
  FillDragData(data);
  PrepareDragImage(data, press);
}

// --- mouse ---------------------------------------------------------------------------------------

void TListViewBase::MouseEvent(TMouseData* mouse) {
  // Handlers run from here may release the view, which is still needed for the base call at the
  // end.
  TRef<TListViewBase> hold = TRef<TListViewBase>::Share(this);
  mLast->Assign(mouse);
  mModifiers = ListKeysOf(mouse->Shift);
  switch (mouse->Kind) {
    case kMouseMove:
      MouseMove(mouse);
      break;
    case kMouseDown:
      MouseButtonDown(mouse);
      break;
    case kMouseUp:
      MouseButtonUp(mouse);
      break;
    case kMouseDouble:
      // Ends the press, so a move after a double click starts neither a drag nor a band.
      if (mAction == lvaPressed) mAction = lvaNone;
      mPress->Shift = 0;
      break;
    case kMouseWheel:
      MouseWheel(mouse);
      break;
    default:
      break;
  }
  TFrameControl::MouseEvent(mouse);
}

void TListViewBase::MouseMove(TMouseData* mouse) {
  // Any change of buttons or modifier keys since the press ends the action; a band keeps what it
  // has selected so far.
  if (mAction != lvaNone && mouse->Shift != mPress->Shift) {
    if (mAction == lvaSelection && mRubberBand) DoEndSelection(mouse, true);
    mAction = lvaNone;
    mPress->Shift = 0;
  }
  if (mAction == lvaPressed) {
    const int32_t dx = std::abs(mouse->ScreenPt.X - mPress->ScreenPt.X);
    const int32_t dy = std::abs(mouse->ScreenPt.Y - mPress->ScreenPt.Y);
    if (dx < kListDragThreshold && dy < kListDragThreshold) return;
    // Tested at the press point, not the current one, so a fast move still drags the item that was
    // pressed.
    const int32_t index = PressIndexAt(mPress->ScreenPt);
    if (index >= 0) {
      mAction = lvaDragging;
      // The waiting click is dropped and the item just selected, so the other selected items stay
      // selected for the drag.
      if (mPress->DeferredClick) {
        mPress->DeferredClick = false;
        SetSelected(index, true);
      }
      StartDrag(mPress);
    } else {
      mAction = lvaSelection;
      DoMouseSelection(mouse->ScreenPt);
    }
    return;
  }
  if (mAction == lvaSelection || mAction == lvaDragging) {
    CheckAutoScroll(mouse->ScreenPt);
    if (mAction == lvaSelection) DoMouseSelection(mouse->ScreenPt);
  }
}

void TListViewBase::MouseButtonDown(TMouseData* mouse) {
  // The recorded state still has the right button down but this press does not. Such a press only
  // clears the record; it selects and focuses nothing.
  if ((mPress->Shift & ssRight) && !(mouse->Shift & ssRight) && mouse->Button != kButtonRight) {
    mPress->Shift = 0;
    mAction = lvaNone;
    return;
  }
  mPress->Assign(mouse);
  const uint8_t keys = ListKeysOf(mouse->Shift);
  const int32_t index = PressIndexAt(mouse->ScreenPt);
  if (mouse->Button == kButtonLeft) {
    // A left press while another press holds the mouse starts nothing.
    if (!mouse->Captured) {
      SaveSelection();
      // A press with Ctrl alone or on a selected item waits for the release, since it may begin a
      // drag. With three items selected, pressing one keeps all three; only a release without a
      // drag applies the click.
      mPress->DeferredClick = index >= 0 && (keys == ssCtrl || IsItemSelected(index));
      mAction = lvaPressed;
      mMakeVisibleOnRelease = false;
      if (!mPress->DeferredClick) {
        SelectByClick(index, keys);
        if (index >= 0) {
          FocusPressed(index, keys);
          mMakeVisibleOnRelease = true;
        }
      }
    }
  } else {
    // Another button ends whatever the left one began, captured or not.
    if (mouse->Button == kButtonRight && mAction == lvaNone && keys == 0 && (index < 0 || !IsItemSelected(index))) {
      SelectByClick(index, 0);
      if (index >= 0) FocusClicked(index);
    }
    mPress->DeferredClick = false;
    // Another button cancels the band, so the saved selection comes back.
    if (mAction == lvaSelection && mRubberBand) DoEndSelection(mouse, false);
    mAction = lvaNone;
  }
  SetFocus();
}

void TListViewBase::MouseButtonUp(TMouseData* mouse) {
  if (mAction == lvaPressed && mPress->DeferredClick) {
    const uint8_t keys = ListKeysOf(mPress->Shift);
    const int32_t index = PressIndexAt(mPress->ScreenPt);
    if (index >= 0) {
      SelectByClick(index, keys);
      const int32_t anchor = mAnchor;
      FocusClicked(index);
      // FocusClicked may move the anchor, so it is set again here. After a Shift click the old
      // anchor stays, and the next range starts from the same item; otherwise the focused item
      // becomes the anchor.
      mAnchor = keys == ssShift ? anchor : FocusedItemIndex();
    }
  } else if (mAction == lvaPressed && mMakeVisibleOnRelease) {
    RevealFocusedOnRelease();
  } else if (mAction == lvaSelection && mRubberBand) {
    DoEndSelection(mouse, true);
  } else if (mAction == lvaDragging) {
    StopAutoScroll();
  }
  mAction = lvaNone;
  mPress->DeferredClick = false;
  // Done last, because the branches above still need the press's point and keys.
  mPress->Assign(mouse);
}

void TListViewBase::MouseLeave() {
  // A move onto one of the view's own items is no leave.
  TPoint local;
  ScreenToControl(this, mLast->ScreenPt, local);
  if (!PointInRect(TRect{0, 0, mWidth, mHeight}, local.X, local.Y)) CancelMouseAction();
  TFrameControl::MouseLeave();
}

void TListViewBase::CancelMouseAction() {
  // This also sets mAction to lvaNone, so the drag test below then fails.
  if (mAction == lvaSelection && mRubberBand) DoEndSelection(mLast, false);
  if (mAction == lvaDragging) CancelFrameDrag(this);
  mAction = lvaNone;
  StopAutoScroll();
}

// --- keyboard ------------------------------------------------------------------------------------

int32_t TListViewBase::KeyTarget(uint16_t key, bool& handled) {
  // The result may lie outside the list, such as -1 for Left on item 0; UnhandledKey clamps it. Up
  // and Down go by rows in a vertical layout and by pages in a horizontal one.
  handled = true;
  const int32_t a = FocusedItemIndex();
  switch (key) {
    case p::VK_SPACE:
      handled = mModifiers == ssCtrl;
      return a;
    case p::VK_PRIOR:
      return PageTarget(true);
    case p::VK_NEXT:
      return PageTarget(false);
    case p::VK_UP:
    case p::VK_DOWN: {
      const bool up = key == p::VK_UP;
      return mVertical ? RowTarget(up) : PageTarget(up);
    }
    case p::VK_HOME:
      return 0;
    case p::VK_END:
      return ItemCount() - 1;
    case p::VK_LEFT:
      return a - 1;
    case p::VK_RIGHT:
      return a + 1;
    default:
      handled = false;
      return -1;
  }
}

void TListViewBase::UnhandledKey(TKeyboardData* key) {
  // An empty list takes only Escape. This also ensures at least one item for the clamp below,
  // whose upper bound would otherwise be -1.
  if (key->Kind != kKeyRecordDown || (ItemCount() == 0 && key->Key != p::VK_ESCAPE)) {
    TFrameControl::UnhandledKey(key);
    return;
  }
  mModifiers = ListKeysOf(key->Modifiers);
  if (key->Key == p::VK_SHIFT) {
    // Pins the start of a range to the focused item before the first Shift+arrow moves the focus
    // away.
    if (mAnchor < 0) mAnchor = FocusedItemIndex();
  } else if (key->Key == p::VK_ESCAPE) {
    // Escape is not marked as handled, so it goes on to the base class even when it has ended a
    // band.
    if (mAction == lvaSelection && mRubberBand) DoEndSelection(mLast, false);
  } else {
    bool handled = false;
    int32_t target = KeyTarget(key->Key, handled);
    if (handled) {
      // During a mouse action a navigation key changes nothing, yet is still marked as handled.
      if (mAction == lvaNone) {
        if (!(mModifiers & ssShift)) mAnchor = -1;
        SaveSelection();
        target = std::clamp(target, 0, ItemCount() - 1);
        // With Ctrl alone, a navigation key moves only the focus; Ctrl+Space applies a Ctrl click
        // to the focused item.
        if (mModifiers != ssCtrl || key->Key == p::VK_SPACE) SelectByClick(target, mModifiers);
        FocusKeyed(target);
      }
      key->Handled = true;
    }
  }
  if (!key->Handled) TFrameControl::UnhandledKey(key);
}

}  // namespace slm::kvlistview3
