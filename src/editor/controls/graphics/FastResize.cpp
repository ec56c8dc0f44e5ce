/*
 * Resizes DIBs and fills them from icons, bitmaps and PNG streams. There are two ways to resize:
 * the filtered one has BuildResampleTable turn each axis into weighted source positions, which
 * Resample applies in fixed point, while the bilinear one pads the source and hands it to the
 * bitmap stretchers. Both take the scale from the destination's size, so it must be set
 * beforehand; the scaling and conversion helpers do that for their callers. Rows are addressed in
 * stored order, which is bottom row first where a picture is copied in.
 */
#include "editor/controls/graphics/FastResize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/app/kxLoadCallBack.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxRounding.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::min(std::max(value, low), high); }

// Halves to even, as the default rounding mode does.
int32_t RoundWeight(float value) { return static_cast<int32_t>(std::nearbyint(value)); }

// The pair at the middle of the cluster takes what rounding left over.
void Balance(TCluster& cluster, int32_t sum) {
  // 256 stands for a weight of one. Four weights that add up to 254 get the missing 2 at index (4
  // - 1) / 2 = 1. Without this, flat areas would come out slightly darker or brighter than the
  // source.
  if (sum != 256) cluster[(cluster.size() - 1) / 2].Weight += 256 - sum;
}

// One pass of the resampler over bytes per pixel N.
template <int N>
void Resample(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender) {
  const int32_t sw = source->Width(), sh = source->Height();
  const int32_t dw = dest->Width(), dh = dest->Height();
  TMappingTable xTable, yTable;
  BuildResampleTable(sw, 0, dw, dw, kernel, sender, xTable);
  BuildResampleTable(sh, 0, dh, dh, kernel, sender, yTable);
  // A source or destination without width or height gives an empty table, and front() and back()
  // below need at least one cluster.
  if (xTable.empty() || yTable.empty()) return;
  // A stop while the weights were computed leaves empty clusters at the end: nothing is drawn from
  // a table that is not whole.
  if (xTable.back().empty() || yTable.back().empty()) return;
  // Just the source columns from the first cluster's first position to the last cluster's last one
  // are summed into the buffer; buffer index 0 is column xlo.
  const int32_t xlo = std::max(xTable.front().front().Position, 0);
  const int32_t xhi = std::min(xTable.back().back().Position, sw - 1);
  if (xhi < xlo) return;
  const size_t span = static_cast<size_t>(xhi - xlo + 1) * N;
  std::unique_ptr<int32_t[]> buffer(new int32_t[span]);
  // For each destination row the contributing source rows are first folded into one row of sums,
  // then that row is filtered across. The buffer accumulates, so it has to be zeroed every time.
  for (int32_t y = 0; y < dh; ++y) {
    const TCluster& rows = yTable[static_cast<size_t>(y)];
    std::fill_n(buffer.get(), span, 0);
    for (const TContributor& c : rows) {
      const uint8_t* s = source->ScanLine(Clamp(c.Position, 0, sh - 1)) + static_cast<size_t>(xlo) * N;
      int32_t* b = buffer.get();
      if (c.Weight == 256) {
        // The shift equals multiplying by 256, so both branches leave sums at the same scale of
        // 256 per unit.
        for (size_t k = 0; k < span; ++k) b[k] += static_cast<int32_t>(s[k]) << 8;
      } else {
        const int32_t w = c.Weight;
        for (size_t k = 0; k < span; ++k) b[k] += s[k] * w;
      }
    }
    uint8_t* d = dest->ScanLine(y);
    for (int32_t x = 0; x < dw; ++x, d += N) {
      int32_t sum[N] = {};
      for (const TContributor& c : xTable[static_cast<size_t>(x)]) {
        const int32_t* b = buffer.get() + static_cast<size_t>(std::min(c.Position, xhi) - xlo) * N;
        for (int k = 0; k < N; ++k) sum[k] += b[k] * c.Weight;
      }
      for (int k = 0; k < N; ++k) {
        // Two weights of 256 put the sum at 65536 per unit: 200 becomes 51200 after the rows,
        // 13107200 after the columns, and 200 again after the shift. Negative filter weights can
        // push a sum below 0 or above 255 * 65536 = 0xFF0000, hence the limits at both ends.
        const int32_t v = sum[k];
        d[k] = static_cast<uint8_t>(v > 0xFF0000 ? 0xFF : v < 0 ? 0 : v >> 16);
      }
    }
    // A false answer stops the pass, and the destination rows after y keep their former content.
    if (!CallLoadCallBack(sender, static_cast<float>(y + 1) / static_cast<float>(dh))) return;
  }
}

