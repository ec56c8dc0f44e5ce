// Transition frames at 1080p: the drawer draws the outgoing slide and the incoming one through the
// filter of each family (rendered into the effecter's target, then drawn by the tiles), against a
// bare OpenGL cross-fade of the same two slide textures (two full-screen quads, the second at the
// progress as opacity), in the same run and alternating within each iteration. The counter "ratio"
// is the family's frames per second divided by the bare cross-fade's. The progress runs through
// the whole transition in steps of 4 %. The custom family plays an effect slide between two slides
// of a show (gradient and colour backgrounds with a patch each); its bare side cross-fades two
// pictures of the same size. The drawer renders an unchanged slide for a transition once; the
// "changing" runs mark both slides changed, as animated slides are, so that every frame renders the
// slide drawn through the filter again.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BareGl.h"
#include "engine/EngineTestSupport.h"
#include "engine/effects/SlmSlideEffect.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/gl/GlApi.h"
#include "platform/gl/GlContext.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/effects/SlmEffProps.h"
#include "render/gl/RenderServices.h"
#include "render/transitions/kvSlmTypes2.h"

using namespace slm;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr double kDuration = 1000;
constexpr double kStep = 40;
constexpr int64_t kSteps = 25;  // 0 .. 960 ms

class TPictureItem : public TDrawItem {
 public:
  explicit TPictureItem(TImage* image) : mImage(image) {}
  void Draw(TDeviceDrawer* drawer) override {
    TImageDrawParams p;
    drawer->DrawImage(mImage, TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, p);
  }

 private:
  TImage* mImage;
};

class TFrameItem : public TDrawItem {
 public:
  explicit TFrameItem(std::function<void(TDeviceDrawer*)> draw) : mDraw(std::move(draw)) {}
  void Draw(TDeviceDrawer* drawer) override { mDraw(drawer); }

 private:
  std::function<void(TDeviceDrawer*)> mDraw;
};

struct TFamily {
  const char* Name;
  uint32_t Family;
  std::vector<int32_t> Flags;
  std::vector<int32_t> Ints;
  std::vector<float> Reals = {};
};

const TFamily kFamilies[] = {
    {"dissolve", kFamilyDissolve, {0}, {}},
    {"circle", kFamilyShapes, {2}, {50, 50}},
    {"rhomb", kFamilyShapes, {3}, {50, 50}},
    {"square", kFamilyShapes, {4}, {50, 50}},
    {"gates_lines", kFamilyGates, {4}, {}},
    {"gates_diagonal", kFamilyGates, {6}, {}},
    {"page_diagonal", kFamilyPage, {0}, {}},
    {"mosaic", kFamilyMosaic, {0}, {16, 9, 60, 7}},
    {"push", kFamilyPush, {0}, {}},
    {"slide", kFamilySlide, {0}, {}},
    {"clock", kFamilyHourhand, {6}, {}},
    {"broom", kFamilyHourhand, {3}, {}, {0.25f}},
    {"roll", kFamilyCurling, {6}, {1}, {0.1f, 0.125f}},
    {"roll_diagonal_volume", kFamilyCurling, {2, 11}, {1}, {0.1f, 0.125f}},
    {"flip", kFamilyFlip, {0}, {}, {0.5f}},
    {"swap", kFamilySwap, {0}, {}, {4, 1, 60}},
};

// The drawer side: a drawer on an off-screen device of 1920 x 1080.
struct TTransitionLoop {
  TDrawDevice* Device = nullptr;
  T3DDrawer* Drawer = nullptr;
  TImage* Images[2] = {};
  TPictureItem* Items[2] = {};
  TSlmFilter* Transition = nullptr;
  bool Ready = false;

