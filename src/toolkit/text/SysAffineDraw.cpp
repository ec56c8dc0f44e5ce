/*
 * Draws a bitmap through an affine quad by walking target rows and stepping through the source in
 * fixed point. The three public functions enter one template, DriveAffine, which checks the
 * bitmaps, selects a kernel for the source layout and opacity, and finds the covered stretch of
 * each row. SpanKernel then samples and blends until the source position leaves its limits and
 * reports how far it came, so the driver can carry on from there. Kernels do no bounds check on
 * their first pixel: the driver must have tested it. The source rows are borrowed for the length
 * of the call.
 */
#include "toolkit/text/SysAffineDraw.h"

#include <algorithm>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/geometry/kvFloatGeometry.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Source pixel layouts the kernels are made for.
enum TSourceKind : int {
  kRgb24,       // blue, green, red
  kOpaque32,    // 4 bytes, no alpha channel: taken as opaque
  kPremul32,    // premultiplied alpha
  kStraight32,  // straight alpha
};

template <int K>
constexpr int kSourceBpp = K == kRgb24 ? 3 : 4;
template <int K>
constexpr bool kHasAlpha = K == kPremul32 || K == kStraight32;

// The whole part of a signed 16.16 number reaches 32767, so a longer side could not be addressed.
constexpr int32_t kMaxFixedSide = 32767;

// One sample: colour (premultiplied when the source has alpha, except for nearest sampling of a
// straight source) and alpha.
struct TSample {
  int32_t C[3];
  int32_t A;
};

// round(v * a / 255) for v and a in 0..255.
inline int32_t MulDiv255(int32_t v, int32_t a) {
  // Adding p >> 8 turns the division by 256 into a rounded division by 255. For 255 * 255, p is
  // 65153, p >> 8 is 254, and 65407 >> 8 gives 255, so full alpha leaves a value unchanged.
  const int32_t p = v * a + 128;
  return (p + (p >> 8)) >> 8;
}

// Only the upper end is cut, so the input must not be negative.
inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v > 255 ? 255 : v); }

inline void ScaleByOpacity(TSample& s, int32_t op) {
  for (int32_t& c : s.C) c = MulDiv255(c, op);
  s.A = MulDiv255(s.A, op);
}

// Bilinear combination of four pixels (p10 right of p00, p01 below it).
template <int K>
inline void Bilerp(const uint8_t* p00, const uint8_t* p10, const uint8_t* p01, const uint8_t* p11, uint32_t fx,
                   uint32_t fy, TSample& s) {
  // The other weights are derived from w11, so the four sum to exactly 65536 and a flat area keeps
  // its colour. With fx = fy = 0x8000 each weight is 16384. The product needs unsigned arithmetic:
  // 65535 * 65535 fits in 32 bits only without a sign.
  const uint32_t w11 = (fx * fy) >> 16;
  const uint32_t w10 = fx - w11;
  const uint32_t w01 = fy - w11;
  const uint32_t w00 = 65536u - fx - fy + w11;
  if constexpr (K == kStraight32) {
    // Colours weighted by their own alpha, so that transparent pixels lend no colour.
    const uint32_t a00 = p00[3], a10 = p10[3], a01 = p01[3], a11 = p11[3];
    for (int i = 0; i < 3; ++i)
      s.C[i] = static_cast<int32_t>((MulDiv255(p00[i], a00) * w00 + MulDiv255(p10[i], a10) * w10 +
                                     MulDiv255(p01[i], a01) * w01 + MulDiv255(p11[i], a11) * w11) >>
                                    16);
    s.A = static_cast<int32_t>((a00 * w00 + a10 * w10 + a01 * w01 + a11 * w11) >> 16);
  } else {
    for (int i = 0; i < 3; ++i)
      s.C[i] = static_cast<int32_t>((p00[i] * w00 + p10[i] * w10 + p01[i] * w01 + p11[i] * w11) >> 16);
    if constexpr (K == kPremul32)
      s.A = static_cast<int32_t>((p00[3] * w00 + p10[3] * w10 + p01[3] * w01 + p11[3] * w11) >> 16);
    else
      s.A = 255;
  }
}

// A premultiplied sample over the target: t = c + t * (1 - a).
template <int TBpp>
inline void PremulOver(uint8_t* t, const TSample& s) {
  if (s.A == 0) return;
  if (s.A == 255) {
    for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(s.C[i]);
    if constexpr (TBpp == 4) t[3] = 255;
    return;
  }
  // Alpha is scaled by 256 here, so A = 128 keeps 32768 / 65536 of the target: C = 100 over t =
  // 200 gives 100 + 100 = 200. While C is no greater than A the sum stays within 255; the clamp
  // catches colours that exceed their alpha.
  const int32_t keep = 65536 - s.A * 256;
  for (int i = 0; i < 3; ++i) t[i] = Clamp255(s.C[i] + ((t[i] * keep) >> 16));
  if constexpr (TBpp == 4) t[3] = Clamp255(s.A + ((t[3] * keep) >> 16));
}

// --- what each driver does with one sample --------------------------------------------------------

template <int K, bool Full>
inline void PutNearest24(int32_t op, uint8_t* t, TSample s) {
  if constexpr (K == kPremul32) {
    if constexpr (!Full) ScaleByOpacity(s, op);
    PremulOver<3>(t, s);
  } else if constexpr (K == kStraight32) {
    if (s.A == 255) {
      for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(Full ? s.C[i] : t[i] + (s.C[i] - t[i]) * op / 256);
    } else {
      // The sample is still straight here, so the target moves towards the colour by alpha times
      // opacity. With t = 100, C = 200, A = 128 and op = 128, w is 16384 and the result is 125.
      // Multiplying the colour by alpha beforehand would apply alpha twice.
      const int32_t w = Full ? s.A * 256 : s.A * op;
      for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(t[i] + (s.C[i] - t[i]) * w / 65536);
    }
  } else {
    for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(Full ? s.C[i] : t[i] + (s.C[i] - t[i]) * op / 256);
  }
}

template <int K, bool Full>
inline void PutBilinear24(int32_t op, uint8_t* t, TSample s) {
  if constexpr (kHasAlpha<K>) {
    // Bilerp has already multiplied the colours by alpha, for straight sources too, so both alpha
    // layouts scale all four channels and share the premultiplied blend.
    if constexpr (!Full) ScaleByOpacity(s, op);
    PremulOver<3>(t, s);
  } else {
    for (int i = 0; i < 3; ++i)
      t[i] = static_cast<uint8_t>(Full ? s.C[i] : s.C[i] + ((255 - op) * (t[i] - s.C[i])) / 256);
  }
}

template <int K, bool Full>
inline void PutBilinear32(int32_t op, uint8_t* t, TSample s) {
  if constexpr (K == kPremul32) {
    if constexpr (!Full) ScaleByOpacity(s, op);
    if (s.A == 0) return;
    if (s.A == 255) {
      for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(s.C[i]);
      t[3] = 255;
      return;
    }
    const int32_t keep = 255 - s.A;
    for (int i = 0; i < 3; ++i) t[i] = Clamp255(s.C[i] + ((t[i] * keep) >> 8));
    t[3] = Clamp255(s.A + ((t[3] * keep) >> 8));
  } else if constexpr (K == kStraight32) {
    if constexpr (!Full) ScaleByOpacity(s, op);
    PremulOver<4>(t, s);
  } else {
    if constexpr (Full) {
      for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>(s.C[i]);
      t[3] = 255;
    } else {
      for (int i = 0; i < 3; ++i) t[i] = static_cast<uint8_t>((s.C[i] * op) >> 8);
      t[3] = static_cast<uint8_t>(op);
    }
  }
}

// --- kernels ----------------------------------------------------------------------------------

enum TDriver : int { kNearest24, kBilinear24, kBilinear32 };

template <int D>
constexpr int kTargetBpp = D == kBilinear32 ? 4 : 3;

// Returns the number of pixels written, at least 1. The caller guarantees that count is at least 1
// and that the starting position is inside the limits, since the test comes only after a step.
// Full is a template argument so that the opacity choice is not made for every pixel.
template <int D, int K, bool Full>
int32_t SpanKernel(const TAffineSpan& span, uint8_t* t, int32_t sx, int32_t sy, int32_t count) {
  constexpr int SB = kSourceBpp<K>;
  int32_t n = 0;
  for (;;) {
    const int32_t ix = sx >> 16;
    const int32_t iy = sy >> 16;
    TSample s;
    if constexpr (D == kNearest24) {
      const uint8_t* p = span.Rows[iy] + ix * SB;
      s.C[0] = p[0];
      s.C[1] = p[1];
      s.C[2] = p[2];
      // Alpha is the last byte of a 4-byte pixel; sources without an alpha channel read as fully
      // opaque.
      s.A = kHasAlpha<K> ? p[SB - 1] : 255;
      PutNearest24<K, Full>(span.Opacity, t, s);
    } else {
      const uint8_t* r0 = span.Rows[iy] + ix * SB;
      // The row below and the pixel to the right exist because the bilinear limits are one less
      // than the source's width and height.
      const uint8_t* r1 = span.Rows[iy + 1] + ix * SB;
      Bilerp<K>(r0, r0 + SB, r1, r1 + SB, static_cast<uint32_t>(sx) & 0xFFFF, static_cast<uint32_t>(sy) & 0xFFFF, s);
      if constexpr (D == kBilinear24)
        PutBilinear24<K, Full>(span.Opacity, t, s);
      else
        PutBilinear32<K, Full>(span.Opacity, t, s);
    }
    ++n;
    t += kTargetBpp<D>;
    if (n >= count) break;
    // Unsigned steps: a far step wraps to a position outside instead of overflowing.
    sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(span.StepX));
    sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(span.StepY));
    // The unsigned comparison covers both ends at once: a position just below zero shifts to -1,
    // which becomes a huge number and fails the same test as one past the limit.
    if (static_cast<uint32_t>(sx >> 16) >= static_cast<uint32_t>(span.LimitX) ||
        static_cast<uint32_t>(sy >> 16) >= static_cast<uint32_t>(span.LimitY))
      break;
  }
  return n;
}

