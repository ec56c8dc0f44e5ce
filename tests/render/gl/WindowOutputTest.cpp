// The device's output in windows: the output panel, presenting into an SDL window's own GL context,
// the loss of that window, renderers made from other threads, and (under an X server the test
// starts) a screenshot of the presented frame.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "foundation/app/ApplicationTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/window/WindowLayer.h"
#include "render/RenderTestSupport.h"
#include "render/device/kxScreen.h"
#include "render/gl/DXDev3D.h"

namespace slm {
namespace {

using test::NewBitmap;
using test::OffscreenOutput;
using test::PatternBitmap;
using test::PixelAt;

// A top-level window of the window layer that records what reaches it.
struct TRecordingWindow {
  struct TMessage {
    platform::UINT Message;
    platform::WPARAM WParam;
    platform::LPARAM LParam;
  };
  std::shared_ptr<std::vector<TMessage>> Messages = std::make_shared<std::vector<TMessage>>();
  HWND Handle = nullptr;

  TRecordingWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    static const bool registered = [] {
      platform::WNDCLASS wc;
      wc.WndProc = platform::MakeWndProc(&platform::DefWindowProc);
      wc.ClassName = u"RenderTestWindow";
      return platform::RegisterClass(wc) != 0;
    }();
    EXPECT_TRUE(registered);
    Handle = platform::CreateWindowEx(0, u"RenderTestWindow", u"", 0, x, y, width, height, nullptr, 0, nullptr);
    auto messages = Messages;
    platform::SetWindowProc(Handle, platform::MakeWndProc([messages](HWND h, platform::UINT m, platform::WPARAM w,
                                                                      platform::LPARAM l) -> platform::LRESULT {
                              messages->push_back({m, w, l});
                              return platform::DefWindowProc(h, m, w, l);
                            }));
  }
  ~TRecordingWindow() { platform::DestroyWindow(Handle); }
  const TMessage* Last(platform::UINT message) const {
    for (auto it = Messages->rbegin(); it != Messages->rend(); ++it)
      if (it->Message == message) return &*it;
    return nullptr;
  }
};

// An SDL window with a GL drawable, bound to a window of the window layer.
struct TSdlOutputWindow {
  SDL_Window* Window = nullptr;
  TRecordingWindow Host;
  TSdlOutputWindow(int32_t width, int32_t height, uint32_t flags = 0) : Host(0, 0, width, height) {
    if (!platform::StartSdlVideo()) return;
    Window = SDL_CreateWindow("output", 0, 0, width, height, SDL_WINDOW_OPENGL | flags);
    if (Window) platform::BindSdlWindow(SDL_GetWindowID(Window), Host.Handle);
  }
  ~TSdlOutputWindow() { Close(); }
  void Close() {
    if (!Window) return;
    platform::UnbindSdlWindow(SDL_GetWindowID(Window));
    SDL_DestroyWindow(std::exchange(Window, nullptr));
  }
};

// Draws a pattern over the whole output and ends the scene, presenting or not.
TRef<TSysBitmap> DrawPattern(T3DScreen* screen, bool present, uint32_t seed) {
  screen->BeginScene();
  EXPECT_TRUE(screen->IsReady());
  screen->Clear(0xFF000000u, false);
  TRef<TSysBitmap> picture = PatternBitmap(screen->Width(), screen->Height(), seed, true);
  auto texture = test::PointTexture(screen, picture.Get());
  const float h = float(texture->TextureSize().Y);
  const TFloatRect source{0, h - picture->Height(), float(picture->Width()), h};
  TCustomTexture* const textures[1] = {texture.Get()};
  screen->DrawTexturedQuad(textures, 1, TVec3{0, 0, 0}, TFloatPoint{source.Left, source.Top}, TVec3{1, 0, 0},
                           TVec3{0, 1, 0}, {&source, 1}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  screen->EndScene(present);
  return picture;
}

TEST(OutputPanel, SitsAtTheDeviceBoundsAndHandsTheMouseToTheDeviceWindow) {
  InstallRenderServices();
  TRecordingWindow host(0, 0, 400, 300);
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(host.Handle);
  device->SetBounds(TRect{100, 50, 300, 250}, TPoint{100, 50}, false);
  int repaints = 0;
  device->OnRepaint = [&repaints](TObject*) { ++repaints; };
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  screen->Open(device.Get());
  ASSERT_TRUE(screen->IsReady());
  EXPECT_EQ(repaints, 1) << "the owner redraws once the device exists";
  TWinPanel* panel = device->FindAttached<TWinPanel>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), host.Handle);
  EXPECT_EQ(panel->OffsetInTopWindow(), (TPoint{100, 50}));
  EXPECT_FALSE(static_cast<T3DRenderer9*>(screen->Renderer())->HasPresenter()) << "no SDL window holds it";
  // Mouse messages arrive in the device window's coordinates; wheel messages carry screen ones.
  platform::SendMessage(panel->Handle(), platform::WM_MOUSEMOVE, 1, platform::MakeLParam(5, 7));
  ASSERT_NE(host.Last(platform::WM_MOUSEMOVE), nullptr);
  EXPECT_EQ(host.Last(platform::WM_MOUSEMOVE)->LParam, platform::MakeLParam(105, 57));
  EXPECT_EQ(host.Last(platform::WM_MOUSEMOVE)->WParam, 1u);
  platform::SendMessage(panel->Handle(), platform::WM_MOUSEWHEEL, 120 << 16, platform::MakeLParam(500, 400));
  ASSERT_NE(host.Last(platform::WM_MOUSEWHEEL), nullptr);
  EXPECT_EQ(host.Last(platform::WM_MOUSEWHEEL)->LParam, platform::MakeLParam(500, 400));
  EXPECT_TRUE(panel->EraseBackground());
  EXPECT_EQ(platform::SendMessage(panel->Handle(), platform::WM_PAINT, 0, 0), 1);
  EXPECT_FALSE(panel->EraseBackground());
  EXPECT_EQ(repaints, 2);
  // The panel follows the device.
  device->SetBounds(TRect{20, 30, 120, 130}, TPoint{20, 30}, false);
  EXPECT_EQ(panel->OffsetInTopWindow(), (TPoint{20, 30}));
}

TEST(WindowOutput, PresentsIntoTheSdlWindowAndSurvivesItsLoss) {
  InstallRenderServices();
  TSdlOutputWindow output(320, 240);
  SLM_REQUIRE(output.Window, std::string("no SDL GL window: ") + SDL_GetError());
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(output.Host.Handle);
  device->SetBounds(TRect{0, 0, 320, 240}, TPoint{0, 0}, false);
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  int lost = 0;
  screen->OnRendererLost = [&lost](TObject*) { ++lost; };
  screen->Open(device.Get());
  ASSERT_TRUE(screen->IsReady());
  ASSERT_TRUE(static_cast<T3DRenderer9*>(screen->Renderer())->HasPresenter());
  const int lostAtStart = lost;
  DrawPattern(screen.Get(), true, 1);
  EXPECT_EQ(lost, lostAtStart);
  auto texture = MakeRef<test::TBitmapTexture>(screen.Get(), PatternBitmap(16, 16, 2).Get());
  ASSERT_NE(texture->GetTexture(), nullptr);
  // The window goes: the next present loses the device, and its resources go back to their owners.
  output.Close();
  screen->BeginScene();
  screen->Clear(0, false);
  EXPECT_FALSE(screen->EndScene(true));
  EXPECT_EQ(lost, lostAtStart + 1);
  EXPECT_EQ(screen->Renderer(), nullptr);
  EXPECT_EQ(texture->DeviceTexture(), nullptr);
  // The next scene makes a device again; without a window it draws off screen.
  TRef<TSysBitmap> picture = DrawPattern(screen.Get(), true, 3);
  ASSERT_TRUE(screen->IsReady());
  EXPECT_FALSE(static_cast<T3DRenderer9*>(screen->Renderer())->HasPresenter());
  TRef<TSysBitmap> drawn = NewBitmap(320, 240);
  T3DSurface* back = nullptr;
  ASSERT_TRUE(screen->Renderer()->GetBackBuffer(back));
  ASSERT_TRUE(back->CopyToBitmap(drawn.Get()));
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) { return PixelAt(picture.Get(), x, y); }, 0));
}

// A draw device whose window may lose the foreground.
class TForegroundDevice : public TDrawDevice {
 public:
  using TDrawDevice::TDrawDevice;
  bool IsActive() override { return Active; }
  bool Active = true;

 protected:
  ~TForegroundDevice() override = default;
};

struct FullScreenOutput : ::testing::Test {
  TSdlOutputWindow output{320, 240};
  TRef<TForegroundDevice> device;
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  int lost = 0;

  void SetUp() override {
    InstallRenderServices();
    SLM_REQUIRE(output.Window, std::string("no SDL GL window: ") + SDL_GetError());
    device = MakeRef<TForegroundDevice>(output.Host.Handle);
    // Full screen: the output is the monitor the device overlaps most.
    device->SetBounds(TRect{0, 0, 320, 240}, TPoint{0, 0}, true);
    screen->OnRendererLost = [this](TObject*) { ++lost; };
  }
  void TearDown() override { SetExclusiveFullScreenAllowed(true); }
  T3DRenderer9* Renderer() const { return static_cast<T3DRenderer9*>(screen->Renderer()); }
};

TEST_F(FullScreenOutput, ExclusiveOutputIsMadeAgainWhenItsWindowComesBackToTheFront) {
  screen->Open(device.Get());
  ASSERT_TRUE(screen->IsReady());
  EXPECT_TRUE(Renderer()->Exclusive());
  EXPECT_EQ(screen->ScreenRect(), kxscreen::ListDisplays()[0].Bounds);
  // In the background it keeps drawing.
  device->Active = false;
  T3DRenderer* first = Renderer();
  const int before = lost;
  DrawPattern(screen.Get(), true, 6);
  EXPECT_EQ(screen->Renderer(), first);
  // Back in front: the device goes and the next scene makes it again, exclusively.
  device->Active = true;
  screen->BeginScene();
  EXPECT_EQ(lost, before + 1);
  screen->BeginScene();
  ASSERT_TRUE(screen->IsReady());
  EXPECT_TRUE(Renderer()->Exclusive());
}

TEST_F(FullScreenOutput, WithoutExclusiveModeTheWindowCoversTheMonitor) {
  SetExclusiveFullScreenAllowed(false);
  screen->Open(device.Get());
  ASSERT_TRUE(screen->IsReady());
  EXPECT_FALSE(Renderer()->Exclusive());
  platform::WINDOWPLACEMENT placement;
  ASSERT_TRUE(platform::GetWindowPlacement(output.Host.Handle, placement));
  EXPECT_EQ(placement.NormalPosition, kxscreen::ListDisplays()[0].Bounds);
  DrawPattern(screen.Get(), true, 7);
}

TEST_F(FullScreenOutput, AfterALossTheNextDeviceIsWindowedUntilTheWindowIsInFrontAgain) {
  screen->Open(device.Get());
  ASSERT_TRUE(Renderer()->Exclusive());
  output.Close();
  screen->BeginScene();
  EXPECT_FALSE(screen->EndScene(true));
  TRectangleWrapper* wrapper = device->FindAttached<TRectangleWrapper>();
  ASSERT_NE(wrapper, nullptr);
  EXPECT_TRUE(wrapper->NextWindowed);
  device->Active = false;
  screen->BeginScene();
  ASSERT_TRUE(screen->IsReady());
  EXPECT_FALSE(Renderer()->Exclusive());
  EXPECT_FALSE(wrapper->NextWindowed) << "used once";
  device->Active = true;
  screen->BeginScene();
  screen->BeginScene();
  ASSERT_TRUE(screen->IsReady());
  EXPECT_TRUE(Renderer()->Exclusive());
}

struct ApplicationOutput : test::ApplicationFixture {};

TEST_F(ApplicationOutput, RenderersMadeOnOtherThreadsWaitForTheMainThread) {
  InstallRenderServices();
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{0, 0, 128, 96}, TPoint{0, 0}, false);
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  TRef<TDrawDevice> other = MakeRef<TDrawDevice>(nullptr);
  other->SetBounds(TRect{0, 0, 64, 64}, TPoint{0, 0}, false);
  TRef<T3DScreen> dropped = MakeRef<T3DScreen>();
  std::thread worker([&] {
    screen->Open(device.Get());
    EXPECT_NE(screen->Renderer(), nullptr) << "returned at once";
    EXPECT_FALSE(screen->IsReady());
    EXPECT_EQ(screen->Renderer()->ErrorDetail, k3DDetailPending);
    // A renderer that goes before the main thread got to it is forgotten.
    dropped->Open(other.Get());
    dropped.Reset();
  });
  worker.join();
  ASSERT_TRUE(test::PumpUntil(app, [&] { return screen->IsReady(); }));
  TRef<TSysBitmap> picture = DrawPattern(screen.Get(), false, 4);
  TRef<TSysBitmap> drawn = NewBitmap(128, 96);
  T3DSurface* back = nullptr;
  ASSERT_TRUE(screen->Renderer()->GetBackBuffer(back));
  ASSERT_TRUE(back->CopyToBitmap(drawn.Get()));
  EXPECT_TRUE(test::SamePixels(drawn.Get(), [&](int32_t x, int32_t y) { return PixelAt(picture.Get(), x, y); }, 0));
  EXPECT_TRUE(other->Renderers().empty());
  screen.Reset();
}

// The same frame in a real X window: the test starts its own X server and runs itself in it.
TEST(WindowOutput, AnXWindowShowsTheFrameDrawnOffScreen) {
  if (!std::getenv("SLM_RENDER_ON_X")) {
    SLM_REQUIRE(test::HaveTools({"xvfb-run", "import"}), "xvfb-run or ImageMagick missing");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = "SLM_RENDER_ON_X=1 SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1920x1080x24' '" +
                                std::string(self) +
                                "' --gtest_filter=WindowOutput.AnXWindowShowsTheFrameDrawnOffScreen";
    EXPECT_EQ(test::RunShell(command), 0);
    return;
  }
  InstallRenderServices();
  const int32_t width = test::kFrameWidth, height = test::kFrameHeight;
  TSdlOutputWindow output(width, height, SDL_WINDOW_BORDERLESS);
  ASSERT_NE(output.Window, nullptr) << SDL_GetError();
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(output.Host.Handle);
  device->SetBounds(TRect{0, 0, width, height}, TPoint{0, 0}, false);
  TRef<T3DScreen> screen = MakeRef<T3DScreen>();
  screen->Open(device.Get());
  ASSERT_TRUE(static_cast<T3DRenderer9*>(screen->Renderer())->HasPresenter());
  SDL_PumpEvents();
  // Both buffers of the window get the frame.
  TRef<TSysBitmap> picture = DrawPattern(screen.Get(), true, 5);
  DrawPattern(screen.Get(), true, 5);
  SDL_PumpEvents();
  TRef<TSysBitmap> offScreen = NewBitmap(width, height);
  T3DSurface* back = nullptr;
  ASSERT_TRUE(screen->Renderer()->GetBackBuffer(back));
  ASSERT_TRUE(back->CopyToBitmap(offScreen.Get()));
  test::TempDir dir;
  ASSERT_EQ(test::RunShell("import -window root " + dir / "shot.ppm"), 0);
  test::TPnm shot;
  ASSERT_TRUE(test::ReadPnm(dir / "shot.ppm", shot));
  ASSERT_EQ(shot.Width, width);
  ASSERT_EQ(shot.Height, height);
  TRef<TSysBitmap> onScreen = NewBitmap(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      onScreen->ScanLine32(y)[x] = 0xFF000000u | uint32_t(shot.At8(x, y, 0)) << 16 | uint32_t(shot.At8(x, y, 1)) << 8 |
                                   shot.At8(x, y, 2);
  EXPECT_TRUE(test::SamePixels(onScreen.Get(), [&](int32_t x, int32_t y) { return PixelAt(offScreen.Get(), x, y); }, 0));
  EXPECT_TRUE(test::SamePixels(offScreen.Get(), [&](int32_t x, int32_t y) { return PixelAt(picture.Get(), x, y); }, 0));
}

}  // namespace
}  // namespace slm

#if defined(__SANITIZE_ADDRESS__)
// The leak checker stops every thread when the process ends; the software rasteriser's worker
// threads (one set per display, alive to the end) now and then do not survive that. Its output is the
// same at any thread count, so the checked runs rasterise on the calling thread.
const int gRasteriseOnTheCallingThread = ::setenv("LP_NUM_THREADS", "0", 0);
#endif
