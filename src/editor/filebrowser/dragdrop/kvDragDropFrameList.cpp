/*
 * Carries out mouse dragging in item lists with two small state machines: one reorders rows within
 * a list, the other draws a rubber band or drags rows out of a list box. Each takes mouse records
 * through HandleEvent into DoMouse, waits in a pressed state until the pointer has travelled far
 * enough, then runs until a release, a cancel or the loss of its list or box ends it. Reordering
 * records row places once at the start, moves a ghost, and lets the ghost's own move event
 * reposition the other rows; the list's real order changes only at the drop. Both share the
 * auto-scroll functions, whose moves of the content panel come back as events that refresh the gap
 * or the band. State is set to idle before the cleanup that raises further events, so that cleanup
 * does not re-enter a running drag.
 */
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/layout/kvFrameSelection.h"

namespace slm {

namespace {

// A press of the left button with no other button held.
bool IsLeftPress(const TMouseData* mouse) {
  // A double click arrives as its own kind and does not count, so it cannot start a press from the
  // idle state.
  return mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && (mouse->Buttons() & ~ssLeft) == 0;
}

TPoint ScreenOrigin(TFrameControl* control) {
  TPoint p;
  control->ClientToScreen(0, 0, p);
  return p;
}

TRect ScreenBounds(TFrameControl* control) {
  const TPoint p = ScreenOrigin(control);
  return TRect{p.X, p.Y, p.X + control->Width(), p.Y + control->Height()};
}

// Leaves the owner's tag list, where the entry held no reference of its own any more.
void LeaveTags(TFrameControl* owner, TObject* tag) {
  if (!owner || owner->Released()) return;
  // The slot is emptied instead of removed, so the other tags keep their indexes.
  if (TList* tags = owner->Events()->Tags()) {
    const int32_t i = tags->IndexOf(tag);
    if (i >= 0) tags->SetItem(i, nullptr);
  }
}

// The lifted row's stand-in under the pointer: the row's background as the focused, selected row
// of an active list. It never takes the mouse, so the rows under it still report theirs.
class TListDragGhost : public TFrameControl {
 public:
  TListDragGhost(TDrawFrame* frame, TFrameList* list) : TFrameControl(frame), mTheme(list->Theme) {
    // The ghost holds its own reference, so the theme stays alive for painting even if the list
    // gives it up during the drag.
    mTheme->AddRef();
  }
  void Dispose() override {
    // Guarded so that a Dispose of an already released control does not give the theme's reference
    // back a second time.
    if (!mReleased) ReleaseRef(mTheme);
    TFrameControl::Dispose();
  }
  void Paint(TDrawSurface* surface) override {
    if (mTheme)
      mTheme->DrawItemBackground(true, true, TRect{0, 0, mWidth, mHeight}, surface, 0, 0, kItemFocused | kItemSelected);
  }
  int32_t PtInControl(int32_t, int32_t) override { return 0; }
  // Starts from the default font and lets the theme adjust it with the same state flags as Paint,
  // so the ghost's text suits its background.
  void GetFont(TFontParams& font) override {
    font = GetStyles()->DefaultFont;
    if (mTheme) mTheme->GetItemFont(true, true, font, kItemFocused | kItemSelected);
  }

 protected:
  ~TListDragGhost() override = default;

 private:
  TListTheme* mTheme;
};

// Looks at the direct children only and returns the first caption, or nil when the row has none.
TFrameCaption* CaptionOf(TFrameListItem* row) {
  for (TFrameControl* c = row->FirstChild(); c; c = c->NextSibling())
    if (auto* caption = dynamic_cast<TFrameCaption*>(c)) return caption;
  return nullptr;
}

// The ghost has the row's size, so the caption's bounds within the row serve unchanged within the
// ghost. A row without a caption leaves the ghost as bare background.
void FillDefaultGhost(TFrameListItem* row, TFrameControl* ghost) {
  TFrameCaption* own = CaptionOf(row);
  if (!own) return;
  TFrameCaption* caption = CreateFrameCaption(ghost->CreateChildFrame());
  caption->SetCaption(own->Text);
  TRect bounds;
  own->GetBoundsRect(bounds);
  caption->SetBounds(bounds);
}

// Puts a row at once, ending whatever move of its own it had.
void PlaceRowAtOnce(TFrameListItem* row, int32_t y) {
  // A helper left running would carry the row away from the place set below, so it goes first.
  if (TItemMoveHelper* helper = FindItemMoveAnimationHelper(row)) helper->Free();
  if (row->IsVisible()) row->SetPosition(0, y);
}

void FreeRowHelper(TFrameListItem* row) {
  if (TItemMoveHelper* helper = FindItemMoveAnimationHelper(row)) helper->Free();
}

// Holds the list's update lock for a scope, also on exceptions.
class TListUpdate {
 public:
  explicit TListUpdate(TFrameList* list) : mList(list) { list->BeginUpdate(); }
  // Errors of EndUpdate are swallowed on the normal path too, so callers do not learn of a failed
  // relayout from here.
  ~TListUpdate() {
    try {
      mList->EndUpdate();
    } catch (...) {
      // A relayout failing while another exception unwinds must not terminate.
    }
  }
  // A copy would end the update twice for a single BeginUpdate.
  TListUpdate(const TListUpdate&) = delete;
  TListUpdate& operator=(const TListUpdate&) = delete;

