// Test doubles of the engine tests: a drawer that records what it is asked to draw, an effect
// library answering from tables, an application whose main thread is the test's, and show
// documents built from a list of slide times.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/loading/kvSlmSlideUtils3.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "engine/timing/kvSlmShowEffects.h"
#include "foundation/app/kvApplication.h"
#include "foundation/documents/kvIni.h"
#include "media/playback/MusicClasses.h"
#include "render/transitions/kvSlmTypes2.h"
#include "slide/draw/kvDrawManager2.h"

namespace slm::test {

// Records "DrawItem <name>", "DrawTransition <a> <b>", "BeginRenderToTexture",
// "EndRenderToTexture <amount>", "ClearRect <colour>"; items are named through Names.
class TEngineRecordingDrawer : public TDeviceDrawer {
 public:
  std::vector<std::string> Calls;
  std::map<const TDrawItem*, std::string> Names;
  bool Ready = true;
  int Opened = 0;

  std::string NameOf(const TDrawItem* item) const;
  void BeginScene() override {}
  bool EndScene() override { return true; }
  bool IsReady() override { return Ready; }
  void Open(TDrawDevice*) override { ++Opened; }
  void Close() override {}
  void PrepareImage(TImage*, const TImageDrawParams&) override {}
  void ReleaseImage(TImage*) override {}
  void SetFrameSize(const TPoint&) override {}
  void ResetRenderStates() override {}
  void Clear(TArgbColor, bool) override {}
  void ClearRect(TArgbColor colour, const TRect&) override;
  bool DrawItem(TDrawItem* item) override;
  void DrawTransition(TDrawItem* first, TDrawItem* second, TFilterParams*) override;
  void DrawImage(TImage*, const TVec3&, const TFloatPoint&, const TVec3&, const TVec3&,
                 const TImageDrawParams&) override {}
  void DrawBox(const TVec3&, const TFloatPoint&, const TVec3&, const TVec3&, const TBoxDrawParams&) override {}
  void DrawBorder(const TAffineFrame3D&, const TFloatPoint&, const TFloatPoint&, const TFloatPoint&, TArgbColor, float,
                  bool) override {}
  TYUVImage* CreateYUVImage(int32_t, int32_t, bool) override { return nullptr; }
  void DrawYUVImage(TYUVImage*, const TVec3&, const TFloatPoint&, const TVec3&, const TVec3&,
                    const TVideoDrawParams&) override {}
  void FillRect(const TFloatPoint&, const TFloatPoint&, TArgbColor) override {}
  void DrawMasked(TDrawItem*, TDrawItem*, TImage*, double) override {}
  void BeginRenderToTexture() override { Calls.push_back("BeginRenderToTexture"); }
  void EndRenderToTexture(float sharpen) override;
  bool CaptureToBitmap(TBitmap*) override { return false; }

 protected:
  ~TEngineRecordingDrawer() override = default;
};

// A descriptor of a family with flags given as "1" and "0" digits.
TSlmEffect* MakeDescriptor(uint32_t family, const std::string& flags, int32_t variantCount, double smoothLine = 0.5);

// An effect library from tables: per slide an effect reference and a transition time, and the
// descriptors of the default transition.
class TTableEffects : public TShowEffects {
 public:
  struct TSlideEntry {
    std::u16string Name = u"quick";
    double Time = 0;  // the reference's time
    double TransitionTime = 0;
  };
  double Default = 1000;
  std::vector<TSlideEntry> Slides;
  std::vector<TRef<TSlmEffect>> Defaults;
  // Family descriptors handed out by MakeSlideDescriptor (nil when the family is missing).
  std::map<uint32_t, TRef<TSlmEffect>> Families;

  double DefaultTime() override { return Default; }
  double SlideTransitionTime(int32_t slideIndex) override;
  bool SlideEffect(int32_t slideIndex, TSlideEffectRef& ref) override;
  TSlmEffect* MakeSlideDescriptor(int32_t slideIndex, uint32_t family) override;
  void DefaultDescriptors(std::vector<TRef<TSlmEffect>>& list) override;

 protected:
  ~TTableEffects() override = default;
};

// Installs a library for the sources made while it lives; restores the previous creator.
class TEffectsInstall {
 public:
  explicit TEffectsInstall(TTableEffects* effects);
  ~TEffectsInstall();

 private:
  TShowEffectsCreator mPrevious;
};

// A project: Main with the given keys (800 x 600 unless they give "opt_scr_width"), Times with the slide times, one section per slide
// (its extra keys in slideKeys, one string of "key=value" lines per slide, may be shorter).
TIniFile* MakeShowDocument(const std::vector<int>& times, const std::string& mainKeys = "",
                           const std::vector<std::string>& slideKeys = {});

// A show ready to make slides: table effects (installed while the rig lives), a document, its
// source and a producer with a view of 800 x 600 and a timing record.
struct TShowRig {
  TShowRig();
  ~TShowRig();
  // Opens the show; transitions[i] is slide i's effect name and time (an empty name: "quick").
  void Open(const std::vector<int>& times, const std::vector<std::pair<std::u16string, double>>& transitions = {},
            const std::string& mainKeys = "", const std::vector<std::string>& slideKeys = {});
  // The play indexes of a container list, "-1 0 1".
  static std::string Indexes(TDrawContainer* const* containers, int32_t count);

