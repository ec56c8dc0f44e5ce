// Rasterizing and filling 10,000 glyph-like outlines: closed contours of quadratic and cubic curves
// and straight stems, with counters wound the other way, at text sizes from 9 to 40 pixels, painted
// into one canvas as a text image would be. "Raster helper" runs the whole road (flattening,
// scan conversion, blending); "Rasterizer" only the scan conversion of pre-flattened outlines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kvBitmap.h"
#include "kvRasterizer.h"
#include "kvRasterizerTypes.h"
#include "kvRasterizerUtils.h"

using namespace slm;

namespace {

constexpr int kGlyphs = 10000;
constexpr int kCanvas = 1024;

// A glyph of an em of 1 unit (y down): an outer bowl of quadratics with a stem of lines, and a
// counter of cubics wound the other way; shapes vary with the random source.
TPath MakeGlyph(std::mt19937& rng) {
  std::uniform_real_distribution<float> j(-0.06f, 0.06f);
  TPath p;
  const float w = 0.55f + j(rng);
  // Outer contour: stem on the left, bowl of quadratics on the right.
  AddPathPoint(p, kPathMoveTo, 0.05f, 0.0f);
  AddPathPoint(p, kPathLineTo, 0.16f + j(rng), 0.0f);
  AddPathPoint(p, kPathLineTo, 0.16f, 0.28f);
  AddPathPoint(p, kPathQuadratic, 0.25f + j(rng), 0.18f);
  AddPathPoint(p, kPathLineTo, 0.38f, 0.18f);
  AddPathPoint(p, kPathQuadratic, w + 0.05f, 0.18f + j(rng));
  AddPathPoint(p, kPathLineTo, w + 0.05f, 0.45f);
  AddPathPoint(p, kPathQuadratic, w + 0.05f, 0.72f + j(rng));
  AddPathPoint(p, kPathLineTo, 0.38f, 0.72f);
  AddPathPoint(p, kPathQuadratic, 0.25f, 0.72f);
  AddPathPoint(p, kPathLineTo, 0.16f, 0.62f);
  AddPathPoint(p, kPathLineTo, 0.16f, 0.72f);
  AddPathPoint(p, kPathLineTo, 0.05f, 0.72f);
  AddPathPoint(p, kPathClose, 0, 0);
  // Counter: an ellipse of cubics, reversed so that it cuts a hole under the non-zero rule.
  TPath counter;
  AddEllipseToPath(counter, 0.36f + j(rng) * 0.5f, 0.45f, w * 0.3f, 0.17f);
  AddPathPoint(p, kPathMoveTo, counter.Elements[12].X, counter.Elements[12].Y);
  for (int i = 11; i >= 0; i -= 3) {
    AddPathPoint(p, kPathCubic, counter.Elements[i].X, counter.Elements[i].Y);
    AddPathPoint(p, kPathQuadratic, counter.Elements[i - 1].X, counter.Elements[i - 1].Y);
    AddPathPoint(p, kPathLineTo, counter.Elements[i - 2].X, counter.Elements[i - 2].Y);
  }
  AddPathPoint(p, kPathClose, 0, 0);
  return p;
}

struct TPlacedGlyph {
  TPath Path;
  TAffineMatrix Matrix;
};

std::vector<TPlacedGlyph> MakeGlyphs() {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(9, 40);
  std::vector<TPlacedGlyph> glyphs;
  glyphs.reserve(kGlyphs);
  float x = 0, y = 0;
  for (int i = 0; i < kGlyphs; ++i) {
    const float s = static_cast<float>(size(rng));
    if (x + s > kCanvas) {
      x = 0;
      y += 42;
      if (y + 42 > kCanvas) y = 0;
    }
    glyphs.push_back({MakeGlyph(rng), MultiplyMatrix(ScaleMatrix(s, s), TranslationMatrix(x + 0.3f, y + 0.7f))});
    x += s * 0.7f;
  }
  return glyphs;
}

void BM_RasterHelperGlyphs(benchmark::State& state) {
  EnsurePixelFormats();
  const std::vector<TPlacedGlyph> glyphs = MakeGlyphs();
  TRasterHelper* helper = New<TRasterHelper>();
  helper->Color = 0xFF202020u;
  TDirectBitmap* canvas = New<TDirectBitmap>(kCanvas, kCanvas, FormatA8R8G8B8);
  for (auto _ : state) {
    helper->BeginPaint(canvas);
    for (const TPlacedGlyph& g : glyphs) {
      helper->SetTransform(g.Matrix);
      helper->DrawPath(g.Path, false);
    }
    helper->EndPaint();
    benchmark::DoNotOptimize(canvas->Row32(0));
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  canvas->Free();
  helper->Free();
}
BENCHMARK(BM_RasterHelperGlyphs)->Unit(benchmark::kMillisecond);

void BM_RasterizerGlyphs(benchmark::State& state) {
  // The same glyphs flattened once into polygons (16 points per curve).
  const std::vector<TPlacedGlyph> glyphs = MakeGlyphs();
  std::vector<std::vector<std::vector<TFloatPoint>>> polygons;
  for (const TPlacedGlyph& g : glyphs) {
    std::vector<std::vector<TFloatPoint>> contours;
    const TPathElement* e = g.Path.Elements.data();
    TFloatPoint last{};
    for (int32_t i = 0; i < g.Path.Count; ++i) {
      const auto at = [&](int32_t k) { return TransformPointByMatrix(g.Matrix, TFloatPoint{e[k].X, e[k].Y}); };
      switch (e[i].Command) {
        case kPathMoveTo:
          contours.push_back({at(i)});
          break;
        case kPathLineTo:
          contours.back().push_back(at(i));
          break;
        case kPathQuadratic: {
          const TFloatPoint c = at(i), end = at(i + 1);
          for (int k = 1; k <= 16; ++k) {
            const float t = k / 16.0f, u = 1 - t;
            contours.back().push_back({u * u * last.X + 2 * u * t * c.X + t * t * end.X,
                                       u * u * last.Y + 2 * u * t * c.Y + t * t * end.Y});
          }
          ++i;
          break;
        }
        case kPathCubic: {
          const TFloatPoint c1 = at(i), c2 = at(i + 1), end = at(i + 2);
          for (int k = 1; k <= 16; ++k) {
            const double t = k / 16.0;
            contours.back().push_back({static_cast<float>(CubicBezierValue(last.X, c1.X, c2.X, end.X, t)),
                                       static_cast<float>(CubicBezierValue(last.Y, c1.Y, c2.Y, end.Y, t))});
          }
          i += 2;
          break;
        }
        default:
          continue;
      }
      last = contours.back().back();
    }
    polygons.push_back(std::move(contours));
  }
  TOutline* outline = New<TOutline>();
  TRasterizer* rasterizer = New<TRasterizer>();
  int64_t covered = 0;
  outline->SetSpanCallback([&covered](TOutline*, int32_t, int32_t first, int32_t last, const uint16_t* coverage) {
    for (int32_t c = first; c <= last; ++c) covered += coverage[c];
  });
  for (auto _ : state) {
    for (const auto& contours : polygons) {
      outline->Reset();
      for (const auto& contour : contours) {
        outline->MoveTo(contour[0]);
        for (size_t k = 1; k < contour.size(); ++k) outline->AddPoint(contour[k]);
      }
      rasterizer->Render(outline, kCanvas, kCanvas);
    }
  }
  benchmark::DoNotOptimize(covered);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  rasterizer->Free();
  outline->Free();
}
BENCHMARK(BM_RasterizerGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace
