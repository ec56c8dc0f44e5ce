// TSlmVideoRender: renders frame n of an open show document into a 24-bit DIB through the
// video-output show renderer, for the bridge. The show is opened at the first frame after each
// Setup and kept across frames; a frame that cannot be drawn is tried a few times, 100 ms apart,
// then given up (the caller then draws its notice frame). Main thread only.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TFastDIB;
class TFileAccessor;
class TIniFile;
class TSlmVideoTransform;
class TSysBitmap;

// How often a frame is drawn before it is given up.
constexpr int32_t kRenderAttempts = 3;

class TSlmVideoRender : public TRefObject {
 public:
  TSlmVideoRender();
  void Dispose() override;

  // Stores the values (the document stays the caller's) and clears the opened flag: the next frame
  // opens the show anew with them.
  void Setup(TIniFile* document, int32_t duration, bool colourCorrection, bool fill, bool smoothing, bool fieldOrder,
             bool interlaced, float frameRate, int32_t nominalWidth, int32_t nominalHeight, int32_t height,
             int32_t width);
  // Draws frame n into the DIB (given the render size at 24 bits when it differs). True when it
  // holds the frame; false when the show could not be opened or the frame not drawn (nothing
  // passes on). No document set up is an assertion.
  bool RenderFrame(int32_t n, TFastDIB* bitmap);
  // Drops the show and the document (before the caller frees it); the next frame needs a Setup.
  void Release();
  // The time limited to 0 .. duration - 1.
  int32_t ClampTime(int64_t ms) const;
  // The show times of frame n: round(n / rate x 1000) and, when interlaced, the second field's at
  // n + 0.5 (else 0), both clamped; halves round to even.
  void FrameTimes(int32_t n, int32_t& t, int32_t& t2) const;

  bool Opened() const { return mOpened; }
  TSlmVideoTransform* Transform() const { return mTransform; }
  // Frames given up since creation (tests).
  int32_t FailedFrames = 0;

 protected:
  ~TSlmVideoRender() override = default;

 private:
  static HWND GetDevice(void* data, const TPoint& size);
  void Open();

  TIniFile* mDocument = nullptr;  // not owned
  int32_t mWidth = 0, mHeight = 0, mNominalWidth = 0, mNominalHeight = 0;
  float mFrameRate = 25;
  bool mInterlaced = false, mSmoothing = false, mFieldOrder = false, mColourCorrection = false, mFill = false;
  int32_t mDuration = 0;
  bool mOpened = false;
  TSlmVideoTransform* mTransform = nullptr;  // owned
  TFileAccessor* mAccessor = nullptr;        // owned
  // The frames are drawn here and copied out: a frame the renderer finds unchanged is still the
  // right picture for a caller whose DIB held something else.
  TSysBitmap* mFrame = nullptr;  // owned
};

}  // namespace slm
