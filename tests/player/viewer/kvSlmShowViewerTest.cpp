// The player's show viewer over a window that exists only as form state: where the window goes for
// each show layout and monitor choice, what reaches the engine's queue, and what comes back.
#include "player/viewer/kvSlmShowViewer.h"

#include <gtest/gtest.h>

#include "engine/show/kvSlmEngine2.h"
#include "engine/show/kvSlmEngineTypes.h"
#include "player/PlayerTestSupport.h"
#include "render/gl/DXDev3D.h"
#include "slide/files/kvSlmFileAccessor2.h"

namespace slm {
namespace {

using test::MakeShowDocument;
using test::MakeStateController;
using test::TDesktop;

// An application on the test's thread, a window and a viewer whose engine has no drawer.
class ShowViewerTest : public test::PlayerAppTest {
 protected:
  // The base goes first, then the form, then the viewer that is built over it.
  void SetUp() override {
    test::PlayerAppTest::SetUp();
    form = MakeRef<TKvForm>(&MakeStateController);
    viewer = MakeRef<TSlmShowViewer>(form.Get());
    viewer->DrawerHooks = TShowDrawerHooks{};
    viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
  }
  // Reverse order of SetUp: the viewer goes before its form, and both before the base takes down
  // what it set up.
  void TearDown() override {
    viewer.Reset();
    form.Reset();
    test::PlayerAppTest::TearDown();
  }
  // Usable only once CreateEngine or Open has run, because it reads through Engine without a
  // check.
  TDrawDevice* Device() { return viewer->Engine->Controller->Device; }

  TRef<TKvForm> form;
  TRef<TSlmShowViewer> viewer;
};

TEST(ShowWindowBounds, ScalesWhatDoesNotFitAndCentresEveryWindow) {
  struct Case {
    const char* Name;
    TRect Area;
    TPoint Show;
    TPoint Decoration;
    bool FullScreen;
    TRect Expected;
  };
  // The first case scales by the tighter side, 768 / 1080: the width becomes 1365.33, cut to 1365,
  // and the spare pixel's half is cut to 0. With a frame, the decoration comes off before scaling
  // and is added back after: 768 - 30 = 738 lines give a show 1312 wide, the window is 1312 + 8 =
  // 1320, and its left edge is (1366 - 1320) / 2 = 23. In the last case the left edge is (-1281 +
  // 0 - 100) / 2 = -690.5, cut to -690; rounding down would give -691.
  const Case cases[] = {
      {"a large show borderless on a small monitor", {0, 0, 1366, 768}, {1920, 1080}, {0, 0}, false, {0, 0, 1365, 768}},
      {"a framed window that fits", {0, 0, 1920, 1080}, {640, 480}, {8, 30}, false, {636, 285, 1284, 795}},
      {"a framed window too large: the frame stays whole",
       {0, 0, 1366, 768},
       {1920, 1080},
       {8, 30},
       false,
       {23, 0, 1343, 768}},
      {"full screen takes the area, whatever the show's size",
       {1920, 0, 3200, 1024},
       {800, 600},
       {0, 0},
       true,
       {1920, 0, 3200, 1024}},
      {"a monitor left of the primary one", {-1280, 0, 0, 1024}, {800, 600}, {0, 0}, false, {-1040, 212, -240, 812}},
      {"an odd remainder left of zero truncates towards zero",
       {-1281, 0, 0, 100},
       {100, 100},
       {0, 0},
       false,
       {-690, 0, -590, 100}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShowWindowBounds(c.Area, c.Show, c.Decoration, c.FullScreen), c.Expected) << c.Name;
}

TEST(ShowViewerArea, TheSwitchesChooseOneMonitorOrAllOfThem) {
  TDesktop desktop({{0, 0, 1920, 1080}, {1920, -100, 3200, 924}});
  struct Case {
    const char* Name;
    TViewerSwitches Switches;
    TRect Expected;
  };
  // Display numbers count from 1, and one beyond the list falls back to the primary monitor.
  // Aligning to the desktop wins over a display number: the last case asks for display 2 but gets
  // the union, with the top from the second monitor (-100) and the bottom from the first (1080).
  const Case cases[] = {
      {"no switch: the primary monitor", {}, {0, 0, 1920, 1080}},
      {"display 2", {false, false, 2}, {1920, -100, 3200, 924}},
      {"display 3 of two: the primary one", {false, false, 3}, {0, 0, 1920, 1080}},
      {"display 1", {false, false, 1}, {0, 0, 1920, 1080}},
      {"desktop align covers both", {false, true, 2}, {0, -100, 3200, 1080}},
  };
  for (const Case& c : cases) EXPECT_EQ(ViewerArea(c.Switches), c.Expected) << c.Name;
}

TEST_F(ShowViewerTest, TheWindowIsLaidOutForTheShowBeforeAndWhenTheEngineReportsIt) {
  TDesktop desktop({{0, 0, 1366, 768}, {1366, 0, 2646, 1024}});
  struct Case {
    const char* Name;
    std::string MainKeys;
    TViewerSwitches Switches;
    uint8_t Border;
    TRect Bounds;
    TRect Client;
    bool FullScreen;
  };
  // With no keys given, the show is full screen. The framed cases name no size and get 640 x 480;
  // with 8 and 30 pixels of decoration the window is 648 x 510, so its left edge is (1366 - 648) /
  // 2 = 359 and its top (768 - 510) / 2 = 129.
  const Case cases[] = {
      {"full screen on the primary monitor", "", {}, 0, {0, 0, 1366, 768}, {0, 0, 1366, 768}, true},
      {"full screen on display 2",
       "opt_scr_full=1",
       {false, false, 2},
       0,
       {1366, 0, 2646, 1024},
       {0, 0, 1280, 1024},
       true},
      {"a borderless window",
       "opt_scr_full=0\nopt_scr_width=800\nopt_scr_height=600",
       {},
       0,
       {283, 84, 1083, 684},
       {0, 0, 800, 600},
       false},
      {"a framed window", "opt_scr_full=0\nopt_withoutborder=0", {}, 5, {359, 129, 1007, 639}, {0, 0, 640, 480}, false},
      {"a framed window that may be resized",
       "opt_scr_full=0\nopt_withoutborder=0",
       {true, false, 0},
       1,
       {359, 129, 1007, 639},
       {0, 0, 640, 480},
       false},
  };
  for (const Case& c : cases) {
    // A new viewer for each case, but over the same form, so each layout also has to replace the
    // border and place left by the case before.
    viewer = MakeRef<TSlmShowViewer>(form.Get());
    viewer->DrawerHooks = TShowDrawerHooks{};
    viewer->Switches = c.Switches;
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(MakeShowDocument(c.MainKeys));
    // This alone must lay out the window; the form is checked before the engine's event is handed
    // in.
    viewer->CreateEngine(document.Get());
    EXPECT_EQ(form->BorderKind(), c.Border) << c.Name;
    EXPECT_EQ(form->Bounds(), c.Bounds) << c.Name;
    ASSERT_NE(viewer->Engine, nullptr) << c.Name;
    // The engine's own report: the device follows the client area and keeps the window's place.
    const int32_t mode = c.FullScreen ? kShowFullScreen : c.Border == 0 ? kShowBorderless : kShowFramed;
    TRef<TSlmEventData> event = MakeRef<TSlmEventData>(
        kEngineOpened, std::vector<int32_t>{c.Client.Right, c.Client.Bottom, mode}, nullptr, false);
    viewer->HandleEngineEvent(event.Get());
    EXPECT_EQ(Device()->Bounds(), c.Client) << c.Name;
    EXPECT_EQ(Device()->FullScreen(), c.FullScreen) << c.Name;
    TPoint origin;
    // The form converts its own client corner, because in a framed window that corner need not be
    // the corner of the window.
    form->ClientToScreen(TPoint{0, 0}, origin);
    EXPECT_EQ(Device()->Origin(), origin) << c.Name;
    TRectangleWrapper* wrapper = Device()->FindAttached<TRectangleWrapper>();
    ASSERT_NE(wrapper, nullptr) << c.Name;
    EXPECT_EQ(wrapper->Rect, c.Bounds) << c.Name;
    // The same report a second time must find the attached wrapper and reuse it, hence the
    // comparison of pointers.
    viewer->HandleEngineEvent(event.Get());
    EXPECT_EQ(Device()->FindAttached<TRectangleWrapper>(), wrapper) << c.Name << ": one wrapper per device";
  }
}

TEST_F(ShowViewerTest, RequestsReachTheQueueOnlyWhenTheyAskForSomething) {
  // Without an engine nothing is posted, but a seek is remembered.
  viewer->Seek(1200);
  EXPECT_EQ(viewer->Position, 1200);
  viewer->Help();
  viewer->SetPaused(false);
  EXPECT_FALSE(viewer->Paused);
  // Leaves the viewer paused. The table below relies on it: asking for a pause again posts
  // nothing, and the first seek that plays has a state to change.
  viewer->SetPaused(true);

  // Without a document the engine exists but its thread isn't started, so posted events stay in
  // the queue and can be counted.
  viewer->CreateEngine(nullptr);
  ASSERT_NE(viewer->Engine, nullptr);
  EXPECT_FALSE(viewer->Engine->Running());
  TThreadEventList* queue = viewer->Engine->EventList();
  TSlmActionInfo next;
  next.Kind = kActionNextSlide;
  struct Case {
    const char* Name;
    std::function<void()> Act;
    int32_t Pending;
  };
  // The counts are running totals, so the order of the cases matters. The seek to 400 adds two
  // events, from 3 to 5, because it also ends the pause; the seek to 500 finds the show playing
  // and adds one. Time 0 is a valid seek, while -1 is dropped.
  const Case cases[] = {
      {"a negative time", [&] { viewer->Seek(-1); }, 0},
      {"a click before the engine thread runs", [&] { viewer->MouseInput(0, 5, 5, 1, 1); }, 0},
      {"a click with an action before it runs", [&] { viewer->MouseInputWithAction(0, 5, 5, 1, 1, next); }, 0},
      {"a capture before it runs", [&] { viewer->Capture(); }, 0},
      {"the same pause state", [&] { viewer->SetPaused(true); }, 0},
      {"a time", [&] { viewer->Seek(0); }, 1},
      {"help", [&] { viewer->Help(); }, 2},
      {"closing a dialog", [&] { viewer->CloseDialog(); }, 3},
      {"a seek that plays", [&] { viewer->SeekAndPause(400, false); }, 5},
      {"a seek keeping the state", [&] { viewer->SeekAndPause(500, false); }, 6},
  };
  for (const Case& c : cases) {
    c.Act();
    EXPECT_EQ(queue->Pending(), c.Pending) << c.Name;
  }
  EXPECT_EQ(viewer->Position, 500);
  // The three are the seeks to 0, 400 and 500. Neither the one made before the engine existed nor
  // the negative one took a tag.
  EXPECT_EQ(viewer->Engine->OpenCounter, 3) << "each seek carries a new tag";
}

TEST_F(ShowViewerTest, AnOpenedShowRunsAndReportsBackThroughTheCallbacks) {
  TDesktop desktop({{0, 0, 1024, 768}});
  std::vector<std::pair<int32_t, bool>> positions;
  std::vector<TSlmActionInfo> actions;
  std::vector<TImage*> pictures;
  // The callbacks are set before Open, so the first reports of the engine can't be missed.
  viewer->OnPosition = [&](TSlmShowViewer*, int32_t position, bool ended) { positions.push_back({position, ended}); };
  viewer->OnAction = [&](TSlmShowViewer*, const TSlmActionInfo& action) { actions.push_back(action); };
  viewer->OnImage = [&](TSlmShowViewer*, TImage* picture) { pictures.push_back(picture); };
  viewer->SetHiderColor(0x204060);
  viewer->SetInteractive(true);

  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TRef<TIniFile> document =
      TRef<TIniFile>::Adopt(MakeShowDocument("opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=240"));
  viewer->Open(accessor.Get(), document.Get(), 700);
  ASSERT_NE(viewer->Engine, nullptr);
  EXPECT_TRUE(viewer->Engine->Running());
  EXPECT_EQ(viewer->Engine->HiderColor.load(), 0x204060u);
  EXPECT_FALSE(viewer->Engine->HiderOverride) << "the show's own colour stays";
  EXPECT_TRUE(viewer->Engine->MarksEnabled);
  EXPECT_NE(viewer->Engine->Source->Document, document.Get()) << "the engine plays a copy";
  // A 320 x 240 window centred on 1024 x 768: left (1024 - 320) / 2 = 352, top (768 - 240) / 2 =
  // 264.
  EXPECT_EQ(form->Bounds(), (TRect{352, 264, 672, 504}));
  // The engine works on its own thread, so its reports are waited for while this thread's events
  // are pumped.
  ASSERT_TRUE(PumpUntil([&] { return !positions.empty() && positions.back().first == 700; }));
  EXPECT_EQ(viewer->Position, 700);
  EXPECT_EQ(viewer->Length, 6000);
  EXPECT_FALSE(positions.back().second);

  // A second show goes through the queue, and the engine reports its length.
  TRef<TIniFile> second =
      TRef<TIniFile>::Adopt(MakeShowDocument("opt_scr_full=0\nopt_scr_width=320\nopt_scr_height=240", {1000, 2000, 4000}));
  viewer->Open(accessor.Get(), second.Get(), 100);
  // Both values are awaited together: the length, 4000, is the last time of the second show, and
  // the position alone wouldn't tell which show reported it.
  ASSERT_TRUE(PumpUntil([&] { return viewer->Length == 4000 && viewer->Position == 100; }));

  // Actions and pictures of the engine reach the window; other events are ignored.
  viewer->Engine->PostEvent(kEngineAction, {kActionRunPresentation, 3}, New<TStrValue>(u"other.slmshow"), true);
  viewer->Engine->PostEvent(kEngineAction, {kActionGotoSlide, 2});
  // The two numbers of an action event arrive as Kind and Param, in the order posted. An event
  // without a string object gives an empty Text.
  ASSERT_TRUE(PumpUntil([&] { return actions.size() == 2; }));
  EXPECT_EQ(actions[0].Kind, kActionRunPresentation);
  EXPECT_EQ(actions[0].Param, 3);
  EXPECT_EQ(actions[0].Text, u"other.slmshow");
  EXPECT_EQ(actions[1].Kind, kActionGotoSlide);
  EXPECT_EQ(actions[1].Param, 2);
  EXPECT_TRUE(actions[1].Text.empty());

  // The first frame shows the window, which is then drawn again; a later first frame (after the
  // device came back) finds it shown. The engine may have drawn its own first frame by now, so the
  // window is hidden again first: whichever first frame comes next shows it once.
  int repaints = 0;
  // Counting starts before the window is hidden, so the repaint that comes with showing it can't
  // slip past.
  Device()->OnRepaint = [&](TObject*) { ++repaints; };
  form->SetVisible(false);
  viewer->Engine->PostEvent(kEngineFirstFrame, {});
  ASSERT_TRUE(PumpUntil([&] { return form->Visible(); }));
  EXPECT_EQ(repaints, 1);
  viewer->Engine->PostEvent(kEngineFirstFrame, {});
  // Serves as a marker. It is posted after the second first-frame event, so once it has arrived
  // that event has been dealt with too, and an unchanged repaint count means something.
  viewer->Engine->PostEvent(kEngineAction, {kActionPause, 0});
  ASSERT_TRUE(PumpUntil([&] { return actions.size() == 3; }));
  EXPECT_EQ(repaints, 1);

  // After the engine is stopped nothing comes back.
  viewer->StopEngine();
  EXPECT_FALSE(viewer->Engine->Running());
  // Stopping also clears the callback, while the engine object itself stays and can still be asked
  // whether it runs.
  EXPECT_FALSE(viewer->OnAction);
  EXPECT_TRUE(pictures.empty());
}

TEST(ShowViewer, ANilWindowIsRefused) { EXPECT_ANY_THROW(MakeRef<TSlmShowViewer>(nullptr)); }

}  // namespace
}  // namespace slm
