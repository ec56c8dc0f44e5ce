/*
 * Draws the segment strip of a video from five pictures and lets the mouse drag its marker, its
 * two handles or the whole selection. The setters limit the times and mark the cached bitmap as
 * outdated; Paint redraws it if needed and copies it to the surface. PartRect gives the places for
 * both drawing and hit testing, so what is seen is what can be grabbed. A press picks the part,
 * moves change it and report OnChange, and EndDrag reports OnDragEnd.
 */
#include "editor/objecteditor/video/kvFrameSegmentEditor.h"

#include <algorithm>
#include <cmath>

#include "imaging/geometry/SysBitmapResize.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm {

namespace {

// The pictures' program resources, in part order; 3 and 4 are opaque.
const char16_t* const kSegmentPictures[5] = {u"RES:VSEG_MARKER.png", u"RES:VSEG_START.png", u"RES:VSEG_END.png",
                                             u"RES:VSEG_BAR.png", u"RES:VSEG_SELECTED.png"};

int32_t SegmentRound(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace

TFrameSegmentEditor::TFrameSegmentEditor(TDrawFrame* frame) : TFrameControl(frame) {
  for (int32_t i = 0; i < 5; ++i) {
    mPictures[i] = LoadImageFile(kSegmentPictures[i]);
    // The first three pictures are blended by Render and the other two are stretched. A picture
    // that does not load leaves its bitmap null; it then counts as size 0 and is not drawn.
    if (mPictures[i] != nullptr) mBitmaps[i] = GetImageSysBitmap(mPictures[i], i < 3, false);
  }
}

void TFrameSegmentEditor::Dispose() {
  for (TImage*& picture : mPictures) ReleaseImageRef(picture);
  ReleaseImageRef(mCache);
  // The bitmap belongs to mCache, so its pointer is cleared with it and not released separately.
  mCacheBitmap = nullptr;
  TFrameControl::Dispose();
}

int32_t TFrameSegmentEditor::PictureWidth(int32_t index) const { return mBitmaps[index] ? mBitmaps[index]->Width() : 0; }
int32_t TFrameSegmentEditor::PictureHeight(int32_t index) const {
  return mBitmaps[index] ? mBitmaps[index]->Height() : 0;
}

// Only marks the cache and asks for a repaint, so several setters in a row cost one redraw. No
// setter calls OnChange; the owner can set values from its own handlers without being called back.
void TFrameSegmentEditor::Changed() {
  mRenderPending = true;
  Invalidate();
}

// An end before the start is raised to it: 500 and 200 give 500 and 500. The upper limit is left
// to the caller, and the position stays as it was.
void TFrameSegmentEditor::SetRange(int32_t start, int32_t end, int32_t duration) {
  mDuration = std::max(0, duration);
  mStart = std::max(0, start);
  mEnd = std::max(end, mStart);
  Changed();
}

void TFrameSegmentEditor::SetStart(int32_t t) {
  t = std::clamp(t, 0, mDuration);
  // The start stops at the end and does not push it: 700 with the end at 500 gives 500. SetEnd
  // mirrors this.
  mStart = std::min(t, mEnd);
  Changed();
}

void TFrameSegmentEditor::SetEnd(int32_t t) {
  t = std::clamp(t, 0, mDuration);
  mEnd = std::max(t, mStart);
  Changed();
}

void TFrameSegmentEditor::SetPosition(int32_t t) {
  mPosition = std::clamp(t, 0, mDuration);
  Changed();
}

void TFrameSegmentEditor::SetBackground(TArgbColor colour) {
  mBackground = colour;
  Changed();
}

// The time axis leaves room for a handle at each side. With width 320, handles of 10 and duration
// 10000, time 5000 lies at 10 + 0.5 * 300 = 160. A duration of 0 puts every time at the left end
// of the axis.
int32_t TFrameSegmentEditor::TimeToX(double t) {
  const int32_t w1 = PictureWidth(kSegStart);
  const int32_t w2 = PictureWidth(kSegEnd);
  const double fraction = mDuration > 0 ? t / mDuration : 0.0;
  return std::max(0, w1 + SegmentRound(fraction * (Width() - w1 - w2)));
}

// The inverse of TimeToX: in that example x 160 gives 5000, and one pixel is about 33 ms. Points
// left of the axis give 0, but points to its right give more than the duration, so the callers
// limit the result.
int32_t TFrameSegmentEditor::XToTime(int32_t x) {
  const int32_t w1 = PictureWidth(kSegStart);
  const int32_t span = Width() - w1 - PictureWidth(kSegEnd);
  if (span <= 0) return 0;
  return std::max(0, SegmentRound(static_cast<double>(x - w1) / span * mDuration));
}

// From top to bottom lie the marker, the bar and the handles. The start handle ends at its time
// and the end handle begins at its own, so both stand outside the selection.
void TFrameSegmentEditor::PartRect(int32_t part, TRect& rect) {
  const int32_t markerW = PictureWidth(kSegMarker), markerH = PictureHeight(kSegMarker);
  const int32_t barH = PictureHeight(kSegBar);
  const int32_t handleTop = markerH + barH;
  switch (part) {
    case kSegMarker: {
      const int32_t x = TimeToX(mPosition) - markerW / 2;
      rect = TRect{x, 0, x + markerW, markerH};
      break;
    }
    case kSegStart: {
      const int32_t right = TimeToX(mStart);
      rect = TRect{right - PictureWidth(kSegStart), handleTop, right, handleTop + PictureHeight(kSegStart)};
      break;
    }
    case kSegEnd: {
      const int32_t left = TimeToX(mEnd);
      rect = TRect{left, handleTop, left + PictureWidth(kSegEnd), handleTop + PictureHeight(kSegEnd)};
      break;
    }
    case kSegBar:
      rect = TRect{PictureWidth(kSegStart), markerH, Width() - PictureWidth(kSegEnd), markerH + barH};
      break;
    case kSegSelected:
      rect = TRect{TimeToX(mStart), markerH, TimeToX(mEnd), markerH + barH};
      break;
    default:
      rect = TRect{0, 0, 0, 0};
  }
}

void TFrameSegmentEditor::AfterResize() {
  TFrameControl::AfterResize();
  Changed();
}

void TFrameSegmentEditor::RenderIfNeeded() {
  if (Width() <= 0 || Height() <= 0) return;
  // A new size needs a new bitmap. If it cannot be created, mCache stays null and Paint draws
  // nothing.
  if (mCacheBitmap == nullptr || mCacheBitmap->Width() != Width() || mCacheBitmap->Height() != Height()) {
    ReleaseImageRef(mCache);
    mCacheBitmap = nullptr;
    auto bitmap = TRef<TSysBitmap>::Adopt(CreateSysBitmap(Width(), Height(), FormatR8G8B8));
    if (!bitmap) return;
    // The plain pointer is taken before Detach, which empties the reference while ownership passes
    // to the image.
    mCacheBitmap = bitmap.Get();
    mCache = SysImageFromBitmap(bitmap.Detach(), true, u"");
    mRenderPending = true;
  }
  if (mRenderPending) Render();
}

// Needs an existing cache bitmap, which RenderIfNeeded provides. The opaque bars are drawn before
// the marker and handles, which would otherwise be covered where they overlap.
void TFrameSegmentEditor::Render() {
  mRenderPending = false;
  TSysBitmap* cache = mCacheBitmap;
  const TRgbColor fill{BlueOf(mBackground), GreenOf(mBackground), RedOf(mBackground)};
  for (int32_t y = 0; y < cache->Height(); ++y) std::fill_n(cache->ScanLine24(y), cache->Width(), fill);
  TRect rect;
  for (int32_t part : {kSegBar, kSegSelected}) {
    if (mBitmaps[part] == nullptr) continue;
    PartRect(part, rect);
    StretchBitmap24Bilinear(cache, mBitmaps[part], rect, TRect{0, 0, mBitmaps[part]->Width(), mBitmaps[part]->Height()});
  }
  for (int32_t part : {kSegMarker, kSegStart, kSegEnd}) {
    if (mBitmaps[part] == nullptr) continue;
    PartRect(part, rect);
    BlendBitmap32Onto24(cache, mBitmaps[part], rect, TPoint{0, 0});
  }
}

void TFrameSegmentEditor::Paint(TDrawSurface* surface) {
  RenderIfNeeded();
  if (mCache != nullptr) surface->DrawBitmap(mCache, TRect{0, 0, Width(), Height()}, 0, 0);
}

void TFrameSegmentEditor::EndDrag() {
  if (mDragged == kSegNone) return;
  // Cleared before the callback, so a nested call finds no drag and cannot report the end twice. A
  // press and release without a move also reports an end.
  mDragged = kSegNone;
  if (OnDragEnd) OnDragEnd(this);
}

void TFrameSegmentEditor::MouseEvent(TMouseData* mouse) {
  const int32_t x = mouse->LocalPt.X;
  if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft) {
    // Ends a drag that is still open, for example when its release never came, before a new one
    // starts.
    EndDrag();
    TRect rect;
    // The first hit wins, so the marker and handles come before the selection. The bare bar is not
    // in the list, and a press there starts no drag.
    for (int32_t part : {kSegMarker, kSegStart, kSegEnd, kSegSelected}) {
      PartRect(part, rect);
      if (!PointInRect(rect, x, mouse->LocalPt.Y)) continue;
      mDragged = part;
      if (part == kSegSelected) mLength = mEnd - mStart;
      mGrab = x - rect.Left;
      break;
    }
  } else if (mouse->Kind == kMouseUp) {
    EndDrag();
  } else if (mouse->Kind == kMouseMove && mDragged != kSegNone) {
    switch (mDragged) {
      case kSegMarker:
        SetPosition(XToTime(x - mGrab / 2));
        break;
      case kSegStart:
        SetStart(XToTime(x + mGrab));
        // The marker follows the dragged edge, so an owner that reads the position previews the
        // frame at the cut.
        SetPosition(mStart);
        break;
      case kSegEnd:
        // The handle's left edge marks the end, so taking off the grab offset keeps the handle
        // from jumping under the cursor.
        SetEnd(XToTime(x - mGrab));
        SetPosition(mEnd);
        break;
      case kSegSelected: {
        const int32_t start = std::clamp(XToTime(x - mGrab), 0, mDuration);
        // The end is limited first and the start follows from it, so the length stays: length 4000
        // moved to 8000 in 10000 gives end 10000 and start 6000. The fields are set directly
        // because SetStart would limit against the old end.
        mEnd = std::min(start + mLength, mDuration);
        mStart = mEnd - mLength;
        SetPosition(mStart);
        break;
      }
      default:
        break;
    }
    RenderIfNeeded();
    Invalidate();
    if (OnChange) OnChange(this);
  }
  TFrameControl::MouseEvent(mouse);
}

}  // namespace slm
