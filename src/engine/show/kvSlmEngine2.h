// The show engine: owns one playback (the show source, the slide-loader thread, the music-player
// thread, the draw controller, the root item and the overlay) and runs the engine thread, which
// decides between playing and paused, reads the show clock, stops at pause and loop barriers,
// fires timed actions, draws the current slides with their transition and the overlay, and
// reports the position to the main thread.
//
// Threads: the host talks to a running engine only through its queue (events below) and the host
// fields named so; everything else runs on the engine thread, or on the host's thread before Run.
// Nothing the show asks for is run here: program and address actions go to the host (event 12),
// which asks the user first.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/show/kvSlmDrawController.h"
#include "engine/show/kvSlmEngineTypes.h"
#include "engine/show/kvSlmShowOverlay.h"
#include "engine/timing/kvSlmSource2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmActionInfo.h"

namespace slm {

class TDrawContainer;
class TFileAccessor;
class TFrameInterpolator;
class TIniFile;
class TRootItem;
class TSlideCache;
class TSlmMusicPlayer;
class TSlmSlideLoader;
class TSlmSource;

// Events the host puts into the engine's queue (with Post).
constexpr int32_t kEngineMouse = 11;        // TEngineMouseData
constexpr int32_t kEngineCaptureFrame = 13;  // none; the image comes back as event 14
constexpr int32_t kEngineCloseDialog = 15;   // none
constexpr int32_t kEngineShowHelp = 16;      // none
constexpr int32_t kEngineOpen = 102;         // TOpenParams
constexpr int32_t kEngineMode = 103;         // TModeData

// An opening (with a document) or a new position (without), from the main thread. Disposal frees
// the accessor and the document still set; whoever takes them over clears them first.
class TOpenParams : public TRefObject {
 public:
  void Dispose() override;

  bool Paused = true;
  int32_t Tag = 0;
  TFileAccessor* Accessor = nullptr;
  TIniFile* Document = nullptr;
  int32_t PositionMs = 0;

 protected:
  ~TOpenParams() override = default;
};

class TModeData : public TRefObject {
 public:
  explicit TModeData(bool paused) : Paused(paused) {}
  bool Paused;

 protected:
  ~TModeData() override = default;
};

// The pointer as the engine sees it (the toolkit's pointer record is another one).
struct TEnginePointer {
  uint8_t Shift = 0;
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Button = 0;
  uint8_t EventType = 0;  // 0 move, 1 press, 2 release, 3 other
};

class TEngineMouseData : public TRefObject {
 public:
  TEnginePointer Pointer;
  TSlmActionInfo Action;  // one the host attaches; kind 0 for none

 protected:
  ~TEngineMouseData() override = default;
};

// The text of a posted action.
class TStrValue : public TRefObject {
 public:
  explicit TStrValue(std::u16string value) : Value(std::move(value)) {}
  std::u16string Value;

 protected:
  ~TStrValue() override = default;
};

// Barriers and the next timed start action.
struct TShowMarks {
  bool BarrierOn = false;
  int32_t BarrierIndex = 0;
  double BarrierTime = 0;
  double BarrierLoop = 0;  // 0 for a pause barrier, else the length to loop back
  int32_t ActionIndex = 0;
  double ActionTime = 0;
  std::u16string ActionText;
};

constexpr int32_t kNoPlayIndex = 2147483646;
constexpr double kNoMarkTime = 3.4e38;
constexpr int32_t kForcePosition = -2147483647;

class TSlmEngine : public TCustomSlmEngine {
 public:
  // The editor passes (device, false, true, true), the player (device, true, true, false). The
  // drawer comes through hooks (the GL drawer by default).
  TSlmEngine(TApplication* app, TDrawDevice* device, bool ownsDevice, bool paused, bool noNavigation,
             TShowDrawerHooks hooks = ShowDrawerHooks);
  void Dispose() override;

  // The engine thread, then the loader and the music player.
  void Stop() override;
  void Started() override;
  void Stopped() override;

