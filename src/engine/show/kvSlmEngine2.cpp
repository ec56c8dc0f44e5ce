/*
 * Runs a show step by step: StepOnce drains the event queue, starts a waiting open or seek,
 * decides whether playback may run, moves the clock and draws the slides the loader last sent. The
 * music player supplies the clock while the show plays, and a stored position replaces it while
 * the show is stopped. Marks computed from the source tell a step when to halt, loop back or start
 * a program. Opening a source replaces the loader and the overlay, and the old loader has to end
 * first because slides and root item borrow from its cache.
 */
#include "engine/show/kvSlmEngine2.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "engine/loading/kvSlmSlideLoader2.h"
#include "engine/music/kvSlmMusicPlayer2.h"
#include "engine/show/SlmRootItem.h"
#include "engine/show/kvFrameInterpolation.h"
#include "engine/timing/kvSlmSource2.h"
#include "foundation/app/kxLoadCallBack.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {

namespace {

// Cuts the fraction off instead of rounding: 1234.9 is logged as 1234.
std::u16string Ms(double value) { return UTF8ToWide(std::to_string(static_cast<int64_t>(std::trunc(value)))); }
std::u16string Flag(bool value) { return value ? u"True" : u"False"; }

}  // namespace

// --- the overlay ---------------------------------------------------------------------------------

// ShowOverlayCreator is the overlay unit's (engine/overlay).
TShowOverlay* CreateShowOverlay(const TShowOverlayParams& params) {
  return ShowOverlayCreator ? ShowOverlayCreator(params) : nullptr;
}

// --- requests -------------------------------------------------------------------------------------

void TOpenParams::Dispose() {
  // Frees what nobody has claimed. HandleOpenRequest and ProcessAsyncOpen move the accessor and
  // document out and leave null behind, so a request that was used has nothing left to free here.
  FreeAndNil(Accessor);
  FreeAndNil(Document);
  TRefObject::Dispose();
}

// --- the engine -----------------------------------------------------------------------------------

TSlmEngine::TSlmEngine(TApplication* app, TDrawDevice* device, bool ownsDevice, bool paused, bool noNavigation,
                       TShowDrawerHooks hooks)
    : TCustomSlmEngine(app), Paused(paused), NoNavigation(noNavigation) {
  Interpolator = New<TFrameInterpolator>();
  Controller = New<TSlmDrawController>(device, ownsDevice, std::move(hooks));
  Root = New<TRootItem>(true);
  mTiming = MakeRef<TTiming>();
}

void TSlmEngine::Dispose() {
  // The loader and the player work on the source, so they are stopped before it is freed further
  // down.
  Stop();
  TCustomSlmEngine::Dispose();
  if (Root != nullptr) Root->SetSlides(static_cast<TDrawContainer* const*>(nullptr), 0, nullptr);
  FreeAndNil(PendingRequest);
  FreeAndNil(CurrentRequest);
  if (OwnsSource) FreeAndNil(Source);
  Source = nullptr;
  FreeAndNil(Root);
  FreeAndNil(Controller);
  FreeAndNil(Interpolator);
  mTiming.Reset();
}

void TSlmEngine::Stop() {
  TCustomSlmEngine::Stop();
  StopThreads(true, true);
}

// The system timer already ticks in milliseconds here: nothing to raise or restore.
void TSlmEngine::Started() {}
void TSlmEngine::Stopped() { TCustomSlmEngine::Stopped(); }

double TSlmEngine::ShowLength() const { return Source != nullptr ? Source->ShowLength : 0; }

// --- opening --------------------------------------------------------------------------------------

void TSlmEngine::Open(TFileAccessor* accessor, TIniFile* document, bool ownsAccessor, bool ownsDocument,
                      int32_t startMs) {
  SLM_ASSERT(document != nullptr, "Assertion failure");
  TSlmSource* previous = Source;
  const bool previousOwned = OwnsSource;
  TSlmSource* source = nullptr;
  try {
    source = New<TSlmSource>(accessor, document, false);
  } catch (...) {  // a document the source refuses: what was handed over goes, then the error
    if (ownsDocument) slm::Free(document);
    if (ownsAccessor) slm::Free(accessor);
    throw;
  }
  // The ownership flags are set after construction has succeeded; until then the handler above
  // frees what was handed over.
  source->OwnsDocument = ownsDocument;
  source->OwnsAccessor = ownsAccessor;
  try {
    OpenSource(source, false, startMs);
  } catch (...) {  // whatever the opening reached, each source ends with one owner
    SettleOpening(previous, previousOwned, source);
    throw;
  }
  SettleOpening(previous, previousOwned, source);
}

