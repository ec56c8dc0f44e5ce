// Rendering 1080p frames and reading each back as a 24-bit frame, as the video encoder does: through
// two fenced pixel-pack buffers (frame n read while n+1 renders, straight into the caller's memory)
// against the synchronous capture into a bitmap, in the same run: each iteration renders a run of
// frames one way, then a run the other way (a synchronous read in between would wait for the frame
// in flight and hide the overlap). The counters are frames per second both ways and "ratio", fenced
// over synchronous.
#include <benchmark/benchmark.h>

#include <vector>

#include "BareGl.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/gl/DXDev3D.h"
#include "render/gl/RenderServices.h"

using namespace slm;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kTextureSize = 2048;
constexpr int kQuadsPerFrame = 4;
constexpr int kFramesPerRun = 10;

class TPictureTexture : public TCustomTexture {
 public:
  TPictureTexture(T3DScreen* screen, TSysBitmap* picture) : TCustomTexture(screen), mPicture(picture) {
    SetSize(picture->Size());
  }
  void PaintLevel(TSysBitmap* bitmap) override { bitmap->CopyFrom(mPicture); }

 private:
  TSysBitmap* mPicture;
};

struct TRenderLoop {
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
  TPictureTexture* Texture = nullptr;
  T3DSurface* Back = nullptr;
  bool Ready = false;

  explicit TRenderLoop(TSysBitmap* picture) {
    InstallRenderServices();
    Device = New<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->Open(Device);
    Texture = New<TPictureTexture>(Screen, picture);
    Screen->BeginScene();
    Ready = Screen->IsReady() && Texture->GetTexture() != nullptr && Screen->Renderer()->GetBackBuffer(Back) && Back;
    Screen->EndScene(false);
  }
  ~TRenderLoop() {
    Free(Texture);
    Free(Screen);
    Free(Device);
    FinalizeRender();
  }
  // Four blended full-frame quads, moved a pixel a frame so that no frame equals the last.
  void Frame(int64_t i) {
    Screen->BeginScene();
    Screen->Clear(0xFF000000u, false);
    const float h = float(kTextureSize);
    const TFloatRect source{0, h - kHeight, float(kWidth), h};
    TCustomTexture* const textures[1] = {Texture};
    const float x = float(i % 16);
    for (int q = 0; q < kQuadsPerFrame; ++q)
      Screen->DrawTexturedQuad(textures, 1, TVec3{x, 0, 0}, TFloatPoint{source.Left, source.Top}, TVec3{1, 0, 0},
                               TVec3{0, 1, 0}, {&source, 1}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    Screen->EndScene(false);
  }
};

void BM_RenderAndReadBack1080p(benchmark::State& state) {
  TSysBitmap* picture = bench::RandomPicture(1, false);
  {
    TRenderLoop loop(picture);
    if (!loop.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      // The caller's frame slot, as in the encoder's shared block, and the capture's bitmap.
      std::vector<uint8_t> slot(size_t(kWidth) * kHeight * 3);
      TSysBitmap* captured = CreateSysBitmap(kWidth, kHeight, FormatR8G8B8);
      TSurfaceReadBack reader;
      // Each run ends with every frame in the caller's slot.
      auto fenced = [&](int64_t run) {
        for (int64_t i = run * kFramesPerRun; i < (run + 1) * kFramesPerRun; ++i) {
          loop.Frame(i);
          if (reader.Pending() == TSurfaceReadBack::kBuffers) reader.Collect(slot.data(), kWidth * 3);
          reader.Queue(loop.Back);
        }
        while (reader.Pending() > 0) reader.Collect(slot.data(), kWidth * 3);
        benchmark::DoNotOptimize(slot[0]);
      };
      auto synchronous = [&](int64_t run) {
        for (int64_t i = run * kFramesPerRun; i < (run + 1) * kFramesPerRun; ++i) {
          loop.Frame(i);
          loop.Back->CopyToBitmap(captured);
        }
        benchmark::DoNotOptimize(captured->ScanLine(0)[0]);
      };
      fenced(0);
      synchronous(0);
      bench::RunAgainstBare(state, fenced, synchronous, "fenced_frames", "sync_frames", kFramesPerRun);
      captured->Free();
    }
  }
  picture->Free();
}
BENCHMARK(BM_RenderAndReadBack1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
