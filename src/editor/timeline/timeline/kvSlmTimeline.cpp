/*
 * Lays a project's slides out as draggable items on a time track and turns mouse gestures on them
 * into changes of slide start, duration, transition and selection. Project events drive the
 * display: a modification ends in RebuildSlideItems, which copies the slides into items, lays them
 * out and places their number labels. A gesture changes only what is shown until the button goes
 * up; then the slideitems functions write to the slides and an undo state is committed. That
 * commit can rebuild the items and free the one handling the event, so handlers test Released()
 * before touching themselves again. DraggedItem, DraggedLabels, AnchorIndex and the FocusFeedback
 * count are shared between the controls and must be cleared or balanced on each exit.
 */
#include "editor/timeline/timeline/kvSlmTimeline.h"

#include <algorithm>
#include <cmath>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvScrollBoxTimeLine.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/core/kvLists.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/edits/kvCtrlVectorDraw.h"

namespace slm {

int32_t TimePointCommitDepth = 0;

namespace slideitems {

// Rounds and saturates to the int32 range. Converting a double outside that range to an integer is
// undefined in C++, and dividing by a tiny scale can produce one.
int32_t RoundMs(double value) {
  // The test is negated because a comparison with NaN is false, so NaN takes this return instead
  // of reaching the cast.
  if (!(value > INT32_MIN)) return INT32_MIN;  // NaN lands here too
  if (value >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(RoundTrackPixel(value));
}

namespace {

// The duration an item of this pixel width stands for: its last pixel is the next item's first.
int32_t DurationOfWidth(int32_t width, double scale) { return std::max(1, RoundMs((width - 1) / scale)); }

// Reports whether the duration differed. ApplyItemDrag passes this on, and EndDrag treats false as
// nothing to commit, so a drag that ends where it began leaves no undo step.
bool SetDuration(TSlide* slide, int32_t ms) {
  if (slide->GetDuration() == ms) return false;
  slide->SetDuration(ms);
  return true;
}

}  // namespace

// Writes the final pixel geometry of a dragged item to the slides. True means something changed
// and the caller should commit; false, also for a bad index or a scale not above kMinScale, makes
// EndDrag put the item back.
bool ApplyItemDrag(TSlides* slides, int32_t index, int32_t mode, int32_t left, int32_t width, double scale) {
  if (slides == nullptr || index < 0 || index >= slides->GetCount() || !(scale > kMinScale)) return false;
  TSlide* slide = slides->GetItem(index);
  const bool last = index == slides->GetCount() - 1;
  switch (mode) {
    case kTrackDragMove: {
      // The first slide has no slide before it whose duration could be stretched, so it cannot be
      // moved.
      if (index == 0) return false;
      // Starts follow from the durations: lengthening the slide before moves this one and the rest.
      TSlide* previous = slides->GetItem(index - 1);
      // At 0.02 pixels per ms an item dropped at pixel 100 should start at 5000 ms; if the
      // previous slide starts at 2000 its duration becomes 3000. The floor of 1 ms applies when
      // the item is dropped at or before the previous start.
      return SetDuration(previous, std::max(1, RoundMs(left / scale) - previous->GetStartTime()));
    }
    case kTrackDragLeft: {
      bool changed = false;
      // The last slide keeps its end where the edge drag left it rather than where it was.
      if (last) changed = SetDuration(slide, DurationOfWidth(width, scale));
      int32_t t = RoundMs(left / scale);
      if (index > 0) {
        // For the last slide this end already includes the duration set above, so the start is
        // limited against the new end and not the old one.
        const int32_t end = slide->GetStartTime() + slide->GetDuration();
        // Keeps at least 1 ms for both slides: with the previous start at 2000 and this end at
        // 9000, t stays within 2001 to 8999. The outer max wins if the two limits cross.
        t = std::max(slides->GetItem(index - 1)->GetStartTime() + 1, std::min(t, end - 1));
      }
      // The move is evaluated first so that it runs even when the duration has already changed. A
      // negative result means no move, but the new duration alone still needs a commit.
      return slides->MoveSlideToTimeAt(index, t) >= 0 || changed;
    }
    case kTrackDragRight:
      // Only the last slide's right edge sets a duration here: a width of 101 pixels at 0.02 gives
      // 100 / 0.02 = 5000 ms. For other slides the result is false and the drag is cancelled.
      return last && SetDuration(slide, DurationOfWidth(width, scale));
    default:
      return false;
  }
}

// The transition length for a mouse position, limited to 0 up to the slide's duration. With the
// mouse at 90, a grab offset of 2, the bar at 0 and a scale of 0.02 it is 92 / 0.02 = 4600 ms. A
// scale not above kMinScale leaves the shown value as it is.
int32_t TransitionAt(int32_t mouseX, int32_t grabOffset, int32_t barLeft, double scale, double duration,
                     int32_t shown) {
  if (!(scale > kMinScale)) return shown;
  // The cast to double comes before the sum, so the pixel arithmetic cannot overflow int32.
  const int32_t b = RoundMs((static_cast<double>(mouseX) + grabOffset - barLeft) / scale);
  return b < 0 ? 0 : std::min(b, RoundMs(duration));
}

// Formats milliseconds as seconds with three decimals; negative input counts as 0.
std::u16string TransitionHintText(int32_t ms) {
  ms = std::max(ms, 0);
  std::u16string text = IntToStrW(ms / 1000) + u".";
  const std::u16string fraction = IntToStrW(ms % 1000);
  // Pads with leading zeros: 1050 ms gives the fraction "50", one zero is added and the text is
  // "1.050". The remainder has one to three digits, so the count cannot go below zero.
  text.append(3 - fraction.size(), u'0');
  return text + fraction;
}

void CommitUndoState(TSlmProject* project) {
  if (project != nullptr && project->GetUndo() != nullptr) project->GetUndo()->Commit();
}

// Commits only when the slide accepted the new length, so a refused change adds no undo state. The
// commit may free the item that called, which must check Released() afterwards.
bool CommitTransition(TSlmProject* project, int32_t index, int32_t ms) {
  TSlides* slides = project != nullptr ? project->GetSlides() : nullptr;
  TSlide* slide = slides != nullptr && index >= 0 ? slides->GetItem(index) : nullptr;
  if (slide == nullptr || !slide->SetTransitionDuration(ms, true)) return false;
  CommitUndoState(project);
  return true;
}

// Moves a group by one shared delta. Each target comes from the start recorded at the press, not
// the present one, because moving one slide can shift the starts of others: starts 5000 and 8000
// with a delta of 1500 aim at 6500 and 9500. The two vectors must match in length.
bool MoveSlidesBy(TSlides* slides, const std::vector<TSlide*>& moved, const std::vector<int32_t>& startsAtPress,
                  int32_t delta) {
  if (slides == nullptr || delta == 0 || moved.empty() || moved.size() != startsAtPress.size()) return false;
  // Held by pointer because the moves can change its index.
  TSlide* current = slides->GetItem(std::max(0, slides->GetCurrentIndex()));
  bool changed = false;
  for (size_t i = 0; i < moved.size(); ++i)
    if (slides->MoveSlideToTime(moved[i], startsAtPress[i] + delta) >= 0) changed = true;
  // Read after the moves, so the bits follow the new order, and before SetCurrentIndex, which can
  // alter the selection. The loop below then puts them back position by position.
  std::vector<bool> selection;
  slides->GetSelection(&selection);
  if (current != nullptr && current->GetList() == slides) {
    slides->SetCurrentIndex(current->GetIndex(), true);
    for (int32_t i = 0; i < slides->GetCount() && i < static_cast<int32_t>(selection.size()); ++i)
      slides->GetItem(i)->SetSelected(selection[static_cast<size_t>(i)]);
  }
  return changed;
}

}  // namespace slideitems

namespace {

constexpr TArgbColor kSlideItemColour = 0xFF8CAAD2u;
constexpr TArgbColor kSlideSelectedColour = 0xFF4080F0u;
// The red, green and blue of kSlideItemColour at an alpha of 0x40, so the strip behind a selected
// slide is a light wash of the item's colour.
constexpr TArgbColor kSelectedStripTint = 0x408CAAD2u;
constexpr TArgbColor kTransitionBarFill = 0x40000000u;
constexpr TArgbColor kSlideStartMark = 0x80000000u;
constexpr TArgbColor kTransitionOverlap = 0xFFFF4040u;


// Averages each colour channel and sets alpha to opaque, whatever the alphas of the inputs.
// Channels 0xFF and 0x8C give (255 + 140) / 2 = 197; the division drops a half.
TArgbColor HalfMix(TArgbColor a, TArgbColor b) {
  auto channel = [&](int shift) { return ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift; };
  return channel(0) | channel(8) | channel(16) | (0xFFu << 24);
}

}  // namespace

// Returns a full-height view of the middle of the picture, kept in a tag on the picture itself so
// that repeated paints reuse it. The tag owns the result and the caller borrows it. One crop is
// kept per picture, so a call with another width replaces the earlier one.
TImage* CroppedImageCentre(TImage* picture, int32_t sourceWidth) {
  if (picture == nullptr || sourceWidth < 1 || picture->Height() < 1) return nullptr;
  sourceWidth = std::min(sourceWidth, picture->Width());
  // A picture 160 wide with a requested width of 100 gives left = 30 and a view of columns 30 to
  // 130. The width was limited to the picture's above, so left cannot be negative.
  const int32_t left = (picture->Width() - sourceWidth) / 2;
  const TRect rect{left, 0, left + sourceWidth, picture->Height()};
  TList* tags = picture->GetTags();
  int32_t at = 0;
  auto* tag = tags->FindClass<TCroppedImageTag>(at) ? static_cast<TCroppedImageTag*>(tags->GetItem(at)) : nullptr;
  if (tag != nullptr && tag->Image && SameRect(tag->Rect, rect)) return tag->Image.Get();
  TSysBitmap* source = GetImageSysBitmap(picture, true, true);
  if (source == nullptr) return nullptr;
  source->AddRef();  // the crop holds the level it views
  TImage* image = ImageFromBitmap(New<TCropBitmap>(rect, source, true), true, u"");
  if (tag == nullptr) {
    tag = New<TCroppedImageTag>();
    tags->Add(tag);
  }
  // Adopt takes over the new image's first reference, so no extra release is due here. The
  // assignment also lets go of the crop held for the previous rectangle.
  tag->Image = TRef<TImage>::Adopt(image);
  tag->Rect = rect;
  return image;
}

// --- TSlideTrack -----------------------------------------------------------------------------------

TSlideTrack::TSlideTrack(TSlmTimeline* timeline) : TFrameTrack(timeline), Timeline(timeline) {
  // The lock icon keeps its distance from the right edge of the viewport, so it must be placed
  // again both when the viewport is resized and when the content scrolls under it.
  if (timeline->ClipPanel != nullptr) timeline->ClipPanel->Events()->AddHandler(kCtlAfterResize, this);
  if (timeline->Content != nullptr) timeline->Content->Events()->AddHandler(kCtlAfterMove, this);
}

void TSlideTrack::Dispose() {
  // The icon was created in the timeline's overlay rather than in this track, so the track frees
  // it itself. The field is cleared before the free so that nothing called meanwhile finds a dying
  // icon.
  if (!Released() && LockIcon != nullptr) {
    TFrameImage* icon = LockIcon;
    LockIcon = nullptr;
    icon->Free();
  }
  TFrameTrack::Dispose();
}

void TSlideTrack::HandleEvent(TObject* sender, int32_t code, void* param) {
  if ((sender == Timeline->ClipPanel && code == kCtlAfterResize) || (sender == Timeline->Content && code == kCtlAfterMove)) {
    PlaceLockIcon();
    return;
  }
  TFrameTrack::HandleEvent(sender, code, param);
}

void TSlideTrack::SetLocked(bool locked) {
  TFrameTrack::SetLocked(locked);
  // Stops when the icon's presence already matches the lock state, so repeated calls neither leak
  // nor free twice. If the image cannot be loaded LockIcon stays null, and a later call with the
  // lock on tries again.
  if (IsLocked() == (LockIcon != nullptr)) return;
  if (LockIcon != nullptr) {
    TFrameImage* icon = LockIcon;
    LockIcon = nullptr;
    icon->Free();
    return;
  }
  TImage* image = LoadImageFile(kTrackLockImage);
  if (image == nullptr) return;
  LockIcon = New<TFrameImage>(Timeline->GetOverlay()->CreateChildFrame());
  LockIcon->Name = "lock";
  LockIcon->SetImage(image, true, kImageSizeToImage, 255);
  PlaceLockIcon();
}

void TSlideTrack::PlaceLockIcon() {
  if (LockIcon == nullptr || Timeline->ClipPanel == nullptr) return;
  TPoint content, track;
  Timeline->Content->GetPosition(content);
  GetPosition(track);
  // Subtracting the content's position cancels the scrolling: with a viewport of 800, content at
  // -200 and an icon 16 wide, X is 800 + 200 - 16 - 6 = 978, which appears at 778 in the viewport.
  LockIcon->SetPosition(Timeline->ClipPanel->Width() - content.X - LockIcon->Width() - 6,
                        track.Y + Timeline->StripHeight + 5);
}

// Makes the slide of a newly focused item the current one. A nonzero FocusFeedback says the focus
// was itself set from the slide state, and writing back then would loop or disturb the selection.
void TSlideTrack::FocusedChildChanged() {
  auto* item = dynamic_cast<TSlideItem*>(FocusedChild());
  if (item != nullptr && FocusFeedback == 0 && Timeline->Slides() != nullptr) {
    ++Timeline->ScrollLock;
    try {
      Timeline->Slides()->SetCurrentIndex(item->Index, true);
    } catch (...) {
      // ScrollLock is a count, so it has to drop on the exception path too; otherwise it would
      // stay raised for good.
      --Timeline->ScrollLock;
      throw;
    }
    --Timeline->ScrollLock;
  }
  TFrameTrack::FocusedChildChanged();
}

void TSlideTrack::ItemDoubleClick(TTrackItem* item, TMouseData* mouse) {
  if (mouse->HitCode != kTrackDragMove) return;
  // The press of a double click may already have begun a drag; it is cancelled before the callback
  // runs.
  item->CancelDrag();
  if (Timeline->EventsCaller) Timeline->EventsCaller->SlideDblClick(mouse->Button, true);
}

void TSlideTrack::ItemContextMenu(TTrackItem*, TMouseData* mouse) {
  if (Timeline->EventsCaller) Timeline->EventsCaller->ShowSlideMenu(mouse->ScreenPt.X, mouse->ScreenPt.Y);
}

// --- TSlideItem ------------------------------------------------------------------------------------

TSlideItem::TSlideItem(TSlideTrack* track) : TTrackItem(track), Timeline(track->Timeline) {}

void TSlideItem::Dispose() {
  if (!Released()) {
    // The timeline must not keep a pointer to a freed item or go on scrolling for it. The hint and
    // label live in the label panel, not in this item, so they are freed here as well.
    if (Timeline->DraggedItem == this) {
      Timeline->StopAutoScroll();
      Timeline->DraggedItem = nullptr;
    }
    FreeHint();
    SetLabelShown(false);
  }
  TTrackItem::Dispose();
}

void TSlideItem::AfterMove() {
  TTrackItem::AfterMove();
  // The label sits in another panel and does not move along with the item.
  PlaceLabel();
}

// The transition bar in item coordinates, where the strip above the item has negative y. With a
// strip of 16, ScaleX 1, a scale of 0.02 and a 1000 ms transition it runs from x 0 to 20 and from
// y -16 to -7. Each call also refreshes the TransitionBar field.
TRect TSlideItem::ComputeTransitionBar() {
  const int32_t s = Timeline->StripHeight;
  const double scale = Track != nullptr ? Track->Scale : 0;
  const double factor = GetStyles()->ScaleX;
  TransitionBar = TRect{0, -s, slideitems::RoundMs(TransitionDuration * scale),
                        slideitems::RoundMs(factor * s * 0.5 + 1) - s};
  return TransitionBar;
}

int32_t TSlideItem::PtInControl(int32_t x, int32_t y) {
  if (TransitionEditable) {
    const TRect bar = ComputeTransitionBar();
    if (y >= bar.Top - 1 && y < bar.Bottom + 3) {
      const int32_t zone = Scale(3);
      // Encodes the distance to the bar's end in the hit code: with the end at 20 and the mouse at
      // 18 the code is 102, from which HandleTransitionMouse recovers the grab offset 2. Elsewhere
      // in this band the answer is 0, so the item below is not hit.
      return std::abs(bar.Right - x) <= zone ? 100 + (bar.Right - x) : 0;
    }
  }
  return TTrackItem::PtInControl(x, y);
}

void TSlideItem::InvalidateStrip() {
  const int32_t s = Timeline->StripHeight;
  // The strip lies above the item's own bounds and the bar may be wider than the item, so the
  // wider of the two is repainted, with room for the grab zone.
  InvalidateRect(TRect{0, -s, std::max(mWidth, ComputeTransitionBar().Right + Scale(3) + 1), 0});
}

void TSlideItem::Invalidate() {
  TTrackItem::Invalidate();
  InvalidateStrip();
}

void TSlideItem::SetTransitionShown(int32_t ms) {
  if (ms == TransitionDuration) return;
  // Invalidated once with the old length and once with the new, so the wider area is repainted
  // whether the bar grows or shrinks.
  InvalidateStrip();
  TransitionDuration = ms;
  InvalidateStrip();
}

void TSlideItem::FreeHint() {
  if (Hint == nullptr) return;
  TFramePanel* hint = Hint;
  Hint = nullptr;
  hint->Free();
}

// Creates the hint on first use and afterwards only updates it. It is centred on the bar's end: an
// item at 300 with the bar end at 20 and a hint 60 wide gives X = 290.
void TSlideItem::ShowHint() {
  TFramePanel* panel = Timeline->LabelPanel;
  if (panel == nullptr) return;
  if (Hint == nullptr) {
    Hint = New<THintPanel>(panel->CreateChildFrame(), GetStyles());
    Hint->SetColor(GetStyles()->InfoColor);
  }
  Hint->SetCaption(slideitems::TransitionHintText(TransitionDuration));
  Hint->SetSize(Hint->GetPreferredWidth(), Hint->GetPreferredHeight(0));
  const TRect r = BoundsRect();
  const int32_t centre = r.Left + ComputeTransitionBar().Right;
  Hint->SetPosition(centre - Hint->Width() / 2, r.Top);
}

// Handles events for the transition handle and returns true when the event is used up, in which
// case MouseEvent does nothing more. Once a drag has begun it claims the events wherever the
// pointer is, so the handle cannot be lost by moving fast.
bool TSlideItem::HandleTransitionMouse(TMouseData* mouse) {
  const int32_t zone = Scale(3);
  const bool overHandle = TransitionEditable && std::abs(mouse->HitCode - 100) <= zone;
  if (!TransitionDragging && !overHandle) return false;
  mouse->Cursor = kTrackCursorResize;
  if (mouse->Kind == kMouseWheel) {
    TTrackItem::MouseEvent(mouse);
    return true;
  }
  // A drag without mouse capture can no longer be finished, so the length from before the press is
  // restored.
  if (TransitionDragging && !mouse->Captured) {
    CancelDrag();
    TFrameControl::MouseEvent(mouse);
    return true;
  }
  // On a locked track the handle answers only while Ctrl is the sole modifier; the comparison is
  // exact, so Ctrl with Shift is refused too.
  if (Track != nullptr && Track->IsLocked() && mouse->Modifiers() != ssCtrl) {
    TFrameControl::MouseEvent(mouse);
    return true;
  }
  // No reference is taken: a commit that rebuilds the items frees this one once; Released() tells.
  switch (mouse->Kind) {
    case kMouseDown:
      if (mouse->Button == kButtonLeft && !mouse->Captured) {
        Timeline->Content->SetFocus();
        Timeline->DraggedItem = this;
        // Remembers how far from the bar's end the press landed, so the end does not jump to the
        // pointer on the first move. SavedTransition is what CancelDrag goes back to.
        GrabOffset = mouse->HitCode - 100;
        SavedTransition = TransitionDuration;
        TransitionDragging = true;
      }
      break;
    case kMouseMove:
      // Changes only the item's shown length; the slide is not written until the button is
      // released.
      if (TransitionDragging && Track != nullptr)
        SetTransitionShown(slideitems::TransitionAt(mouse->LocalPt.X, GrabOffset, ComputeTransitionBar().Left,
                                                    Track->Scale, Duration, TransitionDuration));
      break;
    case kMouseUp:
      if (mouse->Button == kButtonLeft && TransitionDragging) {
        if (Timeline->DraggedItem == this) Timeline->DraggedItem = nullptr;
        // An unchanged length goes through CancelDrag, so a mere click on the handle adds no undo
        // state.
        if (TransitionDuration == SavedTransition) {
          CancelDrag();
        } else {
          // Cleared before the commit, because a CancelDrag arriving during the rebuild would
          // otherwise put the old length back.
          TransitionDragging = false;
          // The project's modification event rebuilds the items; this one may go with them.
          slideitems::CommitTransition(Timeline->Project, Index, TransitionDuration);
        }
      }
      break;
    default:
      break;
  }
  if (!Released() && Index >= 0) ShowHint();
  return true;
}

// The transition handle gets the event first, then a range selection with Shift, then the
// selection work of press and release; the base class, which does the dragging, comes last. The
// selection must be settled before the base sees the event.
void TSlideItem::MouseEvent(TMouseData* mouse) {
  if (HandleTransitionMouse(mouse)) return;
  FreeHint();
  if (mouse->Kind == kMouseWheel) {
    TTrackItem::MouseEvent(mouse);
    return;
  }
  // No reference is taken: a commit that rebuilds the items frees this one once; Released() tells.
  TSlides* slides = Timeline->Slides();
  const uint8_t modifiers = mouse->Modifiers();
  if (modifiers == ssShift) {
    // A range from the anchor; no drag.
    if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured && slides != nullptr) {
      // Setting the current slide can lead to FollowCurrentSlide, which overwrites AnchorIndex, so
      // the anchor is saved and put back. With the anchor at 2, a Shift click on 5 selects 2 to 5,
      // and a following one on 3 selects 2 to 3.
      const int32_t anchor = Timeline->AnchorIndex;
      slides->SetCurrentIndex(Index, true);
      Timeline->AnchorIndex = anchor;
      Timeline->SelectRange(anchor, Index);
    }
    if (!Released()) TFrameControl::MouseEvent(mouse);
    return;
  }
  if (slides != nullptr && mouse->Kind == kMouseDown && !mouse->Captured) {
    // Kept to tell a click from a move: the release below changes the selection only if the item's
    // left edge is still here.
    ClickLeft = BoundsRect().Left;
    if (modifiers != ssCtrl) {
      // A selected group stays selected so that it can be dragged as one.
      std::vector<bool> bits;
      // Taken before SetCurrentIndex, which can replace the selection, and applied again only if
      // the pressed slide belonged to it.
      Timeline->TakeSelection(bits);
      TSlide* slide = slides->GetItem(Index);
      const bool wasSelected = slide != nullptr && slide->IsSelected();
      slides->SetCurrentIndex(Index, true);
      if (wasSelected) Timeline->ApplySelection(bits);
    }
    Timeline->Content->SetFocus();
    if (Released() || Index < 0) return;
  }
  if (slides != nullptr && mouse->Kind == kMouseUp && BoundsRect().Left == ClickLeft) {
    Timeline->AnchorIndex = Index;
    std::vector<bool> bits;
    Timeline->TakeSelection(bits);
    // With slides 0 and 1 of three selected, a plain click on 1 leaves only 1, a Ctrl click on 1
    // leaves only 0, and a right click keeps both, so that a menu can act on the group.
    if (modifiers != ssCtrl && mouse->Button != kButtonRight) bits.assign(bits.size(), false);
    slides->SetCurrentIndex(Index, false);
    if (Index < static_cast<int32_t>(bits.size())) {
      const auto at = static_cast<size_t>(Index);
      bits[at] = modifiers == ssCtrl ? !bits[at] : true;
    }
    Timeline->ApplySelection(bits);
    // Without this, taking the focus would call SetCurrentIndex again through FocusedChildChanged
    // and could undo the selection just applied.
    ++Timeline->SlideTrack->FocusFeedback;
    SetFocus();
    --Timeline->SlideTrack->FocusFeedback;
    if (Released() || Index < 0) return;
  }
  TTrackItem::MouseEvent(mouse);
}

void TSlideItem::MouseLeave() {
  if (DragMode != kTrackDragNone) CancelDrag();
  FreeHint();
  TTrackItem::MouseLeave();
}

void TSlideItem::DragMoved(TMouseData* mouse) {
  if (!Timeline->SavedMouse) Timeline->SavedMouse = MakeRef<TMouseData>();
  Timeline->SavedMouse->Assign(mouse);
  Timeline->DraggedItem = this;
  // Converted to viewport coordinates, since auto scrolling depends on how near the pointer is to
  // the visible edges and not on its place in the content.
  TPoint at;
  ScreenToControl(Timeline->ClipPanel, mouse->ScreenPt, at);
  Timeline->AutoScroll(at.X, kScrollItem);
  Timeline->RefreshLinkedSound(true);
}

void TSlideItem::EndDrag(bool commit) {
  if (!commit) {
    CancelDrag();
    return;
  }
  // Let go before the slides change, because the resulting rebuild may free this item.
  if (Timeline->DraggedItem == this) {
    Timeline->StopAutoScroll();
    Timeline->DraggedItem = nullptr;
  }
  // Read before the slides are changed; a rebuild lays the items out again and the dragged
  // geometry would be gone.
  const TRect r = BoundsRect();
  const double scale = Track != nullptr ? Track->Scale : 0;
  if (!slideitems::ApplyItemDrag(Timeline->Slides(), Index, DragMode, r.Left, r.Right - r.Left, scale)) {
    CancelDrag();
    return;
  }
  Timeline->CommitUndo();
  // If the item survived, the track is laid out from the stored times, which replaces the pixel
  // positions left by the drag.
  if (!Released() && Track != nullptr) Track->LayoutItems();
}

// While its label is dragged the item itself stays put, so the start is read from the label: at
// pixel 150 and a scale of 0.02 that is 7500 ms.
double TSlideItem::GetCurrentStart() {
  if (Label != nullptr && Label->Dragging) {
    const double scale = Track != nullptr ? Track->Scale : 0;
    return scale <= slideitems::kMinScale ? 0 : Label->BoundsRect().Left / scale;
  }
  return TTrackItem::GetCurrentStart();
}

void TSlideItem::MoveTo(double startMs) {
  TSlides* slides = Timeline->Slides();
  if (slides == nullptr) return;
  const int32_t index = slides->MoveSlideToTimeAt(Index, slideitems::RoundMs(startMs));
  if (index < 0) return;
  // The move returns the slide's new index, which can differ from Index. Selection and current
  // slide must use that one, as the old index may now belong to another slide.
  slides->SetCurrentIndex(index, true);
  for (int32_t i = 0; i < slides->GetCount(); ++i) slides->GetItem(i)->SetSelected(i == index);
  Timeline->CommitUndo();
}

// Common way out of every drag, also used when there was none. Item, transition and linked sound
// go back to their state before the press, and no slide is written.
void TSlideItem::CancelDrag() {
  if (Timeline->DraggedItem == this) {
    Timeline->StopAutoScroll();
    Timeline->DraggedItem = nullptr;
  }
  if (TransitionDragging) {
    TransitionDragging = false;
    SetTransitionShown(SavedTransition);
  }
  FreeHint();
  TTrackItem::CancelDrag();
  Timeline->RefreshLinkedSound(false);
}

void TSlideItem::SetLabelShown(bool shown) {
  // When the label's existence already matches, only its place and number are refreshed. Without a
  // label panel no label is made and Label stays null.
  if (shown == (Label != nullptr)) {
    PlaceLabel();
    return;
  }
  if (!shown) {
    TTimeLabel* label = Label;
    Label = nullptr;
    label->Free();
    return;
  }
  TFramePanel* panel = Timeline->LabelPanel;
  if (panel == nullptr) return;
  Label = New<TTimeLabel>(panel->CreateChildFrame(), this);
  PlaceLabel();
}

void TSlideItem::PlaceLabel() {
  // A label being dragged follows the mouse; placing it here would snap it back on each layout.
  if (Label == nullptr || Label->Dragging) return;
  Label->SetNumber(Index + 1);
  const int32_t header = Timeline->Header != nullptr ? Timeline->Header->Height() : 0;
  // The label stands on the bottom edge of the header: a header of 30 and a label of 18 give Y =
  // 12. The item's left edge can be used directly because PlaceLabelPanel scrolls the panel along
  // with the content.
  Label->SetPosition(BoundsRect().Left, header - Label->Height());
}

void TSlideItem::PaintContent(TDrawSurface* surface, const TRect& inner, const TRect& visible) {
  if (!Timeline->OnGetThumbnail) {
    TTrackItem::PaintContent(surface, inner, visible);
    return;
  }
  const int32_t s = Timeline->StripHeight;
  // The strip is painted above the item's top at negative y, which is why Invalidate also covers
  // it through InvalidateStrip.
  if (IsSelected()) surface->FillRect(TRect{0, -s, mWidth, 0}, kSelectedStripTint);
  const TRect bar = ComputeTransitionBar();
  surface->FillRect(bar, kTransitionBarFill);
  surface->FillRect(TRect{0, -s, 1, 1}, kSlideStartMark);
  // With the previous item at 0, its bar ending at 120 and this item at 100, the first 20 pixels
  // are marked. The mark stops at this item's own bar end, so it covers just the stretch where
  // both transitions run.
  if (auto* previous = dynamic_cast<TSlideItem*>(Track->GetItem(Index - 1))) {
    // The previous transition reaching into this slide's start.
    const int32_t end = previous->BoundsRect().Left + previous->ComputeTransitionBar().Right - BoundsRect().Left;
    if (end > bar.Left)
      surface->FillRect(TRect{bar.Left, bar.Top, std::min(end, bar.Right), bar.Bottom}, kTransitionOverlap);
  }
  TImage* picture = Timeline->OnGetThumbnail(Index);
  if (picture == nullptr || picture->Width() < 1 || picture->Height() < 1) return;
  // Starts at the visible left edge, so the picture stays in view while a long item is partly
  // scrolled out.
  const TRect area{std::max(inner.Left, visible.Left), inner.Top + 1, inner.Right - 1, inner.Bottom};
  if (area.Right - area.Left < 1 || area.Bottom - area.Top < 1) return;
  // The picture is fitted by height: 160 by 90 in an area 45 high gives a factor of 0.5 and a
  // width of 80. If only 50 pixels are free, the middle 50 / 0.5 = 100 source columns are cut out.
  const double factor = static_cast<double>(area.Bottom - area.Top) / picture->Height();
  const int32_t scaledWidth = slideitems::RoundMs(picture->Width() * factor);
  // Drawn scaled straight from the cached picture; a narrow item shows the centre, cut out as a
  // view that the picture keeps.
  const int32_t areaWidth = area.Right - area.Left;
  TImage* shown = picture;
  int32_t shownWidth = scaledWidth;
  if (areaWidth < scaledWidth) {
    shown = CroppedImageCentre(picture, slideitems::RoundMs(areaWidth / factor));
    if (shown == nullptr) return;
    shownWidth = areaWidth;
  }
  // Top left, top right and bottom left; three corners are enough to fix the scaling and the
  // position.
  const TPoint corners[3] = {TPoint{area.Left, area.Top}, TPoint{area.Left + shownWidth, area.Top},
                             TPoint{area.Left, area.Bottom}};
  surface->DrawTransformed(shown, corners, true, IntersectRects(area, visible));
  if (CaptionText != nullptr) {
    const TRect clip = IntersectRects(visible, TRect{0, 0, mWidth - 1, mHeight});
    if (!IsEmptyRect(clip)) surface->DrawTextElement(CaptionText, TPoint{area.Left + scaledWidth + 4, inner.Top - 2}, clip);
  }
}

// --- TTimeLabel ------------------------------------------------------------------------------------

TTimeLabel::TTimeLabel(TDrawFrame* frame, TSlideItem* item) : TFrameControl(frame), Item(item) {
  TControlStyles* styles = GetStyles();
  BorderColour = item->Track != nullptr ? item->Track->ItemColour : kSlideItemColour;
  // Halfway between the window colour and the item colour, with the alpha replaced by 200 of 255
  // so that the ruler shows through slightly.
  BackColour = (HalfMix(styles->WindowColor, BorderColour) & 0x00FFFFFFu) | (200u << 24);
}

void TTimeLabel::Dispose() {
  if (!Released()) {
    ReleaseRef(Text);
    // The list holds plain pointers to labels, so the whole group is dropped once one of its
    // labels goes.
    if (Dragging && Item != nullptr) Item->Timeline->DraggedLabels.clear();
    // Freed with the label panel before its item: the item must not free it again.
    if (Item != nullptr && Item->Label == this) Item->Label = nullptr;
  }
  TFrameControl::Dispose();
}

void TTimeLabel::SetNumber(int32_t number) {
  // PlaceLabel calls this on each layout; the early return avoids building the text again for an
  // unchanged number.
  if (number == Number) return;
  Number = number;
  ReleaseRef(Text);
  if (Frame() == nullptr) return;
  TFontParams font;
  GetFont(font);
  font.BackMode = kFontBackTransparent;
  Text = Frame()->CreateTextElement(font, 0, IntToStrW(number));
  TTextFontMetrics metrics;
  Text->GetFontMetrics(metrics);
  // The minimum width keeps short numbers equally wide: at scale 1 a text of 7 pixels gives 11,
  // raised to 16, while one of 14 gives 18.
  SetSize(std::max(Text->GetTextWidth() + Scale(4), Scale(16)), metrics.Height + Scale(2));
  Invalidate();
}

void TTimeLabel::Paint(TDrawSurface* surface) {
  const TRect whole{0, 0, mWidth, mHeight};
  DrawFrameRect(surface, whole, whole, BorderColour);
  const TRect inside{1, 1, mWidth - 1, mHeight - 1};
  surface->FillRect(inside, BackColour);
  if (Text != nullptr) {
    const int32_t spare = inside.Right - inside.Left - Text->GetTextWidth();
    surface->DrawTextElement(Text, TPoint{inside.Left + spare / 2, inside.Top + 1}, inside);
  }
}

void TTimeLabel::MouseEvent(TMouseData* mouse) {
  // No reference is taken: a commit that rebuilds the labels frees this one once; Released() tells.
  TSlmTimeline* timeline = Item->Timeline;
  mouse->Cursor = kTrackCursorHand;
  if (mouse->Kind == kMouseWheel) {
    timeline->HandleWheel(mouse, false);
    return;
  }
  TFramePanel* panel = timeline->LabelPanel;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && !mouse->Captured) {
    timeline->DraggedLabels.clear();
    // Pressing a selected slide's label drags the labels of all selected slides; pressing an
    // unselected one drags that label alone.
    if (Item->IsSelected()) {
      for (TTrackItem* item : timeline->SlideTrack->Items)
        if (auto* slideItem = static_cast<TSlideItem*>(item); slideItem->IsSelected() && slideItem->Label != nullptr)
          timeline->DraggedLabels.push_back(slideItem->Label);
    } else {
      timeline->DraggedLabels.push_back(this);
    }
    for (TTimeLabel* label : timeline->DraggedLabels) {
      TPoint at;
      label->ClientToScreen(0, 0, at);
      label->Dragging = true;
      // The distance from the pointer to each label's left edge, in screen pixels. With the mouse
      // at 305, labels at 300 and 400 get -5 and 95, so the group keeps its spacing however far it
      // is dragged.
      label->DragOffset = at.X - mouse->ScreenPt.X;
    }
    timeline->ItemNotify(Item, this, kItemDragBegun);
    if (!Released()) SetFocus();
  } else if (mouse->Kind == kMouseMove && mouse->Captured && mouse->CapturedButton == kButtonLeft && Dragging) {
    TPoint at;
    ScreenToControl(timeline->ClipPanel, mouse->ScreenPt, at);
    timeline->AutoScroll(at.X, kScrollItem);
    TPoint inPanel;
    // Two conversions are needed: auto scrolling works in viewport coordinates, while labels are
    // positioned in the panel, which scrolls with the content.
    ScreenToControl(panel, mouse->ScreenPt, inPanel);
    for (TTimeLabel* label : timeline->DraggedLabels) {
      TPoint position;
      label->GetPosition(position);
      label->SetPosition(inPanel.X + label->DragOffset, position.Y);
    }
  } else if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft && Dragging) {
    timeline->StopAutoScroll();
    // Sent while the item and this label still exist; the commit below may free both.
    timeline->ItemNotify(Item, this, kItemDragCommitted);
    const double scale = Item->Track != nullptr ? Item->Track->Scale : 0;
    // The grabbed label sets the delta for the group: at pixel 130 and a scale of 0.02 it stands
    // at 6500 ms, so with an item start of 5000 the delta is 1500. A scale not above kMinScale
    // gives 0 and moves nothing.
    const int32_t delta =
        scale > slideitems::kMinScale ? slideitems::RoundMs(BoundsRect().Left / scale - Item->Start) : 0;
    // Works on a copy and clears the shared list first, so that a rebuild caused by the commit
    // finds no drag in progress and can place or free the labels.
    const std::vector<TTimeLabel*> labels = timeline->DraggedLabels;
    for (TTimeLabel* label : labels) label->Dragging = false;
    timeline->DraggedLabels.clear();
    // Slides and starts are gathered for the whole group before any slide moves, since a move can
    // change both the indexes and the start times.
    if (delta != 0 && timeline->Slides() != nullptr) {
      std::vector<TSlide*> slides;
      std::vector<int32_t> starts;
      for (TTimeLabel* label : labels) {
        slides.push_back(timeline->Slides()->GetItem(label->Item->Index));
        starts.push_back(slideitems::RoundMs(label->Item->Start));
      }
      if (slideitems::MoveSlidesBy(timeline->Slides(), slides, starts, delta)) {
        timeline->CommitUndo();
        timeline->Notify(kTimelineItemEdited, nullptr);
      }
    }
    // After a drag that changed nothing this puts the labels back over their items.
    if (!Released()) timeline->PlaceAllLabels();
  }
  if (!Released()) TFrameControl::MouseEvent(mouse);
}

