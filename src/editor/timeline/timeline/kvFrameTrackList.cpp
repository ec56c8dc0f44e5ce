/*
 * Lays out, paints and drags timed items on tracks stacked in a list that scrolls and zooms them
 * together. The list holds the scale in pixels per millisecond; Relayout sizes the tracks, and
 * their LayoutItems turns item times into pixel bounds. Items handle their own presses and drags
 * and report the stages to the list through ItemNotify, while wheel turns end in the list's
 * HandleWheel. A drag changes bounds only, so laying the items out again from their times undoes
 * it. Neighbours are found by Index, which the insert and remove methods must keep equal to the
 * position in the vector.
 */
#include "editor/timeline/timeline/kvFrameTrackList.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/core/SysObj2.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/layout/kvNinePatchUtils.h"

namespace slm {

namespace {

// Below this a scale counts as none: no time can be read back from a pixel.
constexpr double kNoScale = 0.0001;
// Below this zoom level the scale is 0.
constexpr double kZoomFloor = 0.005;
// One wheel turn changes the zoom level by this, so 40 of them span levels 0 to 1. At larger
// scales each multiplies the scale by about 2^(16 * 0.025) = 1.32.
constexpr double kZoomNotch = 0.025;
// The shadow image's right margin starts at this column.
constexpr int32_t kShadowRightColumn = 60 + kShadowMarginX;

int32_t ToPixel(double value) { return static_cast<int32_t>(RoundTrackPixel(value)); }

TRect BoundsOfControl(const TFrameControl* c) {
  TRect r;
  c->GetBoundsRect(r);
  return r;
}

// Straight-alpha tint: opaque colours keep the mask's alpha, others scale it by their own.
void TintBitmap(TDirectBitmap* bitmap, TArgbColor colour) {
  const uint32_t rgb = colour & 0x00FFFFFFu;
  const uint32_t alpha = colour >> 24;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint32_t* row = bitmap->Row32(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      uint32_t a = row[x] >> 24;
      // A mask alpha of 200 under a colour alpha of 128 becomes 200 * 128 / 256 = 100. Alpha 255
      // is left out because dividing by 256 would turn 255 into 254.
      if (alpha != 255) a = a * alpha / 256;
      row[x] = (a << 24) | rgb;
    }
  }
}

TImage* SliceOf(TDirectBitmap* source, int32_t left, int32_t width) {
  // An image no wider than its two side margins has no middle and gives nil here;
  // TTrackTheme::Draw then paints nothing.
  if (width < 1 || source->Height() < 1) return nullptr;
  auto slice = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, source->Height(), FormatA8R8G8B8));
  slice->CopyRect(TRect{0, 0, width, source->Height()}, source, TPoint{left, 0});
  return ImageFromBitmap(slice.Detach(), true, u"");
}

// Black, fading from alpha 96 at the rectangle's edge to nothing at the margin's end.
TImage* MakeShadowImage(int32_t height) {
  if (height < 1) return nullptr;
  // Only the height follows the item. The painters take just the left and right margins of the
  // image, so a fixed core of 60 columns serves items of every width.
  const int32_t w = 60 + 2 * kShadowMarginX, h = height + 2 * kShadowMarginY;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = bitmap->Row32(y);
    // The distance in rows outside the inner rectangle, 0 within it; dx below does the same for
    // columns.
    const int32_t dy = std::max({kShadowMarginY - y, y - (h - 1 - kShadowMarginY), 0});
    for (int32_t x = 0; x < w; ++x) {
      const int32_t dx = std::max({kShadowMarginX - x, x - (w - 1 - kShadowMarginX), 0});
      // The fall-off is squared: halfway out, fx is 0.5 and the alpha beside the rectangle is 96 *
      // 0.25 = 24. Dividing by the margin plus 1 keeps the outermost column just above 0.
      const double fx = 1.0 - static_cast<double>(dx) / (kShadowMarginX + 1);
      const double fy = 1.0 - static_cast<double>(dy) / (kShadowMarginY + 1);
      const auto alpha = static_cast<uint32_t>(std::lround(96.0 * fx * fx * fy * fy));
      row[x] = alpha << 24;
    }
  }
  return ImageFromBitmap(bitmap.Detach(), true, u"");
}

// Shift, Ctrl and Alt (either side): the cursor of the item under the pointer depends on them.
bool IsModifierKey(const TKeyboardData* key) {
  if (key->Kind != kKeyRecordDown && key->Kind != kKeyRecordUp) return false;
  return (key->Key >= 0x10 && key->Key <= 0x12) || (key->Key >= 0xA0 && key->Key <= 0xA5);
}

// Two fully transparent colours count as equal whatever their RGB, since neither shows; this saves
// a rebuild of the parts.
bool SameTint(TArgbColor a, TArgbColor b) { return a == b || ((a >> 24) == 0 && (b >> 24) == 0); }

}  // namespace

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundTrackPixel(double value) { return static_cast<int64_t>(std::nearbyint(value)); }

// A logarithmic level makes equal steps feel alike at different scales. Scale 0 gives 0, scale 1
// gives log2(65536) / 16 = 1, and scale 1/257 gives log2(256) / 16 = 0.5.
double TrackZoomLevel(double scale) { return std::log2(scale * 65535.0 + 1.0) / 16.0; }

// The inverse of TrackZoomLevel: level 0.5 gives 255 / 65535 = 1/257.
double TrackScaleOfLevel(double level) { return (std::exp2(16.0 * level) - 1.0) / 65535.0; }

// --- TParts, TTrackTheme -------------------------------------------------------------------------

TTrackTheme::TParts::~TParts() { Clear(); }

void TTrackTheme::TParts::Clear() {
  ReleaseImageRef(LeftCap);
  ReleaseImageRef(Middle);
  ReleaseImageRef(RightCap);
  // Height 0 matches no request, so GetParts builds anew after a Clear.
  Height = 0;
}

TTrackTheme::TTrackTheme(const std::u16string& imageName, const TMargins& margins) : Margins(margins) {
  mImage = LoadImageFile(imageName);
}

TTrackTheme::~TTrackTheme() {
  mParts[0].Clear();
  mParts[1].Clear();
  ReleaseImageRef(mImage);
}

// Keeps one set of parts for selected and one for plain items, so painting both kinds in turn
// rebuilds nothing. Another height or colour within a kind replaces its set, and with it the parts
// a caller got earlier by reference.
const TTrackTheme::TParts& TTrackTheme::GetParts(bool selected, int32_t height, TArgbColor colour) {
  TParts& parts = mParts[selected ? 1 : 0];
  if (!mImage || height < 1) return parts;
  if (parts.Height == height && SameTint(parts.Colour, colour) && parts.Middle) return parts;
  parts.Clear();
  ++mBuilds;
  TDirectBitmap* source = GetImageDirectBitmap(mImage);
  if (!source) return parts;
  const int32_t width = source->Width();
  // The image is stretched to the item height once, at its own width, and then cut in three. With
  // side margins of 3, an image 20 wide gives caps of 3 and a middle of 14 columns, which Draw
  // stretches sideways.
  auto stretched = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
  T9Patch patch;
  SetNinePatch(patch, source, Margins.Left, Margins.Top, Margins.Right, Margins.Bottom);
  DrawNinePatch(stretched.Get(), TRect{0, 0, width, height}, patch);
  ClearNinePatch(patch);
  TintBitmap(stretched.Get(), colour);
  parts.Margins = Margins;
  parts.Height = height;
  parts.Colour = colour;
  parts.LeftCap = SliceOf(stretched.Get(), 0, Margins.Left);
  parts.Middle = SliceOf(stretched.Get(), Margins.Left, width - Margins.Left - Margins.Right);
  parts.RightCap = SliceOf(stretched.Get(), width - Margins.Right, Margins.Right);
  return parts;
}

void TTrackTheme::Draw(TDrawSurface* surface, const TRect& rect, const TRect& clip, bool selected,
                       TArgbColor colour) {
  const TParts& parts = GetParts(selected, rect.Bottom - rect.Top, colour);
  if (!parts.Middle) return;
  const TRect area = IntersectRects(rect, clip);
  if (IsEmptyRect(area)) return;
  // The clamps keep the caps from overlapping in narrow items. With side margins of 3, an item 4
  // wide has midLeft = midRight = 3: no middle, the left cap on columns 0 to 2, and only the last
  // column of the right cap on column 3.
  const int32_t midLeft = std::min(rect.Left + Margins.Left, rect.Right);
  const int32_t midRight = std::max(rect.Right - Margins.Right, midLeft);
  if (midRight > midLeft) {
    // Only the visible stretch of the middle: long items at a high zoom stay cheap.
    const TRect mid = IntersectRects(TRect{midLeft, rect.Top, midRight, rect.Bottom}, area);
    if (!IsEmptyRect(mid)) {
      // The corners span the whole middle and only the clip is narrowed, so the stretch stays the
      // same however far the item is scrolled.
      const TPoint corners[3] = {{midLeft, rect.Top}, {midRight, rect.Top}, {midLeft, rect.Bottom}};
      surface->DrawTransformed(parts.Middle, corners, false, mid);
    }
  }
  if (parts.LeftCap) surface->DrawBitmap(parts.LeftCap, IntersectRects(area, TRect{rect.Left, rect.Top, midLeft, rect.Bottom}), rect.Left, rect.Top);
  if (parts.RightCap) {
    const int32_t capLeft = rect.Right - Margins.Right;
    surface->DrawBitmap(parts.RightCap, IntersectRects(area, TRect{std::max(capLeft, midLeft), rect.Top, rect.Right, rect.Bottom}),
                        capLeft, rect.Top);
  }
}

TRect TTrackTheme::ContentRect(const TRect& rect) const {
  return TRect{rect.Left + Margins.Left, rect.Top + Margins.Top, rect.Right - Margins.Right, rect.Bottom - Margins.Bottom};
}

// --- TTrackItem ----------------------------------------------------------------------------------