bool SameDepth(TFastDIB* source, TFastDIB* dest, int32_t bits) {
  return source != nullptr && dest != nullptr && source->BitCount() == bits && dest->BitCount() == bits;
}

// A memory-order view of the DIB's rows (stored row 0 first).
TRef<TSysBitmap> MemoryView(TFastDIB* dib) {
  // StretchBilinear writes its result through such a view, so the DIB has to outlive it and must
  // not be resized meanwhile.
  EnsurePixelFormats();
  return MakeRef<TSysBitmap>(TPoint{dib->Width(), dib->Height()}, DibFormatForBits(dib->BitCount()),
                             MakeScanLines(dib->ScanLines()));
}

// round() with halves to even.
}  // namespace

// The box reaches a whole pixel here, against half of one in the shadow resampler.
const TResampleFilter ResizeKernels[kResizeKernelCount] = {{"Box", BoxFilter, 1.0f},
                                                           {"Triangle", TriangleFilter, 1.0f},
                                                           {"B-Spline", SplineFilter, 2.0f},
                                                           {"Lanczos3", Lanczos3Filter, 3.0f},
                                                           {"Mitchell", MitchellFilter, 2.0f}};

// The value at 0 is the limit of sin(px) / px, given directly because the division would be 0 / 0.
float SincValue(float x) {
  if (x == 0.0f) return 1.0f;
  const float px = x * static_cast<float>(M_PI);
  return std::sin(px) / px;
}

// Fills one cluster for each destination pixel from first to end - 1, while destSize stays the
// full size that sets the scale, so a part can be computed alone. Example: 101 to 51 pixels gives
// scale 0.5 and inv 2. Pixel 0 has its centre at 0.5 * 2 - 0.5 = 0.5, and a filter falling
// linearly from 1 at 0 to 0 at 1 yields 32, 96, 96, 32 for positions -1 to 2. Position -1 is
// clamped, so position 0 appears twice and its weights add up.
void BuildResampleTable(int32_t sourceSize, int32_t first, int32_t end, int32_t destSize, int32_t kernel,
                        void* sender, TMappingTable& table) {
  table.clear();
  if (sourceSize <= 0) return;
  const int32_t n = std::max(end - first, 0);
  // A single source pixel supplies everything at full weight; the scale below would divide by
  // sourceSize - 1 = 0.
  if (sourceSize == 1) {
    table.assign(static_cast<size_t>(n), TCluster{{0, 256}});
    return;
  }
  table.assign(static_cast<size_t>(n), TCluster());
  if (n == 0) return;
  SLM_ASSERT(kernel >= 0 && kernel < kResizeKernelCount, "Assertion failure");
  const TResampleFilter& k = ResizeKernels[kernel];
  const float scale = static_cast<float>(destSize - 1) / static_cast<float>(sourceSize - 1);
  // A destination of one pixel makes the scale 0, which has no inverse. It takes the middle source
  // pixel instead, position 2 of 5.
  if (scale == 0.0f) {
    SLM_ASSERT(n == 1, "Assertion failure");
    table[0] = TCluster{{sourceSize / 2, 256}};
    return;
  }
  const float inv = 1.0f / scale;
  const bool reduce = scale < 1.0f;
  // When reducing, the filter is stretched by inv so that source pixels between the centres still
  // count; at scale 0.5 a support of 1 reaches 2 source pixels each way.
  const float width = reduce ? k.Support * inv : k.Support;
  for (int32_t i = 0; i < n; ++i) {
    TCluster& cluster = table[static_cast<size_t>(i)];
    float center = static_cast<float>(first + i) + 0.5f;
    center = center * inv;
    center = center - 0.5f;
    const int32_t left = static_cast<int32_t>(std::floor(center - width));
    const int32_t right = static_cast<int32_t>(std::ceil(center + width));
    int32_t sum = 0;
    for (int32_t j = left; j <= right; ++j) {
      float at = center - static_cast<float>(j);
      int32_t weight;
      if (reduce) {
        // Brings the distance back into the filter's own units. The later factor of scale makes up
        // for the larger number of pixels under the stretched filter, keeping the sum near 256.
        at = at * scale;
        float v = k.Filter(at);
        v = v * 256.0f;
        v = v * scale;
        weight = RoundWeight(v);
      } else {
        float v = k.Filter(at);
        v = v * 256.0f;
        weight = RoundWeight(v);
      }
      if (weight == 0) continue;
      cluster.push_back({Clamp(j, 0, sourceSize - 1), weight});
      sum += weight;
    }
    // If every weight rounded to zero, the pixel at the centre is taken whole. A finished cluster
    // is therefore never empty, and Resample relies on that to recognise a table that was stopped
    // early.
    if (cluster.empty()) {
      cluster.push_back({Clamp(static_cast<int32_t>(std::floor(center)), 0, sourceSize - 1), 256});
    } else {
      Balance(cluster, sum);
    }
    if (!CallLoadCallBack(sender, static_cast<float>(i + 1) / static_cast<float>(n))) return;
  }
}

// The bytes are filtered as plain values. For a palette image that means mixing indices, which
// gives sensible colours only where neighbouring entries are similar.
void ResampleDIB8(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender) {
  Resample<1>(source, dest, kernel, sender);
}

void ResampleDIB24(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender) {
  Resample<3>(source, dest, kernel, sender);
}

void ResampleDIB32(TFastDIB* source, TFastDIB* dest, int32_t kernel, void* sender) {
  Resample<4>(source, dest, kernel, sender);
}

// Nothing is drawn when either DIB is null, when the depths differ, or when the depth is not 8, 24
// or 32 bits.
void ResampleDIB(TFastDIB* source, TFastDIB* dest) {
  if (SameDepth(source, dest, 8)) ResampleDIB8(source, dest, kKernelLanczos3, nullptr);
  else if (SameDepth(source, dest, 24)) ResampleDIB24(source, dest, kKernelLanczos3, nullptr);
  else if (SameDepth(source, dest, 32)) ResampleDIB32(source, dest, kKernelLanczos3, nullptr);
}

// Blends a 32-bit source over a 24-bit destination with its stored row 0 at stored row y. x and y
// may be negative: at x = -10 a source 32 wide over a destination 100 wide gives from 10..32 and
// to 0..22, so 22 columns are blended starting at source column 10.
void AlphaDrawDIB(TFastDIB* source, TFastDIB* dest, int32_t x, int32_t y) {
  if (source == nullptr || dest == nullptr || source->BitCount() != 32 || dest->BitCount() != 24) return;
  TRect from, to;
  if (!IntersectRects(from, TRect{0, 0, source->Width(), source->Height()},
                      TRect{-x, -y, dest->Width() - x, dest->Height() - y}))
    return;
  if (!IntersectRects(to, TRect{0, 0, dest->Width(), dest->Height()},
                      TRect{x, y, x + source->Width(), y + source->Height()}))
    return;
  const int32_t rows = std::min(from.Bottom - from.Top, to.Bottom - to.Top);
  const int32_t columns = std::min(from.Right - from.Left, to.Right - to.Left);
  for (int32_t k = 0; k < rows; ++k) {
    const uint8_t* s = source->ScanLine(from.Top + k) + from.Left * 4;
    uint8_t* d = dest->ScanLine(to.Top + k) + to.Left * 3;
    for (int32_t i = 0; i < columns; ++i, s += 4, d += 3) BlendPixel(d, s);
  }
}

