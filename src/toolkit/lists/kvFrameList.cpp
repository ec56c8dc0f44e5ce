/*
 * Runs a vertical list whose rows are child controls, with keyboard and mouse selection and
 * dividers. A row reports changes to the list's Change, which stacks the rows again in
 * LayoutItems, or only notes the request while an update lock is held, so that the last EndUpdate
 * does the work once. Key and mouse handlers set SelectMode and move the focused child;
 * FocusedChildChanged then calls ApplySelection, which marks rows by that mode. Items and the List
 * and Index of its rows must agree, so rows enter, move and leave through InsertAt, MoveItem and
 * RemoveItem.
 */
#include "toolkit/lists/kvFrameList.h"

#include <algorithm>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowMessages.h"

namespace slm {

namespace {

namespace p = platform;


// Called while the item's base class is being initialised, so a null list is caught before the
// item uses it.
TDrawFrame* ItemFrameOf(TFrameList* list, int32_t index) {
  SLM_ASSERT(list != nullptr, "TFrameListItem.Create: no list");
  return list->CreateItemFrame(index);
}

// Takes the list's update lock for a scope, also on exceptions.
class TUpdateScope {
 public:
  explicit TUpdateScope(TFrameList* list) : mList(list) { list->BeginUpdate(); }
  ~TUpdateScope() {
    try {
      mList->EndUpdate();
    } catch (...) {
      // A relayout failing while another exception unwinds must not terminate.
    }
  }

