/*
 * Keeps a bevel and its wrapped child fitted to one another in both directions. Child events reach
 * HandleEvent, which resizes or moves the bevel to suit, while a resize of the bevel reaches
 * AfterResize, which fits the child into the content rectangle. Two flags and a counter shared by
 * these methods mark changes the bevel makes itself, so that one direction doesn't set off the
 * other.
 */
#include "toolkit/controls/kvStdBevel.h"

namespace slm {

TAllocFrameBevelHook AllocFrameBevel = &CreateDefFrameBevel;

TFrameBevel* CreateDefFrameBevel(TDrawFrame* frame, TControlStyles*) { return New<TDefFrameBevel>(frame); }

TFrameBevel* CreateBevel(TDrawFrame* frame, uint8_t sides) {
  TFrameBevel* bevel = AllocFrameBevel(frame, GetFrameStyles(frame));
  bevel->SetSides(sides);
  return bevel;
}

TFrameBevel::TFrameBevel(TDrawFrame* frame) : TFrameControl(frame) {}

int32_t TFrameBevel::PtInControl(int32_t x, int32_t y) {
  return MouseTransparent ? 0 : TFrameControl::PtInControl(x, y);
}

// Only the first child is wrapped.
void TFrameBevel::ChildAdded(TFrameControl* child) {
  TFrameControl::ChildAdded(child);
  if (Child || !child) return;
  Child = child;
  child->Events()->AddHandlers({kCtlDestroying, kCtlAfterResize, kCtlAfterMove}, this);
}

void TFrameBevel::ChildRemoved(TFrameControl* child) {
  if (child && child == Child) ForgetChild();
  TFrameControl::ChildRemoved(child);
}

void TFrameBevel::ForgetChild() {
  if (!Child) return;
  if (!Child->Released()) Child->Events()->DetachHandler(this);
  Child = nullptr;
}

void TFrameBevel::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!Child || sender != Child) return;
  switch (code) {
    case kCtlDestroying:
      Child = nullptr;  // its events go with it
      break;
    case kCtlAfterResize: {
      if (SuppressChildResize || !AutoSize) break;
      TPoint offset, size;
      GetOuterSize(TPoint{Child->Width(), Child->Height()}, offset, size);
      // Tells AfterResize that this size came from the child, so the child isn't sized back.
      ChildResizing = true;
      SetSize(size.X, size.Y);
      ChildResizing = false;  // also when the size stayed
      break;
    }
    case kCtlAfterMove: {
      if (!FollowChild || mAdjusting) break;
      // The child's new place is meant in the bevel's parent: the whole bevel goes there.
      TPoint at;
      Child->GetPosition(at);
      TRect content;
      GetClientContentRect(content);
      // With content at (2, 2), a child moved to (30, 40) puts the bevel at (28, 38) and goes back
      // to (2, 2). The counter keeps that second move from being followed in turn.
      ++mAdjusting;
      SetPosition(at.X - content.Left, at.Y - content.Top);
      Child->SetPosition(content.Left, content.Top);
      --mAdjusting;
      break;
    }
    default:
      break;
  }
}

void TFrameBevel::AfterResize() {
  if (AutoSize) {
    if (ChildResizing) {
      ChildResizing = false;
    } else if (Child) {
      TRect content;
      GetClientContentRect(content);
      // SetBounds can raise both resize and move events from the child; the flag covers the first,
      // the counter the second.
      SuppressChildResize = true;
      ++mAdjusting;
      Child->SetBounds(content);
      --mAdjusting;
      SuppressChildResize = false;
    }
  }
  TFrameControl::AfterResize();
}

}  // namespace slm