TTrackItem::TTrackItem(TFrameTrack* track) : TFrameControl(track->CreateChildFrame()), Track(track) {}

void TTrackItem::Dispose() {
  if (!Released()) {
    ReleaseRef(CaptionText);
    // ClearItems and RemoveItem set Index to -1 first, so an item already taken out does not reach
    // into its track again.
    if (Track && Index >= 0 && Track->GetItem(Index) == this) Track->RemoveItem(Index);
  }
  TFrameControl::Dispose();
}

TFrameTrackList* TTrackItem::TrackList() const { return Track ? Track->TrackList : nullptr; }

void TTrackItem::AfterMove() {
  TFrameControl::AfterMove();
  if (Track) Track->ItemMoved(this);
}

void TTrackItem::AfterResize() {
  TFrameControl::AfterResize();
  if (Track) Track->ItemMoved(this);
}

void TTrackItem::Invalidate() {
  // A selected item paints its shadow outside its own bounds, so the repainted area has to include
  // the margins.
  if (IsSelected())
    InvalidateRect(TRect{-(kShadowMarginX + 1), -kShadowMarginY, mWidth + kShadowMarginX + 1, mHeight + kShadowMarginY});
  else
    TFrameControl::Invalidate();
}

void TTrackItem::KeyEvent(TKeyboardData* key) {
  if (IsModifierKey(key)) UpdateHover();
  TFrameControl::KeyEvent(key);
}

void TTrackItem::SetSelected(bool selected) {
  if (selected == Selected) return;
  // Invalidate covers the shadow only while the item is selected, so it runs both before and after
  // the change; otherwise a deselected item would leave its shadow behind.
  Invalidate();
  Selected = selected;
  Invalidate();
}

TArgbColor TTrackItem::GetColour() {
  if (Track) return IsSelected() ? Track->SelectedItemColour : Track->ItemColour;
  return GetStyles()->HighlightColor;
}

void TTrackItem::SetCaption(const std::u16string& text) {
  if (text == Caption) return;
  Caption = text;
  ReleaseRef(CaptionText);
  if (!Caption.empty() && Frame()) {
    TFontParams font;
    GetFont(font);
    font.BackMode = kFontBackTransparent;
    CaptionText = Frame()->CreateTextElement(font, 0, Caption);
  }
  Invalidate();
}

// Turns the dragged position back into a time. The fraction lost when the start was rounded to a
// pixel is added again, so an unmoved item gives exactly its Start: at scale 0.1, Start 1234 lies
// at 123.4, drawn at 123; moved to 133 it gives (133 + 0.4) / 0.1 = 1334.
double TTrackItem::GetCurrentStart() {
  if (DragMode != kTrackDragMove && DragMode != kTrackDragLeft) return Start;
  const double scale = Track ? Track->Scale : 0;
  if (scale <= kNoScale) return 0;
  TPoint at;
  GetPosition(at);
  const double exact = Start * scale;
  return (at.X + (exact - static_cast<double>(RoundTrackPixel(exact)))) / scale;
}

void TTrackItem::EndDrag(bool commit) {
  if (!commit) {
    CancelDrag();
    return;
  }
  if (Track) Track->LayoutItems();
}

void TTrackItem::CancelDrag() {
  // A press that never became a drag also ends here, so the list can get kItemDragCancelled
  // without a kItemDragBegun before it.
  if (DragMode == kTrackDragNone) return;
  DragMode = kTrackDragNone;
  if (Track) Track->LayoutItems();
  if (TFrameTrackList* list = TrackList()) list->ItemNotify(this, this, kItemDragCancelled);
}

// The result becomes HitCode and, on a press, the drag mode. The edge zones reach outside the
// item: with a zone of 3 and a width of 100, x from -3 to 3 is the left edge, 97 to 103 the right
// one and the rest between them moves. The left edge is tested first, so it wins in items too
// narrow for both.
int32_t TTrackItem::PtInControl(int32_t x, int32_t y) {
  if (y < 0 || y >= mHeight) return 0;
  const int32_t zone = Scale(3);
  if (std::abs(x) <= zone && x < mWidth) return kTrackDragLeft;
  if (std::abs(x - mWidth) <= zone && x >= 0) return kTrackDragRight;
  return (x >= 0 && x < mWidth) ? kTrackDragMove : 0;
}

bool TTrackItem::LeftEdgeAllowed() const { return !(Track && Track->Linked && Index == 0); }

// The pointer in the track's coordinates. LocalPt alone would shift with the item while it is
// being dragged.
int32_t TTrackItem::ParentX(TMouseData* mouse) {
  TPoint at;
  GetPosition(at);
  return at.X + mouse->LocalPt.X;
}

void TTrackItem::StartDrag(TMouseData* mouse) {
  // PressX does two jobs: it holds the press position while a drag is pending and this marker once
  // it has begun.
  PressX = kTrackDragBegun;
  mouse->Cursor = DragMode == kTrackDragMove ? kTrackCursorHand : kTrackCursorResize;
  BeginDrag(mouse);
  if (TFrameTrackList* list = TrackList()) list->ItemNotify(this, this, kItemDragBegun);
}