void TTimeLabel::MouseLeave() {
  if (Dragging) Item->Timeline->CancelLabelDrag();
  TFrameControl::MouseLeave();
}

// --- THintPanel ------------------------------------------------------------------------------------

THintPanel::THintPanel(TDrawFrame* frame, TControlStyles* styles) : TFramePanel(frame, styles) { MouseMode = 0; }

void THintPanel::Paint(TDrawSurface* surface) {
  TFramePanel::Paint(surface);
  const TRect whole{0, 0, mWidth, mHeight};
  DrawFrameRect(surface, whole, whole, GetStyles()->ShadowColor);
}

int32_t THintPanel::GetPreferredWidth() { return TFramePanel::GetPreferredWidth() + Scale(8); }

int32_t THintPanel::GetPreferredHeight(int32_t width) { return TFramePanel::GetPreferredHeight(width) + Scale(4); }

// --- TSlmTimeline ----------------------------------------------------------------------------------

TSlmTimeline::TSlmTimeline(TDrawFrame* frame, TSlidePanelEvents* events) : TFrameTrackList(frame) {
  SavedMouse = MakeRef<TMouseData>();
  if (events != nullptr) {
    EventsCaller = TRef<TSlideEventsCaller>::Adopt(New<TSlideEventsCaller>(this, events));
    // These callbacks capture the timeline's address in a record the timeline does not own, so
    // Dispose has to clear them.
    events->OnAddTimePoint = [this](TSlidePanelEvents::TSender) { AddTimePoint(); };
    events->OnAudioCommand = [this](TSlidePanelEvents::TSender, int32_t command) { AudioCommand(command); };
  }
  Project = GetActiveProject();
  SetTabStop(true);
  SetAutoScrollBars(false);
  SetScrollBars(kScrollHorz | kScrollVert);
  Content->Events()->AddHandlers({kCtlAfterMove, kCtlAfterResize, kTimelineContentPress, kCtlFocusedChildChanged}, this);
  Ruler = New<TScrollBoxTimeLine>(this);
  Ruler->LabelGap = 2;
  Ruler->BackgroundColour = 0x08000000u;
  Ruler->SetTopGap(4);
  Ruler->SetBottomStrip(1, 0xA0000000u);
  Ruler->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
  LabelPanel = CreateFramePanel(TFrameControl::CreateChildFrame(), nullptr);
  LabelPanel->SetColor(0);
  LabelPanel->MouseMode = 0;
  LabelPanel->Name = "labels";
  // Set before the slide track is made, because the track, its items and its lock icon all measure
  // from it. The top margin below reserves this height for the transition bars above the items.
  StripHeight = TFrameControl::Scale(16);
  SlideTrack = New<TSlideTrack>(this);
  SlideTrack->TopMargin = StripHeight;
  SlideTrack->BottomMargin = TFrameControl::Scale(2);
  SlideTrack->Linked = true;
  SlideTrack->ItemColour = kSlideItemColour;
  SlideTrack->SelectedItemColour = kSlideSelectedColour;
  // Keys that reach the timeline go down to the slide track from the start.
  SetFocusedChild(ClipPanel);
  ClipPanel->SetFocusedChild(Content);
  Content->SetFocusedChild(SlideTrack);
  InsertTrack(0, SlideTrack);
  SlideTrack->Events()->AddHandler(kCtlFocusedChildChanged, this);
  // Comes after the ruler exists so that the ruler gets the scale too; 0.02 pixels per ms is 20
  // pixels per second.
  SetScale(0.02);
  SetSlideHeightFactor(1);
  SetSoundHeightFactor(1);
  LoadSoundTracks();
  // Subscribed near the end, when the tracks, ruler and panels that the handlers use are in place.
  // The rebuild that follows loads the state no event has announced.
  ProjectEvents()->AddHandlers({kProjectActiveChanged, kProjectModified, kProjectCurrentSlide,
                                kProjectSlideSelection, kProjectTimePosition},
                               this);
  RebuildSlideItems();
}

