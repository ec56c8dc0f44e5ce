/*
 * Keeps named controls in a row on a host control and rebuilds such rows from an ini layout. A bar
 * holds its items in an ordered list beside a case-folded name index, follows resize, click and
 * destruction events of host and items, and sets sizes and positions in Realign. The status bar
 * variant runs two further lists parallel to the items, for dividers and minimum widths. The store
 * holds the bars by name, asks its factory for a creator per layout entry, and gives the bars
 * their text lookup. Code that takes an item off must read its name, call DeleteItem, then
 * ForgetName, so list and index stay in step.
 */
#include "editor/timeline/toolbars/vclToolbarHelper.h"

#include <algorithm>
#include <cmath>

#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "foundation/core/kvLists.h"
#include "foundation/documents/kvIni.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvByteStringLists.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {

namespace {

constexpr char16_t kToolTextSection[] = u"MainForm";
constexpr char16_t kToolSeparatorName[] = u"separator";
constexpr char16_t kToolSpacerName[] = u"spacer";

// The name index ignores case, as IndexOfName does.
std::u16string ToolNameKey(const std::u16string& name) {
  return FoldCaseW(name, 1, static_cast<int>(name.size()));
}

// Looks at direct children only and returns the first match; a null parent gives null.
TFrameControl* BarChildNamed(TFrameControl* parent, const char* name) {
  for (TFrameControl* c = parent ? parent->FirstChild() : nullptr; c; c = c->NextSibling())
    if (c->Name == name) return c;
  return nullptr;
}

// The part of a bar's name before its first "-".
std::u16string ToolbarGroup(const std::u16string& toolbarName) {
  // Without a "-" find returns npos and the whole name is the group: "top-left" gives "top",
  // "main" gives "main".
  return toolbarName.substr(0, toolbarName.find(u'-'));
}

}  // namespace

TDrawFrame* NewToolItemFrame(TDrawFrame* parent) { return parent ? parent->InsertFrameAfter(nullptr) : nullptr; }

// --- dividers ------------------------------------------------------------------------------------

void TFrameDivControl::Paint(TDrawSurface* surface) {
  TControlStyles* styles = GetStyles();
  const int32_t m = Scale(kToolSmallGap);
  const int32_t x = mWidth / 2;
  // A control no taller than the two gaps gets no line: with a gap of 4, height 8 paints nothing
  // and height 9 paints one row.
  if (mHeight - m <= m) return;
  surface->FillRect(TRect{x, m, x + 1, mHeight - m}, styles->ShadowColor | 0xFF000000u);
  surface->FillRect(TRect{x + 1, m, x + 2, mHeight - m}, styles->HighlightEdgeColor | 0xFF000000u);
}

// --- the bar -------------------------------------------------------------------------------------

TToolBarHelper::TToolBarHelper(TFrameControl* host, const std::u16string& name, bool registered)
    : mHost(host), mName(name), mRegistered(registered) {
  SLM_ASSERT(host != nullptr, "TToolBarHelper: no host");
  mEvents = New<TEvents>(this, 16);
  mNameIndex = New<THashList>(251);
  // Sixty percent of the standard gap, rounded to a whole number before it is scaled; the same
  // margin serves all four sides.
  const int32_t margin = host->Scale(std::nearbyint(kToolStandardGap * 0.6));
  mMargins = TRect{margin, margin, margin, margin};
  // The host's resize leads to Realign, its destruction to HostDestroyed, which drops the pointer
  // before it can dangle.
  host->Events()->AddHandlers({kCtlDestroying, kCtlAfterResize}, this);
  if (mRegistered) host->TagList()->Add(this);
}

// The bar must leave the host's tag list before mHost is cleared, since the list is reached
// through it. The callbacks are cleared too, so whatever they captured is let go here and not at
// the final release.
void TToolBarHelper::Dispose() {
  FreeAndNil(mNameIndex);
  // The host's tag list names the bar without holding it: the bar's owner does.
  if (mRegistered && mHost) mHost->TagList()->Remove(this);
  mHost = nullptr;
  FreeAndNil(mItems);
  FreeAndNil(mEvents);
  TextLookup = nullptr;
  OnItemClick = nullptr;
  TEventHandler::Dispose();
}

void TToolBarHelper::HostDestroyed() {
  // The host's tag list must not release the bar, which its owner still holds.
  if (mRegistered && mHost) mHost->TagList()->Remove(this);
  // From here on Realign returns at once and GetDrawFrame gives null, so a bar that outlives its
  // host can still be called but takes no new items through AddCustomItem.
  mHost = nullptr;
}

// The name is read before DeleteItem, because afterwards the same index stands for the next item.
// A control that is not on the bar is ignored.
void TToolBarHelper::ItemDestroyed(TFrameControl* control) {
  const int32_t index = IndexOfControl(control, 0);
  if (index < 0) return;
  const std::u16string name = GetItemName(index);
  DeleteItem(index);
  ForgetName(name, control);
}

