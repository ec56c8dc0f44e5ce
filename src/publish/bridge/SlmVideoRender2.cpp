/*
 * Turns a frame number into a picture: the number becomes one or two show times, the transform
 * draws the show at them into a bitmap kept here, and the result is copied to the caller's DIB.
 * Setup only stores values; the transform is built at the next RenderFrame and reused until Setup,
 * Release or an exception clears mOpened. The document is borrowed, so Release has to run before
 * its owner frees it.
 */
#include "publish/bridge/SlmVideoRender2.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvColorTypes.h"
#include "platform/base/PlatformSystem.h"
#include "publish/video/SlmVideoTransform2.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

// Between two attempts at a frame: what a lost device needs to come back.
constexpr uint32_t kRetryPauseMs = 100;

}  // namespace

TSlmVideoRender::TSlmVideoRender() = default;

void TSlmVideoRender::Dispose() {
  FreeAndNil(mTransform);
  FreeAndNil(mFrame);
  TRefObject::Dispose();
}

HWND TSlmVideoRender::GetDevice(void*, const TPoint&) {
  // The draw proxy makes and sizes its own off-screen device: no window is its target.
  return nullptr;
}

void TSlmVideoRender::Setup(TIniFile* document, int32_t duration, bool colourCorrection, bool fill, bool smoothing,
                            bool fieldOrder, bool interlaced, float frameRate, int32_t nominalWidth,
                            int32_t nominalHeight, int32_t height, int32_t width) {
  mDocument = document;
  mDuration = duration;
  mColourCorrection = colourCorrection;
  mFill = fill;
  mSmoothing = smoothing;
  mFieldOrder = fieldOrder;
  mInterlaced = interlaced;
  mFrameRate = frameRate;
  mNominalWidth = nominalWidth;
  mNominalHeight = nominalHeight;
  mHeight = height;
  mWidth = width;
  // Only the flag changes here: an existing transform stays until Open replaces it at the next
  // frame.
  mOpened = false;
}

void TSlmVideoRender::Release() {
  FreeAndNil(mTransform);
  mDocument = nullptr;
  mOpened = false;
}

int32_t TSlmVideoRender::ClampTime(int64_t ms) const {
  // The upper limit is applied first, so a duration of 0 gives -1 and is then raised to 0. With a
  // duration of 5000, a time of 6000 becomes 4999.
  return int32_t(std::max<int64_t>(0, std::min<int64_t>(ms, int64_t(mDuration) - 1)));
}

void TSlmVideoRender::FrameTimes(int32_t n, int32_t& t, int32_t& t2) const {
  // A rate of zero or less counts as one frame per second, which avoids dividing by zero. At rate
  // 25, frame 3 is at 120 ms and its second field at 140 ms.
  const double rate = mFrameRate > 0 ? double(mFrameRate) : 1.0;
  t = ClampTime(int64_t(std::nearbyint(double(n) / rate * 1000)));
  t2 = mInterlaced ? ClampTime(int64_t(std::nearbyint((double(n) + 0.5) / rate * 1000))) : 0;
}

void TSlmVideoRender::Open() {
  FreeAndNil(mTransform);
  SLM_ASSERT(mDocument->FindSection(u"main") != nullptr, "TSlmVideoRender: the document has no section main");
  mTransform = New<TSlmVideoTransform>(mInterlaced, mColourCorrection, mFieldOrder, mSmoothing, &GetDevice, this);
  mTransform->Open(SharedFileAccessor(), mDocument, TPoint{mNominalWidth, mNominalHeight}, TPoint{mWidth, mHeight},
                   mFill, 0);
  mTransform->ResetDevice();
}

bool TSlmVideoRender::RenderFrame(int32_t n, TFastDIB* bitmap) {
  SLM_ASSERT(mDocument != nullptr, "TSlmVideoRender.RenderFrame: no document set up");
  if (mWidth <= 0 || mHeight <= 0) return false;
  if (bitmap->Width() != mWidth || bitmap->Height() != mHeight || bitmap->BitCount() != 24)
    bitmap->SetSize(mWidth, mHeight, 24);
  try {
    if (!mOpened) {
      // The bitmap is made anew with each opening because Setup may have changed the size.
      FreeAndNil(mFrame);
      Open();
      mFrame = CreateDirectSysBitmap(mWidth, mHeight, FormatR8G8B8);
    }
    // Reached only when the show and the bitmap both exist. A frame that merely fails to draw
    // leaves the flag set, so the next one reuses the show instead of opening it again.
    mOpened = true;
    int32_t t = 0, t2 = 0;
    FrameTimes(n, t, t2);
    bool drawn = false;
    for (int32_t attempt = 0; attempt < kRenderAttempts && !drawn; ++attempt) {
      if (attempt > 0) platform::SleepMs(kRetryPauseMs);
      // The second field's time is passed before the first's.
      drawn = mTransform->RenderFrame(mFrame, double(t2), double(t));
    }
    // By now three attempts and two pauses, at least 200 ms, have passed.
    if (!drawn) {
      ++FailedFrames;
      LogWrite("TSlmVideoRender: frame " + std::to_string(n) + " could not be drawn");
      return false;
    }
    TRef<TDibBitmap> view = TRef<TDibBitmap>::Adopt(bitmap->CreateBitmap(false));
    view->CopyRect(TRect{0, 0, mWidth, mHeight}, mFrame, TPoint{0, 0});
    return true;
  } catch (const std::exception& e) {
    // The next frame opens the show again.
    mOpened = false;
    ++FailedFrames;
    LogWrite(std::string("TSlmVideoRender: ") + e.what());
    return false;
  }
}

}  // namespace slm