// The outermost source row and column: indexes clamped so that the border pixels repeat, then drawn
// over the target like a premultiplied span pixel.
using TEdgeSampler = void (*)(const TAffineSpan& span, int32_t width, int32_t height, uint8_t* t, int32_t sx,
                              int32_t sy);

template <int TBpp, int K>
void EdgeSample(const TAffineSpan& span, int32_t width, int32_t height, uint8_t* t, int32_t sx, int32_t sy) {
  constexpr int SB = kSourceBpp<K>;
  const int32_t ix = sx >> 16;
  const int32_t iy = sy >> 16;
  const int32_t x0 = std::clamp(ix, 0, width - 1);
  // For ix = -1 both columns are 0, and for ix = width - 1 both are the last one. The two
  // horizontal weights then fall on the same pixel, which repeats the border without reading
  // outside the row.
  const int32_t x1 = ix < 0 ? 0 : std::min(ix + 1, width - 1);
  const int32_t y0 = std::clamp(iy, 0, height - 1);
  const int32_t y1 = iy < 0 ? 0 : std::min(iy + 1, height - 1);
  const uint8_t* r0 = span.Rows[y0];
  const uint8_t* r1 = span.Rows[y1];
  TSample s;
  Bilerp<K>(r0 + x0 * SB, r0 + x1 * SB, r1 + x0 * SB, r1 + x1 * SB, static_cast<uint32_t>(sx) & 0xFFFF,
            static_cast<uint32_t>(sy) & 0xFFFF, s);
  // An opaque source has alpha 255 here, so scaling turns its alpha into the opacity itself and
  // the blend below needs no case of its own.
  if (span.Opacity < 255) ScaleByOpacity(s, span.Opacity);
  PremulOver<TBpp>(t, s);
}

struct TDriveSetup {
  TAffineKernel Kernel = nullptr;
  TEdgeSampler Edge = nullptr;
};

template <int D, int K>
TDriveSetup SetupFor(bool full) {
  TDriveSetup setup;
  setup.Kernel = full ? &SpanKernel<D, K, true> : &SpanKernel<D, K, false>;
  // Edge stays null for nearest sampling, where no neighbour can be missing; DriveAffine calls it
  // only in its bilinear branch.
  if constexpr (D != kNearest24) setup.Edge = &EdgeSample<kTargetBpp<D>, K>;
  return setup;
}

template <int D>
TDriveSetup SetupFor(int kind, bool full) {
  switch (kind) {
    case kRgb24: return SetupFor<D, kRgb24>(full);
    case kOpaque32: return SetupFor<D, kOpaque32>(full);
    case kPremul32: return SetupFor<D, kPremul32>(full);
    default: return SetupFor<D, kStraight32>(full);
  }
}

int SourceKindOf(TSysBitmap* source) {
  TPixelFormat* format = source->PixelFormat();
  // The 24-bit test comes first because that layout is handled the same way whatever the format
  // says about alpha.
  if (format->BitsPerPixel() == 24) return kRgb24;
  if (!format->HasAlpha()) return kOpaque32;
  return format->Premultiplied() ? kPremul32 : kStraight32;
}