// Sorts events by urgency: destruction first, then nothing more while updates are held, then
// resizes, which end in Realign. A click goes to OnItemClick when that is set; other item events,
// and clicks without a handler, are passed on through mEvents with the item as their source.
void TToolBarHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  TEventHandler::HandleEvent(sender, code, param);
  // Destruction is followed even while updates are held: a bar must never keep a dead control.
  if (code == kCtlDestroying) {
    if (mHost && sender == mHost) HostDestroyed();
    else if (auto* control = dynamic_cast<TFrameControl*>(sender)) ItemDestroyed(control);
    return;
  }
  if (mUpdateCount > 0) return;
  auto* control = dynamic_cast<TFrameControl*>(sender);
  if (!control) return;
  if (code == kCtlAfterResize) {
    if (control == mHost) {
      Realign();
    } else {
      const int32_t index = IndexOfControl(control, 0);
      // An item with an empty name may change its size without moving its neighbours.
      if (index >= 0 && !GetItemName(index).empty()) Realign();
    }
    return;
  }
  const int32_t index = IndexOfControl(control, 0);
  if (index < 0) return;
  if (code == kCtlClick && OnItemClick) {
    // Keep the bar while the handler may rebuild or drop it.
    TRef<TToolBarHelper> hold = TRef<TToolBarHelper>::Share(this);
    OnItemClick(this, index);
    return;
  }
  if (mEvents) mEvents->FireFrom(control, code, param);
}

// Gives the top margin and the sum of top and bottom: margins of 5 and 5 yield top 5 and vertical
// 10.
void TToolBarHelper::ReadMargins(int32_t& top, int32_t& vertical) const {
  top = mMargins.Top;
  vertical = mMargins.Top + mMargins.Bottom;
}

void TToolBarHelper::Realign() {
  // The update count is not tested here but in Changed, so a direct call realigns even while
  // updates are held.
  if (!mHost || GetItemCount() == 0) return;
  int32_t top = 0, vertical = 0;
  ReadMargins(top, vertical);
  const int32_t hostWidth = mHost->Width();
  const int32_t hostHeight = mHost->Height();
  const int32_t itemHeight = hostHeight - vertical;
  const int32_t onePixel = mHost->Scale(1);
  const int32_t count = GetItemCount();
  // Sizing pass.
  int32_t sum = 0;
  // Widths must be final before placing, because a right-aligned row starts from their sum. The
  // sum counts the spacing after the last item too: widths 30, 40 and 24 with spacing 4 give 106.
  for (int32_t i = 0; i < count; ++i) {
    TFrameControl* item = GetItemControl(i);
    if (!item) continue;
    if (dynamic_cast<TFramePublishButton*>(item)) {
      // The publish button ignores the margins and fills the host's height but for one scaled
      // pixel.
      item->SetSize(item->Width(), hostHeight - onePixel);
    } else {
      // Taking the larger of preferred and present width means that an item can grow here but does
      // not shrink back when its content gets shorter.
      int32_t width = std::max(item->GetPreferredWidth(), item->Width());
      const bool button = dynamic_cast<TFrameButton*>(item) || dynamic_cast<TFrameSpeedButton*>(item);
      // A button narrower than the item height becomes square, whatever its preferred width: at
      // item height 30, a button 24 wide becomes 30 wide.
      if (button && item->Width() < itemHeight) width = itemHeight;
      item->SetSize(width, itemHeight);
    }
    sum += item->Width() + mSpacing;
  }
  // Start.
  int32_t x = 0;
  // An alignment other than left or right leaves the start at 0, without a margin. A leading
  // publish button stands one scaled pixel from the edge instead of at the left margin.
  if (mAlign == kToolAlignLeft) {
    x = dynamic_cast<TFramePublishButton*>(GetItemControl(0)) ? onePixel : mMargins.Left;
  } else if (mAlign == kToolAlignRight) {
    // With host width 300, right margin 5 and sum 106 the row starts at 189. If the last item is a
    // publish button, the margin is given back less one pixel, so the start becomes 300 - 106 - 1
    // = 193.
    x = hostWidth - mMargins.Right - sum;
    if (dynamic_cast<TFramePublishButton*>(GetItemControl(count - 1))) x += mMargins.Right - onePixel;
  }
  // Placing pass.
  for (int32_t i = 0; i < count; ++i) {
    TFrameControl* item = GetItemControl(i);
    if (!item) continue;
    int32_t y = 0;
    // Centres the item between the margins: host height 40, top 5, vertical 10 and item height 20
    // give 5 + 10 / 2 = 10. The max keeps an item taller than that room from rising above the top
    // margin. A publish button stays at 0.
    if (!dynamic_cast<TFramePublishButton*>(item))
      y = std::max(top, top + (hostHeight - item->Height() - vertical) / 2);
    item->SetPosition(x, y);
    x += item->Width() + mSpacing;
  }
}

