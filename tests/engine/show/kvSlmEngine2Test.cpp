// The show engine stepped by hand on the test's thread: the slide loader runs on its own thread,
// the music player is stepped after each engine step on a fake audio device whose clock the test
// moves, and the drawer records what it is asked to draw.
#include "engine/show/kvSlmEngine2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTestSupport.h"
#include "engine/loading/kvSlmSlideLoader2.h"
#include "engine/music/kvSlmMusicPlayer2.h"
#include "engine/overlay/OverlayTestSupport.h"
#include "engine/overlay/SlmNavigationPanel3.h"
#include "engine/overlay/SlmThirdSlide3.h"
#include "engine/show/SlmRootItem.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/gl/RenderServices.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm::test {

namespace {

struct TPosted {
  int32_t Time, Length;
  bool AtEnd;
};

struct TPostedAction {
  int32_t Kind, Param;
  std::string Text;
};

// An overlay that records what the engine asks of it; its modal flag is the test's.
class TRecordingOverlay : public TShowOverlay {
 public:
  std::vector<std::string> Calls;
  bool Modal = false;
  TRef<TSlmDialog> Top;

  void Draw(TDeviceDrawer*) override {}
  void ShowDialog(TSlmDialog* dialog) override {
    Calls.push_back("ShowDialog " + WideToUTF8(dialog->Name));
    Top = TRef<TSlmDialog>::Adopt(dialog);
  }
  void CloseDialog(int32_t index) override { Calls.push_back("CloseDialog " + std::to_string(index)); }
  TSlmDialog* GetTopDialog() override { return Top.Get(); }
  void CloseModalDialogs() override { Calls.push_back("CloseModalDialogs"); }
  bool HasModalDialog() override { return Modal; }
  bool MouseEvent(uint32_t, int32_t, int32_t, int32_t, uint8_t, TSlmActionInfo&, TSlmObject*&) override { return false; }
  int32_t GetPointerArea() override { return kPointerIdle; }
  void Update(double) override {}

 protected:
  ~TRecordingOverlay() override = default;
};

// Installs a creator of recording overlays; Made is the last one.
class TOverlayInstall {
 public:
  TOverlayInstall() : mPrevious(ShowOverlayCreator) {
    ShowOverlayCreator = [this](const TShowOverlayParams& params) -> TShowOverlay* {
      Params = params;
      Made = New<TRecordingOverlay>();
      return Made;
    };
  }
  ~TOverlayInstall() { ShowOverlayCreator = mPrevious; }
  TRecordingOverlay* Made = nullptr;  // the engine's
  TShowOverlayParams Params;

 private:
  TShowOverlayCreator mPrevious;
};

struct TEngineRig {
  // On the recording drawer (800 x 600), or with a size on the GL drawer off screen; as the editor
  // makes it (without navigation bar) unless told otherwise; on the fake audio device, or on the
  // real output.
  explicit TEngineRig(TPoint glSize = {}, bool noNavigation = true, bool fakeAudio = true) {
    if (fakeAudio) {
      Device = MakeRef<TFakeAudioDevice>();
      DeviceInstall.emplace(Device.Get());
    }
    DrawDevice = MakeRef<TDrawDevice>(nullptr);
    TShowDrawerHooks hooks = ShowDrawerHooks;
    if (glSize.X > 0) {
      InstallRenderServices();
      DrawDevice->SetBounds(TRect{0, 0, glSize.X, glSize.Y}, TPoint{0, 0}, false);
    } else {
      DrawDevice->SetBounds(TRect{0, 0, 800, 600}, TPoint{0, 0}, false);
      hooks.Create = [this]() -> TDeviceDrawer* { return Drawer = New<TEngineRecordingDrawer>(); };
      hooks.ScreenReady = [](TDeviceDrawer*) { return true; };
      hooks.ScreenRect = [this](TDeviceDrawer*) { return DrawDevice->Bounds(); };
      hooks.SetScreenLost = [this](TDeviceDrawer*, std::function<void()> lost) { Lost = std::move(lost); };
    }
    Engine = MakeRef<TSlmEngine>(App, DrawDevice.Get(), false, true, noNavigation, hooks);
    Engine->ThreadsByHand = true;
    Engine->OnPosition = [this](TCustomSlmEngine*, int32_t time, int32_t length, bool atEnd) {
      Positions.push_back({time, length, atEnd});
    };
    Engine->OnEvent = [this](TCustomSlmEngine*, TSlmEventData* data) {
      Events.push_back(data->Id);
      if (data->Id == kEngineOpened) Opened = data->Ints;
      if (data->Id == kEngineCapture) Captured = TRef<TImage>::Share(dynamic_cast<TImage*>(data->Data));
      if (data->Id == kEngineAction) {
        auto* text = dynamic_cast<TStrValue*>(data->Data);
        Actions.push_back({data->Ints[0], data->Ints[1], text != nullptr ? WideToUTF8(text->Value) : ""});
      }
    };
  }
  ~TEngineRig() {
    Engine.Reset();
    App->PumpAll();
  }

  TIniFile* Document(const std::vector<int>& times, const std::string& mainKeys,
                     const std::vector<std::string>& slideKeys) {
    return MakeShowDocument(times, "opt_pausewheninactive=0\n" + mainKeys, slideKeys);
  }
  // Opens synchronously, as a host does before the engine thread runs.
  void Open(const std::vector<int>& times, const std::string& mainKeys = "",
            const std::vector<std::string>& slideKeys = {}, int32_t startMs = 0) {
    Engine->Open(CreateFileAccessor(), Document(times, mainKeys, slideKeys), true, true, startMs);
  }
  void Post(int32_t id, TObject* data) { Engine->EventList()->Post(id, data); }
  void SetPaused(bool paused) { Post(kEngineMode, New<TModeData>(paused)); }
  // kind 0 move, 1 press, 2 release of the left button.
  void Mouse(int32_t x, int32_t y, uint8_t kind) {
    auto* mouse = New<TEngineMouseData>();
    mouse->Pointer.X = x;
    mouse->Pointer.Y = y;
    mouse->Pointer.Button = kind == 0 ? 0 : 1;
    mouse->Pointer.EventType = kind;
    Post(kEngineMouse, mouse);
  }

  void Step() {
    Engine->StepOnce();
    if (TSlmMusicPlayer* player = Engine->Player) {
      player->StepOnce();
      player->Loader()->EventList()->ProcessEvents();
    }
    App->PumpAll();
  }
  bool StepUntil(const std::function<bool()>& done) {
    for (const uint32_t start = GetTickMs(); !done();) {
      if (GetTickMs() - start > kHangMs) return false;
      Step();
      std::this_thread::yield();
    }
    return true;
  }
  bool Play() {
    SetPaused(false);
    return StepUntil([&] { return Engine->Active.load(); });
  }
  double ShowTime() const { return Engine->Timing()->ShowTime(); }
  // Moves the device clock on by stepMs per engine step, count steps.
  void Run(int count, double stepMs = 20) {
    for (int i = 0; i < count; ++i) {
      Device->Clock = Device->Clock + stepMs;
      Step();
    }
  }
  // Runs until the show time reaches ms (false when it does not within the steps that takes).
  bool RunTo(double ms, double stepMs = 20) {
    for (int guard = static_cast<int>((ms - ShowTime()) / stepMs) + 50; ShowTime() < ms; --guard) {
      if (guard < 0) return false;
      Run(1, stepMs);
    }
    return true;
  }
  int32_t Count(int32_t id) const { return static_cast<int32_t>(std::count(Events.begin(), Events.end(), id)); }

  TPumpApplication* App = EnginePumpApplication();
  TRef<TFakeAudioDevice> Device;
  std::optional<TFakeDeviceInstall> DeviceInstall;
  TShowRig Show;  // the effect library of the documents opened here
  TRef<TDrawDevice> DrawDevice;
  TEngineRecordingDrawer* Drawer = nullptr;  // the controller's
  std::function<void()> Lost;
  TRef<TSlmEngine> Engine;
  std::vector<TPosted> Positions;
  std::vector<int32_t> Events;
  std::vector<int32_t> Opened;
  std::vector<TPostedAction> Actions;
  TRef<TImage> Captured;
};

TOpenParams* OpenRequest(int32_t tag, int32_t positionMs, bool withDocument) {
  TOpenParams* request = New<TOpenParams>();
  request->Tag = tag;
  request->PositionMs = positionMs;
  if (withDocument) {
    request->Accessor = CreateFileAccessor();
    request->Document = MakeShowDocument({1000}, "opt_scr_full=0");
  }
  return request;
}

}  // namespace

TEST(ShowEngine, RequestsMergeWhileAnOpeningWaits) {
  TEngineRig rig;
  TSlmEngine* engine = rig.Engine.Get();
  rig.Post(kEngineOpen, OpenRequest(1, 500, true));
  rig.Engine->EventList()->ProcessEvents();
  ASSERT_NE(engine->PendingRequest, nullptr);
  TIniFile* first = engine->PendingRequest->Document;
  ASSERT_NE(first, nullptr);

  // A position keeps the waiting document and takes the newer tag and time; a pause state goes
  // into the request, not into the engine.
  rig.Post(kEngineOpen, OpenRequest(2, 900, false));
  rig.SetPaused(false);
  rig.Engine->EventList()->ProcessEvents();
  EXPECT_EQ(engine->PendingRequest->Document, first);
  EXPECT_EQ(engine->PendingRequest->Tag, 2);
  EXPECT_EQ(engine->PendingRequest->PositionMs, 900);
  EXPECT_FALSE(engine->PendingRequest->Paused);
  EXPECT_TRUE(engine->Paused);

  // Another opening replaces the document and carries the waiting pause state over.
  rig.Post(kEngineOpen, OpenRequest(3, 100, true));
  rig.Engine->EventList()->ProcessEvents();
  EXPECT_NE(engine->PendingRequest->Document, first);
  EXPECT_EQ(engine->PendingRequest->Tag, 3);
  EXPECT_FALSE(engine->PendingRequest->Paused);

  // Applying it opens the show at its time and takes over tag and pause state.
  rig.Step();
  EXPECT_EQ(engine->PendingRequest, nullptr);
  EXPECT_EQ(engine->Tag, 3);
  EXPECT_FALSE(engine->Paused);
  ASSERT_NE(engine->Source, nullptr);
  EXPECT_EQ(engine->Position, 100);
  EXPECT_EQ(rig.Count(kEngineOpened), 1);
  EXPECT_EQ(rig.Opened, (std::vector<int32_t>{800, 600, 2}));

  // With nothing waiting, a pause state is the engine's at once.
  rig.SetPaused(true);
  rig.Engine->EventList()->ProcessEvents();
  EXPECT_TRUE(engine->Paused);
}

TEST(ShowEngine, ADamagedDocumentIsRefusedAndTheEngineGoesOn) {
  TEngineRig rig;
  rig.Open({3000, 6000, 9000});
  TSlmSource* before = rig.Engine->Source;
  // Slide times that run backwards cannot make a show.
  TOpenParams* request = New<TOpenParams>();
  request->Tag = 7;
  request->Accessor = CreateFileAccessor();
  request->Document = MakeShowDocument({3000, 1000});
  rig.Post(kEngineOpen, request);
  rig.Step();
  EXPECT_EQ(rig.Engine->Source, before);
  EXPECT_NE(rig.Engine->Tag, 7);
  EXPECT_TRUE(rig.Play());
}