// Both DIBs must exist. Unequal depths, depths other than 24 or 32 and empty sizes leave the
// destination as it was. The source is copied with one extra black column and row, so that its
// last pixels also have a neighbour to the right and in the next stored row.
void StretchBilinear(TFastDIB* source, TFastDIB* dest) {
  const int32_t bits = source->BitCount();
  if ((bits != 24 && bits != 32) || dest->BitCount() != bits) return;
  const int32_t w = source->Width(), h = source->Height();
  if (w <= 0 || h <= 0 || dest->Width() <= 0 || dest->Height() <= 0) return;
  TRef<TFastDIB> temp = MakeRef<TFastDIB>();
  // Every byte is written below: the source's rows, then the black column and row.
  temp->SetSizeForWriting(w + 1, h + 1, bits);
  const size_t bytes = static_cast<size_t>(bits / 8);
  for (int32_t i = 0; i < h; ++i) {
    uint8_t* row = temp->ScanLine(i);
    std::memcpy(row, source->ScanLine(i), static_cast<size_t>(w) * bytes);
    std::memset(row + static_cast<size_t>(w) * bytes, 0, bytes);
  }
  std::memset(temp->ScanLine(h), 0, static_cast<size_t>(w + 1) * bytes);
  TRef<TSysBitmap> from = MemoryView(temp.Get());
  TRef<TSysBitmap> to = MemoryView(dest);
  if (bits == 24) StretchBilinear24(from.Get(), to.Get());
  else StretchBilinear32(from.Get(), to.Get());
}

// The result is 32-bit whatever the source was. The destination is resized before the source is
// read, so the two must be different DIBs. Halves go to the even side: 99 * 1.5 = 148.5 gives 148,
// 101 * 1.5 = 151.5 gives 152.
void ScaleDIBBilinear(TFastDIB* source, TFastDIB* dest, double factor) {
  const int32_t w = RoundHalfEven(source->Width() * factor);
  const int32_t h = RoundHalfEven(source->Height() * factor);
  if (dest->Width() != w || dest->Height() != h || dest->BitCount() != 32) dest->SetSizeForWriting(w, h, 32);
  if (source->BitCount() == 32) {
    StretchBilinear(source, dest);
    return;
  }
  // The stretch works at 32 bits: the source's copy gets opaque alpha first.
  TRef<TFastDIB> wide = MakeRef<TFastDIB>();
  // StretchBilinear does nothing when the depths differ, so a source of another depth has to be
  // widened before it is passed on.
  wide->SetSizeForWriting(source->Width(), source->Height(), 32);
  wide->CopyRect(source, 0, 0, source->Width(), source->Height(), 0, 0);
  for (int32_t i = 0; i < wide->Height(); ++i) {
    uint8_t* p = wide->ScanLine(i);
    for (int32_t x = 0; x < wide->Width(); ++x) p[4 * x + 3] = 255;
  }
  StretchBilinear(wide.Get(), dest);
}

// Swaps the caller's DIB for a scaled one: the old one loses the caller's reference and the new
// one arrives with a reference of its own. At 96 dpi the DIB stays as it is, depth included;
// otherwise it becomes 32-bit, at 144 dpi 1.5 times as large.
void ScaleDIBToScreenDpi(TFastDIB*& dib) {
  const int32_t dpi = ScreenPixelsPerInch();
  if (dpi == 96 || dib == nullptr) return;
  TRef<TFastDIB> scaled = MakeRef<TFastDIB>();
  ScaleDIBBilinear(dib, scaled.Get(), dpi / 96.0);
  dib->Release();
  dib = scaled.Detach();
}