void TSlmTimeline::Dispose() {
  if (!Released()) {
    if (TimerRequests > 0) StopRefreshTimer(this);
    TimerRequests = 0;
    // The record outlives the timeline: its handler must not reach a freed one.
    if (EventsCaller && EventsCaller->Events != nullptr) {
      EventsCaller->Events->OnAddTimePoint = nullptr;
      EventsCaller->Events->OnAudioCommand = nullptr;
    }
    // Drag and focus state goes before the base class frees the children, whose own Dispose
    // methods look at it.
    DraggedLabels.clear();
    Guides.clear();
    FocusedItem = nullptr;
    DraggedItem = nullptr;
    EventsCaller = nullptr;
    // The sound tracks leave the timeline (their clips letting go of the wave forms) before the
    // tracks go, and the list with them.
    if (SoundTracks) {
      SoundTracks->LoadTracks(nullptr);
      // A drop target or caller that keeps the list must not reach the freed timeline.
      SoundTracks->Position = nullptr;
      SoundTracks->DragEnded = nullptr;
      SoundTracks->SlideDuration = nullptr;
    }
    SoundTracks = nullptr;
  }
  TFrameTrackList::Dispose();
  // The base has freed the child controls, so the pointers are cleared; the null tests in methods
  // such as RebuildSlideItems and PlaceLabelPanel then turn late calls into no-ops.
  SlideTrack = nullptr;
  LabelPanel = nullptr;
  Ruler = nullptr;
  Cursor = nullptr;
}