// Slides are prepared on the drawer (their pictures decoded and handed over) in the loader thread
// as they come, paused or not, so that neither starting nor a transition waits for them.
TEST(ShowEngine, TheLoaderPreparesEverySlideAsItComes) {
  TEngineRig rig;
  rig.Open({3000, 6000, 9000});
  ASSERT_TRUE(rig.StepUntil([&] { return rig.Engine->SlideCount == 3; }));
  EXPECT_FALSE(rig.Engine->Active);
  ASSERT_NE(rig.Drawer, nullptr);
  for (int32_t i = 0; i < rig.Engine->SlideCount; ++i)
    EXPECT_EQ(rig.Engine->Slides[i]->Slide->PreloadedDrawer, rig.Drawer) << "play index " << rig.Engine->Slides[i]->PlayIndex;
}

// The show clock starts once the slide shown at the start is ready, without waiting for the rest
// of the window; the later slides join while it plays.
TEST(ShowEngine, TheShowStartsWithTheFirstSlideAloneReady) {
  TEngineRig rig;
  rig.Show.Effects->Slides = {{u"dissolve", 1000, 1000}, {u"quick", 0, 0}, {u"quick", 0, 0}};
  rig.Open({3000, 6000, 9000});
  // The loader holds back the slide after the first until the test lets it go. What the loader's
  // thread uses is its own: the thread may still run it while the test's locals go.
  struct TGate {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Released = false;
  };
  const auto gate = std::make_shared<TGate>();
  TSlideCache* cache = rig.Engine->Loader->Cache;
  cache->OnPreload = [gate, preload = cache->OnPreload](TSlideCache* owner, TDrawContainer* container) {
    if (container->PlayIndex >= 1) {
      std::unique_lock<std::mutex> hold(gate->Lock);
      gate->Changed.wait(hold, [&] { return gate->Released; });
    }
    preload(owner, container);
  };
  const auto release = [gate] {
    std::lock_guard<std::mutex> hold(gate->Lock);
    gate->Released = true;
    gate->Changed.notify_all();
  };
  // Let go on every way out, before the engine stops its loader.
  struct TRelease {
    std::function<void()> Go;
    ~TRelease() { Go(); }
  } guard{release};
  EXPECT_TRUE(rig.Play()) << "the show waited for the whole window";
  EXPECT_EQ(rig.Engine->SlideCount, 2);
  EXPECT_EQ(rig.Engine->Slides[1]->PlayIndex, 0);
  release();
  ASSERT_TRUE(rig.StepUntil([&] { return rig.Engine->SlideCount == 3; }));
  ASSERT_TRUE(rig.RunTo(4000));
  EXPECT_TRUE(rig.Engine->Active);
}

TEST(ShowEngine, PlaysOnTheMusicClockDrawsAndReportsItsPosition) {
  TEngineRig rig;
  rig.Open({3000, 6000, 9000}, "", {}, 1000);
  EXPECT_EQ(rig.ShowTime(), 1000);
  ASSERT_TRUE(rig.StepUntil([&] { return rig.Engine->SlideCount == 3; }));
  EXPECT_FALSE(rig.Engine->Active);  // paused as the host asked
  ASSERT_TRUE(rig.Play());
  ASSERT_TRUE(rig.RunTo(4000));
  EXPECT_NEAR(rig.ShowTime(), 4000, 20);
  EXPECT_TRUE(rig.Engine->Drawn);
  EXPECT_EQ(rig.Count(kEngineFirstFrame), 1);
  ASSERT_NE(rig.Drawer, nullptr);
  EXPECT_GT(rig.Drawer->Calls.size(), 0u);

  // Positions: more than 20 ms apart, rising, never at the end of a repeating show.
  ASSERT_GE(rig.Positions.size(), 10u);
  for (size_t i = 1; i < rig.Positions.size(); ++i) {
    EXPECT_GT(rig.Positions[i].Time - rig.Positions[i - 1].Time, 20) << i;
    EXPECT_FALSE(rig.Positions[i].AtEnd);
    EXPECT_EQ(rig.Positions[i].Length, 9000);
  }

  // Pausing holds the time; a position request moves it and is reported at once.
  rig.SetPaused(true);
  rig.Run(3);
  EXPECT_FALSE(rig.Engine->Active);
  const double held = rig.ShowTime();
  rig.Run(10);
  EXPECT_EQ(rig.ShowTime(), held);
  const int32_t tag = rig.Engine->NextOpenCounter();
  rig.Post(kEngineOpen, OpenRequest(tag, 7500, false));
  rig.Step();
  EXPECT_EQ(rig.ShowTime(), 7500);
  EXPECT_EQ(rig.Positions.back().Time, 7500);
}

TEST(ShowEngine, ANonRepeatingShowEndsOnceAndStaysAtItsLength) {
  TEngineRig rig;
  rig.Open({1000, 2000, 3000}, "opt_repeat=stop");
  ASSERT_TRUE(rig.Play());
  ASSERT_TRUE(rig.StepUntil([&] {
    rig.Run(1);
    return !rig.Engine->Active;
  }));
  rig.Run(40);
  EXPECT_FALSE(rig.Engine->Active);
  EXPECT_EQ(rig.ShowTime(), 3000);
  int ends = 0;
  for (const TPosted& p : rig.Positions) ends += p.AtEnd ? 1 : 0;
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(rig.Positions.back().Time, 3000);
  EXPECT_TRUE(rig.Positions.back().AtEnd);
  // A position before the end plays again.
  rig.Post(kEngineOpen, OpenRequest(rig.Engine->NextOpenCounter(), 500, false));
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Engine->Active.load(); }));
}

TEST(ShowEngine, BarriersPauseOrLoopTheShowOnlyWithMarksEnabled) {
  struct Case {
    const char* Name;
    const char* EndAction;
    bool Marks;
    bool Halted;
    double TimeAfter;  // the show time right after the barrier
  };
  // Slide 2 runs from 3000 (its transition 1000 ms: its own part 4000..5000), barrier at 5000. The
  // music clock stops at the barrier, so a loop goes back from 5000 exactly.
  const Case cases[] = {
      {"pause", "Pers_EndAction=pause", true, true, 5000},
      {"loop of 1000 ms", "Pers_EndAction=loop", true, false, 4000},
      {"the editor finds no barrier", "Pers_EndAction=pause", false, false, 5030},
  };
  for (const Case& c : cases) {
    TEngineRig rig;
    rig.Show.Effects->Slides = {{u"quick", 0, 0}, {u"dissolve", 1000, 1000}, {u"quick", 0, 0}};
    rig.Engine->MarksEnabled = c.Marks;
    rig.Open({3000, 5000, 9000}, "", {"", c.EndAction}, 3980);
    ASSERT_TRUE(rig.Play()) << c.Name;
    // Steps of 50 ms from 3980 reach 5030 first after 5000.
    for (int i = 0; i < 21; ++i) rig.Run(1, 50);
    EXPECT_EQ(rig.Engine->Halted, c.Halted) << c.Name;
    EXPECT_DOUBLE_EQ(rig.ShowTime(), c.TimeAfter) << c.Name;
    if (c.Halted) {
      rig.Run(10, 50);
      EXPECT_DOUBLE_EQ(rig.ShowTime(), 5000) << c.Name << ": a halted show stays";
      EXPECT_FALSE(rig.Engine->Active) << c.Name;
    }
  }
}

TEST(ShowEngine, TimedStartProgramsGoToTheHostAndAreNotRun) {
  for (bool marks : {true, false}) {
    TEngineRig rig;
    rig.Engine->MarksEnabled = marks;
    rig.Open({1000, 2000, 3000}, "", {"", "Pers_RunApp=1\nRunAppFN=tools/convert.sh"});
    ASSERT_TRUE(rig.Play());
    ASSERT_TRUE(rig.RunTo(2500));
    if (marks) {
      ASSERT_EQ(rig.Actions.size(), 1u);
      EXPECT_EQ(rig.Actions[0].Kind, kActionRunApp);
      EXPECT_EQ(rig.Actions[0].Text, "tools/convert.sh");
    } else {
      EXPECT_TRUE(rig.Actions.empty());
    }
  }
}

TEST(ShowEngine, ActionsOfTheShowAreHandledByTheOverlayOrPostedToTheHost) {
  TOverlayInstall overlays;
  TEngineRig rig;
  // A help dialog in the document.
  rig.Open({1000, 2000, 3000}, "[dialog_1_]\nhelp=1\n");
  ASSERT_NE(overlays.Made, nullptr);
  EXPECT_EQ(overlays.Params.ShowLength, 3000);
  EXPECT_TRUE(overlays.Params.NoNavigation);
  TRecordingOverlay* overlay = overlays.Made;

  struct Case {
    uint8_t Kind;
    int32_t Param;
    const char16_t* Text;
    std::vector<std::string> OverlayCalls;
  };
  const Case cases[] = {
      {kActionExit, 0, u"", {}},
      {kActionNextSlide, 0, u"", {"CloseModalDialogs"}},
      {kActionGotoSlide, 3, u"", {"CloseModalDialogs"}},
      {kActionOpenWebSite, 0, u"https://example.org", {}},
      {kActionRunApp, 0, u"setup.exe", {}},
      {kActionRunPresentation, 0, u"other.slmshow", {"CloseModalDialogs"}},
      {kActionCloseDialog, 0, u"", {}},  // no dialog open: the host's
      {kActionSeek, 1234, u"", {}},
  };
  for (const Case& c : cases) {
    overlay->Calls.clear();
    rig.Actions.clear();
    TSlmActionInfo info;
    info.Kind = c.Kind;
    info.Param = c.Param;
    info.Text = c.Text;
    EXPECT_TRUE(rig.Engine->DoAction(info)) << int(c.Kind);
    rig.App->PumpAll();
    ASSERT_EQ(rig.Actions.size(), 1u) << int(c.Kind);
    EXPECT_EQ(rig.Actions[0].Kind, c.Kind);
    EXPECT_EQ(rig.Actions[0].Param, c.Param);
    EXPECT_EQ(rig.Actions[0].Text, WideToUTF8(c.Text));
    EXPECT_EQ(overlay->Calls, c.OverlayCalls) << int(c.Kind);
  }
  EXPECT_FALSE(rig.Engine->DoAction(TSlmActionInfo{}));

  // Help and dialogs are the engine's own: shown in the overlay, closed there, never posted.
  rig.Actions.clear();
  overlay->Calls.clear();
  TSlmActionInfo help;
  help.Kind = kActionHelp;
  rig.Engine->DoAction(help);
  TSlmActionInfo close;
  close.Kind = kActionCloseDialog;
  rig.Engine->DoAction(close);
  rig.App->PumpAll();
  EXPECT_TRUE(rig.Actions.empty());
  ASSERT_EQ(overlay->Calls.size(), 2u);
  EXPECT_EQ(overlay->Calls[0].rfind("ShowDialog", 0), 0u) << overlay->Calls[0];
  EXPECT_EQ(overlay->Calls[1], "CloseDialog -1");

  // A modal dialog keeps the show from playing.
  overlay->Modal = true;
  rig.SetPaused(false);
  rig.Run(30);
  EXPECT_FALSE(rig.Engine->Active);
  EXPECT_TRUE(rig.Engine->HostView().DialogShown) << "the host sees the dialog on screen";
  overlay->Modal = false;
  EXPECT_TRUE(rig.StepUntil([&] { return rig.Engine->Active.load(); }));
  overlay->Top.Reset();
  rig.Run(1);
  EXPECT_FALSE(rig.Engine->HostView().DialogShown);
}

