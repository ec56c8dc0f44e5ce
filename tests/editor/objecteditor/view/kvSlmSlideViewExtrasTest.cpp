#include "editor/objecteditor/view/kvSlmSlideViewExtras.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/view/kv3DFrames.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "foundation/app/kvInputTypes.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/gl/RenderServices.h"
#include "support/FakeTimerSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

constexpr TArgbColor kPanelColour = 0xFF20C040u;

// Counts the frames in which it painted its controls.
class TCountingExtras : public TSlmSlideViewExtras {
 public:
  using TSlmSlideViewExtras::TSlmSlideViewExtras;
  void Paint(TDeviceDrawer* drawer, bool full) override {
    if (full || IsBusy()) ++Painted;
    TSlmSlideViewExtras::Paint(drawer, full);
  }
  int Painted = 0;

 protected:
  ~TCountingExtras() override = default;
};

// A slide view filling a window-less tree, drawing off screen, with an overlay whose leftover mouse
// records are kept.
struct TOverlayRig {
  TOverlayRig() : Tree(320, 200) {
    InstallRenderServices();
    View = CreateFormComponent<TSlideView3D>(Tree.Root, true, true);
    if (View->Drawer != nullptr) View->Drawer->Offscreen = 1;
    Overlay = New<TCountingExtras>(View);
    Overlay->OnMouse = [this](TMouseData* mouse) { Editor.push_back({mouse->Kind, mouse->Button, mouse->LocalPt, 0}); };
    Overlay->Free();  // the view holds it
  }
  ~TOverlayRig() {
    Tree.Root->DestroyChildren();
    FreeDeferredControls();
  }
  // A panel of the overlay that records its mouse.
  test::TTestPanel* AddPanel(const TRect& bounds) {
    auto* panel = New<test::TTestPanel>(Overlay->NewOverlayFrame(), kPanelColour);
    panel->SetBounds(bounds);
    return panel;
  }
  void Mouse(uint8_t kind, int32_t x, int32_t y, uint8_t shift, int32_t button = 0) {
    Tree.Frame->MouseInput(shift, x, y, button, kind);
  }
  TRef<TSysBitmap> Capture() {
    View->Redraw(true);
    TRef<TSysBitmap> frame = test::NewBitmap(View->Width(), View->Height());
    EXPECT_TRUE(View->Drawer->CaptureToBitmap(frame.Get()));
    return frame;
  }

  test::FakeTimers Timers;
  test::TViewerDeviceInstall Devices;
  test::TStandaloneTree Tree;
  TSlideView3D* View = nullptr;
  TCountingExtras* Overlay = nullptr;
  std::vector<test::TMouseRecord> Editor;
};

TEST(SlideViewOverlay, RegistersWithTheViewAndPaintsItsControlsOverIt) {
  TOverlayRig rig;
  ASSERT_NE(rig.View->Drawer, nullptr);
  EXPECT_EQ(GetSlideViewExtras(rig.View), rig.Overlay);
  test::TTestPanel* shown = rig.AddPanel(TRect{20, 30, 60, 50});
  test::TTestPanel* hidden = rig.AddPanel(TRect{100, 30, 140, 50});
  hidden->SetVisible(false);
  // A frame clipping its child shows only the clipped part.
  test::TTestPanel* host = rig.AddPanel(TRect{200, 100, 260, 160});
  host->Colour = 0xFF2040C0u;
  host->Frame()->SetClipRect(TRect{0, 0, 30, 60});
  host->Frame()->SetClipped(true);
  TRef<TSysBitmap> frame = rig.Capture();
  auto at = [&](int32_t x, int32_t y) { return frame->ScanLine32(y)[x] | 0xFF000000u; };
  EXPECT_EQ(at(40, 40), kPanelColour);
  EXPECT_EQ(at(19, 40), TSlideView3D::kBackgroundColor);
  EXPECT_EQ(at(120, 40), TSlideView3D::kBackgroundColor) << "hidden";
  EXPECT_EQ(at(215, 130), 0xFF2040C0u);
  EXPECT_EQ(at(245, 130), TSlideView3D::kBackgroundColor) << "clipped";
  EXPECT_GT(shown->PaintCount, 0);
  EXPECT_EQ(hidden->PaintCount, 0);
  EXPECT_FALSE(rig.Overlay->IsBusy());

  // Nor is a hidden control hit: the editor gets the move.
  rig.Mouse(kMouseMove, 120, 40, 0);
  EXPECT_TRUE(hidden->Mouse.empty());
  ASSERT_EQ(rig.Editor.size(), 1u);
  EXPECT_EQ(rig.Editor[0].Local, (TPoint{120, 40}));
}