void TToolBarHelper::Changed() {
  if (mUpdateCount == 0) Realign();
}

void TToolBarHelper::EndUpdate() {
  // A surplus call does not push the count below zero, but it still realigns. With nested updates
  // the row is laid out once, when the outermost one ends.
  if (mUpdateCount > 0) --mUpdateCount;
  if (mUpdateCount == 0) Changed();
}

int32_t TToolBarHelper::GetItemCount() const { return mItems ? mItems->GetCount() : 0; }

std::u16string TToolBarHelper::GetItemName(int32_t index) const {
  if (!mItems || index < 0 || index >= mItems->GetCount()) return {};
  return mItems->GetString(index);
}

TFrameControl* TToolBarHelper::GetItemControl(int32_t index) const {
  if (!mItems || index < 0 || index >= mItems->GetCount()) return nullptr;
  return dynamic_cast<TFrameControl*>(mItems->GetObject(index));
}

std::u16string TToolBarHelper::GetItemNameOf(TFrameControl* control) const {
  const int32_t index = IndexOfControl(control, 0);
  return index >= 0 ? GetItemName(index) : std::u16string();
}

// A negative start counts as 0, so the search covers the whole list; -1 means not found, also for
// a null control.
int32_t TToolBarHelper::IndexOfControl(TFrameControl* control, int32_t start) const {
  if (!mItems || !control) return -1;
  for (int32_t i = std::max(start, 0); i < mItems->GetCount(); ++i)
    if (mItems->GetObject(i) == control) return i;
  return -1;
}

int32_t TToolBarHelper::IndexOfName(const std::u16string& name, int32_t start) const {
  if (!mItems) return -1;
  for (int32_t i = std::max(start, 0); i < mItems->GetCount(); ++i)
    if (SameTextW(mItems->GetString(i), name)) return i;
  return -1;
}

// Answers from the index instead of walking the item list. Several controls may share a key, as
// separators do; the first one under the key is returned.
TFrameControl* TToolBarHelper::FindItemControl(const std::u16string& name) {
  TKeyItem* key = nullptr;
  if (!mNameIndex || !mNameIndex->Find(ToolNameKey(name), key)) return nullptr;
  for (int32_t i = 0; i < key->Count(); ++i)
    if (auto* control = dynamic_cast<TFrameControl*>(key->GetItem(i))) return control;
  return nullptr;
}

TDrawFrame* TToolBarHelper::GetDrawFrame() const { return mHost ? mHost->Frame() : nullptr; }

int32_t TToolBarHelper::InsertItem(int32_t position, const std::u16string& name, bool subscribeChange,
                                   bool subscribeClick, TFrameControl* control) {
  if (!control) return -1;
  // A control already on the bar is taken off first, so inserting it again moves it and leaves
  // neither a second row nor a second index entry. The position then counts in the list without
  // it.
  if (IndexOfControl(control, 0) >= 0) RemoveControl(control);
  if (!mItems) mItems = New<TStringList>();
  position = std::max(0, std::min(position, mItems->GetCount()));
  if (!mItems->Insert(position, name)) return -1;
  mItems->SetObject(position, control);
  // Realigning before the handlers are attached keeps the sizes set on the new item from coming
  // back here as its own resize events.
  Changed();
  if (subscribeClick) control->Events()->AddHandler(kCtlClick, this);
  if (subscribeChange) control->Events()->AddHandler(kCtlChange, this);
  // Removing the handler first keeps the bar from being attached twice to an item that already
  // knew it.
  control->Events()->RemoveHandler(kCtlDestroying, this);
  control->Events()->RemoveHandler(kCtlAfterResize, this);
  control->Events()->AddHandlers({kCtlDestroying, kCtlAfterResize}, this);
  if (mNameIndex) mNameIndex->GetOrAdd(ToolNameKey(name))->Add(control);
  return position;
}

TFrameControl* TToolBarHelper::AddCustomItem(int32_t position, TToolItemCreator creator, const std::u16string& userData,
                                             const std::u16string& name) {
  // Without a host there is no frame to build on, so nothing is created and null is returned.
  TDrawFrame* frame = GetDrawFrame();
  if (!creator || !frame) return nullptr;
  // The creator makes the item on a frame of its own under the host's (NewToolItemFrame).
  TFrameControl* control = creator(this, frame, userData);
  if (!control) return nullptr;
  control->Name = WideToUTF8(name);
  // Change and click are not subscribed here; the creator was given the bar and can attach it
  // itself.
  InsertItem(position, name, false, false, control);
  return control;
}

// Takes the row out of the list and detaches the bar from the control, but neither frees the
// control nor touches the name index; callers do both as they need. No realign follows, so the gap
// stays until the next one.
bool TToolBarHelper::DeleteItem(int32_t index) {
  if (!mItems || index < 0 || index >= mItems->GetCount()) return false;
  auto* control = dynamic_cast<TFrameControl*>(mItems->Delete(index));
  // The events of a control that is already released are left alone, as ItemDestroyed comes here
  // while the control is going away.
  if (control && !control->Released()) control->Events()->DetachHandler(this);
  return true;
}

