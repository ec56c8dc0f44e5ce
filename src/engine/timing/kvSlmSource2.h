// The show source: a read-only view of a project document prepared for playback (show options,
// slide times, transitions, end actions), and the small records shared by the playback threads:
// the show clock (TTiming) and one prepared slide at one play index (TDrawContainer).
//
// Play indexes unroll a repeating show: play index N is slide N mod count with (N div count) times
// the show length added to its times; -1 is the empty slide before the first.
#pragma once
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/timing/kvSlmShowEffects.h"
#include "foundation/core/SysObj2.h"
#include "imaging/pixels/kvColorTypes.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {

class TFileAccessor;
class TIniFile;
class TIniSection;
class TSlmEffect;
class TSlmFilter;

// The five times of a slide (ms) and its identifier.
struct TSlideInfo {
  double Start = 0;          // the previous slide's synchronisation point
  double End = 0;            // this slide's "opt_synchpos"
  double TransitionIn = 0;   // this slide's own transition, at most End - Start
  double TransitionOut = 0;  // the next slide's transition
  double VisibleEnd = 0;     // End + TransitionOut
  std::u16string SlideId;
};

// The show clock written by the engine thread and read by the loader and every container. Each
// value is stored and loaded whole, so a reader never sees half of a new time.
class TTiming : public TRefObject {
 public:
  double ShowTime() const { return mShowTime.load(std::memory_order_acquire); }
  void SetShowTime(double ms) { mShowTime.store(ms, std::memory_order_release); }
  double Clock() const { return mClock.load(std::memory_order_acquire); }
  void SetClock(double ms) { mClock.store(ms, std::memory_order_release); }

 protected:
  ~TTiming() override = default;

 private:
  std::atomic<double> mShowTime{0};
  std::atomic<double> mClock{0};
};

// One prepared slide at one play index. Owns the slide and the slide's transition (the transition
// into it).
class TDrawContainer : public TRefObject {
 public:
  void Dispose() override;
  // The slide to Ms - LoopOffset, the transition to Ms - Start.
  void UpdateTime(double ms);
  double ShowTime() const { return Timing ? Timing->ShowTime() : 0; }

  TRef<TTiming> Timing;
  TRef<TSlmSlide> Slide;
  TRef<TSlmFilter> Filter;
  double Start = 0;
  double End = 0;
  double TransitionIn = 0;
  double TransitionOut = 0;
  double VisibleEnd = 0;
  double LoopOffset = 0;
  int32_t PlayIndex = 0;

 protected:
  ~TDrawContainer() override = default;
};

// A dialog of the show, made by the slide producer.
class TSlmDialog : public TSlmSlide {
 public:
  using TSlmSlide::TSlmSlide;
  // Draws each child through the drawer, then remembers what was drawn; an effect slide draws as a
  // slide.
  void Draw(TDeviceDrawer* drawer) override;

  std::u16string Name;
  float Time = 0;
  bool PausesShow = true;  // "DialogPause"

 protected:
  ~TSlmDialog() override = default;
};

// A seed from the clock and the system's random source.
uint32_t NewRandomSeed();

class TSlmSource : public TRefObject {
 public:
  // A nil accessor or document is an assertion. Reads the options, builds the default transitions
  // (their order shuffled by a generator seeded with seed) and the slide times; times that go
  // backwards stop with the assertion "Incorrect time". A document without slides gives a show of
  // length 0.
  TSlmSource(TFileAccessor* accessor, TIniFile* document, bool ownsDocument, uint32_t seed = NewRandomSeed());
  void Dispose() override;

  // The record of a play index (loop offset added); answers the repetition. A show without slides
  // answers zero times for every index from 0 on.
  int32_t SlideTiming(int32_t playIndex, TSlideInfo& info) const;
  // The first play index from -1 upward whose Start <= ms <= End. For a show of length 0 a later
  // time gives the last slide (-1 without slides): the search never runs away.
  int32_t PlayIndexAt(double ms) const;
  // The slide's transition descriptor (the caller owns it) with its time and smooth line; nil and
  // time 0 for none. An empty show is an assertion.
  TSlmEffect* GetTransition(int32_t slideIndex, double& timeMs, double& smoothLine);
  // 0 for a show that does not repeat and an index past its slides; else the library's time of
  // slide index mod count. An empty show is an assertion.
  double TransitionTime(int32_t slideIndex);
  // True for a pause (loopMs 0) or a loop barrier (loopMs the slide's length after its transition).
  bool EndAction(int32_t slideIndex, double& loopMs);
  // True when the slide asks for a program at its start ("Pers_RunApp" with a "RunAppFN"). This
  // only reports the request: nothing is run here, the host decides and asks the user.
  bool StartApplication(int32_t slideIndex, std::u16string& fileName);
  // The slide's section through the slide order, or nil.
  TIniSection* SlideSection(int32_t slideIndex);

  TRef<TShowEffects> Effects;
  TIniFile* Document = nullptr;
  bool OwnsDocument = false;
  TFileAccessor* Accessor = nullptr;
  bool OwnsAccessor = false;
  TIniSection* MainSection = nullptr;
  TIniSection* TimesSection = nullptr;
  std::vector<TSlideInfo> Infos;
  int32_t SlideCount = 0;
  uint8_t RepeatMode = 0;  // 0 "repeat", 1 "close", 2 "stop"
  double ShowLength = 0;
  bool Deterministic = false;
  int32_t PickCounter = 0;
  bool Parity = false;
  TRgbColor HiderColor{0, 0, 0};
  float Sharpen = 0;
  double DefaultTime = 0;
  std::vector<TRef<TSlmEffect>> DefaultEffects;
  std::vector<int32_t> Order;
  bool ScreenSaver = false;
  bool PauseWhenInactive = true;

 protected:
  ~TSlmSource() override = default;

 private:
  TSlmEffect* RandomDefaultEffect(int32_t slideIndex);
  void ShuffleOrder();
  void ComputeTimings();

  std::mt19937 mRandom;
};

// The descriptor reduced to one variant: only variant v of its choices stays set (the family's
// rule for which flags count).
void KeepOnlyVariant(TSlmEffect* effect, int32_t variant);

}  // namespace slm
