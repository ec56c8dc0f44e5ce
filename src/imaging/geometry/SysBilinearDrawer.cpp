/*
 * Samples the source bilinearly in 16.16 fixed point and writes the result over a 24-bit target.
 * Prepare picks, from the source format and the opacity, a DrawBlock variant for each block kind
 * in use, together with the rectangles that the base class uses to assign those kinds. DrawBlock
 * then walks a block by adding the drawer's right and down steps to the block's starting position.
 * Border variants test and clamp each position, while the others rely on the base class having
 * checked the whole block.
 */
#include "imaging/geometry/SysBilinearDrawer.h"

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// How a sample is written over a target pixel (blue, green, red).
enum TWriteMode {
  kWriteCopy,           // t = s
  kWriteBlendDiv,       // t + (s - t) * opacity div 256, truncated toward zero
  // Differs from the division for negative differences: t = 10, s = 9 and opacity 128 give 9 here,
  // but 10 with the division.
  kWriteBlendShift,     // t + (s - t) * opacity shr 8, rounding toward minus infinity
  kWriteAlpha,          // by the sample's alpha (and the opacity)
};

// Bpp must match the source format, and the drawer must be a TImageDrawer, since it is cast
// without a check. The template arguments are settled at compile time, so the pixel loop does not
// test them.
template <int Bpp, bool Border, TWriteMode Mode>
void DrawBlock(TAffineDrawer& drawer, TSysBitmap* target, const TMarkers& block) {
  const TImageDrawer& d = static_cast<TImageDrawer&>(drawer);
  const TSysBitmap* source = d.Source();
  const std::vector<uint8_t*>& rows = *source->ScanLines();
  const int32_t w = source->Width(), h = source->Height();
  const int32_t opacity = d.Opacity();
  // Steps and positions are kept unsigned so that negative values and overflow wrap in a defined
  // way.
  const uint32_t ru = static_cast<uint32_t>(d.StepRight().X), rv = static_cast<uint32_t>(d.StepRight().Y);
  const uint32_t du = static_cast<uint32_t>(d.StepDown().X), dv = static_cast<uint32_t>(d.StepDown().Y);
  uint32_t u0 = static_cast<uint32_t>(block.SourceFixed.X), v0 = static_cast<uint32_t>(block.SourceFixed.Y);
  for (int32_t y = block.Target.Top; y < block.Target.Bottom; ++y, u0 += du, v0 += dv) {
    uint8_t* t = target->ScanLine(y) + static_cast<size_t>(block.Target.Left) * 3;
    uint32_t u = u0, v = v0;
    for (int32_t x = block.Target.Left; x < block.Target.Right; ++x, t += 3, u += ru, v += rv) {
      int32_t i0, i1, j0, j1;
      if constexpr (Border) {
        // Outside the outer halves of the edge pixels: left alone.
        if (((u + 32768u) >> 16) >= static_cast<uint32_t>(w) || ((v + 32768u) >> 16) >= static_cast<uint32_t>(h))
          continue;
        // A position up to half a pixel outside gets the edge pixel as both neighbours, which
        // repeats the edge colour whatever the fraction is.
        i0 = static_cast<int32_t>(u) >> 16;
        j0 = static_cast<int32_t>(v) >> 16;
        if (i0 < 0) {
          i0 = i1 = 0;
        } else {
          i1 = i0 + 1;
          if (i1 >= w) {
            i1 = w - 1;
            if (i0 > w - 1) i0 = w - 1;
          }
        }
        if (j0 < 0) {
          j0 = j1 = 0;
        } else {
          j1 = j0 + 1;
          if (j1 >= h) {
            j1 = h - 1;
            if (j0 > h - 1) j0 = h - 1;
          }
        }
      } else {
        // No clamping: BlockStaysInside has ensured that the right and lower neighbours exist.
        i0 = static_cast<int32_t>(u) >> 16;
        j0 = static_cast<int32_t>(v) >> 16;
        i1 = i0 + 1;
        j1 = j0 + 1;
      }
      const uint32_t fu = u & 0xFFFF, fv = v & 0xFFFF;
      // The four weights add up to exactly 65536, so a flat area keeps its value. Fractions 0.5
      // and 0.25 (32768 and 16384) give w11 = 8192, w10 = 24576, w01 = 8192 and w00 = 24576.
      const uint32_t w11 = (fu * fv) >> 16;
      const uint32_t w10 = fu - w11;
      const uint32_t w01 = fv - w11;
      const uint32_t w00 = 65536 - w10 - fv;
      const uint8_t* p00 = rows[static_cast<size_t>(j0)] + static_cast<size_t>(i0) * Bpp;
      const uint8_t* p10 = rows[static_cast<size_t>(j0)] + static_cast<size_t>(i1) * Bpp;
      const uint8_t* p01 = rows[static_cast<size_t>(j1)] + static_cast<size_t>(i0) * Bpp;
      const uint8_t* p11 = rows[static_cast<size_t>(j1)] + static_cast<size_t>(i1) * Bpp;
      int32_t s[Bpp];
      for (int k = 0; k < Bpp; ++k)
        s[k] = static_cast<int32_t>((p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11) >> 16);
      if constexpr (Mode == kWriteCopy) {
        for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(s[k]);
      } else if constexpr (Mode == kWriteBlendDiv) {
        for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(t[k] + (s[k] - t[k]) * opacity / 256);
      } else if constexpr (Mode == kWriteBlendShift) {
        for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(t[k] + (((s[k] - t[k]) * opacity) >> 8));
      } else {
        const int32_t a = s[3];
        // The loop header still advances the target pointer and the source position after a skip.
        if (a == 0) continue;
        int32_t f;
        if (opacity == 255) {
          // Copied directly because the shift falls short at full strength: from 0 towards 255
          // with factor 255 it would reach 254.
          if (a == 255) {
            for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(s[k]);
            continue;
          }
          f = a;
        } else {
          // Full alpha takes the opacity as it is; otherwise the two are multiplied, so 128 and
          // 128 give 64.
          f = a == 255 ? opacity : (a * opacity) >> 8;
        }
        for (int k = 0; k < 3; ++k) t[k] = static_cast<uint8_t>(t[k] + (((s[k] - t[k]) * f) >> 8));
      }
    }
  }
}

