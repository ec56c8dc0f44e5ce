// Full-screen blended 1080p quads through the 3D device (screen, batch, texture and renderer), and
// the same quads drawn by a bare OpenGL loop with no device layer, in the same run and alternating
// within each iteration. The counter "ratio" is the device's quads per second divided by the bare
// loop's (1 means the device layer costs nothing). The fixture slide, a slide document's real objects
// (pictures, boxes, a masked view port, a blurred frame, colour grades) updated to the frame's time
// and drawn through the drawer at 1080p, is measured the same way, against the bare loop drawing as
// many full-frame textured quads as the slide draws.
#include <benchmark/benchmark.h>

#include <string>

#include "imaging/pixels/SysBitmap.h"
#include "BareGl.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlContext.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/drawer/DocumentSlide.h"
#include "render/gl/RenderServices.h"

using namespace slm;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kTextureSize = 2048;
constexpr int kQuadsPerFrame = 4;

class TPictureTexture : public TCustomTexture {
 public:
  TPictureTexture(T3DScreen* screen, TSysBitmap* picture) : TCustomTexture(screen), mPicture(picture) {
    SetSize(picture->Size());
  }
  void PaintLevel(TSysBitmap* bitmap) override { bitmap->CopyFrom(mPicture); }

 private:
  TSysBitmap* mPicture;
};

// The device side: a screen on an off-screen draw device of 1920 x 1080.
struct TDeviceLoop {
  TDrawDevice* Device = nullptr;
  T3DScreen* Screen = nullptr;
  TPictureTexture* Texture = nullptr;
  bool Ready = false;

  explicit TDeviceLoop(TSysBitmap* picture) {
    InstallRenderServices();
    Device = New<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Screen = New<T3DScreen>();
    Screen->Open(Device);
    Texture = New<TPictureTexture>(Screen, picture);
    Screen->BeginScene();
    Ready = Screen->IsReady() && Texture->GetTexture() != nullptr;
    Screen->EndScene(false);
  }
  ~TDeviceLoop() {
    Free(Texture);
    Free(Screen);
    Free(Device);
    FinalizeRender();
  }
  void Frame() {
    Screen->BeginScene();
    Screen->Clear(0xFF000000u, false);
    const float h = float(kTextureSize);
    const TFloatRect source{0, h - kHeight, float(kWidth), h};
    TCustomTexture* const textures[1] = {Texture};
    for (int i = 0; i < kQuadsPerFrame; ++i)
      Screen->DrawTexturedQuad(textures, 1, TVec3{0, 0, 0}, TFloatPoint{source.Left, source.Top}, TVec3{1, 0, 0},
                               TVec3{0, 1, 0}, {&source, 1}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    Screen->EndScene(false);
    bench::ReadOnePixel(Screen->Renderer());
  }
};

// The bare side: one program, one vertex buffer, one framebuffer, the same texture and blending.
struct TBareLoop {
  GLuint Program = 0, Buffer = 0, Texture = 0, Target = 0, Framebuffer = 0, VertexArray = 0;
  bool Ready = false;

  explicit TBareLoop(TSysBitmap* picture) {
    if (!platform::MakeThreadGlCurrent()) return;
    Program = bench::LinkProgram(R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTex;
out vec4 vColor;
out vec2 vTex;
void main() { gl_Position = vec4(aPosition, 0.0, 1.0); vColor = aColor; vTex = aTex; })",
                                 R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { vec4 t = texture(uTexture, vTex); oColor = vec4(t.rgb, t.a * vColor.a); })");
    // Two triangles over the whole target: position, colour, texture coordinates.
    const float v0 = float(kTextureSize - kHeight) / kTextureSize, u1 = float(kWidth) / kTextureSize;
    const float quad[] = {-1, -1, 1, 1, 1, 1, 0, v0, -1, 1, 1, 1, 1, 1, 0, 1, 1, -1, 1, 1, 1, 1, u1, v0,
                          1,  -1, 1, 1, 1, 1, u1, v0, -1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, u1, 1};
    glGenVertexArrays(1, &VertexArray);
    glBindVertexArray(VertexArray);
    glGenBuffers(1, &Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    Texture = bench::UploadPicture(picture, kTextureSize, kTextureSize, kTextureSize - kHeight);
    Ready = bench::MakeTarget(kWidth, kHeight, Target, Framebuffer);
  }
  ~TBareLoop() {
    if (!platform::MakeThreadGlCurrent()) return;
    glDeleteTextures(1, &Texture);
    bench::DeleteBare(Program, VertexArray, Buffer, Target, Framebuffer);
  }
  void Frame(int quads = kQuadsPerFrame) {
    platform::MakeThreadGlCurrent();
    bench::BeginBareFrame(Framebuffer, kWidth, kHeight, Program);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glBindVertexArray(VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
    for (int i = 0; i < quads; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
    bench::EndBareFrame();
  }
};

void BM_BlendedQuads1080p(benchmark::State& state) {
  // Every alpha level, so that blending does real work.
  TSysBitmap* picture = bench::RandomPicture(1, false);
  {
    TDeviceLoop device(picture);
    TBareLoop bare(picture);
    if (!device.Ready || !bare.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      device.Frame();  // first use makes the programs
      bare.Frame();
      bench::RunAgainstBare(state, [&](int64_t) { device.Frame(); }, [&](int64_t) { bare.Frame(); }, "device_quads",
                            "bare_quads", kQuadsPerFrame);
    }
  }
  picture->Free();
}
BENCHMARK(BM_BlendedQuads1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// One frame of the fixture slide, drawn off screen and read back (as the off-line renderer does).
struct TDrawerLoop {
  TDrawDevice* Device = nullptr;
  T3DDrawer* Drawer = nullptr;
  test::TDocumentSlide* Slide = nullptr;
  TSysBitmap* Frame = nullptr;
  bool Ready = false;

  TDrawerLoop() {
    InstallRenderServices();
    Device = New<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Drawer = New<T3DDrawer>();
    Drawer->Open(Device);
    Drawer->Offscreen = 1;
    Slide = new test::TDocumentSlide(kWidth, kHeight);
    Frame = CreateDirectSysBitmap(kWidth, kHeight, FormatA8R8G8B8);
    Ready = Drawer->IsReady();
  }
  ~TDrawerLoop() {
    Free(Frame);
    delete Slide;
    Free(Drawer);
    Free(Device);
  }
  void Draw(double time) {
    Slide->SetTime(time);
    Drawer->DrawItem(Slide->Slide.Get());
    bench::ReadOnePixel(Drawer->Screen()->Renderer());
  }
};

void BM_FixtureSlide1080p(benchmark::State& state) {
  // Every alpha level, so that blending does real work.
  TSysBitmap* picture = bench::RandomPicture(1, false);
  {
    TDrawerLoop drawer;
    TBareLoop bare(picture);
    if (!drawer.Ready || !bare.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      drawer.Draw(0);  // first use uploads the pictures and makes the programs
      bare.Frame(test::TDocumentSlide::kTexturedQuads);
      bench::RunAgainstBare(state, [&](int64_t i) { drawer.Draw(double(i % 51) * 40); },
                            [&](int64_t) { bare.Frame(test::TDocumentSlide::kTexturedQuads); }, "slide_frames", "bare_frames");
    }
  }
  picture->Free();
}
BENCHMARK(BM_FixtureSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
