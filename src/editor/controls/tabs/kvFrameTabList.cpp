/*
 * Lays out tabs and dividers in a column or a row and paints them from nine-patch pictures shared
 * by the module. The list's focused child is the active tab: a focus change takes one pixel of
 * height from the old tab, gives one to the new, and lays the list out again, while tabs and
 * shadow layer follow through the parent's focus event. Each tab keeps copies of the pictures
 * rendered for its size, so the shared pictures must be installed before tabs are sized. The
 * active frame reaches below its tab, and a shadow layer, made anew after each insertion to stay
 * on top, paints those rows.
 */
#include "editor/controls/tabs/kvFrameTabList.h"

#include <algorithm>
#include <span>

#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kvLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {
namespace {

constexpr int32_t kMinTabWidth = 0;
constexpr int32_t kMinTabHeight = 34;
constexpr int32_t kMarginLeft = 16;
constexpr int32_t kMarginTop = 8;
constexpr int32_t kMarginRight = 8;
constexpr int32_t kMarginBottom = 8;
constexpr int32_t kDividerIndent = 10;
constexpr int32_t kDividerCaptionExtra = 10;
constexpr TArgbColor kSeparatorColour = 0xFFD5DFE5;

struct TTabPictureSource {
  const char16_t* Name;
  int32_t Left, Top, Right, Bottom;
  // Rows the rendered copy has beyond the tab's height: the active frame hangs below the tab.
  int32_t ExtraRows;
};

// In TTabPicture order.
const TTabPictureSource kPictureSources[kTabPictureCount] = {
    {u"RES:TABINACTIVE.png", 16, 1, 8, 1, 1},
    {u"RES:TABINACTIVEHOT.png", 16, 1, 8, 1, 1},
    {u"RES:TABACTIVEHOT.png", 4, 4, 1, 2, 2},
    {u"RES:TABACTIVE.png", 4, 4, 1, 2, 3},
};

// Indexed by TTabPicture and shared by the tabs of all lists. An entry with a nil Bitmap counts as
// not available.
T9Patch gPatches[kTabPictureCount];

// Tabs and the list keep at least the minimum tab size, scaled and truncated.
void ConstrainToTabMinimum(TFrameControl* control, int32_t& width, int32_t& height) {
  width = std::max(width, control->ScaleDown(kMinTabWidth));
  height = std::max(height, control->ScaleDown(kMinTabHeight));
}

}  // namespace

// Each entry is cleared before its file is loaded, so a repeated call starts afresh and a picture
// that fails to load stays empty; tabs then paint without it.
void InstallFrameTabPictures() {
  for (int32_t i = 0; i < kTabPictureCount; ++i) {
    const TTabPictureSource& source = kPictureSources[i];
    ClearNinePatch(gPatches[i]);
    auto image = TRef<TImage>::Adopt(LoadImageFile(source.Name));
    if (!image) continue;
    TBitmap* bitmap = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
    if (bitmap) SetNinePatch(gPatches[i], bitmap, source.Left, source.Top, source.Right, source.Bottom);
  }
}

void FinalizeFrameTabPictures() {
  for (T9Patch& patch : gPatches) ClearNinePatch(patch);
}

bool HaveFrameTabPicture(TTabPicture picture) { return gPatches[picture].Bitmap != nullptr; }

const T9Patch* FrameTabNinePatch(TTabPicture picture) {
  return HaveFrameTabPicture(picture) ? &gPatches[picture] : nullptr;
}

// --- tab -----------------------------------------------------------------------------------------

TFrameTab::TFrameTab(TDrawFrame* frame, TFrameTabList* owner) : TFrameControl(frame), mOwner(owner) {
  mActiveColor = GetStyles()->HighlightEdgeColor;
  // Tabs learn of a focus change from the parent, including the tab that loses the focus.
  if (TFrameControl* parent = Parent()) parent->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

void TFrameTab::Dispose() {
  if (!Released())
    for (TImage*& picture : mPictures) ReleaseImageRef(picture);
  TFrameControl::Dispose();
}

void TFrameTab::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlFocusedChildChanged && sender == Parent())
    SetState(Parent()->FocusedChild() == this ? static_cast<uint8_t>(mState | kTabActive) : 0);
  TFrameControl::HandleEvent(sender, code, param);
}

