// The show renderer of video output: the show engine without clock or sound, driven by explicit
// times. The engine's source, slide producer and loader thread keep the slides around the time
// ready (the next one made while the current one renders); one thread draws them with the overlay
// through a draw proxy off screen and reads each frame back, synchronously into a 24-bit bitmap
// (RenderFrame) or through two fenced pixel-pack buffers straight into the caller's memory
// (QueueFrame, then CollectFrame while the next frame renders).
//
// Every call after construction runs on one thread, whose own GL context holds the device.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDrawContainer;
class TDrawProxy;
class TFileAccessor;
class TIniFile;
class TRootItem;
class TShowOverlay;
class TSlmSlideHost;
class TSlmSource;
class TSurfaceReadBack;
class TSysBitmap;
class TTiming;
class TVideoSlideLoader;
class TVideoSlideEvents;

// The drawing target of the asked size: a window, or nil for the off-screen device.
using TVideoDeviceCallback = HWND (*)(void* data, const TPoint& size);

// What QueueFrame did with a frame.
enum class TQueuedFrame {
  Unchanged,  // nothing changed since the previous frame: its picture stands
  InBitmap,   // the bitmap holds the frame (no render targets: read synchronously)
  Queued,     // the frame's read-back runs; CollectFrame gives it
  Failed,     // drawing failed twice; the next frame is drawn in full
};

class TSlmVideoTransform : public TRefObject {
 public:
  // The callback is required (assertion).
  TSlmVideoTransform(bool interlaced, bool colourCorrection, bool fieldOrder, bool smoothing,
                     TVideoDeviceCallback callback, void* callbackData);
  // Close, then the draw proxy.
  void Dispose() override;

  // Builds the show of the document (which stays the caller's; its "opt_repeat" becomes "stop" so
  // that the show renders once) for the nominal size N laid out into the render size R, starts the
  // slide loader and attaches the device.
  void Open(TFileAccessor* accessor, TIniFile* document, const TPoint& nominal, const TPoint& render, bool fill,
            double start);
  // Stops the loader; frees overlay, slides, source and timing.
  void Close();
  // (Re)attaches the draw proxy to a target of the render size.
  void ResetDevice();

  // One frame at t (and its second field at t2 when interlaced) into the bitmap, which must be
  // "R8G8B8" of the render size (assertions). True when the bitmap holds the frame; an unchanged
  // frame leaves it untouched.
  bool RenderFrame(TSysBitmap* bitmap, double t2, double t);
  // The same, but a drawn frame stays in the device and its read-back starts. At most one frame may
  // wait when the next is queued: collect the older one first or right after.
  TQueuedFrame QueueFrame(TSysBitmap* bitmap, double t2, double t);
  int32_t PendingFrames() const;
  // The oldest queued frame, rows of R.width x 3 bytes pitch apart, top row first. False when none
  // waits or the read failed.
  bool CollectFrame(uint8_t* dest, int32_t pitch);

  // The slides of t made and chosen with the overlay; false when nothing is visible.
  bool PrepareAt(double t);
  // The chosen slides drawn; false when the device failed or nothing was drawn.
  bool DrawAt(double t);
  // The producer's slide host; nil before Open.
  TSlmSlideHost* GetSlideHost() const;

  TDrawProxy* Proxy() const { return mProxy; }
  TRootItem* Root() const;
  const TRect& ShowRect() const { return mShowRect; }
  const TPoint& RenderSize() const { return mRender; }
  // Frames drawn (not counting fields) and frames left as they were, since Open.
  int64_t DrawnFrames = 0;
  int64_t UnchangedFrames = 0;
  // Milliseconds spent waiting for the loader's slides since Open.
  double LoadWaitMs = 0;

 protected:
  ~TSlmVideoTransform() override;

 private:
  TQueuedFrame Render(TSysBitmap* bitmap, double t2, double t, bool defer);
  bool DrawWithRetry(double t);
  // The device made for this thread on the main thread; false when it fails or takes too long.
  bool AwaitPendingDevice(const TRect& bounds);
  // Until the loader's window holds every slide visible at t (only when t enters another slide).
  void WaitForWindow(double t);
  void TakeWindow(TObject* data);

  TDrawProxy* mProxy = nullptr;  // owned
  TVideoDeviceCallback mCallback;
  void* mCallbackData;
  bool mInterlaced, mColourCorrection, mFieldOrder, mSmoothing;
  TPoint mRender;
  TPoint mNominal;
  TSlmSource* mSource = nullptr;          // owned
  TVideoSlideLoader* mLoader = nullptr;   // owned: its cache, producer and slides
  TVideoSlideEvents* mEvents = nullptr;   // owned: the loader's windows arrive here
  TRef<TTiming> mTiming;
  TShowOverlay* mOverlay = nullptr;       // owned
  TRect mShowRect;
  HWND mTarget = nullptr;
  bool mHasTarget = false;
  bool mSecondChanged = false;
  bool mLastResult = false;
  TDrawContainer* mSlides[3] = {nullptr, nullptr, nullptr};  // the loader's window, borrowed
  int32_t mSlideCount = 0;
  int32_t mWindowIndex = -2147483647;  // the play index last waited for
  std::unique_ptr<TSurfaceReadBack> mReadBack;
};

}  // namespace slm
