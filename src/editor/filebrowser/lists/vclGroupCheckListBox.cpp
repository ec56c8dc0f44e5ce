/*
 * Builds a list box whose rows are headers, check rows, rows with a delete picture, or plain
 * captions. The box holds a group frame, which holds the scrolling list box. Events from the list,
 * its check boxes and the list box go to the group frame, which turns them into the owner's
 * OnChange and OnFocus callbacks, shows the scroll bar and handles the Delete and space keys. A
 * click on a delete picture and the Delete key both end in AskDelete, which may free the row. Row
 * tags tie rows to their group and decide where a dragged row may land.
 */
#include "editor/filebrowser/lists/vclGroupCheckListBox.h"

#include <algorithm>

#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/layout/kvFrameControlAnchors.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TArgbColor kHeaderTextColour = 0xFF2567AA;
constexpr TArgbColor kHeaderLineColour = 0xFFD5DFE5;
// These three lengths are unscaled; they go through ScaleY or Scale where they are used.
constexpr int32_t kHeaderExtraTop = 8;
constexpr int32_t kSeparatorGap = 5;
constexpr int32_t kSeparatorEndRoom = 24;
constexpr uint8_t kDragPanelAlpha = 200;
constexpr uint8_t kLeftButtonBit = 0x10;

const char16_t* const kDeletePictureNames[3] = {u"RES:DELETEBUTTON.png", u"RES:DELETEBUTTONHOT.png",
                                                u"RES:DELETEBUTTONDOWN.png"};

// A transparent spacer of the width in a caption's row.
TFramePanel* AddIndent(TFrameControl* parent, int32_t width) {
  TFramePanel* indent = AllocFramePanel(parent->CreateChildFrame(), nullptr);
  indent->SetColor(0);
  indent->MouseMode = 0;
  indent->SetSize(width, 1);
  return indent;
}

// The picture drawn into a transparent bitmap of w x h, as the item shows it.
TImage* FitDeletePicture(TImage* picture, int32_t w, int32_t h) {
  // Sides are raised to at least 1, so a zero size still makes a bitmap; without a picture the
  // result is simply transparent.
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(std::max(w, 1), std::max(h, 1), FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, w, h}, 0);
  if (picture) {
    // The picture is centred vertically with half that offset at the left: for h 16 and a picture
    // 11 high, c is (16 + 1 - 11) / 2 = 3, so it lands at left 1, top 3.
    const int32_t c = (h + 1 - picture->Height()) / 2;
    TBitmap* source = picture->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
    if (source) bitmap->CopyRect(TRect{c / 2, c, c / 2 + source->Width(), c + source->Height()}, source, TPoint{0, 0});
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

}  // namespace

// The caller owns the returned reference; Build adopts it and drops it once the fitted copy is
// made.
TImage* LoadDeletePicture(int32_t index) {
  SLM_ASSERT(index >= 0 && index < 3, "LoadDeletePicture: index out of range");
  return LoadImageFile(kDeletePictureNames[index]);
}

// --- items ---------------------------------------------------------------------------------------

TCheckListItem::TCheckListItem(TGroupCheckListkBox* owner, TFrameList* list, int32_t index, uint8_t kind)
    : TFrameListItem(list, index), mOwner(owner), mKind(kind) {
  SLM_ASSERT(kind <= kCheckListPlain, "Assertion failure (vclGroupCheckListBox)");
  Build();
}