TSlides* TSlmTimeline::Slides() const { return Project != nullptr ? Project->GetSlides() : nullptr; }

TSlideItem* TSlmTimeline::GetSlideItem(int32_t index) const {
  return SlideTrack != nullptr ? static_cast<TSlideItem*>(SlideTrack->GetItem(index)) : nullptr;
}

void TSlmTimeline::HandleEvent(TObject* sender, int32_t code, void* param) {
  // A change of the active project is accepted from any project, since the new one is not followed
  // yet; other project events count only when they come from the one followed.
  if (sender != nullptr && (sender == Project || code == kProjectActiveChanged) &&
      dynamic_cast<TSlmProject*>(sender) != nullptr) {
    switch (code) {
      case kProjectActiveChanged:
        Project = GetActiveProject();
        // Makes the comparison with ModificationCount in the rebuild fail, so the sound tracks are
        // read anew even if both projects have the same count.
        SoundStamp = -1;
        // The clips of a closed project go with it; a new project's are read by the rebuild.
        if (Project == nullptr) LoadSoundTracks();
        RebuildSlideItems();
        return;
      case kProjectModified:
        RebuildSlideItems();
        return;
      case kProjectCurrentSlide:
        FollowCurrentSlide();
        return;
      case kProjectSlideSelection:
        if (auto* slide = static_cast<TSlide*>(param))
          if (TSlideItem* item = GetSlideItem(slide->GetIndex())) item->SetSelected(slide->IsSelected());
        return;
      case kProjectTimePosition:
        if (Slides() != nullptr) SetCursorTime(Slides()->GetTimePosition(), true);
        return;
      default:
        return;
    }
  }
  // The wheel over a bar scrolls too: up and down on the vertical one while there is more to see.
  if (sender != nullptr && (sender == VertBar || sender == HorzBar) && code == kCtlMouse && param != nullptr &&
      static_cast<TMouseData*>(param)->Kind == kMouseWheel && Content != nullptr && ClipPanel != nullptr) {
    HandleWheel(static_cast<TMouseData*>(param), sender == VertBar && Content->Height() > ClipPanel->Height());
    return;
  }
  if (Content != nullptr && sender == Content && param != nullptr &&
      (code == kTimelineContentPress || (code == kCtlMouse && static_cast<TMouseData*>(param)->Kind != kMouseWheel))) {
    if (code == kCtlMouse) ContentMouse(static_cast<TMouseData*>(param));
    else ContentPress(static_cast<TMouseData*>(param));
    return;
  }
  if (code == kCtlFocusedChildChanged && sender != nullptr &&
      (sender == Content || dynamic_cast<TFrameTrack*>(sender) != nullptr)) {
    UpdateFocusedItem();
    return;
  }
  if (Ruler != nullptr && sender == Ruler && (code == kCtlMouse || code == kCtlMouseLeave)) {
    if (code == kCtlMouse) RulerMouse(static_cast<TMouseData*>(param));
    else StopAutoScroll();
    return;
  }
  // There is deliberately no return here: the base class must see the content's moves and resizes
  // as well.
  if (Content != nullptr && sender == Content && (code == kCtlAfterMove || code == kCtlAfterResize))
    PlaceLabelPanel();
  TFrameTrackList::HandleEvent(sender, code, param);
}