 private:
  TFrameList* mList;
};

// Checked before the control attaches, so a refused list leaves the frame as it was.
TDrawFrame* CheckTheme(TDrawFrame* frame, TListTheme* theme) {
  SLM_ASSERT(theme != nullptr, "TFrameList: Theme not Assigned");
  return frame;
}

}  // namespace

// --- list ----------------------------------------------------------------------------------------

TFrameList* CreateFrameList(TDrawFrame* parent, const std::string& name) {
  auto* list = New<TFrameList>(parent->InsertFrameAfter(nullptr), GetListTheme(parent));
  list->Name = name;
  return list;
}

TFrameList::TFrameList(TDrawFrame* frame, TListTheme* theme) : TFrameControl(CheckTheme(frame, theme)) {
  Theme = theme;
  Theme->AddRef();
  Items = New<TList>();
  Color = GetStyles()->WindowColor;
  mTabStop = true;
}

// Detaching the rows first keeps their Dispose and Change from calling back into a list that is
// going away. Items is freed only after the base class has finished, and Count answers 0 without
// it.
void TFrameList::Dispose() {
  if (!mReleased) {
    // The items go with the children; none of them needs to leave the list one by one.
    mDestroying = true;
    if (Items) {
      for (int32_t i = 0; i < Items->Count(); ++i) {
        auto* item = static_cast<TFrameListItem*>(Items->GetItem(i));
        item->List = nullptr;
        item->Index = -1;
      }
      Items->Clear();
    }
    Anchor = nullptr;
    TFrameControl::Dispose();
    FreeAndNil(Items);
    ReleaseRef(Theme);
    return;
  }
  TFrameControl::Dispose();
}

void TFrameList::Paint(TDrawSurface* surface) {
  if (AlphaOf(Color) != 0) surface->FillRect(TRect{0, 0, mWidth, mHeight}, Color);
}

// TabStopFlag keeps what the caller asked for, while mTabStop is what applies now: a focused row
// takes the tab stop over from the list.
void TFrameList::SetTabStop(bool value) {
  TabStopFlag = value;
  mTabStop = value && !mFocusedChild;
  if (mFocusedChild) mFocusedChild->SetTabStop(value);
}

// Takes a lock that FocusedChildChanged gives back, so the two must run as a pair.
void TFrameList::FocusedChildChanging() {
  TFrameControl::FocusedChildChanging();
  BeginUpdate();
  if (mFocusedChild) mFocusedChild->SetTabStop(false);
}

void TFrameList::FocusedChildChanged() {
  // With no outer lock the count goes from 1 to 2 here and back to 1 in EndUpdate, so pending
  // layout waits until the scope ends, after the selection is settled. The lock is also given back
  // if ApplySelection throws.
  TUpdateScope release(this);
  EndUpdate();  // the lock taken in FocusedChildChanging; the scope holds one of its own
  mTabStop = TabStopFlag && !mFocusedChild;
  if (mFocusedChild) mFocusedChild->SetTabStop(TabStopFlag);
  ApplySelection();
  TFrameControl::FocusedChildChanged();
}

void TFrameList::ApplySelection() {
  TFrameListItem* focused = FocusedItem();
  // Without MultiSelect the mode is ignored and the selection follows the focused row alone.
  const int32_t mode = MultiSelect ? SelectMode : kSelectNormal;
  switch (mode) {
    case kSelectNormal:
      if (SelectionFollowsFocus)
        for (int32_t i = 0; i < Count(); ++i) GetItem(i)->SetSelected(GetItem(i) == focused);
      // The anchor is the fixed end of later ranges. With no focused row it becomes null, and the
      // range modes then change nothing.
      Anchor = focused;
      break;
    case kSelectRange:
      if (SelectionFollowsFocus && Anchor && focused) {
        // With the anchor at 2, focus on 5 selects 2 to 5; moving focus back to 3 leaves 2 and 3
        // and deselects the others.
        const int32_t lo = std::min(Anchor->Index, focused->Index);
        const int32_t hi = std::max(Anchor->Index, focused->Index);
        for (int32_t i = 0; i < Count(); ++i) GetItem(i)->SetSelected(i >= lo && i <= hi);
      }
      break;
    case kSelectFocusOnly:
      break;
    case kSelectRangeLikeAnchor:
      if (SelectionFollowsFocus && Anchor && focused) {
        const int32_t lo = std::min(Anchor->Index, focused->Index);
        const int32_t hi = std::max(Anchor->Index, focused->Index);
        // The span copies the anchor's state, so an unselected anchor deselects it. Rows outside
        // the span stay as they are, unlike in kSelectRange.
        const bool state = Anchor->Selected;
        for (int32_t i = lo; i <= hi; ++i) GetItem(i)->SetSelected(state);
      }
      break;
    default:
      SLM_FAIL("TFrameList: unknown SelectMode");
  }
}

void TFrameList::FocusChanged() {
  TFrameControl::FocusChanged();
  // Row fonts depend on whether the list has the focus, so the rows must refresh with it.
  RefreshItemLooks();
}

void TFrameList::RefreshItemLooks() {
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->RefreshLook();
}

void TFrameList::FocusItem(TFrameListItem* item) {
  // A null target leaves the focus where it is, which is how the arrow keys stop at either end
  // without WrapNavigation.
  if (item) SetFocusedChild(item);
}

void TFrameList::KeyEvent(TKeyboardData* key) {
  {
    TUpdateScope lock(this);
    TFrameControl::KeyEvent(key);
  }
  if (key->Kind != kKeyRecordDown && key->Kind != kKeyRecordChar) return;
  const uint8_t mods = key->Modifiers & 0x0F;
  // Puts the mode back to kSelectNormal on each way out, so a Shift or Ctrl mode lasts for one
  // key. The mode has to be set before FocusItem, because ApplySelection reads it during the focus
  // change.
  struct TModeRestore {
    int32_t& Mode;
    ~TModeRestore() { Mode = kSelectNormal; }
  } restore{SelectMode};
  if (MultiSelect && key->Kind == kKeyRecordDown) {
    if (mods == kModifierShift) SelectMode = kSelectRange;
    else if (mods == (kModifierShift | kModifierCtrl)) SelectMode = kSelectRangeLikeAnchor;
    else if (mods == kModifierCtrl) SelectMode = kSelectFocusOnly;
  }
  TFrameListItem* focused = FocusedItem();
  if (key->Kind == kKeyRecordChar) {
    // Return acts on the character record, not on key down, and counts as handled even when no row
    // has the focus.
    if (key->Key == p::VK_RETURN) {
      if (focused) focused->Click();
      key->Handled = true;
    }
    return;
  }
  switch (key->Key) {
    case p::VK_SPACE:
      // Ctrl+Space toggles the row without moving the focus and makes it the new anchor; Space
      // without Ctrl does nothing here.
      if (mods == kModifierCtrl && focused) {
        if (focused->IsSelectable()) focused->SetSelected(!focused->Selected);
        Anchor = focused;
      }
      break;
    case p::VK_HOME:
      if (Count() > 0) FocusItem(FindNextItem(nullptr));
      key->Handled = true;
      break;
    case p::VK_END:
      if (Count() > 0) FocusItem(FindPrevItem(nullptr));
      key->Handled = true;
      break;
    case p::VK_UP: {
      // With no focused row, Up starts at the last usable row and Down at the first.
      TFrameListItem* target = focused ? FindPrevItem(focused) : FindPrevItem(nullptr);
      if (!target && WrapNavigation) target = FindPrevItem(nullptr);
      FocusItem(target);
      key->Handled = true;
      break;
    }
    case p::VK_DOWN: {
      TFrameListItem* target = FindNextItem(focused);
      if (!target && WrapNavigation) target = FindNextItem(nullptr);
      FocusItem(target);
      key->Handled = true;
      break;
    }
    case p::VK_LEFT:
    case p::VK_RIGHT:
      key->Handled = true;
      break;
    default:
      break;
  }
}

// Under a lock only the fact of a change is kept: param is dropped, and EndUpdate later passes
// nullptr.
void TFrameList::Change(void* param) {
  if (UpdateLock > 0) {
    ChangePending = true;
    return;
  }
  LayoutItems();
  TFrameControl::Change(param);
}

// Rows take the width of the list, so a resize needs a new layout even when no row changed.
void TFrameList::AfterResize() {
  if (UpdateLock > 0) LayoutPending = true;
  else LayoutItems();
  TFrameControl::AfterResize();
}

int32_t TFrameList::GetPreferredWidth() {
  int32_t width = 0;
  for (int32_t i = 0; i < Count(); ++i) width = std::max(width, GetItem(i)->GetPreferredWidth());
  return width;
}

int32_t TFrameList::GetPreferredHeight(int32_t width) {
  int32_t height = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->IsVisible()) height += GetItem(i)->GetPreferredHeight(width);
  return height;
}

