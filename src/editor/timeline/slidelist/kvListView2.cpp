/*
 * Lays out a list's items in one line or in wrapped rows, scrolls them and finds the item or
 * insertion place under a point. The content control holds a placement per item, the placement a
 * selection, and the selection the item's own control. CreateChildFrame builds that chain and
 * InsertItem then enters it into mItems. Changes end in Relayout, which records target rectangles
 * in mLayoutRects, moves the placements, sizes the content and updates the scroll bars; while
 * mUpdateCount is above 0 it does nothing. Scroll positions are fractions from 0 to 1 on the bars
 * and negative pixel offsets in mScrollOffset.
 */
#include "editor/timeline/slidelist/kvListView2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/filebrowser/lists/kvListView3Rules.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/kvRectUtils.h"

namespace slm {

namespace {

using kvlistview3::RoundToInt;

// The tag names what a holder carries: the selection for a placement, the item's control for a
// selection. Null when the tag has been removed.
TFrameControl* DataControl(TFrameControl* holder) {
  if (!holder) return nullptr;
  auto* data =
      dynamic_cast<TDataItem*>(holder->FindTagIf([](TObject* o) { return dynamic_cast<TDataItem*>(o) != nullptr; }));
  return data ? data->Control : nullptr;
}

bool RemoveDataTag(TFrameControl* holder) {
  TList* tags = holder->Events()->Tags();
  if (!tags) return false;
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* data = dynamic_cast<TDataItem*>(tags->GetItem(i))) {
      tags->Delete(i);
      delete data;
      return true;
    }
  return false;
}

}  // namespace

// --- placement frames ----------------------------------------------------------------------------

TFrameViewListItem::TFrameViewListItem(TDrawFrame* frame) : TFrameControl(frame) { SetVisible(false); }

void TFrameViewListItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // LinkItem passes a control's resize to its selection; the selection's resize then reaches the
  // placement here and the list, which lays out again. The parent check ignores selections that
  // belong to another placement.
  if (code == kCtlAfterResize)
    if (auto* selection = dynamic_cast<TVirtualSelection*>(sender); selection && selection->Parent() == this)
      SetSize(selection->Width(), selection->Height());
  TFrameControl::HandleEvent(sender, code, param);
}

TFrameViewListItem* ListItemOf(TFrameControl* control) {
  for (TFrameControl* c = control; c; c = c->Parent())
    if (auto* item = dynamic_cast<TFrameViewListItem*>(c)) return item;
  return nullptr;
}

TVirtualSelection* SelectionOf(TFrameControl* control) {
  for (TFrameControl* c = control; c; c = c->Parent())
    if (auto* selection = dynamic_cast<TVirtualSelection*>(c))
      if (dynamic_cast<TFrameViewListItem*>(selection->Parent())) return selection;
  return nullptr;
}

kvlistview3::TScrollHelper* CreateListScrollHelper(TVirtualListView* view) {
  // The base class's CreateChildFrame is named because the view's own version would build an
  // item's placement and selection around the helper.
  auto* helper = New<kvlistview3::TScrollHelper>(view->TFrameControl::CreateChildFrame(), view->HorzScrollBar(),
                                    view->VertScrollBar(), view->Animations());
  return helper;
}

// --- construction --------------------------------------------------------------------------------

TVirtualListView::TVirtualListView(TDrawFrame* frame) : TListViewBase(frame) {
  mClip = New<TFrameTransparentControl>(TFrameControl::CreateChildFrame());
  mContent = New<TFrameTransparentControl>(mClip->CreateChildFrame());
  mContent->Events()->AddHandlers({kCtlFocusedChildChanged, kCtlFocusedChildChanging}, this);
  SetTabStop(true);
}

void TVirtualListView::Dispose() {
  if (!Released()) {
    // The drag's callbacks name the view: the drag ends before it goes.
    if (mAction == lvaDragging) CancelFrameDrag(this);
    mAction = lvaNone;
    // Raised and not lowered again, so neither Clear nor a late event can start a layout on the
    // frames being taken down.
    ++mUpdateCount;
    StopAutoScroll();
    Clear();
    // The helpers were given the address of mAnimations and must drop it before the view goes.
    for (kvlistview3::TAnimationHelper* a : mAnimations) a->ForgetList();
    mAnimations.clear();
    FreeAndNil(mPress);
    FreeAndNil(mLast);
    mLayoutRects.clear();
    mHorzBar = mVertBar = nullptr;
    mClip = mContent = nullptr;
    mRubberBand = nullptr;
  }
  TFrameControl::Dispose();
}

TDrawFrame* TVirtualListView::CreateChildFrame() {
  // The chain stays hidden and outside mItems until InsertItem and the first layout. The caller
  // builds its control on the returned frame, which is how SelectionOf later finds the way from
  // the control to its selection.
  auto* placement = New<TFrameViewListItem>(mContent->CreateChildFrame());
  TSelectionCreator creator = ItemSelectionCreator ? ItemSelectionCreator : SelectionCreator;
  TVirtualSelection* selection = creator(placement->CreateChildFrame(), TPoint{0, 0}, TPoint{0, 0}, GetStyles());
  placement->TagList()->Add(new TDataItem(selection));
  selection->Events()->AddHandler(kCtlAfterResize, placement);
  selection->OnShowBorder = [this](TVirtualSelection* s) { return IsFocusedItem(s); };
  return selection->CreateChildFrame();
}