// Runs once from the constructor, so the kind is fixed for the row's life. Only a check row gets
// mCheckBox and only a removable row gets mPicture and mPictures; the other methods test those
// pointers rather than the kind.
void TCheckListItem::Build() {
  TFrameCaption* caption = Caption();
  TControlStyles* styles = GetStyles();
  switch (mKind) {
    case kCheckListGroup: {
      SetSelectable(false);
      TFontParams bold;
      bold.Style = kFontBold;
      caption->SetFontOverride(bold, kFontPartStyle);
      break;
    }
    case kCheckListCheck:
      AddIndent(caption, mOwner->ScaledIndent());
      mCheckBox = _AllocFrameCheckBox(caption->CreateChildFrame(), styles);
      mCheckBox->SetTabStop(false);
      // The group frame hears the box directly; this is how a toggle by mouse or by space reaches
      // the owner's OnChange.
      mCheckBox->Events()->AddHandler(kCtlChange, mOwner->mGroupFrame);
      break;
    case kCheckListRemovable: {
      AddIndent(caption, mOwner->ScaledIndent());
      // A check box only tells the button's size.
      TFrameCheckBox* measure = _AllocFrameCheckBox(caption->CreateChildFrame(), styles);
      const int32_t w = measure->Width(), h = measure->Height();
      measure->Free();
      for (int32_t i = 0; i < 3; ++i) {
        TRef<TImage> picture = TRef<TImage>::Adopt(LoadDeletePicture(i));
        // All three pictures are fitted to the same w x h, so ShowPicture can swap them while
        // keeping the control's size. The item owns these references until Dispose.
        mPictures[i] = FitDeletePicture(picture.Get(), w, h);
      }
      mPicture = AllocFrameImage(caption->CreateChildFrame());
      mPicture->HitAlpha = 0;
      mPicture->SetImage(mPictures[kDeletePictureNormal], false, kImageSizeToImage, 255);
      mPicture->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
      break;
    }
    default:
      break;
  }
}

// The Released test keeps a repeated Dispose from giving up the picture references a second time.
void TCheckListItem::Dispose() {
  if (!Released())
    for (TImage*& picture : mPictures) ReleaseRef(picture);
  TFrameListItem::Dispose();
}

void TCheckListItem::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The second test matters for rows without a delete picture: there mPicture is null, and an
  // event with a null sender would otherwise match it.
  if (sender == mPicture && mPicture) {
    if (code == kCtlMouse) DeleteButtonMouse(static_cast<TMouseData*>(param));
    else if (code == kCtlMouseLeave) ShowPicture(kDeletePictureNormal);
    return;
  }
  TFrameListItem::HandleEvent(sender, code, param);
  // A new caption text changes its preferred width, which is where the separator line starts.
  if (code == kCtlChange && sender == Caption()) PlaceSeparator();
}

void TCheckListItem::DeleteButtonMouse(TMouseData* mouse) {
  // Must be read before ShowPicture below overwrites mShown. A release asks for deletion only if
  // the previous event left the pressed picture showing, so sliding to a transparent pixel or off
  // the picture first cancels the click.
  const bool wasPressed = mShown == kDeletePicturePressed;
  const bool opaque = GetImagePixelAlpha(mPictures[kDeletePictureNormal], mouse->LocalPt.X, mouse->LocalPt.Y) > 0;
  // Counts as pressed on a fresh left press, or while a capture begun with the left button still
  // has that button held. A release never counts, so the picture falls back to hot or normal.
  const bool leftDown = (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) ||
                        (mouse->Kind != kMouseUp && mouse->Captured && mouse->CapturedButton == kButtonLeft &&
                         (mouse->Buttons() & kLeftButtonBit) != 0);
  ShowPicture(!opaque ? kDeletePictureNormal : leftDown ? kDeletePicturePressed : kDeletePictureHot);
  // AskDelete may free this item, so no member may be used after this call.
  if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && wasPressed) mOwner->AskDelete(this);
}

void TCheckListItem::ShowPicture(int32_t index) {
  if (index == mShown || !mPicture) return;
  mShown = index;
  mPicture->SetImage(mPictures[index], false, kImageKeepSize, 255);
}

void TCheckListItem::AfterResize() {
  TFrameListItem::AfterResize();
  PlaceSeparator();
}

// Adds the extra margins to the inherited ones. They are stored unscaled and scaled on each call,
// so a change to them needs MarkSizesStale and a new layout, as in StyleAsGroupHeader.
void TCheckListItem::GetMargins(TMargins& margins) {
  TFrameListItem::GetMargins(margins);
  margins.Top += ScaleY(ExtraTopMargin);
  margins.Bottom += ScaleY(ExtraBottomMargin);
}

// A removable row always counts as checked, a check row follows its box, and headers and plain
// rows are never checked.
bool TCheckListItem::IsChecked() const {
  if (mKind == kCheckListRemovable) return true;
  return mCheckBox && mCheckBox->IsChecked();
}

