// Full-screen blended 1080p quads through the 3D device (screen, batch, texture and renderer), and
// the same quads drawn by a bare OpenGL loop with no device layer, in the same run and alternating
// within each iteration. The counter "ratio" is the device's quads per second divided by the bare
// loop's (1 means the device layer costs nothing). The fixture slide, a slide document's real objects
// (pictures, boxes, a masked view port, a blurred frame, colour grades) updated to the frame's time
// and drawn through the drawer at 1080p, is measured the same way, against the bare loop drawing as
// many full-frame textured quads as the slide draws.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>

#include "imaging/pixels/SysBitmap.h"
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

// A picture with every alpha level, so that blending does real work.
TSysBitmap* Picture() {
  TSysBitmap* b = CreateDirectSysBitmap(kWidth, kHeight, FormatA8R8G8B8);
  std::mt19937 random(1);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) b->ScanLine32(y)[x] = random();
  return b;
}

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
    // Waits for the drawing: one pixel read back.
    T3DSurface* back = nullptr;
    Screen->Renderer()->GetBackBuffer(back);
    TSysBitmap* pixel = back->Lock(TRect{0, 0, 1, 1}, true);
    benchmark::DoNotOptimize(pixel->ScanLine(0)[0]);
    back->Unlock(pixel);
  }
};

// The bare side: one program, one vertex buffer, one framebuffer, the same texture and blending.
struct TBareLoop {
  GLuint Program = 0, Buffer = 0, Texture = 0, Target = 0, Framebuffer = 0, VertexArray = 0;
  bool Ready = false;

  static GLuint Stage(GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  }
  explicit TBareLoop(TSysBitmap* picture) {
    if (!platform::MakeThreadGlCurrent()) return;
    const GLuint vs = Stage(GL_VERTEX_SHADER, R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aTex;
out vec4 vColor;
out vec2 vTex;
void main() { gl_Position = vec4(aPosition, 0.0, 1.0); vColor = aColor; vTex = aTex; })");
    const GLuint fs = Stage(GL_FRAGMENT_SHADER, R"(#version 330 core
in vec4 vColor;
in vec2 vTex;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { vec4 t = texture(uTexture, vTex); oColor = vec4(t.rgb, t.a * vColor.a); })");
    Program = glCreateProgram();
    glAttachShader(Program, vs);
    glAttachShader(Program, fs);
    glLinkProgram(Program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    // Two triangles over the whole target: position, colour, texture coordinates.
    const float v0 = float(kTextureSize - kHeight) / kTextureSize, u1 = float(kWidth) / kTextureSize;
    const float quad[] = {-1, -1, 1, 1, 1, 1, 0, v0, -1, 1, 1, 1, 1, 1, 0, 1, 1, -1, 1, 1, 1, 1, u1, v0,
                          1,  -1, 1, 1, 1, 1, u1, v0, -1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, u1, 1};
    glGenVertexArrays(1, &VertexArray);
    glBindVertexArray(VertexArray);
    glGenBuffers(1, &Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenTextures(1, &Texture);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kTextureSize, kTextureSize, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    for (int32_t y = 0; y < kHeight; ++y)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, kTextureSize - kHeight + y, kWidth, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                      picture->ScanLine(y));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenTextures(1, &Target);
    glBindTexture(GL_TEXTURE_2D, Target);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glGenFramebuffers(1, &Framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, Target, 0);
    Ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
  }
  ~TBareLoop() {
    if (!platform::MakeThreadGlCurrent()) return;
    glDeleteFramebuffers(1, &Framebuffer);
    glDeleteTextures(1, &Target);
    glDeleteTextures(1, &Texture);
    glDeleteBuffers(1, &Buffer);
    glDeleteVertexArrays(1, &VertexArray);
    glDeleteProgram(Program);
  }
  void Frame(int quads = kQuadsPerFrame) {
    platform::MakeThreadGlCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(Program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, Texture);
    glBindSampler(0, 0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
    for (int i = 0; i < quads; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
    uint8_t pixel[4];
    glReadPixels(0, 0, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, pixel);
    benchmark::DoNotOptimize(pixel[0]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
};

void BM_BlendedQuads1080p(benchmark::State& state) {
  TSysBitmap* picture = Picture();
  {
    TDeviceLoop device(picture);
    TBareLoop bare(picture);
    if (!device.Ready || !bare.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      device.Frame();  // first use makes the programs
      bare.Frame();
      double deviceSeconds = 0, bareSeconds = 0;
      for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        device.Frame();
        auto middle = std::chrono::steady_clock::now();
        bare.Frame();
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - middle).count();
        deviceSeconds += std::chrono::duration<double>(middle - start).count();
      }
      const double quads = double(state.iterations()) * kQuadsPerFrame;
      const double deviceRate = deviceSeconds > 0 ? quads / deviceSeconds : 0;
      const double bareRate = bareSeconds > 0 ? quads / bareSeconds : 0;
      state.counters["device_quads_per_s"] = deviceRate;
      state.counters["bare_quads_per_s"] = bareRate;
      state.counters["ratio"] = bareRate > 0 ? deviceRate / bareRate : 0;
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
    // Waits for the drawing: one pixel read back, as the bare loop does.
    T3DSurface* back = nullptr;
    Drawer->Screen()->Renderer()->GetBackBuffer(back);
    TSysBitmap* pixel = back->Lock(TRect{0, 0, 1, 1}, true);
    benchmark::DoNotOptimize(pixel->ScanLine(0)[0]);
    back->Unlock(pixel);
  }
};

void BM_FixtureSlide1080p(benchmark::State& state) {
  TSysBitmap* picture = Picture();
  {
    TDrawerLoop drawer;
    TBareLoop bare(picture);
    if (!drawer.Ready || !bare.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      drawer.Draw(0);  // first use uploads the pictures and makes the programs
      bare.Frame(test::TDocumentSlide::kTexturedQuads);
      double drawerSeconds = 0, bareSeconds = 0, time = 0;
      for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        drawer.Draw(time);
        auto middle = std::chrono::steady_clock::now();
        bare.Frame(test::TDocumentSlide::kTexturedQuads);
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - middle).count();
        drawerSeconds += std::chrono::duration<double>(middle - start).count();
        time = time >= 2000 ? 0 : time + 40;
      }
      const double frames = double(state.iterations());
      const double drawerRate = drawerSeconds > 0 ? frames / drawerSeconds : 0;
      const double bareRate = bareSeconds > 0 ? frames / bareSeconds : 0;
      state.counters["slide_frames_per_s"] = drawerRate;
      state.counters["bare_frames_per_s"] = bareRate;
      state.counters["ratio"] = bareRate > 0 ? drawerRate / bareRate : 0;
    }
  }
  picture->Free();
}
BENCHMARK(BM_FixtureSlide1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace
