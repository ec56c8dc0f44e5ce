/*
 * Draws with each listed shader on the device and compares the picture read back with a reference
 * computed on the CPU in double precision. Cases() pairs a shader name, its input pictures, tables
 * and constants with a function that gives the expected colour at a texture coordinate, and one
 * parameterised test looks a case up by name, draws a single quad into an offscreen target and
 * checks it pixel by pixel. The constants in a case and the numbers given to its reference
 * function state the same settings twice, so they have to be changed together. Input pictures and
 * reference cubes are built once on first use and shared by later cases. Two further tests cover
 * compiling the named shaders and drawing after a shader failed to compile.
 */
#include "render/gl/Shaders.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "render/RenderTestSupport.h"
#include "render/gl/DXDev3D.h"
#include "render/targets/ColorGradeGenerator.h"
#include "render/targets/Dev3DRTPool.h"

namespace slm {
namespace {

using test::NewBitmap;
using test::PixelAt;

// A power of two, so dividing a pixel centre by it and multiplying back is exact. With another
// size the floor in TInput::Sample could land on a neighbouring texel.
constexpr int32_t kTexture = 2048;  // inputs fill their textures, so texel (x, y) lies under pixel (x, y)

using TColor = std::array<double, 4>;  // r, g, b, a in 0..1

// Unpacks A8R8G8B8 into r, g, b, a order. Alpha needs no mask because shifting an unsigned value
// right by 24 leaves just the top byte.
TColor ColorOf(uint32_t c) {
  return {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, (c >> 24) / 255.0};
}

uint32_t Store(const TColor& c) {
  auto q = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return (q(c[3]) << 24) | (q(c[0]) << 16) | (q(c[1]) << 8) | q(c[2]);
}

// Point samples of an input picture, clamped to its edges, at texture coordinates.
// The rows are looked up once: the reference reads millions of pixels, and the bitmap's inline
// accessors may come from a test source compiled at -O0.
struct TInput {
  // Width, Height and Plane are read from Picture, not from the moved-from parameter, so Picture
  // has to stay declared before them: members are initialised in declaration order.
  TInput(TRef<TSysBitmap> picture)
      : Picture(std::move(picture)), Width(Picture->Width()), Height(Picture->Height()),
        Plane(Picture->PixelFormat() == FormatA8) {
    for (int32_t y = 0; y < Height; ++y) Rows.push_back(Picture->ScanLine(y));
  }
  TRef<TSysBitmap> Picture;  // A8R8G8B8 or A8 (a plane)
  int32_t Width, Height;
  bool Plane;
  // Points into Picture's memory. Copies of a TInput hold their own reference to the same bitmap,
  // so the copied row pointers stay valid.
  std::vector<const uint8_t*> Rows;
  TColor At(int32_t x, int32_t y) const {
    x = x < 0 ? 0 : x >= Width ? Width - 1 : x;
    y = y < 0 ? 0 : y >= Height ? Height - 1 : y;
    // A plane has one byte per texel; it is spread over r, g and b with alpha 1, so formulas read
    // its value from channel 0.
    if (Plane) {
      const double v = Rows[size_t(y)][x] / 255.0;
      return {v, v, v, 1};
    }
    return ColorOf(reinterpret_cast<const uint32_t*>(Rows[size_t(y)])[x]);
  }
  // Uses floor rather than a plain cast so that coordinates just below zero become texel -1, which
  // At then clamps to 0; a cast would truncate toward zero.
  TColor Sample(double u, double v) const {
    return At(int32_t(std::floor(u * kTexture)), int32_t(std::floor(v * kTexture)));
  }
};

// Trilinear samples of a cube bitmap (32 x 1024), edges clamped, as the device filters a volume.
TColor CubeSample(TSysBitmap* cube, double x, double y, double z) {
  // Texel centres lie at (i + 0.5) / 32, hence the half texel shift. A coordinate of 0.5 gives
  // 15.5, an equal blend of texels 15 and 16; a coordinate of 0 gives -0.5, where both neighbours
  // clamp to texel 0.
  const double p[3] = {x * 32 - 0.5, y * 32 - 0.5, z * 32 - 0.5};
  int i0[3];
  double f[3];
  for (int k = 0; k < 3; ++k) {
    i0[k] = int(std::floor(p[k]));
    f[k] = p[k] - i0[k];
  }
  TColor out{0, 0, 0, 0};
  // Bits 0, 1 and 2 of the corner number choose the lower or upper neighbour along x, y and z. The
  // eight weights are products of f and 1 - f, so they add up to 1.
  for (int corner = 0; corner < 8; ++corner) {
    double w = 1;
    int idx[3];
    for (int k = 0; k < 3; ++k) {
      const int bit = (corner >> k) & 1;
      w *= bit ? f[k] : 1 - f[k];
      idx[k] = std::clamp(i0[k] + bit, 0, 31);
    }
    // The cube is stored as 32 slices of 32 rows stacked vertically: x is the column, y the row
    // within a slice and z the slice. Texel (3, 5, 2) is at column 3, row 2 * 32 + 5 = 69.
    const TColor c = ColorOf(PixelAt(cube, idx[0], idx[2] * 32 + idx[1]));
    for (int k = 0; k < 4; ++k) out[k] += w * c[k];
  }
  return out;
}

// The factor t is the share of b: 0 gives a and 1 gives b. Alpha is mixed too, so callers that
// want another alpha overwrite it afterwards.
TColor Mix(const TColor& a, const TColor& b, double t) {
  TColor r;
  for (int k = 0; k < 4; ++k) r[k] = a[k] + (b[k] - a[k]) * t;
  return r;
}

// Random bytes from a generator with a fixed seed, so the same seed gives the same plane on each
// run.
TRef<TSysBitmap> Plane(uint32_t seed) {
  TRef<TSysBitmap> b = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(kTexture, kTexture, FormatA8));
  std::mt19937 random(seed);
  for (int32_t y = 0; y < kTexture; ++y)
    for (int32_t x = 0; x < kTexture; ++x) b->ScanLine(y)[x] = uint8_t(random());
  return b;
}

// Pictures where many pixels are grey (r = g = b), for the mask's tint.
TRef<TSysBitmap> GreyishPattern(uint32_t seed) {
  TRef<TSysBitmap> b = test::PatternBitmap(kTexture, kTexture, seed);
  // The start column follows the row's parity, which makes a checkerboard: columns 0, 2, 4 in row
  // 0 and 1, 3, 5 in row 1 become grey with their green value. The pixels between keep their
  // pattern colour, and alpha is untouched everywhere.
  for (int32_t y = 0; y < kTexture; ++y)
    for (int32_t x = (y & 1); x < kTexture; x += 2) {
      uint32_t& p = b->ScanLine32(y)[x];
      const uint32_t g = (p >> 8) & 0xFF;
      p = (p & 0xFF000000u) | (g << 16) | (g << 8) | g;
    }
  return b;
}

// One shader run: its inputs (2D textures on stages 0.., volume or curve tables on later stages),
// its constants, the vertex colour and the expected colour of each pixel.
struct TShaderCase {
  std::string Name;
  std::string Shader;
  // The position in this list is the texture stage. Expected receives the pictures in the same
  // order, so its in[0] is the picture on stage 0, not picture 0 of InputPictures().
  std::vector<int> Inputs;  // into InputPictures()
  std::vector<std::pair<int32_t, int32_t>> Tables;  // (stage, table index)
  // One entry of four floats for each constant register, starting at register 0.
  std::vector<std::array<float, 4>> Constants;
  uint32_t VertexColor = 0xFFFFFFFFu;
  std::function<TColor(const std::vector<TInput>&, double u, double v, const TColor& vertex)> Expected;
};

// The tables shaders read: 0 the identity cube, 1 the video cube, 2 the identity curves, 3 the
// inverted curves.
struct TTables {
  TRef<TSysBitmap> Identity = NewBitmap(32, 1024);
  TRef<TSysBitmap> Video = NewBitmap(32, 1024);
  TTables() {
    FillIdentityLutRGBA(Identity.Get());
    FillYuvLutRGBA(Video.Get());
  }
};
// Holds bitmaps for the two cubes alone; the curve tables 2 and 3 have none here because Curve
// computes their values directly.
const TTables& Tables() {
  static TTables tables;
  return tables;
}

// The value is in channel 0 and the other channels are zero, so callers read element [0].
TColor Curve(double c, bool inverted) { return {inverted ? 1 - c : c, 0, 0, 0}; }

// The input pictures, made when a run first needs them: two patterns, a greyish pattern and three
// planes.
const std::vector<TInput>& InputPictures() {
  static const std::vector<TInput> inputs = {
      {test::PatternBitmap(kTexture, kTexture, 21)}, {test::PatternBitmap(kTexture, kTexture, 22)},
      {GreyishPattern(23)}, {Plane(31)}, {Plane(32)}, {Plane(33)}};
  return inputs;
}

// Builds only descriptions: the pictures and cubes are touched inside the Expected functions, so
// calling this to list names creates no bitmaps.
std::vector<TShaderCase> Cases() {
  const float px = 1.0f / kTexture;
  // Positions in InputPictures(); reordering that list means changing these as well.
  const int pattern = 0, pattern2 = 1, greyish = 2, y = 3, u = 4, v = 5;
  // Subtracts a 3 x 3 blur with weights 4, 2 and 1 (sum 16) from the centre and adds the
  // difference back, scaled by amount. With centre 0.8, blur 0.7 and amount 0.7 the result is
  // 0.87. Alpha stays that of the centre texel.
  auto unsharp = [](double threshold, double amount) {
    return [threshold, amount](const std::vector<TInput>& in, double su, double sv, const TColor&) {
      const int32_t x = int32_t(su * kTexture), yy = int32_t(sv * kTexture);
      const TColor s = in[0].At(x, yy);
      TColor out = s;
      for (int k = 0; k < 3; ++k) {
        double blur = 4 * s[k];
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) blur += 2 * in[0].At(x + dx, yy + dy)[k];
        for (auto [dx, dy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) blur += in[0].At(x + dx, yy + dy)[k];
        const double diff = s[k] - blur / 16;
        // The test is made per channel, and a threshold of 0 lets every difference through.
        // Differences of 8-bit inputs are multiples of 1/4080: 0.05 would be exactly 204 of them,
        // while the 0.0501 used by the threshold case is 204.408, so no pixel lies on the limit,
        // where rounding could decide it either way.
        if (std::fabs(diff) >= threshold) out[k] = s[k] + diff * amount;
      }
      return out;
    };
  };
  // A seven-tap blur along one axis, with taps step texels apart: step 2 reads offsets 0, 2, 4 and
  // 6 on both sides. Alpha is blurred like the colours.
  auto gauss = [](bool horizontal, double k, int32_t step) {
    return [=](const std::vector<TInput>& in, double su, double sv, const TColor&) {
      // The strength k fades between the untouched centre and the full blur while the weights
      // still sum to 1. For k = 0.6 the centre gets 0.5767 and the six others share 0.4233. The
      // constants in the cases list these weights in the opposite order, outermost first and
      // centre last.
      const double w[4] = {0.294544 * k + 1 - k, 0.17865 * k, 0.108356 * k, 0.065722 * k};
      const int32_t x = int32_t(su * kTexture), yy = int32_t(sv * kTexture);
      TColor out{0, 0, 0, 0};
      for (int n = -3; n <= 3; ++n) {
        const TColor c = horizontal ? in[0].At(x + n * step, yy) : in[0].At(x, yy + n * step);
        for (int ch = 0; ch < 4; ++ch) out[ch] += w[std::abs(n)] * c[ch];
      }
      return out;
    };
  };
  auto video = [](bool field, const std::array<float, 2>& offsy, bool keyed, double threshold,
                  const std::array<double, 2>& key) {
    return [=](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
      double luma = in[0].Sample(su, sv)[0];
      // Rebuilds luma from every second row. With offsets {0, 0}, row 4 has k = 0 and stays
      // itself, while row 5 has a = 4.5 and k = 0.5 and becomes the mean of rows 4 and 6. With {1,
      // -1} the odd rows are kept and row 6 is the mean of rows 5 and 7. Row 0 then asks for row
      // -1, which clamps to row 0. Chroma is not interpolated.
      if (field) {
        const double yy = sv * kTexture + offsy[1];
        const double a = 2 * std::floor(yy / 2) + 0.5;
        const double k = (yy - a) / 2;
        const double first = in[0].Sample(su, (a + offsy[0]) / kTexture)[0];
        const double second = in[0].Sample(su, (a + offsy[0] + 2) / kTexture)[0];
        luma = first + (second - first) * k;
      }
      const double cu = in[1].Sample(su, sv)[0], cv = in[2].Sample(su, sv)[0];
      const double s = kCubeScale, o = kCubeOffset;
      // The cube axes are v, u, luma in that order. Video is the table on stage 3 and Identity the
      // one on stage 4 in the cases that use this function, and the 0.5 below matches their first
      // constant.
      const TColor a = CubeSample(Tables().Video.Get(), cv * s + o, cu * s + o, luma * s + o);
      const TColor b = CubeSample(Tables().Identity.Get(), cv * s + o, cu * s + o, luma * s + o);
      TColor out = Mix(a, b, 0.5);
      out[3] = vertex[3];
      // Alpha falls with the square of the chroma distance to the key. With key (0.4, 0.6),
      // threshold 0.1 and chroma (0.48, 0.66), the distance 0.1 is halved to 0.05, the ratio is
      // 0.5 and alpha drops to a quarter. A threshold of 0 skips the step and with it a division
      // by zero.
      if (keyed && threshold > 0) {
        const double e = std::hypot(cu - key[0], cv - key[1]) / 2;
        if (e < threshold) out[3] *= (e / threshold) * (e / threshold);
      }
      return out;
    };
  };
  auto weave = [](bool blend) {
    return [=](const std::vector<TInput>& in, double su, double sv, const TColor&) {
      // At the centre of row y this is floor(y + 1.001) = y + 1, so even rows come from the first
      // input and odd rows from the second.
      const int32_t n = int32_t(std::floor(sv * kTexture + 0.501));
      const TInput& source = n % 2 == 1 ? in[0] : in[1];
      const TColor c = source.Sample(su, sv);
      if (!blend) return c;
      // The second sample is one row lower in the same source picture, limited to the last row and
      // column of the frame. The bottom row is therefore blended with itself instead of with
      // texels below the frame.
      const double bx = std::min(su, (test::kFrameWidth - 1.0) / kTexture), by = std::min(sv + 1.0 / kTexture, (test::kFrameHeight - 1.0) / kTexture);
      return Mix(c, source.Sample(bx, by), 0.5);
    };
  };
  // The first two values are the key threshold and its reciprocal, so they change together. The
  // 0.1 and the key point are repeated as doubles in the arguments to video().
  const std::array<float, 4> deltas{0.1f, 10.0f, 0, 0}, key{0.4f, 0.6f, 0, 0};
  std::vector<TShaderCase> cases = {
      {"UnsharpWithoutThreshold", "unsharp", {pattern}, {}, {{px, px, 0, 0}, {0, 0, 0, 0}, {0.7f, 0, 0, 0}}, 0xFFFFFFFFu,
       unsharp(0, 0.7)},
      {"UnsharpWithThreshold", "unsharp", {pattern}, {}, {{px, px, 0, 0}, {0.0501f, 0, 0, 0}, {1.5f, 0, 0, 0}},
       0xFFFFFFFFu, unsharp(0.0501, 1.5)},
      {"UnsharpAmountZeroIsTheInput", "unsharp", {pattern}, {}, {{px, px, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0xFFFFFFFFu,
       unsharp(0, 0)},
      {"VideoMask", "videomask", {y}, {}, {{0, 0, 0, 0}}, 0x80FFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
         // The level is not clamped before the alpha product. Luma 255 gives 1.0916, which with
         // vertex alpha 0x80 yields 0.548 rather than 0.502; Store clamps only the final values.
         const double l = (in[0].Sample(su, sv)[0] - 0.0625) * 1.164384;
         return TColor{l, l, l, l * vertex[3]};
       }},
      {"VideoMaskInverted", "videomask", {y}, {}, {{1, 0, 0, 0}}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
         const double l = 1 - (in[0].Sample(su, sv)[0] - 0.0625) * 1.164384;
         return TColor{l, l, l, l * vertex[3]};
       }},
      {"ColorGrading", "color_grading", {pattern}, {{1, 0}, {2, 1}}, {{0.3f, 0, 0, 0}}, 0xC0FFE0A0u,
       [](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
         TColor p = in[0].Sample(su, sv);
         // The vertex colour tints the picture before the lookup, so it moves the position read in
         // the cubes. Alpha is tinted too but bypasses the cubes.
         for (int k = 0; k < 4; ++k) p[k] *= vertex[k];
         const double s = kCubeScale, o = kCubeOffset;
         const TColor a = CubeSample(Tables().Identity.Get(), p[0] * s + o, p[1] * s + o, p[2] * s + o);
         const TColor b = CubeSample(Tables().Video.Get(), p[0] * s + o, p[1] * s + o, p[2] * s + o);
         TColor out = Mix(a, b, 0.3);
         out[3] = p[3];
         return out;
       }},
      {"ColorGradeLinear", "color_grade_linear", {pattern}, {{1, 2}, {2, 3}}, {{0.25f, 0, 0, 0}}, 0xFFC0FF80u,
       [](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
         TColor p = in[0].Sample(su, sv);
         for (int k = 0; k < 4; ++k) p[k] *= vertex[k];
         TColor out;
         // Works out to 0.25 + 0.5 * p: an input of 0.8 gives 0.6 from the identity curve plus
         // 0.05 from the inverted one, 0.65 in total.
         for (int k = 0; k < 3; ++k) out[k] = Curve(p[k], false)[0] * 0.75 + Curve(p[k], true)[0] * 0.25;
         out[3] = p[3];
         return out;
       }},
      {"ColorGradeVideo", "color_grade_video", {y, u, v}, {{3, 1}, {4, 0}}, {{0.5f, 0, 0, 0}}, 0xA0FFFFFFu,
       video(false, {0, 0}, false, 0, {0, 0})},
      {"ColorGradeDeinterlaceEvenRows", "color_grade_deinter", {y, u, v}, {{3, 1}, {4, 0}},
       {{0.5f, 0, 0, 0}, {float(kTexture), 0, 0, 0}, {0, 0, 0, 0}}, 0xFFFFFFFFu, video(true, {0, 0}, false, 0, {0, 0})},
      {"ColorGradeDeinterlaceOddRows", "color_grade_deinter", {y, u, v}, {{3, 1}, {4, 0}},
       {{0.5f, 0, 0, 0}, {float(kTexture), 0, 0, 0}, {1, -1, 0, 0}}, 0xFFFFFFFFu, video(true, {1, -1}, false, 0, {0, 0})},
      {"ColorGradeChromaKey", "color_grade_chromakey", {y, u, v}, {{3, 1}, {4, 0}},
       {{0.5f, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, deltas, key}, 0xF0FFFFFFu, video(false, {0, 0}, true, 0.1, {0.4, 0.6})},
      {"ColorGradeChromaKeyWithoutThreshold", "color_grade_chromakey", {y, u, v}, {{3, 1}, {4, 0}},
       {{0.5f, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, key}, 0xF0FFFFFFu,
       video(false, {0, 0}, true, 0, {0.4, 0.6})},
      {"ColorGradeChromaKeyDeinterlaced", "color_grade_chroma_deinter", {y, u, v}, {{3, 1}, {4, 0}},
       {{0.5f, 0, 0, 0}, {float(kTexture), 0, 0, 0}, {1, -1, 0, 0}, deltas, key}, 0xF0FFFFFFu,
       video(true, {1, -1}, true, 0.1, {0.4, 0.6})},
      {"Premul", "premul", {pattern, pattern2}, {}, {}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) {
         const TColor a = in[0].Sample(su, sv), b = in[1].Sample(su, sv);
         TColor p;
         for (int k = 0; k < 4; ++k) p[k] = a[k] * b[k];
         // Divides by the product of both alphas, unlike the next case, which divides the second
         // input by its own alpha before multiplying. Zero alpha gives black instead of a division
         // by zero.
         for (int k = 0; k < 3; ++k) p[k] = p[3] > 0 ? p[k] / p[3] : 0;
         return p;
       }},
      {"Premul2", "premul2", {pattern, pattern2}, {}, {}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) {
         const TColor a = in[0].Sample(su, sv);
         TColor b = in[1].Sample(su, sv);
         for (int k = 0; k < 3; ++k) b[k] = b[3] > 0 ? b[k] / b[3] : 0;
         TColor p;
         for (int k = 0; k < 4; ++k) p[k] = a[k] * b[k];
         return p;
       }},
      {"Premul3MaskTintsAndCovers", "premul3", {greyish, pattern2}, {}, {}, 0xC0FFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor& vertex) {
         const TColor m = in[0].Sample(su, sv), c = in[1].Sample(su, sv);
         // Measures how grey the mask is. Equal channels give g = 1 and a tint of 1, so a grey
         // mask leaves the colour alone; pure red gives g = 0 and the tint is the mask colour
         // itself. The mask's brightest channel goes into alpha instead.
         const double g = (1 - std::fabs(m[0] - m[1])) * (1 - std::fabs(m[1] - m[2])) * (1 - std::fabs(m[2] - m[0]));
         TColor out;
         for (int k = 0; k < 3; ++k) {
           const double tint = g + (1 - g) * m[k];
           out[k] = c[3] > 0 ? c[k] * tint / c[3] : 0;
         }
         out[3] = c[3] * std::max({m[0], m[1], m[2]}) * vertex[3];
         return out;
       }},
      {"GaussHorizontal", "gauss_blur_h7", {pattern}, {},
       {{0.065722f * 0.6f, 0.108356f * 0.6f, 0.17865f * 0.6f, 0.294544f * 0.6f + 0.4f}, {2 * px, 0, 0, 0}}, 0xFFFFFFFFu,
       gauss(true, 0.6, 2)},
      {"GaussVertical", "gauss_blur_v7", {pattern}, {},
       {{0.065722f, 0.108356f, 0.17865f, 0.294544f}, {px, 0, 0, 0}}, 0xFFFFFFFFu, gauss(false, 1, 1)},
      {"GaussStrengthZeroIsTheCentre", "gauss_blur_h7", {pattern}, {}, {{0, 0, 0, 1}, {px, 0, 0, 0}}, 0xFFFFFFFFu,
       gauss(true, 0, 1)},
      {"GaussMix", "gauss_mix", {pattern, pattern2}, {}, {{0.35f, 0, 0, 0}}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) {
         return Mix(in[0].Sample(su, sv), in[1].Sample(su, sv), 0.35);
       }},
      {"Copy", "copy", {pattern}, {}, {}, 0x10FFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) { return in[0].Sample(su, sv); }},
      {"Weave", "weave", {pattern, pattern2}, {}, {{float(kTexture), float(kTexture), 0, 0}}, 0xFFFFFFFFu, weave(false)},
      {"LineBlend", "line_blend", {pattern}, {},
       {{0, 0, 0, 0}, {px, px, 0, 0}, {(test::kFrameWidth - 1.0f) / kTexture, (test::kFrameHeight - 1.0f) / kTexture, 0, 0}}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) {
         const double bx = std::min(su, (test::kFrameWidth - 1.0) / kTexture), by = std::min(sv + 1.0 / kTexture, (test::kFrameHeight - 1.0) / kTexture);
         return Mix(in[0].Sample(su, sv), in[0].Sample(bx, by), 0.5);
       }},
      {"BlendedWeave", "blended_weave", {pattern, pattern2}, {},
       {{float(kTexture), float(kTexture), 0, 0}, {px, px, 0, 0},
        {(test::kFrameWidth - 1.0f) / kTexture, (test::kFrameHeight - 1.0f) / kTexture, 0, 0}},
       0xFFFFFFFFu, weave(true)},
      {"VideoLevels", "video_levels", {pattern}, {}, {}, 0xFFFFFFFFu,
       [](const std::vector<TInput>& in, double su, double sv, const TColor&) {
         TColor c = in[0].Sample(su, sv);
         // Compresses full range into 15..235 after rounding: black becomes 0.0586 * 255 = 14.94
         // and white 0.9213 * 255 = 234.94.
         for (int k = 0; k < 3; ++k) c[k] = c[k] * 0.862745106 + 0.05859375;
         c[3] = 1;
         return c;
       }},
  };
  return cases;
}