  TTransitionLoop(TSysBitmap* outgoing, TSysBitmap* incoming, const TFamily& family, bool changing) {
    InstallRenderServices();
    Device = New<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Drawer = New<T3DDrawer>();
    Drawer->Open(Device);
    Drawer->Offscreen = 1;
    TSysBitmap* pictures[2] = {outgoing, incoming};
    for (int i = 0; i < 2; ++i) {
      TSysBitmap* copy = CreateDirectSysBitmap(kWidth, kHeight, FormatA8R8G8B8);
      copy->CopyFrom(pictures[i]);
      Images[i] = ImageFromBitmap(copy, true, u"slide");
      Items[i] = New<TPictureItem>(Images[i]);
      Items[i]->ContentChanged = changing ? 1 : 0;  // nothing draws it as a slide would, so it stays set
    }
    auto effect = MakeRef<TSlmEffect>(family.Family);
    effect->Flags.assign(12, false);
    for (int32_t f : family.Flags) effect->Flags[size_t(f)] = true;
    effect->IntParams = family.Ints;
    effect->IntParams.resize(4, 0);
    effect->FloatParams = family.Reals;
    effect->FloatParams.resize(3, 0.0f);
    Transition = New<TSlmFilter>();
    Transition->Effect = effect;
    Transition->Duration = kDuration;
    Transition->SmoothLine = 0.1f;
    Ready = Drawer->IsReady();
  }
  ~TTransitionLoop() {
    Free(Transition);
    for (int i = 0; i < 2; ++i) {
      Free(Items[i]);
      Free(Images[i]);
    }
    Free(Drawer);
    Free(Device);
  }
  void Frame(double time) {
    Transition->Time = time;
    auto frame = MakeRef<TFrameItem>([this](TDeviceDrawer* d) {
      d->Clear(0xFF000000u, false);
      d->DrawTransition(Items[0], Items[1], Transition);
    });
    Drawer->DrawItem(frame.Get());
    bench::ReadOnePixel(Drawer->Screen()->Renderer());
  }
};

// The custom family: the effect slide's placeholders show the two slides of a 1080p show.
struct TSlideEffectLoop {
  test::TShowRig Rig;
  TRef<TIniFile> Effects;
  TRef<TDrawDevice> Device;
  TRef<T3DDrawer> Drawer;
  TRef<TSlmSlide> Slides[2];
  TRef<TSlmFilter> Transition;
  bool Ready = false;

  TSlideEffectLoop() {
    InstallRenderServices();
    InstallSlideEffects();
    Device = MakeRef<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, kWidth, kHeight}, TPoint{0, 0}, false);
    Drawer = MakeRef<T3DDrawer>();
    Drawer->Open(Device.Get());
    Drawer->Offscreen = 1;
    const std::string size = "opt_scr_width=1920\nopt_scr_height=1080\nCustomEffTime=1000\n";
    Rig.Open({2000, 4000}, {}, size, test::kEffectShowSlides);
    Rig.Producer->SetView(TPoint{kWidth, kHeight}, false, 100, 100);
    Effects = MakeRef<TIniFile>();
    TRef<TStringStream> text = MakeRef<TStringStream>("\xEF\xBB\xBF" + test::PushEffectSection("effect_push", size));
    if (!Effects->LoadFromStream(text.Get())) return;
    for (int32_t i = 0; i < 2; ++i) {
      Slides[i] = TRef<TSlmSlide>::Adopt(Rig.Producer->MakeSlide(i, 0));
      if (!Slides[i]) return;
      Slides[i]->Update(true, 1500 + 1000 * i);
    }
    auto effect = MakeRef<TSlmEffect>(kFamilyCustom);
    effect->Section = TRef<TIniSection>::Share(Effects->FindSection(u"effect_push"));
    Transition = MakeRef<TSlmFilter>();
    Transition->Effect = effect;
    Transition->Duration = kDuration;
    Ready = Drawer->IsReady();
  }
  ~TSlideEffectLoop() {
    Transition.Reset();
    Slides[0].Reset();
    Slides[1].Reset();
    ReleaseEffectProducer();
    if (Drawer->IsReady()) Drawer->Close();
  }
  void Frame(double time) {
    Transition->Time = time;
    auto frame = MakeRef<TFrameItem>([this](TDeviceDrawer* d) {
      d->Clear(0xFF000000u, false);
      d->DrawTransition(Slides[0].Get(), Slides[1].Get(), Transition.Get());
    });
    Drawer->DrawItem(frame.Get());
    bench::ReadOnePixel(Drawer->Screen()->Renderer());
  }
};

// The bare side: one program, one quad, two textures of the slides, one framebuffer.
struct TBareCrossFade {
  GLuint Program = 0, Buffer = 0, Textures[2] = {}, Target = 0, Framebuffer = 0, VertexArray = 0;
  GLint Opacity = -1;
  bool Ready = false;