bool TToolBarHelper::RemoveControl(TFrameControl* control) {
  const int32_t index = IndexOfControl(control, 0);
  if (index < 0) return false;
  const std::u16string name = GetItemName(index);
  DeleteItem(index);
  ForgetName(name, control);
  return true;
}

// Returns the control alive and off the bar, for the caller to free or to use elsewhere; null when
// the name is not on the bar.
TFrameControl* TToolBarHelper::RemoveItemByName(const std::u16string& name) {
  const int32_t index = IndexOfName(name, 0);
  if (index < 0) return nullptr;
  TFrameControl* control = GetItemControl(index);
  const std::u16string stored = GetItemName(index);
  DeleteItem(index);
  ForgetName(stored, control);
  return control;
}

// Drops one control from the name's key and the key itself once it is empty: with two separators,
// forgetting one leaves the other to be found. A null control drops the whole key.
void TToolBarHelper::ForgetName(const std::u16string& name, TFrameControl* control) {
  if (!mNameIndex) return;
  const std::u16string key = ToolNameKey(name);
  if (!control) {
    mNameIndex->Remove(key);
    return;
  }
  TKeyItem* item = nullptr;
  if (!mNameIndex->Find(key, item)) return;
  item->Remove(control);
  if (item->Count() == 0) mNameIndex->Remove(key);
}

void TToolBarHelper::MoveItem(int32_t from, int32_t to) {
  if (!mItems || from < 0 || from >= mItems->GetCount()) return;
  // The target is an index in the list after removal, hence the limit of count - 1: moving A in A
  // B C D from 0 to 2 gives B C A D.
  to = std::max(0, std::min(to, mItems->GetCount() - 1));
  if (from == to) return;
  const std::u16string name = mItems->GetString(from);
  // Works on the list directly and not through DeleteItem, so the control's event handlers and its
  // index entry stay as they are.
  TObject* control = mItems->Delete(from);
  mItems->Insert(to, name);
  mItems->SetObject(to, control);
  Changed();
}

void TToolBarHelper::SetAlign(uint8_t align) {
  if (align == mAlign) return;
  mAlign = align;
  Changed();
}

void TToolBarHelper::SetSpacing(int32_t spacing) {
  if (spacing == mSpacing) return;
  mSpacing = spacing;
  // Realigns at once, held updates or not; SetMargins does the same.
  Realign();
}

void TToolBarHelper::SetMargins(const TRect& margins) {
  mMargins = margins;
  Realign();
}

void TToolBarHelper::GetText(const std::u16string& key, const std::u16string& def, std::u16string& text) {
  if (TextLookup) TextLookup(key, def, text);
  else GetLocalText(kToolTextSection, key, def, text);
}

// Sets each item's text by its name, with an empty default, so an item without a text ends up with
// an empty caption. Updates are held so that captions changing size do not realign the row one by
// one.
void TToolBarHelper::Localize() {
  BeginUpdate();
  for (int32_t i = 0; i < GetItemCount(); ++i) {
    const std::u16string name = GetItemName(i);
    // The drive button's caption shows the chosen folder, which a text looked up by item name
    // would overwrite.
    if (SameTextW(name, u"drive")) continue;
    TFrameCaption* caption = ToolItemCaption(GetItemControl(i));
    if (!caption) continue;
    std::u16string text;
    GetText(name, std::u16string(), text);
    SetToolCaptionText(caption, text);
  }
  EndUpdate();
}

// --- the status bar ------------------------------------------------------------------------------

void TToolBarHelper_StatusBar::Dispose() {
  // The dividers belong to the bar and not to its item list, so they are freed here, before the
  // base class lets go of the host.
  if (mDividers) {
    for (int32_t i = 0; i < mDividers->Count(); ++i)
      if (auto* divider = dynamic_cast<TFrameControl*>(mDividers->GetItem(i))) divider->Free();
    FreeAndNil(mDividers);
  }
  TToolBarHelper::Dispose();
}

void TToolBarHelper_StatusBar::HostDestroyed() {
  // The dividers stand on frames below the host's, so when the host goes the list drops them
  // without freeing, and Dispose later finds it empty.
  if (mDividers) mDividers->Clear();
  TToolBarHelper::HostDestroyed();
}

TFrameDivControl* TToolBarHelper_StatusBar::DividerAt(int32_t index) const {
  if (!mDividers || index < 0 || index >= mDividers->Count()) return nullptr;
  return dynamic_cast<TFrameDivControl*>(mDividers->GetItem(index));
}

int32_t TToolBarHelper_StatusBar::MinimumWidthAt(int32_t index) const {
  if (index < 0 || index >= mMinWidths.Count) return 0;
  return mMinWidths.Items[static_cast<size_t>(index)];
}