// The caption control is made on the first call. A divider that never gets a text has none, which
// is why the layout and measuring code tests for nil.
void TFrameTab::SetCaption(const std::u16string& text) {
  if (!mCaption) {
    mCaption = AllocFrameCaption(CreateChildFrame());
    mCaption->Truncate = true;
    mCaption->MouseTransparent = true;
  }
  mCaption->SetCaption(text);
  LayoutCaption();
}

// A tab that cannot be selected is held at state 0, so it shows neither hover nor activity.
void TFrameTab::SetState(uint8_t state) {
  if (!IsSelectable()) state = 0;
  if (state == mState) return;
  const bool activeChanged = ((state ^ mState) & kTabActive) != 0;
  // Stored before the caption is laid out, because LayoutCaption reads the active bit for its
  // vertical offset.
  mState = state;
  if (activeChanged && mCaption) {
    TFontParams font = mCaption->Font;
    if (state & kTabActive) font.Style |= kFontBold;
    else font.Style &= static_cast<uint8_t>(~kFontBold);
    mCaption->SetFontInherit(font, 0);
    LayoutCaption();
  }
  Invalidate();
}

void TFrameTab::SetHover(bool hover) {
  SetState(hover ? static_cast<uint8_t>(mState | kTabHover) : static_cast<uint8_t>(mState & ~kTabHover));
}

int32_t TFrameTab::GetIndex() { return mOwner ? mOwner->IndexOfTab(this) : -1; }

void TFrameTab::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  ConstrainToTabMinimum(this, width, height);
}

void TFrameTab::AfterResize() {
  TFrameControl::AfterResize();
  LayoutCaption();
  // Rendering is skipped while the size is unchanged. Pictures installed later therefore reach an
  // existing tab only at its next change of size.
  if (mRenderedSize == TPoint{mWidth, mHeight}) return;
  mRenderedSize = {mWidth, mHeight};
  // A copy may be taller than the tab: at height 34 the active frame gets 34 + 3 = 37 rows. The
  // rows beyond the tab are cut off when the tab paints itself.
  for (int32_t i = 0; i < kTabPictureCount; ++i) {
    ReleaseImageRef(mPictures[i]);
    if (gPatches[i].Bitmap)
      mPictures[i] = RenderNinePatches(mWidth, mHeight + kPictureSources[i].ExtraRows,
                                       std::span<const T9Patch>(&gPatches[i], 1), 1, u"");
  }
}

void TFrameTab::LayoutCaption() {
  if (!mCaption) return;
  const int32_t width = mWidth - Scale(kMarginLeft) - Scale(kMarginRight);
  const int32_t height = mCaption->GetPreferredHeight(width);
  mCaption->SetSize(width, height);
  // The extra pixel of an inactive tab makes up for the row it gains when active. A 15 pixel
  // caption sits at 19 / 2 + 1 = 10 in a tab of 34 and at 20 / 2 = 10 in the active tab of 35, so
  // the text does not move.
  mCaption->SetPosition(Scale(kMarginLeft), (mHeight - height) / 2 + ((mState & kTabActive) ? 0 : 1));
}

namespace {

// Measures the caption as it shows in its widest and tallest face (bold and italic), so the tab
// keeps its size when it becomes active; the caption's font is restored.
template <class F>
int32_t MeasureBoldItalic(TFrameCaption* caption, F measure) {
  // Returns before calling measure, whose callers use the caption without a test of their own.
  if (!caption) return 0;
  const TFontParams saved = caption->Font;
  const uint8_t savedMask = caption->InheritMask;
  TFontParams font = saved;
  font.Style |= kFontBold | kFontItalic;
  caption->SetFontInherit(font, 0);
  const int32_t result = measure();
  // The inherit mask is restored with the font; otherwise the caption would keep the mask of 0 set
  // for measuring.
  caption->SetFontInherit(saved, savedMask);
  return result;
}

}  // namespace