// Decides who frees each source after an opening, whether it succeeded or threw. A new source that
// never became Source is freed at once. Otherwise the engine owns it, and the previous one either
// goes to the player that still plays its music, with the ownership it had before, or is freed if
// the engine owned it.
void TSlmEngine::SettleOpening(TSlmSource* previous, bool previousOwned, TSlmSource* source) {
  if (Source != source) {
    slm::Free(source);
    return;
  }
  OwnsSource = true;
  if (previous == nullptr || previous == source) return;
  if (Player != nullptr && Player->Source() == previous) {
    // Playing: the running music player keeps the previous show's music until playback stops.
    Player->SetOwnsSource(previousOwned);
  } else if (previousOwned) {
    slm::Free(previous);
  }
}

void TSlmEngine::NewMusicPlayer(TSlmSource* source) {
  Player = New<TSlmMusicPlayer>(source, false);
  // The volume is set before the thread runs, so the first sound already has the right level.
  Player->SetVolume(Volume.load());
  if (!ThreadsByHand) Player->Run();
}

void TSlmEngine::FreeMusicPlayer() {
  if (Player == nullptr) return;
  Player->Stop();
  FreeAndNil(Player);
}

// Replaces the loader and overlay for a source, or for the same source after a size change when
// reopen is true. The pause state is read once at the start and selects between two paths: paused,
// the player is replaced and the clock set to startMs; playing, the existing player and the
// running clock carry on and startMs is merely logged.
void TSlmEngine::OpenSource(TSlmSource* source, bool reopen, int32_t startMs) {
  const uint32_t started = GetTickMs();
  SharpenOverride = false;
  EndPosted = false;
  LogWrite((reopen ? u"Reopen from new position>>>>>>>> " : u"Open from new position>>>>>>>> ") + Ms(startMs));
  const bool paused = Paused;
  if (paused) SetActive(false);
  StopThreads(true, paused);
  Source = source;
  if (Source == nullptr) return;

  Loader = New<TSlmSlideLoader>(Source, false, SlideHostCallback, 3);
  // One clock record for the engine's whole life: a show opened while playing goes on at it.
  Loader->Timing = mTiming;
  Loader->Cache->Producer->CurrentTiming = mTiming;
  Loader->Cache->OnPreload = [this](TSlideCache* cache, TDrawContainer* container) { PreloadSlide(cache, container); };
  Loader->Target = EventList();
  Loader->TargetEventId = kSlideWindowEvent;
  if (paused || Player == nullptr) {
    FreeMusicPlayer();
    NewMusicPlayer(Source);
  }
  if (!reopen) {
    // Sent before Size is overwritten with the device's size below, so the event carries the size
    // the loader came up with.
    PostEvent(kEngineOpened, {Loader->Size.X, Loader->Size.Y, Loader->ScreenMode()});
    Controller->OpenDrawer();
  }
  int32_t width = 0, height = 0;
  Controller->GetDeviceSize(width, height);
  // A missing or minimised device reports 0 by 0; the loader still gets at least 10 by 10.
  Loader->Size = TPoint{std::max(width, 10), std::max(height, 10)};
  Loader->SetView(false);

  TShowOverlayParams params;
  params.Accessor = Source->Accessor;
  params.Document = Source->Document;
  Loader->GetShowRect(params.ShowArea);
  params.ShowLength = std::nearbyint(Source->ShowLength);
  params.Volume = Player != nullptr ? Player->GetVolume() : 0;
  params.ShowSize = Loader->Cache->Producer->GetShowSize();
  params.WindowSize = Loader->Size;
  params.IsPlaying = [this] { return !Paused; };
  params.SeekTo = [this](double ms) {
    TSlmActionInfo seek;
    seek.Kind = kActionSeek;
    seek.Param = static_cast<int32_t>(std::nearbyint(ms));
    DoAction(seek);
  };
  params.SetVolume = [this](double value) {
    Volume = static_cast<float>(value);
    if (Player != nullptr) Player->SetVolume(static_cast<float>(value));
  };
  params.NoNavigation = NoNavigation;
  params.Root = Root;
  if (TSlmSlideHost* host = Loader->Cache->Producer->Host) params.Profile = host->DisplayProfile;
  Overlay = CreateShowOverlay(params);

  // While playing, position and marks are left alone, because the player's clock goes on through
  // the opening.
  if (paused) {
    Position = startMs;
    mTiming->SetShowTime(startMs);
    LastPostedTime = kForcePosition;
    ComputeNextAction(startMs);
    ComputeBarrier(startMs);
    Halted = false;
  }
  LogWrite(u"Loader Inited To Time : " + Ms(GetTickMs() - started));
}

void TSlmEngine::StopThreads(bool freeLoader, bool freeMusic) {
  if (Loader == nullptr) return;
  Loader->Terminate();
  // The loader may wait in a send to this queue: keep taking it.
  while (Loader->Running()) {
    EventList()->ProcessEvents();
    SleepMs(3);
  }
  if (freeMusic) FreeMusicPlayer();
  if (freeLoader) {
    // The root item must not keep the cache's containers or the overlay.
    Root->SetSlides(static_cast<TDrawContainer* const*>(nullptr), 0, nullptr);
    FreeAndNil(Loader);
    SlideCount = 0;
    // These are borrowed pointers into the cache that has just gone with the loader, so the count
    // and the entries are cleared together.
    std::fill(std::begin(Slides), std::end(Slides), nullptr);
    FreeAndNil(Overlay);
  }
}

