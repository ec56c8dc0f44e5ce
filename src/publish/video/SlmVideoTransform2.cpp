#include "publish/video/SlmVideoTransform2.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/loading/kvSlmSlideLoader2.h"
#include "engine/overlay/SlmThirdSlide3.h"
#include "engine/show/SlmRootItem.h"
#include "engine/show/kvSlmShowOverlay.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/playback/MusicClasses.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/DXDev3D.h"
#include "render/proxy/winProxyConfig.h"

namespace slm {

// The loader's windows, taken by the render thread between frames; a sent window wakes it.
class TVideoSlideEvents : public TThreadEventList {
 public:
  void Notify(bool sent) override {
    TThreadEventList::Notify(sent);
    Signal();
  }
  // Wakes a wait without taking the lock: the queue's own lock is held here, and the waiter's
  // short time-out covers a wake that comes just before it sleeps.
  void Signal() {
    mSignals.fetch_add(1, std::memory_order_release);
    mChanged.notify_all();
  }
  void WaitBriefly(uint32_t seen) {
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait_for(lock, std::chrono::milliseconds(2),
                      [&] { return mSignals.load(std::memory_order_acquire) != seen; });
  }
  uint32_t Signals() const { return mSignals.load(std::memory_order_acquire); }

 protected:
  ~TVideoSlideEvents() override = default;

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::atomic<uint32_t> mSignals{0};
};

// The engine's slide loader, stepping as soon as the render thread moves the time instead of at
// its playback pace, and telling which time its window is complete for.
class TVideoSlideLoader : public TSlmSlideLoader {
 public:
  TVideoSlideLoader(TSlmSource* source, TVideoSlideEvents* events, const TSlmHostCallbacks& callbacks)
      : TSlmSlideLoader(source, false, callbacks, 3), mEvents(events) {}

  void Step() override {
    const double t = Timing->ShowTime();
    if (Cache->Step(t)) return;
    {
      std::lock_guard<std::mutex> lock(mLock);
      mSettled = t;
    }
    mEvents->Signal();
    std::unique_lock<std::mutex> lock(mLock);
    mChanged.wait_for(lock, std::chrono::milliseconds(20),
                      [&] { return Timing->ShowTime() != t || Terminated(); });
  }
  void Terminate() override {
    TSlmSlideLoader::Terminate();
    Wake();
  }
  // The time moved on.
  void Wake() {
    std::lock_guard<std::mutex> lock(mLock);
    mChanged.notify_all();
  }
  double Settled() {
    std::lock_guard<std::mutex> lock(mLock);
    return mSettled;
  }

 protected:
  ~TVideoSlideLoader() override = default;

 private:
  TVideoSlideEvents* mEvents;
  std::mutex mLock;
  std::condition_variable mChanged;
  double mSettled = -1e300;
};

namespace {

// "opt_scr_hidercolor" as a plain decimal number, 0 otherwise.
TRgbColor HiderColourOf(TIniFile* document) {
  const std::string text = WideToUTF8(document->ReadString(u"main", u"opt_scr_hidercolor", u""));
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) value = 0;
  const auto v = static_cast<uint32_t>(value);
  return TRgbColor{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
}

}  // namespace

TSlmVideoTransform::TSlmVideoTransform(bool interlaced, bool colourCorrection, bool fieldOrder, bool smoothing,
                                       TVideoDeviceCallback callback, void* callbackData)
    : mCallback(callback),
      mCallbackData(callbackData),
      mInterlaced(interlaced),
      mColourCorrection(colourCorrection),
      mFieldOrder(fieldOrder),
      mSmoothing(smoothing) {
  SLM_ASSERT(callback != nullptr, "TSlmVideoTransform: no device callback");
  // The proxy draws the engine's root item; the editor's start-up does not install it.
  if (ProxyRootItemCreator == nullptr) InstallProxyRootItem();
  mProxy = DrawProxyCreator ? DrawProxyCreator() : CreateDrawProxy();
}

TSlmVideoTransform::~TSlmVideoTransform() = default;

void TSlmVideoTransform::Dispose() {
  Close();
  mReadBack.reset();
  FreeAndNil(mProxy);
  TRefObject::Dispose();
}

TRootItem* TSlmVideoTransform::Root() const { return dynamic_cast<TRootItem*>(mProxy->RootItem); }

TSlmSlideHost* TSlmVideoTransform::GetSlideHost() const {
  return mLoader ? mLoader->Cache->Producer->Host : nullptr;
}

void TSlmVideoTransform::Open(TFileAccessor* accessor, TIniFile* document, const TPoint& nominal,
                              const TPoint& render, bool fill, double start) {
  Close();
  document->WriteString(u"main", u"opt_repeat", u"stop");
  mSource = New<TSlmSource>(accessor, document, false);
  mEvents = New<TVideoSlideEvents>();
  TSlmHostCallbacks callbacks;
  mLoader = New<TVideoSlideLoader>(mSource, mEvents, callbacks);
  mLoader->PaceMs = 0;
  mLoader->Target = mEvents;
  mLoader->TargetEventId = kSlideWindowEvent;
  mEvents->OnEvent = [this](TThreadEventList*, int32_t id, bool& handled, TObject* data) {
    if (id != kSlideWindowEvent) return;
    TakeWindow(data);
    handled = true;
  };
  mTiming = mLoader->Timing;
  mTiming->SetShowTime(start);
  mRender = render;
  mNominal = nominal;
  const float sx = nominal.X > 0 ? float(render.X) / float(nominal.X) * 100 : 100;
  const float sy = nominal.Y > 0 ? float(render.Y) / float(nominal.Y) * 100 : 100;
  mLoader->Size = render;
  mLoader->Cache->Producer->SetView(render, fill, sx, sy);
  mShowRect = TRect{};
  mLoader->Cache->Producer->GetShowRect(mShowRect);

  TRootItem* root = Root();
  TShowOverlayParams params;
  params.Accessor = accessor;
  params.Document = document;
  params.ShowArea = mShowRect;
  params.ShowLength = std::nearbyint(mSource->ShowLength);
  params.ShowSize = TPoint{
      render.X > 0 ? RoundHalfEven(double(mShowRect.Right - mShowRect.Left) * nominal.X / render.X) : 0,
      render.Y > 0 ? RoundHalfEven(double(mShowRect.Bottom - mShowRect.Top) * nominal.Y / render.Y) : 0};
  params.WindowSize = render;
  params.VideoOutput = true;
  params.Root = root;
  if (TSlmSlideHost* host = GetSlideHost()) params.Profile = host->DisplayProfile;
  // The overlay's fades follow the show time, not the wall clock: a frame is the same however long
  // it took to draw.
  TRef<TTiming> timing = mTiming;
  params.Clock = [timing] { return static_cast<uint32_t>(std::max(0.0, timing->ShowTime())); };
  mOverlay = CreateThirdSlide(params);

  if (root) {
    root->HiderColor = HiderColourOf(document);
    root->Sharpen = static_cast<float>(document->ReadFloat(u"main", u"opt_scr_unsharpamount", 0));
  }
  mLastResult = false;
  mSecondChanged = false;
  mWindowIndex = -2147483647;
  DrawnFrames = UnchangedFrames = 0;
  LoadWaitMs = 0;
  ResetDevice();
  // Pictures are decoded and prepared on the loader thread, ahead of their slide.
  T3DDrawer* drawer = mProxy->Wrapper->Drawer;
  mLoader->Cache->OnPreload = [drawer](TSlideCache*, TDrawContainer* container) {
    if (container == nullptr || !container->Slide || !drawer->IsReady()) return;
    container->Slide->Preload(drawer);
    container->Slide->PrepareForTime(drawer, 0);
  };
  mLoader->Run();
}

void TSlmVideoTransform::Close() {
  if (mLoader) {
    // A loader waiting in a send to the closed queue is released.
    mEvents->Close();
    mLoader->Stop();
  }
  if (TRootItem* root = Root()) root->SetSlides(static_cast<TDrawContainer* const*>(nullptr), 0, nullptr);
  std::fill(std::begin(mSlides), std::end(mSlides), nullptr);
  mSlideCount = 0;
  FreeAndNil(mOverlay);
  FreeAndNil(mLoader);
  FreeAndNil(mEvents);
  FreeAndNil(mSource);
  mTiming.Reset();
}

void TSlmVideoTransform::ResetDevice() {
  mHasTarget = false;
  mTarget = mCallback(mCallbackData, mRender);
  mHasTarget = true;
  const TRect bounds{0, 0, mRender.X, mRender.Y};
  if (mProxy->NeedsReopen(mTarget, bounds, false, mNominal) &&
      (mProxy->OpenDevice(mTarget, bounds, false, mNominal) || AwaitPendingDevice(bounds)))
    mProxy->Wrapper->Setup(mRender, mInterlaced, mSmoothing, mFieldOrder, mColourCorrection);
  mProxy->SetViewport(mShowRect);
  mProxy->SetOffscreen(true);
}

bool TSlmVideoTransform::AwaitPendingDevice(const TRect& bounds) {
  // A program with windows makes the devices of other threads on its main thread: the device
  // asked for is ready once the main thread got to it.
  T3DDrawer* drawer = mProxy->Wrapper->Drawer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      // The main thread makes the device under the device lock: ready is only read once it is done.
      TDeviceLockGuard lock;
      T3DRenderer* renderer = drawer->Screen() ? drawer->Screen()->Renderer() : nullptr;
      if (renderer == nullptr) return false;
      if (drawer->IsReady()) break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      LogWrite(u"TSlmVideoTransform: the device was not made in time");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  drawer->SetFrameSize(mNominal);
  mProxy->Window = mTarget;
  mProxy->DeviceRect = bounds;
  mProxy->FullScreen = false;
  mProxy->FrameSize = mNominal;
  return true;
}

void TSlmVideoTransform::TakeWindow(TObject* data) {
  auto* window = dynamic_cast<TSlideData*>(data);
  if (window == nullptr) return;
  mSlideCount = window->Count;
  for (int32_t i = 0; i < 3; ++i) mSlides[i] = i < window->Count ? window->Containers[i] : nullptr;
}

void TSlmVideoTransform::WaitForWindow(double t) {
  mLoader->Wake();
  const int32_t index = mSource->PlayIndexAt(t);
  // Inside one slide the window only grows ahead: the slides it needs are there already.
  if (index == mWindowIndex) {
    mEvents->ProcessEvents();
    return;
  }
  const auto started = std::chrono::steady_clock::now();
  for (;;) {
    const uint32_t seen = mEvents->Signals();
    mEvents->ProcessEvents();
    if (mLoader->Settled() == t || !mLoader->Running()) break;
    mEvents->WaitBriefly(seen);
  }
  mEvents->ProcessEvents();
  mWindowIndex = index;
  LoadWaitMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

bool TSlmVideoTransform::PrepareAt(double t) {
  mTiming->SetShowTime(t);
  WaitForWindow(t);
  if (mOverlay) mOverlay->Update(t);
  TRootItem* root = Root();
  return root && root->SetSlides(mSlides, mSlideCount, mOverlay);
}

bool TSlmVideoTransform::DrawAt(double t) {
  mTiming->SetShowTime(t);
  TObject* containers[3] = {mSlides[0], mSlides[1], mSlides[2]};
  return mProxy->RenderSlides(containers, mSlideCount, mOverlay);
}

bool TSlmVideoTransform::DrawWithRetry(double t) {
  try {
    if (DrawAt(t)) return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TSlmVideoTransform.DrawAt: ") + e.what());
  }
  // A lost device: a new one, and the frame once more.
  try {
    mProxy->CloseDevice();
    ResetDevice();
    return DrawAt(t);
  } catch (const std::exception& e) {
    LogWrite(std::string("TSlmVideoTransform.DrawAt, again: ") + e.what());
    return false;
  }
}

bool TSlmVideoTransform::RenderFrame(TSysBitmap* bitmap, double t2, double t) {
  return Render(bitmap, t2, t, false) != TQueuedFrame::Failed;
}

TQueuedFrame TSlmVideoTransform::QueueFrame(TSysBitmap* bitmap, double t2, double t) {
  return Render(bitmap, t2, t, true);
}

TQueuedFrame TSlmVideoTransform::Render(TSysBitmap* bitmap, double t2, double t, bool defer) {
  SLM_ASSERT(bitmap != nullptr, "TSlmVideoTransform.RenderFrame: no bitmap");
  SLM_ASSERT(bitmap->PixelFormat() == FormatR8G8B8, "TSlmVideoTransform.RenderFrame: not an R8G8B8 bitmap");
  SLM_ASSERT(mLoader != nullptr, "TSlmVideoTransform.RenderFrame: no show");
  // The source unrolls a show into repetitions; rendered once, it keeps showing its end.
  if (mSource->ShowLength > 0) {
    t = std::min(t, mSource->ShowLength);
    t2 = std::min(t2, mSource->ShowLength);
  }
  TDeviceWrapper* wrapper = mProxy->Wrapper;
  wrapper->Bitmap = bitmap;
  wrapper->DeferCapture = defer;
  wrapper->FieldPass = mInterlaced ? 1 : 0;
  bool secondNow = false;
  bool result = false;
  TQueuedFrame outcome = TQueuedFrame::InBitmap;
  TRootItem* root = Root();
  const bool changed = PrepareAt(t) && (root->IsChanged() || !mLastResult);
  if (changed) result = DrawWithRetry(t);
  if (mInterlaced && PrepareAt(t2)) secondNow = root->IsChanged();
  if (!changed && !secondNow && !mSecondChanged) {
    result = true;
    outcome = TQueuedFrame::Unchanged;
    ++UnchangedFrames;
  } else {
    if (mInterlaced) {
      if (!changed) DrawWithRetry(t);
      wrapper->FieldPass = 2;
      result = DrawWithRetry(t2);
    }
    ++DrawnFrames;
    if (!result) {
      outcome = TQueuedFrame::Failed;
    } else if (defer && wrapper->RenderTargetsOk) {
      // The picture waits in the back buffer: its read-back starts now and ends while the next
      // frame renders.
      T3DRenderer* renderer = mProxy->Wrapper->Drawer->Screen()->Renderer();
      T3DSurface* back = nullptr;
      if (!mReadBack) mReadBack = std::make_unique<TSurfaceReadBack>();
      if (renderer && renderer->GetBackBuffer(back) && back && mReadBack->Queue(back))
        outcome = TQueuedFrame::Queued;
      else if (!wrapper->Drawer->CaptureToBitmap(bitmap))
        outcome = TQueuedFrame::Failed;
    }
  }
  wrapper->Bitmap = nullptr;
  wrapper->DeferCapture = false;
  mSecondChanged = secondNow;
  mLastResult = result && outcome != TQueuedFrame::Failed;
  return outcome;
}

int32_t TSlmVideoTransform::PendingFrames() const { return mReadBack ? mReadBack->Pending() : 0; }

bool TSlmVideoTransform::CollectFrame(uint8_t* dest, int32_t pitch) {
  if (!mReadBack || mReadBack->Pending() == 0) return false;
  const TPoint size = mReadBack->PendingSize();
  if (size == mRender) return mReadBack->Collect(dest, pitch);
  // A back buffer of another size than the frame: through a copy, clipped to the frame.
  std::vector<uint8_t> staging(size_t(size.X) * size_t(size.Y) * 3);
  if (!mReadBack->Collect(staging.data(), size.X * 3)) return false;
  const int32_t rows = std::min(size.Y, mRender.Y);
  const size_t bytes = size_t(std::min(size.X, mRender.X)) * 3;
  for (int32_t y = 0; y < rows; ++y)
    std::copy_n(staging.data() + size_t(y) * size_t(size.X) * 3, bytes, dest + size_t(y) * size_t(pitch));
  return true;
}

}  // namespace slm