// Left margin, text and right margin: at scale 1 a text of 60 gives 16 + 60 + 8 = 84.
int32_t TFrameTab::GetPreferredWidth() {
  const int32_t text = MeasureBoldItalic(mCaption, [&] { return mCaption->GetPreferredWidth(); });
  return std::max(ScaleDown(kMinTabWidth), Scale(kMarginLeft) + text + Scale(kMarginRight));
}

// At scale 1 a text 15 high needs 8 + 15 + 8 = 31, so the minimum of 34 decides.
int32_t TFrameTab::GetPreferredHeight(int32_t width) {
  const int32_t text = MeasureBoldItalic(mCaption, [&] { return mCaption->GetPreferredHeight(width); });
  return std::max(ScaleDown(kMinTabHeight), Scale(kMarginTop) + text + Scale(kMarginBottom));
}

// For an active tab the order matters: the colour fills the ground, the hot picture goes over it
// and the frame comes last. Pictures that are not available are skipped.
void TFrameTab::PaintPictures(TDrawSurface* surface) {
  const TRect clip{0, 0, mWidth, mHeight};
  auto draw = [&](TTabPicture which) {
    if (mPictures[which]) surface->DrawBitmap(mPictures[which], clip, 0, 0);
  };
  if (mState & kTabActive) {
    surface->FillRect(clip, mActiveColor);
    if (mState & kTabHover) draw(kTabPictureActiveHot);
    draw(kTabPictureActiveFrame);
  } else {
    draw(mState & kTabHover ? kTabPictureInactiveHot : kTabPictureInactive);
  }
}

void TFrameTab::Paint(TDrawSurface* surface) { PaintPictures(surface); }

void TFrameTab::MouseEvent(TMouseData* mouse) {
  TPoint local;
  ScreenToControl(this, mouse->ScreenPt, local);
  const bool inside = PtInControl(local.X, local.Y) != 0;
  const bool leftHeld = (mouse->Shift & ssLeft) != 0;
  switch (mouse->Kind) {
    case kMouseMove:
      // While the mouse is captured, moves leave the hover state as it is.
      if (!mouse->Captured) SetHover(inside);
      break;
    case kMouseDown:
      if ((mouse->Button == kButtonLeft || mouse->Button == kButtonRight) && IsSelectable())
        if (TFrameControl* parent = Parent()) parent->SetFocusedChild(this);
      if (leftHeld) SetState(kTabActive);
      break;
    case kMouseUp:
      if (leftHeld) SetState(kTabActive);
      else SetHover(inside);
      break;
    default:
      break;
  }
  TFrameControl::MouseEvent(mouse);
}

void TFrameTab::MouseLeave() {
  SetHover(false);
  TFrameControl::MouseLeave();
}

// --- divider -------------------------------------------------------------------------------------

TFrameTabDivider::TFrameTabDivider(TDrawFrame* frame, TFrameTabList* owner) : TFrameTab(frame, owner) {}

// The design height is stored unscaled. Setting the present size again makes ConstrainSize work
// out the real height from it.
void TFrameTabDivider::SetHeight(int32_t height) {
  mDesignHeight = height;
  SetSize(mWidth, mHeight);
}

// The height passed in is always replaced, and the tabs' minimum height does not apply. At scale 1
// a caption 15 high gives 25; without text, a design height of 5 at scale 1.5 gives 7.5, truncated
// to 7, and a design height of 0 counts as 1.
void TFrameTabDivider::ConstrainSize(int32_t& width, int32_t& height) {
  width = std::max(width, ScaleDown(kMinTabWidth));
  if (mCaption && !mCaption->Text.empty())
    height = mCaption->GetPreferredHeight(width) + ScaleDown(kDividerCaptionExtra);
  else
    height = ScaleDown(std::max(mDesignHeight, 1));
}

// Runs after the base has placed the caption and only shifts it right; the width stays as the base
// set it.
void TFrameTabDivider::LayoutCaption() {
  TFrameTab::LayoutCaption();
  if (!mCaption) return;
  TPoint at;
  mCaption->GetPosition(at);
  mCaption->SetPosition(at.X + ScaleDown(kDividerIndent), at.Y);
}

// A caption of a single hyphen asks for a line. At scale 1 a divider of 200 x 25 gets columns 10
// to 190 in row 13; the line stays one pixel thick even where the scale would round it to 0.
TRect TFrameTabDivider::SeparatorRect() {
  if (!mCaption || mCaption->Text != u"-") return TRect{};
  const int32_t top = (mHeight + 1) / 2;
  return TRect{ScaleDown(kDividerIndent), top, mWidth - ScaleDown(kDividerIndent), top + std::max(1, ScaleDown(1))};
}

void TFrameTabDivider::Paint(TDrawSurface* surface) {
  PaintPictures(surface);
  // This rectangle is one row taller than the one PaintPictures uses and so takes in the inactive
  // picture's extra row.
  if (mPictures[kTabPictureInactive])
    surface->DrawBitmap(mPictures[kTabPictureInactive], TRect{0, 0, mWidth, mHeight + 1}, 0, 0);
  const TRect separator = SeparatorRect();
  if (!IsEmptyRect(separator)) surface->FillRect(separator, kSeparatorColour);
}

// --- shadow layer --------------------------------------------------------------------------------

namespace {

// The layer's list's active tab when its frame picture exists, else nil.
TFrameTab* ShadowedTab(TShadowLayer* layer) {
  auto* list = dynamic_cast<TFrameTabList*>(layer->Parent());
  TFrameTab* tab = list ? list->GetActiveTab() : nullptr;
  return tab && tab->Picture(kTabPictureActiveFrame) ? tab : nullptr;
}

// Must not be less than the active frame's ExtraRows, or Invalidate would miss rows that Paint
// draws and leave them behind when the active tab changes.
constexpr int32_t kShadowRows = 3;

}  // namespace

TShadowLayer::TShadowLayer(TDrawFrame* frame) : TFrameControl(frame) {
  if (TFrameControl* parent = Parent()) parent->Events()->AddHandler(kCtlFocusedChildChanged, this);
}

void TShadowLayer::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlFocusedChildChanged && sender == Parent()) Invalidate();
  TFrameControl::HandleEvent(sender, code, param);
}

// The rows the layer draws lie below its own height.
void TShadowLayer::Invalidate() { InvalidateRect(TRect{0, 0, mWidth, mHeight + kShadowRows}); }

void TShadowLayer::Paint(TDrawSurface* surface) {
  TFrameTab* tab = ShadowedTab(this);
  if (!tab) return;
  TImage* picture = tab->Picture(kTabPictureActiveFrame);
  TPoint layer, at;
  GetPosition(layer);
  tab->GetPosition(at);
  // Tab and layer are both children of the list, so the difference of their positions puts the tab
  // into the layer's coordinates.
  const int32_t x = at.X - layer.X;
  const int32_t y = at.Y - layer.Y;
  // Paints just the rows below the tab: for a tab of 35 with a picture of 38 these are rows 35 to
  // 38, while the tab itself paints the part above.
  surface->DrawBitmap(picture, TRect{x, y + tab->Height(), x + picture->Width(), y + picture->Height()}, x, y);
}

// --- list ----------------------------------------------------------------------------------------

TFrameTabList::TFrameTabList(TDrawFrame* frame) : TFrameControl(frame) { SetTabStop(false); }

void TFrameTabList::Dispose() {
  if (!Released()) {
    // Dropped before the base runs, so a ChildRemoved call from there finds no list and starts no
    // layout.
    FreeAndNil(mItems);
    mShadow = nullptr;
  }
  TFrameControl::Dispose();
}

int32_t TFrameTabList::GetTabCount() const { return mItems ? mItems->Count() : 0; }

TFrameTab* TFrameTabList::GetTab(int32_t index) const {
  if (!mItems || index < 0 || index >= mItems->Count()) return nullptr;
  return static_cast<TFrameTab*>(mItems->GetItem(index));
}

TFrameTab* TFrameTabList::GetActiveTab() const { return dynamic_cast<TFrameTab*>(FocusedChild()); }

int32_t TFrameTabList::IndexOfTab(const TFrameTab* tab) const { return mItems ? mItems->IndexOf(tab) : -1; }

TFrameTab* TFrameTabList::ItemAfter(TFrameTab* tab) const {
  const int32_t index = IndexOfTab(tab);
  // Without the test an item not in the list, at index -1, would yield the first tab.
  return index >= 0 ? GetTab(index + 1) : nullptr;
}

