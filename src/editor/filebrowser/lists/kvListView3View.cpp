// The list view's unit, part one: TFrameListView and its items.
#include "editor/filebrowser/lists/kvListView3View.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/filebrowser/lists/kvListView3Rules.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/geometry/kvRectUtils.h"

namespace slm::kvlistview3 {

namespace {

TPoint Centre(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }

// Restores a field when the scope ends.
template <class T>
struct TRestore {
  // A reference to the caller's field, so the destructor writes the saved value back on every way
  // out of the scope, early returns and exceptions included.
  T& Field;
  T Saved;
  explicit TRestore(T& field) : Field(field), Saved(field) {}
  ~TRestore() { Field = Saved; }
};

}  // namespace

// --- items ---------------------------------------------------------------------------------------

TListViewItem::TListViewItem(TDrawFrame* frame, TFrameListView* view) : TFrameControl(frame), mView(view) {
  const TPoint size = view->GetItemSize();
  // Resizing here runs AfterResize before the selection exists, which is why that method checks
  // mSelection.
  SetSize(size.X, size.Y);
  // The view's own creator goes first, then the toolkit's hook as it is set at this moment; later
  // changes to either do not reach items already made.
  TSelectionCreator creator = view->ItemSelectionCreator ? view->ItemSelectionCreator : SelectionCreator;
  mSelection = creator(CreateChildFrame(), TPoint{0, 0}, size, view->GetStyles());
  mSelection->SetSize(size.X, size.Y);
  // The border asks the container for the focus each time it is needed, so the item keeps no focus
  // flag that could go stale.
  mSelection->OnShowBorder = [this](TVirtualSelection*) {
    return mView && mView->mContainer && mView->mContainer->FocusedChild() == this;
  };
  mSelection->OnShow = [this](TVirtualSelection*, void*) { return IsShown(); };
}

void TListViewItem::Dispose() {
  if (!Released()) {
    // The content can outlive the item, so the item stops listening before it forgets the content.
    if (mContent && mContent->Events()) mContent->Events()->DetachHandler(this);
    mContent = nullptr;
    mSelection = nullptr;
  }
  TFrameControl::Dispose();
}

void TListViewItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The second test keeps a nil sender from matching an item that has no content.
  if (sender == mContent && sender) {
    if (code == kCtlAfterResize) CentreContent();
    // The content can be destroyed on its own; dropping the pointer here keeps CentreContent and
    // the hit tests off a dead control.
    if (code == kCtlDestroying) mContent = nullptr;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TListViewItem::AfterResize() {
  if (mSelection) mSelection->SetSize(mWidth, mHeight);
  CentreContent();
  TFrameControl::AfterResize();
}

// With content the item itself reports no hit, which leaves hits to the content. The view listens
// to the content's mouse for that reason, see SetContent.
int32_t TListViewItem::PtInControl(int32_t x, int32_t y) { return mContent ? 0 : TFrameControl::PtInControl(x, y); }

// Moves the handlers from the old content to the new one: the item follows its size and end, the
// view its mouse. The old content is not freed here.
void TListViewItem::SetContent(TFrameControl* content) {
  if (mContent && mContent->Events()) {
    mContent->Events()->DetachHandler(this);
    if (mView) mContent->Events()->RemoveHandler(kCtlMouse, mView);
  }
  mContent = content;
  if (content) {
    content->Events()->AddHandlers({kCtlAfterResize, kCtlDestroying}, this);
    if (mView) content->Events()->AddHandler(kCtlMouse, mView);
  }
  CentreContent();
}

void TListViewItem::CentreContent() {
  if (!mContent) return;
  // Content larger than the item starts at 0 instead of a negative place: 100 by 90 in an item of
  // 120 by 80 sits at 10, 0.
  mContent->SetPosition(std::max((mWidth - mContent->Width()) / 2, 0), std::max((mHeight - mContent->Height()) / 2, 0));
}

// The highlight of the selection control is the only record of the state, so an item without that
// control reads as unselected.
bool TListViewItem::IsSelected() const { return mSelection && mSelection->Highlighted(); }

void TListViewItem::SetSelected(bool selected) {
  if (mSelection) mSelection->SetHighlighted(selected);
}

void TListViewItem::MoveTo(int32_t index) {
  if (!mView) return;
  TFrameListView* view = mView;
  auto& items = view->mItems;
  auto it = std::find(items.begin(), items.end(), this);
  if (it == items.end()) return;
  view->BeginUpdate();
  items.erase(it);
  // The index counts places after the item is taken out: moving A to 2 in A B C D gives B C A D.
  // Larger values put it at the end.
  index = std::clamp(index, 0, static_cast<int32_t>(items.size()));
  items.insert(items.begin() + index, this);
  view->EndUpdate(0);
}

// Being partly inside the clip area is enough. The item's visible flag plays no part in the
// answer.
bool TListViewItem::IsShown() {
  if (!mView || !mView->mClip) return false;
  return !IsEmptyRect(IntersectRects(ControlScreenRect(this), mView->ClipScreenRect()));
}

// --- construction --------------------------------------------------------------------------------

TScrollHelper* CreateViewScrollHelper(TFrameListView* view) {
  // The qualified call takes the base control's CreateChildFrame directly, so the helper's frame
  // does not depend on an override in the view.
  return New<TScrollHelper>(view->TFrameControl::CreateChildFrame(), view->HorzScrollBar(), view->VertScrollBar(),
                            nullptr);
}

TFrameListView::TFrameListView(TDrawFrame* frame) : TListViewBase(frame) {
  mClip = New<TFrameTransparentControl>(CreateChildFrame());
  // The container sits inside the clip control: scrolling moves the container, and the clip
  // control bounds what can be seen of it.
  mContainer = New<TFrameTransparentControl>(mClip->CreateChildFrame());
  mContainer->Name = "container";
  mContainer->Events()->AddHandlers({kCtlFocusedChildChanged, kCtlFocusedChildChanging}, this);
  SetTabStop(true);
  // Comes last because it runs the first layout, which needs the clip control and the container
  // and also asks for the scroll bar.
  SetItemSize(TPoint{120, 80});
}

void TFrameListView::Dispose() {
  if (!Released()) {
    // The drag is called off first, while the view's items and controls are still there.
    if (mAction == lvaDragging) CancelFrameDrag(this);
    mAction = lvaNone;
    // Deliberately left raised: Clear's own update pair then cannot bring the count to zero, so no
    // layout runs on a view being taken apart.
    ++mUpdateCount;
    StopAutoScroll();
    Clear();
    FreeAndNil(mPress);
    FreeAndNil(mLast);
    mHorzBar = mVertBar = nullptr;
    // A nil container also turns later calls of Relayout, ScrollTo and HandleEvent into early
    // returns.
    mClip = mContainer = nullptr;
    mRubberBand = nullptr;
  }
  TFrameControl::Dispose();
}

// --- reading -------------------------------------------------------------------------------------

TListViewItem* TFrameListView::Items(int32_t index) const {
  // Answers nil for -1 and for Count, values the hit tests do return, so callers can pass those on
  // unchecked.
  return index >= 0 && index < Count() ? mItems[static_cast<size_t>(index)] : nullptr;
}

int32_t TFrameListView::IndexOf(TListViewItem* item) const {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  return it == mItems.end() ? -1 : static_cast<int32_t>(it - mItems.begin());
}

// The container's focused child is the source, not a stored index, so the answer stays right when
// items are moved or inserted. It is -1 without focus.
int32_t TFrameListView::FocusedIndex() const {
  if (!mContainer) return -1;
  return IndexOf(dynamic_cast<TListViewItem*>(mContainer->FocusedChild()));
}

bool TFrameListView::IsSelected(int32_t index) const {
  TListViewItem* item = Items(index);
  return item && item->IsSelected();
}

TRect TFrameListView::GetItemRect(int32_t index) {
  TListViewItem* item = Items(index);
  return item ? ControlScreenRect(item) : TRect{};
}

TPoint TFrameListView::GetItemSize() {
  const double zoom = std::max(mZoom, kViewMinZoom);
  // A handler decides the size alone: the styles' scale is not applied afterwards, so it must
  // include it.
  if (OnGetItemSize) {
    TPoint size;
    OnGetItemSize(mBaseItemSize, size, zoom);
    return size;
  }
  TControlStyles* styles = GetStyles();
  const double s = styles ? styles->ScaleX : 1.0;
  // The horizontal scale serves both axes. A base of 120 by 80 at zoom 1.5 and scale 1.25 gives
  // 225 by 150.
  return TPoint{RoundToInt(mBaseItemSize.X * zoom * s), RoundToInt(mBaseItemSize.Y * zoom * s)};
}

TRect TFrameListView::ClipScreenRect() { return ControlScreenRect(mClip); }

TPoint TFrameListView::ScreenToContainer(const TPoint& screen) {
  TPoint origin;
  // The container's origin moves with scrolling, so the result is a place in the whole content,
  // not in the visible part.
  mContainer->ClientToScreen(0, 0, origin);
  return TPoint{screen.X - origin.X, screen.Y - origin.Y};
}

// --- layout --------------------------------------------------------------------------------------

int32_t TFrameListView::Columns(int32_t width) {
  const TPoint item = GetItemSize();
  // Each item is counted one pixel wider than it is: 120 wide items give 4 columns in 500 pixels,
  // but 3 in 480. Relayout divides the same way, and the two must agree for hit tests to find the
  // right row.
  return std::max(width / std::max(item.X + 1, 1), 1);
}

TPoint TFrameListView::ContentSize() {
  const TPoint item = GetItemSize();
  const int32_t spacing = Spacing();
  const int32_t n = Count();
  if (mVertical) {
    const int32_t columns = Columns(mClip->Width());
    // A part-filled row counts as a whole one: 10 items in 4 columns make 3 rows, with spacing
    // between them but not after the last.
    const int32_t rows = n / columns + (n % columns ? 1 : 0);
    return TPoint{mClip->Width(), rows * item.Y + spacing * std::max(rows - 1, 0)};
  }
  return TPoint{n * item.X + spacing * std::max(n - 1, 0), mClip->Height()};
}

void TFrameListView::Relayout() {
  if (mUpdateCount > 0 || !mContainer) return;
  const int32_t focused = FocusedIndex();
  TListViewItem* focusedItem = Items(focused);
  // Read before anything moves, because afterwards the old visibility can no longer be told. Only
  // an item that was in sight is brought back into sight below.
  const bool focusedVisible = focusedItem && focusedItem->IsShown();
  const TPoint content = ContentSize();
  mContainer->SetSize(content.X, content.Y);
  // UpdateScrollBars scrolls, and ScrollTo would then show and hide items by the old places. The
  // raised count holds that back until the new places are known.
  ++mArranging;
  UpdateScrollBars();
  --mArranging;
  const TPoint item = GetItemSize();
  const int32_t spacing = Spacing();
  const int32_t width = mContainer->Width();
  int32_t columns = Count() > 0 ? Count() : 1;
  double extra = 0;
  int32_t y = 0;
  if (mVertical) {
    columns = width / std::max(item.X + 1, 1);
    if (columns < 2) {
      columns = 1;
      // A single column puts all spare width around the item: 200 wide with a 120 wide item leaves
      // 80, so the item starts at 40.
      extra = std::max(width - item.X, 0);
    } else {
      // Spare width is shared out evenly: 500 wide with 4 items of 120 leaves 5 per column, half
      // of it (rounded to 3) in front, so the items start at 3, 128, 253 and 378.
      extra = static_cast<double>(width - columns * item.X) / columns;
    }
  } else {
    y = std::max((mContainer->Height() - item.Y) / 2, 0);
  }
  // Holds where each item is going. During an animation the items themselves are still elsewhere,
  // and index lookups use these targets.
  mPlaces.assign(mItems.size(), TPoint{});
  const int32_t half = RoundToInt(extra / 2);
  for (int32_t i = 0; i < Count(); ++i) {
    const int32_t column = i % columns;
    if (i > 0 && column == 0) y += item.Y + spacing;
    const TPoint target{RoundToInt(half + column * (item.X + extra)), y};
    mPlaces[static_cast<size_t>(i)] = target;
    TListViewItem* it = mItems[static_cast<size_t>(i)];
    it->SetSize(item.X, item.Y);
    if (mLayoutAnimationTime > 0) {
      mMovesMade = true;
      TMoveHelper* move = GetListMoveHelper(it, nullptr);
      // Taking the handler off first keeps it from being registered twice when the item already
      // has a move helper.
      move->Events()->RemoveHandler(kCtlChange, this);
      move->Events()->AddHandler(kCtlChange, this);
      move->MoveTo(target, mLayoutAnimationTime);
    } else {
      // A helper left from an earlier animation would go on pulling the item to its old target.
      // The flag spares the lookup in views that have not animated.
      if (mMovesMade)
        if (TMoveHelper* move = FindListMoveHelper(it)) move->Free();
      it->SetPositionPt(target);
    }
  }
  ShowItemsInView();
  if (focusedVisible) {
    // Bringing the item back after a layout is a jump, not an animated scroll; the restore returns
    // the time to the view's setting.
    TRestore<int32_t> restore(ScrollIntoViewTime);
    ScrollIntoViewTime = 0;
    MakeItemVisible(focused);
  }
  Change(nullptr);
}

// Items far out of sight are hidden, so that a repaint of a long list visits only the rows near
// the clip area; a page on either side stays shown for scrolling, moving items stay shown.
void TFrameListView::ShowItemsInView() {
  // The counts differ when items were added or removed and no layout has followed; the places then
  // belong to other items.
  if (mPlaces.size() != mItems.size()) return;
  TPoint at;
  mContainer->GetPosition(at);
  const int32_t w = mClip->Width(), h = mClip->Height();
  // The clip area in container coordinates, grown by one page on each side. With the container at
  // -300 and a clip width of 500 it spans -200 to 1300.
  const TRect near{-at.X - w, -at.Y - h, -at.X + 2 * w, -at.Y + 2 * h};
  const TPoint item = GetItemSize();
  for (size_t i = 0; i < mItems.size(); ++i) {
    const TPoint& p = mPlaces[i];
    bool shown = !IsEmptyRect(IntersectRects(TRect{p.X, p.Y, p.X + item.X, p.Y + item.Y}, near));
    if (!shown && mMovesMade) {
      const TMoveHelper* move = FindListMoveHelper(mItems[i]);
      // A moving item may still be crossing the view although its target lies far outside.
      shown = move && move->Running();
    }
    mItems[i]->SetVisible(shown);
  }
}

void TFrameListView::WantBars() {
  auto want = [this](TFrameScrollBar*& bar, bool vertical, bool wanted) {
    if (wanted && !bar) {
      // Without an installed allocator the view works without a bar, which is why the scrolling
      // methods test for nil.
      if (!AllocFrameScrollBar) return;
      bar = AllocFrameScrollBar(TFrameControl::CreateChildFrame(), GetStyles(), vertical ? 2 : 3);
      if (!bar) return;
      // Starts disabled; UpdateScrollBars enables it once the content is known to be longer than
      // the clip area.
      bar->SetEnabled(false);
      bar->Events()->AddHandlers({kCtlChange, kCtlMouse, kCtlDestroying}, this);
    } else if (!wanted && bar) {
      // Resets this axis before its bar goes, since otherwise the container would stay shifted
      // with nothing left to move it back.
      ScrollTo(vertical, 0);
      FreeAndNil(bar);
    }
  };
  want(mHorzBar, false, !mVertical);
  want(mVertBar, true, mVertical);
}

void TFrameListView::UpdateScrollBars() {
  WantBars();
  TFrameScrollBar* bar = AxisBar();
  if (!bar) return;
  const int32_t clip = mVertical ? mClip->Height() : mClip->Width();
  const int32_t content = mVertical ? mContainer->Height() : mContainer->Width();
  const TPoint item = GetItemSize();
  double page = content > 0 ? static_cast<double>(clip) / content : 1;
  // Written as a negated range so that zero, negative and above-one values all end as one full
  // page, which disables the bar.
  if (!(page > 0 && page <= 1)) page = 1;
  // The position runs from 0 to 1 over the hidden length, so one item is its share of that. Clip
  // 400, content 1000 and items of 80 with spacing 4 give 84 / 600 = 0.14.
  const double step =
      content > clip ? static_cast<double>((mVertical ? item.Y : item.X) + Spacing()) / (content - clip) : 1;
  // Marks the changes below as the view's own while the bar is being set; the scroll they call for
  // is made once, explicitly, at the end.
  ++mIgnoreBars;
  bar->SetParams(bar->Position, static_cast<float>(page));
  bar->SetLineStep(static_cast<float>(step));
  bar->SetPageStep(static_cast<float>(page));
  bar->SetEnabled(page < 1);
  --mIgnoreBars;
  ScrollTo(mVertical, page < 1 ? bar->Position : 0);
}

void TFrameListView::ScrollTo(bool vertical, double position) {
  if (!mContainer) return;
  const int32_t clip = vertical ? mClip->Height() : mClip->Width();
  const int32_t content = vertical ? mContainer->Height() : mContainer->Width();
  // The share of the hidden length, negative because the container moves back: clip 400, content
  // 1000 and position 0.5 give -300. The unrounded value is kept so that later sums do not gather
  // rounding errors.
  mScrollOffset[vertical ? 1 : 0] = -position * std::max(content - clip, 0);
  mContainer->SetPosition(RoundToInt(mScrollOffset[0]), RoundToInt(mScrollOffset[1]));
  if (mArranging == 0) ShowItemsInView();
}

void TFrameListView::AfterResize() {
  const int32_t thick = Scale(kViewBarThickness);
  if (mHorzBar) mHorzBar->SetBounds(TRect{0, mHeight - thick, mWidth, mHeight});
  if (mVertBar) mVertBar->SetBounds(TRect{mWidth - thick, 0, mWidth, mHeight});
  // The bar's thickness is set aside along the layout's axis whether or not the bar is enabled, so
  // the clip size does not jump when content starts to overflow.
  const int32_t w = mWidth - mMargins.Left - mMargins.Right - (mVertical ? thick : 0);
  const int32_t h = mHeight - mMargins.Top - mMargins.Bottom - (mVertical ? 0 : thick);
  // A view smaller than its margins and bar gets an empty clip area, not a negative one.
  mClip->SetBounds(TRect{mMargins.Left, mMargins.Top, mMargins.Left + std::max(w, 0), mMargins.Top + std::max(h, 0)});
  if (TDrawFrame* f = mClip->Frame()) {
    f->SetClipRect(TRect{0, 0, mClip->Width(), mClip->Height()});
    f->SetClipped(true);
  }
  // Follows the new clip bounds because columns and pages are computed from them. It can also
  // create a bar.
  Relayout();
  // A new bar is placed once it exists.
  if (mHorzBar) mHorzBar->SetBounds(TRect{0, mHeight - thick, mWidth, mHeight});
  if (mVertBar) mVertBar->SetBounds(TRect{mWidth - thick, 0, mWidth, mHeight});
  if (TDrawFrame* f = Frame()) {
    f->SetClipRect(TRect{0, 0, mWidth, mHeight});
    f->SetClipped(true);
  }
  TFrameControl::AfterResize();
}

int32_t TFrameListView::GetPreferredWidth() { return PreferredWidthFor(GetItemSize()); }

int32_t TFrameListView::GetPreferredHeight(int32_t width) {
  // The width left after the allowance is what the columns are counted in.
  return PreferredHeightFor(GetItemSize(), Spacing(), width - Scale(kViewPreferredAllowance));
}

// --- settings ------------------------------------------------------------------------------------

void TFrameListView::SetItemSize(const TPoint& base) {
  mBaseItemSize = base;
  Relayout();
}

void TFrameListView::SetZoom(double zoom) {
  // Stored as given; GetItemSize raises values that are too small when it reads them.
  mZoom = zoom;
  Relayout();
}

void TFrameListView::FocusChanged() {
  for (TListViewItem* item : mItems)
    if (item->Selection()) item->Selection()->SetActive(Focused());
  TFrameControl::FocusChanged();
}

// --- updates and items ---------------------------------------------------------------------------

TDrawFrame* TFrameListView::AddItem(int32_t index) {
  // The item reads its size and selection creator from the view while it is built, so both should
  // be set before items are added.
  auto* item = New<TListViewItem>(mContainer->CreateChildFrame(), this);
  // FocusChanged reaches only the items present at that time, so a new one is given the current
  // state here.
  if (item->Selection()) item->Selection()->SetActive(Focused());
  item->Events()->AddHandlers({kCtlMouse, kCtlDestroying}, this);
  // An index below 0 inserts at the front and one past the end appends.
  index = std::clamp(index, 0, Count());
  mItems.insert(mItems.begin() + index, item);
  TDrawFrame* frame = item->CreateChildFrame();
  Relayout();
  return frame;
}

// Runs when an item is being destroyed, so it only forgets it and frees nothing. Unknown items are
// ignored.
void TFrameListView::DropItem(TListViewItem* item) {
  auto it = std::find(mItems.begin(), mItems.end(), item);
  if (it == mItems.end()) return;
  mItems.erase(it);
  // The places after the removed item no longer match their indices, and inside an update no
  // layout would refill them.
  mPlaces.clear();
  Relayout();
}

void TFrameListView::Clear() {
  BeginUpdate();
  std::vector<TListViewItem*> items;
  // The list is emptied before any item is freed, so code that runs during the freeing sees an
  // empty view and not half-freed items.
  items.swap(mItems);
  // The focus goes first, while the focused item still exists. In the loop each item loses the
  // view as listener before Free, so its end does not come back to DropItem.
  if (mContainer) mContainer->SetFocusedChild(nullptr);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->Events()->DetachHandler(this);
    (*it)->Free();
  }
  mPlaces.clear();
  EndUpdate(0);
}

void TFrameListView::SelectAll() {
  BeginUpdate();
  for (int32_t i = 0; i < Count(); ++i) SetSelected(i, true);
  EndUpdate(0);
}

// --- events --------------------------------------------------------------------------------------

void TFrameListView::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!mContainer) return;
  if (sender == mContainer) {
    // Handled on both events so that the item holding the focus before the change and the one
    // holding it after both redraw their borders.
    if (code == kCtlFocusedChildChanging || code == kCtlFocusedChildChanged)
      if (auto* item = dynamic_cast<TListViewItem*>(mContainer->FocusedChild()))
        if (item->Selection()) item->Selection()->Invalidate();
    return;
  }
  // Comes before the update check, because pointers to dying controls must be dropped even while
  // updates are held.
  if (code == kCtlDestroying) {
    if (sender == mHorzBar) mHorzBar = nullptr;
    if (sender == mVertBar) mVertBar = nullptr;
    if (sender == mAutoScroll) mAutoScroll = nullptr;
    if (auto* item = dynamic_cast<TListViewItem*>(sender)) DropItem(item);
    return;
  }
  if (mUpdateCount > 0) return;
  // The band's size drives the selection: each resize selects anew by its current screen
  // rectangle.
  if (code == kCtlAfterResize && sender == mRubberBand && mAction == lvaSelection) {
    DoSelectItemRect(ControlScreenRect(mRubberBand));
    return;
  }
  HandleScrollAndMouse(sender, code, param);
}

