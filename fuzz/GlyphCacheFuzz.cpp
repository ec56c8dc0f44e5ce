// The glyph-cache and cached-vector-text streams on arbitrary bytes, and rendering what they hold.
//
// Input: a 16-bit little-endian length n, n bytes of a cached-vector-text stream, then a glyph-cache
// stream. The cache part is read once on its own; then the text is read with a loader that, for
// each font key the first time it is offered, adds a cache of that key to FontCache and loads the
// cache part into it (as a show brings in its "VectTextCache: " entries; the name the stream holds
// wins, so a mismatched one leaves the references unresolved). The loaded text is then
// measured and rendered at a scale that keeps the picture small. Stream read errors are the
// declared failures; any other exception or assertion is a finding.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/text/kvTextProducer2.h"

using namespace slm;

namespace {

// Above these, rendering is skipped: the outline work is the glyphs' elements summed over the
// references, the picture is the text's measured size, the extent is in pixels from the origin.
constexpr int64_t kMaxOutlineElements = 200000;
constexpr float kMaxSide = 256;
constexpr double kMaxExtent = 4096;

struct TLoaderState {
  TStream* CacheStream;
  std::set<std::u16string> Offered;
};

void LoadCache(void* data, const std::u16string& fontKey) {
  auto* state = static_cast<TLoaderState*>(data);
  if (!state->Offered.insert(fontKey).second) return;
  int32_t index = -1;
  TGlyphCache* cache = FontCache()->FindCache(fontKey, index);
  if (cache == nullptr) cache = FontCache()->AddNamedCache(fontKey, index);
  state->CacheStream->SetPosition(0);
  try {
    cache->LoadFromStream(state->CacheStream);
  } catch (const EStreamReadError&) {
    // A damaged entry leaves its cache empty; the text still loads, without those glyphs.
  }
}

uint32_t ReadCacheAlone(TStream* stream) {
  TGlyphCache* cache = New<TGlyphCache>();
  uint32_t sum = 0;
  try {
    cache->LoadFromStream(stream);
    for (int32_t i = 0; i < cache->Count(); ++i) {
      int32_t position = -1;
      const TGlyphData* glyph = cache->GetGlyph(i);
      if (cache->FindGlyph(glyph->Info.ID.GlyphIndex, position) == nullptr || position > i) __builtin_trap();
      sum += static_cast<uint32_t>(glyph->Path.Count);
    }
  } catch (const EStreamReadError&) {
    if (cache->Count() != 0) __builtin_trap();  // a failed load leaves the cache empty
  }
  cache->Free();
  return sum;
}

uint32_t Render(TCachedVectorText* text) {
  uint32_t sum = 0;
  for (int32_t line = 0; line < text->LineCount(); ++line) {
    TLineMetrics lm;
    sum += static_cast<uint32_t>(text->GetLineMetrics(line, lm));
  }
  const TFloatPoint full = MeasureVectorText(text, 0, 1);
  const float side = std::max(full.X, full.Y);
  if (!std::isfinite(side) || side <= 0) return sum;
  const double scale = std::min(1.0, double(kMaxSide) / side);
  if (!(scale > 1e-6)) return sum;
  const TFloatPoint size = MeasureVectorText(text, 0, scale);
  if (!(size.X <= 2 * kMaxSide && size.Y <= 2 * kMaxSide)) return sum;

  // Flattening and the outline cells grow with the extent of the outlines, which the metrics do
  // not bound: finite coordinates far outside the picture skip the render. Non-finite ones are
  // left to the renderer.
  int64_t elements = 0;
  for (int32_t line = 0; line < text->LineCount(); ++line) {
    for (int32_t g = 0; g < text->GetGlyphCount(line); ++g) {
      TGlyphMetrics gm;
      text->GetGlyphMetrics(line, g, gm);
      sum += static_cast<uint32_t>(gm.Advance);
      TPath path;
      text->GetGlyphPath(line, g, path);
      elements += path.Count;
      if (elements > kMaxOutlineElements) return sum;
      for (const TPathElement& e : path.Elements)
        for (const float v : {e.X, e.Y})
          if (std::isfinite(v) && std::fabs(v * scale) > kMaxExtent) return sum;
    }
  }

  TTextProducer* producer = New<TTextProducer>();
  producer->SetText(text, false);
  if (TImage* image = producer->ProduceEx(0xFF102030, 0x80FFFFFF, scale, true, true, TFloatPoint{0.5f, 0.25f}, u"")) {
    sum += fuzz::Touch(GetImageDirectBitmap(image));
    image->Free();
  }
  producer->Free();
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1 << 20)) return 0;
  const size_t textBytes = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  TMemoryStream* textStream = fuzz::InputStream(data + 2, textBytes);
  TMemoryStream* cacheStream = fuzz::InputStream(data + 2 + textBytes, size - 2 - textBytes);
  volatile uint32_t sink = 0;

  FontCache()->Clear();
  sink = sink + ReadCacheAlone(cacheStream);

  TLoaderState state{cacheStream, {}};
  TCachedVectorText* text = reinterpret_cast<TCachedVectorText*>(1);
  try {
    // Reading starts at 0 wherever the stream stands.
    textStream->SetPosition(static_cast<int64_t>(textBytes / 2));
    LoadCachedVectorText(text, textStream, LoadCache, &state);
  } catch (const EStreamReadError&) {
    if (text != nullptr) __builtin_trap();  // no text after an error
  }
  if (text != nullptr) {
    sink = sink + Render(text);
    text->Free();
  }
  FontCache()->Clear();
  cacheStream->Free();
  textStream->Free();
  return 0;
}