// The overlay's callbacks: a seek goes to the host as action 19 at the nearest whole millisecond,
// a volume goes to the music player, and the overlay learns whether the show plays.
TEST(ShowEngine, TheOverlaysCallbacksSeekThroughTheHostAndSetTheMusicVolume) {
  TOverlayInstall overlays;
  TEngineRig rig;
  rig.Open({1000, 2000, 3000});
  ASSERT_NE(overlays.Made, nullptr);
  const TShowOverlayParams& p = overlays.Params;
  ASSERT_TRUE(p.SeekTo && p.SetVolume && p.IsPlaying);
  EXPECT_EQ(p.Accessor, rig.Engine->Source->Accessor);
  EXPECT_EQ(p.Root, rig.Engine->Root);

  p.SeekTo(1234.6);
  rig.App->PumpAll();
  ASSERT_EQ(rig.Actions.size(), 1u);
  EXPECT_EQ(rig.Actions[0].Kind, kActionSeek);
  EXPECT_EQ(rig.Actions[0].Param, 1235);

  ASSERT_NE(rig.Engine->Player, nullptr);
  p.SetVolume(0.25);
  EXPECT_FLOAT_EQ(rig.Engine->Volume.load(), 0.25f);
  EXPECT_FLOAT_EQ(rig.Engine->Player->GetVolume(), 0.25f);
  rig.Step();
  EXPECT_FLOAT_EQ(rig.Engine->Player->GetVolume(), 0.25f) << "the step keeps the overlay's volume";

  EXPECT_FALSE(p.IsPlaying());
  ASSERT_TRUE(rig.Play());
  EXPECT_TRUE(p.IsPlaying());
}

TEST(ShowEngine, AnOpeningWhilePlayingSwapsTheShowAndKeepsTheClockAndMusic) {
  TEngineRig rig;
  rig.Open({3000, 6000, 9000});
  ASSERT_TRUE(rig.Play());
  ASSERT_TRUE(rig.RunTo(1000));
  TSlmSource* first = rig.Engine->Source;
  TSlmMusicPlayer* player = rig.Engine->Player;

  TOpenParams* request = OpenRequest(rig.Engine->NextOpenCounter(), 8000, true);
  request->Paused = false;
  rig.Post(kEngineOpen, request);
  rig.Step();
  EXPECT_NE(rig.Engine->Source, first);
  // The start time is ignored: the show goes on at the running clock with the same player, which
  // now owns the previous show.
  EXPECT_LT(rig.ShowTime(), 2000);
  EXPECT_EQ(rig.Engine->Player, player);
  EXPECT_EQ(player->Source(), first);
  EXPECT_TRUE(player->OwnsSource());
  EXPECT_EQ(rig.Count(kEngineOpened), 2);
  rig.Run(3);
  EXPECT_EQ(rig.Count(kEngineFirstFrame), 1) << "a new opening is no new first frame";

  // When playback next stops, the previous show's music makes way for the new show's.
  rig.SetPaused(true);
  rig.Run(3);
  ASSERT_NE(rig.Engine->Player, nullptr);
  EXPECT_EQ(rig.Engine->Player->Source(), rig.Engine->Source);
}

TEST(ShowEngine, ADeviceThatComesBackRedrawsAndReportsTheFirstFrameAgain) {
  struct Case {
    const char* Name;
    TRect Bounds;  // of the device when it comes back
    int32_t LoaderWidth;
  };
  const Case cases[] = {
      {"the same size", {0, 0, 800, 600}, 800},
      {"a new size reopens the show at its time", {0, 0, 640, 480}, 640},
  };
  for (const Case& c : cases) {
    TEngineRig rig;
    rig.Open({3000, 6000, 9000});
    ASSERT_TRUE(rig.Play()) << c.Name;
    ASSERT_TRUE(rig.RunTo(500)) << c.Name;
    EXPECT_EQ(rig.Count(kEngineFirstFrame), 1) << c.Name;
    ASSERT_TRUE(rig.Lost) << c.Name;
    rig.DrawDevice->SetBounds(c.Bounds, TPoint{0, 0}, false);
    rig.Lost();
    rig.Run(1);
    EXPECT_FALSE(rig.Engine->Active) << c.Name << ": a device that came back stops playback";
    EXPECT_NEAR(rig.ShowTime(), 520, 20) << c.Name;
    ASSERT_NE(rig.Engine->Loader, nullptr);
    EXPECT_EQ(rig.Engine->Loader->Size.X, c.LoaderWidth) << c.Name;
    EXPECT_TRUE(rig.StepUntil([&] { return rig.Engine->Active.load(); })) << c.Name;
    rig.Run(2);
    EXPECT_EQ(rig.Count(kEngineFirstFrame), 2) << c.Name;
    EXPECT_EQ(rig.Count(kEngineOpened), 1) << c.Name << ": a reopen is no new opening";
  }
}

// The frame as "A8R8G8B8".
TRef<TSysBitmap> FrameBitmap(TImage* image) {
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(image->Width(), image->Height(), FormatA8R8G8B8));
  bitmap->CopyFrom(image->GetBitmap());
  return bitmap;
}

// Compares the frame with tests/data/engine/<name>.png (SLM_UPDATE_RENDER_REFERENCES=1 writes it).
void ExpectFrameMatches(TImage* image, const std::string& name) {
  ASSERT_NE(image, nullptr) << name;
  test::ExpectFrameMatches(FrameBitmap(image).Get(), name, "engine");
}