 private:
  TFrameList* mList;
};

// Runs the body under the list's update lock without the relayout that the coming and going of
// move helpers would ask for: their rows keep their sizes.
template <class F>
void WithoutRelayout(TFrameList* list, F body) {
  // Read before the lock and the body can change it: a relayout that was already owed must still
  // happen.
  const bool pending = list->ChangePending;
  TListUpdate lock(list);
  body();
  // Cleared while the lock is still held, since its end is what would act on the flag. If the body
  // throws, the flag stays as it is.
  if (!pending) list->ChangePending = false;
}

}  // namespace

// --- reordering ----------------------------------------------------------------------------------

TDragDropFrameListHelper::TDragDropFrameListHelper(TFrameList* list, TFrameListBox* box)
    : mList(list), mBox(box), mPress(MakeRef<TMouseData>()), mLast(MakeRef<TMouseData>()) {
  SLM_ASSERT(list != nullptr, " >> TDragDropFrameListHelper.Create: List=nil << ");
  if (box && box->Content) box->Content->Events()->AddHandler(kCtlAfterMove, this);
  // New rows announce themselves as children of the list.
  list->Events()->AddHandlers({kCtlDestroying, kCtlMouse, kCtlKey, kCtlChildAdded, kCtlChildRemoved}, this);
  // Rows already present raised no child-added event for this helper, so they are subscribed by
  // hand.
  for (int32_t i = 0; i < list->Count(); ++i) Watch(list->GetItem(i));
}

// Nothing here unsubscribes a row again; HandleEvent drops the records of rows whose List is a
// different one.
void TDragDropFrameListHelper::Watch(TFrameControl* row) {
  if (row) row->Events()->AddHandler(kCtlMouse, this);
}

void TDragDropFrameListHelper::Dispose() {
  // With the list gone the drag was already ended from its destroying event, and mList must not be
  // touched any more.
  if (!mListGone) {
    if (mState != kIdle) DoDragEnd(false);
    LeaveTags(mList, this);
  }
  if (TFrameControl* ghost = mGhost) {
    // Cleared before Free, so the destroying event that the ghost sends back no longer matches
    // mGhost.
    mGhost = nullptr;
    ghost->Free();
  }
  TEventHandler::Dispose();
}

void TDragDropFrameListHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  switch (code) {
    // When the sender is the list itself the cast gives nil, which is fine: DoMouse finds the row
    // from the screen point.
    case kCtlMouse:
      // The rows hand their wheel records on to the list.
      if (auto* row = dynamic_cast<TFrameListItem*>(sender); param && ((row && row->List == mList) || sender == mList))
        DoMouse(row, static_cast<TMouseData*>(param));
      break;
    case kCtlChildAdded:
      if (sender == mList) Watch(static_cast<TFrameControl*>(param));
      break;
    case kCtlChildRemoved:
      // A row freed or taken out under a press or a drag: the saved places and indexes no longer
      // hold, so the rows go back as they stand, cancelled.
      if (sender == mList && mState != kIdle && !mListGone && dynamic_cast<TFrameListItem*>(static_cast<TObject*>(param)))
        DoDragEnd(false);
      break;
    case kCtlKey:
      if (sender == mList && mState != kIdle && param) {
        auto* key = static_cast<TKeyboardData*>(param);
        // Escape is consumed only during a press or a drag; in the idle state it passes on
        // unhandled.
        if (key->Kind == kKeyRecordDown && key->Key == platform::VK_ESCAPE) {
          key->Handled = true;
          DoDragEnd(false);
        }
      }
      break;
    case kCtlAfterMove:
      // Both a move of the ghost and a scroll of the content shift the ghost against the rows, so
      // either one calls for a new gap. Moves made while the drag is still being set up are
      // ignored through the state.
      if (mState == kDragging && (sender == mGhost || (mBox && sender == mBox->Content))) UpdateGap();
      break;
    case kCtlDestroying:
      // Without a ghost mGhost is nil, so a nil sender has to be ruled out separately.
      if (sender == mGhost && sender) {
        mGhost = nullptr;
      } else if (sender == mList) {
        if (mState != kIdle) DoDragEnd(false);  // while the rows still live
        mListGone = true;
      }
      break;
    default:
      break;
  }
  TEventHandler::HandleEvent(sender, code, param);
}

// Goes from idle to pressed on a left press over a row, to dragging once the threshold is passed,
// and back to idle through DoDragEnd. While dragging, a left release drops, any further press
// cancels, and other records are ignored.
void TDragDropFrameListHelper::DoMouse(TFrameListItem* row, TMouseData* mouse) {
  (void)row;
  switch (mState) {
    case kIdle:
      if (IsLeftPress(mouse)) {
        mPressed = FrameListItemAt(mList, mouse->ScreenPt, false);
        if (!mPressed) return;
        mPress->Assign(mouse);
        mState = kPressed;
      }
      break;
    case kPressed: {
      // Anything but a move ends the press, as does the loss of the pressed row. DoDragEnd then
      // only resets, and OnDragEnd is not called because no drag had begun.
      if (mouse->Kind != kMouseMove || !mPressed) {
        DoDragEnd(false);
        return;
      }
      const int32_t dx = std::abs(mouse->ScreenPt.X - mPress->ScreenPt.X);
      const int32_t dy = std::abs(mouse->ScreenPt.Y - mPress->ScreenPt.Y);
      // Either axis is enough, but it must exceed the threshold: from a press at (100, 50), a move
      // to (103, 47) still waits, while (104, 50) starts the drag.
      if (dx <= kListDragThreshold && dy <= kListDragThreshold) return;
      DoDraggingStart();
      // DoDraggingStart may have refused and gone back to idle. Otherwise the same record already
      // moves the ghost.
      if (mState == kDragging) DoDragMove(mouse);
      break;
    }
    case kDragging:
      if (mouse->Kind == kMouseMove) DoDragMove(mouse);
      else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) DoDragEnd(true);
      else if (mouse->Kind == kMouseDown || mouse->Kind == kMouseDouble) DoDragEnd(false);
      break;
    default:
      break;
  }
}

// Builds the ghost, marks the lifted rows, records where every visible row stands and only then
// hides the lifted ones. The order matters: StackWithGap relies on mMoved, and the places of
// lifted rows can be read only before they are hidden.
void TDragDropFrameListHelper::DoDraggingStart() {
  TFrameListItem* pressed = mPressed;
  if (!pressed || (OnCanDrag && !OnCanDrag(pressed, pressed->Index))) {
    DoDragEnd(false);
    return;
  }
  SLM_ASSERT(mGhost == nullptr, " >> TDragDropFrameListHelper.DoDragggingStart: Dragging Control is not Free << ");
  TFrameControl* parent = GhostInBox && mBox ? static_cast<TFrameControl*>(mBox->ClipPanel) : GetRootControl(mList);
  if (!parent) parent = mList->TopControl();
  const TPoint rowAt = ScreenOrigin(pressed);
  const TPoint parentAt = ScreenOrigin(parent);
  // The row's offset from the ghost's parent, because the ghost is placed in its parent's
  // coordinates.
  mGhostStart = TPoint{rowAt.X - parentAt.X, rowAt.Y - parentAt.Y};
  auto* ghost = New<TListDragGhost>(parent->CreateChildFrame(), mList);
  // Stays hidden until DoDragMove first positions it.
  ghost->SetVisible(false);
  ghost->SetBounds(TRect{mGhostStart.X, mGhostStart.Y, mGhostStart.X + pressed->Width(),
                         mGhostStart.Y + pressed->Height()});
  mGhost = ghost;
  ghost->Events()->AddHandlers({kCtlDestroying, kCtlAfterMove}, this);
  if (OnCreateDragContent) OnCreateDragContent(pressed, ghost);
  else FillDefaultGhost(pressed, ghost);

  // These pointers hold no references. They stay usable because a row leaving the list ends the
  // drag through kCtlChildRemoved.
  mMoved.assign(static_cast<size_t>(mList->Count()), nullptr);
  for (int32_t i = 0; i < mList->Count(); ++i) {
    TFrameListItem* r = mList->GetItem(i);
    if (r->Selected || r == pressed) mMoved[static_cast<size_t>(i)] = r;
  }
  // The gap is sought against the rows as they stand when it first opens, where the pressed row
  // was: a short move then changes nothing, and each row gives way once the ghost passes its
  // middle. Lifted rows keep the place they had.
  mRects.assign(static_cast<size_t>(mList->Count()), TRect{});
  for (int32_t i = 0; i < mList->Count(); ++i)
    if (mMoved[static_cast<size_t>(i)] && mList->GetItem(i)->IsVisible())
      mList->GetItem(i)->GetBoundsRect(mRects[static_cast<size_t>(i)]);
  // With three rows of height 20 and the middle one pressed, row 0 is recorded at 0 and row 2 at
  // 40: the gap of 20 fills exactly the place of the pressed row.
  StackWithGap(pressed->Index, [this](TFrameListItem* row, int32_t i, int32_t y) {
    mRects[static_cast<size_t>(i)] = TRect{0, y, row->Width(), y + row->Height()};
  });
  pressed->SetVisible(false);
  {
    // Hiding the rows under one lock gives one relayout instead of one for each row.
    TListUpdate lock(mList);
    for (TFrameListItem* r : mMoved)
      if (r) r->SetVisible(false);
  }
  mDropIndex = pressed->Index;
  // Set last, so events raised during the setup do not reach UpdateGap before the places are
  // recorded.
  mState = kDragging;
}

void TDragDropFrameListHelper::DoDragMove(TMouseData* mouse) {
  // Kept for UpdateGap, which falls back on the pointer's position when there is no ghost.
  mLast->Assign(mouse);
  if (mBox) ScrollListBox_Start(mouse->ScreenPt, mBox);
  // Starting the scroll can raise events whose handlers end the drag, so the state is checked
  // again.
  if (mState != kDragging) return;
  if (!mGhost) {
    UpdateGap();
    return;
  }
  // For a ghost that started at 40 in its parent, with the press at screen height 300 and the
  // pointer now at 325, the new top is 65.
  mGhost->SetVisible(true);
  // The ghost moves with the pointer vertically only; its move updates the gap.
  mGhost->SetPosition(mGhostStart.X, mGhostStart.Y + mouse->ScreenPt.Y - mPress->ScreenPt.Y);
}

// Compares the pointer stored at the row's current index, so a row whose index has shifted does
// not pass for another. Outside a drag mMoved is empty and the answer is false.
bool TDragDropFrameListHelper::Lifted(TFrameListItem* row) const {
  const int32_t i = row->Index;
  return i >= 0 && i < static_cast<int32_t>(mMoved.size()) && mMoved[static_cast<size_t>(i)] == row;
}

bool TDragDropFrameListHelper::MayDropAt(int32_t index) const { return !OnCanDropAt || OnCanDropAt(mPressed, index); }

// Measures against the places in mRects, not the rows' present ones. Otherwise each opening of the
// gap would move the centres and could make the result flip back and forth under a still pointer.
int32_t TDragDropFrameListHelper::DropIndexAt(const TPoint& screen, bool includeSelected) {
  if (!mGhost) return -1;
  TPoint local;
  ScreenToControl(mList, screen, local);
  // Rows may have been added since the places were recorded, so only indexes valid in both are
  // visited.
  const int32_t count = std::min(mList->Count(), static_cast<int32_t>(mRects.size()));
  // Doubled coordinates keep the centres whole.
  const int64_t at = 2 * static_cast<int64_t>(local.Y);
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TRect& r = mRects[static_cast<size_t>(i)];
    // Hidden rows have an empty place and cannot be chosen.
    if (IsEmptyRect(r) || (!includeSelected && Lifted(mList->GetItem(i))) || !MayDropAt(i)) continue;
    const int64_t distance = std::llabs(at - (r.Top + r.Bottom));
    // The strict comparison gives a tie to the earlier row.
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  // For a last row from 40 to 60, a point at 56 lies 12 from the centre and 8 from the bottom in
  // doubled units, so the row count is returned. At 55 both are 10 and the last row's own index
  // stays.
  if (best >= 0 && best == mList->Count() - 1 && MayDropAt(mList->Count()) &&
      std::llabs(at - 2 * static_cast<int64_t>(mRects[static_cast<size_t>(best)].Bottom)) < bestDistance)
    return mList->Count();
  return best;
}

// Works out the drop index from the ghost's centre and moves the staying rows around the gap. This
// changes positions only, so a cancelled drag has no order to restore.
void TDragDropFrameListHelper::UpdateGap() {
  if (mState != kDragging || !mPressed) return;
  TPoint ref = mLast->ScreenPt;
  if (mGhost) mGhost->ClientToScreen(mGhost->Width() / 2, mGhost->Height() / 2, ref);
  int32_t index = DropIndexAt(ref, false);
  // Below the centre of the nearest row the rows land after it, when the owner allows that place
  // too; after the last row only through DropIndexAt's own rule.
  if (index >= 0 && index + 1 < static_cast<int32_t>(mRects.size())) {
    TPoint local;
    ScreenToControl(mList, ref, local);
    const TRect& r = mRects[static_cast<size_t>(index)];
    // Take three rows of height 20 with row 0 lifted. A ghost centre at 28 is nearest row 1 and
    // above its centre of 30, so the gap stays before row 1. At 35 row 1 is still nearest but the
    // centre is passed, so the index becomes 2 and row 1 moves up to 0.
    if (r.Top + r.Bottom < 2 * local.Y && MayDropAt(index + 1)) ++index;
  }
  // When no place is allowed, the gap returns to where the pressed row came from.
  if (index < 0) index = mPressed->Index;
  mDropIndex = index;
  WithoutRelayout(mList, [&] {
    StackWithGap(index, [](TFrameListItem* row, int32_t, int32_t y) { PlaceRowAtOnce(row, y); });
  });
}