// --- selection -----------------------------------------------------------------------------------

void TFrameListView::SetSelected(int32_t index, bool selected) {
  if (TListViewItem* item = Items(index)) item->SetSelected(selected);
}

void TFrameListView::SetFocusedIndex(int32_t index) {
  mFocusedIndex = index;
  // An index outside the list gives nil here, which clears the focus, and then scrolls nothing.
  mContainer->SetFocusedChild(Items(index));
  MakeItemVisible(index);
}

// Keyboard and clicks focus with their own scroll time for the call.
void TFrameListView::FocusItem(int32_t index, int32_t scrollTime) {
  // The scroll time is read deep inside ScrollRectIntoView, so it is swapped in the field for the
  // call and put back afterwards.
  TRestore<int32_t> restore(ScrollIntoViewTime);
  ScrollIntoViewTime = scrollTime;
  SetFocusedIndex(index);
}

// --- scrolling -----------------------------------------------------------------------------------

void TFrameListView::MouseWheel(TMouseData* mouse) {
  // Turns with Shift, Ctrl or Alt held do not scroll.
  if (ListKeysOf(mouse->Shift) != 0 || mouse->WheelSteps == 0) return;
  TFrameScrollBar* bar = AxisBar();
  if (!bar || !bar->IsEnabled()) return;
  // A positive turn moves toward the start. One event moves one line step, however many steps it
  // reports.
  const float step = mouse->WheelSteps > 0 ? -bar->LineStep : bar->LineStep;
  SetBarPosition(bar, std::clamp(bar->Position + step, 0.0f, 1.0f));
}