void TTrackItem::Drag(TMouseData* mouse) {
  // DragOffset keeps the pointer at its distance from the dragged edge: an item at 100 pressed at
  // 110 has offset -10, so the pointer at 130 puts it at 120.
  const int32_t x = DragOffset + ParentX(mouse);
  TRect r = BoundsOfControl(this);
  const bool linked = Track && Track->Linked;
  TTrackItem* previous = linked && Track ? Track->GetItem(Index - 1) : nullptr;
  // In a linked track an item cannot pass the left edge of the one before it; otherwise the limit
  // is the start of the track.
  const int32_t lower = previous ? BoundsOfControl(previous).Left : 0;
  switch (DragMode) {
    case kTrackDragMove: {
      const int32_t left = std::max(lower, x);
      r = TRect{left, r.Top, left + (r.Right - r.Left), r.Bottom};
      break;
    }
    case kTrackDragLeft:
      // Dragging either edge leaves the item at least one pixel wide.
      r.Left = std::min(std::max(lower, x), r.Right - 1);
      break;
    case kTrackDragRight:
      r.Right = std::max(r.Left + 1, x);
      break;
    default:
      return;
  }
  SetBounds(r);
  if (linked && Track) {
    // The neighbours keep touching: the one before ends on this item's first pixel, the ones after
    // start on the last pixel of the one before them.
    if (previous) {
      const TRect p = BoundsOfControl(previous);
      previous->SetBounds(TRect{p.Left, p.Top, r.Left + 1, p.Bottom});
    }
    // If this item now ends at 151, the next starts at 150; being 41 wide it ends at 191, and the
    // one after it starts at 190. Widths are kept, so everything behind shifts along.
    int32_t edge = r.Right - 1;
    for (int32_t i = Index + 1; i < Track->ItemCount(); ++i) {
      TTrackItem* next = Track->Items[static_cast<size_t>(i)];
      const TRect n = BoundsOfControl(next);
      next->SetBounds(TRect{edge, n.Top, edge + (n.Right - n.Left), n.Bottom});
      edge += n.Right - n.Left - 1;
    }
  }
  DragMoved(mouse);
}

void TTrackItem::MouseEvent(TMouseData* mouse) {
  // No reference is taken here: an owner that frees the item during the call (a release that
  // reloads the tracks) must dispose it then, or the track's disposal frees it a second time.
  // The memory stays until the message ends; Released() tells what went.
  const uint8_t modifiers = mouse->Modifiers();
  // A locked track ignores only presses without a modifier; with one held, the press is handled as
  // usual.
  const bool lockedPlain = Track && Track->IsLocked() && modifiers == 0;
  // 1. The cursor.
  if (DragBegun()) mouse->Cursor = DragMode == kTrackDragMove ? kTrackCursorHand : kTrackCursorResize;
  else if (mouse->Buttons() == 0 && !lockedPlain &&
           (mouse->HitCode == kTrackDragRight || (mouse->HitCode == kTrackDragLeft && LeftEdgeAllowed())))
    mouse->Cursor = kTrackCursorResize;
  if (lockedPlain) mouse->Cursor = 0;
  TFrameTrackList* list = TrackList();
  switch (mouse->Kind) {
    case kMouseWheel:
      if (list) list->HandleWheel(mouse, false);
      return;
    case kMouseDown: {
      if (mouse->Button != kButtonLeft || mouse->Captured || lockedPlain) {
        SetFocus();
        break;
      }
      if (list) list->ItemNotify(this, this, kItemPressed);
      const int32_t hit = mouse->HitCode;
      if (hit == kTrackDragMove && modifiers == 0 && !IsSelected()) {
        // Focus changes can run owner code that frees this item or takes it out of its track; the
        // check below must come before its fields are used again.
        SetFocus();
        if (Released() || Index < 0) return;
      }
      PressShift = mouse->Shift;
      DragMode = static_cast<uint8_t>(hit >= kTrackDragMove && hit <= kTrackDragRight ? hit : kTrackDragNone);
      const TRect r = BoundsOfControl(this);
      // Compared again on release, to tell a real change from a drag that ended where it began.
      PressLeft = r.Left;
      PressWidth = r.Right - r.Left;
      const int32_t px = ParentX(mouse);
      DragOffset = DragMode == kTrackDragRight ? r.Right - px : r.Left - px;
      // The first item of a linked track can be resized only at its right edge; a plain move is
      // refused as well, since it would shift the left edge.
      if (!LeftEdgeAllowed() && DragMode != kTrackDragRight) DragMode = kTrackDragNone;
      if (DragMode == kTrackDragNone) break;
      // A move with no modifier or with Ctrl alone may still turn out to be a click, so it waits
      // for kMouseMove to see enough travel. Edge drags, and moves with other modifiers, start at
      // once.
      const bool pending = DragMode == kTrackDragMove && (modifiers == 0 || modifiers == ssCtrl);
      if (pending) PressX = px;
      else StartDrag(mouse);
      break;
    }
    case kMouseMove:
      if (DragMode == kTrackDragNone) break;
      // The capture was lost without a release, so the drag is taken back.
      if (!mouse->Captured) {
        CancelDrag();
        break;
      }
      if (PressX != kTrackDragBegun) {
        // Up to 5 scaled pixels sideways within the item's height still count as a click.
        const bool far = std::abs(ParentX(mouse) - PressX) >= Scale(5);
        const bool off = mouse->LocalPt.Y < 0 || mouse->LocalPt.Y >= mHeight;
        // A modifier other than Ctrl pressed meanwhile starts it at once.
        if (!far && !off && (modifiers == 0 || modifiers == ssCtrl)) break;
        StartDrag(mouse);
        // StartDrag notifies the list, whose handler may free the item or cancel the drag.
        if (Released() || DragMode == kTrackDragNone) break;
      }
      Drag(mouse);
      break;
    case kMouseUp:
      if (DragMode != kTrackDragNone) {
        // While the mouse is captured, releasing a button other than the one that began the press
        // does not end the drag.
        if (mouse->Button != mouse->CapturedButton && mouse->Captured) break;
        const TRect r = BoundsOfControl(this);
        if (DragBegun() && (r.Left != PressLeft || r.Right - r.Left != PressWidth)) {
          // DragMode keeps its value during the commit and its notification and is reset further
          // down, whereas CancelDrag resets it before it notifies.
          EndDrag(true);
          if (list) list->ItemNotify(this, this, kItemDragCommitted);
        } else {
          EndDrag(false);
        }
        DragMode = kTrackDragNone;
        if (list) list->ItemNotify(this, this, kItemPressEnded);
      } else if (mouse->Button == kButtonRight) {
        if (Track) Track->ItemContextMenu(this, mouse);
      } else if (mouse->Button == kButtonLeft) {
        if (list) list->ItemNotify(this, this, kItemPressEnded);
      }
      break;
    case kMouseDouble:
      if (Track) Track->ItemDoubleClick(this, mouse);
      break;
    default:
      break;
  }
  if (!Released()) TFrameControl::MouseEvent(mouse);
}

