/*
 * Paints up to four border strips inside its own bounds and can follow the size of its parent. It
 * takes that size when constructed and, while fitting is on, after each resize the parent reports.
 * The parent pointer is dropped when the parent is destroyed, so the methods test it first. The
 * setters act only on a real change.
 */
#include "editor/controls/edits/kvFrameBorder.h"

#include <algorithm>

namespace slm {

TFrameBorder::TFrameBorder(TDrawFrame* frame) : TFrameControl(frame) {
  mParent = Parent();
  if (!mParent) return;
  mParent->Events()->AddHandler(kCtlAfterResize, this);
  mParent->Events()->AddHandler(kCtlDestroying, this);
  TakeParentSize();
}

void TFrameBorder::Dispose() {
  // A parent that is already released is not touched, only forgotten.
  if (mParent && !mParent->Released()) mParent->Events()->DetachHandler(this);
  mParent = nullptr;
  TFrameControl::Dispose();
}

void TFrameBorder::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameControl::HandleEvent(sender, code, param);
  if (!mParent || sender != mParent) return;
  if (code == kCtlDestroying)
    mParent = nullptr;  // its events go with it
  else if (code == kCtlAfterResize && mFitParent)
    TakeParentSize();
}

void TFrameBorder::TakeParentSize() {
  if (mParent) SetSize(mParent->Width(), mParent->Height());
}

void TFrameBorder::SetFitParent(bool fit) {
  if (fit == mFitParent) return;
  mFitParent = fit;
  if (fit) TakeParentSize();
}

void TFrameBorder::SetSides(uint8_t sides) {
  if (sides == mSides) return;
  mSides = sides;
  Invalidate();
}

void TFrameBorder::SetStyle(uint8_t style) {
  if (style == mStyle) return;
  mStyle = style;
  Invalidate();
}

void TFrameBorder::SetWidth(int32_t width) {
  // Clamping comes before the comparison, so a negative width on a border of 0 does not repaint.
  width = std::max(width, 0);
  if (width == mBorderWidth) return;
  mBorderWidth = width;
  Invalidate();
}

// No point is ever claimed, so the border does not take the mouse from what it surrounds.
int32_t TFrameBorder::PtInControl(int32_t, int32_t) { return 0; }

void TFrameBorder::Paint(TDrawSurface* surface) {
  if (mStyle == kBorderNone || mBorderWidth <= 0) return;
  TControlStyles* styles = GetStyles();
  TArgbColor near = 0, far = 0;
  // near colours left and top, far colours right and bottom; swapping light and shadow turns
  // raised into sunken.
  switch (mStyle) {
    case kBorderSunken:
      near = styles->ShadowColor;
      far = styles->LightColor;
      break;
    case kBorderRaised:
      near = styles->LightColor;
      far = styles->ShadowColor;
      break;
    default:
      near = far = styles->WindowFrameColor;
      break;
  }
  const int32_t w = mBorderWidth;
  // Right and bottom come last: they cover the corners they share with left and top.
  if (mSides & kBorderLeft) surface->FillRect(TRect{0, 0, w, mHeight}, near);
  if (mSides & kBorderTop) surface->FillRect(TRect{0, 0, mWidth, w}, near);
  if (mSides & kBorderRight) surface->FillRect(TRect{mWidth - w, 0, mWidth, mHeight}, far);
  if (mSides & kBorderBottom) surface->FillRect(TRect{0, mHeight - w, mWidth, mHeight}, far);
}

}  // namespace slm
