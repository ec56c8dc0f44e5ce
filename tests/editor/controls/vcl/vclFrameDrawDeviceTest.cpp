/*
 * Checks that the output region of a preview control in a host box follows whatever moves it, in
 * client coordinates of the form. The fixture swaps in a window host that records reserved areas,
 * installs the creator hook, then builds form, box, splitter bar and pane. Tests make their
 * controls through the hook and ask for the device, which comes into being on that request. The
 * outcome is read from the device's bounds, from the areas reported to the host and from a
 * renderer attached to the device.
 */
#include "editor/controls/vcl/vclFrameDrawDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "foundation/app/kxLog.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

constexpr TArgbColor kDevicePaneGrey = 0xFF808080;

// A native side that records the output areas the windows reserve.
class TAreaHost : public p::INativeWindowHost {
 public:
  void WindowCreated(HWND, const p::CREATESTRUCT&) override {}
  void WindowDestroyed(HWND) override {}
  void WindowShown(HWND, int, bool) override {}
  void WindowMoved(HWND, const TRect&) override {}
  void WindowTextChanged(HWND, const std::u16string&) override {}
  // A null rect takes the area back. It is stored as an empty one, so AreaOf answers the same for
  // a withdrawn area as for a key it never heard of.
  void OutputAreaChanged(HWND window, uintptr_t key, const TRect* rect, uint32_t) override {
    Areas[{window, key}] = rect ? *rect : TRect{};
  }
  // The area of the key in the window; empty when there is none.
  TRect AreaOf(HWND window, const void* key) const {
    auto it = Areas.find({window, reinterpret_cast<uintptr_t>(key)});
    return it == Areas.end() ? TRect{} : it->second;
  }
  // The latest area for each window and key; a new report replaces the one before. The key is the
  // address of the control.
  std::map<std::pair<HWND, uintptr_t>, TRect> Areas;
};

// A renderer that records the device bounds it was told of.
class TRegionProbe : public TDeviceRenderer {
 public:
  void UpdateBounds() override { Seen.push_back(Device->Bounds()); }
  std::vector<TRect> Seen;

 protected:
  // Protected, so a probe can neither live on the stack nor be deleted directly; the test holds it
  // through a TRef.
  ~TRegionProbe() override = default;
};

// A borderless form at (100, 80) with a box at (20, 30) of 300 x 200 in it; in the box's tree a
// splitter bar at x 100 and the preview pane after it, at (104, 10)-(300, 190).
class VclFrameDrawDevices : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    // Set before the form is made, so that reports about its windows reach the recorder from the
    // start. The former host is kept for TearDown.
    previousHost = p::SetNativeWindowHost(&host);
    InstallVclFrameDrawDevice();
    form = New<TVclForm>();
    form->SetBorderStyle(0);
    form->SetBounds(TRect{100, 80, 600, 480});
    form->Show();
    box = New<TVirtDrawBox>();
    splitter = AddPanel(box->RootControl(), TRect{100, 10, 104, 190}, 0xFF000000);
    pane = AddPanel(box->RootControl(), TRect{104, 10, 300, 190}, kDevicePaneGrey);
    // Ties the pane to the bar, so both move by the same distance: the bar going from x 100 to 140
    // takes the pane from 104 to 144.
    TSplitHelper* helper = GetHorzSplitHelper(splitter);
    helper->AddAfter(pane);
    box->CreateHandle(form->Handle());
    box->SetBounds(TRect{20, 30, 320, 230});
  }
  void TearDown() override {
    box->Free();
    form->Free();
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    // Put back only after box and form are gone. The recorder is a member of the fixture, so the
    // global pointer must not outlast it.
    p::SetNativeWindowHost(previousHost);
    test::NativeToolkitTest::TearDown();
  }
  TVclFrameDrawDevice* MakeDevice(TFrameControl* parent, const std::string& name = "FrameShowViewer.DrawDevice") {
    // The cast gives null when the hook returns nothing or a device control of another kind, so
    // tests that need one check the result first.
    return dynamic_cast<TVclFrameDrawDevice*>(CreateFrameDrawDeviceHook(parent->CreateChildFrame(), name));
  }

  TAreaHost host;
  p::INativeWindowHost* previousHost = nullptr;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  TTestPanel* splitter = nullptr;
  TTestPanel* pane = nullptr;
};

