// The frame extractor of the video panels: one worker per panel decodes the frame at the requested
// time into a 24-bit bitmap and posts it to the panel's handler on the main thread. Requests
// coalesce: while the worker decodes, a new request only replaces the pending index, so the worker
// always goes on with the newest one. Also FitAspectRect, which places a frame in a preview.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/app/kvAppPostman.h"
#include "foundation/app/kvMonitors.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TFrameImage;
class TFrameSource;
class TSysBitmap;

// Carries one decoded frame ("R8G8B8") to the main thread. The receiver takes the bitmap over with
// TakeBitmap; a wrapper released before that frees it.
class TYUVWrapper : public TRefObject {
 public:
  TYUVWrapper(TSysBitmap* bitmap, int32_t frame) : mBitmap(bitmap), mFrame(frame) {}
  void Dispose() override;
  // The bitmap, now the caller's; nil the second time.
  TSysBitmap* TakeBitmap();
  TSysBitmap* Bitmap() const { return mBitmap; }
  int32_t Frame() const { return mFrame; }

 protected:
  ~TYUVWrapper() override = default;

 private:
  TSysBitmap* mBitmap;
  int32_t mFrame;
};

// The message code of a delivered frame.
constexpr int32_t kExtractorFrame = 1;

class TSimpleExtractor : public TActiveMonitor {
 public:
  // Takes the source over (released with the extractor); the handler gets kExtractorFrame with a
  // TYUVWrapper on the main thread. The worker starts at once and waits for a request.
  TSimpleExtractor(TFrameSource* source, TPostBoxHandler handler);
  // Closes the post box (nothing reaches the main thread any more), then ends the worker.
  void Terminate() override;
  void Dispose() override;

  // The frame of the time: round(ms x rate / 1000), within 0 .. frame count - 1.
  void RequestFrame(double timeMs);
  // The index asked for last; -1 before any request.
  int32_t RequestedFrame();
  // A bitmap the receiver is done with: kept for the next decode when it has the frame size.
  void RecycleBitmap(TSysBitmap* bitmap);
  // Frames decoded so far.
  int32_t Decodes();

 protected:
  ~TSimpleExtractor() override = default;

 private:
  void Work();

  TFrameSource* mSource;
  TAppPostBox* mBox = nullptr;
  int32_t mRequest = -1;           // under the monitor
  int32_t mDecodes = 0;            // under the monitor
  TSysBitmap* mSpare = nullptr;    // under the monitor
  int32_t mWidth = 0;
  int32_t mHeight = 0;
};

// The video file (path macros and the shared file accessor's folders resolved) as a frame source;
// nil when it cannot be found, opened or decoded.
TFrameSource* OpenVideoFrameSource(const std::u16string& fileName);

// Shows a delivered frame in a preview picture: fitted with its aspect kept (bilinear) on black into
// a 24-bit picture of the preview's size, which the preview keeps and reuses.
void ShowExtractedFrame(TFrameImage* preview, TSysBitmap* frame);

// The rectangle of a picture of sourceSize fitted into targetSize with its aspect kept and centred:
// a wider source spans the target's width, another its height. Empty for empty sizes.
void FitAspectRect(const TPoint& sourceSize, const TPoint& targetSize, TRect& rect);

}  // namespace slm