void TSlmEngine::PreloadSlide(TSlideCache*, TDrawContainer* container) {
  TDeviceDrawer* drawer = Controller->Drawer;
  if (drawer == nullptr || container == nullptr || !container->Slide) return;
  // Always here, in the loader thread: its pictures are decoded at screen size ahead of their
  // transition, and the engine thread never waits for one (starting playback finds them ready).
  container->Slide->Preload(drawer);
  LogWrite(u"preload from callback.............");
  // Time 0 is the slide's own start, which is where it will first be shown.
  container->Slide->PrepareForTime(drawer, 0);
}

// --- the step -------------------------------------------------------------------------------------

void TSlmEngine::StepOnce() {
  // Volume can be changed without going through the player, so each step brings the player into
  // line with it.
  if (Player != nullptr && Player->GetVolume() != Volume.load()) Player->SetVolume(Volume.load());
  if (EventList()->IsClosed()) return;
  EventList()->ProcessEvents();
  // Requests are taken up after the whole queue has been drained, so several opens or seeks
  // waiting together lead to one opening, with the values of the latest.
  if (PendingRequest != nullptr) ProcessAsyncOpen();
  if (Loader != nullptr && !Loader->Running()) Loader->Run();

  uint32_t flags = Controller->GetDeviceState();
  bool wantPlay = false;
  if (!Paused && !Halted) {
    if (Overlay == nullptr || !Overlay->HasModalDialog()) {
      wantPlay = AreSlidesReady();
      if (wantPlay) wantPlay = IsMusicReady();
    }
  }
  if (Source == nullptr || (Source->PauseWhenInactive && (flags & kDeviceActive) == 0)) wantPlay = false;
  if (Active && CheckShowEnd()) wantPlay = false;
  // A show that ended stays at its end until a new position is asked for.
  if (!Active && EndPosted && Source != nullptr && Source->RepeatMode != 0 && mTiming->ShowTime() >= Source->ShowLength)
    wantPlay = false;
  if (!wantPlay) {
    if (Active) {
      LogWrite(u"TSlmEngine.MainLoop: SetActive(False) - Stop by not NewActive");
      // The step that stops playback draws once more even if nothing in the picture has changed.
      flags |= kDeviceResized;
    }
    SetActive(false);
  }
  // Lost and ready together mean that the screen has come back, and what the slides hold for the
  // old device is useless. It is released first, then loaded again for the new one. Playback stops
  // for this step; a later step starts it again when the slides and music are ready.
  if ((flags & (kDeviceLost | kDeviceReady)) == (kDeviceLost | kDeviceReady)) {
    FirstFramePosted = false;
    wantPlay = false;
    if (Active) LogWrite(u"TSlmEngine.MainLoop: SetActive(False) - Stop by Reinited");
    SetActive(false);
    TDeviceDrawer* drawer = Controller->Drawer;
    if (drawer != nullptr)
      for (int32_t i = 0; i < SlideCount; ++i)
        if (Slides[i]->Slide) Slides[i]->Slide->ReleaseDeviceData(drawer);
    int32_t width = 0, height = 0;
    Controller->GetDeviceSize(width, height);
    if (Loader != nullptr && (std::max(width, 10) != Loader->Size.X || std::max(height, 10) != Loader->Size.Y)) {
      LogWrite(u"OpenInt on diff size: " + Ms(width) + u" " + Ms(height));
      // This empties the slide window, so the preload loop below finds nothing to do until the new
      // loader has sent its slides. Position was stored by SetActive just above, so GetShowTime
      // gives the time the show stopped at.
      OpenSource(Source, true, static_cast<int32_t>(GetShowTime()));
    }
    if (drawer != nullptr)
      for (int32_t i = 1; i < SlideCount; ++i)
        if (Slides[i]->Slide) Slides[i]->Slide->Preload(drawer);
    LogWrite(u"DrawDevice Reinited (Slides:" + Ms(SlideCount) + u")");
  }
  if (wantPlay && !Active) {
    LogWrite(u"TSlmEngine.MainLoop: SetActive(True) - Start by NewActive");
    SetActive(true);
  }
  if (Terminated()) return;

  const double t = GetShowTime();
  if (Overlay != nullptr) Overlay->Update(t);
  PublishHostView();
  mTiming->SetClock(t);

  // A barrier is the end of a slide that waits or repeats. The clock is tested before it becomes
  // the show time, so a late step does not show a moment beyond the barrier.
  if (Active && Marks.BarrierOn && mTiming->Clock() >= Marks.BarrierTime) {
    LogWrite(u"TSlmEngine.MainLoop: SetActive(False) - Stop by Barrier");
    SetActive(false);
    if (Marks.BarrierLoop == 0) {
      Halted = true;
      mTiming->SetShowTime(Marks.BarrierTime);
      // Called with the barrier's own time, this steps past the slide just reached and finds the
      // next barrier. Halted keeps the show waiting until a new position or a paused opening
      // clears it.
      ComputeBarrier(Marks.BarrierTime);
    } else {
      // Back by whole loops until the clock is before the barrier.
      double clock = mTiming->Clock();
      // With a barrier at 30000 and a loop of 8000, a clock of 30100 goes back one loop to 22100,
      // and one of 38500 goes back floor(8500 / 8000) + 1 = 2 loops to 22500.
      clock -= (std::floor((clock - Marks.BarrierTime) / Marks.BarrierLoop) + 1) * Marks.BarrierLoop;
      mTiming->SetShowTime(clock);
    }
    Position = mTiming->ShowTime();
    if (Player != nullptr) Player->SetTimes(mTiming->ShowTime(), Marks.BarrierTime);
  } else {
    mTiming->SetShowTime(mTiming->Clock());
  }
  // The time has moved since the first check, so the end is tested again; this holds the clock at
  // the show's length before the frame is drawn.
  CheckShowEnd();

  if (Active && mTiming->ShowTime() >= Marks.ActionTime) {
    TSlmActionInfo action;
    action.Kind = kActionRunApp;
    action.Text = Marks.ActionText;
    // The text was copied first because this call overwrites the marks. Moving on before DoAction
    // also keeps the same action from firing in the next step.
    ComputeNextAction(Marks.ActionTime);
    if (!action.Text.empty()) DoAction(action);
  }

  if (SlideCount > 0) {
    if (AreSlidesCurrent())
      DrawSlides(Slides, SlideCount, Overlay, (flags & (kDeviceResized | kDeviceLost)) != 0);
    else if ((flags & kDeviceResized) != 0)
      DrawSlides(nullptr, 0, Overlay, true);
  }

  const double now = mTiming->ShowTime();
  // The distance counts in both directions, so a jump back is reported too. After a post at 1000,
  // a time of 1020 stays silent and 1021 is posted.
  if (std::fabs(now - LastPostedTime) > 20) {
    LastPostedTime = static_cast<int32_t>(std::trunc(now));
    PostEvent(kEnginePosition, {Tag, LastPostedTime, static_cast<int32_t>(std::trunc(ShowLength())), 0});
  }
}