// Does nothing on rows without a check box, so callers need not test the kind first.
void TCheckListItem::SetChecked(bool checked) {
  if (mCheckBox) mCheckBox->SetChecked(checked);
}

void TCheckListItem::StyleAsGroupHeader() {
  TFrameCaption* caption = Caption();
  TFontParams font = caption->Font;
  font.TextColor = Color32ToRGB24(kHeaderTextColour);
  caption->SetFontInherit(font, kFontPartName | kFontPartSize | kFontPartStyle);
  ExtraTopMargin = kHeaderExtraTop;
  // The margin must be set before the sizes are marked stale, and both must precede LayoutItems,
  // or the rows would be laid out with the old height.
  MarkSizesStale();
  SetSeparatorColor(kHeaderLineColour);
  if (List) List->LayoutItems();
}

void TCheckListItem::SetSeparatorColor(TArgbColor colour) {
  // The line is made on the first call; later calls only recolour and place it again.
  if (!mSeparator) {
    mSeparator = AllocFramePanel(CreateChildFrame(), nullptr);
    mSeparator->MouseMode = 0;
  }
  mSeparator->SetColor(colour);
  PlaceSeparator();
}

void TCheckListItem::PlaceSeparator() {
  if (!mSeparator) return;
  TFrameCaption* caption = Caption();
  TRect r;
  caption->GetBoundsRect(r);
  // Unscaled example: a caption at left 10 with preferred width 60 starts the line at 10 + 60 + 5
  // = 75; in a row 200 wide it runs 200 - 75 - 24 = 101. A caption too long for the row gives
  // width 0, not a negative one.
  const int32_t x = r.Left + caption->GetPreferredWidth() + Scale(kSeparatorGap);
  const int32_t y = r.Top + (caption->Height() + 1) / 2;
  const int32_t width = std::max(mWidth - x - Scale(kSeparatorEndRoom), 0);
  mSeparator->SetBounds(TRect{x, y, x + width, y + 1});
}

// --- group frame ---------------------------------------------------------------------------------

TGroupFrame::TGroupFrame(TDrawFrame* frame, TListTheme* theme, TGroupCheckListkBox* owner)
    : TListBoxFrame(frame, theme), Owner(owner) {
  Borders = TMargins{};
  SetColor(GetStyles()->WindowColor);
}

// Until the owner has a list box with a list, events get only the inherited handling. Otherwise
// the inherited handler still runs last, after the owner's callbacks.
void TGroupFrame::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameListBox* box = Owner->mListBox;
  TFrameList* list = box ? box->List : nullptr;
  if (!list) {
    TListBoxFrame::HandleEvent(sender, code, param);
    return;
  }
  if (code == kCtlChange && (sender == list || dynamic_cast<TFrameCheckBox*>(sender))) {
    // A nonzero mQuiet mutes OnChange; AddCheckItem raises it while setting a new row's first
    // state.
    if (Owner->mQuiet == 0 && Owner->OnChange) Owner->OnChange(Owner);
  } else if (code == kCtlAfterResize && (sender == box || sender == list)) {
    // The bar appears only when the list is taller than the box: 300 in 200 shows it, 200 in 200
    // does not. Automatic bars are off, so this is what decides.
    box->SetScrollBars(list->Height() > box->Height() ? kScrollVert : 0);
  } else if (code == kCtlUnhandledKey && sender == list) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown && key->Key == p::VK_DELETE) {
      // Delete is taken even when the focused row is not removable or no row has focus.
      key->Handled = true;
      TCheckListItem* item = Owner->GetItem(list->FocusedIndex());
      if (item && item->Kind() == kCheckListRemovable) Owner->AskDelete(item);
    }
  } else if (code == kCtlFocusedChildChanged && sender == list) {
    // With only headers above it, the first header stays in view.
    const int32_t focused = list->FocusedIndex();
    // Focus on row 0 passes without entering the loop; no focus (a negative index) fails. With a
    // header at row 0 and focus on row 1, the list scrolls to its top-left pixel.
    bool onlyHeaders = focused >= 0;
    for (int32_t i = 0; i < focused && onlyHeaders; ++i) onlyHeaders = !list->GetItem(i)->IsSelectable();
    if (onlyHeaders) box->ScrollIntoView(TRect{0, 0, 1, 1});
    if (Owner->OnFocus) Owner->OnFocus(Owner);
  }
  TListBoxFrame::HandleEvent(sender, code, param);
}