// The base insert may already realign while the new divider and width are still missing; DividerAt
// and MinimumWidthAt only check bounds, so the second Changed below is what gives the final
// layout.
int32_t TToolBarHelper_StatusBar::InsertItem(int32_t position, const std::u16string& name, bool subscribeChange,
                                             bool subscribeClick, TFrameControl* control) {
  const int32_t at = TToolBarHelper::InsertItem(position, name, subscribeChange, subscribeClick, control);
  if (at < 0) return at;
  TDrawFrame* frame = GetDrawFrame();
  // Without a frame a null entry is stored all the same, because divider i must belong to item i.
  TFrameControl* divider = frame ? CreateToolDivider(this, frame) : nullptr;
  if (!mDividers) mDividers = New<TList>();
  mDividers->Insert(std::min(at, mDividers->Count()), divider);
  GrowArray(mMinWidths, 1, 4);
  auto& widths = mMinWidths.Items;
  // Opens a slot by shifting from the end: inserting at 1 into 80, 60 makes it 80, 60, 60 and then
  // 80, w, 60, where w is the new control's width.
  const int32_t slot = std::min(at, mMinWidths.Count - 1);
  for (int32_t i = mMinWidths.Count - 1; i > slot; --i) widths[static_cast<size_t>(i)] = widths[static_cast<size_t>(i - 1)];
  // The width at insertion becomes the least room the item is given from now on.
  widths[static_cast<size_t>(slot)] = control->Width();
  Changed();
  return at;
}

// Item, minimum width and divider leave together, since all three are found by the same index. The
// base goes first and refuses a bad index before the other lists are touched.
bool TToolBarHelper_StatusBar::DeleteItem(int32_t index) {
  if (!TToolBarHelper::DeleteItem(index)) return false;
  DeleteArrayRange(mMinWidths, index, 1, 0);
  if (mDividers && index < mDividers->Count()) {
    auto* divider = dynamic_cast<TFrameControl*>(mDividers->Extract(index));
    if (divider) divider->Free();
  }
  return true;
}

void TToolBarHelper_StatusBar::Realign() {
  // Without an alignment the items stay where they are, unlike on a plain bar, which then starts
  // at 0.
  if (!mHost || mAlign == kToolAlignNone || GetItemCount() == 0) return;
  int32_t top = 0, vertical = 0;
  ReadMargins(top, vertical);
  const int32_t hostHeight = mHost->Height();
  const int32_t count = GetItemCount();
  auto shown = [this](int32_t i) {
    TFrameControl* item = GetItemControl(i);
    return item && item->IsVisible();
  };
  // Dividers stand between shown neighbours only, never at the outer ends.
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < count; ++i)
    if (shown(i)) {
      if (first < 0) first = i;
      last = i;
    }
  // All dividers are hidden first and only those needed are shown again, so none remains beside an
  // item that was hidden meanwhile.
  for (int32_t i = 0; i < count; ++i)
    if (TFrameDivControl* divider = DividerAt(i)) divider->SetVisible(false);
  const bool rightToLeft = mAlign == kToolAlignRight;
  int32_t x = rightToLeft ? mHost->Width() - mMargins.Right : mMargins.Left;
  for (int32_t n = 0; n < count; ++n) {
    // Right alignment walks from the last item to the first while x runs leftward, which keeps the
    // same reading order on screen.
    const int32_t i = rightToLeft ? count - 1 - n : n;
    if (!shown(i)) continue;
    TFrameControl* item = GetItemControl(i);
    item->SetSize(item->Width(), hostHeight - vertical);
    const int32_t y = top + (hostHeight - item->Height() - vertical) / 2;
    // An item whose text gets shorter keeps its room, so its neighbours do not jump: minimum 80
    // and width 60 take 80, while width 95 takes 95.
    const int32_t slot = std::max(MinimumWidthAt(i), item->Width());
    if (rightToLeft) {
      x -= slot;
      item->SetPosition(x, y);
    } else {
      item->SetPosition(x, y);
      x += slot;
    }
    TFrameDivControl* divider = DividerAt(i);
    // The divider stands on the side where the walk goes on, so the last item reached, the first
    // index from the right or the last from the left, gets none.
    if (!divider || (rightToLeft ? i == first : i == last)) continue;
    divider->SetVisible(true);
    divider->SetSize(divider->Width(), hostHeight - vertical);
    if (rightToLeft) {
      x -= divider->Width();
      divider->SetPosition(x, y);
    } else {
      // From the left with margin 5, a slot of 80 and a divider 10 wide, the divider stands at 85
      // and the next item at 95.
      divider->SetPosition(x, y);
      x += divider->Width();
    }
  }
}

TToolBarHelper* CreateToolBar(TFrameControl* host, const std::u16string& name, bool registered) {
  return New<TToolBarHelper>(host, name, registered);
}

TToolBarHelper* CreateStatusBar(TFrameControl* host, const std::u16string& name, bool registered) {
  return New<TToolBarHelper_StatusBar>(host, name, registered);
}