void TSlmEngine::Step() {
  StepOnce();
  const uint32_t spent = GetTickMs() - LastTick;
  // LastTick is taken after the sleep, so spent covers the work of StepOnce alone. A step of up to
  // 16 ms rests for 3 ms, a slower one for 1 ms.
  SleepMs(spent <= 16 ? 3 : 1);
  LastTick = GetTickMs();
}

// --- playing and the clock ------------------------------------------------------------------------

double TSlmEngine::GetShowTime() {
  if (Active && Player != nullptr) return Interpolator->Next(Player->GetClock() - Position);
  return Position;
}

// Starts or stops playback and changes the meaning of Position with it. Stopping turns the offset
// back into a show time; starting turns the show time into an offset. Code that wants to set
// Position to a time must therefore stop first, or its value is overwritten here.
void TSlmEngine::SetActive(bool value) {
  if (value == Active) return;
  if (!value) {
    Interpolator->SetHold(true);
    Active = false;
    if (Player != nullptr) Player->SetPlaying(false);
    Position = mTiming->ShowTime();
    SetLoadCallbackMode(0);
    // The previous show's music played on while another opened: now it makes way.
    if (Player != nullptr && Player->Source() != Source && Player->OwnsSource() && OwnsSource && Source != nullptr) {
      FreeMusicPlayer();
      NewMusicPlayer(Source);
    }
    return;
  }
  if (TDeviceDrawer* drawer = Controller->Drawer) {
    // Pictures are loaded and prepared for the current moment before the music starts, so that
    // this work does not eat into the running clock.
    for (int32_t i = 0; i < SlideCount; ++i) {
      TSlmSlide* slide = Slides[i]->Slide.Get();
      if (slide == nullptr) continue;
      slide->Preload(drawer);
      LogWrite(u"PreloadEx Time: " + Ms(Position - Slides[i]->Start));
      slide->PrepareForTime(drawer, Position - Slides[i]->Start);
    }
  }
  if (Player != nullptr) {
    // The end limit is given before playing begins, so the player cannot run past the barrier.
    if (Player->RequestedEndLimit() != Marks.BarrierTime) Player->SetEndTime(Marks.BarrierTime);
    Player->SetPlaying(true);
  }
  Active = true;
  // Under the hold this is the player's clock less the old position: the offset from now on.
  Position = GetShowTime();
  SetLoadCallbackMode(2);
  // The hold lasts through one more reading, so the jump from the offset to a real show time is
  // not recorded as an advance.
  Interpolator->SetHold(false);
}