void TFrameListView::MakeItemVisible(int32_t index) {
  TListViewItem* item = Items(index);
  if (!item) return;
  const TRect r = ControlScreenRect(item);
  if (!RectInside(r, ClipScreenRect())) ScrollRectIntoView(r);
}

void TFrameListView::ScrollRectIntoView(const TRect& r) {
  const TRect clip = ClipScreenRect();
  if (RectInside(r, clip)) return;
  TFrameScrollBar* bar = AxisBar();
  const bool vertical = mVertical;
  const int32_t clipExtent = vertical ? mClip->Height() : mClip->Width();
  const int32_t content = vertical ? mContainer->Height() : mContainer->Width();
  if (!bar || content <= clipExtent) return;
  const int32_t nearR = vertical ? r.Top : r.Left, farR = vertical ? r.Bottom : r.Right;
  const int32_t nearC = vertical ? clip.Top : clip.Left, farC = vertical ? clip.Bottom : clip.Right;
  int32_t move = 0;
  // The near edge is tested first, so an item larger than the clip area shows its start.
  if (nearR < nearC)
    move = nearC - nearR;
  else if (farR > farC)
    move = farC - farR;
  if (move == 0) return;
  const double range = content - clipExtent;
  // Clip 400, content 1000 and offset -300 with an item reaching 50 below the clip give -350 and a
  // target of 350 / 600 = 0.583. The clamp stops at the content's ends.
  const double offset = std::clamp(mScrollOffset[vertical ? 1 : 0] + move, -range, 0.0);
  const double distance = std::abs(offset - mScrollOffset[vertical ? 1 : 0]);
  const float target = static_cast<float>(-offset / range);
  // Longer ways take longer, up to one and a half times the set time: at 200 ms no more than 300.
  const int32_t duration =
      AnimateScrollIntoView ? RoundToInt(ScrollIntoViewTime * std::min(distance / kViewScrollReference, 1.5)) : 0;
  RunScroll(vertical, target, duration);
}