TEST_F(VclFrameDrawDevices, TheRegionFollowsTheControlItsPaneAndTheSplitterInTheFormsClientArea) {
  TVclFrameDrawDevice* control = MakeDevice(pane);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->Name, "FrameShowViewer.DrawDevice");
  EXPECT_EQ(control->Box(), box);
  control->SetBounds(TRect{5, 6, 105, 86});
  TDrawDevice* device = control->GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Window(), form->Handle());
  EXPECT_EQ(control->Device()->BoxWindow, box->Handle());
  // box (20, 30) + pane (104, 10) + control (5, 6)
  EXPECT_EQ(device->Bounds(), (TRect{129, 46, 229, 126}));
  // The origin expected here is the right bottom corner of the bounds: 129 + 100 and 46 + 80.
  EXPECT_EQ(device->Origin(), (TPoint{229, 126}));
  EXPECT_EQ(host.AreaOf(form->Handle(), control), (TRect{129, 46, 229, 126}));
  TRef<TRegionProbe> probe = MakeRef<TRegionProbe>();
  device->AddRenderer(probe.Get());
  struct Step {
    const char* Name;
    std::function<void()> Do;
    TRect Bounds;
  };
  // Each step starts from the state the one before it left, so their order matters. Moving the
  // pane gives 20 + 150 + 5 = 175 and 30 + 20 + 6 = 56; the last step gives 40 + 150 + 0 = 190 and
  // 50 + 20 + 0 = 70 at the size of 50 x 40 set two steps earlier.
  const Step steps[] = {
      // The bar carries the pane 40 pixels to the right.
      {"dragging the splitter", [&] { splitter->SetPosition(140, 10); }, {169, 46, 269, 126}},
      {"moving the pane", [&] { pane->SetPosition(150, 20); }, {175, 56, 275, 136}},
      {"resizing the control", [&] { control->SetSize(50, 40); }, {175, 56, 225, 96}},
      {"moving the control", [&] { control->SetPosition(0, 0); }, {170, 50, 220, 90}},
      // A splitter of windows carries the box, keeping its size.
      {"moving the box", [&] { box->SetBounds(TRect{40, 50, 340, 250}); }, {190, 70, 240, 110}},
  };
  for (const Step& s : steps) {
    // Emptied so that a bound seen afterwards must come from this step. A step may report more
    // than once; only the last report has to be right.
    probe->Seen.clear();
    s.Do();
    ASSERT_FALSE(probe->Seen.empty()) << s.Name;
    EXPECT_EQ(probe->Seen.back(), s.Bounds) << s.Name;
    EXPECT_EQ(host.AreaOf(form->Handle(), control), s.Bounds) << s.Name;
  }
  control->SetVisible(false);
  EXPECT_EQ(host.AreaOf(form->Handle(), control), TRect{}) << "a hidden control keeps an area";
  // The control and its device live on until TearDown frees the box, so the local probe is
  // detached first.
  device->RemoveRenderer(probe.Get());
}

// The box's own events reach the control beside the controls' codes: a placed box moves the
// region and is nothing else to it (no refresh tick).
TEST_F(VclFrameDrawDevices, APlacedBoxMovesTheRegionAndNothingElse) {
  TVclFrameDrawDevice* control = MakeDevice(pane);
  control->SetBounds(TRect{0, 0, 40, 30});
  // Asked for only to bring the device into being; without one there would be no region to move.
  control->GetDevice();
  TRef<test::TEventRecorder> rec = MakeRef<test::TEventRecorder>();
  rec->Follow(control, {kCtlRefreshTick, kCtlChange, kCtlActivated});
  box->SetBounds(TRect{30, 40, 330, 240});
  EXPECT_EQ(control->Device()->Bounds(), (TRect{134, 50, 174, 80}));
  // The message is evaluated only when the check fails, and then the list has a first element.
  EXPECT_TRUE(rec->Codes.empty()) << "first code " << rec->Codes.front();
}

TEST_F(VclFrameDrawDevices, EachBoundsUpdateIsLoggedWithTheFormsClientOriginAndTheSize) {
  std::vector<std::u16string> lines;
  TLogOutput previous = GetLog()->OnOutput;
  GetLog()->OnOutput = [&](const std::u16string& line) { lines.push_back(line); };
  TVclFrameDrawDevice* control = MakeDevice(pane);
  control->SetBounds(TRect{0, 0, 64, 48});
  EXPECT_TRUE(lines.empty()) << "logged before any device existed";
  control->GetDevice();
  // The handler refers to a local vector, so the former output goes back before the first ASSERT
  // that could leave the test early.
  GetLog()->OnOutput = previous;
  ASSERT_FALSE(lines.empty());
  // The first two numbers are the form's place on the screen, not the control's place in the form;
  // the last two are the control's size.
  EXPECT_EQ(WideToUTF8(lines.back()), "TVclFrameDrawDevice.UpdateBounds:= 100, 80, 64, 48");
}