bool TSlmEngine::AreSlidesReady() {
  if (Active) return true;
  if (Loader == nullptr || SlideCount == 0 || Source == nullptr) return false;
  const double t = mTiming->ShowTime();
  // During the first slide's transition the slide before it would be needed, and the window does
  // not hold it. A slide starting at 8000 with a TransitionIn of 1000 is ready from 9000.
  if (t < Slides[0]->Start + Slides[0]->TransitionIn) return false;
  if (t > Slides[SlideCount - 1]->VisibleEnd) return false;
  if (SlideCount >= Loader->Cache->Capacity) return true;
  // A window still filling starts the show as soon as it holds the slide shown now (the loader made
  // and decoded it): the slides after it follow while this one plays.
  TSlideInfo next;
  Source->SlideTiming(Slides[SlideCount - 1]->PlayIndex + 1, next);
  return t < next.Start;
}

// Decides about drawing, where AreSlidesReady decides about playing. A still picture needs less:
// one or two loaded slides are enough if the time lies within them, even while the window is
// filling.
bool TSlmEngine::AreSlidesCurrent() {
  if (Active) return true;
  const double t = mTiming->ShowTime();
  if (SlideCount == 1) return t >= Slides[0]->Start + Slides[0]->TransitionIn && t <= Slides[0]->End;
  if (SlideCount == 2)
    return t >= Slides[0]->Start + Slides[0]->TransitionIn && t <= Slides[0]->VisibleEnd && t >= Slides[1]->Start &&
           t <= Slides[1]->End;
  return AreSlidesReady();
}

// Also moves a stopped player to the show time and barrier when they differ, which is how a seek
// reaches the music. While playing it leaves the player's times alone.
bool TSlmEngine::IsMusicReady() {
  if (Player == nullptr) return false;
  if (!Active && (Player->GetClock() != mTiming->ShowTime() || Player->RequestedEndLimit() != Marks.BarrierTime))
    Player->SetTimes(mTiming->ShowTime(), Marks.BarrierTime);
  const bool ready = Player->Ready();
  if (Active && !ready) LogWrite(u"TSlmEngine.IsMusicReady: False");
  return ready;
}

// A RepeatMode of 0 has no end. Otherwise the time is held at ShowLength, and the final position
// event, marked by a last value of 1, is posted once until OpenSource clears EndPosted.
bool TSlmEngine::CheckShowEnd() {
  if (Loader == nullptr || Source == nullptr || Source->RepeatMode == 0) return false;
  // The music clock stops at the show's length (its end limit): reaching the length is the end.
  if (mTiming->ShowTime() < Source->ShowLength) return false;
  mTiming->SetShowTime(Source->ShowLength);
  if (!EndPosted) {
    EndPosted = true;
    const int32_t length = static_cast<int32_t>(std::trunc(Source->ShowLength));
    PostEvent(kEnginePosition, {Tag, length, length, 1});
  }
  return true;
}

// Finds the next slide end at which the show must wait or loop. The search starts at the slide
// playing at the given time, or at the stored index when called with the current barrier's time,
// and passes over slides already finished by then. If it finds none, BarrierTime becomes the end
// of the show, or no end for a repeating one, and still serves as the player's end limit.
void TSlmEngine::ComputeBarrier(double time) {
  int32_t lastIndex = kNoPlayIndex;
  double endTime = kNoMarkTime;
  if (Source != nullptr && Source->RepeatMode != 0) {
    lastIndex = Source->SlideCount - 1;
    endTime = Source->ShowLength;
  }
  if (MarksEnabled && Source != nullptr && Source->SlideCount > 0) {
    int32_t i = time == Marks.BarrierTime ? Marks.BarrierIndex : Source->PlayIndexAt(time);
    // The budget counts only slides that end after the given time, so the search covers one full
    // round and then gives up.
    for (int32_t budget = Source->SlideCount; budget > 0 && i <= lastIndex; ++i) {
      if (i < 0) continue;
      TSlideInfo info;
      Source->SlideTiming(i, info);
      if (time >= info.End) continue;
      double loopMs = 0;
      // Play indices run on through repeats: in a show of 12 slides, index 14 is slide 2 in its
      // second round.
      if (Source->EndAction(i % Source->SlideCount, loopMs)) {
        Marks.BarrierOn = true;
        Marks.BarrierIndex = i;
        Marks.BarrierTime = info.End;
        // The transition is left out of the loop. A slide from 20000 to 30000 with a TransitionIn
        // of 2000 loops over 8000, so going back from 30000 lands at 22000, when the slide is
        // fully in.
        Marks.BarrierLoop = loopMs == 0 ? 0 : info.End - info.Start - info.TransitionIn;
        return;
      }
      --budget;
    }
  }
  Marks.BarrierOn = false;
  Marks.BarrierIndex = lastIndex;
  Marks.BarrierTime = endTime;
  Marks.BarrierLoop = 0;
}