// The list's viewport in this item's coordinates: with the viewport at absolute x 200 and the item
// at 150, the visible part starts at 50. Without a viewport the whole item counts as visible.
TRect TTrackItem::VisibleRect() {
  TFrameTrackList* list = TrackList();
  if (!list || !list->ClipPanel || !list->ClipPanel->Frame() || !Frame()) return TRect{0, 0, mWidth, mHeight};
  TPoint view, self;
  list->ClipPanel->Frame()->OffsetToAbsolute(TPoint{}, view);
  Frame()->OffsetToAbsolute(TPoint{}, self);
  const int32_t x = view.X - self.X, y = view.Y - self.Y;
  return TRect{x, y, x + list->ClipPanel->Width(), y + list->ClipPanel->Height()};
}

void TTrackItem::PaintNeighbourShadow(TDrawSurface* surface) {
  TImage* shadow = Track ? Track->SelectionShadow : nullptr;
  TTrackItem* previous = Track ? Track->GetItem(Index - 1) : nullptr;
  if (!shadow || !previous || !previous->IsSelected()) return;
  // A selected neighbour a little to the left throws its shadow onto this item's body too.
  const int32_t gap = BoundsOfControl(this).Left - BoundsOfControl(previous).Right;
  if (gap < 1 || gap > kShadowMarginX - 1) return;
  const int32_t top = -kShadowMarginY, bottom = std::min(mHeight + kShadowMarginY, top + shadow->Height());
  // The image is placed so that its right margin starts at the neighbour's right edge, x = -gap
  // here. The neighbour's own PaintShadow stops at this item, so only the remaining kShadowMarginX
  // - gap columns fall on its body.
  surface->DrawBitmap(shadow, TRect{0, top, kShadowMarginX - gap, bottom}, -gap - kShadowRightColumn, top);
}

void TTrackItem::PaintShadow(TDrawSurface* surface) {
  TImage* shadow = Track ? Track->SelectionShadow : nullptr;
  if (!shadow || !IsSelected()) return;
  const TRect self = BoundsOfControl(this);
  const int32_t top = -kShadowMarginY, bottom = std::min(mHeight + kShadowMarginY, top + shadow->Height());
  TTrackItem* previous = Track->GetItem(Index - 1);
  TTrackItem* next = Track->GetItem(Index + 1);
  // Touching selected items look like one block, so no shadow is drawn between them.
  const bool joined = previous && previous->IsSelected() && BoundsOfControl(previous).Right - 1 >= self.Left;
  if (!joined) surface->DrawBitmap(shadow, TRect{-kShadowMarginX, top, 0, bottom}, -kShadowMarginX, top);
  int32_t reach = kShadowMarginX;
  if (next) {
    // Touching items overlap by their shared pixel.
    const int32_t gap = BoundsOfControl(next).Left - self.Right;
    // Items that touch have a gap of -1, such as 150 - 151. Between two selected ones the shadow
    // is dropped; towards an unselected one it keeps its full width. Across a real gap it ends
    // where the next item begins.
    if (gap < 0) reach = next->IsSelected() ? 0 : kShadowMarginX;
    else reach = std::min(reach, gap);
  }
  if (reach > 0)
    surface->DrawBitmap(shadow, TRect{mWidth, top, mWidth + reach, bottom}, mWidth - kShadowRightColumn, top);
}