  TRef<TTableEffects> Effects;
  std::unique_ptr<TEffectsInstall> Install;
  TRef<TFileAccessor> Accessor;
  TRef<TIniFile> Document;
  TRef<TSlmSource> Source;
  TRef<TSlideProducer> Producer;
  TRef<TTiming> Timing;
};

// The application whose main thread is the test's: Post queues, PumpUntil dispatches.
class TPumpApplication : public TApplication {
 public:
  void Post(int32_t id, TObject* data) override;
  void Send(int32_t id, TObject* data) override { Dispatch(this, id, data); }
  // Dispatches queued events until until() holds (false after the hang limit).
  template <class Pred>
  bool PumpUntil(Pred until);
  // Dispatches what is queued now.
  void PumpAll();
  void Shutdown() override {}
  bool Terminated() override { return false; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void Terminate() override {}
  void AddBusyObject(TObject*) override {}
  void RemoveBusyObject(TObject*) override {}

 protected:
  ~TPumpApplication() override = default;

 private:
  bool DispatchOne(std::unique_lock<std::mutex>& lock);
  std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<std::pair<int32_t, TObject*>> mQueue;
};

// An audio device on a clock the test sets. It opens the names it knows (their durations in ms)
// and records "open <name>@<ms>", "play <name>@<ms>", "stop <name>" and "free <name>".
class TFakeAudioDevice : public TMusicPlayer {
 public:
  std::map<std::u16string, int32_t> Durations;
  std::atomic<double> Clock{0};

  bool IsReady() override { return true; }
  void SetStreamCloser(TStreamCloser closer) override { mCloser = std::move(closer); }
  void SetStreamOpener(TStreamOpener opener) override { mOpener = std::move(opener); }
  TStreamOpener GetStreamOpener() override { return mOpener; }
  TStreamCloser GetStreamCloser() override { return mCloser; }
  double GetClockTime() override { return Clock; }
  TChannel* OpenChannel(const std::u16string& fileName, int32_t start) override;
  void Record(const std::string& call);
  // The calls so far, emptied.
  std::vector<std::string> TakeCalls();

 protected:
  ~TFakeAudioDevice() override = default;

 private:
  std::mutex mLock;
  std::vector<std::string> mCalls;
  TStreamOpener mOpener;
  TStreamCloser mCloser;
};

// Installs MusicPlayerFactory to hand out one device (each call another reference of it), or none.
class TFakeDeviceInstall {
 public:
  explicit TFakeDeviceInstall(TFakeAudioDevice* device);
  ~TFakeDeviceInstall();

 private:
  TMusicPlayerFactory mPrevious;
};

// A music reader from keys of the Music objects: "Text", "Length" (ms) and "Repeat"; a slide's
// extra sounds are counted by its key "ExtraSounds". The limits asked of slides are recorded.
class TKeyMusicReader : public TShowMusicReader {
 public:
  TShowMusicText ReadMain(TIniObject* music) override;
  int32_t CollectExtraSounds(TIniSection* section) override;
  TShowMusicText ReadSlide(TIniObject* music, int32_t limitMs) override;

 protected:
  ~TKeyMusicReader() override = default;

 private:
  int32_t mExtras = 0;
};

// Installs TKeyMusicReader for the schedules made while it lives; Limits collects what they asked.
class TMusicReaderInstall {
 public:
  TMusicReaderInstall();
  ~TMusicReaderInstall();
  static std::vector<int32_t> Limits;

 private:
  TShowMusicReaderCreator mPrevious;
};

// One for the whole program (an application object is unique per process).
TPumpApplication* EnginePumpApplication();

template <class Pred>
bool TPumpApplication::PumpUntil(Pred until) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::unique_lock<std::mutex> lock(mLock);
  for (;;) {
    while (DispatchOne(lock)) {
    }
    if (until()) return true;
    if (mChanged.wait_until(lock, deadline) == std::cv_status::timeout) return until();
  }
}

// Slide keys of a show for custom effects (MakeShowDocument): a warm colour with a yellow patch, and
// a blue gradient with a pale patch.
extern const std::vector<std::string> kEffectShowSlides;
// A custom effect's section [name] with the keys ("key=value" lines): the outgoing slide shrinks
// away to the left over the effect's black background while the incoming one slides in from the
// right, and a white bar shows halfway; without placeholders only the bar.
std::string PushEffectSection(const std::string& name, const std::string& keys, bool placeholders = true);

}  // namespace slm::test
