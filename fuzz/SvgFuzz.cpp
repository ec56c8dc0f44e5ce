// SVG path data on arbitrary bytes: the reader (its stop position and the all-or-nothing form must
// agree), painting through RenderSvgPath into a small bitmap, and the raster helper filling and
// stroking the path as read, with a scale and a clip of its own. Any exception or assertion is a
// finding.
//
// The helper's own drawing flattens curves down to 2-pixel chords, so its work grows with the
// path's extent: it runs only for paths of at most 4096 elements inside +-1024 units.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"
#include "imaging/raster/kvSvgUtils.h"

using namespace slm;

namespace {

constexpr int32_t kSide = 48;

bool SamePath(const TPath& a, const TPath& b) {
  if (a.Count != b.Count) return false;
  for (int32_t i = 0; i < a.Count; ++i) {
    const TPathElement& p = a.Elements[static_cast<size_t>(i)];
    const TPathElement& q = b.Elements[static_cast<size_t>(i)];
    // Bitwise, so that NaN compares equal to itself.
    if (p.Command != q.Command || std::memcmp(&p.X, &q.X, sizeof p.X) != 0 || std::memcmp(&p.Y, &q.Y, sizeof p.Y) != 0)
      return false;
  }
  return true;
}

bool SmallPath(const TPath& path) {
  if (path.Count > 4096) return false;
  for (int32_t i = 0; i < path.Count; ++i) {
    const TPathElement& e = path.Elements[static_cast<size_t>(i)];
    if (!(std::fabs(e.X) <= 1024 && std::fabs(e.Y) <= 1024)) return false;
  }
  return true;
}

uint32_t Pixels(TDirectBitmap* bitmap) { return fuzz::Touch(bitmap); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  volatile uint32_t sink = 0;

  TPath path;
  const int32_t stop = ParseSvgPath(text, path);
  if (stop < 0 || static_cast<size_t>(stop) > size + 1) __builtin_trap();
  TPath whole;
  AddPathPoint(whole, kPathMoveTo, 1, 1);  // SvgToPath starts from an empty path
  SvgToPath(text, whole);
  if (stop == 0 ? !SamePath(path, whole) : whole.Count != 0) __builtin_trap();

  // The number reader from the start, as far as it goes.
  int32_t position = 1;
  float value = 0;
  for (int i = 0; i < 16 && ParseSvgNumber(text, position, value); ++i) sink = sink + static_cast<uint32_t>(position);

  EnsurePixelFormats();
  TDirectBitmap* bitmap = New<TDirectBitmap>(kSide, kSide, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, kSide, kSide}, 0);
  sink = sink + RenderSvgPath(bitmap, text, TRect{3, 5, kSide - 2, kSide - 7}, 0xC0336699u);
  sink = sink + Pixels(bitmap);

  if (stop == 0 && SmallPath(path)) {
    TRasterHelper* helper = New<TRasterHelper>();
    helper->Color = 0xFF00FF00u;
    helper->BeginPaint(bitmap);
    helper->SetTransform(MultiplyMatrix(ScaleMatrix(2.5f, 2.5f), TranslationMatrix(-4, 3)));
    helper->ClipLeft = 2;
    helper->ClipTop = 1;
    helper->ClipRight = kSide - 3;
    helper->ClipBottom = kSide - 1;
    sink = sink + helper->DrawPath(path, true);
    helper->Color = 0x80FF0000u;
    sink = sink + helper->StrokePath(path, false, 1.5f);
    sink = sink + helper->StrokePath(path, true, 0.25f);
    helper->EndPaint();
    helper->Free();
    sink = sink + Pixels(bitmap);
  }
  bitmap->Free();
  return 0;
}
