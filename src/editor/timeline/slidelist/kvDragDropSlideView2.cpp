/*
 * Turns the position of a drag over the slide list into an insertion index, shows that place and
 * passes the drop on to a callback. DragOver asks the list for the index, ShowGap sends the items
 * from there on aside through their move helpers, and PlaceCaret puts the dashed caret between the
 * two neighbouring selection frames. The caret listens to those frames and shifts with them, so it
 * needs no call while they slide. RemoveFeedback undoes this and runs before the drop action.
 * AttachSlideListDropHelper creates the helper or finds the one the list already has.
 */
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"

#include <algorithm>

#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int32_t kDashLength = 3;
constexpr int32_t kDashGap = 2;
// Fewer rows than this left at a dash's start: it runs to the bottom rather than leave a stub.
constexpr int32_t kLastDashRows = 8;
constexpr int32_t kAnimatedGap = 4;
constexpr int32_t kAnimatedTime = 200;

// Where the frame stands from where its move helper keeps it at home; 0 without a helper.
TPoint OffsetFromHome(TFrameControl* frame) {
  if (frame == nullptr) return TPoint{0, 0};
  TItemMoveHelper* helper = FindItemMoveAnimationHelper(frame);
  if (helper == nullptr) return TPoint{0, 0};
  TPoint at;
  frame->GetPosition(at);
  return TPoint{at.X - helper->Home.X, at.Y - helper->Home.Y};
}

TRect ScreenRect(TFrameControl* control) {
  TPoint origin;
  control->ClientToScreen(0, 0, origin);
  return TRect{origin.X, origin.Y, origin.X + control->Width(), origin.Y + control->Height()};
}

}  // namespace

std::vector<std::pair<int32_t, int32_t>> DragDropCaretDashes(int32_t height) {
  // For a height of 20 the first dash gets 3 + 0 + 1 = 4 rows, so the dashes are 0-4, 6-9, 11-14
  // and 16-20: at 16 just 4 rows remain, and the dash takes them all. A height of 0 gives no
  // dashes.
  std::vector<std::pair<int32_t, int32_t>> dashes;
  int32_t length = kDashLength + (height % 5) / 2 + 1;
  // The step adds the length of the dash just made before the length falls back to 3, so the
  // longer first dash still gets its full gap.
  for (int32_t y = 0; y < height; y += length + kDashGap, length = kDashLength) {
    if (height - y < kLastDashRows) length = height - y;
    dashes.emplace_back(y, std::min(y + length, height));
  }
  return dashes;
}

// --- caret ---------------------------------------------------------------------------------------

TFrameDragDropCaret::TFrameDragDropCaret(TDrawFrame* frame) : TFrameControl(frame) { SetTabStop(false); }

void TFrameDragDropCaret::Dispose() {
  if (!Released()) {
    Watch(mNeighbours[0], false);
    Watch(mNeighbours[1], false);
    mNeighbours[0] = mNeighbours[1] = nullptr;
  }
  TFrameControl::Dispose();
}

void TFrameDragDropCaret::Watch(TFrameControl* frame, bool watch) {
  if (frame == nullptr) return;
  if (watch) frame->Events()->AddHandlers({kCtlAfterMove, kCtlDestroying}, this);
  else if (!frame->Released()) frame->Events()->DetachHandler(this);
}

void TFrameDragDropCaret::SetNeighbours(TFrameControl* before, TFrameControl* after, const TPoint& point) {
  TFrameControl* wanted[2] = {before, after};
  // Moving from (A, B) to (B, C): the first pass drops A and keeps B, which now fills both slots;
  // the second pass must not unwatch B, since slot 0 still wants it, and starts watching C.
  for (int32_t k = 0; k < 2; ++k) {
    if (mNeighbours[k] == wanted[k]) continue;
    // The other slot may hold the same frame: it stays watched then.
    if (mNeighbours[k] != nullptr && mNeighbours[k] != wanted[1 - k] && mNeighbours[k] != mNeighbours[1 - k])
      Watch(mNeighbours[k], false);
    if (wanted[k] != nullptr && wanted[k] != mNeighbours[0] && wanted[k] != mNeighbours[1]) Watch(wanted[k], true);
    mNeighbours[k] = wanted[k];
  }
  mBase = point;
  Follow();
}