// A fixture show of three coloured slides plays off screen on the GL drawer; frames captured at
// given show times equal their reference pictures (the bands beside the 4:3 show are the hider's
// colour).
TEST(ShowEngine, AFixtureShowPlaysOffScreenLikeItsReferenceFrames) {
  TEngineRig rig(TPoint{400, 240});
  rig.Show.Effects->Slides = {{u"quick", 0, 0}, {u"dissolve", 1000, 1000}, {u"quick", 0, 0}};
  rig.Engine->Open(CreateFileAccessor(),
                   MakeShowDocument({3000, 6000, 9000},
                                    "opt_scr_width=320\nopt_scr_height=240\nopt_pausewheninactive=0\n"
                                    "opt_scr_hidercolor=8421504",
                                    {"bstyle=1\nbcolor=16711680", "bstyle=1\nbcolor=255", "bstyle=1\nbcolor=65280"}),
                   true, true, 0);
  ASSERT_TRUE(rig.Play());
  struct Case {
    double Time;
    const char* Name;
  };
  const Case cases[] = {{1500, "ShowFrame_1500"}, {5000, "ShowFrame_5000"}, {7500, "ShowFrame_7500"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.RunTo(c.Time)) << c.Name;
    EXPECT_DOUBLE_EQ(rig.ShowTime(), c.Time) << c.Name;
    // Held there while the frame is taken.
    rig.SetPaused(true);
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Engine->Active && rig.Engine->AreSlidesCurrent(); })) << c.Name;
    rig.Captured.Reset();
    rig.Post(kEngineCaptureFrame, nullptr);
    ASSERT_TRUE(rig.StepUntil([&] { return bool(rig.Captured); })) << c.Name;
    EXPECT_EQ(rig.Captured->Width(), 400);
    ExpectFrameMatches(rig.Captured.Get(), c.Name);
    ASSERT_TRUE(rig.Play()) << c.Name;
  }
  EXPECT_EQ(rig.Count(kEngineFirstFrame), 1);
}

// The first slide comes in by its own transition from the empty starting slide: black first,
// then more and more of the slide, and the slide alone once its transition is over.
TEST(ShowEngine, TheFirstSlideFadesInFromBlack) {
  TEngineRig rig(TPoint{320, 240});
  rig.Show.Effects->Slides = {{u"dissolve", 1000, 1000}, {u"quick", 0, 0}};
  rig.Engine->Open(CreateFileAccessor(),
                   MakeShowDocument({3000, 6000}, "opt_scr_width=320\nopt_scr_height=240\nopt_pausewheninactive=0",
                                    {"bstyle=1\nbcolor=255", "bstyle=1\nbcolor=16711680"}),
                   true, true, 0);
  ASSERT_TRUE(rig.Play());
  struct Case {
    double Time;
    int MinRed, MaxRed;
  };
  const Case cases[] = {{250, 20, 110}, {500, 90, 170}, {750, 150, 235}, {1500, 253, 255}};
  int previous = -1;
  for (const Case& c : cases) {
    ASSERT_TRUE(rig.RunTo(c.Time)) << c.Time;
    rig.SetPaused(true);
    ASSERT_TRUE(rig.StepUntil([&] { return !rig.Engine->Active && rig.Engine->AreSlidesCurrent(); })) << c.Time;
    rig.Captured.Reset();
    rig.Post(kEngineCaptureFrame, nullptr);
    ASSERT_TRUE(rig.StepUntil([&] { return bool(rig.Captured); })) << c.Time;
    const uint32_t pixel = PixelAt(FrameBitmap(rig.Captured.Get()).Get(), 160, 120);
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    EXPECT_GE(red, c.MinRed) << "at " << c.Time << " ms: " << std::hex << pixel;
    EXPECT_LE(red, c.MaxRed) << "at " << c.Time << " ms: " << std::hex << pixel;
    EXPECT_EQ(pixel & 0xFFFF, 0u) << "at " << c.Time << " ms: only red over black";
    EXPECT_GT(red, previous) << "at " << c.Time << " ms";
    previous = red;
    ASSERT_TRUE(rig.Play()) << c.Time;
  }
}

// The frame as the engine draws it on the device, the overlay included (a capture leaves the bar
// out), read back as "A8R8G8B8".
TRef<TSysBitmap> DrawnFrame(TSlmEngine* engine) {
  TDeviceDrawer* drawer = engine->Controller->Drawer;
  TRect rect;
  if (engine->Loader->GetShowRect(rect)) drawer->SetViewport(rect);
  drawer->Offscreen = 1;
  drawer->DrawItem(engine->Root);
  TRef<TImage> image = TRef<TImage>::Adopt(drawer->CaptureImage());
  drawer->Offscreen = 0;
  if (!image) return {};
  return FrameBitmap(image.Get());
}