  TBareCrossFade(TSysBitmap* outgoing, TSysBitmap* incoming) {
    if (!platform::MakeThreadGlCurrent()) return;
    Program = bench::LinkProgram(R"(#version 330 core
layout(location = 0) in vec2 aPosition;
out vec2 vTex;
void main() { gl_Position = vec4(aPosition, 0.0, 1.0); vTex = aPosition * 0.5 + 0.5; })",
                                 R"(#version 330 core
in vec2 vTex;
uniform sampler2D uTexture;
uniform float uOpacity;
out vec4 oColor;
void main() { oColor = vec4(texture(uTexture, vTex).rgb, uOpacity); })");
    Opacity = glGetUniformLocation(Program, "uOpacity");
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, -1, 1, 1, -1, 1};
    glGenVertexArrays(1, &VertexArray);
    glBindVertexArray(VertexArray);
    glGenBuffers(1, &Buffer);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    Textures[0] = bench::UploadPicture(outgoing, kWidth, kHeight, 0);
    Textures[1] = bench::UploadPicture(incoming, kWidth, kHeight, 0);
    Ready = bench::MakeTarget(kWidth, kHeight, Target, Framebuffer);
  }
  ~TBareCrossFade() {
    if (!platform::MakeThreadGlCurrent()) return;
    glDeleteTextures(2, Textures);
    bench::DeleteBare(Program, VertexArray, Buffer, Target, Framebuffer);
  }
  void Frame(double time) {
    platform::MakeThreadGlCurrent();
    bench::BeginBareFrame(Framebuffer, kWidth, kHeight, Program);
    glBindVertexArray(VertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, Buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, reinterpret_cast<const void*>(0));
    const float opacities[2] = {1.0f, float(time / kDuration)};
    for (int i = 0; i < 2; ++i) {
      glBindTexture(GL_TEXTURE_2D, Textures[i]);
      glUniform1f(Opacity, opacities[i]);
      glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    bench::EndBareFrame();
  }
};

// The loop's frames against the bare cross-fade of the two pictures, alternating within each
// iteration; make builds the loop over the pictures.
template <class MakeLoop>
void RunAgainstCrossFade(benchmark::State& state, MakeLoop make) {
  TSysBitmap* outgoing = bench::RandomPicture(1, true);
  TSysBitmap* incoming = bench::RandomPicture(2, true);
  {
    auto drawer = make(outgoing, incoming);
    TBareCrossFade bare(outgoing, incoming);
    if (!drawer->Ready || !bare.Ready) {
      state.SkipWithError("no OpenGL 3.3 device");
    } else {
      drawer->Frame(kDuration / 2);  // first use uploads the pictures, makes the programs and the filter
      bare.Frame(kDuration / 2);
      auto timeOf = [](int64_t i) { return double(i % kSteps) * kStep; };
      bench::RunAgainstBare(state, [&](int64_t i) { drawer->Frame(timeOf(i)); }, [&](int64_t i) { bare.Frame(timeOf(i)); },
                            "frames", "bare_crossfade");
    }
  }
  outgoing->Free();
  incoming->Free();
}

// range(0): the family; range(1): 1 when the slides change every frame.
void BM_TransitionFamily1080p(benchmark::State& state) {
  const TFamily& family = kFamilies[state.range(0)];
  const bool changing = state.range(1) != 0;
  state.SetLabel(std::string(family.Name) + (changing ? " changing" : ""));
  RunAgainstCrossFade(state, [&](TSysBitmap* outgoing, TSysBitmap* incoming) {
    return std::make_unique<TTransitionLoop>(outgoing, incoming, family, changing);
  });
}
BENCHMARK(BM_TransitionFamily1080p)
    ->ArgsProduct({benchmark::CreateDenseRange(0, int(std::size(kFamilies)) - 1, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

void BM_CustomSlideEffect1080p(benchmark::State& state) {
  state.SetLabel("custom");
  RunAgainstCrossFade(state, [](TSysBitmap*, TSysBitmap*) { return std::make_unique<TSlideEffectLoop>(); });
}
BENCHMARK(BM_CustomSlideEffect1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
