/*
 * Cycles a small set of frame buffers between a drawing thread and one decoding worker. The pool,
 * the single request slot and the worker's state are shared under the monitor, while an entry
 * taken out of the pool belongs to the side that removed it. TakeFrame posts the next request,
 * Work picks a buffer to overwrite, decodes into it and pools it again, and ReturnFrame brings the
 * drawn one back.
 */
#include "media/video/SlmVideoExtractor.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace slm {

namespace {

// Widened to 64 bits because kLostVideoFrame is near the int32_t minimum: from it to frame 100 is
// 2147483747, past the 32-bit range.
int64_t Distance(int32_t a, int32_t b) { return std::llabs(int64_t{a} - int64_t{b}); }

}  // namespace

TSlmVideoExtractor::TSlmVideoExtractor(TFrameSource* source, bool takeOwnership)
    : mSource(source), mOwnsSource(takeOwnership) {
  SLM_ASSERT(source != nullptr, "Assertion failure");
  mParams = source->Params();
  mPool.reserve(4);
  // The worker holds the source while it runs.
  source->AddRef();
  // Work drops the worker's reference when it ends; if no thread starts, that is done here, and
  // mFinished keeps RequestFrame from waiting for a worker that does not exist.
  if (!Start(false, [this] { Work(); })) {
    source->Free();
    mFinished = true;
    return;
  }
  if (TThread* worker = WorkerThread()) worker->SetPriority(THREAD_PRIORITY_BELOW_NORMAL);
}

void TSlmVideoExtractor::Dispose() {
  ReleasePool();
  if (mOwnsSource) slm::Free(mSource);
  mSource = nullptr;
  TActiveMonitor::Dispose();
}

void TSlmVideoExtractor::ReleasePool() {
  for (TExtractorEntry& e : mPool) {
    // The notification captures this, so it is removed before an image that others may still hold
    // is let go.
    e.Image->SetOnContentLost(nullptr);
    e.Image->Free();
  }
  mPool.clear();
}

void TSlmVideoExtractor::AddImage(TYUVImage* image) {
  if (image == nullptr) return;
  image->AddRef();
  image->SetOnContentLost([this](TYUVImage* lost) { ImageInvalidated(lost); });
  TLocked<TMonitor> inside(this);
  if (mPool.size() == mPool.capacity()) mPool.reserve(mPool.capacity() * 2);
  mPool.push_back(TExtractorEntry{image, kNoVideoFrame, kNoVideoFrame});
}

int32_t TSlmVideoExtractor::FindHeld(int32_t frame) const {
  for (size_t i = 0; i < mPool.size(); ++i)
    if (mPool[i].Held == frame) return static_cast<int32_t>(i);
  return -1;
}

int32_t FrameIndexOfTime(const TVideoParams& params, double ms) {
  const double n = std::nearbyint(ms * params.FrameRate / 1000.0);
  const double last = std::max(0, params.FrameCount - 1);
  // The negated test also turns NaN into frame 0, and clamping in double keeps the cast in range.
  // At 25 frames a second, 100 ms gives 2.5 and so frame 2, while 140 ms gives 3.5 and so frame 4.
  if (!(n > 0)) return 0;
  return static_cast<int32_t>(std::min(n, last));
}

int32_t TSlmVideoExtractor::FrameOfTime(double ms) const { return FrameIndexOfTime(mParams, ms); }

void TSlmVideoExtractor::FrameTimeRange(int32_t frame, double& from, double& to) const {
  from = (frame - 0.5) * 1000.0 / mParams.FrameRate;
  to = (frame + 0.5) * 1000.0 / mParams.FrameRate;
}

void TSlmVideoExtractor::RequestFrame(bool wait, double ms) {
  TLocked<TMonitor> inside(this);
  for (TExtractorEntry& e : mPool)
    if (e.Image->ContentLost()) e.Held = kLostVideoFrame;
  const int32_t n = FrameOfTime(ms);
  if (FindHeld(n) >= 0) return;
  mRequest = n;
  if (!wait) return;
  while (!Terminated() && !mFinished && mRequest == n) Wait();
}