// The parameter is the case name rather than the case, so each test looks up its own entry in a
// fresh Cases() list.
class ShaderRun : public ::testing::TestWithParam<std::string> {};

TEST_P(ShaderRun, MatchesItsFormulaAt1080p) {
  TShaderCase c;
  for (TShaderCase& candidate : Cases())
    if (candidate.Name == GetParam()) c = std::move(candidate);
  // An unknown name leaves the default case with its empty shader name, and the test stops here.
  ASSERT_FALSE(c.Shader.empty());
  test::OffscreenOutput out(test::kFrameWidth, test::kFrameHeight);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  T3DScreen* screen = out.Screen.Get();
  T3DRenderer* renderer = screen->Renderer();
  // The shader's output lands unchanged in a cleared target with alpha (maximum blending).
  auto pool = MakeRef<TRenderTargetManager>(true);
  pool->SetSize(test::kFrameWidth, test::kFrameHeight);
  TRef<TRenderTargetTexture> target = TRef<TRenderTargetTexture>::Adopt(pool->Get(screen));
  ASSERT_NE(target->DeviceTexture(), nullptr);
  screen->PushRenderTarget(target.Get(), 0, 0);
  // Zero in all four channels is neutral for maximum blending, since the larger of 0 and the
  // shader's output is that output.
  screen->Clear(0, false);

  std::vector<TInput> pictures;
  for (int index : c.Inputs) pictures.push_back(InputPictures()[size_t(index)]);
  std::vector<TRef<test::TBitmapTexture>> inputs;
  // Raw pointers for the draw call; the references in inputs keep the textures alive until the
  // test ends.
  std::vector<TCustomTexture*> textures;
  for (const TInput& in : pictures) {
    const uint8_t kind = in.Picture->PixelFormat() == FormatA8 ? 3 : 0;
    inputs.push_back(MakeRef<test::TBitmapTexture>(screen, in.Picture.Get(), kind));
    // Point sampling reads one texel per pixel, which is what TInput::Sample reproduces.
    inputs.back()->PointFilter = true;
    textures.push_back(inputs.back().Get());
  }
  std::vector<TRef<TCustomColorGradeTexture>> tables;
  // Stands in for the real filter chain while the tables are made and ignores its filter argument.
  // The XOR turns each colour channel c into 255 - c and keeps alpha, which gives table 3 the
  // inverted curve that Curve(c, true) computes.
  const TFilterChainApplier previous = SetFilterChainApplier([](TObjectFilter*, TSysBitmap* b, int32_t w, int32_t h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) b->ScanLine32(y)[x] ^= 0x00FFFFFFu;
  });
  for (auto [stage, index] : c.Tables) {
    auto table = MakeRef<TCustomColorGradeTexture>(screen, index <= 1 ? kColorGradeCube : kColorGradeCurves);
    // Filled by the same function as Tables().Video, so the device and the reference look up the
    // same cube. Tables 0 and 2 get no source and are expected to act as identity.
    if (index == 1) {
      TSysBitmap* video = CreateDirectSysBitmap(32, 1024, FormatA8R8G8B8);
      FillYuvLutRGBA(video);
      table->SetSource(video, true);
    }
    if (index == 3) table->SetFilters(reinterpret_cast<TObjectFilter*>(&tables));
    ASSERT_NE(table->GetTexture(), nullptr);
    renderer->SetTexture(stage, table->GetTexture());
    tables.push_back(table);
  }
  SetFilterChainApplier(previous);
  auto shader = MakeRef<TShader>(screen, LoadShaderCode(c.Shader), false);
  ASSERT_NE(shader->DeviceShader(), nullptr) << c.Shader << " does not compile";
  renderer->SetShader(shader->DeviceShader());
  // The registers are contiguous in the vector, so a pointer to the first float covers them all.
  // The check is needed because element 0 does not exist when a shader takes no constants.
  if (!c.Constants.empty())
    renderer->SetShaderConstants(0, c.Constants[0].data(), 3, int32_t(c.Constants.size()), false);
  renderer->SetBlendMode(k3DBlendMaximum);
  // Every input gets the same frame-sized rectangle, and the quad starts at the origin with unit
  // axes, so picture and screen positions coincide. All four corners share one colour, which is
  // why Expected can take a single vertex colour.
  std::vector<TFloatRect> rects(textures.size(), TFloatRect{0, 0, float(test::kFrameWidth), float(test::kFrameHeight)});
  screen->DrawTexturedQuad(textures, int32_t(textures.size()), TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0},
                           TVec3{0, 1, 0}, rects, c.VertexColor, c.VertexColor, c.VertexColor, c.VertexColor);
  renderer->SetShader(nullptr);
  renderer->SetBlendMode(k3DBlendNormal);
  screen->PushRenderTarget(nullptr, 0, 0);
  ASSERT_TRUE(screen->EndScene(false));
  EXPECT_EQ(renderer->LastError, k3DErrorNone);

  TRef<TSysBitmap> drawn = NewBitmap(kTexture, kTexture);
  ASSERT_TRUE(target->DeviceTexture()->GetSurface(0)->CopyToBitmap(drawn.Get()));
  // The surface is read into a bitmap of the full texture size, but only the frame area at its top
  // left was drawn, so that part is cut out before comparing.
  TRef<TSysBitmap> visible = NewBitmap(test::kFrameWidth, test::kFrameHeight);
  visible->CopyRect(TRect{0, 0, test::kFrameWidth, test::kFrameHeight}, drawn.Get(), TPoint{0, 0});
  const TColor vertex = ColorOf(c.VertexColor);
  EXPECT_TRUE(test::SamePixels(
      visible.Get(),
      [&](int32_t x, int32_t y) {
        // Evaluates at the pixel centre: x = 3 gives 3.5 / 2048, which Sample scales back to 3.5
        // and floors to texel 3.
        return Store(c.Expected(pictures, (x + 0.5) / kTexture, (y + 0.5) / kTexture, vertex));
      },
      1));
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const TShaderCase& c : Cases()) names.push_back(c.Name);
  return names;
}