void TFrameListView::RunScroll(bool vertical, float target, int32_t durationMs) {
  // One helper at a time: the earlier one has to stop before mAutoScroll is given a new one, or
  // both would move the bar.
  StopAutoScroll();
  TFrameScrollBar* bar = vertical ? mVertBar : mHorzBar;
  if (!bar) return;
  if (ScrollHelperCreator && IsEnabled() && durationMs != 0) {
    mAutoScroll = ScrollHelperCreator(this);
    if (mAutoScroll) {
      mAutoScroll->Events()->AddHandlers({kCtlChange, kCtlDestroying}, this);
      // The helper is given both axes, so the one not being scrolled is passed its present
      // position and stays put.
      const float horz = vertical ? (mHorzBar ? mHorzBar->Position : 0) : target;
      const float vert = vertical ? target : (mVertBar ? mVertBar->Position : 0);
      mAutoScroll->StartScroll(horz, vert, durationMs);
      return;
    }
  }
  // The direct way, for a zero duration, a disabled view or no helper.
  SetBarPosition(bar, target);
}

void TFrameListView::StartAutoScroll(const TPoint& screen) {
  StopAutoScroll();
  TFrameScrollBar* bar = AxisBar();
  if (!bar || !bar->IsEnabled() || bar->PageSize <= 0) return;
  TPoint local;
  ScreenToControl(mClip, screen, local);
  bool towardEnd = false;
  const int32_t t = AutoScrollBandTime(mVertical ? local.Y : local.X, mVertical ? mClip->Height() : mClip->Width(),
                                       AutoScrollTimePerPage, mVertical, towardEnd);
  if (t <= 0) return;
  const float target = towardEnd ? 1.0f : 0.0f;
  // The way left, counted in pages, times the time per page: from 0.25 to 1 with a page of 0.25 is
  // 3 pages, 900 ms at 300 each. The absolute value covers scrolling toward the start.
  const int32_t duration = std::abs(RoundToInt((target - bar->Position) * t / bar->PageSize));
  // The bar is already at that end, or so near that the time rounds to nothing.
  if (duration == 0) return;
  RunScroll(mVertical, target, duration);
}

