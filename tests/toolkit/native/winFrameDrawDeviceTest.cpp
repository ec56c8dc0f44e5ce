/*
 * Follows a draw device's rectangle from the control that hosts it to the renderers that are told
 * about it. Moving or resizing a control, or a panel around it, gives the device new bounds in
 * window coordinates, and the device then calls UpdateBounds on its renderers; setting the same
 * bounds again must stay silent. The offscreen device takes its size directly and owns its window.
 * Bounds may also be read from other threads, so the last test sets and reads them at the same
 * time. Controls are freed in two steps: the form first, then the deferred ones.
 */
#include "toolkit/native/winFrameDrawDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winDwmapi.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

// A renderer that records the device bounds it was told of.
class TBoundsProbe : public TDeviceRenderer {
 public:
  TBoundsProbe() = default;
  // Reads the bounds back from the device during the call, so a device that notified before
  // storing its new rectangle would record the old one here.
  void UpdateBounds() override { Seen.push_back(Device->Bounds()); }
  std::vector<TRect> Seen;

 protected:
  // Protected because the probe is reference counted: it lives through TRef and goes away with its
  // last reference, not by a direct delete.
  ~TBoundsProbe() override = default;
};

class WinFrameDrawDevices : public test::NativeToolkitTest {};

TEST_F(WinFrameDrawDevices, TheDeviceRectangleFollowsTheControlAndItsPanel) {
  TWinForm* form = New<TWinForm>();
  form->SetBorderStyle(0);
  form->SetBounds(TRect{200, 100, 600, 400});
  form->Show();
  TTestPanel* panel = AddPanel(form->RootControl(), TRect{20, 30, 220, 230}, 0xFF808080);
  TFrameDrawDevice* control = CreateFrameDrawDeviceHook(panel->CreateChildFrame(), "preview");
  ASSERT_NE(dynamic_cast<TWinFrameDrawDevice*>(control), nullptr);
  EXPECT_EQ(control->Name, "preview");
  control->SetBounds(TRect{5, 6, 105, 86});
  TDrawDevice* device = control->GetDevice();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Window(), form->Handle());
  // The panel's corner plus the control's own gives the position in the window: 20 + 5 = 25 and 30
  // + 6 = 36. The size of 100 x 80 then puts the far corner at (125, 116).
  EXPECT_EQ(device->Bounds(), (TRect{25, 36, 125, 116}));
  // The origin is the form's place on the screen. With border style 0 it equals the corner given
  // to SetBounds.
  EXPECT_EQ(device->Origin(), (TPoint{200, 100}));
  TRef<TBoundsProbe> probe = MakeRef<TBoundsProbe>();
  device->AddRenderer(probe.Get());
  struct Step {
    const char* Name;
    std::function<void()> Do;
    TRect Bounds;
  };
  // The steps build on each other, so their order matters: the second keeps the corner (45, 56)
  // from the first, and the third keeps the size 50 x 40 from the second.
  const Step steps[] = {
      {"moving the panel", [&] { panel->SetPosition(40, 50); }, {45, 56, 145, 136}},
      {"resizing the control", [&] { control->SetSize(50, 40); }, {45, 56, 95, 96}},
      {"moving the control", [&] { control->SetPosition(0, 0); }, {40, 50, 90, 90}},
  };
  for (const Step& s : steps) {
    probe->Seen.clear();
    s.Do();
    ASSERT_FALSE(probe->Seen.empty()) << s.Name;
    // The last record is compared because a step may notify more than once; what counts is where
    // the device ends up.
    EXPECT_EQ(probe->Seen.back(), s.Bounds) << s.Name;
  }
  // Nothing changed: no news for the renderer.
  probe->Seen.clear();
  control->SetPosition(0, 0);
  EXPECT_TRUE(probe->Seen.empty());
  control->SetScreenMode(true);
  EXPECT_TRUE(device->FullScreen());
  // The bounds are the same as before, yet the renderer hears of it once, because the change of
  // screen mode is news in itself.
  EXPECT_EQ(probe->Seen.size(), 1u);
  // The window is the foreground window once it is active.
  EXPECT_FALSE(device->IsActive());
  p::SetActiveWindow(form->Handle());
  EXPECT_TRUE(device->IsActive());
  device->RemoveRenderer(probe.Get());
  form->Free();
  FreeDeferredControls();
}

TEST_F(WinFrameDrawDevices, ALeftPressIsAClick) {
  TWinForm* form = New<TWinForm>();
  TFrameDrawDevice* control = CreateFrameDrawDeviceHook(form->RootControl()->CreateChildFrame(), "");
  control->SetBounds(TRect{0, 0, 50, 50});
  TRef<test::TEventRecorder> rec = MakeRef<test::TEventRecorder>();
  rec->Follow(control, {kCtlClick});
  TRef<TMouseDataEx> m = MakeRef<TMouseDataEx>();
  struct Case {
    uint8_t Kind;
    int32_t Button;
    bool Captured;
    size_t Clicks;  // total afterwards
  };
  // Clicks is a running total over one recorder. The right press, the left press with the mouse
  // captured and the release leave it at 1; the last plain left press raises it to 2.
  const Case cases[] = {{kMouseDown, kButtonLeft, false, 1}, {kMouseDown, kButtonRight, false, 1},
                        {kMouseDown, kButtonLeft, true, 1},  {kMouseUp, kButtonLeft, false, 1},
                        {kMouseDown, kButtonLeft, false, 2}};
  for (const Case& c : cases) {
    m->Kind = c.Kind;
    m->Button = c.Button;
    m->Captured = c.Captured;
    control->MouseEvent(m.Get());
    EXPECT_EQ(rec->Codes.size(), c.Clicks);
  }
  form->Free();
  FreeDeferredControls();
}