// The case name doubles as the test name suffix, so it must be unique and made of letters, digits
// or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Shaders, ShaderRun, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(Shaders, EveryBuiltInShaderCompiles) {
  test::OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0));
  std::vector<std::string> names = DrawerShaderNames();
  names.insert(names.end(), WrapperShaderNames().begin(), WrapperShaderNames().end());
  // Covers both name lists together, so adding or removing a built-in shader means updating this
  // count.
  EXPECT_EQ(names.size(), 19u);
  for (const std::string& name : names) {
    auto shader = MakeRef<TShader>(out.Screen.Get(), LoadShaderCode(name), false);
    EXPECT_NE(shader->DeviceShader(), nullptr) << name;
  }
  EXPECT_TRUE(LoadShaderCode("no such shader").IsEmpty());
}

// A failed compile shows as a null device shader, and selecting null is also how the test above
// switches its shader off. The quad must then appear in its plain vertex colour, green over the
// black clear.
TEST(Shaders, ABrokenShaderLeavesTheFixedStagesDrawing) {
  test::OffscreenOutput out(64, 64);
  ASSERT_TRUE(out.Begin(0xFF000000u));
  TByteString broken;
  const std::string text = "#version 330 core\nvoid main() { this is not GLSL }\n";
  broken.AssignBytes(MakeDynByteArray(text.data(), int32_t(text.size())));
  auto shader = MakeRef<TShader>(out.Screen.Get(), broken, false);
  EXPECT_EQ(shader->DeviceShader(), nullptr);
  out.Screen->Renderer()->SetShader(shader->DeviceShader());
  out.Screen->DrawQuad(TVec3{0, 0, 0}, TVec3{64, 0, 0}, TVec3{0, 64, 0}, TVec3{64, 64, 0}, 0xFF00FF00u, 0xFF00FF00u,
                       0xFF00FF00u, 0xFF00FF00u);
  ASSERT_TRUE(out.Screen->EndScene(false));
  EXPECT_EQ(PixelAt(out.ReadBack().Get(), 10, 10), 0xFF00FF00u);
}

}  // namespace
}  // namespace slm
