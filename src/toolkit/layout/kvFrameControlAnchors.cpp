/*
 * Keeps one control at stored distances from another by listening to both. A move or resize of the
 * anchored control records new distances through StoreMargins; one of the reference control
 * reapplies the old ones through ApplyMargins, on the sides set in mSides. The arithmetic runs in
 * root coordinates, and SetRootRect converts the result back to the parent of the anchored
 * control. Either pointer may be null, and it becomes null when its control is destroyed, after
 * which nothing is moved.
 */
#include "toolkit/layout/kvFrameControlAnchors.h"

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

TFrameAnchor::TFrameAnchor(TFrameControl* reference, TFrameControl* anchored, uint8_t sides)
    : mReference(reference), mAnchored(anchored), mSides(sides) {}

void TFrameAnchor::StoreMargins() {
  if (mReference == nullptr || mAnchored == nullptr) return;
  TRect reference, anchored;
  GetRootRect(mReference, reference);
  GetRootRect(mAnchored, anchored);
  // Distances count inwards from the reference edges: a reference at 0..100 and an anchored
  // control at 10..30 give left 10 and right 70.
  mDistances = TRect{anchored.Left - reference.Left, anchored.Top - reference.Top, reference.Right - anchored.Right,
                     reference.Bottom - anchored.Bottom};
}

void TFrameAnchor::ApplyMargins(const TRect& distances) {
  mDistances = distances;
  if (mSides == 0 || mReference == nullptr || mAnchored == nullptr) return;
  TRect reference, rect;
  GetRootRect(mReference, reference);
  GetRootRect(mAnchored, rect);
  if (mSides & kAnchorLeft) {
    const int32_t width = rect.Right - rect.Left;
    rect.Left = reference.Left + distances.Left;
    if (!(mSides & kAnchorRight)) rect.Right = rect.Left + width;
  }
  if (mSides & kAnchorTop) {
    const int32_t height = rect.Bottom - rect.Top;
    rect.Top = reference.Top + distances.Top;
    if (!(mSides & kAnchorBottom)) rect.Bottom = rect.Top + height;
  }
  if (mSides & kAnchorRight) {
    const int32_t right = reference.Right - distances.Right;
    // Needs the old right edge, so it comes before the assignment below. With the reference at
    // 0..200 and a right distance of 70, a control at 10..30 goes to 110..130 and keeps its width;
    // anchored left at 10 as well, it stretches to 10..130.
    if (!(mSides & kAnchorLeft)) rect.Left += right - rect.Right;
    rect.Right = right;
  }
  if (mSides & kAnchorBottom) {
    const int32_t bottom = reference.Bottom - distances.Bottom;
    if (!(mSides & kAnchorTop)) rect.Top += bottom - rect.Bottom;
    rect.Bottom = bottom;
  }
  // Our own move of the anchored control must not be taken for the user's.
  TFrameControl* anchored = mAnchored;
  // While the field is null, HandleEvent ignores the move and resize events of the control, so
  // StoreMargins cannot replace the requested distances, for example those of sides that are not
  // anchored. TRestore puts the pointer back even when SetBounds throws.
  mAnchored = nullptr;
  struct TRestore {
    TFrameControl*& Field;
    TFrameControl* Value;
    ~TRestore() { Field = Value; }
  } restore{mAnchored, anchored};
  TRect parentRect;
  SetRootRect(anchored, rect, parentRect);
}

TFrameAnchor* TFrameAnchor::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  ApplyMargins(TRect{left, top, right, bottom});
  return this;
}

void TFrameAnchor::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying) {
    if (sender == mReference) mReference = nullptr;
    if (sender == mAnchored) mAnchored = nullptr;
    return;
  }
  if (code != kCtlAfterResize && code != kCtlAfterMove) {
    TEventHandler::HandleEvent(sender, code, param);
    return;
  }
  if (sender != nullptr && sender == mAnchored)
    StoreMargins();
  else if (sender != nullptr && sender == mReference)
    ApplyMargins(mDistances);
}

TFrameAnchor* AnchorControl(TFrameControl* reference, TFrameControl* anchored, uint8_t sides) {
  auto anchor = MakeRef<TFrameAnchor>(reference, anchored, sides);
  for (TFrameControl* control : {reference, anchored})
    if (control != nullptr) control->Events()->AddHandlers({kCtlAfterMove, kCtlAfterResize, kCtlDestroying}, anchor.Get());
  anchor->StoreMargins();
  return anchor.Detach();
}

void GetRootOffset(TFrameControl* control, TPoint& point) {
  point = TPoint{0, 0};
  // A null control yields (0, 0), which SetRootRect relies on for a control without a parent.
  for (; control != nullptr; control = control->Parent()) {
    TPoint position;
    control->GetPosition(position);
    point.X += position.X;
    point.Y += position.Y;
  }
}

void GetRootRect(TFrameControl* control, TRect& rect) {
  TPoint offset;
  GetRootOffset(control, offset);
  rect = TRect{offset.X, offset.Y, offset.X + control->Width(), offset.Y + control->Height()};
}

void SetRootRect(TFrameControl* control, const TRect& rootRect, TRect& parentRect) {
  TPoint offset;
  // Only the offset of the parent is taken off: a root left of 25 under a parent at 20 becomes 5.
  GetRootOffset(control->Parent(), offset);
  parentRect = TRect{rootRect.Left - offset.X, rootRect.Top - offset.Y, rootRect.Right - offset.X,
                     rootRect.Bottom - offset.Y};
  control->SetBounds(parentRect);
}

}  // namespace slm