// Brings focus and selection anchor in line with the current slide. FocusFeedback is raised
// meanwhile so that FocusedChildChanged does not set the current slide again, and it is lowered on
// the exception path too.
void TSlmTimeline::FollowCurrentSlide() {
  TSlides* slides = Slides();
  if (slides == nullptr || SlideTrack == nullptr) return;
  ++SlideTrack->FocusFeedback;
  try {
    AnchorIndex = slides->GetCurrentIndex();
    SlideTrack->SetFocusedChild(GetSlideItem(AnchorIndex));
    Content->SetFocusedChild(SlideTrack);
  } catch (...) {
    --SlideTrack->FocusFeedback;
    throw;
  }
  --SlideTrack->FocusFeedback;
}

void TSlmTimeline::RebuildSlideItems() {
  if (SlideTrack == nullptr) return;
  TSlides* slides = Slides();
  const int32_t count = slides != nullptr ? slides->GetCount() : 0;
  // Freeing the focused item tells nobody: its address alone says whether the focus moved.
  const TTrackItem* focused = FocusedItem.Get();
  while (SlideTrack->ItemCount() > count) SlideTrack->RemoveItem(SlideTrack->ItemCount() - 1)->Free();
  // Items are matched to slides by position and reused: when the second of five slides is deleted,
  // the last item is freed and the other four take new values. An item therefore does not stand
  // for the same slide across a rebuild.
  while (SlideTrack->ItemCount() < count) {
    auto* item = New<TSlideItem>(SlideTrack);
    SlideTrack->InsertItem(SlideTrack->ItemCount(), item);
  }
  SLM_ASSERT(SlideTrack->ItemCount() == count, "The slide items do not match the slides");
  for (int32_t j = 0; j < count; ++j) {
    TSlide* slide = slides->GetItem(j);
    TSlideItem* item = GetSlideItem(j);
    item->Start = slide->GetStartTime();
    item->TransitionEditable = !slide->HasNoTransition();
    item->SetTransitionShown(slides->GetTransitionDuration(j, true));
    item->Duration = slide->GetDuration();
    item->SetCaption(slide->GetCaption(-1));
    item->SetSelected(slide->IsSelected());
  }
  // The labels take their place from the items' bounds, so the layout must come first.
  SlideTrack->LayoutItems();
  for (int32_t j = 0; j < count; ++j) GetSlideItem(j)->SetLabelShown(ShowSlideNumbers);
  // Reading the sound tracks again is skipped while the modification count is unchanged, except
  // when there are linked sounds.
  if (Project != nullptr &&
      (Project->ModificationCount != SoundStamp || (SoundTracks && SoundTracks->Model()->HasLinked)))
    LoadSoundTracks();
  // The timeline reaches to the end of the slides or of the last sound clip, whichever is later:
  // 60000 ms of slides and a clip at 50000 lasting 20000 give 70000. It must be known before
  // Relayout.
  double total = Project != nullptr ? Project->GetTotalDuration() : 0;
  if (SoundTracks)
    for (int32_t t = 0; t < SoundTracks->TrackCount(); ++t)
      for (const TTrackFile& record : SoundTracks->GetTrack(t)->Items)
        total = std::max(total, static_cast<double>(record.Start) + record.Duration);
  TotalDuration = total;
  Relayout(0);
  UpdateFocusedItem(focused);
  // The slide panel's captions follow the slide and sound track counts.
  Change(nullptr);
}