void TFrameTabList::FreeShadowLayer() {
  if (!mShadow) return;
  TShadowLayer* old = mShadow;
  mShadow = nullptr;
  old->Free();
}

// The index is clamped: in a list of three items 99 appends and -5 inserts at the front. Callers
// free the old shadow layer first, since a new one is made here.
void TFrameTabList::AddItem(int32_t index, TFrameTab* item) {
  if (Vertical()) item->SetSize(mWidth, Scale(kMinTabHeight));
  else item->SetSize(0, mHeight);
  if (!mItems) mItems = New<TList>();
  mItems->Insert(std::clamp(index, 0, mItems->Count()), item);
  // On top of every item.
  mShadow = New<TShadowLayer>(CreateChildFrame());
  Relayout();
}

TFrameTab* TFrameTabList::InsertTab(int32_t index, const std::u16string& caption) {
  FreeShadowLayer();
  auto* tab = New<TFrameTab>(CreateChildFrame(), this);
  // Set before AddItem, whose layout measures the tab by its caption.
  tab->SetCaption(caption);
  AddItem(index, tab);
  Change(nullptr);
  return tab;
}

TFrameTabDivider* TFrameTabList::InsertDivider(int32_t index) {
  FreeShadowLayer();
  auto* divider = New<TFrameTabDivider>(CreateChildFrame(), this);
  AddItem(index, divider);
  return divider;
}

// The start index itself is tested too, and a start outside the list gives nil at once. A step of
// 1 searches forwards, -1 backwards.
TFrameTab* TFrameTabList::FindSelectable(int32_t from, int32_t step) const {
  for (int32_t i = from; i >= 0 && i < GetTabCount(); i += step)
    if (GetTab(i)->IsSelectable() && GetTab(i)->IsVisible()) return GetTab(i);
  return nullptr;
}

// An item freed by someone else (the tree frees its controls) leaves the list with it.
void TFrameTabList::ChildRemoved(TFrameControl* child) {
  if (child == mShadow) mShadow = nullptr;
  // Finds nothing when RemoveTab has already deleted the entry, so that path lays the list out
  // once and not twice.
  if (mItems && !Released() && mItems->Remove(child) >= 0) Relayout();
  TFrameControl::ChildRemoved(child);
}

bool TFrameTabList::RemoveTab(int32_t index) {
  TFrameTab* item = GetTab(index);
  if (!item) return false;
  // The focus moves while the item is still listed, because FocusedChildChanging looks up the item
  // after it. The next selectable tab is preferred, then the previous one: removing B from A, B, C
  // activates C, and removing C activates B. With neither, no child has the focus.
  if (item == GetActiveTab()) {
    TFrameTab* next = FindSelectable(index + 1, 1);
    SetFocusedChild(next ? next : FindSelectable(index - 1, -1));
  }
  mItems->Delete(index);
  item->Free();
  Relayout();
  return true;
}

// With wrap, a list whose one selectable tab is already active finds that tab again and still
// returns true.
bool TFrameTabList::FocusNextTab(bool wrap) {
  TFrameTab* active = GetActiveTab();
  // Without an active tab the search starts after index 0, as if index 0 were active.
  TFrameTab* found = FindSelectable(active ? IndexOfTab(active) + 1 : 1, 1);
  if (!found && wrap) found = FindSelectable(0, 1);
  if (found) SetFocusedChild(found);
  return found != nullptr;
}

// Unlike FocusNextTab, this finds nothing without an active tab unless wrap is set, and then takes
// the last selectable tab.
bool TFrameTabList::FocusPreviousTab(bool wrap) {
  TFrameTab* active = GetActiveTab();
  TFrameTab* found = active ? FindSelectable(IndexOfTab(active) - 1, -1) : nullptr;
  if (!found && wrap) found = FindSelectable(GetTabCount() - 1, -1);
  if (found) SetFocusedChild(found);
  return found != nullptr;
}

void TFrameTabList::SetOrientation(bool vertical) {
  const uint8_t orientation = vertical ? 1 : 0;
  if (orientation == mOrientation) return;
  mOrientation = orientation;
  Relayout();
}