// Ends a press or a drag in every case, dropped or cancelled. A mere press skips the row work and
// the callback and only resets the fields.
void TDragDropFrameListHelper::DoDragEnd(bool drop) {
  const bool dragged = mState == kDragging;
  // Idle first, so the events that the row changes below raise do not end the drag again or update
  // the gap.
  mState = kIdle;
  if (mBox) ScrollListBox_Stop(mBox);
  TFrameListItem* pressed = mPressed;
  if (dragged) {
    TPoint scrolled;
    // The relayout and the focus change of a drop may scroll the content; this position is put
    // back afterwards.
    if (mBox && mBox->Content) mBox->Content->GetPosition(scrolled);
    const int32_t count = mList->Count();
    std::vector<TFrameListItem*> staying;
    std::vector<TFrameListItem*> lifted;
    // Turns the drop index in the full list into one among the staying rows by taking off each
    // lifted row before it. With five rows, rows 1 and 3 lifted and a drop index of 4, it becomes
    // 2, and the new order is 0, 2, 1, 3, 4.
    int32_t dropAt = std::clamp(mDropIndex, 0, count);
    for (int32_t i = 0; i < count; ++i) {
      TFrameListItem* row = mList->GetItem(i);
      if (Lifted(row)) {
        lifted.push_back(row);
        if (i < mDropIndex) --dropAt;
      } else {
        staying.push_back(row);
      }
    }
    {
      TListUpdate lock(mList);
      for (TFrameListItem* row : lifted) row->SetVisible(true);
      // Helpers still moving rows toward places of the old gap would work against the relayout
      // that follows.
      for (int32_t i = 0; i < count; ++i) FreeRowHelper(mList->GetItem(i));
      if (drop) {
        dropAt = std::clamp(dropAt, 0, static_cast<int32_t>(staying.size()));
        std::vector<TFrameListItem*> order(staying.begin(), staying.begin() + dropAt);
        order.insert(order.end(), lifted.begin(), lifted.end());
        order.insert(order.end(), staying.begin() + dropAt, staying.end());
        // Filling the places from the front keeps those already filled untouched, as each
        // remaining row still stands at or after its target.
        for (int32_t i = 0; i < count; ++i) mList->MoveItem(order[static_cast<size_t>(i)], i);
        mList->SetFocusedChild(pressed);
        const auto landed = static_cast<int32_t>(lifted.size());
        for (int32_t i = 0; i < count; ++i) {
          TFrameListItem* row = mList->GetItem(i);
          // Exactly the landed rows end up selected, so a pressed row that was not selected before
          // becomes selected by the drop.
          row->SetSelected(i >= dropAt && i < dropAt + landed);
          row->Invalidate();
        }
      }
      // The rows stack again in their order, the gap closed.
      mList->Change(nullptr);
    }
    // Comes after the lock's scope, so the relayout at its end cannot displace the content again.
    if (drop && mBox && mBox->Content) mBox->Content->SetPositionPt(scrolled);
  }
  if (TFrameControl* ghost = mGhost) {
    mGhost = nullptr;
    ghost->Free();
  }
  mMoved.clear();
  mRects.clear();
  mPressed.Reset();
  // Called last, with the press, the ghost and the saved places already reset, so the owner's
  // callback finds the helper idle.
  if (dragged && OnDragEnd) OnDragEnd(pressed, !drop);
}

TDragDropFrameListHelper* GetDragDropListHelper(TFrameList* list, TFrameListBox* box) {
  SLM_ASSERT(list != nullptr, " >> GetDragDropListHelper << ");
  // An existing helper is returned as it is; the box passed in counts only on the call that
  // creates it.
  if (auto* helper = list->FindTag<TDragDropFrameListHelper>()) return helper;
  auto* helper = New<TDragDropFrameListHelper>(list, box);
  list->TagList()->Add(helper);  // the tags hold the new reference
  return helper;
}