// --- reading -------------------------------------------------------------------------------------

TFrameControl* TVirtualListView::Items(int32_t index) const {
  TVirtualSelection* selection = Selections(index);
  return selection ? DataControl(selection) : nullptr;
}

TVirtualSelection* TVirtualListView::Selections(int32_t index) const {
  return index >= 0 && index < Count() ? mItems[static_cast<size_t>(index)] : nullptr;
}

TFrameViewListItem* TVirtualListView::Placement(int32_t index) const {
  TVirtualSelection* selection = Selections(index);
  return selection ? static_cast<TFrameViewListItem*>(selection->Parent()) : nullptr;
}

int32_t TVirtualListView::IndexOf(TFrameControl* control) const {
  TVirtualSelection* selection = SelectionOf(control);
  if (!selection) return -1;
  auto it = std::find(mItems.begin(), mItems.end(), selection);
  return it == mItems.end() ? -1 : static_cast<int32_t>(it - mItems.begin());
}

int32_t TVirtualListView::FocusedIndex() const {
  TFrameControl* focused = mContent ? mContent->FocusedChild() : nullptr;
  if (!focused) return -1;
  for (int32_t i = 0; i < Count(); ++i)
    if (mItems[static_cast<size_t>(i)]->Parent() == focused) return i;
  return -1;
}

bool TVirtualListView::IsSelected(int32_t index) const {
  TVirtualSelection* selection = Selections(index);
  return selection && selection->Highlighted();
}

TRect TVirtualListView::GetItemRect(int32_t index) const {
  // The limit is the size of the last layout, not Count(): within an update items may already have
  // been added or removed while the rectangles are still the old ones.
  if (index < 0 || index >= static_cast<int32_t>(mLayoutRects.size())) return TRect{};
  return mLayoutRects[static_cast<size_t>(index)];
}

TPoint TVirtualListView::GetClientSize() const {
  int32_t w = mWidth - (mMargins.Left + mMargins.Right);
  int32_t h = mHeight - (mMargins.Top + mMargins.Bottom);
  if (mHorzBar && mHorzBar->IsVisible()) h -= mHorzBar->Height();
  if (mVertBar && mVertBar->IsVisible()) w -= mVertBar->Width();
  return TPoint{std::max(w, 0), std::max(h, 0)};
}

bool TVirtualListView::IsFocusedItem(TVirtualSelection* selection) const {
  return selection && mContent && mContent->FocusedChild() != nullptr &&
         selection->Parent() == mContent->FocusedChild();
}

// The client area in content coordinates.
TRect TVirtualListView::ClientInContent() const {
  const TPoint client = GetClientSize();
  const int32_t x = -RoundToInt(mScrollOffset[0]), y = -RoundToInt(mScrollOffset[1]);
  return TRect{x, y, x + client.X, y + client.Y};
}

TPoint TVirtualListView::ScreenToContent(const TPoint& screen) {
  TPoint origin;
  mContent->ClientToScreen(0, 0, origin);
  return TPoint{screen.X - origin.X, screen.Y - origin.Y};
}

// --- layout --------------------------------------------------------------------------------------

int32_t TVirtualListView::FillRow(int32_t first, int32_t available, int32_t& rowWidth, int32_t& rowHeight) {
  // Counts the items that fit from first on. With a width of 330, items of 100 and spacing 10 the
  // row grows to 100, 210 and 320, and a fourth item would need 430, so three fit. Without
  // wrapping nothing is left out and the row is at least as high as the client area.
  const int32_t spacing = Spacing();
  rowWidth = 0;
  rowHeight = mVertical ? mItemSize.Y : GetClientSize().Y;
  int32_t n = 0;
  for (int32_t i = first; i < Count(); ++i) {
    TVirtualSelection* s = mItems[static_cast<size_t>(i)];
    if (mVertical && available < spacing + rowWidth + s->Width()) break;
    rowWidth += s->Width() + (n > 0 ? spacing : 0);
    rowHeight = std::max(rowHeight, s->Height());
    ++n;
  }
  return n;
}

void TVirtualListView::Relayout() {
  if (mUpdateCount > 0 || !mContent) return;
  if (mDropping == 0) FreeOrphans();
  for (TVirtualSelection* s : mItems) s->SetActive(Focused());
  ArrangeItems();
}