void TFrameListView::CheckAutoScroll(const TPoint& screen) {
  const TRect clip = ClipScreenRect();
  const int32_t band = Scale(kViewAutoScrollBand);
  const TRect quiet{clip.Left + band, clip.Top + band, clip.Right - band, clip.Bottom - band};
  // Away from the edges a running scroll ends, whatever the current action is.
  if (PointInRect(quiet, screen.X, screen.Y)) {
    StopAutoScroll();
    return;
  }
  if (std::find(AutoScrollActions.begin(), AutoScrollActions.end(), mAction) == AutoScrollActions.end()) return;
  // A drag that has left the clip area may be heading for another target, so it starts no scroll
  // here; a rubber band pulled outside still does.
  if (mAction == lvaDragging && !PointInRect(clip, screen.X, screen.Y)) return;
  StartAutoScroll(screen);
}

// --- hit tests -----------------------------------------------------------------------------------

int32_t TFrameListView::IndexAtPoint(const TPoint& screen) {
  const TPoint p = ScreenToContainer(screen);
  const TPoint item = GetItemSize();
  const int32_t n = Count();
  auto lastLeftOf = [&](int32_t first, int32_t end) {
    int32_t found = first;
    for (int32_t i = first; i < end && i < n; ++i)
      if (static_cast<size_t>(i) < mPlaces.size() && mPlaces[static_cast<size_t>(i)].X < p.X) found = i;
    return found;
  };
  int32_t result;
  if (mVertical) {
    if (p.Y <= 0) return -1;
    const int32_t row = p.Y / (item.Y + Spacing());
    const int32_t columns = Columns(mContainer->Width());
    const int32_t first = row * columns;
    // With 10 items in 4 columns, row 2 starts at 8 and searches 8 and 9; row 3 would start at 12
    // and answers 10.
    result = first >= n ? n : lastLeftOf(first, first + columns);
  } else {
    result = lastLeftOf(0, n);
  }
  return std::min(result, n);
}