// The old tab is still the focused child here. It gives back the pixel FocusedChildChanged added,
// and the item after it gets its top row back.
void TFrameTabList::FocusedChildChanging() {
  if (TFrameTab* active = GetActiveTab()) {
    active->SetSize(active->Width(), active->Height() - 1);
    if (TFrameTab* next = ItemAfter(active))
      if (next->Frame()) next->Frame()->SetClipped(false);
  }
  TFrameControl::FocusedChildChanging();
}

void TFrameTabList::FocusedChildChanged() {
  if (TFrameTab* active = GetActiveTab()) {
    active->SetSize(active->Width(), active->Height() + 1);
    // Relayout clips the next item's top row and puts the shadow layer over the active tab.
    Relayout();
  }
  TFrameControl::FocusedChildChanged();
}

void TFrameTabList::ConstrainSize(int32_t& width, int32_t& height) {
  TFrameControl::ConstrainSize(width, height);
  ConstrainToTabMinimum(this, width, height);
}

void TFrameTabList::AfterResize() {
  TFrameControl::AfterResize();
  Relayout();
}

int32_t TFrameTabList::GetPreferredWidth() {
  int32_t width = ScaleDown(kMinTabWidth);
  for (int32_t i = 0; i < GetTabCount(); ++i) {
    const int32_t item = GetTab(i)->GetPreferredWidth();
    width = Vertical() ? std::max(width, item) : width + item;
  }
  return width;
}

// Adds up the present heights, not the preferred ones. A column of three tabs with one active
// gives 34 + 34 + 35 = 103, whichever of them is active.
int32_t TFrameTabList::GetPreferredHeight(int32_t width) {
  (void)width;
  int32_t height = 0;
  for (int32_t i = 0; i < GetTabCount(); ++i) {
    const int32_t item = GetTab(i)->Height();
    height = Vertical() ? height + item : std::max(height, item);
  }
  return height;
}

void TFrameTabList::Relayout() {
  // Resizing the list below leads back here through AfterResize; the flag ends that recursion, so
  // it must be reset on each way out.
  if (mLayingOut) return;
  mLayingOut = true;
  // A column's items take its width first: a divider's height follows from its width.
  if (Vertical())
    for (int32_t i = 0; i < GetTabCount(); ++i) GetTab(i)->SetSize(mWidth, GetTab(i)->Height());
  const int32_t preferredWidth = GetPreferredWidth();
  const int32_t preferredHeight = GetPreferredHeight(preferredWidth);
  // A column keeps its width and takes its height from the items; a row does the opposite.
  if (Vertical()) SetSize(mWidth, preferredHeight);
  else SetSize(preferredWidth, mHeight);
  TFrameTab* active = GetActiveTab();
  int32_t x = 0;
  int32_t y = 0;
  for (int32_t i = 0; i < GetTabCount(); ++i) {
    TFrameTab* item = GetTab(i);
    if (Vertical()) {
      item->SetSize(mWidth, item->Height());
      item->SetPosition((mWidth - item->Width()) / 2, y);
      // An active tab of 35 advances by 34, so the items below stay where they are when the active
      // tab changes.
      y += item->Height() - (item == active ? 1 : 0);
    } else {
      item->SetSize(item->GetPreferredWidth(), mHeight);
      item->SetPosition(x, (mHeight - item->Height()) / 2);
      x += item->Width();
    }
    // The active tab overlaps the next item by one pixel: that item's top row is not drawn.
    if (TDrawFrame* frame = item->Frame()) {
      // Items that do not follow the active tab are unclipped here, which also clears a clip left
      // from an earlier active tab.
      const bool underActive = active && i > 0 && GetTab(i - 1) == active;
      if (underActive) frame->SetClipRect(TRect{0, 1, item->Width(), item->Height() + 1});
      frame->SetClipped(underActive);
    }
  }
  if (mShadow && active) mShadow->SetBounds(active->BoundsRect());
  mLayingOut = false;
}

TFrameTabList* CreateFrameTabList(TDrawFrame* frame) { return New<TFrameTabList>(frame); }

}  // namespace slm