// Adds up the heights of the rows instead of reading their positions, so rows still on the move do
// not disturb the result.
TFrameListItem* FrameListItemAt(TFrameList* list, const TPoint& screen, bool skipSelected) {
  if (!list) return nullptr;
  TPoint local;
  ScreenToControl(list, screen, local);
  if (local.Y < 0) return nullptr;
  int32_t y = 0;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TFrameListItem* row = list->GetItem(i);
    if (!row->IsVisible() || (skipSelected && row->Selected)) continue;
    // The first row whose lower edge lies below the point decides: with rows of height 20, a point
    // at 20 belongs to the second. A point beside that row gives nil without looking further.
    if (local.Y < y + row->Height()) return local.X >= 0 && local.X < row->Width() ? row : nullptr;
    y += row->Height();
  }
  return nullptr;
}

// --- auto-scroll ---------------------------------------------------------------------------------

void ScrollListBox_Start(const TPoint& screen, TFrameListBox* box) {
  SLM_ASSERT(box != nullptr, " >> ScrollListBox_Start: FrameListBox has not Assigned << ");
  TFramePanel* clip = box->ClipPanel;
  TFramePanel* content = box->Content;
  // Without this check the lower target computed below would not be negative and the content would
  // be pushed away from the top.
  if (!clip || !content || content->Height() <= clip->Height()) return;
  TPoint at;
  ScreenToControl(box, screen, at);
  TRect panel;
  clip->GetBoundsRect(panel);
  const int32_t top = panel.Top;
  const int32_t bottom = panel.Bottom;
  const bool beside = at.X < panel.Left || at.X >= panel.Right;
  if (!beside && top + kListScrollBand <= at.Y && at.Y < bottom - kListScrollBand) {
    ScrollListBox_Stop(box);
    return;
  }
  int32_t target = 0;
  int32_t speed = kListScrollSlow;
  // In a panel from 0 to 200, a point at 185 scrolls down slowly, 195 at medium speed and 210
  // fast. The target puts the content's end at the panel's bottom: 200 - 500 = -300 for content
  // 500 high.
  if (at.Y > top + kListScrollBand) {
    target = clip->Height() - content->Height();
    if (at.Y > bottom) speed = kListScrollFast;
    else if (at.Y > bottom - kListScrollFastBand) speed = kListScrollMedium;
  } else {
    if (at.Y < top) speed = kListScrollFast;
    else if (at.Y < top + kListScrollFastBand) speed = kListScrollMedium;
  }
  TMoveHelper* helper = GetMoveHelper(box);
  // Setting the control stops a running scroll where it stands, so the new speed counts from there.
  helper->SetMovedControl(content, false);
  TPoint now;
  content->GetPosition(now);
  // The speeds are pixels per 100 ms, so the distance over the speed times 100 is the time in
  // milliseconds: 300 pixels take 1000 at the slow speed and 111 at the fast one.
  const int32_t duration = static_cast<int32_t>(std::lround(std::abs(target - now.Y) * 100.0 / speed));
  helper->MoveTo(now.X, target, duration);
}

void ScrollListBox_Stop(TFrameListBox* box) {
  // Only looks for a helper, so stopping a box that never scrolled does not create one.
  if (TMoveHelper* helper = FindMoveHelper(box)) helper->Cancel();
}

// --- mouse selection and drags of a list box ------------------------------------------------------

TMouseListBoxHelper::TMouseListBoxHelper(TFrameListBox* box) : mBox(box), mPress(MakeRef<TMouseData>()) {
  SLM_ASSERT(box != nullptr && box->List != nullptr && box->ClipPanel != nullptr,
             " >> TMouseListBoxHelper.Create: no list box << ");
  box->ClipPanel->MouseMode = 1;  // presses on empty space are reported
  box->TagList()->Add(this);
  box->List->Events()->AddHandler(kCtlKey, this);
  box->Events()->AddHandlers({kCtlDestroying, kCtlFocusChanged}, this);
  box->Content->Events()->AddHandler(kCtlAfterMove, this);
  // Only the clip panel's mouse is subscribed here, and it is reported with the panel as the
  // control. For a row drag, DoMouse has to be called with the row itself.
  box->ClipPanel->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
}

void TMouseListBoxHelper::Dispose() {
  if (mBox) {
    // Needs the box for restoring the selection and for the callback, so it runs before mBox is
    // cleared.
    Cancel();
    LeaveTags(mBox, this);
    mBox = nullptr;
  }
  TEventHandler::Dispose();
}

void TMouseListBoxHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mBox) {
    if (sender == mBox->ClipPanel && code == kCtlMouse && param) {
      DoMouse(mBox->ClipPanel, static_cast<TMouseData*>(param));
    } else if (sender == mBox->ClipPanel && code == kCtlMouseLeave) {
      DoMouseLeave(mBox->ClipPanel, nullptr);
    } else if (sender == mBox && code == kCtlFocusChanged) {
      // Only a rubber band ends with the loss of focus; a drag to another control goes on.
      if (mState == kRubberBand && !mBox->Focused()) Cancel();
    } else if (sender == mBox->List && code == kCtlKey && param && mState != kIdle) {
      auto* key = static_cast<TKeyboardData*>(param);
      if (key->Kind == kKeyRecordDown && key->Key == platform::VK_ESCAPE) {
        key->Handled = true;
        Cancel();
      }
    } else if (sender == mBox->Content && code == kCtlAfterMove && mState == kRubberBand) {
      // The content scrolled under a still pointer: the band follows without scrolling again.
      UpdateBand(mLastScreen, false);
    } else if (sender == mBox && code == kCtlDestroying) {
      // The box is forgotten right after, which makes Dispose and later events skip it.
      Cancel();  // while the rows still live
      mBox = nullptr;
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

void TMouseListBoxHelper::SaveSelection() {
  const auto count = static_cast<size_t>(mBox->List->Count());
  // The buffer only grows, at least doubling, with a minimum of 4: from 4 entries, 5 rows give 8
  // and 10 rows give 10. Entries past the row count are leftovers.
  if (mSaved.size() < count) mSaved.resize(std::max<size_t>(count, std::max<size_t>(4, mSaved.size() * 2)));
  for (size_t i = 0; i < count; ++i) mSaved[i] = mBox->List->GetItem(static_cast<int32_t>(i))->Selected;
}

void TMouseListBoxHelper::DoMouse(TFrameControl* control, TMouseData* mouse) {
  if (!mBox || !mouse) return;
  const bool press = mouse->Kind == kMouseDown || mouse->Kind == kMouseDouble;
  switch (mState) {
    case kIdle:
      if (IsLeftPress(mouse)) {
        mPress->Assign(mouse);
        mPressedControl = control;
        mState = kPressed;
      }
      break;
    case kPressed: {
      TFrameControl* pressed = mPressedControl;
      // The row under the press went with a rebuild (a double click opened a folder): nothing of
      // that press is left to drag.
      if (!pressed || (mouse->Kind != kMouseMove && (mouse->Kind == kMouseUp || press))) {
        mState = kIdle;
        mPressedControl.Reset();
        break;
      }
      if (mouse->Kind != kMouseMove) break;
      // Taken anew on each move while pressed, so the band starts from the selection as the press
      // itself left it.
      SaveSelection();
      const int32_t dx = std::abs(mouse->ScreenPt.X - mPress->ScreenPt.X);
      const int32_t dy = std::abs(mouse->ScreenPt.Y - mPress->ScreenPt.Y);
      auto* row = dynamic_cast<TFrameListItem*>(pressed);
      if (!row || row->List != mBox->List) {
        // A band starts at a distance of 3 already, while a row drag below needs more than 3.
        if (std::max(dx, dy) < kListDragThreshold) break;
        TPoint origin;
        ScreenToControl(mBox->Content, mPress->ScreenPt, origin);
        // Kept in the content's coordinates, so the corner stays with the rows when the content
        // scrolls.
        mBandOrigin = origin;
        mBand = CreateMouseDrawSelection(mBox->Content->CreateChildFrame(), origin, TPoint{1, 1}, mBox->GetStyles());
        mBand->SetHighlighted(true);
        mBand->SetActive(mBox->Focused());
        mState = kRubberBand;
        mPressedControl.Reset();
        UpdateBand(mouse->ScreenPt, true);
      } else if (dx > kListDragThreshold || dy > kListDragThreshold) {
        // Set before the manager and the callbacks run, so a cancel arriving from them finds a
        // drag to end.
        mState = kDragging;
        mPressedControl.Reset();
        TDragDropData* data = GetDragDropManager()->StartDrag(nullptr, mouse, nullptr, nullptr);
        if (OnFillDragData) OnFillDragData(data, mouse);
        bool flag = false;
        if (OnDragMove) OnDragMove(mBox, flag);
      }
      break;
    }
    case kRubberBand:
      if (mouse->Kind == kMouseMove) UpdateBand(mouse->ScreenPt, true);
      else if (mouse->Kind == kMouseUp) EndBand(true);
      else if (press) Cancel();
      break;
    case kDragging:
      if (mouse->Kind == kMouseMove) {
        GetDragDropManager()->DoDragMove(nullptr, mouse);
        bool flag = false;
        if (OnDragMove) OnDragMove(mBox, flag);
      } else if (mouse->Kind == kMouseUp) {
        // Idle before the drop is carried out: a mouse leave or Escape raised by it then finds
        // nothing to cancel, and OnDragEnd is not called twice.
        mState = kIdle;
        GetDragDropManager()->EndDragDrop(nullptr, false);
        if (OnDragEnd) OnDragEnd(mBox, false);
      } else if (press) {
        Cancel();
      }
      break;
    default:
      break;
  }
}

void TMouseListBoxHelper::DoMouseLeave(TFrameControl* control, TMouseData* mouse) {
  (void)control;
  (void)mouse;
  Cancel();
}

void TMouseListBoxHelper::Cancel() {
  switch (mState) {
    case kRubberBand:
      EndBand(false);
      break;
    case kDragging:
      mState = kIdle;
      GetDragDropManager()->EndDragDrop(nullptr, true);
      if (OnDragEnd) OnDragEnd(mBox, true);
      break;
    // A mere press is forgotten without telling the owner, since no drag was announced.
    default:
      mState = kIdle;
      mPressedControl.Reset();
      break;
  }
}

void TMouseListBoxHelper::UpdateBand(const TPoint& screen, bool scroll) {
  if (!mBand) return;
  // The unclamped point is stored, so a later scroll event recomputes the band from where the
  // pointer really is.
  mLastScreen = screen;
  TFramePanel* clip = mBox->ClipPanel;
  TPoint inClip;
  ScreenToControl(clip, screen, inClip);
  // Keeps the band within the visible part: in a panel of 300 by 200, a pointer at (350, -10)
  // counts as (299, 0). The inner maximum keeps the upper limit from falling below 0 for an empty
  // panel, which std::clamp does not permit.
  inClip.X = std::clamp(inClip.X, 0, std::max(clip->Width() - 1, 0));
  inClip.Y = std::clamp(inClip.Y, 0, std::max(clip->Height() - 1, 0));
  TPoint onScreen;
  clip->ClientToScreen(inClip.X, inClip.Y, onScreen);
  TPoint at;
  ScreenToControl(mBox->Content, onScreen, at);
  const int32_t left = std::min(mBandOrigin.X, at.X);
  const int32_t top = std::min(mBandOrigin.Y, at.Y);
  // At least one pixel wide and high, because an empty band would meet no row.
  const int32_t right = std::max(std::max(mBandOrigin.X, at.X), left + 1);
  const int32_t bottom = std::max(std::max(mBandOrigin.Y, at.Y), top + 1);
  mBand->SetBounds(TRect{left, top, right, bottom});
  SelectInBand();
  // Uses the unclamped point, since the scroll speed depends on how far the pointer is beyond the
  // edge. Calls caused by a scroll pass false, so they do not restart it.
  if (scroll) ScrollListBox_Start(screen, mBox);
}

void TMouseListBoxHelper::SelectInBand() {
  if (!mBand) return;
  TFrameList* list = mBox->List;
  const TRect band = ScreenBounds(mBand);
  // The modifiers held at the press count for the whole band; changing keys midway has no effect.
  const uint8_t mods = mPress->Modifiers();
  TListUpdate lock(list);
  for (int32_t i = 0; i < list->Count(); ++i) {
    TFrameListItem* row = list->GetItem(i);
    if (!row->IsVisible() || !row->IsSelectable()) continue;
    const bool meets = !IsEmptyRect(IntersectRects(ScreenBounds(row), band));
    // Each pass starts from the saved selection, not the current one, so a row the band leaves
    // again gets its old state back where the modifiers call for it. Rows added since the save
    // count as not selected.
    const bool was = static_cast<size_t>(i) < mSaved.size() && mSaved[static_cast<size_t>(i)];
    bool selected = meets;
    if (mods == kModifierShift) selected = meets || was;
    else if (mods == kModifierCtrl) selected = meets != was;
    else if (mods == (kModifierCtrl | kModifierShift)) selected = meets && was;
    row->SetSelected(selected);
  }
}

void TMouseListBoxHelper::EndBand(bool keep) {
  // Idle first, so content moves raised from here on no longer update the band.
  mState = kIdle;
  if (!keep && mBox) {
    TFrameList* list = mBox->List;
    TListUpdate lock(list);
    // Stops at the shorter of the two, as the list may have gained rows since the selection was
    // saved.
    for (int32_t i = 0; i < list->Count() && static_cast<size_t>(i) < mSaved.size(); ++i)
      list->GetItem(i)->SetSelected(mSaved[static_cast<size_t>(i)]);
  }
  if (TVirtualSelection* band = mBand) {
    mBand = nullptr;
    band->Free();
  }
  if (mBox) ScrollListBox_Stop(mBox);
}

}  // namespace slm
