// Laying out and rendering a paragraph of 2,000 words as vector text, directly through the
// vectorizer and through the glyph cache. Each case runs on two vectorizers: "Liberation" is the
// toolkit's (Liberation Sans through fontconfig, FreeType and HarfBuzz), "Fake" the test double
// whose glyphs are rectangles, so that its numbers measure our layout and rasterising alone.
// Layout and rendering are timed separately; rendering takes the scale in percent.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/text/VectorTextTestSupport.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextProducer2.h"

namespace slm {
namespace {

constexpr int kWords = 2000;
constexpr int32_t kLineWidth = 640;  // pixels

std::u16string Paragraph() {
  uint32_t seed = 12345;
  std::u16string text;
  for (int w = 0; w < kWords; ++w) {
    seed = seed * 1103515245u + 12345u;
    const int length = 1 + static_cast<int>((seed >> 16) % 9);
    if (w > 0) text += u' ';
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += static_cast<char16_t>(u'a' + (seed >> 16) % 26);
    }
  }
  return text;
}

// Greedy word wrap: each line takes as many whole words as fit the width. Each line is fitted
// in an element over a window of the text a little longer than a line can be.
std::vector<std::u16string> WrapLines(const std::u16string& text, const TFontParams& font) {
  constexpr size_t kWindow = 200;
  auto vectorizer = TRef<TVectorizer>::Adopt(CreateVectorizer());
  std::vector<std::u16string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const std::u16string window = text.substr(start, kWindow);
    auto element = TRef<TTextElementEx>::Adopt(
        vectorizer->CreateTextElement(font, window.c_str(), static_cast<int32_t>(window.size()), 1));
    const TFitStepFunc previousBreak = [&window](TTextElement*, int32_t count, intptr_t) {
      for (int32_t n = count - 1; n > 0; --n)
        if (window[static_cast<size_t>(n)] == u' ') return n;
      return count - 1;
    };
    int32_t count = element->FitRange(1, kLineWidth, previousBreak);
    if (count <= 0) count = 1;
    lines.push_back(window.substr(0, static_cast<size_t>(count)));
    start += static_cast<size_t>(count);
    while (start < text.size() && text[start] == u' ') ++start;
  }
  return lines;
}

enum class TBackend { Fake, Liberation };

// Installs the vectorizer of the backend while alive (the fake one puts the previous hook back).
class TFixture {
 public:
  explicit TFixture(TBackend backend) {
    if (backend == TBackend::Fake) {
      mFake.emplace();
      Font = test::FakeFont(16);
      return;
    }
    InstallToolkitTextServices();
    Font = MakeFontParams(u"Liberation Sans", 0, true, 12, MakeRGB24(0, 0, 0), MakeRGB24(255, 255, 255));
    if (platform::PlatformMatchFont(Font.Name, 0).Family != Font.Name)
      Error = "Liberation Sans is not installed (fonts-liberation2)";
  }

  TFontParams Font;
  std::u16string Text = Paragraph();
  std::string Error;  // set when the backend cannot run

 private:
  std::optional<test::FakeVectorizerScope> mFake;
};

bool Ready(benchmark::State& state, const TFixture& f) {
  if (f.Error.empty()) return true;
  state.SkipWithError(f.Error.c_str());
  return false;
}

void BM_LayoutParagraph(benchmark::State& state, TBackend backend) {
  TFixture f(backend);
  if (!Ready(state, f)) return;
  int64_t lines = 0;
  for (auto _ : state) {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(f.Font, WrapLines(f.Text, f.Font)));
    TFloatPoint size = MeasureVectorText(text.Get(), 0, 1);
    benchmark::DoNotOptimize(size);
    lines = text->LineCount();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK_CAPTURE(BM_LayoutParagraph, Fake, TBackend::Fake)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayoutParagraph, Liberation, TBackend::Liberation)->Unit(benchmark::kMillisecond);

// Lays the wrapped lines out into the glyph cache. Argument 0: the cache already holds the glyphs
// (a text rebuilt in a show); 1: the cache starts empty, so every glyph is outlined once.
void BM_BuildCachedParagraph(benchmark::State& state, TBackend backend) {
  TFixture f(backend);
  if (!Ready(state, f)) return;
  const std::vector<std::u16string> lines = WrapLines(f.Text, f.Font);
  const bool cold = state.range(0) != 0;
  FontCache()->Clear();
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      FontCache()->Clear();
      state.ResumeTiming();
    }
    auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(f.Font, lines));
    benchmark::DoNotOptimize(text.Get());
  }
  FontCache()->Clear();
}
BENCHMARK_CAPTURE(BM_BuildCachedParagraph, Fake, TBackend::Fake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildCachedParagraph, Liberation, TBackend::Liberation)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void RenderParagraph(benchmark::State& state, TVectorText* text) {
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(text, false);
  const double scale = static_cast<double>(state.range(0)) / 100;
  int64_t pixels = 0;
  for (auto _ : state) {
    TImage* image = producer->Produce(0xFF000000, 0xFFFFFFFF, scale);
    pixels = int64_t(image->Width()) * image->Height();
    image->Free();
  }
  state.counters["pixels"] = static_cast<double>(pixels);
}

void BM_RenderParagraph(benchmark::State& state, TBackend backend) {
  TFixture f(backend);
  if (!Ready(state, f)) return;
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(f.Font, WrapLines(f.Text, f.Font)));
  RenderParagraph(state, text.Get());
}
BENCHMARK_CAPTURE(BM_RenderParagraph, Fake, TBackend::Fake)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderParagraph, Liberation, TBackend::Liberation)
    ->Arg(100)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond);

void BM_RenderCachedParagraph(benchmark::State& state, TBackend backend) {
  TFixture f(backend);
  if (!Ready(state, f)) return;
  FontCache()->Clear();
  auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(f.Font, WrapLines(f.Text, f.Font)));
  RenderParagraph(state, text.Get());
  text.Reset();
  FontCache()->Clear();
}
BENCHMARK_CAPTURE(BM_RenderCachedParagraph, Fake, TBackend::Fake)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderCachedParagraph, Liberation, TBackend::Liberation)
    ->Arg(100)
    ->Arg(250)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slm