  // Engine thread, or the host's before Run. A nil document is an assertion.
  void Open(TFileAccessor* accessor, TIniFile* document, bool ownsAccessor, bool ownsDocument, int32_t startMs);
  void OpenSource(TSlmSource* source, bool reopen, int32_t startMs);

  // One pass of the engine thread without its pause; Step adds the pause.
  void StepOnce();
  void Step() override;
  void HandleEvent(TThreadEventList* sender, int32_t id, bool& handled, TObject* data) override;

  // Engine-thread operations, public for the host's synchronous use before Run and for tests.
  void SetActive(bool value);
  double GetShowTime();
  bool AreSlidesReady();
  bool AreSlidesCurrent();
  bool IsMusicReady();
  bool CheckShowEnd();
  void ComputeBarrier(double time);
  void ComputeNextAction(double time);
  bool DrawSlides(TDrawContainer* const* slides, int32_t count, TDrawItem* overlay, bool force);
  bool MouseAction(const TEnginePointer& pointer);
  bool DoAction(const TSlmActionInfo& info);
  void CaptureFrame();
  void ProcessAsyncOpen();
  void StopThreads(bool freeLoader, bool freeMusic);
  void PreloadSlide(TSlideCache* cache, TDrawContainer* container);
  double ShowLength() const;
  // The shared clock record (the slide loader's and its containers').
  TTiming* Timing() const { return mTiming.Get(); }

  TSlmSource* Source = nullptr;
  bool OwnsSource = false;
  bool Paused = true;
  std::atomic<bool> Active{false};  // read by the loader thread's preloads
  std::atomic<bool> Halted{false};  // the host clears it to go on after a pause barrier
  TFrameInterpolator* Interpolator = nullptr;
  int32_t Tag = 0;
  TOpenParams* PendingRequest = nullptr;
  TOpenParams* CurrentRequest = nullptr;
  TSlmDrawController* Controller = nullptr;
  TRootItem* Root = nullptr;
  double Position = 0;
  TSlmMusicPlayer* Player = nullptr;
  TShowOverlay* Overlay = nullptr;
  bool NoNavigation = false;
  TSlmSlideLoader* Loader = nullptr;
  TDrawContainer* Slides[3] = {nullptr, nullptr, nullptr};
  int32_t SlideCount = 0;
  bool FirstFramePosted = false;
  int32_t LastPostedTime = kForcePosition;
  TEnginePointer MouseState;
  TShowMarks Marks;
  bool EndPosted = false;
  std::atomic<float> Volume{1.0f};
  std::atomic<bool> Drawn{false};
  // Host fields (main thread): read by the engine thread at its next frame.
  std::atomic<bool> HiderOverride{false};
  std::atomic<uint32_t> HiderColor{0};  // 0xRRGGBB
  std::atomic<bool> SharpenOverride{false};
  std::atomic<float> Sharpen{0};
  std::atomic<bool> MarksEnabled{true};
  uint32_t LastTick = 0;
  bool Hovering = false;
  std::string HoverClass;
  // The host's view of the pointer and the dialogs, published by the engine thread.
  struct THostView {
    bool Hovering = false;  // an object with an action is under the pointer
    std::string HoverClass;
    bool DialogShown = false;  // one of the show's dialogs is on screen
  };
  THostView HostView() const;
  TSlmHostCallbacks SlideHostCallback;
  // Tests step the music player (StepOnce) themselves instead of running its threads.
  bool ThreadsByHand = false;

 protected:
  ~TSlmEngine() override = default;

 private:
  void SettleOpening(TSlmSource* previous, bool previousOwned, TSlmSource* source);
  void ApplyHiderAndSharpen();
  bool SlideVisibleAt(const TDrawContainer* container, double t) const;
  void NewMusicPlayer(TSlmSource* source);
  void FreeMusicPlayer();
  void HandleSlideWindow(TObject* data);
  void HandleOpenRequest(TOpenParams* request);
  void HandleMode(TModeData* mode);
  void PublishHostView();

  TRef<TTiming> mTiming;
  mutable std::mutex mHostViewLock;
  THostView mHostView;
};

}  // namespace slm
