/*
 * Stretches, halves, blends, turns, greys and tiles bitmaps by walking their scan lines pixel by
 * pixel. Many public functions are thin entries that pick a byte count or a flag and hand over to
 * a template or helper in the unnamed namespace, so the 24-bit and 32-bit forms share one loop.
 * The rectangle blends clip first and then apply one formula per pixel; TileImage builds on those
 * blends or on CopyRect. The caller supplies the target at its final size, and that size sets the
 * scale of a stretch. The state kept between calls is the blend table, filled on first use and
 * only read afterwards.
 */
#include "imaging/pixels/SysBitmapUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/pixels/kvBitmapUtils.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {


// The subtraction runs in 64 bits and is clamped, because extreme coordinates can leave the int32
// range: Left -2000000000 with Right 2000000000 gives 2147483647 instead of an overflow. An
// inverted rectangle gives a negative size.
int32_t Width(const TRect& r) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.Right} - r.Left, INT32_MIN, INT32_MAX)); }
int32_t Height(const TRect& r) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t{r.Bottom} - r.Top, INT32_MIN, INT32_MAX)); }

// Clips like a copy and calls pixel(d, s) for each target pixel of the area (TargetBytes bytes)
// and its 4-byte source pixel; asserts a 32-bit source and a target of TargetBytes * 8 bits.
template <int TargetBytes, class F>
void BlendArea(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin, F pixel) {
  SLM_ASSERT(source && source->PixelFormat()->BitsPerPixel() == 32, "Assertion failure");
  SLM_ASSERT(target && target->PixelFormat()->BitsPerPixel() == TargetBytes * 8, "Assertion failure");
  TCopyArea c;
  // The loops below check no bounds; they rely on c holding an area that lies inside both bitmaps.
  if (!ClipCopyArea(rect, sourceOrigin, target->Size(), source->Size(), c)) return;
  for (int32_t j = 0; j < c.H; ++j) {
    const uint8_t* s = source->ScanLine(c.SY + j) + c.SX * 4;
    uint8_t* d = target->ScanLine(c.Y + j) + c.X * TargetBytes;
    for (int32_t i = 0; i < c.W; ++i, s += 4, d += TargetBytes) pixel(d, s);
  }
}

// --- bilinear ---

template <int N>
void StretchBilinear(TSysBitmap* source, TSysBitmap* target) {
  AssertBytesPerPixel(source, N);
  AssertBytesPerPixel(target, N);
  const int32_t sw = source->Width(), sh = source->Height();
  const int32_t tw = target->Width(), th = target->Height();
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) return;
  // The sw - 1 gaps between source columns are spread over tw target columns in 16.16 units,
  // starting half a unit in. With sw = 4 and tw = 8 the step is 24576: column 0 sits at 32768,
  // halfway between source columns 0 and 1, and column 7 at 204800, source column 3 with fraction
  // 8192. The integer part therefore never passes sw - 1.
  const int64_t stepX = (int64_t{sw - 1} * 65536) / tw;
  const int64_t stepY = (int64_t{sh - 1} * 65536) / th;
  // Per column: left index, right index, fraction.
  std::vector<int32_t> x0(static_cast<size_t>(tw)), x1(static_cast<size_t>(tw));
  // Column positions are the same for every row, so they are worked out once before the row loop.
  std::vector<uint32_t> fxs(static_cast<size_t>(tw));
  for (int32_t i = 0; i < tw; ++i) {
    const int64_t X = 32768 + i * stepX;
    const int32_t x = static_cast<int32_t>(X >> 16);
    x0[static_cast<size_t>(i)] = x;
    // The last source column has no right neighbour and is paired with itself, which makes the
    // fraction irrelevant there. The last row is treated the same way below.
    x1[static_cast<size_t>(i)] = x + 1 < sw ? x + 1 : x;
    fxs[static_cast<size_t>(i)] = static_cast<uint32_t>(X & 65535);
  }
  for (int32_t j = 0; j < th; ++j) {
    const int64_t Y = 32768 + j * stepY;
    const int32_t y = static_cast<int32_t>(Y >> 16);
    const uint32_t fy = static_cast<uint32_t>(Y & 65535);
    const uint8_t* r0 = source->ScanLine(y);
    const uint8_t* r1 = source->ScanLine(y + 1 < sh ? y + 1 : y);
    // The row weights o and u add up to 65537, and the split by fx keeps that sum, as w00 and w10
    // are remainders. Four equal samples v give v * 65537 >> 16 = v, so flat areas keep their
    // value and the result fits a byte.
    const uint32_t o = 65536 - fy, u = fy + 1;
    uint8_t* d = target->ScanLine(j);
    for (int32_t i = 0; i < tw; ++i, d += N) {
      const uint32_t fx = fxs[static_cast<size_t>(i)];
      // With fx = 16384 and fy = 32768, o is 32768 and u is 32769; the weights become w01 = 8192,
      // w00 = 24576, w11 = 8192 and w10 = 24577.
      const uint32_t w01 = static_cast<uint32_t>((uint64_t{fx} * o) >> 16), w00 = o - w01;
      const uint32_t w11 = static_cast<uint32_t>((uint64_t{fx} * u) >> 16), w10 = u - w11;
      const uint8_t* p00 = r0 + x0[static_cast<size_t>(i)] * N;
      const uint8_t* p01 = r0 + x1[static_cast<size_t>(i)] * N;
      const uint8_t* p10 = r1 + x0[static_cast<size_t>(i)] * N;
      const uint8_t* p11 = r1 + x1[static_cast<size_t>(i)] * N;
      for (int k = 0; k < N; ++k)
        d[k] = static_cast<uint8_t>(
            (uint64_t{w00} * p00[k] + uint64_t{w01} * p01[k] + uint64_t{w10} * p10[k] + uint64_t{w11} * p11[k]) >> 16);
    }
  }
}

