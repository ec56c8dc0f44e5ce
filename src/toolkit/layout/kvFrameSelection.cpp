/*
 * Provides overlay controls that mark a selection. Events from another control make the overlay
 * copy that control's size or position, and the setters store flags that TDrawSelection::Paint
 * reads later. The OnShow and OnShowBorder handlers are asked during painting, so their answers
 * may change from one paint to the next. Both creators share one signature, so either fits
 * SelectionCreator.
 */
#include "toolkit/layout/kvFrameSelection.h"

namespace slm {

// Initialised with a constant address, so it is usable before any start-up code runs that might
// replace it.
TSelectionCreator SelectionCreator = &CreateDrawSelection;

bool& SelectionsIgnoreMouse() {
  static bool ignore = true;
  return ignore;
}

// --- TVirtualSelection ---------------------------------------------------------------------------

TVirtualSelection::TVirtualSelection(TDrawFrame* frame) : TFrameControl(frame) {
  frame->SetClipRect(TRect{0, 0, 10, 10});
}

void TVirtualSelection::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The overlay's own events are left out, and the base class still receives every event. The
  // position is copied unconverted, so the overlay lines up only if it shares the target's
  // coordinate origin.
  if (auto* target = dynamic_cast<TFrameControl*>(sender); target != nullptr && target != this) {
    if (code == kCtlAfterResize) {
      SetSize(target->Width(), target->Height());
    } else if (code == kCtlAfterMove) {
      TPoint position;
      target->GetPosition(position);
      SetPositionPt(position);
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

int32_t TVirtualSelection::HitTestMouse(TMouseData* mouse) {
  return SelectionsIgnoreMouse() ? 0 : TFrameControl::HitTestMouse(mouse);
}

bool TVirtualSelection::ShowBorder() { return OnShowBorder ? OnShowBorder(this) : false; }

void TVirtualSelection::SetActive(bool active) { mActive = active; }

void TVirtualSelection::SetHighlighted(bool highlighted) {
  if (highlighted != mHighlighted) {
    mHighlighted = highlighted;
    Change(nullptr);
  }
  Invalidate();
}

void TVirtualSelection::SetPainted(bool painted) {
  mPainted = painted;
  Invalidate();
}

bool TVirtualSelection::IsShownFor(void* data) { return OnShow ? OnShow(this, data) : true; }

// --- TDrawSelection ------------------------------------------------------------------------------

void TDrawSelection::Paint(TDrawSurface* surface) {
  if (!mPainted || !IsShownFor(surface)) return;
  TControlStyles* styles = GlobalDefaultStyles();
  const TArgbColor c = mActive ? styles->HighlightColor : styles->ShadowColor;
  const int32_t w = mWidth, h = mHeight;
  // Only the alpha is replaced: 0xFF3366CC becomes 0x403366CC, while the border uses the colour
  // unchanged.
  if (mHighlighted) surface->FillRect(TRect{0, 0, w, h}, (c & 0x00FFFFFFu) | 0x40000000u);
  if (ShowBorder()) {
    surface->FillRect(TRect{0, h - 1, w, h}, c);
    surface->FillRect(TRect{0, 0, w, 1}, c);
    // The side strips skip the first and last rows, which the strips above already cover: at h = 4
    // they fill rows 1 and 2.
    surface->FillRect(TRect{0, 1, 1, h - 1}, c);
    surface->FillRect(TRect{w - 1, 1, w, h - 1}, c);
  }
}

void TDrawSelection::SetActive(bool active) {
  // The base method only stores the flag, and the colour depends on it, hence the repaint.
  TVirtualSelection::SetActive(active);
  Invalidate();
}

// --- creators ------------------------------------------------------------------------------------

namespace {

template <class T>
TVirtualSelection* PlaceSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size) {
  T* selection = New<T>(frame);
  selection->SetPositionPt(origin);
  selection->SetSizePt(size);
  return selection;
}

}  // namespace

TVirtualSelection* CreateDrawSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size, TControlStyles*) {
  return PlaceSelection<TDrawSelection>(frame, origin, size);
}

TVirtualSelection* CreateMouseDrawSelection(TDrawFrame* frame, const TPoint& origin, const TPoint& size,
                                            TControlStyles*) {
  return PlaceSelection<TMouseDrawSelection>(frame, origin, size);
}

}  // namespace slm