void TVirtualListView::ArrangeItems() {
  ++mArranging;
  const int32_t spacing = Spacing();
  const TPoint client = GetClientSize();
  int32_t contentWidth = 0, y = 0;
  mLayoutRects.assign(mItems.size(), TRect{});
  double previousExtra = 0;
  int32_t first = 0;
  while (first < Count()) {
    int32_t rowWidth = 0, rowHeight = 0;
    int32_t n = FillRow(first, client.X, rowWidth, rowHeight);
    // The width test asks for one spacing beside even the first item, so at a width of 105 with
    // spacing 10 an item of 100 does not fit. It still gets a row of its own, otherwise the loop
    // would not advance.
    if (n == 0) {
      TVirtualSelection* s = mItems[static_cast<size_t>(first)];
      n = 1;
      rowWidth = s->Width();
      rowHeight = s->Height();
    }
    const bool lastRow = first + n >= Count();
    double extra = 0;
    if (mVertical) {
      // The rest of the width is shared out over the gaps: 330 - 320 leaves 10, a third of it for
      // each of three items. The last row may be short and takes the share of the row before, so
      // that its items stand under the others.
      extra = lastRow ? previousExtra : static_cast<double>(client.X - rowWidth) / n;
      previousExtra = extra;
    }
    double x = 0;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = first + k;
      TVirtualSelection* s = mItems[static_cast<size_t>(i)];
      // x stays a double and is rounded just for the rectangles, so errors do not add up. In the
      // row of three the rectangles are 0-113, 113-227 and 227-327: each but the last of a row
      // includes the gap after it.
      const int32_t left = RoundToInt(x);
      x += s->Width();
      if (k < n - 1) x += spacing + extra;
      mLayoutRects[static_cast<size_t>(i)] = TRect{left, y, RoundToInt(x), y + rowHeight};
      auto* placement = static_cast<TFrameViewListItem*>(s->Parent());
      const TPoint target{left, y};
      // A first placing jumps, or the item would slide in from wherever its new frame stood. A
      // move still running is freed, since it would pull the placement to its earlier target.
      if (mLayoutAnimationTime <= 0 || !placement->Placed) {
        if (!mAnimations.empty())
          if (kvlistview3::TMoveHelper* move = kvlistview3::FindListMoveHelper(placement)) move->Free();
        placement->SetPositionPt(target);
        // Shown from the first placing on; ShowItemsInView hides what lies far out of sight.
        if (!placement->Placed) placement->SetVisible(true);
        placement->Placed = true;
      } else {
        kvlistview3::TMoveHelper* move = kvlistview3::GetListMoveHelper(placement, &mAnimations);
        move->Events()->RemoveHandler(kCtlChange, this);
        move->Events()->AddHandler(kCtlChange, this);
        move->MoveTo(target, mLayoutAnimationTime);
      }
    }
    contentWidth = std::max(contentWidth, rowWidth);
    y += rowHeight + (mVertical ? spacing : 0);
    first += n;
  }
  if (mItems.empty())
    mContent->SetSize(0, 0);
  else
    mContent->SetSize(contentWidth, y);
  UpdateScrollBars();
  // ScrollTo skips ShowItemsInView while mArranging is set; one pass at the end, with the final
  // offset, is enough.
  --mArranging;
  ShowItemsInView();
  Change(nullptr);
}

void TVirtualListView::WantBar(bool vertical, bool wanted) {
  TFrameScrollBar*& bar = vertical ? mVertBar : mHorzBar;
  if (wanted && !bar) {
    if (!AllocFrameScrollBar) return;
    bar = AllocFrameScrollBar(TFrameControl::CreateChildFrame(), GetStyles(), vertical ? 2 : 3);
    if (!bar) return;
    bar->SetSize(vertical ? 0 : mWidth, vertical ? mHeight : 0);
    bar->SetEnabled(false);
    bar->Events()->AddHandlers({kCtlChange, kCtlMouse}, this);
  } else if (!wanted && bar) {
    // Without a bar there is no way left to scroll back, so the content returns to its start
    // before the bar goes.
    ScrollTo(vertical, 0);
    FreeAndNil(bar);
  }
}

void TVirtualListView::PlaceScrollBars() {
  const int32_t horzThick = mHorzBar ? mHorzBar->Height() : 0;
  const int32_t vertThick = mVertBar ? mVertBar->Width() : 0;
  if (mHorzBar) mHorzBar->SetBounds(TRect{0, mHeight - horzThick, mWidth - vertThick, mHeight});
  if (mVertBar) mVertBar->SetBounds(TRect{mWidth - vertThick, 0, mWidth, mHeight - horzThick});
}

