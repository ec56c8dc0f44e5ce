// TFrameSegmentEditor: the strip of the video panels on which the user sets the start and the end
// of the used part of a clip and moves a position marker. Times are whole milliseconds of video
// time. From the top: the marker row, the bar with its selected part, then the start and end
// handles below the bar. The strip is rendered into a cache bitmap only when something changed.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "imaging/pixels/kvColorTypes.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TImage;
class TSysBitmap;

// Parts of the strip.
constexpr int32_t kSegNone = -1;
constexpr int32_t kSegMarker = 0;
constexpr int32_t kSegStart = 1;
constexpr int32_t kSegEnd = 2;
constexpr int32_t kSegBar = 3;
constexpr int32_t kSegSelected = 4;

class TFrameSegmentEditor : public TFrameControl {
 public:
  // Decodes the strip's five pictures; duration 10000, start 1000, end 5000, position 0.
  explicit TFrameSegmentEditor(TDrawFrame* frame);
  void Dispose() override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void AfterResize() override;

  // duration := duration, start := max(0, start), end := max(end, start).
  void SetRange(int32_t start, int32_t end, int32_t duration);
  // t within 0 .. duration; then start := min(t, end).
  void SetStart(int32_t t);
  // t within 0 .. duration; then end := max(t, start).
  void SetEnd(int32_t t);
  // Within 0 .. duration.
  void SetPosition(int32_t t);
  void SetBackground(TArgbColor colour);

  int32_t TimeToX(double t);
  int32_t XToTime(int32_t x);
  // The part's rectangle in the control.
  void PartRect(int32_t part, TRect& rect);
  // A running drag ends: the drag-end callback.
  void EndDrag();

  int32_t Duration() const { return mDuration; }
  int32_t Start() const { return mStart; }
  int32_t End() const { return mEnd; }
  int32_t Position() const { return mPosition; }
  int32_t DraggedPart() const { return mDragged; }
  // The cache holds the strip as last rendered ("R8G8B8", the control's size); nil before a paint.
  TSysBitmap* CacheBitmap() const { return mCacheBitmap; }
  // Renders the cache now when it is stale.
  void RenderIfNeeded();

  // During drags, after each change.
  std::function<void(TFrameSegmentEditor*)> OnChange;
  // When a drag ends.
  std::function<void(TFrameSegmentEditor*)> OnDragEnd;

 protected:
  ~TFrameSegmentEditor() override = default;

 private:
  void Changed();
  void Render();
  int32_t PictureWidth(int32_t index) const;
  int32_t PictureHeight(int32_t index) const;

  TImage* mPictures[5] = {};
  TSysBitmap* mBitmaps[5] = {};  // level 0 of each picture, held by its image
  int32_t mDuration = 10000;
  int32_t mStart = 1000;
  int32_t mEnd = 5000;
  int32_t mPosition = 0;
  TArgbColor mBackground = 0xFFF0F0F0u;
  TImage* mCache = nullptr;
  TSysBitmap* mCacheBitmap = nullptr;  // held by mCache
  bool mRenderPending = true;
  int32_t mDragged = kSegNone;
  int32_t mGrab = 0;
  int32_t mLength = 0;
};

}  // namespace slm