TListViewItem* TFrameListView::ItemAt(const TPoint& screen, bool contentOnly) {
  TListViewItem* item = Items(IndexAtPoint(screen));
  if (!item || !item->IsVisible()) return nullptr;
  TPoint local;
  ScreenToControl(item, screen, local);
  if (!PointInRect(TRect{0, 0, item->Width(), item->Height()}, local.X, local.Y)) return nullptr;
  // A selected item is hit anywhere in its rectangle, an unselected one only where its content
  // reports a hit, so a press on the bare area around the content counts as empty space.
  if (contentOnly && !item->IsSelected()) {
    TFrameControl* content = item->Content();
    if (!content) return nullptr;
    TPoint at, hitLocal;
    content->GetPosition(at);
    int32_t hit = 0;
    if (!content->ControlAt(local.X - at.X, local.Y - at.Y, hit, hitLocal)) return nullptr;
  }
  return item;
}

int32_t TFrameListView::ItemAtPoint(const TPoint& screen, int32_t& part) {
  const TPoint p = ScreenToContainer(screen);
  // Tests the items' present bounds, not their layout places, so items still moving are found
  // where they are seen.
  for (int32_t i = 0; i < Count(); ++i) {
    TRect r;
    mItems[static_cast<size_t>(i)]->GetBoundsRect(r);
    if (!PointInRect(r, p.X, p.Y)) continue;
    const int32_t x = p.X - r.Left, w = r.Right - r.Left;
    // Part 0 is a strip at either side; between the strips 1 is the left half and 2 the right.
    part = x < kViewPartEdge || x >= w - kViewPartEdge ? 0 : x < w / 2 ? 1 : 2;
    return i;
  }
  part = 0;
  int32_t index = IndexAtPoint(screen);
  // Outside all items, a nearest index equal to the last item becomes Count, the place after the
  // end.
  if (index >= 0 && index == Count() - 1) index = Count();
  return index;
}