void TVirtualListView::UpdateBar(bool vertical) {
  TFrameScrollBar* bar = vertical ? mVertBar : mHorzBar;
  if (!bar) return;
  const TPoint clientSize = GetClientSize();
  const int32_t client = vertical ? clientSize.Y : clientSize.X;
  const int32_t content = vertical ? mContent->Height() : mContent->Width();
  const bool enabled = client < content;
  bar->SetEnabled(enabled);
  ++mIgnoreBars;
  double position = 0;
  if (!enabled || content <= 0) {
    bar->SetParams(0, content > 0 ? std::min(1.0f, static_cast<float>(client) / content) : 1.0f);
    bar->SetPageStep(bar->PageSize);
  } else {
    // With a client of 200, content of 1000 and an offset of -400, the range is 800, the position
    // 0.5 and the page 0.2 of the content; items of 90 with spacing 10 give a line step of 100 /
    // 800 = 0.125. The position comes from the pixel offset, so a layout that changes the content
    // size keeps that offset where it still fits.
    const double range = content - client;
    // Items of their own sizes before any item size was set: the first one's.
    int32_t item = vertical ? mItemSize.Y : mItemSize.X;
    if (item <= 0 && !mItems.empty()) item = vertical ? mItems[0]->Height() : mItems[0]->Width();
    position = std::clamp(std::abs(mScrollOffset[vertical ? 1 : 0]) / range, 0.0, 1.0);
    bar->SetParams(static_cast<float>(position), static_cast<float>(client) / content);
    bar->SetLineStep(static_cast<float>((item + Spacing()) / range));
    bar->SetPageStep(bar->PageSize);
  }
  --mIgnoreBars;
  ScrollTo(vertical, position);
}

void TVirtualListView::UpdateScrollBars() {
  // Bars change the client area, so their need is checked with the other bar in place.
  for (int32_t pass = 0; pass < 2; ++pass) {
    const TPoint client = GetClientSize();
    // Along the scrolling direction a bar is kept even when the content fits, and UpdateBar
    // disables it then; across it a bar appears just on overflow. A bar added in the first pass
    // shrinks the client area and can make the other one necessary in the second.
    WantBar(false, !mVertical || mContent->Width() > client.X);
    WantBar(true, mVertical || mContent->Height() > client.Y);
  }
  PlaceScrollBars();
  UpdateBar(false);
  UpdateBar(true);
  const TPoint client = GetClientSize();
  mClip->SetBounds(TRect{mMargins.Left, mMargins.Top, mMargins.Left + mWidth, mMargins.Top + mHeight});
  if (TDrawFrame* f = mClip->Frame()) {
    // In the clip control's coordinates this reaches from the view's edges up to the bars, so
    // items may paint into the margins while they scroll.
    f->SetClipRect(TRect{-mMargins.Left, -mMargins.Top, client.X + mMargins.Right, client.Y + mMargins.Bottom});
    f->SetClipped(true);
  }
}

void TVirtualListView::ScrollTo(bool vertical, double position) {
  if (!mContent) return;
  const TPoint clientSize = GetClientSize();
  const int32_t client = vertical ? clientSize.Y : clientSize.X;
  const int32_t content = vertical ? mContent->Height() : mContent->Width();
  // Position 0.5 with content 1000 and client 200 gives -400. Content smaller than the client
  // gives 0 at any position.
  const double offset = -position * std::max(content - client, 0);
  mScrollOffset[vertical ? 1 : 0] = offset;
  TFrameScrollBar* bar = vertical ? mVertBar : mHorzBar;
  if (bar && !bar->IsEnabled()) {
    ++mIgnoreBars;
    kvlistview3::SetBarPosition(bar, static_cast<float>(position));
    --mIgnoreBars;
  }
  mContent->SetPosition(RoundToInt(mScrollOffset[0]), RoundToInt(mScrollOffset[1]));
  if (!mArranging) ShowItemsInView();
}

// Items far out of sight are hidden, so that a repaint of a long list visits only the rows near
// the client area; a page on either side stays shown for scrolling. Moving items stay shown.
void TVirtualListView::ShowItemsInView() {
  if (mLayoutRects.size() != mItems.size()) return;
  const TRect client = ClientInContent();
  const int32_t w = client.Right - client.Left, h = client.Bottom - client.Top;
  const TRect near{client.Left - w, client.Top - h, client.Right + w, client.Bottom + h};
  for (size_t i = 0; i < mItems.size(); ++i) {
    auto* placement = static_cast<TFrameViewListItem*>(mItems[i]->Parent());
    if (!placement->Placed) continue;
    bool shown = !IsEmptyRect(IntersectRects(mLayoutRects[i], near));
    if (!shown && !mAnimations.empty()) {
      const kvlistview3::TMoveHelper* move = kvlistview3::FindListMoveHelper(placement);
      shown = move && move->Running();
    }
    placement->SetVisible(shown);
  }
}

void TVirtualListView::AfterResize() {
  // Relayout does nothing within an update, so the bars are put at the new edges first.
  PlaceScrollBars();
  Relayout();
  TFrameControl::AfterResize();
}

int32_t TVirtualListView::GetPreferredWidth() { return PreferredWidthFor(mItemSize); }

int32_t TVirtualListView::GetPreferredHeight(int32_t width) {
  return PreferredHeightFor(mItemSize, Spacing(), width);
}

// --- settings ------------------------------------------------------------------------------------

void TVirtualListView::SetItemSize(const TPoint& size) {
  mItemSize = TPoint{std::max(size.X, kListViewMinItemSize), std::max(size.Y, kListViewMinItemSize)};
  const int32_t time = mLayoutAnimationTime;
  // Each resized item would otherwise start a layout of its own through its resize event; the
  // update joins them into one with the animation time that was set.
  BeginUpdate();
  for (int32_t i = 0; i < Count(); ++i)
    if (TFrameControl* c = Items(i)) c->SetSizePt(mItemSize);
  EndUpdate(time);
}