// A show with a navigation bar played through the engine off screen: the bar is drawn over the
// slides (and left out of captures), the pointer over it lights its button, and a click on the
// "forward" button reaches the host, which moves the show to the next slide.
TEST(ShowEngine, TheNavigationBarIsDrawnOverTheShowAndItsButtonsAct) {
  SLM_REQUIRE(HaveTools({"convert"}), "ImageMagick missing");
  PrepareBarServices();
  SetScreenDpi(96, 96);
  TempDir dir;
  ASSERT_TRUE(WriteClassicTextures(dir));
  WriteBytes(dir / "NavBar.ini",
             ClassicBarIni("[Action-forward]\r\nBtnTextureNormalBounds=0,0,20,20\r\nflnm_BtnTextureNormal=faces.png\r\n"
                           "BtnTextureHoverBounds=20,0,20,20\r\nBtnTexturePressedBounds=40,0,20,20\r\n"
                           "BgTextureNormalBounds=0,0,24,20\r\nflnm_BgTextureNormal=bg.png\r\n"));
  // 10% of 220 is the bar's own 22 pixels: it shows 1:1 in the middle of the window.
  TEngineRig rig(TPoint{400, 220}, false);
  rig.Show.Effects->Slides = {{u"quick", 0, 0}, {u"quick", 0, 0}, {u"quick", 0, 0}};
  rig.Engine->Open(CreateFileAccessor(),
                   MakeShowDocument({3000, 6000, 9000},
                                    "opt_scr_width=400\nopt_scr_height=220\nopt_pausewheninactive=0\nopt_fcp=1\n"
                                    "opt_nav_inifile=" + (dir / "NavBar.ini") +
                                        "\nopt_newnavbuttons_count=1\nopt_newnavbutton1=forward\n",
                                    {"bstyle=1\nbcolor=8421504", "bstyle=1\nbcolor=16711680", "bstyle=1\nbcolor=65280"}),
                   true, true, 1000);
  auto* overlay = dynamic_cast<TThirdSlide*>(rig.Engine->Overlay);
  ASSERT_NE(overlay, nullptr) << "the engine makes the show overlay";
  ASSERT_NE(overlay->Panel, nullptr);
  const TRect bar = overlay->Panel->BarRect;
  ASSERT_EQ(bar.Bottom - bar.Top, 22);
  // The button's face lies at (14..33, 1..20) of the bar.
  const int32_t faceX = bar.Left + 20, faceY = bar.Top + 10;
  auto settle = [&] { return rig.StepUntil([&] { return rig.Engine->AreSlidesCurrent() && rig.Engine->Drawn; }); };
  ASSERT_TRUE(settle());

  struct Case {
    const char* Step;
    uint8_t Mouse;     // 0 move, 1 press, 2 release; 9 none
    uint32_t Face;     // the pixel in the button's face
    uint8_t Posted;    // an action the host got (0 none)
  };
  const Case cases[] = {
      {"idle", 9, 0xFFFF0000u, 0},
      {"over the bar", 0, 0xFF00FF00u, kActionOverBar},
      {"pressed", 1, 0xFFFFFF00u, kActionOverBar},
      {"released", 2, 0xFF00FF00u, kActionNextSlide},
  };
  for (const Case& c : cases) {
    rig.Actions.clear();
    if (c.Mouse != 9) rig.Mouse(faceX, faceY, c.Mouse);
    rig.Run(3, 0);
    TRef<TSysBitmap> frame = DrawnFrame(rig.Engine.Get());
    ASSERT_TRUE(frame) << c.Step;
    EXPECT_LE(ChannelDistance(PixelAt(frame.Get(), faceX, faceY), c.Face), 2) << c.Step;
    EXPECT_LE(ChannelDistance(PixelAt(frame.Get(), 20, 20), 0xFF808080u), 2) << c.Step << ": the first slide";
    if (c.Posted == 0) {
      EXPECT_TRUE(rig.Actions.empty()) << c.Step;
    } else {
      // The pointer stays over the bar: a hover report may follow the click's action.
      EXPECT_TRUE(std::any_of(rig.Actions.begin(), rig.Actions.end(),
                              [&](const TPostedAction& a) { return a.Kind == c.Posted; }))
          << c.Step;
    }
  }
  EXPECT_EQ(rig.Engine->HoverClass, "NavPanel");
  EXPECT_EQ(rig.Engine->HostView().HoverClass, "NavPanel") << "the host sees what the engine sees";
  const size_t forwards = std::count_if(rig.Actions.begin(), rig.Actions.end(),
                                        [](const TPostedAction& a) { return a.Kind == kActionNextSlide; });
  EXPECT_EQ(forwards, 1u) << "one click, one action";

  // The host moves the show to the next slide; the bar stays over it.
  TSlideInfo next;
  rig.Engine->Source->SlideTiming(1, next);
  rig.Post(kEngineOpen, OpenRequest(0, static_cast<int32_t>(next.Start) + 500, false));
  ASSERT_TRUE(rig.StepUntil([&] { return rig.ShowTime() == next.Start + 500 && rig.Engine->AreSlidesCurrent(); }));
  ASSERT_TRUE(settle());
  rig.Mouse(20, 20, 0);
  rig.Run(3, 0);
  TRef<TSysBitmap> frame = DrawnFrame(rig.Engine.Get());
  ASSERT_TRUE(frame);
  EXPECT_LE(ChannelDistance(PixelAt(frame.Get(), 20, 20), 0xFF0000FFu), 2) << "the second slide";
  EXPECT_LE(ChannelDistance(PixelAt(frame.Get(), faceX, faceY), 0xFFFF0000u), 2) << "the bar, its button let go";

  // A captured frame shows the slide without the bar.
  rig.Post(kEngineCaptureFrame, nullptr);
  ASSERT_TRUE(rig.StepUntil([&] { return bool(rig.Captured); }));
  TRef<TSysBitmap> captured = FrameBitmap(rig.Captured.Get());
  EXPECT_LE(ChannelDistance(PixelAt(captured.Get(), faceX, faceY), 0xFF0000FFu), 2) << "no bar in a capture";
}