// Returns a new 24-bit DIB whose reference belongs to the caller. The icon is blended over the
// colour at 32 x 32 and the finished picture is then resampled, so the result needs no alpha.
// Without an icon, or without a bitmap in it, the square is plain colour.
TFastDIB* IconToDIB(TImage* icon, TColorRef colour) {
  TRef<TFastDIB> canvas = MakeRef<TFastDIB>();
  canvas->SetSize(32, 32, 24);
  canvas->SetBrush(BS_SOLID, 0, colour);
  canvas->FillRect(TRect{0, 0, 32, 32});
  if (icon != nullptr) {
    EnsurePixelFormats();
    TRef<TSysBitmap> bitmap = TRef<TSysBitmap>::Share(GetImageSysBitmap(icon, true, false));
    if (bitmap) {
      // The icon at 32 x 32 in a 32-bit DIB, bottom row first, blended over the colour.
      TRef<TFastDIB> pixels = MakeRef<TFastDIB>();
      pixels->SetSize(bitmap->Width(), bitmap->Height(), 32);
      // Four bytes per pixel are copied together with their alpha. Other formats get alpha 255, so
      // that AlphaDrawDIB draws them opaque.
      const bool alpha = bitmap->BytesPerPixel() == 4;
      for (int32_t y = 0; y < bitmap->Height(); ++y) {
        // The bitmap's row 0 goes to the last stored row, turning the picture to the DIB's
        // bottom-first order.
        uint8_t* d = pixels->ScanLine(bitmap->Height() - 1 - y);
        if (alpha) {
          std::memcpy(d, bitmap->ScanLine(y), static_cast<size_t>(bitmap->Width()) * 4);
        } else {
          bitmap->GetPixels32(reinterpret_cast<uint32_t*>(d), bitmap->Width() * 4, 0, 0, y, bitmap->Width());
          for (int32_t x = 0; x < bitmap->Width(); ++x) d[4 * x + 3] = 255;
        }
      }
      // The canvas is 32 x 32 and AlphaDrawDIB clips without scaling, so an icon of another size
      // is stretched first.
      if (pixels->Width() != 32 || pixels->Height() != 32) {
        TRef<TFastDIB> sized = MakeRef<TFastDIB>();
        sized->SetSize(32, 32, 32);
        StretchBilinear(pixels.Get(), sized.Get());
        pixels = sized;
      }
      AlphaDrawDIB(pixels.Get(), canvas.Get(), 0, 0);
    }
  }
  const int32_t side = ScaleForDpi(32);
  TRef<TFastDIB> result = MakeRef<TFastDIB>();
  result->SetSize(side, side, 24);
  // With a side of 32 the scale is 1 and each centre falls on a source pixel, so the filter passes
  // the canvas through unchanged.
  ResampleDIB(canvas.Get(), result.Get());
  return result.Detach();
}

// The colours always go through a 24-bit DIB. With withAlpha the result has a fourth byte, but it
// is set to 255 for every pixel: the bitmap's own alpha is not carried over.
void BitmapToDIB(TSysBitmap* bitmap, TFastDIB* dib, bool withAlpha) {
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  // The picture-order view of a 24-bit DIB takes the bitmap's rows converted from its format.
  const auto copy24 = [bitmap, w, h](TFastDIB* target) {
    if (target->Width() != w || target->Height() != h || target->BitCount() != 24) target->SetSizeForWriting(w, h, 24);
    TRef<TDibBitmap> view = TRef<TDibBitmap>::Adopt(target->CreateBitmap(false));
    view->CopyFrom(bitmap);
  };
  if (!withAlpha) {
    copy24(dib);
    return;
  }
  TRef<TFastDIB> colours = MakeRef<TFastDIB>();
  copy24(colours.Get());
  if (dib->Width() != w || dib->Height() != h || dib->BitCount() != 32) dib->SetSizeForWriting(w, h, 32);
  // Both DIBs keep their rows in the same stored order, so row i goes to row i without turning the
  // picture.
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = colours->ScanLine(i);
    uint8_t* d = dib->ScanLine(i);
    for (int32_t x = 0; x < w; ++x, s += 3, d += 4) {
      std::memcpy(d, s, 3);
      d[3] = 255;
    }
  }
}