void TGroupFrame::UnhandledKey(TKeyboardData* key) {
  // Reacts to the character record, not the key press. Space is taken even on rows where
  // SetChecked has no effect.
  if (key->Kind == kKeyRecordChar && key->Key == u' ') {
    if (TCheckListItem* item = Owner->GetItem(Owner->FocusedIndex())) item->SetChecked(!item->IsChecked());
    key->Handled = true;
    return;
  }
  TListBoxFrame::UnhandledKey(key);
}

// --- box -----------------------------------------------------------------------------------------

TGroupCheckListkBox::TGroupCheckListkBox(TDrawFrame* frame, bool anchored) : TFrameControl(frame) {
  // Anchoring needs a parent; without one the flag has no effect.
  if (anchored)
    if (TFrameControl* parent = Parent()) {
      SetBounds(TRect{0, 0, parent->Width(), parent->Height()});
      TagList()->Add(AnchorControl(parent, this, kAnchorAll)->ClearMargins());
    }
  // The group frame comes first because the list box is its child and the handlers below send
  // their events to it.
  mGroupFrame = New<TGroupFrame>(CreateChildFrame(), GetListTheme(Frame()), this);
  mListBox = New<TFrameListBox>(mGroupFrame->CreateChildFrame(), mGroupFrame->Theme);
  mListBox->SetAutoScrollBars(false);
  // Rows span the box (their selection and header lines too); there is no horizontal bar.
  mListBox->ListFillsContent = true;
  mListBox->FitContentWidth = true;
  mListBox->ClipPanel->SetColor(0);
  mListBox->Events()->AddHandler(kCtlAfterResize, mGroupFrame);
  mListBox->List->Events()->AddHandlers(
      {kCtlChange, kCtlAfterResize, kCtlUnhandledKey, kCtlFocusedChildChanged}, mGroupFrame);
  // Any earlier resize, such as the anchored SetBounds above, came before the group frame existed,
  // so the size is passed on here.
  mGroupFrame->SetBounds(TRect{0, 0, mWidth, mHeight});
  TDragDropFrameListHelper* reorder = GetDragDropListHelper(mListBox->List, mListBox);
  // Both callbacks keep a plain pointer to this box, so they must not run after it is gone.
  reorder->OnCanDropAt = [this](TFrameListItem* row, int32_t index) { return CanDropAt(row, index); };
  reorder->OnCreateDragContent = [this](TFrameListItem* row, TFrameControl* ghost) { MakeDragImage(row, ghost); };
}

void TGroupCheckListkBox::AfterResize() {
  if (mGroupFrame) mGroupFrame->SetBounds(TRect{0, 0, mWidth, mHeight});
  TFrameControl::AfterResize();
}

TCheckListItem* TGroupCheckListkBox::AddGroup(const std::u16string& text) {
  return InsertItem(Count(), kCheckListGroup, text);
}

TCheckListItem* TGroupCheckListkBox::AddCheckItem(const std::u16string& text, bool checked) {
  TCheckListItem* item = InsertItem(Count(), kCheckListCheck, text);
  if (item && checked) {
    ++mQuiet;
    item->SetChecked(true);
    --mQuiet;
  }
  return item;
}

TCheckListItem* TGroupCheckListkBox::AddRemovableItem(const std::u16string& text) {
  return InsertItem(Count(), kCheckListRemovable, text);
}

// An index equal to Count appends; outside 0 to Count the result is null and nothing changes.
// EndUpdate runs on both paths, because a throw would otherwise leave the list inside its update.
TCheckListItem* TGroupCheckListkBox::InsertItem(int32_t index, uint8_t kind, const std::u16string& text) {
  if (index < 0 || index > Count()) return nullptr;
  SLM_ASSERT(kind <= kCheckListPlain, "Assertion failure (vclGroupCheckListBox)");
  TFrameList* list = List();
  list->BeginUpdate();
  TCheckListItem* item = nullptr;
  try {
    item = New<TCheckListItem>(this, list, index, kind);
    item->Caption()->SetCaption(text);
  } catch (...) {
    list->EndUpdate();
    throw;
  }
  list->EndUpdate();
  return item;
}