// --- mouse ---------------------------------------------------------------------------------------

bool TFrameListView::ItemIntersects(int32_t index, const TRect& screenRect) {
  TListViewItem* item = Items(index);
  return item && !IsEmptyRect(IntersectRects(ControlScreenRect(item), screenRect));
}

TRect TFrameListView::VisibleInContent() {
  TPoint at;
  mContainer->GetPosition(at);
  // The container's position is the negated scroll offset: at 0, -300 a clip area of 500 by 400
  // shows 0, 300 to 500, 700.
  return TRect{-at.X, -at.Y, -at.X + mClip->Width(), -at.Y + mClip->Height()};
}

// On empty space ItemAt gives nil, which IndexOf does not find, so the answer is -1.
int32_t TFrameListView::PressIndexAt(const TPoint& screen) { return IndexOf(ItemAt(screen, true)); }

void TFrameListView::FocusClicked(int32_t index) { FocusItem(index, 50); }

void TFrameListView::FocusPressed(int32_t index, uint8_t keys) {
  // Read before focusing, so that a Shift press keeps the range's start whatever focusing does;
  // other presses start a new range at the focused item.
  const int32_t anchor = mAnchor;
  FocusItem(index, 50);
  mAnchor = keys & ssShift ? anchor : FocusedIndex();
}