void TVirtualListView::FocusChanged() {
  for (TVirtualSelection* s : mItems) s->SetActive(Focused());
  TFrameControl::FocusChanged();
}

// --- items ---------------------------------------------------------------------------------------

void TVirtualListView::LinkItem(TVirtualSelection* selection, TFrameControl* control) {
  control->Events()->AddHandler(kCtlAfterResize, selection);
  control->Events()->AddHandlers({kCtlDestroying, kCtlMouse}, this);
  selection->Events()->AddHandlers({kCtlAfterResize, kCtlMouse}, this);
}

void TVirtualListView::UnlinkItem(TVirtualSelection* selection) {
  if (TFrameControl* control = DataControl(selection)) {
    if (control->Events()) {
      control->Events()->DetachHandler(this);
      control->Events()->DetachHandler(selection);
    }
  }
  selection->Events()->DetachHandler(this);
}

TVirtualSelection* TVirtualListView::InsertItem(int32_t index, TFrameControl* control) {
  // The control must have been built on a frame from CreateChildFrame; without a selection above
  // it nothing is inserted. A control already in the list keeps its place, and an index equal to
  // Count() appends. A new item starts out selected.
  TVirtualSelection* selection = SelectionOf(control);
  if (!selection) return nullptr;
  if (std::find(mItems.begin(), mItems.end(), selection) != mItems.end()) return selection;
  if (index < 0 || index > Count()) return nullptr;
  mItems.insert(mItems.begin() + index, selection);
  LinkItem(selection, control);
  RemoveDataTag(selection);
  selection->TagList()->Add(new TDataItem(control));
  selection->SetActive(Focused());
  selection->SetHighlighted(true);
  selection->SetSize(control->Width(), control->Height());
  Relayout();
  return selection;
}

void TVirtualListView::Delete(int32_t index, bool free) {
  TVirtualSelection* selection = Selections(index);
  if (!selection) return;
  // Unlinked before its frames are freed, so the control's destroying event does not come back to
  // DropDestroyedItem. With free false the frames live on and InsertItem can take the same control
  // in again.
  UnlinkItem(selection);
  SLM_ASSERT(RemoveDataTag(selection), " >> TVirtualListView.Delete:s not Assigned(Obj) << ");
  mItems.erase(mItems.begin() + index);
  if (free) selection->Parent()->Free();
  Relayout();
}

void TVirtualListView::Clear() {
  BeginUpdate();
  if (mContent) mContent->SetFocusedChild(nullptr);
  std::vector<TVirtualSelection*> items;
  // The items leave the list before their frames are freed, so an event raised meanwhile finds an
  // empty list and not a half-freed one.
  items.swap(mItems);
  for (TVirtualSelection* s : items) {
    UnlinkItem(s);
    s->Parent()->Free();
  }
  FreeOrphans();
  EndUpdate(0);
}

void TVirtualListView::DropDestroyedItem(TFrameControl* control) {
  TVirtualSelection* selection = SelectionOf(control);
  auto it = std::find(mItems.begin(), mItems.end(), selection);
  if (it == mItems.end()) return;
  UnlinkItem(selection);
  mItems.erase(it);
  // The control is in the middle of its own destruction: its frames go at the next layout.
  auto* placement = static_cast<TFrameViewListItem*>(selection->Parent());
  placement->SetVisible(false);
  if (mContent->FocusedChild() == placement) mContent->SetFocusedChild(nullptr);
  mOrphans.push_back(placement);
  // Relayout frees the waiting placements, and this one still holds the control being destroyed;
  // mDropping keeps it until a later layout.
  ++mDropping;
  Relayout();
  --mDropping;
}

void TVirtualListView::FreeOrphans() {
  std::vector<TFrameViewListItem*> orphans;
  orphans.swap(mOrphans);
  for (TFrameViewListItem* o : orphans) o->Free();
}

// --- events --------------------------------------------------------------------------------------

void TVirtualListView::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!mContent) return;
  if (sender == mContent) {
    // Sent before and after the focus moves, so both the selection that loses the focus border and
    // the one that gains it repaint.
    if (code == kCtlFocusedChildChanging || code == kCtlFocusedChildChanged)
      if (TFrameControl* f = mContent->FocusedChild())
        if (TFrameControl* s = f->FirstChild()) s->Invalidate();
    return;
  }
  if (code == kCtlDestroying) {
    // What is neither a bar nor an animation helper is treated as an item's control. This comes
    // before the update check, so an item destroyed within an update still leaves mItems at once.
    if (sender != mHorzBar && sender != mVertBar && dynamic_cast<kvlistview3::TAnimationHelper*>(sender) == nullptr)
      DropDestroyedItem(static_cast<TFrameControl*>(sender));
    if (sender == mAutoScroll) mAutoScroll = nullptr;
    return;
  }
  if (mUpdateCount > 0) return;
  if (code == kCtlAfterResize && sender != mRubberBand) {
    Relayout();
    return;
  }
  HandleScrollAndMouse(sender, code, param);
}