// --- 2:1 filter ---

template <int N>
void Downsample(TSysBitmap* source, TSysBitmap* target) {
  AssertBytesPerPixel(source, N);
  AssertBytesPerPixel(target, N);
  const int32_t sw = source->Width(), sh = source->Height();
  const int32_t tw = target->Width(), th = target->Height();
  if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0) {
    source->DoProgress(1);
    return;
  }
  // These count the target columns and rows whose neighbour at 2x + 1 exists in the source; past
  // them, clamping repeats the edge. A source 5 wide and a target 3 wide give wi = 2, and column 2
  // then reads source columns 3, 4 and 4.
  const int32_t wi = std::min(tw, sw / 2), hi = std::min(th, sh / 2);
  auto clampX = [sw](int64_t x) { return static_cast<int32_t>(std::clamp<int64_t>(x, 0, sw - 1)); };
  auto clampY = [sh](int64_t y) { return static_cast<int32_t>(std::clamp<int64_t>(y, 0, sh - 1)); };
  // Source columns of each target column (left, centre, right), clamped.
  std::vector<int32_t> cx(static_cast<size_t>(tw) * 3);
  for (int32_t x = 0; x < tw; ++x) {
    // The entries are byte offsets, already multiplied by N, so the row loop can add the channel
    // index directly. Target column 0 reads source columns 0, 0 and 1, its left neighbour being
    // clamped.
    cx[static_cast<size_t>(x) * 3] = clampX(int64_t{2} * x - 1) * N;
    cx[static_cast<size_t>(x) * 3 + 1] = clampX(int64_t{2} * x) * N;
    cx[static_cast<size_t>(x) * 3 + 2] = clampX(int64_t{2} * x + 1) * N;
  }
  // Filters target row y from fromX up to but not including toX. It can be called for separate
  // column ranges of the same row because it reads nothing from the target.
  auto row = [&](int32_t y, int32_t fromX, int32_t toX) {
    const uint8_t* a = source->ScanLine(clampY(int64_t{2} * y - 1));
    const uint8_t* b = source->ScanLine(clampY(int64_t{2} * y));
    const uint8_t* c = source->ScanLine(clampY(int64_t{2} * y + 1));
    uint8_t* d = target->ScanLine(y) + static_cast<size_t>(fromX) * N;
    for (int32_t x = fromX; x < toX; ++x, d += N) {
      const int32_t l = cx[static_cast<size_t>(x) * 3], m = cx[static_cast<size_t>(x) * 3 + 1],
                    r = cx[static_cast<size_t>(x) * 3 + 2];
      for (int k = 0; k < N; ++k) {
        // The nine weights add up to 16, so the sum is at most 16 * 255 = 4080, and the shift by 4
        // brings it back to 0..255, rounding down.
        const uint32_t sum = a[l + k] + 2u * a[m + k] + a[r + k] + 2u * (b[l + k] + 2u * b[m + k] + b[r + k]) +
                             c[l + k] + 2u * c[m + k] + c[r + k];
        d[k] = static_cast<uint8_t>(sum >> 4);
      }
    }
  };
  // When wi < tw the rows 1 to hi - 1 are visited twice, once for each column range, so the step
  // is shared among th + hi visits rather than th.
  const float step = 1.0f / static_cast<float>(th + hi);
  float fraction = 0;
  auto progress = [&]() {
    const bool go = source->DoProgress(fraction);
    fraction += step;
    return go;
  };
  // Row 0; the interior rows with column 0; the columns from wi on; the rows from hi on.
  bool go = true;
  // Row 0 is written before progress is first asked, so a stop at the very first answer still
  // leaves one finished row. A stop at any point also still reaches the closing call at the end.
  row(0, 0, tw);
  go = progress();
  for (int32_t y = 1; go && y < hi; ++y) {
    if (!(go = progress())) break;
    // The maximum keeps column 0 in this loop when the source is one pixel wide and wi is 0. The
    // next loop starts from the same expression, so no column is skipped or done twice; change
    // both together.
    row(y, 0, std::max(wi, 1));
  }
  for (int32_t y = 1; go && y < hi && wi < tw; ++y) {
    if (!(go = progress())) break;
    row(y, std::max(wi, 1), tw);
  }
  for (int32_t y = std::max(hi, 1); go && y < th; ++y) {
    if (!(go = progress())) break;
    row(y, 0, tw);
  }
  source->DoProgress(1);
}