// Five minutes of show with music, played at real time through SDL's disk driver (the show clock
// follows the output's samples by a millisecond at a time, so it cannot run faster than the time it
// plays). Each time the driver writes a block, the show time of the frames then drawn is compared
// with the music's position at the block's start: over the whole show they keep the same distance
// within one frame, and every slide change is drawn in the first frame whose time reaches it.
TEST(ShowMusicSyncLong, SlideChangesStayWithinAFrameOfTheMusicOverFiveMinutes) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  constexpr int kLength = 300000;
  constexpr double kFrame = 1000.0 / 60;
  constexpr double kRate = 44.1;     // output frames per ms
  constexpr int kFadeFrames = 441;  // the music's 10 ms fade-in
  TempDir dir;
  const std::string song = dir / "song.wav";
  // Never silent from its second frame on, so the output shows where the music began.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.25+0.1*sin(2*PI*440*t):s=44100:d=" + std::to_string(kLength / 1000),
                      "-ac", "2", song}));
  // Slides of 4 to 6 s, ending exactly at the music's end.
  std::vector<int> times;
  for (int k = 1, t = 0; t < kLength; ++k) times.push_back(t = std::min(kLength, t + 4000 + (k * 1373) % 2000));

  TDiskAudio disk(dir / "out.raw");
  TMusicReaderInstall reader;
  TEngineRig rig(TPoint{}, true, false);
  rig.Open(times, "opt_repeat=stop\nobject Music:Music\nText=" + song + "\nLength=" + std::to_string(kLength) +
                      "\nend\n");
  ASSERT_NE(rig.Engine->Player, nullptr);
  ASSERT_NE(rig.Engine->Player->Device(), nullptr) << "no audio output";
  auto written = [&] { return static_cast<size_t>(std::filesystem::file_size(disk.File) / 4); };

  struct TReading {
    size_t Block, Frames;  // output frame where the written block starts, and its length
    double From, To;       // show times of the frames drawn before and after it was written
  };
  std::vector<TReading> readings;
  std::vector<double> changes;  // show time of the frame that first showed each slide after the first
  size_t slide = 0;
  rig.SetPaused(false);
  size_t before = written();
  double shown = rig.ShowTime();
  // The engine's own step, with its pause between frames; the music player and its loader after it.
  bool started = false;
  for (const uint32_t start = GetTickMs(); !started || rig.Engine->Active;) {
    ASSERT_LT(GetTickMs() - start, uint32_t(kLength + 60000)) << "the show did not end";
    rig.Engine->Step();
    rig.Engine->Player->StepOnce();
    rig.Engine->Player->Loader()->EventList()->ProcessEvents();
    rig.App->PumpAll();
    const size_t now = written();
    const double time = rig.ShowTime();
    started = started || rig.Engine->Active;
    if (now > before && rig.Engine->Active) readings.push_back({before, now - before, shown, time});
    before = now;
    shown = time;
    while (slide + 1 < times.size() && time >= times[slide]) {
      changes.push_back(time - times[slide]);
      ++slide;
    }
  }
  EXPECT_EQ(rig.ShowTime(), kLength);
  int ends = 0;
  for (const TPosted& p : rig.Positions) ends += p.AtEnd ? 1 : 0;
  EXPECT_EQ(ends, 1);
  rig.Engine->StopThreads(true, true);
  const TSamples out = disk.Samples();

  // The music's frame 0: the frame before the first sound.
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  ASSERT_LT(first, out.size()) << "the music was not heard";
  const size_t musicStart = first / 2 - 1;

  // The driver writes blocks of one size at its own uneven pace, which the show clock follows
  // smoothly. Where exactly one block came between two frames, the show time of its writing (the
  // middle of the two frames') is compared with the music's position at the block's start.
  std::map<size_t, size_t> sizes;
  for (const TReading& r : readings) ++sizes[r.Frames];
  const size_t block = std::max_element(sizes.begin(), sizes.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  struct TDistance {
    double Music, Ahead;  // ms
  };
  std::vector<TDistance> distances;
  for (const TReading& r : readings)
    if (r.Frames == block && r.Block >= musicStart + kFadeFrames) {
      const double music = double(r.Block - musicStart) / kRate;
      distances.push_back({music, (r.From + r.To) / 2 - music});
    }
  ASSERT_GE(distances.size(), size_t(kLength * kRate) / block / 2) << "too few blocks were seen written one at a time";
  auto medianBetween = [&](double from, double to) {
    std::vector<double> near;
    for (const TDistance& d : distances)
      if (d.Music >= from && d.Music <= to) near.push_back(d.Ahead);
    if (near.empty()) return std::nan("");
    std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
    return near[near.size() / 2];
  };
  // The distance around a time: the median over the blocks of 5 s about it (the driver's pace
  // evens out over those). On a busy machine whole seconds may pass with two blocks between every
  // pair of frames: the window then widens until it holds blocks seen one at a time.
  auto distanceAt = [&](double t) {
    double d = std::nan("");
    for (double half = 2500; std::isnan(d) && half <= 40000; half *= 2) d = medianBetween(t - half, t + half);
    return d;
  };
  // At every slide change the show's time lies inside the block then being heard.
  const double blockMs = double(block) / kRate;
  double lowest = 1e9, highest = -1e9;
  for (size_t k = 0; k + 1 < times.size(); ++k) {
    const double d = distanceAt(times[k]);
    ASSERT_FALSE(std::isnan(d)) << "no block seen about slide " << k + 2;
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  // Drift shows as a steady change over the show: the medians of the first and the last minute,
  // taken over thousands of blocks, stay within a frame; a busy machine moves single slides only.
  const double firstMinute = medianBetween(0, 60000), lastMinute = medianBetween(kLength - 60000, kLength);
  ASSERT_FALSE(std::isnan(firstMinute) || std::isnan(lastMinute)) << "no blocks seen in the first or the last minute";
  EXPECT_LE(std::abs(lastMinute - firstMinute), kFrame)
      << "the slides drift from the music: " << firstMinute << " ms ahead of it in the first minute, " << lastMinute
      << " ms in the last (single slides from " << lowest << " to " << highest << ")";
  EXPECT_GE(lowest, -kFrame) << "the slides come before the music";
  EXPECT_LE(highest, blockMs + kFrame) << "the slides come after the music";
  ASSERT_EQ(changes.size(), times.size() - 1);
  for (size_t k = 0; k < changes.size(); ++k) EXPECT_LT(changes[k], kFrame) << "slide " << k + 2 << " came late";
  RecordProperty("slides_ahead_of_music_ms", std::to_string(lowest) + " .. " + std::to_string(highest));
  RecordProperty("blocks_compared", std::to_string(distances.size()));
}

}  // namespace slm::test