template <int D>
void DriveAffine(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity, const TRect& clip) {
  constexpr int TBpp = kTargetBpp<D>;
  SLM_ASSERT(target != nullptr && target->PixelFormat()->BitsPerPixel() == TBpp * 8,
             TBpp == 3 ? "DrawAffine: the target must be a 24-bit bitmap" : "DrawAffine: the target must be a 32-bit bitmap");
  SLM_ASSERT(source != nullptr && (source->PixelFormat()->BitsPerPixel() == 24 ||
                                   source->PixelFormat()->BitsPerPixel() == 32),
             "DrawAffine: the source must be a 24-bit or 32-bit bitmap");
  SLM_ASSERT(source->Width() >= quad.Width && source->Height() >= quad.Height,
             "DrawAffine: the source is smaller than the quad");
  SLM_ASSERT(quad.Width <= kMaxFixedSide && quad.Height <= kMaxFixedSide,
             "DrawAffine: the quad is too large for 16.16 coordinates");
  if (opacity <= 0) return;
  opacity = std::min(opacity, 255);
  // A mapping with no inverse cannot be walked from target to source, so nothing is drawn. The
  // assertions above are checked even when opacity or size would make the call draw nothing.
  if (quad.Width <= 0 || quad.Height <= 0 || quad.Frame.InvDeterminant == 0) return;

  const int kind = SourceKindOf(source);
  const TDriveSetup setup = SetupFor<D>(kind, opacity == 255);
  constexpr bool bilinear = D != kNearest24;
  const int32_t width = quad.Width;
  const int32_t height = quad.Height;

  TAffineSpan span;
  const TFloatPoint& origin = quad.Frame.Origin;
  // The frame's origin is zero in local coordinates, so mapping the point one pixel to its right
  // gives the source step directly. The mapping is affine, so this step holds for every row.
  const TFixedPoint step = PointToFixed(AffineFrame2DToLocal(quad.Frame, FloatPoint(origin.X + 1.0f, origin.Y)));
  span.StepX = step.X;
  span.StepY = step.Y;
  span.Rows = source->ScanLines()->data();
  // A source one pixel wide has the bilinear limit 0, so no span kernel can start on it and all
  // its pixels go through the edge sampler.
  span.LimitX = bilinear ? width - 1 : width;
  span.LimitY = bilinear ? height - 1 : height;
  span.Opacity = opacity;

  const int32_t top = std::max({quad.Bounds.Top, clip.Top, 0});
  const int32_t bottom = std::min({quad.Bounds.Bottom, clip.Bottom, target->Height()});
  const int32_t clipLeft = std::max(clip.Left, 0);
  // From here the right end is inclusive, like the one compared with QuadBandSpan's result, hence
  // the 1 taken off and the right - x + 1 pixel counts below.
  const int32_t clipRight = std::min(clip.Right, target->Width()) - 1;
  for (int32_t y = top; y < bottom; ++y) {
    int32_t left = 0, right = 0;
    if (!QuadBandSpan(quad, y, y + 1, left, right)) continue;
    left = std::max(left, clipLeft);
    right = std::min(right, clipRight);
    uint8_t* row = target->ScanLine(y);
    const float cy = static_cast<float>(y) + 0.5f;
    int32_t x = left;
    while (x <= right) {
      // The position is computed afresh from the target pixel at each restart, so the rounding of
      // the fixed-point step does not build up beyond one span.
      const TFixedPoint p =
          PointToFixed(AffineFrame2DToLocal(quad.Frame, FloatPoint(static_cast<float>(x) + 0.5f, cy)));
      // The pixel centre must lie inside the source.
      if (static_cast<uint32_t>(p.X >> 16) >= static_cast<uint32_t>(width) ||
          static_cast<uint32_t>(p.Y >> 16) >= static_cast<uint32_t>(height)) {
        ++x;
        continue;
      }
      uint8_t* t = row + static_cast<ptrdiff_t>(x) * TBpp;
      if constexpr (!bilinear) {
        setup.Kernel(span, t, p.X, p.Y, right - x + 1);
        // A straight line crosses the source rectangle in one unbroken stretch, so once the
        // nearest kernel has left it, the rest of the row is outside as well.
        break;
      } else {
        // Sample points fall between pixel centres.
        const int32_t sx = p.X - 0x8000;
        const int32_t sy = p.Y - 0x8000;
        if (static_cast<uint32_t>(sx >> 16) < static_cast<uint32_t>(span.LimitX) &&
            static_cast<uint32_t>(sy >> 16) < static_cast<uint32_t>(span.LimitY)) {
          // The kernel always handles at least one pixel, so x advances. Pixels left over in the
          // row are tested again and may go to the edge sampler.
          x += setup.Kernel(span, t, sx, sy, right - x + 1);
        } else {
          setup.Edge(span, width, height, t, sx, sy);
          ++x;
        }
      }
    }
  }
}

}  // namespace

void DrawAffineNearest24(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                         const TRect& clip) {
  DriveAffine<kNearest24>(quad, target, source, opacity, clip);
}

void DrawAffineBilinear24(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                          const TRect& clip) {
  DriveAffine<kBilinear24>(quad, target, source, opacity, clip);
}

void DrawAffineBilinear32(const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
                          const TRect& clip) {
  DriveAffine<kBilinear32>(quad, target, source, opacity, clip);
}

}  // namespace slm
