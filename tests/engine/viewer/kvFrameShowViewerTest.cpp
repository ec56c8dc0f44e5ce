// The show viewer in a frame tree of its own, its engine on a recording drawer: what reaches the
// engine synchronously, what is posted, and what is applied when the engine is made.
#include "engine/viewer/kvFrameShowViewer.h"

#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "engine/show/kvSlmEngine2.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/kvDrawDevice.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm::test {

namespace {

// A viewer in a tree of 320 x 240 whose engines draw on recording drawers.
struct TViewerRig {
  TViewerRig() {
    EnginePumpApplication();
    Viewer = CreateFrameShowViewer(Tree.Root);
    Viewer->SetSize(320, 240);
    Viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return New<TEngineRecordingDrawer>(); };
    Viewer->DrawerHooks.ScreenReady = [](TDeviceDrawer*) { return true; };
    Viewer->DrawerHooks.ScreenRect = [](TDeviceDrawer*) { return TRect{0, 0, 320, 240}; };
    Viewer->DrawerHooks.SetScreenLost = [](TDeviceDrawer*, std::function<void()>) {};
  }
  ~TViewerRig() {
    Tree.Root->DestroyChildren();
    FreeDeferredControls();
    EnginePumpApplication()->PumpAll();
  }
  TViewerDeviceInstall Devices;
  TShowRig Show;  // the effect library of the documents opened here
  TStandaloneTree Tree{320, 240};
  TFrameShowViewer* Viewer = nullptr;
};

}  // namespace

TEST(ShowViewer, TheFirstOpeningRunsHereAndLaterOnesArePosted) {
  TViewerRig rig;
  TFrameShowViewer* viewer = rig.Viewer;
  int created = 0;
  std::vector<TIniFile*> documents;
  std::vector<int32_t> positions;
  viewer->OnEngineCreated = [&](TFrameShowViewer*) { ++created; };
  viewer->OnDocument = [&](TFrameShowViewer*, TIniFile* document) { documents.push_back(document); };
  viewer->OnPosition = [&](TFrameShowViewer*, int32_t ms) { positions.push_back(ms); };
  // A colour set before the engine exists is applied when it is made.
  viewer->SetHiderColor(0x102030);

  TRef<TFileAccessor> accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(MakeShowDocument({3000, 6000, 9000}));
  viewer->OpenShowCopy(accessor.Get(), document.Get(), 500);
  ASSERT_NE(viewer->Engine, nullptr);
  EXPECT_EQ(created, 1);
  EXPECT_TRUE(viewer->Engine->Running());
  EXPECT_EQ(viewer->Engine->HiderColor.load(), 0x102030u);
  EXPECT_TRUE(viewer->Engine->HiderOverride);
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_NE(documents[0], document.Get()) << "the engine plays a copy";
  ASSERT_NE(viewer->DeviceControl, nullptr);
  EXPECT_EQ(viewer->DeviceControl->Name, "FrameShowViewer.DrawDevice");
  TRect bounds;
  viewer->DeviceControl->GetBoundsRect(bounds);
  EXPECT_EQ(bounds, (TRect{0, 0, 320, 240}));
  viewer->SetSize(400, 300);
  viewer->DeviceControl->GetBoundsRect(bounds);
  EXPECT_EQ(bounds, (TRect{0, 0, 400, 300}));

  // The running engine gets the next opening through its queue and reports its time.
  viewer->OpenShow(accessor.Get(), MakeShowDocument({1000, 2000}), true, false, 700);
  EXPECT_EQ(documents.size(), 1u) << "no hook asked for";
  EXPECT_TRUE(EnginePumpApplication()->PumpUntil([&] { return !positions.empty() && positions.back() == 700; }));
  EXPECT_EQ(viewer->ShowLength, 2000);
  EXPECT_EQ(created, 1);
}

TEST(ShowViewer, SeeksAndPauseStatesArePostedOnlyWhenTheyAskForSomething) {
  TViewerRig rig;
  TFrameShowViewer* viewer = rig.Viewer;
  viewer->CreateEngine();
  TThreadEventList* queue = viewer->Engine->EventList();
  struct Case {
    const char* Name;
    std::function<void()> Act;
    int32_t Pending;
  };
  const Case cases[] = {
      {"a negative time", [&] { viewer->SetPosition(-1); }, 0},
      {"a time", [&] { viewer->SetPosition(0); }, 1},
      {"the same pause state", [&] { viewer->SetPaused(true); }, 1},
      {"a seek keeping the pause state", [&] { viewer->SeekAndSetPaused(100, true); }, 2},
      {"playing", [&] { viewer->SetPaused(false); }, 3},
      {"playing again", [&] { viewer->SetPaused(false); }, 3},
  };
  for (const Case& c : cases) {
    c.Act();
    EXPECT_EQ(queue->Pending(), c.Pending) << c.Name;
  }
  EXPECT_EQ(viewer->Engine->OpenCounter, 2) << "each seek carries a new tag";
}

TEST(ShowViewer, ASharpeningAmountIsShownAtOnce) {
  TViewerRig rig;
  TFrameShowViewer* viewer = rig.Viewer;
  viewer->SetSharpen(0.25f);  // no engine yet: only kept
  viewer->CreateEngine();
  EXPECT_FALSE(viewer->Engine->SharpenOverride);
  viewer->Engine->Controller->Refreshed = false;
  viewer->SetSharpen(0.5f);
  EXPECT_TRUE(viewer->Engine->SharpenOverride);
  EXPECT_EQ(viewer->Engine->Sharpen.load(), 0.5f);
  EXPECT_TRUE(viewer->Engine->Controller->Refreshed) << "the device asked for a redraw";
}

}  // namespace slm::test