void TFrameListView::FocusKeyed(int32_t target) {
  const int32_t anchor = mAnchor;
  // Keyboard focusing jumps.
  FocusItem(target, 0);
  // Like FocusPressed, but Shift comes from mModifiers, as no keys are passed in.
  mAnchor = mModifiers & ssShift ? anchor : target;
}

// The first and last rows scroll fully into view: an edge within one item of the container's edge
// is stretched to it.
void TFrameListView::RevealFocusedOnRelease() {
  TListViewItem* item = Items(FocusedIndex());
  if (!item) return;
  TRect r;
  item->GetBoundsRect(r);
  const TPoint size = GetItemSize();
  // An item 120 wide starting at 3 is treated as starting at 0, so the small margin before it
  // scrolls into view too.
  if (r.Left < size.X) r.Left = 0;
  if (r.Top < size.Y) r.Top = 0;
  if (mContainer->Width() - r.Right < size.X) r.Right = mContainer->Width();
  if (mContainer->Height() - r.Bottom < size.Y) r.Bottom = mContainer->Height();
  TPoint origin;
  mContainer->ClientToScreen(0, 0, origin);
  ScrollRectIntoView(TRect{r.Left + origin.X, r.Top + origin.Y, r.Right + origin.X, r.Bottom + origin.Y});
}

// --- keyboard ------------------------------------------------------------------------------------

// From the middle of the focused item (the first without focus).
int32_t TFrameListView::PageTarget(bool up) {
  const int32_t a = FocusedIndex();
  const TPoint item = GetItemSize();
  const TPoint from = Centre(GetItemRect(a >= 0 ? a : 0));
  // At least one item's length, so a page key still advances when the clip area is smaller than an
  // item.
  const int32_t amount = mVertical ? std::max(item.Y, mClip->Height()) : std::max(item.X, mClip->Width());
  const int32_t sign = up ? -1 : 1;
  const TPoint at = mVertical ? TPoint{from.X, from.Y + sign * amount} : TPoint{from.X + sign * amount, from.Y};
  // May answer -1 or Count past the ends, so the result is not yet a valid item index.
  return IndexAtPoint(at);
}

int32_t TFrameListView::RowTarget(bool up) {
  const int32_t a = FocusedIndex();
  const TPoint from = Centre(GetItemRect(a >= 0 ? a : 0));
  const int32_t step = GetItemSize().Y + Spacing();
  const TPoint at{from.X, from.Y + (up ? -step : step)};
  TRect box = ControlScreenRect(mContainer);
  // One pixel of slack on each side keeps a point exactly on the container's edge inside.
  box = TRect{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1};
  // Leaving the content keeps the focused index, so Up in the first row stays put. Down into a
  // part-filled row takes its last item left of the point: from item 7 of 10 in 4 columns that is
  // item 9.
  return PointInRect(box, at.X, at.Y) ? IndexAtPoint(at) : a;
}

}  // namespace slm::kvlistview3