// --- spacers and dividers ------------------------------------------------------------------------

TFrameControl* CreateToolBarSpacer(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  (void)toolbar;
  (void)userData;
  auto* spacer = New<TFrameControl>(NewToolItemFrame(frame));
  spacer->Name = "spacer";
  TFrameControl* root = spacer->TopControl();
  // The scale comes from the top control where there is one, otherwise from the new control
  // itself.
  const int32_t side = (root ? root : spacer)->Scale(kToolStandardGap);
  spacer->SetSize(side, side);
  return spacer;
}

TFrameControl* CreateToolDivider(TToolBarHelper* toolbar, TDrawFrame* frame, const std::u16string& userData) {
  (void)toolbar;
  (void)userData;
  auto* divider = New<TFrameDivControl>(NewToolItemFrame(frame));
  divider->Name = "separator";
  TFrameControl* root = divider->TopControl();
  TFrameControl* scaler = root ? root : divider;
  // The height is the root's less two gaps, not below 0, and 0 without a root; both Realign
  // methods set the height again once the divider is placed.
  divider->SetSize(scaler->Scale(kToolStandardGap),
                   std::max(0, (root ? root->Height() : 0) - 2 * scaler->Scale(kToolSmallGap)));
  return divider;
}

// --- status label names --------------------------------------------------------------------------

TStringList* StatusLabelItemNames() {
  // Built at the first call and shared by all later ones, so callers must not change or release
  // it.
  static const TRef<TStringList> names = [] {
    auto list = MakeRef<TStringList>();
    list->SetIgnoreCase(true);
    for (const char16_t* name : {u"slidelabel", u"slidelabelinbar", u"slideduration", u"fullslideduration",
                                 u"mediasize", u"mediafilesize", u"mediaduration", u"mediafilename"})
      list->Add(name);
    return list;
  }();
  return names.Get();
}

bool IsStatusLabelItemName(const std::u16string& name) { return StatusLabelItemNames()->IndexOf(name) >= 0; }

// --- captions of items ---------------------------------------------------------------------------

TFrameCaption* ToolItemCaption(TFrameControl* item) {
  // Controls that carry their caption inside are asked first; what remains is a status label,
  // which is a caption itself, or a spacer or divider, which gives null.
  if (!item) return nullptr;
  if (auto* comment = dynamic_cast<TFrameToolComment*>(item)) return comment->Label();
  if (auto* button = dynamic_cast<TFrameButton*>(item)) return button->Caption();
  if (auto* speed = dynamic_cast<TFrameSpeedButton*>(item)) return speed->CaptionControl();
  if (auto* publish = dynamic_cast<TFramePublishButton*>(item)) return publish->Caption();
  return dynamic_cast<TFrameCaption*>(item);
}

void SetToolCaptionText(TFrameCaption* caption, const std::u16string& text) {
  if (!caption) return;
  caption->SetCaption(text);
  // The spacer separates icon and text, so it is hidden when there is no text and the icon stands
  // alone.
  if (TFrameControl* spacer = BarChildNamed(caption, "spacer")) spacer->SetVisible(!text.empty());
}

// --- the store -----------------------------------------------------------------------------------

TToolBarStore::TToolBarStore(TIniSection* definitions) {
  mToolBars = New<TStringList>();
  mToolBars->SetIgnoreCase(true);
  mDefinitions = New<TIniSection>();
  // Works on its own copy, so the caller may change or free its section afterwards.
  if (definitions) mDefinitions->Assign(definitions);
}

void TToolBarStore::Dispose() {
  if (mToolBars) {
    for (int32_t i = 0; i < mToolBars->GetCount(); ++i)
      if (auto* bar = dynamic_cast<TToolBarHelper*>(mToolBars->GetObject(i))) {
        // The lookup captures the store, and someone else may still hold the bar, so it is cut
        // before the store lets go.
        bar->TextLookup = nullptr;
        bar->Free();
      }
    FreeAndNil(mToolBars);
  }
  FreeAndNil(mDefinitions);
  ItemFactory = nullptr;
  TEventHandler::Dispose();
}

TToolBarHelper* TToolBarStore::AddToolBar(const std::u16string& name, TFrameControl* host, uint8_t align,
                                          int32_t kind) {
  if (!host || (kind != kToolBarKind && kind != kStatusBarKind)) return nullptr;
  TToolBarHelper* bar = kind == kStatusBarKind ? CreateStatusBar(host, name, true) : CreateToolBar(host, name, true);
  bar->SetAlign(align);
  bar->TextLookup = [this](const std::u16string& key, const std::u16string& def, std::u16string& text) {
    GetItemText(key, def, text);
  };
  // A name already in use keeps its row and gets the new bar; the old one is cut from the store
  // and released. Its items are not carried over.
  const int32_t index = mToolBars->IndexOf(name);
  if (index >= 0) {
    auto* old = dynamic_cast<TToolBarHelper*>(mToolBars->GetObject(index));
    mToolBars->SetObject(index, bar);
    if (old) {
      old->TextLookup = nullptr;
      old->Free();
    }
  } else {
    mToolBars->AddObject(name, bar);
  }
  return bar;
}