// Finds the next slide that starts a program. Called with the time of the current action, it
// begins one index later, so that action is not found again. One round of the show is searched;
// without a hit the mark is set to no time and an empty text.
void TSlmEngine::ComputeNextAction(double time) {
  if (MarksEnabled && Source != nullptr && Source->SlideCount > 0) {
    int32_t i = time == Marks.ActionTime ? Marks.ActionIndex + 1 : Source->PlayIndexAt(time);
    for (int32_t n = 0; n < Source->SlideCount; ++n, ++i) {
      if (i < 0) continue;
      std::u16string fileName;
      if (!Source->StartApplication(i % Source->SlideCount, fileName)) continue;
      TSlideInfo info;
      Source->SlideTiming(i, info);
      // An action is due 1 ms after its slide starts. For a start of 5000, a seek to 5000 still
      // runs it at 5001, while a seek to 5001 passes it by.
      if (info.Start + 1 > time) {
        Marks.ActionIndex = i;
        Marks.ActionTime = info.Start + 1;
        Marks.ActionText = fileName;
        return;
      }
    }
  }
  Marks.ActionIndex = kNoPlayIndex;
  Marks.ActionTime = kNoMarkTime;
  Marks.ActionText.clear();
}

// --- drawing --------------------------------------------------------------------------------------

void TSlmEngine::ApplyHiderAndSharpen() {
  if (HiderOverride) {
    const uint32_t c = HiderColor.load();
    // The colour is unpacked from the lowest byte up: 0x030201 gives the bytes 1, 2 and 3.
    Root->HiderColor = TRgbColor{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)};
  } else if (Source != nullptr) {
    Root->HiderColor = Source->HiderColor;
  }
  // OpenSource clears this override, so each opening returns to the source's own sharpening; the
  // hider override stays.
  if (SharpenOverride)
    Root->Sharpen = Sharpen.load();
  else if (Source != nullptr)
    Root->Sharpen = Source->Sharpen;
}

bool TSlmEngine::DrawSlides(TDrawContainer* const* slides, int32_t count, TDrawItem* overlay, bool force) {
  const bool result = Root->SetSlides(slides, count, overlay);
  if (!result) return false;
  if (!force && !Root->IsChanged()) return result;
  // The picture has changed under a pointer that may not have moved, so the last pointer state is
  // replayed to bring the hover state up to date. It carries no button or event type, so a click
  // is not repeated.
  MouseAction(MouseState);
  try {
    if (TDeviceDrawer* drawer = Controller->Drawer) {
      TRect rect;
      if (Loader != nullptr && Loader->GetShowRect(rect)) drawer->SetViewport(rect);
    }
    ApplyHiderAndSharpen();
    if (Controller->Draw(Root)) Drawn = true;
    if (!FirstFramePosted) {
      PostEvent(kEngineFirstFrame, {});
      FirstFramePosted = true;
    }
  } catch (const std::exception& e) {  // a frame that fails is skipped
    LogWrite(std::string("TSlmEngine.DrawSlides: ") + e.what());
    return false;
  }
  return result;
}

void TSlmEngine::CaptureFrame() {
  TImage* image = nullptr;
  TDeviceDrawer* drawer = Controller->Drawer;
  // Tells the overlay that the coming drawing is for a capture; it is reset below whether or not
  // an image came out.
  if (Overlay != nullptr) Overlay->Capturing = true;
  if (drawer != nullptr && Root->SetSlides(Slides, SlideCount, Overlay)) {
    try {
      TRect rect;
      if (Loader != nullptr && Loader->GetShowRect(rect)) drawer->SetViewport(rect);
      ApplyHiderAndSharpen();
      drawer->Offscreen = 1;
      drawer->DrawItem(Root);
      image = drawer->CaptureImage();
    } catch (const std::exception& e) {  // a capture that fails gives no image
      LogWrite(std::string("TSlmEngine.CaptureFrame: ") + e.what());
      FreeAndNil(image);
    }
    // Reached after a failure as well, since the handler above does not return; later frames go to
    // the screen again.
    drawer->Offscreen = 0;
  }
  if (Overlay != nullptr) Overlay->Capturing = false;
  if (image != nullptr) {
    LogWrite(u"********************* Image " + Ms(image->Width()) + u" " + Ms(image->Height()));
    PostEvent(kEngineCapture, {}, image, true);
  } else {
    LogWrite(u"********************* Image not Assigned");
  }
}

// --- pointer and actions --------------------------------------------------------------------------

bool TSlmEngine::SlideVisibleAt(const TDrawContainer* container, double t) const {
  // The start is exclusive and the end inclusive, with the outgoing transition counted as visible.
  return container->Start < t && container->End + container->TransitionOut >= t;
}