void TTrackItem::Paint(TDrawSurface* surface) {
  PaintShadow(surface);
  const TRect whole{0, 0, mWidth, mHeight};
  TRect visible = IntersectRects(whole, VisibleRect());
  TTrackItem* previous = Track ? Track->GetItem(Index - 1) : nullptr;
  // A selected neighbour that touches keeps the shared pixel.
  if (previous && previous->IsSelected() && BoundsOfControl(previous).Right - 1 >= BoundsOfControl(this).Left)
    visible.Left = std::max(visible.Left, 1);
  TRect inner;
  if (Track && Track->Theme) {
    if (!IsEmptyRect(visible)) Track->Theme->Draw(surface, whole, visible, IsSelected(), GetColour());
    inner = Track->Theme->ContentRect(whole);
  } else {
    TControlStyles* styles = GetStyles();
    // The plain look for a track whose theme image could not be used: a flat face with a one-pixel
    // line at each side.
    surface->FillRect(whole, styles->FaceColor);
    surface->FillRect(TRect{0, 0, 1, mHeight}, styles->ShadowColor);
    surface->FillRect(TRect{mWidth - 1, 0, mWidth, mHeight}, styles->ShadowColor);
    inner = whole;
  }
  // Drawn after the body, which would otherwise cover it, and before the content, which stays on
  // top.
  PaintNeighbourShadow(surface);
  inner = TRect{inner.Left + 2, inner.Top + 1, inner.Right - 2, inner.Bottom - 1};
  PaintContent(surface, inner, visible);
}

void TTrackItem::PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible) {
  if (!CaptionText) return;
  // The caption sticks to the left end of the visible part, so a long item scrolled half out of
  // view still shows it: with inner.Left 5 and visible.Left 50 it starts at 50.
  const TPoint at{std::max(inner.Left, visible.Left), inner.Top - 2};
  // The last column is left out, as a touching item shares it.
  const TRect clip = IntersectRects(visible, TRect{0, 0, mWidth - 1, mHeight});
  if (!IsEmptyRect(clip)) surface->DrawTextElement(CaptionText, at, clip);
}

// --- TFrameTrack ---------------------------------------------------------------------------------

TFrameTrack::TFrameTrack(TFrameTrackList* list) : TFrameControl(list->GetTrackFrame()), TrackList(list) {
  SetSize(0, TFrameControl::Scale(90));
  auto theme = std::make_unique<TTrackTheme>(kTrackItemImage, TMargins{3, 3, 3, 3});
  // A theme that is not ready is freed by the unique_ptr; Theme stays nil and the items paint
  // their plain look.
  if (theme->Ready()) Theme = theme.release();
}

void TFrameTrack::Dispose() {
  if (!Released()) {
    ClearItems();
    delete Theme;
    Theme = nullptr;
    ReleaseImageRef(SelectionShadow);
    if (TrackList && Index >= 0 && TrackList->GetTrack(Index) == this) TrackList->RemoveTrack(Index);
  }
  TFrameControl::Dispose();
}

TTrackItem* TFrameTrack::GetItem(int32_t index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return Items[static_cast<size_t>(index)];
}

void TFrameTrack::InsertItem(int32_t index, TTrackItem* item) {
  // An item must have been made for this track and be in no list yet, which an Index of -1 shows.
  SLM_ASSERT(item && item->Track == this && item->Index < 0, "TFrameTrack.InsertItem: foreign or inserted item");
  if (index < 0 || index > ItemCount()) return;
  Items.insert(Items.begin() + index, item);
  // Dragging and painting find neighbours through Index, so each later item has to be renumbered.
  for (int32_t i = index; i < ItemCount(); ++i) Items[static_cast<size_t>(i)]->Index = i;
}

TTrackItem* TFrameTrack::RemoveItem(int32_t index) {
  TTrackItem* item = GetItem(index);
  if (!item) return nullptr;
  Items.erase(Items.begin() + index);
  for (int32_t i = index; i < ItemCount(); ++i) Items[static_cast<size_t>(i)]->Index = i;
  item->Index = -1;
  return item;
}

void TFrameTrack::ClearItems() {
  while (!Items.empty()) {
    // Taking the last item each time leaves nothing behind it to renumber.
    TTrackItem* item = RemoveItem(ItemCount() - 1);
    item->Free();
  }
}

TRect TFrameTrack::GetContentRect() const { return TRect{0, TopMargin, mWidth, mHeight - BottomMargin}; }