// --- selection -----------------------------------------------------------------------------------

void TVirtualListView::SetSelected(int32_t index, bool selected) {
  if (TVirtualSelection* s = Selections(index)) s->SetHighlighted(selected);
}

void TVirtualListView::SetFocusedIndexEx(int32_t index, bool makeVisible, bool animated) {
  {
    // Without animation the scrolling jumps: no creator for the call.
    struct TRestore {
      TListScrollHelperCreator& Field;
      TListScrollHelperCreator Saved;
      // RunScroll reads the creator, so it is put back on leaving the block, by an exception too.
      ~TRestore() { Field = Saved; }
    } restore{ScrollHelperCreator, ScrollHelperCreator};
    if (!animated) ScrollHelperCreator = nullptr;
    if (makeVisible && mAction == lvaNone) MakeItemVisible(index);
  }
  // An index outside the list clears the focus and sets the anchor to -1.
  mContent->SetFocusedChild(Placement(index));
  mAnchor = index >= 0 && index < Count() ? index : -1;
}

// --- scrolling -----------------------------------------------------------------------------------

void TVirtualListView::MouseWheel(TMouseData* mouse) {
  if (kvlistview3::ListKeysOf(mouse->Shift) != 0 || mouse->WheelSteps == 0) return;
  TFrameScrollBar* bar = mVertical ? mVertBar : mHorzBar;
  if (!bar || !bar->IsEnabled()) return;
  // One event scrolls one line step, whatever the number of wheel steps; a positive number goes
  // towards the start.
  const float step = mouse->WheelSteps > 0 ? -bar->LineStep : bar->LineStep;
  kvlistview3::SetBarPosition(bar, bar->Position + step);
}

void TVirtualListView::MakeItemVisible(int32_t index) {
  StopAutoScroll();
  const TRect layout = GetItemRect(index);
  if (IsEmptyRect(layout)) return;
  TVirtualSelection* s = Selections(index);
  // The layout rectangle can include the gap after the item and the rest of the row's height. The
  // item's own size decides whether it is in view, so a gap beyond the edge alone causes no
  // scrolling.
  const TRect item{layout.Left, layout.Top, layout.Left + s->Width(), layout.Top + s->Height()};
  if (!RectInside(item, ClientInContent())) ScrollRectIntoView(layout);
}

void TVirtualListView::MakeRangeVisible(int32_t first, int32_t last) {
  StopAutoScroll();
  const TRect a = GetItemRect(first), b = GetItemRect(last);
  const TRect r = IsEmptyRect(a) ? b : IsEmptyRect(b) ? a : UniteRects(a, b);
  if (IsEmptyRect(r)) return;
  if (!RectInside(r, ClientInContent())) ScrollRectIntoView(r);
}

void TVirtualListView::ScrollRectIntoView(const TRect& r) {
  const TPoint client = GetClientSize();
  const bool vertical = mVertical;
  const int32_t extent = vertical ? client.Y : client.X;
  const int32_t content = vertical ? mContent->Height() : mContent->Width();
  TFrameScrollBar* bar = vertical ? mVertBar : mHorzBar;
  if (!bar || content <= extent) return;
  const int32_t nearEdge = vertical ? r.Top : r.Left, farEdge = vertical ? r.Bottom : r.Right;
  if (vertical && r.Bottom - r.Top >= content) return;
  const double start = -mScrollOffset[vertical ? 1 : 0];
  double now = start;
  // With a client of 200 at offset 0, a rectangle from 350 to 450 needs 450 - 200 = 250. The near
  // edge is checked last, so a rectangle longer than the client shows its start.
  if (farEdge > now + extent) now = farEdge - extent;
  if (nearEdge < now) now = nearEdge;
  if (RoundToInt(now) == RoundToInt(start)) return;
  const double range = content - extent;
  float target;
  // A rectangle at either end of the content goes to exactly 0 or 1; others move by the pixel
  // distance over the range, here 250 / 800 = 0.3125 for content of 1000.
  if (nearEdge <= 0)
    target = 0;
  else if (farEdge >= content)
    target = 1;
  else
    target = static_cast<float>(std::clamp(bar->Position + (now - start) / range, 0.0, 1.0));
  const double distance = std::abs(now - start);
  // The time grows with the distance, ScrollIntoViewTime for 1000 pixels, and stops growing at
  // 1500.
  const int32_t duration = RoundToInt(ScrollIntoViewTime * std::min(distance / 1000, 1.5));
  const float horz = mHorzBar ? mHorzBar->Position : 0, vert = mVertBar ? mVertBar->Position : 0;
  RunScroll(vertical ? horz : target, vertical ? target : vert, duration);
}