void TFrameList::SelectAll() {
  TUpdateScope lock(this);
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->IsSelectable()) GetItem(i)->SetSelected(true);
}

void TFrameList::DeselectAll() {
  TUpdateScope lock(this);
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->SetSelected(false);
}

void TFrameList::Clear() {
  // Each freed row takes itself off the list in its Dispose, which is what ends the loop. Going
  // from the end avoids renumbering, and the lock leaves one layout for the whole run.
  TUpdateScope lock(this);
  while (Count() > 0) GetItem(Count() - 1)->Free();
}

void TFrameList::BeginUpdate() { ++UpdateLock; }

void TFrameList::EndUpdate() {
  SLM_ASSERT(UpdateLock > 0, "TFrameList.EndUpdate without BeginUpdate");
  if (--UpdateLock > 0) return;
  // A pending change includes a pending layout, since Change lays out anyway. The flags are
  // cleared before the calls, so a request raised during them is kept for later.
  if (ChangePending) {
    ChangePending = false;
    LayoutPending = false;
    Change(nullptr);
  } else if (LayoutPending) {
    LayoutPending = false;
    // A resize on its own is announced only when it altered the total height of the rows.
    const int32_t before = ContentHeight;
    LayoutItems();
    if (ContentHeight != before) Change(nullptr);
  }
}

int32_t TFrameList::Count() const { return Items ? Items->Count() : 0; }

TFrameListItem* TFrameList::GetItem(int32_t index) const {
  return static_cast<TFrameListItem*>(Items->GetItem(index));
}

TFrameListItem* TFrameList::InsertItem(int32_t index, const std::u16string& caption) {
  // An index equal to Count appends.
  if (index < 0 || index > Count()) return nullptr;
  // Joins the layout requests of the insertion and of the caption into one.
  TUpdateScope lock(this);
  auto* item = New<TFrameListItem>(this, index);
  item->Caption()->SetCaption(caption);
  return item;
}

TFrameListItem* TFrameList::InsertDivider(int32_t index, int32_t style) {
  if (index < 0 || index > Count()) return nullptr;
  return New<TDivItem>(this, index, style);
}

TDrawFrame* TFrameList::CreateItemFrame(int32_t index) {
  // The new frame goes before that of the row now at this index, so it precedes the row it pushes
  // down. An index at the end, or a negative one, takes an ordinary new child frame.
  if (index >= 0 && index < Count()) return Frame()->InsertFrameBefore(GetItem(index)->Frame());
  return CreateChildFrame();
}

// Serves the item's constructor and, through MoveItem, a child that is not in the list yet. List
// and the numbers are set before Change, because the layout works on them.
void TFrameList::InsertAt(TFrameListItem* item, int32_t index) {
  index = std::clamp(index, 0, Count());
  Items->Insert(index, item);
  item->List = this;
  Renumber(index, Count() - 1);
  Change(nullptr);
}

void TFrameList::Renumber(int32_t from, int32_t to) {
  for (int32_t i = std::max(from, 0); i <= to && i < Count(); ++i) GetItem(i)->Index = i;
}

void TFrameList::MoveItem(TFrameListItem* item, int32_t index) {
  SLM_ASSERT(item != nullptr && item->Parent() == this, "TFrameList.MoveItem: the item is not a child of the list");
  if (item->List != this) {
    InsertAt(item, index);
    return;
  }
  const int32_t from = item->Index;
  index = std::clamp(index, 0, Count() - 1);
  if (index == from) return;
  // The target index counts after the removal. Moving row 1 to 3 shifts the old rows 2 and 3 to 1
  // and 2, so only 1 to 3 need new numbers.
  Items->Delete(from);
  Items->Insert(index, item);
  Renumber(std::min(from, index), std::max(from, index));
  Change(nullptr);
}

void TFrameList::RemoveItem(TFrameListItem* item) {
  SLM_ASSERT(item != nullptr && item->List == this && item->Index >= 0 && item->Index < Count() &&
                 GetItem(item->Index) == item,
             "TFrameList.RemoveItem: the item's list or index disagree");
  // The anchor is a plain pointer and would otherwise outlive the row.
  if (Anchor == item) Anchor = nullptr;
  if (mFocusedChild == item) {
    // The search starts from the row's Index, so the focus has to move while the row is still in
    // Items. The next usable row is preferred, then the previous one; if the row still has the
    // focus after that, it is cleared.
    TFrameListItem* next = FindNextItem(item);
    if (!next) next = FindPrevItem(item);
    SetFocusedChild(next);
    if (mFocusedChild == item) SetFocusedChild(nullptr);
  }
  const int32_t index = item->Index;
  Items->Delete(index);
  Renumber(index, Count() - 1);
  // The row is now outside the list but can still be its child, and SetIndex can put it back.
  item->Index = -1;
  item->List = nullptr;
  Change(nullptr);
}

int32_t TFrameList::DeleteSelected() {
  int32_t freed = 0;
  TUpdateScope lock(this);
  const int32_t mode = SelectMode;
  const bool follows = SelectionFollowsFocus;
  // Freeing a focused row moves the focus to a neighbour, which would normally become selected.
  // With three rows and only the last one selected and focused, each deletion would select the row
  // above, and the loop would remove all three. Both settings are put back on success and on an
  // exception.
  SelectMode = kSelectFocusOnly;
  SelectionFollowsFocus = false;
  try {
    // Going down keeps the indexes still to be visited valid; the check against Count covers a
    // Free that takes more than one row away.
    for (int32_t i = Count() - 1; i >= 0; --i)
      if (i < Count() && GetItem(i)->Selected) {
        GetItem(i)->Free();
        ++freed;
      }
  } catch (...) {
    SelectMode = mode;
    SelectionFollowsFocus = follows;
    throw;
  }
  SelectMode = mode;
  SelectionFollowsFocus = follows;
  // Makes up for the selection that was held back while the focus moved during the deletions.
  if (SelectionFollowsFocus)
    if (TFrameListItem* focused = FocusedItem()) focused->SetSelected(true);
  return freed;
}