// The window is made anew (its scroll bars changed): the box's change event reaches the device.
TEST_F(VclFrameDrawDevices, ANewBoxWindowReachesTheDevice) {
  TVclFrameDrawDevice* control = MakeDevice(pane);
  control->SetBounds(TRect{5, 6, 105, 86});
  control->GetDevice();
  const HWND before = box->Handle();
  box->SetScrollBars(kScrollVert);
  p::SendMessage(box->Handle(), p::WM_NULL, 0, 0);
  // Proves that the window really was replaced; with the old handle still in use the checks below
  // would show nothing. The bounds stay as they were, since only the window changed.
  ASSERT_NE(box->Handle(), before);
  EXPECT_EQ(control->Device()->BoxWindow, box->Handle());
  EXPECT_EQ(control->Device()->FormWindow(), form->Handle());
  EXPECT_EQ(control->Device()->Bounds(), (TRect{129, 46, 229, 126}));
}

TEST_F(VclFrameDrawDevices, WithoutAFormNoDeviceIsMadeUntilTheBoxHasOne) {
  TVirtDrawBox* loose = New<TVirtDrawBox>();
  TVclFrameDrawDevice* control = MakeDevice(loose->RootControl());
  ASSERT_NE(control, nullptr);
  control->SetBounds(TRect{0, 0, 40, 30});
  EXPECT_EQ(control->GetDevice(), nullptr);
  // A failed request must not be remembered as final: it fails again here, yet succeeds below once
  // the box has a window in the form.
  EXPECT_EQ(control->GetDevice(), nullptr) << "the second request";
  loose->CreateHandle(form->Handle());
  loose->SetBounds(TRect{10, 300, 110, 380});
  TDrawDevice* device = control->GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Window(), form->Handle());
  EXPECT_EQ(device->Bounds(), (TRect{10, 300, 50, 330}));
  // TearDown does not know this box, so it is freed here, while the form that holds its window
  // still exists.
  loose->Free();
  FreeDeferredControls();
}

TEST_F(VclFrameDrawDevices, TreesOutsideHostBoxesGetTheEarlierCreatorsDevices) {
  TFrameDrawDevice* native = CreateFrameDrawDeviceHook(form->RootControl()->CreateChildFrame(), "native");
  EXPECT_NE(dynamic_cast<TWinFrameDrawDevice*>(native), nullptr) << "a form's own tree";
  test::TStandaloneTree tree;
  EXPECT_EQ(CreateFrameDrawDeviceHook(tree.Root->CreateChildFrame(), "x"), nullptr) << "a tree of no window";
  // Undone, the earlier creator serves the boxes too.
  UninstallVclFrameDrawDevice();
  EXPECT_EQ(CreateFrameDrawDeviceHook, &CreateWinFrameDrawDevice);
  TFrameDrawDevice* boxed = CreateFrameDrawDeviceHook(pane->CreateChildFrame(), "boxed");
  EXPECT_EQ(dynamic_cast<TVclFrameDrawDevice*>(boxed), nullptr);
  InstallVclFrameDrawDevice();
  // The second install must not take its own creator for the earlier one, or a single undo would
  // lead back to CreateVclFrameDrawDevice.
  InstallVclFrameDrawDevice();
  EXPECT_EQ(CreateFrameDrawDeviceHook, &CreateVclFrameDrawDevice);
  UninstallVclFrameDrawDevice();
  EXPECT_EQ(CreateFrameDrawDeviceHook, &CreateWinFrameDrawDevice) << "installed twice, undone once";
  // Leaves the hook as SetUp did, so that the undo in TearDown has something to undo.
  InstallVclFrameDrawDevice();
}

TEST_F(VclFrameDrawDevices, TheDevicesNotificationReachesTheControlsEvent) {
  TVclFrameDrawDevice* control = MakeDevice(pane);
  control->SetBounds(TRect{0, 0, 10, 10});
  control->GetDevice();
  std::vector<TObject*> senders;
  // Sent with no handler set: it must do no harm and must not be delivered later, so just one
  // sender is counted below. That sender is the control, not the device.
  control->Device()->Notify();
  control->OnDeviceEvent = [&](TObject* sender) { senders.push_back(sender); };
  control->Device()->Notify();
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], control);
}

}  // namespace
}  // namespace slm
