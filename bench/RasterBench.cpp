// Rasterizing and filling 10,000 glyph outlines painted into one canvas as a text image would be.
// "Liberation" uses real outlines of Liberation Sans (regular, bold, italic, 9 to 40 pixels) read
// through the toolkit's vectorizer; "Synthetic" uses glyph-like contours of quadratic and cubic
// curves and straight stems with counters wound the other way, which need no font. Outlines are
// made once; the timed loop only paints them. "RasterHelper" runs the whole road (flattening, scan
// conversion, blending); "Rasterizer" only the scan conversion of pre-flattened outlines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/raster/kvRasterizer.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "imaging/text/kvTextElement.h"

using namespace slm;

namespace {

constexpr int kGlyphs = 10000;
constexpr int kCanvas = 1024;
constexpr int kMinPixels = 9;
constexpr int kMaxPixels = 40;

struct TPlacedGlyph {
  TPath Path;
  TAffineMatrix Matrix;
};

// --- synthetic outlines -------------------------------------------------------------------------

// A glyph of an em of 1 unit (y down): an outer bowl of quadratics with a stem of lines, and a
// counter of cubics wound the other way; shapes vary with the random source.
TPath MakeSyntheticGlyph(std::mt19937& rng) {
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

std::vector<TPlacedGlyph> MakeSyntheticGlyphs() {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(kMinPixels, kMaxPixels);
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
    glyphs.push_back(
        {MakeSyntheticGlyph(rng), MultiplyMatrix(ScaleMatrix(s, s), TranslationMatrix(x + 0.3f, y + 0.7f))});
    x += s * 0.7f;
  }
  return glyphs;
}

// --- Liberation Sans outlines -------------------------------------------------------------------

constexpr char16_t kFace[] = u"Liberation Sans";
constexpr uint8_t kStyles[] = {0, kFontBold, kFontItalic};
constexpr char16_t kSample[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789&@%?!$#";

// The outlines of kGlyphs glyphs drawn at random from the sample in each style and pixel size,
// laid out in rows that wrap around the canvas. Empty (with the reason) when the face is missing.
std::vector<TPlacedGlyph> MakeLiberationGlyphs(std::string& error) {
  InstallToolkitTextServices();
  for (uint8_t style : kStyles) {
    const platform::TPlatformFontMatch match = platform::PlatformMatchFont(kFace, style);
    if (match.Family != kFace) {
      error = "Liberation Sans is not installed (fonts-liberation2)";
      return {};
    }
  }
  auto vectorizer = TRef<TVectorizer>::Adopt(CreateVectorizer());
  // Glyph records of the sample per style and size; the font size is in points (96 dpi).
  constexpr int kSampleLength = static_cast<int>(std::char_traits<char16_t>::length(kSample));
  std::vector<std::vector<TGlyphInfo>> infos;
  for (uint8_t style : kStyles) {
    for (int px = kMinPixels; px <= kMaxPixels; ++px) {
      TFontParams font;
      font.Name = kFace;
      font.Style = style;
      font.Size = static_cast<float>(px) * 72.0f / 96.0f;
      auto element = TRef<TTextElementEx>::Adopt(vectorizer->CreateTextElement(font, kSample, kSampleLength, 0));
      std::vector<TGlyphInfo>& run = infos.emplace_back(static_cast<size_t>(element->GetGlyphCount()));
      for (int32_t g = 0; g < element->GetGlyphCount(); ++g) element->GetGlyphInfo(g, run[static_cast<size_t>(g)]);
      if (run.empty()) {
        error = "the vectorizer laid out no glyphs";
        return {};
      }
    }
  }
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(infos.size()) - 1);
  std::vector<TPlacedGlyph> glyphs;
  glyphs.reserve(kGlyphs);
  constexpr float kRow = 48, kBaseline = 38;  // room for a 40-pixel ascent and descent
  float x = 0, y = 0;
  while (static_cast<int>(glyphs.size()) < kGlyphs) {
    const std::vector<TGlyphInfo>& run = infos[static_cast<size_t>(pick(rng))];
    const TGlyphInfo& info = run[static_cast<size_t>(rng() % run.size())];
    TPlacedGlyph glyph;
    vectorizer->GetGlyphPath(info, glyph.Path);
    if (glyph.Path.Count == 0) continue;
    if (x + static_cast<float>(info.Advance) > kCanvas) {
      x = 0;
      y += kRow;
      if (y + kRow > kCanvas) y = 0;
    }
    glyph.Matrix = TranslationMatrix(x, y + kBaseline);
    glyphs.push_back(std::move(glyph));
    x += static_cast<float>(info.Advance);
  }
  return glyphs;
}

// --- benchmarks ---------------------------------------------------------------------------------

using TGlyphMaker = std::vector<TPlacedGlyph> (*)(std::string& error);

std::vector<TPlacedGlyph> Synthetic(std::string&) { return MakeSyntheticGlyphs(); }

void BM_RasterHelperGlyphs(benchmark::State& state, TGlyphMaker make) {
  EnsurePixelFormats();
  std::string error;
  const std::vector<TPlacedGlyph> glyphs = make(error);
  if (glyphs.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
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
BENCHMARK_CAPTURE(BM_RasterHelperGlyphs, Synthetic, &Synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterHelperGlyphs, Liberation, &MakeLiberationGlyphs)->Unit(benchmark::kMillisecond);

// The glyphs in device pixels as polygons, 16 points per curve; a close marker or a move-to ends a
// contour (the rasterizer closes it).
std::vector<std::vector<TFloatPoint>> Flatten(const TPlacedGlyph& g) {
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
          const float t = static_cast<float>(k) / 16.0f, u = 1 - t;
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
  return contours;
}

void BM_RasterizerGlyphs(benchmark::State& state, TGlyphMaker make) {
  std::string error;
  const std::vector<TPlacedGlyph> glyphs = make(error);
  if (glyphs.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<std::vector<std::vector<TFloatPoint>>> polygons;
  polygons.reserve(glyphs.size());
  for (const TPlacedGlyph& g : glyphs) polygons.push_back(Flatten(g));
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
BENCHMARK_CAPTURE(BM_RasterizerGlyphs, Synthetic, &Synthetic)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RasterizerGlyphs, Liberation, &MakeLiberationGlyphs)->Unit(benchmark::kMillisecond);

}  // namespace