void TSlmTimeline::SetShowSlideNumbers(bool show) {
  if (show == ShowSlideNumbers) return;
  ShowSlideNumbers = show;
  if (SlideTrack != nullptr)
    for (TTrackItem* item : SlideTrack->Items) static_cast<TSlideItem*>(item)->SetLabelShown(show);
}

void TSlmTimeline::InvalidateSlideItem(int32_t index) {
  if (TSlideItem* item = GetSlideItem(index)) item->Invalidate();
}

void TSlmTimeline::PlaceAllLabels() {
  if (SlideTrack != nullptr)
    for (TTrackItem* item : SlideTrack->Items) static_cast<TSlideItem*>(item)->PlaceLabel();
}

void TSlmTimeline::CancelLabelDrag() {
  if (DraggedLabels.empty()) return;
  // Copied because the list is cleared before the labels are used. The Dragging flags must fall
  // first, as PlaceLabel skips a label that is still being dragged.
  const std::vector<TTimeLabel*> labels = DraggedLabels;
  for (TTimeLabel* label : labels) label->Dragging = false;
  DraggedLabels.clear();
  StopAutoScroll();
  ItemNotify(labels.front()->Item, labels.front(), kItemDragCommitted);
  PlaceAllLabels();
}

void TSlmTimeline::PlaceLabelPanel() {
  if (LabelPanel == nullptr || Content == nullptr || ClipPanel == nullptr) return;
  TPoint view;
  ClipPanel->GetPosition(view);
  const int32_t offset = HorzOffset();
  // The panel is as wide as the content and shifted by the scroll offset, so labels can use
  // content positions. With the viewport at 100 and an offset of 300 its left is -200, and a label
  // at 350 appears at 150.
  LabelPanel->SetBounds(TRect{view.X - offset, 0, view.X - offset + Content->Width(), mHeight});
  // Clipped to the header and the viewport.
  LabelPanel->Frame()->SetClipRect(TRect{offset, 0, offset + ClipPanel->Width(), view.Y + ClipPanel->Height()});
  LabelPanel->Frame()->SetClipped(true);
}