// The cast gives nullptr when there is no focused child or when it is not a row.
TFrameListItem* TFrameList::FocusedItem() const { return dynamic_cast<TFrameListItem*>(mFocusedChild); }

int32_t TFrameList::FocusedIndex() const {
  TFrameListItem* item = FocusedItem();
  return item && item->List == this ? item->Index : -1;
}

// Looks after the given row, or from the first one for nullptr, and passes over dividers and
// disabled rows. FindPrevItem does the same backwards, starting at the last row.
TFrameListItem* TFrameList::FindNextItem(TFrameListItem* item) const {
  for (int32_t i = item ? item->Index + 1 : 0; i < Count(); ++i)
    if (GetItem(i)->IsSelectable() && GetItem(i)->IsEnabled()) return GetItem(i);
  return nullptr;
}

TFrameListItem* TFrameList::FindPrevItem(TFrameListItem* item) const {
  for (int32_t i = item ? item->Index - 1 : Count() - 1; i >= 0; --i)
    if (GetItem(i)->IsSelectable() && GetItem(i)->IsEnabled()) return GetItem(i);
  return nullptr;
}

void TFrameList::GetItemMargins(TMargins& margins) {
  // The theme's margins are unscaled, so they are scaled at each request.
  margins = {Scale(Theme->Margins.Left), Scale(Theme->Margins.Top), Scale(Theme->Margins.Right),
             Scale(Theme->Margins.Bottom)};
}

void TFrameList::SetColor(TArgbColor colour) {
  if (colour == Color) return;
  Color = colour;
  Invalidate();
}

uint8_t TFrameList::GetItemState(int32_t index) const {
  // Rows ask for both neighbours when they paint, so the first and last row reach past the ends
  // and get an empty state.
  if (index < 0 || index >= Count()) return 0;
  TFrameListItem* item = GetItem(index);
  uint8_t state = 0;
  if (item == mFocusedChild) state |= kItemFocused;
  if (item->Selected) state |= kItemSelected;
  return state;
}

void TFrameList::LayoutItems() {
  int32_t y = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    TFrameListItem* item = GetItem(i);
    if (!item->IsVisible()) continue;
    item->SetPosition(0, y);
    item->SetSize(mWidth, item->GetPreferredHeight(mWidth));
    // Adds the height the row really has after SetSize. Rows of 20, a hidden one and 30 are placed
    // at 0 and 20 and give a ContentHeight of 50.
    y += item->Height();
  }
  ContentHeight = y;
}

// --- items ---------------------------------------------------------------------------------------

TFrameListItem::TFrameListItem(TFrameList* list, int32_t index) : TFrameControl(ItemFrameOf(list, index)) {
  // A negative index creates the row as a child of the list without entering it; SetIndex can do
  // that later.
  if (index >= 0) list->InsertAt(this, index);
}

void TFrameListItem::Dispose() {
  // Comes before the base Dispose, because RemoveItem still needs the row's place and focus. It is
  // skipped when the whole list goes.
  if (!mReleased && List && !List->Destroying()) List->RemoveItem(this);
  TFrameControl::Dispose();
}

void TFrameListItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlChange) {
    auto* child = dynamic_cast<TFrameControl*>(sender);
    // Only direct children count. The cached sizes must be dropped before Change, since the list
    // may lay out at once and ask for them.
    if (child && child->Parent() == this) {
      MarkSizesStale();
      Change(nullptr);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameListItem::MarkSizesStale() {
  // One behind the list's LayoutGeneration, so the stamp differs from the one the size getters
  // store when they fill the cache.
  const int32_t stale = List ? List->LayoutGeneration - 1 : -2;
  mWidthStamp = stale;
  mHeightStamp = stale;
  mHeightCount = 0;
}

void TFrameListItem::Paint(TDrawSurface* surface) {
  if (!List || List->NoThemePaint) return;
  const uint8_t own = List->GetItemState(Index);
  // The theme also gets the states of the rows below and above, so the background can depend on
  // the neighbours.
  List->Theme->DrawItemBackground(List->PaintsActive(), IsEnabled(), TRect{0, 0, mWidth, mHeight}, surface,
                                  List->GetItemState(Index + 1), List->GetItemState(Index - 1), own);
}

void TFrameListItem::GetFont(TFontParams& font) {
  // Starts from the default font at each call, so that the theme's changes for an earlier state do
  // not pile up.
  font = GetStyles()->DefaultFont;
  if (List) List->Theme->GetItemFont(List->Focused() && !List->NoThemePaint, IsEnabled(), font, List->GetItemState(Index));
}

// The font depends on selection, focus and enabling, so a change of state needs new font measures
// as well as a repaint.
void TFrameListItem::RefreshLook() {
  NotifyFontChanged();
  Invalidate();
}

void TFrameListItem::ClickSelect(TMouseData* mouse) {
  TFrameList* list = List;
  // Modifier combinations not listed below keep the mode that was set. The saved mode returns on
  // each exit, after the focus change has used it.
  const int32_t saved = list->SelectMode;
  const uint8_t mods = mouse->Modifiers();
  if (mods == 0) list->SelectMode = kSelectNormal;
  else if (mods == kModifierShift) list->SelectMode = kSelectRange;
  else if (mods == kModifierCtrl) list->SelectMode = kSelectFocusOnly;
  struct TModeRestore {
    TFrameList* List;
    int32_t Mode;
    ~TModeRestore() { List->SelectMode = Mode; }
  } restore{list, saved};
  TFrameListItem* target = nullptr;
  if (PtInControl(mouse->LocalPt.X, mouse->LocalPt.Y)) {
    target = this;
  } else {
    // The pointer can be outside this row, so the row under it is looked up by its screen
    // position; a point over no visible row changes nothing.
    for (int32_t i = 0; i < list->Count() && !target; ++i) {
      TFrameListItem* item = list->GetItem(i);
      TPoint local;
      ScreenToControl(item, mouse->ScreenPt, local);
      if (item->IsVisible() && item->PtInControl(local.X, local.Y)) target = item;
    }
  }
  if (!target) return;
  if (list->FocusedChild() == target) {
    int32_t selected = 0;
    for (int32_t i = 0; i < list->Count(); ++i) selected += list->GetItem(i)->Selected ? 1 : 0;
    // Clicking the focused row would bring no focus change to update the selection. With rows 1 to
    // 3 selected and 3 focused, dropping the focus and setting it again runs ApplySelection, and a
    // plain click leaves only 3 selected when selection follows focus.
    if (selected > 1) {
      list->SetFocusedChild(nullptr);
      list->SetFocusedChild(target);
    }
  } else {
    list->SetFocusedChild(target);
  }
  // The Ctrl mode kept ApplySelection from touching the rows, so this toggles just the clicked
  // one.
  if (mods == kModifierCtrl && list->MultiSelect && target->IsSelectable()) target->SetSelected(!target->Selected);
}

void TFrameListItem::MouseEvent(TMouseData* mouse) {
  if (!List) {
    TFrameControl::MouseEvent(mouse);
    return;
  }
  // The wheel goes to the list even over a divider or a disabled row, which ignore the other
  // events below.
  if (mouse->Kind == kMouseWheel) {
    List->DispatchMouse(mouse);
    return;
  }
  if (!IsSelectable() || !IsEnabled()) return;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
    List->SetFocus();
    // A press on a selected row leaves the selection as it is until the button comes up, so
    // several selected rows survive the press. An unselected row is selected at once.
    PressedOnSelected = Selected;
    if (!Selected) ClickSelect(mouse);
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && PressedOnSelected) {
    PressedOnSelected = false;
    if (List) ClickSelect(mouse);
  } else if (mouse->Kind == kMouseMove && List->HotTrack) {
    ClickSelect(mouse);
  }
  TFrameControl::MouseEvent(mouse);
  // Counts as a click only when the left button was captured, not for a button merely released
  // over the row.
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && mouse->Captured &&
      mouse->CapturedButton == kButtonLeft)
    Click();
  else if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft && List)
    List->Click();
}