void TVirtualListView::RunScroll(float horzTarget, float vertTarget, int32_t durationMs) {
  StopAutoScroll();
  if (ScrollHelperCreator && IsEnabled()) {
    mAutoScroll = ScrollHelperCreator(this);
    if (mAutoScroll) {
      mAutoScroll->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
      mAutoScroll->StartScroll(horzTarget, vertTarget, durationMs);
      Change(nullptr);
      return;
    }
  }
  kvlistview3::SetBarPosition(mHorzBar, horzTarget);
  kvlistview3::SetBarPosition(mVertBar, vertTarget);
}

void TVirtualListView::ScrollHelperStopped(kvlistview3::TScrollHelper* helper) {
  std::erase(mAnimations, static_cast<kvlistview3::TAnimationHelper*>(helper));
}

void TVirtualListView::StartAutoScroll(const TPoint& screen) {
  StopAutoScroll();
  TPoint local;
  ScreenToControl(this, screen, local);
  const TPoint client = GetClientSize();
  float targets[2] = {mHorzBar ? mHorzBar->Position : 0.0f, mVertBar ? mVertBar->Position : 0.0f};
  int32_t duration = 0;
  bool any = false;
  for (int32_t axis = 0; axis < 2; ++axis) {
    TFrameScrollBar* bar = axis ? mVertBar : mHorzBar;
    if (!bar || !bar->IsEnabled()) continue;
    bool towardEnd = false;
    const int32_t t =
        kvlistview3::AutoScrollBandTime(axis ? local.Y : local.X, axis ? client.Y : client.X, AutoScrollTimePerPage, axis == 1, towardEnd);
    if (t <= 0 || bar->PageSize <= 0) continue;
    const float target = towardEnd ? 1.0f : 0.0f;
    targets[axis] = target;
    // The band time is for one page: from position 0.2 to 1 with a page of 0.2 there are 4 pages,
    // so a band time of 500 gives 2000 ms. Both axes share the longer duration.
    duration = std::max(duration, std::abs(RoundToInt((target - bar->Position) * t / bar->PageSize)));
    any = true;
  }
  if (any) RunScroll(targets[0], targets[1], duration);
}

void TVirtualListView::CheckAutoScroll(const TPoint& screen) {
  TPoint local;
  ScreenToControl(this, screen, local);
  const TPoint client = GetClientSize();
  const TRect quiet{mMargins.Left, mMargins.Top, mMargins.Left + client.X - kListViewAutoScrollLeaveOut,
                    mMargins.Top + client.Y - kListViewAutoScrollLeaveOut};
  if (PointInRect(quiet, local.X, local.Y)) {
    StopAutoScroll();
    return;
  }
  if (std::find(AutoScrollActions.begin(), AutoScrollActions.end(), mAction) == AutoScrollActions.end()) return;
  if (mAction == lvaDragging) {
    const int32_t band = kListViewAutoScrollBand;
    const TRect near{mMargins.Left - band, mMargins.Top - band, mMargins.Left + client.X + band,
                     mMargins.Top + client.Y + band};
    if (!PointInRect(near, local.X, local.Y)) return;
  }
  StartAutoScroll(screen);
}

void AutoScrollForDrag(TVirtualListView* view, TMouseData* mouse) {
  TPoint local;
  ScreenToControl(view, mouse->ScreenPt, local);
  const int32_t band = kListViewAutoScrollBand;
  const TPoint client = view->GetClientSize();
  if (PointInRect(TRect{band, band, client.X - band, client.Y - band}, local.X, local.Y)) {
    view->StopAutoScroll();
    return;
  }
  // In wrapped rows the pointer must keep a band's distance from the left and right edges, in a
  // single line from the top and bottom ones, or scrolling stops.
  const bool along = view->VerticalLayout() ? local.X >= band && local.X <= view->Width() - band
                                            : local.Y >= band && local.Y <= view->Height() - band;
  if (along)
    view->StartAutoScroll(mouse->ScreenPt);
  else
    view->StopAutoScroll();
}

// --- hit tests -----------------------------------------------------------------------------------