// Offers the pointer to the overlay first, then to the visible slides from newest to oldest, as
// the newer one lies on top in a transition. The first action found ends the search. Hover state
// is rebuilt from nothing on each call and published before the action runs.
bool TSlmEngine::MouseAction(const TEnginePointer& m) {
  Hovering = false;
  HoverClass.clear();
  TSlmActionInfo action;
  bool handled = false;
  if (Overlay != nullptr) {
    TSlmObject* hit = nullptr;
    handled = Overlay->MouseEvent(m.Shift, m.X, m.Y, m.Button, m.EventType, action, hit);
    if (handled && hit != nullptr && !hit->Action.empty()) {
      Hovering = true;
      HoverClass = hit->ClassName();
    } else if (Overlay->GetPointerArea() == kPointerOverBar) {
      HoverClass = "NavPanel";
    }
  }
  if (!handled) {
    double t = mTiming->ShowTime();
    // A slide that starts at 0 would fail the exclusive test in SlideVisibleAt at exactly 0.
    if (t == 0) t = 0.1;
    for (int32_t i = SlideCount - 1; i >= 0 && !handled; --i) {
      TDrawContainer* container = Slides[i];
      if (!container->Slide || !SlideVisibleAt(container, t)) continue;
      TSlmActionInfo found;
      TSlmObject* hit = container->Slide->HandleMouse(m.Shift, static_cast<float>(m.X), static_cast<float>(m.Y),
                                                      m.Button, m.EventType, found, true);
      if (found.Kind != kActionNone) {
        action = found;
        handled = true;
      }
      if (hit != nullptr && !hit->Action.empty()) {
        Hovering = true;
        HoverClass = hit->ClassName();
      }
    }
  }
  PublishHostView();
  return DoAction(action);
}

void TSlmEngine::PublishHostView() {
  const bool dialog = Overlay != nullptr && Overlay->GetTopDialog() != nullptr;
  // Host and engine may be on different threads, so the three values are written together under
  // the lock and HostView returns a copy, never a half-updated set.
  std::lock_guard<std::mutex> lock(mHostViewLock);
  mHostView.Hovering = Hovering;
  mHostView.HoverClass = HoverClass;
  mHostView.DialogShown = dialog;
}

TSlmEngine::THostView TSlmEngine::HostView() const {
  std::lock_guard<std::mutex> lock(mHostViewLock);
  return mHostView;
}

// Carries out dialog actions here and posts the others to the host. The result is false just for
// kActionNone, which tells HandleEvent that the pointer met nothing and the event's own action may
// be used.
bool TSlmEngine::DoAction(const TSlmActionInfo& info) {
  if (info.Kind == kActionNone) return false;
  if (Overlay != nullptr && (info.Kind == kActionPrevSlide || info.Kind == kActionNextSlide ||
                             info.Kind == kActionGotoSlide || info.Kind == kActionRunPresentation))
    Overlay->CloseModalDialogs();
  if (info.Kind == kActionHelp || info.Kind == kActionOpenDialog) {
    if (Overlay != nullptr && Loader != nullptr) {
      TSlmDialog* dialog = Loader->Cache->Producer->GetDialog(info.Kind == kActionHelp ? std::u16string(u"help") : info.Text);
      if (dialog != nullptr) Overlay->ShowDialog(dialog);
    }
    return true;
  }
  // With no dialog open, a close request falls through and is posted to the host.
  if (info.Kind == kActionCloseDialog && Overlay != nullptr && Overlay->GetTopDialog() != nullptr) {
    Overlay->CloseDialog(-1);
    return true;
  }
  // Everything else, programs and addresses included, is the host's to decide.
  TObject* text = info.Text.empty() ? nullptr : New<TStrValue>(info.Text);
  PostEvent(kEngineAction, {info.Kind, info.Param}, text, text != nullptr);
  return true;
}

// --- events ---------------------------------------------------------------------------------------

void TSlmEngine::HandleEvent(TThreadEventList*, int32_t id, bool&, TObject* data) {
  switch (id) {
    case kEngineMouse: {
      auto* mouse = dynamic_cast<TEngineMouseData*>(data);
      if (mouse == nullptr) return;
      MouseState = mouse->Pointer;
      // The position and shift state are kept for the replay in DrawSlides; button and event type
      // are cleared so that they act once.
      MouseState.Button = 0;
      MouseState.EventType = 0;
      if (!MouseAction(mouse->Pointer) && mouse->Action.Kind != kActionNone) DoAction(mouse->Action);
      return;
    }
    case kEngineCaptureFrame:
      CaptureFrame();
      return;
    case kEngineCloseDialog:
      if (Overlay != nullptr) Overlay->CloseDialog(-1);
      return;
    case kEngineShowHelp:
      if (Overlay != nullptr && Loader != nullptr)
        if (TSlmDialog* dialog = Loader->Cache->Producer->GetDialog(u"help")) Overlay->ShowDialog(dialog);
      return;
    case kSlideWindowEvent:
      HandleSlideWindow(data);
      return;
    case kEngineOpen:
      if (auto* request = dynamic_cast<TOpenParams*>(data)) HandleOpenRequest(request);
      return;
    case kEngineMode:
      if (auto* mode = dynamic_cast<TModeData*>(data)) HandleMode(mode);
      return;
    default:
      SLM_FAIL("Assertion failure");
  }
}

void TSlmEngine::HandleSlideWindow(TObject* data) {
  auto* window = dynamic_cast<TSlideData*>(data);
  if (window == nullptr) return;
  SlideCount = window->Count;
  std::u16string line = u">>>>>>>>>>>>> slide list synched : ";
  for (int32_t i = 0; i < 3; ++i) {
    Slides[i] = i < window->Count ? window->Containers[i] : nullptr;
    if (Slides[i] != nullptr) line += u"  " + Ms(Slides[i]->Start) + u"-" + Ms(Slides[i]->VisibleEnd);
  }
  LogWrite(line);
}

// Merges a posted request into the one waiting. A new document replaces a waiting one, while a
// request without a document changes only tag and position, so a seek posted right after an open
// applies to the show being opened. The pause state carries over from the waiting request, or else
// from the engine.
void TSlmEngine::HandleOpenRequest(TOpenParams* posted) {
  const bool carried = PendingRequest != nullptr ? PendingRequest->Paused : Paused;
  if (posted->Document != nullptr) {
    LogWrite(u"TSlmEngine: OpenShow Async");
    TOpenParams* request = New<TOpenParams>();
    // Taken out of the posted object, whose Dispose would otherwise free them.
    request->Accessor = std::exchange(posted->Accessor, nullptr);
    request->Document = std::exchange(posted->Document, nullptr);
    request->Tag = posted->Tag;
    request->PositionMs = posted->PositionMs;
    FreeAndNil(PendingRequest);
    PendingRequest = request;
  } else {
    LogWrite(u"TSlmEngine: SetPosition Async");
    if (PendingRequest == nullptr) PendingRequest = New<TOpenParams>();
    PendingRequest->Tag = posted->Tag;
    PendingRequest->PositionMs = posted->PositionMs;
  }
  PendingRequest->Paused = carried;
  LogWrite(u"TSlmEngine: Current Pause Status: " + Flag(Paused));
  LogWrite(u"TSlmEngine: Async Pause Status: " + Flag(carried));
}

void TSlmEngine::HandleMode(TModeData* mode) {
  // StopThreads processes events in the middle of an opening, so a pause change can arrive while
  // CurrentRequest is being handled. Writing Paused directly would be lost, as ProcessAsyncOpen
  // copies the request's value over it at the end.
  TOpenParams* request = PendingRequest != nullptr ? PendingRequest : CurrentRequest;
  if (request != nullptr) {
    LogWrite(u"TSlmEngine: SetPauseEvent Async: " + Flag(mode->Paused));
    request->Paused = mode->Paused;
    return;
  }
  LogWrite(u"TSlmEngine: Before Pause Status: " + Flag(Paused));
  Paused = mode->Paused;
  LogWrite(u"TSlmEngine: SetPauseEvent Direct: " + Flag(Paused));
}

void TSlmEngine::ProcessAsyncOpen() {
  // PendingRequest is emptied before the work starts, so a request arriving during the opening
  // waits for the next step.
  CurrentRequest = std::exchange(PendingRequest, nullptr);
  LogWrite(u"TSlmEngine: Begin ProcessAsyncOpen");
  try {
    if (CurrentRequest->Document != nullptr) {
      LogWrite(u"TSlmEngine: Process AsyncEvent Open");
      TFileAccessor* accessor = std::exchange(CurrentRequest->Accessor, nullptr);
      TIniFile* document = std::exchange(CurrentRequest->Document, nullptr);
      Open(accessor, document, true, true, CurrentRequest->PositionMs);
    } else {
      LogWrite(u"TSlmEngine: Process AsyncEvent SetPosition");
      // Must come before Position is set, since stopping writes the old show time into it. The
      // player follows later, when IsMusicReady sees the difference.
      SetActive(false);
      Position = CurrentRequest->PositionMs;
      mTiming->SetShowTime(CurrentRequest->PositionMs);
      LastPostedTime = kForcePosition;
      ComputeNextAction(CurrentRequest->PositionMs);
      ComputeBarrier(CurrentRequest->PositionMs);
      Halted = false;
    }
    LogWrite(u"TSlmEngine: Process AsyncEvent Curren Pause Status: " + Flag(Paused));
    LogWrite(u"TSlmEngine: Process AsyncEvent New Pause Status: " + Flag(CurrentRequest->Paused));
    // Tag and pause state are taken over after success; if the opening throws, the engine keeps
    // its old ones.
    Tag = CurrentRequest->Tag;
    Paused = CurrentRequest->Paused;
  } catch (const std::exception& e) {
    // A document the show cannot be built from is refused; the engine thread goes on.
    LogWrite(std::string("TSlmEngine: the show could not be opened: ") + e.what());
  }
  FreeAndNil(CurrentRequest);
}

}  // namespace slm