void TFrameDragDropCaret::Follow() {
  const TPoint a = OffsetFromHome(mNeighbours[0]);
  const TPoint b = OffsetFromHome(mNeighbours[1]);
  // With the item before at home and the item after 4 pixels aside, the caret moves by (0 + 4) / 2
  // = 2 and stands in the middle of the gap.
  SetPosition(mBase.X + (a.X + b.X) / 2, mBase.Y + (a.Y + b.Y) / 2);
}

void TFrameDragDropCaret::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (sender != nullptr && (sender == mNeighbours[0] || sender == mNeighbours[1])) {
    if (code == kCtlDestroying) {
      for (TFrameControl*& n : mNeighbours)
        if (n == sender) n = nullptr;
    } else if (code == kCtlAfterMove) {
      Follow();
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameDragDropCaret::Paint(TDrawSurface* surface) {
  const int32_t x = mWidth / 2;
  for (const auto& [top, bottom] : DragDropCaretDashes(mHeight)) surface->FillRect(TRect{x, top, x + 1, bottom}, 0xFF000000);
}

// --- helper --------------------------------------------------------------------------------------

TDragDropHelper_SlideView::TDragDropHelper_SlideView(TDragDropManager* manager, TVirtualListView* list)
    : TDragDropHelper(manager, list) {}

void TDragDropHelper_SlideView::Dispose() {
  FreeCaret();
  TDragDropHelper::Dispose();
}

TVirtualListView* TDragDropHelper_SlideView::List() const { return static_cast<TVirtualListView*>(Control()); }

void TDragDropHelper_SlideView::SetAnimated(bool animated) {
  GapWidth = animated ? kAnimatedGap : 0;
  AnimationTime = animated ? kAnimatedTime : 0;
}

bool TDragDropHelper_SlideView::CanAccept(TDragDropData* data, TMouseData* mouse) {
  return AcceptTest && AcceptTest(data, mouse) != 0;
}

int32_t TDragDropHelper_SlideView::DragOver(TDragDropData* data, TMouseData* mouse, int32_t state) {
  TVirtualListView* list = List();
  bool inside = false;
  if (state != kDragLeave && list != nullptr && mouse != nullptr) {
    TPoint local;
    ScreenToControl(list, mouse->ScreenPt, local);
    const TPoint client = list->GetClientSize();
    inside = PointInRect(TRect{0, 0, client.X, client.Y}, local.X, local.Y);
  }
  if (!inside) {
    RemoveFeedback();
    return 0;
  }
  const int32_t index = list->InsertIndexAt(mouse->ScreenPt);
  // InsertIndexAt gives -1 for an empty list; the drop is still accepted, there is just no item to
  // put the caret beside.
  if (index < 0) {
    RemoveFeedback();
    return 1;
  }
  const bool fromHere = data != nullptr && data->Source() == list;
  if (fromHere) {
    // One contiguous run dropped at its own place moves nothing: no gap shows there.
    int32_t first = -1;
    int32_t last = -1;
    bool contiguous = true;
    for (int32_t k = 0; k < list->Count(); ++k) {
      if (!list->IsSelected(k)) continue;
      if (first < 0) first = k;
      else if (k != last + 1) contiguous = false;
      last = k;
    }
    // With items 2 and 3 selected, the insertion indexes 2, 3 and 4 leave the order as it is. With
    // 1 and 3 selected the run is broken, so the gap shows at each index.
    if (first >= 0 && contiguous && index >= first && index <= last + 1) {
      RemoveFeedback();
      return 1;
    }
  }
  ShowGap(index);
  if (!fromHere) AutoScrollForDrag(list, mouse);
  return 1;
}

void TDragDropHelper_SlideView::ShowGap(int32_t index) {
  TVirtualListView* list = List();
  const int32_t count = list->Count();
  mGapIndex = index;
  // The row of interest: in wrapped rows the items level with the insertion point, else all.
  int32_t rowTop = 0;
  // A place after the last item of a wrapped row has the index of the next row's first item, so
  // the gap opens in the lower row. At the end of the list the last item's row is taken.
  if (list->VerticalLayout() && count > 0) rowTop = list->GetItemRect(std::min(index, count - 1)).Top;
  for (int32_t k = 0; k < count; ++k) {
    TFrameControl* selection = list->Selections(k);
    if (selection == nullptr) continue;
    const bool inRow = !list->VerticalLayout() || list->GetItemRect(k).Top == rowTop;
    const bool aside = inRow && k >= index && GapWidth != 0;
    // A helper is created just for items that must step aside; the others are looked up, so those
    // pushed by an earlier index go home and the rest stay untouched.
    TItemMoveHelper* helper = aside ? GetItemMoveAnimationHelper(selection) : FindItemMoveAnimationHelper(selection);
    if (helper == nullptr) continue;
    const TPoint target = aside ? TPoint{helper->Home.X + GapWidth, helper->Home.Y} : helper->Home;
    helper->MoveTo(AnimationTime, false, target);
  }
  PlaceCaret(index);
}

void TDragDropHelper_SlideView::PlaceCaret(int32_t index) {
  TVirtualListView* list = List();
  const int32_t count = list->Count();
  if (count == 0) return;
  if (mCaret == nullptr) {
    mCaret = New<TFrameDragDropCaret>(list->ContentControl()->CreateChildFrame());
    // The caret lives among the list's content and can be destroyed with it; the event clears
    // mCaret then.
    mCaret->Events()->AddHandler(kCtlDestroying, this);
  }
  // The slide aside moves the selection inside its placement, so the placement's bounds give a
  // base point that does not include the gap; the caret adds the frames' offsets itself.
  const TFrameControl* frame = list->Placement(std::min(index, count - 1));
  TRect r;
  frame->GetBoundsRect(r);
  const int32_t x = index == 0 ? r.Left : index < count ? r.Left - 1 : r.Right;
  mCaret->SetSize(1, r.Bottom - r.Top);
  mCaret->SetVisible(true);
  mCaret->SetNeighbours(index > 0 ? list->Selections(index - 1) : nullptr,
                        index < count ? list->Selections(index) : nullptr, TPoint{x, r.Top});
}

void TDragDropHelper_SlideView::FreeCaret() {
  if (TFrameDragDropCaret* caret = std::exchange(mCaret, nullptr)) {
    caret->Events()->DetachHandler(this);
    caret->Free();
  }
}

void TDragDropHelper_SlideView::RemoveFeedback() {
  mGapIndex = -1;
  FreeCaret();
  TVirtualListView* list = List();
  if (list == nullptr) return;
  const TRect shown = ScreenRect(list);
  for (int32_t k = 0; k < list->Count(); ++k) {
    TFrameControl* selection = list->Selections(k);
    TItemMoveHelper* helper = selection != nullptr ? FindItemMoveAnimationHelper(selection) : nullptr;
    if (helper == nullptr) continue;
    const bool returning = helper->Target == helper->Home;
    if (list->ItemIntersects(k, shown) && !returning && AnimationTime > 0) {
      helper->Reverse(true, AnimationTime);
    } else {
      // Out of view, without animation, or on its way home already: home at once.
      helper->Cancel();
      helper->Free();
    }
  }
}

void TDragDropHelper_SlideView::DragDrop(TDragDropData* data, TMouseData* mouse, bool cancelled) {
  // The feedback goes first because the action may change the items that the caret and the move
  // helpers refer to.
  RemoveFeedback();
  if (!cancelled && DropAction) DropAction(data, mouse);
}

void TDragDropHelper_SlideView::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying && sender != nullptr && sender == mCaret) mCaret = nullptr;
  TDragDropHelper::HandleEvent(sender, code, param);
}

TDragDropHelper_SlideView* AttachSlideListDropHelper(TVirtualListView* list, TDragDropManager* manager,
                                                     TSlideListDropAction dropAction,
                                                     TSlideListAcceptTest acceptTest) {
  SLM_ASSERT(list != nullptr, "AttachSlideListDropHelper: no list");
  auto* helper = list->FindTag<TDragDropHelper_SlideView>();
  // A second call for the same list keeps the first helper and its manager and replaces both
  // callbacks.
  if (helper == nullptr) {
    helper = New<TDragDropHelper_SlideView>(manager, list);
  }
  helper->DropAction = std::move(dropAction);
  helper->AcceptTest = std::move(acceptTest);
  return helper;
}

}  // namespace slm