// A press on an overlay control keeps the gesture there even off the control; the editor does not
// see it. Moving off the control gives it a mouse-leave and the editor the moves.
TEST(SlideViewOverlay, AGestureStaysWithTheControlThatBeganIt) {
  TOverlayRig rig;
  test::TTestPanel* bar = rig.AddPanel(TRect{0, 180, 300, 200});
  rig.Mouse(kMouseMove, 50, 190, 0);
  rig.Mouse(kMouseDown, 50, 190, ssLeft, kButtonLeft);
  rig.Mouse(kMouseMove, 150, 20, ssLeft);
  rig.Mouse(kMouseUp, 150, 20, 0, kButtonLeft);
  EXPECT_TRUE(rig.Editor.empty());
  ASSERT_EQ(bar->Mouse.size(), 4u);
  EXPECT_EQ(bar->Mouse[2].Local, (TPoint{150, -160})) << "in the bar's coordinates";
  EXPECT_EQ(bar->Mouse[3].Kind, kMouseUp);
  EXPECT_EQ(bar->Leaves, 0);

  // The gesture has ended: the next move finds the slide under the mouse.
  rig.Mouse(kMouseMove, 150, 22, 0);
  EXPECT_EQ(bar->Leaves, 1);
  ASSERT_EQ(rig.Editor.size(), 1u);
  EXPECT_EQ(rig.Editor[0].Local, (TPoint{150, 22}));
  // A gesture begun on the slide stays the editor's, also over the bar.
  rig.Mouse(kMouseDown, 150, 22, ssLeft, kButtonLeft);
  rig.Mouse(kMouseMove, 60, 190, ssLeft);
  rig.Mouse(kMouseUp, 60, 190, 0, kButtonLeft);
  EXPECT_EQ(rig.Editor.size(), 4u);
  EXPECT_EQ(bar->Mouse.size(), 4u);
  // Leaving the view takes the hover away.
  rig.Mouse(kMouseMove, 60, 190, 0);
  EXPECT_EQ(bar->Mouse.size(), 5u);
  rig.Overlay->HandleEvent(rig.View->DeviceControl, kCtlMouseLeave, nullptr);
  EXPECT_EQ(bar->Leaves, 2);
  EXPECT_EQ(rig.Overlay->Root->MouseFrame, nullptr);
}

// Changes during one lock are drawn once, at its end; without a lock each changing event draws.
TEST(SlideViewOverlay, OneRedrawPerLock) {
  TOverlayRig rig;
  test::TTestPanel* panel = rig.AddPanel(TRect{10, 10, 110, 60});
  panel->OnMouse = [panel](TMouseData* mouse) { panel->SetPosition(mouse->LocalPt.X, 10); };
  rig.View->Redraw(true);
  const int painted = rig.Overlay->Painted;
  rig.View->AdjustLock(1);
  rig.Mouse(kMouseMove, 20, 20, 0);
  rig.Mouse(kMouseMove, 25, 20, 0);
  EXPECT_EQ(rig.Overlay->Painted, painted);
  EXPECT_TRUE(rig.Overlay->IsBusy());
  rig.View->Unlock();
  EXPECT_EQ(rig.Overlay->Painted, painted + 1);
  EXPECT_FALSE(rig.Overlay->IsBusy());
  rig.Mouse(kMouseMove, 40, 20, 0);
  rig.Mouse(kMouseMove, 45, 20, 0);
  EXPECT_EQ(rig.Overlay->Painted, painted + 3);
  // A move that changes nothing draws nothing.
  panel->OnMouse = nullptr;
  rig.Mouse(kMouseMove, 50, 20, 0);
  EXPECT_EQ(rig.Overlay->Painted, painted + 3);
}

TEST(SlideViewOverlay, FramesReportToTheirRootAndNeedOne) {
  TOverlayRig rig;
  T3DRootControl* root = rig.Overlay->Root;
  test::TTestPanel* panel = rig.AddPanel(TRect{5, 6, 20, 20});
  root->Dirty = 0;
  panel->SetPosition(7, 8);
  EXPECT_EQ(root->Dirty, 1);
  // Screen points go through the view.
  TPoint viaView, viaPanel;
  rig.Tree.Origin = TPoint{300, 400};
  rig.View->ClientToScreen(12, 13, viaView);
  panel->ClientToScreen(5, 5, viaPanel);
  EXPECT_EQ(viaPanel, viaView);
  TPoint absolute, expected;
  panel->Frame()->GetAbsolutePos(absolute);
  rig.View->ClientToScreen(7, 8, expected);
  EXPECT_EQ(absolute, expected);
  // A frame of no root cannot make children.
  TRef<T3DFrame> orphan = MakeRef<T3DFrame>(nullptr);
  EXPECT_FALSE(test::AssertionOf([&] { orphan->NewChildFrame(); }).empty());
  // A destroyed mouse frame is forgotten.
  rig.Mouse(kMouseMove, 10, 10, 0);
  EXPECT_EQ(root->MouseFrame, panel->Frame());
  panel->Free();
  EXPECT_EQ(root->MouseFrame, nullptr);
}

// Without its view the overlay lets go of its controls and paints nothing.
TEST(SlideViewOverlay, TheViewGoingTakesTheControlsAlong) {
  test::FakeTimers timers;
  test::TViewerDeviceInstall devices;
  test::TStandaloneTree tree(200, 100);
  InstallRenderServices();
  auto* view = CreateFormComponent<TSlideView3D>(tree.Root, true, true);
  TRef<TSlmSlideViewExtras> overlay = MakeRef<TSlmSlideViewExtras>(view);
  New<test::TTestPanel>(overlay->NewOverlayFrame(), kPanelColour)->SetBounds(TRect{0, 0, 10, 10});
  view->Free();
  FreeDeferredControls();
  EXPECT_EQ(overlay->View, nullptr);
  EXPECT_EQ(overlay->Root, nullptr);
  EXPECT_FALSE(overlay->IsBusy());
  overlay->Paint(nullptr, true);
}

}  // namespace
}  // namespace slm