TEST_F(WinFrameDrawDevices, TheHookServesOnlyNativeTrees) {
  test::TStandaloneTree tree;
  // A standalone tree has no native window for a device to draw in, so the hook answers null and
  // callers must be ready for that.
  EXPECT_EQ(CreateFrameDrawDeviceHook(tree.Root->CreateChildFrame(), "x"), nullptr);
}

TEST_F(WinFrameDrawDevices, TheOffscreenDeviceOwnsAHiddenWindowAndIgnoresEmptySizes) {
  TOffscreenDevice* device = CreateOffscreenDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->Window(), nullptr);
  EXPECT_FALSE(p::IsWindowVisible(device->Window()));
  TRect r;
  p::GetWindowRect(device->Window(), r);
  EXPECT_EQ(r, (TRect{0, 0, 16, 16}));
  struct Case {
    int32_t W, H;
    TRect Bounds;
  };
  // A size with a zero or negative side is ignored as a whole: 0 x 100 leaves the initial empty
  // bounds, and -1 x 5 leaves 640 x 480 from the row before.
  const Case cases[] = {{0, 100, {0, 0, 0, 0}}, {640, 480, {0, 0, 640, 480}}, {-1, 5, {0, 0, 640, 480}},
                        {320, 200, {0, 0, 320, 200}}};
  for (const Case& c : cases) {
    device->SetSize(c.W, c.H);
    EXPECT_EQ(device->Bounds(), c.Bounds) << c.W << "x" << c.H;
  }
  p::GetWindowRect(device->Window(), r);
  EXPECT_EQ(r, (TRect{0, 0, 320, 200}));
  EXPECT_FALSE(p::IsWindowVisible(device->Window()));
  // The handle is copied first because the device cannot be asked for it after Free.
  HWND window = device->Window();
  device->Free();
  EXPECT_FALSE(p::IsWindow(window));
}

TEST(WinDwmapi, CompositionIsNotAvailable) {
  // Starts as true so that the false expected below must have been written by the call, even
  // though it reports failure.
  bool enabled = true;
  EXPECT_EQ(IsDwmCompositionEnabled(enabled), E_NOTIMPL);
  EXPECT_FALSE(enabled);
}

TEST(DrawDevices, EqualOrBothEmptyBoundsAreNoChange) {
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  TRef<TBoundsProbe> probe = MakeRef<TBoundsProbe>();
  device->AddRenderer(probe.Get());
  device->SetBounds(TRect{5, 5, 5, 9}, TPoint{}, false);  // empty like the initial one
  EXPECT_TRUE(probe->Seen.empty());
  device->SetBounds(TRect{0, 0, 10, 10}, TPoint{3, 4}, false);
  // The screen rectangle is the bounds moved by the origin: 0 + 3 and 0 + 4 for one corner, 10 + 3
  // and 10 + 4 for the other.
  EXPECT_EQ(device->GetScreenRect(), (TRect{3, 4, 13, 14}));
  device->SetBounds(TRect{0, 0, 10, 10}, TPoint{3, 4}, false);
  EXPECT_EQ(probe->Seen.size(), 1u);
  device.Reset();
  // The probe outlives the device, so the device has to clear this back pointer when it goes, or
  // it would dangle.
  EXPECT_EQ(probe->Device, nullptr);
}

// The show's threads read a device's rectangle while the window moves; each read is one whole
// rectangle that was set (run under ThreadSanitizer in CI).
TEST(DrawDeviceThreads, BoundsReadOnAnotherThreadAreWholeRectangles) {
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      const TRect r = device->Bounds();
      const TRect screen = device->GetScreenRect();
      EXPECT_EQ(r.Right - r.Left, 2 * (r.Bottom - r.Top)) << "a torn rectangle";
      EXPECT_EQ(screen.Right - screen.Left, 2 * (screen.Bottom - screen.Top)) << "a torn screen rectangle";
      EXPECT_EQ(screen.Left, screen.Top) << "an origin of one setting with a size of another";
      (void)device->FullScreen();
    }
  });
  // Each rectangle is twice as wide as high, a relation that a mix of two settings would break.
  // For i = 7 the bounds are 14 x 7 and the screen rectangle is (7, 7, 21, 14), so its left and
  // top agree as well.
  for (int32_t i = 1; i <= 2000; ++i) device->SetBounds(TRect{0, 0, 2 * i, i}, TPoint{i, i}, i % 2 == 0);
  // Must come before the join, since the reader loops until it sees the flag.
  done.store(true);
  reader.join();
}

}  // namespace
}  // namespace slm