TToolBarHelper* TToolBarStore::FindToolBar(const std::u16string& name) const {
  const int32_t index = mToolBars->IndexOf(name);
  return index >= 0 ? dynamic_cast<TToolBarHelper*>(mToolBars->GetObject(index)) : nullptr;
}

int32_t TToolBarStore::ToolBarCount() const { return mToolBars->GetCount(); }

TToolBarHelper* TToolBarStore::ToolBarAt(int32_t index) const {
  // The index must lie between 0 and ToolBarCount() - 1; it is passed on unchecked.
  return dynamic_cast<TToolBarHelper*>(mToolBars->GetObject(index));
}

// Bars are searched in the order of the store's list, and the first one that has the name wins.
TFrameControl* TToolBarStore::FindItem(const std::u16string& itemName) const {
  for (int32_t i = 0; i < ToolBarCount(); ++i)
    if (TToolBarHelper* bar = ToolBarAt(i))
      if (TFrameControl* control = bar->FindItemControl(itemName)) return control;
  return nullptr;
}

TFrameControl* TToolBarStore::RemoveItem(const std::u16string& itemName) {
  for (int32_t i = 0; i < ToolBarCount(); ++i)
    if (TToolBarHelper* bar = ToolBarAt(i); bar && bar->IndexOfName(itemName, 0) >= 0)
      return bar->RemoveItemByName(itemName);
  return nullptr;
}

void TToolBarStore::RealignAll() {
  for (int32_t i = 0; i < ToolBarCount(); ++i)
    if (TToolBarHelper* bar = ToolBarAt(i)) bar->Realign();
}

// Makes the bar match the layout while keeping controls that already exist. Places 0 to p - 1 are
// settled: a bar with A B C D and a layout of C, A becomes C A B D, then B and D are dropped as
// the tail. A null layout empties the bar.
void TToolBarStore::LoadToolBar(const std::u16string& toolbarName, TIniSection* layout, const std::u16string& prefix) {
  TToolBarHelper* bar = FindToolBar(toolbarName);
  if (!bar) return;
  TRef<TToolBarHelper> hold = TRef<TToolBarHelper>::Share(bar);
  bar->BeginUpdate();
  int32_t p = 0;
  for (int32_t k = 1; layout; ++k) {
    // Keys are numbered from 1 without gaps; the first missing number ends the layout. Each value
    // holds the item's name and "1" if it is shown.
    TIniItem* key = layout->FindKey(prefix + IntToStrW(k));
    if (!key) break;
    TCommaList fields;
    key->ReadList(',', fields);
    const std::u16string name = fields.GetWide(0);
    const bool shown = fields.GetWide(1) == u"1";
    // The search starts at k - 1, which is p or beyond it, so an item placed earlier in this run
    // is not taken a second time.
    const int32_t at = bar->IndexOfName(name, k - 1);
    // An item not found from there on is removed from whichever bar has it and made anew, so that
    // a named item does not stand twice. This happens for hidden entries too.
    if (at < 0) {
      // Separators and spacers are matched by position only, never taken from another bar.
      if (!SameTextW(name, kToolSeparatorName) && !SameTextW(name, kToolSpacerName))
        if (TFrameControl* gone = RemoveItem(name)) gone->Free();
      if (!shown) continue;
      std::u16string userData;
      TToolItemCreator creator = ItemFactory ? ItemFactory(name, toolbarName, userData) : nullptr;
      // An item the factory cannot make takes no place, so nothing stale survives behind it.
      if (!creator || !bar->AddCustomItem(p, creator, userData, name)) continue;
    } else if (shown) {
      // The item was found at or behind p, so moving it there leaves the settled places untouched.
      bar->MoveItem(at, p);
    } else {
      if (TFrameControl* gone = bar->RemoveItemByName(name)) gone->Free();
      continue;
    }
    ++p;
  }
  // What lies behind the settled places is not in the layout. Going from the end keeps the other
  // indices valid, and DeleteItem detaches the bar before Free, so the destruction does not come
  // back to it.
  while (bar->GetItemCount() > p) {
    const int32_t last = bar->GetItemCount() - 1;
    const std::u16string name = bar->GetItemName(last);
    TFrameControl* control = bar->GetItemControl(last);
    bar->DeleteItem(last);
    bar->ForgetName(name, control);
    if (control) control->Free();
  }
  // Done before the update ends, so the new texts are in place when the row is measured.
  bar->Localize();
  bar->EndUpdate();
}