bool TSlmVideoExtractor::TakeFrame(TExtractorEntry& entry, double ms, double displayRate) {
  const int32_t c = FrameOfTime(ms);
  TLocked<TMonitor> inside(this);
  if (mPool.empty()) {
    entry = TExtractorEntry{};
    return false;
  }
  size_t best = 0;
  for (size_t i = 1; i < mPool.size(); ++i) {
    const int64_t d = Distance(mPool[i].Held, c), bestD = Distance(mPool[best].Held, c);
    // On a tie the frame at or before the wanted one wins: with 10 wanted and 9 and 11 pooled, 9
    // is handed out.
    if (d < bestD || (d == bestD && mPool[i].Held <= c)) best = i;
  }
  entry = mPool[best];
  entry.Wanted = c;
  mPool.erase(mPool.begin() + static_cast<ptrdiff_t>(best));
  int32_t next = c + 1;
  if (displayRate > 0) {
    // Looks one display refresh ahead: 60 fps video on a 30 Hz display goes from frame 0 to 2,
    // while a refresh that falls within the same frame asks for c + 1.
    next = FrameOfTime(ms + 1000.0 / displayRate);
    if (next == c) next = c + 1;
  }
  next = std::min(next, std::max(0, mParams.FrameCount - 1));
  if (next != entry.Held && FindHeld(next) < 0) mRequest = next;
  return entry.Held == c;
}

void TSlmVideoExtractor::ReturnFrame(TExtractorEntry& entry) {
  if (entry.Image != nullptr) {
    TLocked<TMonitor> inside(this);
    if (mPool.size() == mPool.capacity()) mPool.reserve(std::max<size_t>(4, mPool.capacity() * 2));
    mPool.push_back(entry);
  }
  entry = TExtractorEntry{};
}

void TSlmVideoExtractor::ImageInvalidated(TYUVImage* image) {
  SLM_ASSERT(image != nullptr, "Assertion failure");
  TLocked<TMonitor> inside(this);
  for (TExtractorEntry& e : mPool) {
    if (e.Image != image) continue;
    const int32_t frame = e.Held;
    e.Held = kNoVideoFrame;
    if (frame >= 0) mRequest = frame;
  }
}

void TSlmVideoExtractor::StopExtractor() {
  TLocked<TMonitor> inside(this);
  Terminate();
  ReleasePool();
}

int32_t TSlmVideoExtractor::RequestedFrame() {
  TLocked<TMonitor> inside(this);
  return mRequest;
}

int32_t TSlmVideoExtractor::PoolCount() {
  TLocked<TMonitor> inside(this);
  return static_cast<int32_t>(mPool.size());
}

bool TSlmVideoExtractor::Finished() {
  TLocked<TMonitor> inside(this);
  return mFinished;
}

int32_t TSlmVideoExtractor::Decodes() {
  TLocked<TMonitor> inside(this);
  return mDecodes;
}

void TSlmVideoExtractor::Work() {
  bool first = true;
  Enter();
  for (;;) {
    while (!Terminated() && (mRequest == kNoVideoFrame || mPool.empty())) Wait();
    if (Terminated()) break;
    SleepUnlocked(0);  // lets the drawing thread in once
    // The sleep gave up the monitor, so termination, request and pool are all read again.
    if (Terminated()) break;
    const int32_t n = mRequest;
    if (n == kNoVideoFrame || mPool.empty()) continue;
    if (FindHeld(n) >= 0) {
      mRequest = kNoVideoFrame;
      continue;
    }
    // The buffer farthest from the request; on a tie a later one at or after it.
    size_t far = 0;
    for (size_t i = 1; i < mPool.size(); ++i) {
      // A lost buffer lies about 2^31 frames away and so is overwritten first; with 9 and 10
      // pooled and 11 requested, 9 goes.
      const int64_t d = Distance(mPool[i].Held, n), farD = Distance(mPool[far].Held, n);
      if (d > farD || (d == farD && mPool[i].Held >= n)) far = i;
    }
    TExtractorEntry entry = mPool[far];
    // Once out of the pool, the entry cannot be taken or released by another thread while the
    // monitor is left for the decode.
    mPool.erase(mPool.begin() + static_cast<ptrdiff_t>(far));
    ++mDecodes;
    Leave();
    bool decoded = false;
    try {
      decoded = mSource->GetFrame(n, entry.Image);
    } catch (const Exception&) {
      decoded = false;  // the entry stays marked with the frame; the caller sees the content flag
    }
    if (decoded) entry.Image->SetContentLost(false);
    if (first) {
      first = false;
      if (TThread* worker = WorkerThread()) worker->SetPriority(THREAD_PRIORITY_NORMAL);
    }
    Enter();
    entry.Held = n;
    if (mPool.size() == mPool.capacity()) mPool.reserve(std::max<size_t>(4, mPool.capacity() * 2));
    mPool.push_back(entry);
    // A request posted during the decode has replaced n and stays for the next round; otherwise
    // clearing it ends the wait in RequestFrame.
    if (mRequest == n) mRequest = kNoVideoFrame;
  }
  mFinished = true;
  Leave();
  mSource->Free();
}

}  // namespace slm