// --- over operator ---

inline void OverPixel(uint8_t* d, const uint8_t* s) {
  const int32_t a = s[3];
  if (a == 0) return;
  const int32_t b = d[3];
  // An opaque source pixel, or any visible one over an empty target, replaces the target including
  // its alpha. Past this point both alphas are at least 1, so r below cannot be 0 and the division
  // holds.
  if (a == 255 || b == 0) {
    std::memcpy(d, s, 4);
    return;
  }
  if (b == 255) {
    // An opaque target keeps its alpha and moves toward the source by a / 256: from 100 toward 200
    // with a = 128 gives 100 + (12800 >> 8) = 150.
    for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(d[k] + (((int32_t{s[k]} - d[k]) * a) >> 8));
    return;
  }
  // r is the combined alpha and g its 16.16 reciprocal, which turns the weighted colour sum back
  // into straight colour. For a = b = 128, d = 100 and s = 200: r = 192, g = 341, the sum is 12800
  // + 128 * (200 - 50) = 32000, and v = 166.
  const int32_t r = a + b - (a * b / 256);
  const int32_t g = 65536 / r;
  for (int k = 0; k < 3; ++k) {
    const int32_t v = (g * (b * d[k] + a * (s[k] - b * d[k] / 256))) >> 16;
    d[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
  // r can reach 256, as with a = b = 254: 508 - 252. Without the cap the byte would wrap to 0 and
  // the pixel would vanish.
  d[3] = static_cast<uint8_t>(r >= 256 ? 255 : r);
}

// --- rotation ---

template <int N>
bool Rotate180(TSysBitmap* bitmap) {
  AssertBytesPerPixel(bitmap, N);
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  // Each pass exchanges a row with its partner counted from the bottom, pixels reversed, so a pass
  // accounts for two rows and the step is 2 / h. A stop partway leaves the finished pairs swapped
  // and the rest as they were.
  const float step = h > 0 ? 2.0f / static_cast<float>(h) : 1.0f;
  for (int32_t i = 0; i < (h + 1) / 2; ++i) {
    if (!bitmap->DoProgress(step * static_cast<float>(i))) break;
    uint8_t* top = bitmap->ScanLine(i);
    uint8_t* bottom = bitmap->ScanLine(h - 1 - i);
    // The middle row of an odd height turns within itself: half of it is swapped.
    const int32_t count = top == bottom ? w / 2 : w;
    for (int32_t x = 0; x < count; ++x) std::swap_ranges(top + x * N, top + x * N + N, bottom + (w - 1 - x) * N);
  }
  return bitmap->DoProgress(1);
}

template <int N>
void Mirror(TSysBitmap* bitmap) {
  AssertBytesPerPixel(bitmap, N);
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = bitmap->ScanLine(y);
    // Going past w / 2 would swap the pairs back again. The middle pixel of an odd width stays in
    // place.
    for (int32_t x = 0; x < w / 2; ++x) std::swap_ranges(row + x * N, row + x * N + N, row + (w - 1 - x) * N);
  }
}

template <int N>
void RotateQuarter(TSysBitmap* source, TSysBitmap* target, bool clockwise) {
  AssertBytesPerPixel(source, N);
  AssertBytesPerPixel(target, N);
  SLM_ASSERT(target->Width() == source->Height() && target->Height() == source->Width(), "Assertion failure");
  const int32_t sw = source->Width(), sh = source->Height();
  for (int32_t sy = 0; sy < sh; ++sy) {
    if (!source->DoProgress(static_cast<float>(sy) / static_cast<float>(sh))) return;
    const uint8_t* s = source->ScanLine(sy);
    for (int32_t sx = 0; sx < sw; ++sx, s += N) {
      // Clockwise: target (x, y) = source (y, sh - 1 - x); counter-clockwise: source (sw - 1 - y, x).
      const int32_t tx = clockwise ? sh - 1 - sy : sy;
      const int32_t ty = clockwise ? sx : sw - 1 - sx;
      std::memcpy(target->ScanLine(ty) + tx * N, s, N);
    }
  }
}

void GreyRows(TSysBitmap* bitmap, bool quarterAlpha) {
  if (!bitmap || bitmap->BytesPerPixel() != 4) return;
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    uint8_t* p = bitmap->ScanLine(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) {
      // The three bytes are added as int, so the sum cannot wrap: 10, 20 and 31 give 61 / 3 = 20.
      // It is a plain average with equal weights.
      const uint8_t g = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
      p[0] = p[1] = p[2] = g;
      // The shift rounds down, so alpha 255 becomes 63 and alphas below 4 become 0.
      if (quarterAlpha) p[3] = static_cast<uint8_t>(p[3] >> 2);
    }
  }
}

}  // namespace

void StretchBilinear24(TSysBitmap* source, TSysBitmap* target) { StretchBilinear<3>(source, target); }

void StretchBilinear32(TSysBitmap* source, TSysBitmap* target) { StretchBilinear<4>(source, target); }

void StretchNearest32(TSysBitmap* source, TSysBitmap* target) {
  AssertBytesPerPixel(source, 4);
  AssertBytesPerPixel(target, 4);
  const int32_t tw = target->Width(), th = target->Height();
  if (tw <= 0 || th <= 0 || source->Width() <= 0 || source->Height() <= 0) return;
  // 64-bit products keep large sides from overflowing, and since the steps round down, the last
  // index stays inside the source. From 3 columns to 2 the step is 98304, so the target takes
  // source columns 0 and 1.
  const int64_t sx = int64_t{source->Width()} * 65536 / tw;
  const int64_t sy = int64_t{source->Height()} * 65536 / th;
  for (int32_t j = 0; j < th; ++j) {
    if (!source->DoProgress(static_cast<float>(j) / static_cast<float>(th))) return;
    const uint32_t* s = source->ScanLine32(static_cast<int32_t>((j * sy) >> 16));
    uint8_t* d = target->ScanLine(j);
    for (int32_t i = 0; i < tw; ++i) std::memcpy(d + i * 4, s + ((i * sx) >> 16), 4);
  }
}

void Downsample24(TSysBitmap* source, TSysBitmap* target) { Downsample<3>(source, target); }

void Downsample32(TSysBitmap* source, TSysBitmap* target) { Downsample<4>(source, target); }

void SetAlphaRect(TSysBitmap* bitmap, const TRect& rect, uint8_t alpha) {
  AssertBytesPerPixel(bitmap, 4);
  // Clipping to the bitmap first keeps the pointer arithmetic below inside its rows, even for a
  // rectangle with negative corners.
  const TRect r = RectIntersection(rect, TRect{0, 0, bitmap->Width(), bitmap->Height()});
  if (RectIsEmpty(r)) return;
  const int32_t h = r.Bottom - r.Top;
  for (int32_t y = r.Top; y < r.Bottom; ++y) {
    if (!bitmap->DoProgress(static_cast<float>(y - r.Top) / static_cast<float>(h))) return;
    uint8_t* p = bitmap->ScanLine(y) + r.Left * 4 + 3;
    for (int32_t x = r.Left; x < r.Right; ++x, p += 4) *p = alpha;
  }
}

void BlendBitmap32Onto24Opacity(TSysBitmap* target, TSysBitmap* source, const TRect& rect, int32_t opacity,
                                const TPoint& sourceOrigin) {
  // A negative opacity would give a negative alpha in the product below, so it counts as 0.
  if (opacity < 0) opacity = 0;
  BlendArea<3>(target, source, rect, sourceOrigin, [opacity](uint8_t* d, const uint8_t* s) {
    // The division rounds down: opacity 128 turns source alpha 255 into 127.
    BlendPixelOnto24(d, s, opacity >= 256 ? s[3] : opacity * s[3] / 256);
  });
}

void BlendBitmap32Onto24(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin) {
  BlendBitmap32Onto24Opacity(target, source, rect, 256, sourceOrigin);
}

void BlendPremultipliedOnto24(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin) {
  BlendArea<3>(target, source, rect, sourceOrigin, [](uint8_t* d, const uint8_t* s) {
    const uint32_t a = s[3];
    if (a == 0) return;
    if (a == 255) {
      std::memcpy(d, s, 3);
      return;
    }
    for (int k = 0; k < 3; ++k) {
      // The source colour already carries its alpha, so only the target is scaled: d = 200, a =
      // 128, s = 100 gives (200 * 127 >> 8) + 100 = 199. The cap matters just for colours larger
      // than their alpha, which a properly premultiplied source does not hold.
      const uint32_t v = ((d[k] * (255 - a)) >> 8) + s[k];
      d[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  });
}

void BlendBitmap32Over(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TPoint& sourceOrigin) {
  BlendArea<4>(target, source, rect, sourceOrigin, OverPixel);
}

const TBlendTableEntry* BlendTable() {
  // Built once, by whichever thread blends first; others wait for it.
  static const std::unique_ptr<TBlendTableEntry[]> table = [] {
    std::unique_ptr<TBlendTableEntry[]> t(new TBlendTableEntry[65536]);
    for (int32_t ta = 0; ta < 256; ++ta)
      for (int32_t sa = 0; sa < 256; ++sa) {
        // The source alpha is the low part of the index; BlendBitmapOverTable builds its index the
        // same way, so the two must change together.
        TBlendTableEntry& e = t[static_cast<size_t>(sa + 256 * ta)];
        e.R = 255 - (255 - sa) * (255 - ta) / 255;
        e.W = ta * (255 - sa) / 255;
        // K is a reciprocal scaled by 2^20, so that blending multiplies and shifts instead of
        // dividing. R is 0 just where both alphas are 0, and the test avoids that division.
        e.K = e.R == 0 ? 0 : static_cast<int32_t>(std::lrint(1048576.0 / e.R));
        // With 4112, white over white would give 255 * 255 * 4112 >> 20 = 254; with 4113 it gives
        // 255.
        if (e.K == 4112) e.K = 4113;  // full intensities stay 255
      }
    return t;
  }();
  return table.get();
}

bool BlendBitmapOverTable(TSysBitmap* target, int32_t targetX, int32_t targetY, int32_t width, int32_t height,
                          TSysBitmap* source, int32_t sourceX, int32_t sourceY) {
  SLM_ASSERT(source && source->PixelFormat()->BitsPerPixel() == 32, "Assertion failure");
  SLM_ASSERT(target && target->PixelFormat()->BitsPerPixel() == 32, "Assertion failure");
  int32_t x = targetX, y = targetY, w = width, h = height, sx = sourceX, sy = sourceY;
  // The local copies are clipped together, so that trimming the target's left or top edge also
  // moves the source start. A false result means no pixel was touched.
  if (!ClipCopyRect(x, y, w, h, sx, sy, target->Size(), source->Size())) return false;
  const TBlendTableEntry* table = BlendTable();
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = source->ScanLine(sy + j) + sx * 4;
    uint8_t* d = target->ScanLine(y + j) + x * 4;
    for (int32_t i = 0; i < w; ++i, s += 4, d += 4) {
      const int32_t sa = s[3];
      if (sa == 0) continue;
      const int32_t ta = d[3];
      if (sa == 255 || ta == 0) {
        std::memcpy(d, s, 4);
        continue;
      }
      const TBlendTableEntry& e = table[sa + 256 * ta];
      if (e.R != 0)
        for (int k = 0; k < 3; ++k) {
          // With both alphas 128, the entry holds R = 192, W = 63 and K = 5461; d = 100 and s =
          // 200 give (6300 + 25600) * 5461 >> 20 = 166.
          const int64_t v = (int64_t{e.W} * d[k] + int64_t{s[k]} * sa) * e.K >> 20;
          d[k] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
      d[3] = static_cast<uint8_t>(e.R);
    }
  }
  return true;
}

bool IsBitmapOpaque(TSysBitmap* bitmap) {
  if (!bitmap) return false;
  TPixelFormat* format = bitmap->PixelFormat();
  if (!format->HasAlpha()) return true;
  const int32_t w = bitmap->Width();
  // A four-byte format with alpha is read directly, its alpha taken from byte 3. The scan ends at
  // the first pixel that is not 255, so a bitmap without pixels counts as opaque.
  if (format->BytesPerPixel() == 4) {
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      const uint8_t* p = bitmap->ScanLine(y) + 3;
      for (int32_t x = 0; x < w; ++x, p += 4)
        if (*p != 255) return false;
    }
    return true;
  }
  // Other layouts with alpha: look at their alpha through the converter.
  TPixelConverter* converter = ConverterFor(FormatA8R8G8B8, format);
  // One row buffer serves the whole scan, each row being converted over the previous one.
  std::vector<uint8_t> row(static_cast<size_t>(w) * 4);
  for (int32_t y = 0; y < bitmap->Height(); ++y) {
    converter->ConvertPixels(row.data(), bitmap->ScanLine(y), w);
    for (int32_t x = 0; x < w; ++x)
      if (row[static_cast<size_t>(x) * 4 + 3] != 255) return false;
  }
  return true;
}

void MakeBrightnessMask(TSysBitmap* bitmap) {
  SLM_ASSERT(bitmap && bitmap->PixelFormat() == FormatA8R8G8B8, "Assertion failure");
  const int32_t h = bitmap->Height();
  for (int32_t y = 0; y < h; ++y) {
    if (!bitmap->DoProgress(static_cast<float>(y) / static_cast<float>(h))) break;
    uint8_t* p = bitmap->ScanLine(y);
    for (int32_t x = 0; x < bitmap->Width(); ++x, p += 4) {
      // The original channels are kept in locals because the loop below overwrites p while the
      // alpha and the differences depend on the old values.
      const int32_t b = p[0], g = p[1], r = p[2];
      p[3] = static_cast<uint8_t>(std::max({b, g, r}));
      if (b == g && g == r) {
        p[0] = p[1] = p[2] = 255;
        continue;
      }
      // m is largest, 255 * 255 * 255 = 16581375, when the channels are equal, and 0 when two of
      // them differ by 255, so pure blue keeps its colour. Blue 100, green 120 and red 110 give
      // 245 * 235 * 245 = 14105875, and blue rises by 131 to 231. The type is 64-bit because m
      // times up to 255 exceeds 32 bits.
      const int64_t m = int64_t{255 - std::abs(r - b)} * (255 - std::abs(b - g)) * (255 - std::abs(g - r));
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] + m * (255 - p[k]) / 16581375);
    }
  }
  bitmap->DoProgress(1);
}

bool Rotate180Bitmap32(TSysBitmap* bitmap) { return Rotate180<4>(bitmap); }

bool Rotate180Bitmap24(TSysBitmap* bitmap) { return Rotate180<3>(bitmap); }

void MirrorBitmap32(TSysBitmap* bitmap) { Mirror<4>(bitmap); }

void MirrorBitmap24(TSysBitmap* bitmap) { Mirror<3>(bitmap); }

void RotateRight24(TSysBitmap* source, TSysBitmap* target) { RotateQuarter<3>(source, target, true); }

void RotateRight32(TSysBitmap* source, TSysBitmap* target) { RotateQuarter<4>(source, target, true); }

void RotateLeft24(TSysBitmap* source, TSysBitmap* target) { RotateQuarter<3>(source, target, false); }

void RotateLeft32(TSysBitmap* source, TSysBitmap* target) { RotateQuarter<4>(source, target, false); }

void GreyscaleBitmap32(TSysBitmap* bitmap) { GreyRows(bitmap, false); }

void DisabledBitmap32(TSysBitmap* bitmap) { GreyRows(bitmap, true); }

void TileBitmapAt(TSysBitmap* target, TSysBitmap* source, const TRect& area, const TRect& sourceRect,
                  const TPoint& origin) {
  AssertBytesPerPixel(target, 4);
  AssertBytesPerPixel(source, 4);
  const TRect a = RectIntersection(area, TRect{0, 0, target->Width(), target->Height()});
  ForEachTile(a, origin, Width(sourceRect), Height(sourceRect), [&](const TRect& tile, const TPoint& offset) {
    // The offset counts from the corner of the source rectangle, not of the bitmap, so that corner
    // is added back before copying.
    const TPoint from{static_cast<int32_t>(int64_t{sourceRect.Left} + offset.X),
                      static_cast<int32_t>(int64_t{sourceRect.Top} + offset.Y)};
    target->CopyRect(tile, source, from, 0);
  });
}