void TFrameListItem::MouseLeave() {
  TFrameControl::MouseLeave();
  // With hot tracking the focus goes with the pointer, so leaving the focused row clears it.
  if (List && List->HotTrack && List->FocusedChild() == this) List->SetFocusedChild(nullptr);
}

void TFrameListItem::KeyEvent(TKeyboardData* key) {
  TFrameControl::KeyEvent(key);
  // Keys the row did not handle go to the list, which does the navigation.
  if (List && !key->Handled) List->KeyEvent(key);
}

void TFrameListItem::Change(void* param) {
  TFrameControl::Change(param);
  if (List) List->Change(nullptr);
}

void TFrameListItem::ChildAdded(TFrameControl* child) {
  TFrameControl::ChildAdded(child);
  // From now on changes of the child arrive in HandleEvent, which passes them on to the list.
  child->Events()->AddHandler(kCtlChange, this);
  MarkSizesStale();
  Change(nullptr);
}

void TFrameListItem::ChildRemoved(TFrameControl* child) {
  TFrameControl::ChildRemoved(child);
  // Keeps the layout and size methods from using a caption that has left.
  if (child == mCaption) mCaption = nullptr;
  MarkSizesStale();
  // No change is announced while the row itself is being released or has lost its frame.
  if (!mReleased && Frame()) Change(nullptr);
}

void TFrameListItem::AfterResize() {
  if (mCaption) {
    TMargins m;
    GetMargins(m);
    // The limits keep the rectangle from turning inside out: width 10 with margins of 8 on both
    // sides gives a right edge of 8, not 2.
    mCaption->SetBounds(TRect{m.Left, m.Top, std::max(mWidth - m.Right, m.Left), std::max(mHeight - m.Bottom, m.Top)});
  }
  TFrameControl::AfterResize();
}

void TFrameListItem::EnabledChanged() {
  TFrameControl::EnabledChanged();
  RefreshLook();
}

// Hidden items take no room: the list lays out again.
void TFrameListItem::VisibleChanged() {
  TFrameControl::VisibleChanged();
  if (List) List->Change(nullptr);
}

void TFrameListItem::ActiveChanged(bool active) {
  TFrameControl::ActiveChanged(active);
  RefreshLook();
}

void TFrameListItem::GetMargins(TMargins& margins) {
  // A row taken out of the list still uses the list's margins while it is its child; without
  // either, the margins are zero.
  if (List) List->GetItemMargins(margins);
  else if (auto* list = dynamic_cast<TFrameList*>(Parent())) list->GetItemMargins(margins);
  else margins = {};
}

int32_t TFrameListItem::GetPreferredWidth() {
  if (SizesCurrent(mWidthStamp)) return mPrefWidth;
  TMargins m;
  GetMargins(m);
  mPrefWidth = MarginsHorz(m) + (mCaption && mCaption->IsVisible() ? mCaption->GetPreferredWidth() : 0);
  // Without a list there is no generation to compare with, so the width is worked out at each
  // call.
  if (List) mWidthStamp = List->LayoutGeneration;
  return mPrefWidth;
}