void TFrameTrack::LayoutItems() {
  Scale = TrackList ? TrackList->Scale : 0;
  const TRect content = GetContentRect();
  for (TTrackItem* item : Items) {
    // Both edges are rounded from absolute times, so rounding errors do not add up along the
    // track. At scale 0.1, start 1000 and duration 500 give 100 to 151; an item starting at 1500
    // begins at 150, and the two share that one pixel.
    const int32_t left = ToPixel(item->Start * Scale);
    const int32_t right = ToPixel((item->Start + item->Duration) * Scale) + 1;
    item->SetBounds(TRect{left, content.Top, right, content.Bottom});
  }
}

void TFrameTrack::AfterResize() {
  TFrameControl::AfterResize();
  // Zooming resizes every track in width only: the shadow depends on the height alone.
  const TRect content = GetContentRect();
  const int32_t height = content.Bottom - content.Top;
  if (!SelectionShadow || SelectionShadow->Height() != height + 2 * kShadowMarginY) {
    ReleaseImageRef(SelectionShadow);
    SelectionShadow = MakeShadowImage(height);
  }
  LayoutItems();
}

void TFrameTrack::SetHeight(int32_t height) { SetSize(mWidth, height); }

void TFrameTrack::SetLast(bool last) {
  if (last == IsLast) return;
  Invalidate();
  IsLast = last;
  Invalidate();
}

// One row more than the track's height, because Paint draws the line under the last track at y =
// mHeight.
void TFrameTrack::Invalidate() { InvalidateRect(TRect{0, 0, mWidth, mHeight + 1}); }

void TFrameTrack::KeyEvent(TKeyboardData* key) {
  if (IsModifierKey(key)) UpdateHover();
  TFrameControl::KeyEvent(key);
}

// The band itself is never hit: presses and wheels that miss every item reach the content panel,
// which the list follows.
int32_t TFrameTrack::PtInControl(int32_t, int32_t) { return 0; }

void TFrameTrack::Paint(TDrawSurface* surface) {
  const TArgbColor band = (Index & 1) ? OddColour : EvenColour;
  // Colour 0 means no band, and what lies behind stays visible.
  if (band) surface->FillRect(TRect{0, 0, mWidth, mHeight}, band);
  if (IsLast) surface->FillRect(TRect{0, mHeight, mWidth, mHeight + 1}, 0x20000000u);
}

// --- TFrameTrackList -----------------------------------------------------------------------------

TFrameTrackList::TFrameTrackList(TDrawFrame* frame) : TFrameScrollBox(frame) {
  Content->Events()->AddHandlers({kCtlMouse}, this);
  Content->MouseMode = 1;
  WheelStepX = 64;
  WheelStepY = 32;
}

void TFrameTrackList::Dispose() {
  if (!Released()) {
    // The tracks go with the content panel; they must not reach back into the list.
    for (TFrameTrack* t : Tracks) t->Index = -1;
    Tracks.clear();
    Overlay = nullptr;
  }
  TFrameScrollBox::Dispose();
}

TFrameTrack* TFrameTrackList::GetTrack(int32_t index) const {
  if (index < 0 || index >= TrackCount()) return nullptr;
  return Tracks[static_cast<size_t>(index)];
}

void TFrameTrackList::InsertTrack(int32_t index, TFrameTrack* track) {
  if (index < 0 || !track) return;
  // An index past the end appends the track, unlike TFrameTrack::InsertItem, which ignores such an
  // index.
  index = std::min(index, TrackCount());
  Tracks.insert(Tracks.begin() + index, track);
  for (int32_t i = index; i < TrackCount(); ++i) Tracks[static_cast<size_t>(i)]->Index = i;
  Relayout(index);
  Change(nullptr);
}

TFrameTrack* TFrameTrackList::RemoveTrack(int32_t index) {
  TFrameTrack* track = GetTrack(index);
  if (!track) return nullptr;
  // The track is handed back, not freed. With Index at -1 its own Dispose will not call
  // RemoveTrack again.
  track->Index = -1;
  Tracks.erase(Tracks.begin() + index);
  for (int32_t i = index; i < TrackCount(); ++i) Tracks[static_cast<size_t>(i)]->Index = i;
  Relayout(index);
  Change(nullptr);
  return track;
}

TDrawFrame* TFrameTrackList::GetTrackFrame() {
  // New track frames go in before the overlay's, so the overlay keeps its place after all tracks.
  if (Overlay && Overlay->Frame()) return Content->Frame()->InsertFrameBefore(Overlay->Frame());
  return CreateChildFrame();
}

TFramePanel* TFrameTrackList::GetOverlay() {
  // Made at the first request; HandleEvent then keeps it as large as the content.
  if (!Overlay) {
    Overlay = CreateFramePanel(Content->CreateChildFrame(), nullptr);
    Overlay->SetColor(0);
    Overlay->MouseMode = 0;
    Overlay->Name = "overlay";
    Overlay->SetSize(Content->Width(), Content->Height());
  }
  return Overlay;
}

