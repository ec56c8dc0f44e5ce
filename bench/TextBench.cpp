// Laying out and rendering a paragraph of 2,000 words as vector text, directly through the
// vectorizer and through the glyph cache. The vectorizer is the test double whose glyphs are
// rectangles, so the numbers measure our layout and rasterising, not a font engine.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VectorTextTestSupport.h"
#include "kvGlyphCache.h"
#include "kvImage.h"
#include "kvTextProducer2.h"

namespace slm {
namespace {

constexpr int kWords = 2000;
constexpr int32_t kLineWidth = 640;  // pixels at size 16
constexpr float kFontSize = 16;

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

struct Fixture {
  test::FakeVectorizerScope Fake;
  TFontParams Font = test::FakeFont(kFontSize);
  std::u16string Text = Paragraph();
};

void BM_LayoutParagraph(benchmark::State& state) {
  Fixture f;
  int64_t lines = 0;
  for (auto _ : state) {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(f.Font, WrapLines(f.Text, f.Font)));
    TFloatPoint size = MeasureVectorText(text.Get(), 0, 1);
    benchmark::DoNotOptimize(size);
    lines = text->LineCount();
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LayoutParagraph)->Unit(benchmark::kMillisecond);

void BM_BuildCachedParagraph(benchmark::State& state) {
  Fixture f;
  const std::vector<std::u16string> lines = WrapLines(f.Text, f.Font);
  FontCache()->Clear();
  for (auto _ : state) {
    auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(f.Font, lines));
    benchmark::DoNotOptimize(text.Get());
  }
  FontCache()->Clear();
}
BENCHMARK(BM_BuildCachedParagraph)->Unit(benchmark::kMillisecond);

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

void BM_RenderParagraph(benchmark::State& state) {
  Fixture f;
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(f.Font, WrapLines(f.Text, f.Font)));
  RenderParagraph(state, text.Get());
}
BENCHMARK(BM_RenderParagraph)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_RenderCachedParagraph(benchmark::State& state) {
  Fixture f;
  FontCache()->Clear();
  auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(f.Font, WrapLines(f.Text, f.Font)));
  RenderParagraph(state, text.Get());
  text.Reset();
  FontCache()->Clear();
}
BENCHMARK(BM_RenderCachedParagraph)->Arg(100)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace slm