// The definition "localkey_" plus item name holds a language key and an optional default:
// "UndoCmd,Undo" looks up UndoCmd with the default Undo. An empty first field means the item name
// itself, a missing second one the caller's default. Without a definition the default is returned
// with no lookup.
void TToolBarStore::GetItemText(const std::u16string& itemName, const std::u16string& def, std::u16string& text) {
  TIniItem* key = mDefinitions ? mDefinitions->FindKey(u"localkey_" + itemName) : nullptr;
  if (!key) {
    text = def;
    return;
  }
  TCommaList fields;
  key->ReadList(',', fields);
  std::u16string languageKey = fields.GetWide(0);
  if (languageKey.empty()) languageKey = itemName;
  GetLocalText(kToolTextSection, languageKey, fields.Count() >= 2 ? fields.GetWide(1) : def, text);
}

void TToolBarStore::SetItemEnabled(const std::u16string& itemName, bool enabled) {
  if (TFrameControl* control = FindItem(itemName)) control->SetEnabled(enabled);
}

// An item that is on none of the bars counts as disabled.
bool TToolBarStore::IsItemEnabled(const std::u16string& itemName) const {
  TFrameControl* control = FindItem(itemName);
  return control && control->IsEnabled();
}

void TToolBarStore::SetItemHint(const std::u16string& itemName, const std::u16string& text) {
  // Only the part before the first "|" becomes the hint: "Undo|Takes back a step" gives "Undo";
  // without a "|" the whole text is used.
  if (TFrameControl* control = FindItem(itemName)) SetFrameControlHint(control, text.substr(0, text.find(u'|')));
}

void TToolBarStore::SetCommentText(const std::u16string& itemName, const std::u16string& text) {
  if (auto* comment = dynamic_cast<TFrameToolComment*>(FindItem(itemName)))
    if (comment->Edit()) comment->Edit()->SetText(text);
}

void TToolBarStore::GetItemCaption(const std::u16string& itemName, std::u16string& text) const {
  TFrameControl* control = FindItem(itemName);
  // For a publish button or an unknown item the caller's text stays unchanged, so it can be preset
  // with a default.
  if (!control || dynamic_cast<TFramePublishButton*>(control)) return;
  if (TFrameCaption* caption = ToolItemCaption(control)) text = caption->Text;
}

// Returns the item, or for a comment box its label, and null for an unknown name. Buttons just get
// the new text.
TFrameControl* TToolBarStore::SetItemCaption(const std::u16string& itemName, const std::u16string& text) {
  TFrameControl* control = FindItem(itemName);
  TFrameCaption* caption = ToolItemCaption(control);
  if (!caption) return control;
  SetToolCaptionText(caption, text);
  auto* comment = dynamic_cast<TFrameToolComment*>(control);
  // Past this point the caption is a status label or a comment's label; it is fitted to its new
  // text, and the bars are realigned because neighbours may have to move.
  if (!comment && caption != control) return control;
  caption->SetSize(caption->GetPreferredWidth(), caption->Height());
  RealignAll();
  return comment ? static_cast<TFrameControl*>(caption) : control;
}

// --- the item factory ----------------------------------------------------------------------------

TToolControlHelper::TToolControlHelper(TIniSection* definitions) {
  mDefinitions = New<TIniSection>();
  if (definitions) mDefinitions->Assign(definitions);
}

void TToolControlHelper::Dispose() {
  FreeAndNil(mDefinitions);
  TRefObject::Dispose();
}

TToolItemCreator TToolControlHelper::CreateItem(const std::u16string& itemName, const std::u16string& toolbarName,
                                                std::u16string& userData) {
  // The parameter text is read for every name before the choice, and is empty where no definition
  // exists.
  userData = mDefinitions ? mDefinitions->ReadString(itemName, std::u16string()) : std::u16string();
  // On bars of the group "top" publish is the skinned button and ordinary commands are flat speed
  // buttons. Names are compared exactly here, apart from the status labels, whose list ignores
  // case.
  const bool onTop = SameTextW(ToolbarGroup(toolbarName), u"top");
  if (itemName == u"separator") return &CreateToolDivider;
  if (itemName == u"spacer") return &CreateToolBarSpacer;
  if (itemName == u"textcomment") return &CreateToolComment;
  if (itemName == u"publish") return onTop ? &CreatePublishButton : &CreateToolButton;
  if (itemName == u"drive") return &CreateDriveButton;
  if (itemName == u"filelistsize") return &CreateThumbSizeButton;
  if (IsStatusLabelItemName(itemName)) return &CreateStatusLabel;
  if (onTop) return &CreateToolSpeedButton;
  // These commands are speed buttons on other bars as well; what is left becomes a push button.
  for (const char16_t* name : {u"newproject", u"openproject", u"saveproject", u"undo", u"redo"})
    if (itemName == name) return &CreateToolSpeedButton;
  return &CreateToolButton;
}

TToolItemFactory TToolControlHelper::Factory() {
  // The function captures the helper by pointer and must not be called after the helper is gone.
  return [this](const std::u16string& itemName, const std::u16string& toolbarName, std::u16string& userData) {
    return CreateItem(itemName, toolbarName, userData);
  };
}

}  // namespace slm