void TFrameTrackList::Relayout(int32_t) {
  if (!Content || !ClipPanel) return;
  int32_t width = ToPixel(TotalDuration * Scale) + 1;
  int32_t height = 0;
  for (TFrameTrack* t : Tracks) height += t->Height();
  // The natural size is set first so that the scroll bars are decided by it. They may change the
  // viewport, so only then is the content widened to fill it: 10000 ms at scale 0.05 is 501
  // pixels, which becomes 800 in a viewport of 800.
  Content->SetSize(width, height);
  UpdateScrollBars();
  width = std::max(width, ClipPanel->Width());
  height = std::max(height, ClipPanel->Height());
  Content->SetSize(width, height);
  int32_t y = 0;
  for (TFrameTrack* t : Tracks) {
    const int32_t h = t->Height();
    t->SetBounds(TRect{0, y, width, y + h});
    // A track that changes size lays its items out in AfterResize. This catches a new scale that
    // leaves the size alone, as when the content fills the viewport both before and after.
    if (t->Scale != Scale) t->LayoutItems();
    t->SetLast(t == Tracks.back());
    y += h;
  }
  SetHorzSteps(TPoint{64, std::max(ClipPanel->Width(), 1)});
  SetVertSteps(TPoint{32, std::max(ClipPanel->Height(), 1)});
}

void TFrameTrackList::AfterResize() {
  Relayout(0);
  TFrameScrollBox::AfterResize();
}

void TFrameTrackList::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (Content && sender == Content) {
    if (code == kCtlAfterResize && Overlay) Overlay->SetSize(Content->Width(), Content->Height());
    if (code == kCtlMouse && param) {
      HandleWheel(static_cast<TMouseData*>(param), false);
      return;
    }
  }
  TFrameScrollBox::HandleEvent(sender, code, param);
}

void TFrameTrackList::SetScale(double pixelsPerMs) {
  if (pixelsPerMs == Scale) return;
  Scale = pixelsPerMs;
  Relayout(0);
  Change(nullptr);
}

void TFrameTrackList::ScrollToX(int32_t offset) {
  if (!Content || !ClipPanel) return;
  // With 2000 pixels of content in a viewport of 800 the offset ends at 1200. The inner max keeps
  // the upper bound from falling below 0, which std::clamp does not allow.
  offset = std::clamp(offset, 0, std::max(Content->Width() - ClipPanel->Width(), 0));
  // Scrolling moves the content the other way: offset 300 puts it at x = -300.
  if (offset != HorzOffset()) Content->SetPosition(-offset, -VertOffset());
}

void TFrameTrackList::ScrollToY(int32_t offset) {
  if (!Content || !ClipPanel) return;
  offset = std::clamp(offset, 0, std::max(Content->Height() - ClipPanel->Height(), 0));
  if (offset != VertOffset()) Content->SetPosition(-HorzOffset(), -offset);
}

// Keeps the time under anchorX in place while the scale changes. At scale 0.1 with offset 400,
// anchor 100 stands for 5000 ms; at scale 0.2 that time lies at pixel 1000, so the offset becomes
// 900, limited by ScrollToX. A negative anchor, or a scale too small to read a time from, zooms
// without scrolling.
bool TFrameTrackList::ZoomAt(int32_t anchorX, double delta) {
  const double old = Scale;
  double anchorTime = 0;
  if (Scale > kNoScale && anchorX >= 0) anchorTime = (anchorX + HorzOffset()) / Scale;
  else anchorX = -1;
  double level = TrackZoomLevel(Scale) + delta;
  // Also catches negative levels, which would give a negative scale.
  if (level < kZoomFloor) level = 0;
  SetScale(TrackScaleOfLevel(level));
  // A change of at most kNoScale is taken back, and false tells the caller that the zoom stayed as
  // it was.
  if (std::abs(Scale - old) <= kNoScale) {
    SetScale(old);
    return false;
  }
  if (anchorX >= 0) ScrollToX(ToPixel(anchorTime * Scale) - anchorX);
  return true;
}

bool TFrameTrackList::HandleWheel(TMouseData* mouse, bool vertical) {
  if (!mouse || mouse->Kind != kMouseWheel) return false;
  const uint8_t modifiers = mouse->Modifiers();
  const int32_t steps = mouse->WheelSteps;
  // Modifiers are compared as a whole: Ctrl with Shift does not zoom, and scrolls only when
  // vertical is set. The wheel turn counts as handled either way.
  if (modifiers == ssCtrl) {
    TPoint at;
    // The event may come from an item or from the content, so the anchor is worked out from the
    // screen position in the viewport's coordinates.
    ScreenToControl(ClipPanel, mouse->ScreenPt, at);
    // Only the direction counts here, one notch per event, while scrolling multiplies by the
    // number of steps.
    ZoomAt(at.X, steps > 0 ? kZoomNotch : -kZoomNotch);
  } else if (modifiers == ssShift || vertical) {
    ScrollToY(VertOffset() - steps * TFrameControl::Scale(WheelStepY));
  } else if (modifiers == 0) {
    // Positive steps go towards the start: with WheelStepX 64 and no display scaling, 2 steps
    // lower the offset by 128.
    ScrollToX(HorzOffset() - steps * TFrameControl::Scale(WheelStepX));
  }
  return true;
}

}  // namespace slm