void TileBitmapRect(TSysBitmap* target, TSysBitmap* source, const TRect& rect, const TRect& sourceRect,
                    const TRect& clip) {
  const TRect area = RectIntersection(rect, clip);
  if (RectIsEmpty(area)) return;
  // The grid hangs on rect's corner rather than on the clipped area's, so a different clip does
  // not shift the pattern. With rect.Left = 10, a clip starting at 25 and a tile 8 wide, drawing
  // begins in tile column 7.
  TileBitmapAt(target, source, area, sourceRect, TPoint{rect.Left, rect.Top});
}

void TileImage(TSysBitmap* target, const TRect& rect, TImage* image, const TPoint& origin, bool ignoreAlpha) {
  if (!target || !image || image->Width() <= 0 || image->Height() <= 0) return;
  const TRect area = RectIntersection(rect, TRect{0, 0, target->Width(), target->Height()});
  if (RectIsEmpty(area)) return;
  const int32_t iw = image->Width(), ih = image->Height();
  TPixelFormat* imageFormat = image->PixelFormat();
  if (!imageFormat || !imageFormat->HasAlpha() || ignoreAlpha) {
    // The level is requested in the target's own format for the plain copy. It comes from the
    // image's store and is not freed here.
    TBitmap* level = image->Store()->GetMipLevel(0, target->PixelFormat(), TSysBitmap::Class());
    ForEachTile(area, origin, iw, ih, [&](const TRect& tile, const TPoint& from) { target->CopyRect(tile, level, from, 0); });
    return;
  }
  auto* level = static_cast<TSysBitmap*>(image->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class()));
  TPixelFormat* format = target->PixelFormat();
  // Blend into the target itself when it is one of the two blend formats, else into a copy of
  // the area in the matching one, which then goes back.
  TSysBitmap* canvas = target;
  TPoint shift{0, 0};
  if (format != FormatA8R8G8B8 && format != FormatR8G8B8) {
    TPixelFormat* work = format->HasAlpha() ? FormatA8R8G8B8 : FormatR8G8B8;
    // The canvas covers just the area and starts with the target's present pixels, because
    // blending needs something beneath it. Its format has alpha exactly when the target's has.
    canvas = CreateDirectSysBitmap(area.Right - area.Left, area.Bottom - area.Top, work);
    canvas->CopyRect(TRect{0, 0, canvas->Width(), canvas->Height()}, target, TPoint{area.Left, area.Top}, 0);
    shift = TPoint{area.Left, area.Top};
  }
  const bool over = canvas->PixelFormat() == FormatA8R8G8B8;
  ForEachTile(area, origin, iw, ih, [&](const TRect& tile, const TPoint& from) {
    // Tiles are in target coordinates; the shift moves them to the canvas, whose corner is the
    // area's corner. When blending straight into the target it is zero.
    const TRect r{tile.Left - shift.X, tile.Top - shift.Y, tile.Right - shift.X, tile.Bottom - shift.Y};
    if (over) BlendBitmap32Over(canvas, level, r, from);
    else BlendBitmap32Onto24(canvas, level, r, from);
  });
  if (canvas != target) {
    // The temporary canvas must be copied back before it is freed, since the target has not been
    // changed until here.
    target->CopyRect(area, canvas, TPoint{0, 0}, 0);
    canvas->Free();
  }
}

void TileImageFrame(TSysBitmap* target, const TRect& rect, TImage* image, const TRect& clip) {
  TRect edges[4];
  const int32_t count = ClipFrameEdges(rect, clip, edges);
  // All edges share rect's corner as grid origin, so the pattern runs on around the corners of the
  // frame.
  for (int32_t i = 0; i < count; ++i) TileImage(target, edges[i], image, TPoint{rect.Left, rect.Top}, false);
}

void AssertBytesPerPixel(TSysBitmap* bitmap, int32_t bytes) {
  SLM_ASSERT(bitmap && bitmap->BytesPerPixel() == bytes, "Assertion failure");
}

}  // namespace slm