// The PNG is loaded whole before the DIB is touched, so a stream that fails with EPngError or
// EStreamError returns false and leaves the DIB unchanged; other exceptions pass through. After
// that the colour type, the transparency and withAlpha choose between a direct conversion, a
// palette copy with a hole, and a 32-bit detour that drops the alpha.
bool PngStreamToDIB(TFastDIB* dib, TStream* stream, bool withAlpha) {
  if (dib == nullptr || stream == nullptr) return false;
  TPNGObject png;
  try {
    png.LoadFromStream(stream);
  } catch (const EPngError&) {
    return false;
  } catch (const EStreamError&) {
    return false;
  }
  const TPNGHeader& header = png.Header();
  const bool transparent = png.TransparencyMode() != TPNGTransparencyMode::ptmNone;
  if (withAlpha) return PngToDib(&png, dib, false);
  if (header.ColorType == COLOR_PALETTE && transparent) {
    // The transparent entry's pixels keep what the DIB shows there.
    const int32_t w = header.Width, h = header.Height;
    // SetSize is used here instead of SetSizeForWriting because the skipped pixels are never
    // written. A DIB that already fits is not resized, so a background drawn into it beforehand
    // shows through.
    if (dib->Width() != w || dib->Height() != h || dib->BitCount() != 24) dib->SetSize(w, h, 24);
    // One index at most is skipped: the last palette entry with alpha 0, or none at -1. Entries
    // with partial alpha are drawn in their full colour.
    int32_t cleared = -1;
    for (int32_t i = 0; i < png.PaletteCount(); ++i)
      if (png.TRNSAlpha()[i] == 0) cleared = i;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = png.Scanline(y);
      uint8_t* d = dib->ScanLine(h - 1 - y);
      for (int32_t x = 0; x < w; ++x, d += 3) {
        const int32_t index = src[x];
        if (index == cleared) continue;
        // An index past the end of the palette is painted black, since there is no entry to read.
        if (index >= png.PaletteCount()) {
          d[0] = d[1] = d[2] = 0;
          continue;
        }
        std::memcpy(d, png.PaletteEntry(index), 3);
      }
    }
    return true;
  }
  // Grey with alpha is tested by its colour type too, so it takes the 32-bit way below whatever
  // the transparency mode says.
  if (!transparent && header.ColorType != COLOR_GRAYSCALEALPHA) return PngToDib(&png, dib, true);
  // Alpha that is not asked for goes: the colours stay as they are.
  TRef<TFastDIB> wide = MakeRef<TFastDIB>();
  if (!PngToDib(&png, wide.Get(), false)) return false;
  const int32_t w = wide->Width(), h = wide->Height();
  // The first three bytes of each pixel are copied without blending, so fully transparent pixels
  // show whatever colour the PNG stored under them.
  if (dib->Width() != w || dib->Height() != h || dib->BitCount() != 24) dib->SetSizeForWriting(w, h, 24);
  for (int32_t i = 0; i < h; ++i) {
    const uint8_t* s = wide->ScanLine(i);
    uint8_t* d = dib->ScanLine(i);
    for (int32_t x = 0; x < w; ++x, s += 4, d += 3) std::memcpy(d, s, 3);
  }
  return true;
}

// A missing resource returns false before the DIB is touched. The stream is released on return,
// once the PNG has been read from it.
bool PngResourceToDIB(TFastDIB* dib, const std::u16string& name, bool withAlpha) {
  TRef<TResourceStream> stream = TRef<TResourceStream>::Adopt(OpenResourceStream(name, RT_RCDATA));
  if (!stream) return false;
  return PngStreamToDIB(dib, stream.Get(), withAlpha);
}

}  // namespace slm