int32_t TFrameListItem::GetPreferredHeight(int32_t width) {
  // Heights depend on the width, so up to two width and height pairs are remembered per
  // generation.
  if (SizesCurrent(mHeightStamp))
    for (int32_t i = 0; i < mHeightCount; ++i)
      if (mHeights[i].Width == width) return mHeights[i].Height;
  // A row without a visible caption keeps the height it has.
  if (!mCaption || !mCaption->IsVisible()) return mHeight;
  TMargins m;
  GetMargins(m);
  // The caption is measured at the width left between the margins: a row of 200 with 4 on each
  // side asks for 192.
  const int32_t height = mCaption->GetPreferredHeight(std::max(width - MarginsHorz(m), 0)) + MarginsVert(m);
  if (!List) return height;
  // Pairs of an older generation are dropped before the new stamp applies; otherwise the shift
  // below would carry an outdated height on as current.
  if (!SizesCurrent(mHeightStamp)) {
    mHeightStamp = List->LayoutGeneration;
    mHeightCount = 0;
  }
  // The newest pair goes first; the oldest of two is replaced.
  mHeights[1] = mHeights[0];
  mHeights[0] = {width, height};
  mHeightCount = std::min(mHeightCount + 1, 2);
  return height;
}

TRect TFrameListItem::GetContentBounds() {
  TRect bounds{0, 0, 0, 0};
  // Keeps the zero rectangle out of the union: a single child at 10, 5, 30, 20 gives exactly these
  // bounds.
  bool any = false;
  for (TFrameControl* c = FirstChild(); c; c = c->NextSibling()) {
    if (dynamic_cast<TFrameCaption*>(c)) continue;
    TRect r;
    c->GetBoundsRect(r);
    bounds = any ? UniteRects(bounds, r) : r;
    any = true;
  }
  return bounds;
}

void TFrameListItem::SetSelectable(bool value) { Selectable = value; }

void TFrameListItem::SetSelected(bool value) {
  // ApplySelection may call this for the whole list, so rows whose state stays the same skip the
  // refresh.
  if (value == Selected) return;
  Selected = value;
  RefreshLook();
}

void TFrameListItem::SetIndex(int32_t index) {
  // A negative index takes the row out of the list without freeing it.
  if (index < 0) {
    if (List) List->RemoveItem(this);
    return;
  }
  if (List) {
    List->MoveItem(this, std::min(index, List->Count() - 1));
  } else if (auto* list = dynamic_cast<TFrameList*>(Parent())) {
    // Count is allowed here, because the row is not in the list yet and can be appended.
    list->MoveItem(this, std::min(index, list->Count()));
  }
}

TFrameCaption* TFrameListItem::Caption() {
  if (!mCaption) {
    TDrawFrame* frame = CreateChildFrame();
    if (!frame) return nullptr;
    // Known before the caption's arrival is announced, so ChildAdded sizes it.
    mCaption = AllocFrameCaption(frame);
    TMargins m;
    GetMargins(m);
    // Places the caption in the row's present size, without waiting for a resize.
    mCaption->SetBounds(TRect{m.Left, m.Top, std::max(mWidth - m.Right, m.Left), std::max(mHeight - m.Bottom, m.Top)});
  }
  return mCaption;
}

// --- divider -------------------------------------------------------------------------------------

TDivItem::TDivItem(TFrameList* list, int32_t index, int32_t style) : TFrameListItem(list, index), Style(style) {
  Selectable = false;
  // The base constructor may have laid the row out before Style was set, so the list has to
  // measure it again as a divider.
  MarkSizesStale();
  if (List) List->Change(nullptr);
}

int32_t TDivItem::GetPreferredHeight(int32_t width) {
  (void)width;
  // A style of zero or more is the height of an empty gap; a negative one means a two-pixel line
  // between the margins. With 3 above and below, the line takes 8 pixels in all.
  if (Style >= 0) return Style;
  if (!List) return 2;
  TMargins m;
  GetMargins(m);
  return MarginsVert(m) + 2;
}

void TDivItem::Paint(TDrawSurface* surface) {
  if (Style >= 0) return;
  TMargins m;
  GetMargins(m);
  TControlStyles* styles = GetStyles();
  // Two one-pixel strips, shadow above highlight, which fill the 2 pixels reserved in
  // GetPreferredHeight.
  surface->FillRect(TRect{m.Left, m.Top, mWidth - m.Right, m.Top + 1}, styles->ShadowColor);
  surface->FillRect(TRect{m.Left, m.Top + 1, mWidth - m.Right, m.Top + 2}, styles->HighlightEdgeColor);
}

}  // namespace slm