int32_t TVirtualListView::ItemIndexAtContent(const TPoint& p) const {
  // The gap right of and below an item counts as part of it, and where enlarged rectangles overlap
  // the lower index wins.
  const int32_t grow = const_cast<TVirtualListView*>(this)->Spacing() + 1;
  for (size_t i = 0; i < mLayoutRects.size(); ++i) {
    const TRect& r = mLayoutRects[i];
    if (PointInRect(TRect{r.Left, r.Top, r.Right + grow, r.Bottom + grow}, p.X, p.Y)) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TVirtualListView::ItemIndexAt(const TPoint& screen) { return ItemIndexAtContent(ScreenToContent(screen)); }

TFrameControl* TVirtualListView::ItemControlAt(const TPoint& screen) {
  // Tests where the selections stand on the screen now, so an item still moving is hit where it
  // shows; ItemIndexAt goes by the target rectangles instead. Items hidden by ShowItemsInView are
  // passed over.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TVirtualSelection* s = mItems[static_cast<size_t>(i)];
    if (!s->Parent()->IsVisible()) continue;
    if (PointInRect(kvlistview3::ControlScreenRect(s), screen.X, screen.Y)) return DataControl(s);
  }
  return nullptr;
}

bool TVirtualListView::ItemIntersects(int32_t index, const TRect& screenRect) {
  TFrameControl* c = Items(index);
  return c && !IsEmptyRect(IntersectRects(kvlistview3::ControlScreenRect(c), screenRect));
}

int32_t TVirtualListView::ItemAtPoint(const TPoint& screen, int32_t& part) {
  const TPoint p = ScreenToContent(screen);
  for (int32_t i = 0; i < Count(); ++i) {
    TRect r;
    Placement(i)->GetBoundsRect(r);
    if (!PointInRect(r, p.X, p.Y)) continue;
    const int32_t x = p.X - r.Left, w = r.Right - r.Left;
    // In an item 100 wide, x 0-3 and 96-99 give part 0, 4-49 part 1 and 50-95 part 2.
    part = x < 4 || x >= w - 4 ? 0 : x < w / 2 ? 1 : 2;
    return i;
  }
  part = 0;
  int32_t index = InsertIndexAt(screen);
  if (index > 0 && index == Count() - 1) index = Count();
  return index;
}

int32_t TVirtualListView::InsertIndexAt(const TPoint& screen) {
  if (mItems.empty()) return -1;
  const TPoint p = ScreenToContent(screen);
  int32_t best = -1;
  double bestDistance = 0, bestRow = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    const TRect& r = mLayoutRects[static_cast<size_t>(i)];
    TVirtualSelection* s = mItems[static_cast<size_t>(i)];
    const double cx = r.Left + s->Width() / 2.0, cy = r.Top + s->Height() / 2.0;
    const double d = std::hypot(p.X - cx, p.Y - cy);
    if (mVertical) {
      // In wrapped rows the nearest row wins first and the distance within it second; otherwise an
      // item of another row could win over the end of a short last row.
      const double row = std::abs(p.Y - cy);
      if (best < 0 || row < bestRow) {
        best = i, bestRow = row, bestDistance = d;
        continue;
      }
      if (row > bestRow) continue;
    }
    if (best < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  const TRect& r = mLayoutRects[static_cast<size_t>(best)];
  // Right of the middle means after the item: with its left at 100 and a width of 80, x 150 gives
  // best + 1 and x 140 gives best. The result runs from 0 to Count().
  return best + (p.X - r.Left > mItems[static_cast<size_t>(best)]->Width() / 2 ? 1 : 0);
}

// --- mouse ---------------------------------------------------------------------------------------

int32_t TVirtualListView::PressIndexAt(const TPoint& screen) {
  TFrameControl* item = ItemControlAt(screen);
  return item ? IndexOf(item) : -1;
}

void TVirtualListView::FocusPressed(int32_t index, uint8_t keys) {
  const int32_t anchor = mAnchor;
  SetFocusedIndex(index);
  // Focusing moves the anchor to the new item; with Shift alone it is put back, so a range still
  // starts where it did. FocusKeyed does the same for Shift together with other keys too.
  if (keys == ssShift) mAnchor = anchor;
}

void TVirtualListView::FocusKeyed(int32_t target) {
  const int32_t anchor = mAnchor;
  SetFocusedIndex(target);
  if (mModifiers & ssShift) mAnchor = anchor;
}

// --- keyboard ------------------------------------------------------------------------------------

// From the focused item's layout rectangle (the first's without focus).
int32_t TVirtualListView::PageTarget(bool up) {
  const int32_t a = FocusedIndex();
  const TPoint client = GetClientSize();
  const TRect r = GetItemRect(a >= 0 ? a : 0);
  TPoint at;
  if (mVertical) {
    // From an item at 400 to 500 with a client of 200 the search goes to the point 600 for down
    // and 300 for up. An item longer than the client sets the step itself.
    const int32_t amount = std::max(r.Bottom - r.Top, client.Y);
    at = TPoint{(r.Left + r.Right) / 2, up ? r.Bottom - amount : r.Top + amount};
  } else {
    const int32_t amount = std::max(r.Right - r.Left, client.X);
    at = TPoint{up ? r.Right - amount : r.Left + amount, (r.Top + r.Bottom) / 2};
  }
  const int32_t index = ItemIndexAtContent(at);
  return index > 0 ? index : up ? 0 : Count() - 1;
}

int32_t TVirtualListView::RowTarget(bool up) {
  const int32_t a = FocusedIndex();
  const TRect r = GetItemRect(a >= 0 ? a : 0);
  const int32_t spacing = Spacing();
  // With spacing 10 and an item from 110 to 210 the point is at 99 or 221, just inside the row
  // above or below. Where no item lies there, as in a single line, the result is the first or last
  // item.
  const int32_t index =
      ItemIndexAtContent(TPoint{(r.Left + r.Right) / 2, up ? r.Top - spacing - 1 : r.Bottom + spacing + 1});
  return index >= 0 ? index : up ? 0 : Count() - 1;
}

}  // namespace slm