// Removes the rows without going through AskDelete, so OnDelete is not asked.
void TGroupCheckListkBox::Clear() { List()->Clear(); }

int32_t TGroupCheckListkBox::Count() const { return List()->Count(); }

int32_t TGroupCheckListkBox::FocusedIndex() const { return List()->FocusedIndex(); }

TCheckListItem* TGroupCheckListkBox::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TCheckListItem*>(List()->GetItem(index));
}

// Gives -1 for a missing row, which a row tagged -1 would also give.
int32_t TGroupCheckListkBox::GetItemTag(int32_t index) const {
  TCheckListItem* item = GetItem(index);
  return item ? item->Tag : -1;
}

// The row above the target decides. With a header first, nothing may land at index 0, and a
// dragged row must share the tag of the row above. For tags 1, 1, 2, a row tagged 1 may go to
// index 2 (above: 1) but not to 3 (above: 2). Lists that don't start with a header take drops
// anywhere.
bool TGroupCheckListkBox::CanDropAt(TFrameListItem* item, int32_t index) const {
  TFrameList* list = List();
  if (list->Count() == 0) return true;
  TCheckListItem* first = GetItem(0);
  if (!first || first->Kind() != kCheckListGroup) return true;
  if (index < 1) return false;
  TCheckListItem* above = GetItem(index - 1);
  if (!above || above->Kind() == kCheckListPlain) return false;
  if (auto* dragged = dynamic_cast<TCheckListItem*>(item)) return dragged->Tag == above->Tag;
  return true;
}

void TGroupCheckListkBox::MakeDragImage(TFrameListItem* item, TFrameControl* ghost) {
  if (!item || !ghost) return;
  TControlStyles* styles = GetStyles();
  TListBoxFrame* frame = New<TListBoxFrame>(ghost->CreateChildFrame(), mGroupFrame->Theme);
  frame->Borders = TMargins{1, 1, 1, 1};
  frame->SetBounds(TRect{0, 0, item->Width(), item->Height()});
  TFramePanel* panel = AllocFramePanel(frame->CreateChildFrame(), styles);
  panel->SetColor(SetColor32Alpha(styles->FaceColor, kDragPanelAlpha));
  panel->MouseMode = 0;
  frame->AlignChild();
  TFrameCaption* source = item->Caption();
  TRect at;
  source->GetBoundsRect(at);
  TFrameCaption* caption = AllocFrameCaption(panel->CreateChildFrame());
  if (auto* checkItem = dynamic_cast<TCheckListItem*>(item)) {
    AddIndent(caption, ScaledIndent());
    if (checkItem->CheckBox()) {
      TFrameCheckBox* box = _AllocFrameCheckBox(caption->CreateChildFrame(), styles);
      box->SetChecked(checkItem->IsChecked());
      // The copy only shows the state, so it is disabled.
      box->SetEnabled(false);
    } else if (TImage* picture = checkItem->DeletePicture(kDeletePictureNormal)) {
      TFrameImage* image = AllocFrameImage(caption->CreateChildFrame());
      image->SetImage(picture, false, kImageSizeToImage, 255);
    }
  }
  caption->SetCaption(source->Text);
  // The source bounds are relative to the row, but the panel sits inside the frame's 1-pixel
  // border, so 1 comes off each side: a caption at left 10 goes to 9. The maximum keeps the width
  // from going negative.
  caption->SetBounds(TRect{at.Left - 1, at.Top - 1, std::max(at.Right - 1, at.Left - 1), at.Bottom - 1});
}

// Without an OnDelete handler the row is deleted. When the result is true the item has been freed,
// and the caller must not use it again.
bool TGroupCheckListkBox::AskDelete(TCheckListItem* item) {
  bool allow = true;
  if (OnDelete) OnDelete(this, item, allow);
  if (allow) item->Free();
  return allow;
}

}  // namespace slm