// The 24-bit border routine writes by the opacity: 255 copies, 0 draws nothing.
void Border24(TAffineDrawer& drawer, TSysBitmap* target, const TMarkers& block) {
  const int32_t opacity = drawer.Opacity();
  if (opacity >= 255) {
    DrawBlock<3, true, kWriteCopy>(drawer, target, block);
  } else if (opacity > 0) {
    DrawBlock<3, true, kWriteBlendDiv>(drawer, target, block);
  }
}

}  // namespace

bool TBilinearDrawer::Prepare() {
  if (mSource == nullptr || mSourceWidth <= 0 || mSourceHeight <= 0) return false;
  // Leaves out the last column and row, whose pixels have no right or lower neighbour. A source
  // one pixel wide or high gets an empty rectangle and is drawn with border blocks.
  mInnerRect = TRect{0, 0, mSourceWidth - 1, mSourceHeight - 1};
  if (mSource->PixelFormat() == FormatR8G8B8) {
    const bool opaque = mOpacity > 254;
    mOpaqueRect = opaque ? mInnerRect : TRect{};
    mRoutines[0] = Border24;
    mRoutines[1] = opaque ? DrawBlock<3, false, kWriteCopy> : DrawBlock<3, false, kWriteBlendShift>;
    // Blocks marked opaque keep that kind when SetOpacity lowers the opacity later, so the third
    // routine must be set and follow the second.
    mRoutines[2] = mRoutines[1];
    return true;
  }
  if (mSource->PixelFormat() == FormatA8R8G8B8) {
    // Must be empty for this format: the third routine is null, and Draw would skip blocks marked
    // opaque.
    mOpaqueRect = TRect{};
    mRoutines[0] = DrawBlock<4, true, kWriteAlpha>;
    mRoutines[1] = DrawBlock<4, false, kWriteAlpha>;
    mRoutines[2] = nullptr;
    return true;
  }
  SLM_REPORT_FAILURE("Assertion failure");
  return false;
}

}  // namespace slm
