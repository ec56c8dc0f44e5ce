// A preview pane's output region in a real X11 window with an OpenGL drawable: the user drags the
// splitter before the pane with the mouse (xdotool) and the region the renderer owns moves with it,
// on the screen too. The session runs in a fresh copy of the test program with an X server of its
// own; the screenshot goes to the build tree (vcl/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

constexpr TRect kPreviewFormBounds{100, 100, 600, 420};
constexpr TArgbColor kSplitLeftRed = 0xFFC00000, kSplitPaneGrey = 0xFF808080, kSplitOutputGreen = 0xFF20A040;

class VclFrameDrawDeviceInX11Window : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xwd", "convert"}), "Xvfb, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    session.Stop();
    test::NativeToolkitTest::TearDown();
  }
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
};

TEST_F(VclFrameDrawDeviceInX11Window, DraggingTheSplitterMovesThePreviewsOpenGlRegion) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  // The main window: a GL drawable, a box at (20, 20) of 440 x 280 holding a red panel, the
  // splitter at x 200 and the preview pane after it with the output at (10, 10) of 150 x 260.
  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetBorderStyle(0);
  form->SetBounds(kPreviewFormBounds);
  box = New<TVirtDrawBox>();
  // Sized first: the bar counts its moves from where it stands once its parent has a size.
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{20, 20, 460, 300});
  TFrameControl* root = box->RootControl();
  TTestPanel* left = AddPanel(root, TRect{0, 0, 200, 280}, kSplitLeftRed);
  auto* splitter = New<TSplitterPanel>(root->CreateChildFrame(), kSplitHorz);
  splitter->SetBounds(TRect{200, 0, 206, 280});
  TTestPanel* pane = AddPanel(root, TRect{206, 0, 440, 280}, kSplitPaneGrey);
  splitter->Helper()->AddBefore(left);
  splitter->Helper()->AddAfter(pane);
  auto* output = dynamic_cast<TVclFrameDrawDevice*>(
      CreateFrameDrawDeviceHook(pane->CreateChildFrame(), "FrameShowViewer.DrawDevice"));
  ASSERT_NE(output, nullptr);
  output->Color = kSplitOutputGreen;
  output->SetBounds(TRect{10, 10, 160, 270});
  TDrawDevice* device = output->GetDevice();
  ASSERT_NE(device, nullptr);
  form->Show();
  host->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && box->Paints > 0; })) << "the form never showed";
  ASSERT_TRUE(host->UsesOpenGL(form->Handle()));
  EXPECT_EQ(device->Window(), form->Handle());
  EXPECT_EQ(device->Bounds(), (TRect{236, 30, 386, 290}));

  // The user drags the bar 60 pixels to the right.
  TPoint grip{0, 0};
  splitter->ClientToScreen(3, 140, grip);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return splitter->Helper()->Dragging(); })) << "the press never reached the splitter";
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + 30, grip.Y}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + 60, grip.Y}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !splitter->Helper()->Dragging(); }));
  EXPECT_EQ(device->Bounds(), (TRect{296, 30, 446, 290}));

  // What the window composes and what the X server shows: the output where the pane went, the
  // grown red panel in the band the output left.
  struct Probe {
    const char* Name;
    int32_t X, Y;  // client point of the form
    TArgbColor Colour;
  };
  const Probe probes[] = {
      {"the band the output left", 260, 160, kSplitLeftRed},
      {"the output's new left part", 300, 160, kSplitOutputGreen},
      {"the output's new right part", 440, 160, kSplitOutputGreen},
      {"the pane's margin after the output", 453, 160, kSplitPaneGrey},
  };
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
    return true;
  };
  for (int i = 0; i < 3; ++i) app->ProcessMessages();
  int32_t width = 0, height = 0;
  std::vector<uint32_t> composed;
  ASSERT_TRUE(host->ReadWindowPixels(form->Handle(), width, height, composed));
  test::Picture shot;
  const TRect area{kPreviewFormBounds.Left, kPreviewFormBounds.Top, kPreviewFormBounds.Right, kPreviewFormBounds.Bottom};
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(area);
    return !shot.Pixels.empty() && near(shot.Pixels[160 * shot.Width + 300], kSplitOutputGreen);
  })) << "xwd failed or the output never showed where it went";
  test::WritePng(test::ActualPicturePath("vcl", "preview_after_splitter.png"), shot);
  for (const Probe& pr : probes) {
    EXPECT_TRUE(near(composed[static_cast<size_t>(pr.Y * width + pr.X)], pr.Colour)) << pr.Name << " (composed)";
    EXPECT_TRUE(near(shot.Pixels[static_cast<size_t>(pr.Y * shot.Width + pr.X)], pr.Colour)) << pr.Name << " (screen)";
  }
}

}  // namespace
}  // namespace slm