void TSlmTimeline::AfterResize() {
  TFrameTrackList::AfterResize();
  PlaceLabelPanel();
  PlaceAllLabels();
  PlaceCursor();
}

void TSlmTimeline::Relayout(int32_t fromIndex) {
  TFrameTrackList::Relayout(fromIndex);
  PlaceLabelPanel();
  PlaceAllLabels();
  PlaceCursor();
}

void TSlmTimeline::SetScale(double pixelsPerMs) {
  // The base stores the limited value, and the ruler is then given that stored Scale so that ticks
  // and items agree.
  TFrameTrackList::SetScale(std::clamp(pixelsPerMs, kTimelineMinScale, kTimelineMaxScale));
  if (Ruler != nullptr) Ruler->SetScale(Scale);
}

void TSlmTimeline::ItemNotify(TTrackItem* item, TObject* source, int32_t code) {
  Notify(kTimelineItemEdited, item);
  UpdateGuide(item, source, code);
}

void TSlmTimeline::TakeSelection(std::vector<bool>& bits) const {
  bits.clear();
  if (TSlides* slides = Slides()) slides->GetSelection(&bits);
}

void TSlmTimeline::ApplySelection(const std::vector<bool>& bits) {
  TSlides* slides = Slides();
  if (slides == nullptr) return;
  // Stops at the shorter of the two, so bits taken before slides were added or removed do not run
  // past either end.
  for (int32_t i = 0; i < slides->GetCount() && i < static_cast<int32_t>(bits.size()); ++i)
    slides->GetItem(i)->SetSelected(bits[static_cast<size_t>(i)]);
}

void TSlmTimeline::SelectRange(int32_t from, int32_t to) {
  TSlides* slides = Slides();
  if (slides == nullptr) return;
  // The ends may come in either order, as a range can be drawn to the left of its anchor. Slides
  // outside it are deselected.
  const int32_t low = std::min(from, to), high = std::max(from, to);
  for (int32_t i = 0; i < slides->GetCount(); ++i) slides->GetItem(i)->SetSelected(i >= low && i <= high);
}

void TSlmTimeline::CommitUndo() { slideitems::CommitUndoState(Project); }

void TSlmTimeline::StopAutoScroll() { ScrollMode = kScrollNone; }

void TSlmTimeline::RefreshLinkedSound(bool dragging) {
  if (OnRefreshLinkedSound) OnRefreshLinkedSound(dragging);
}

}  // namespace slm
