// Helpers of the resizing tests: test pictures, netpbm files of bitmaps, and ImageMagick as an
// outside reference for bilinear sampling and filtered resizing.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "support/FileTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm::test {

// ImageMagick itself (the convert on PATH here may be a wrapper).
inline std::string MagickConvert() {
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (::access(path, X_OK) == 0) return path;
  return "";
}

// Smooth colours with some detail: a photo-like test picture. Channels c of pixel (x, y).
inline uint8_t PhotoSample(int32_t x, int32_t y, int32_t c, uint32_t seed) {
  const double fx = x * (0.071 + 0.013 * c) + seed * 0.37, fy = y * (0.053 + 0.011 * c) - seed * 0.21;
  const double v = 128 + 70 * std::sin(fx) * std::cos(fy) + 40 * std::sin(0.31 * x + 0.17 * y + c) +
                   15 * std::sin(1.7 * x - 1.3 * y + seed);
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// A TDirectBitmap of 1, 3 or 4 bytes a pixel (grey, "R8G8B8" or "A8R8G8B8") filled with the
// photo-like picture (alpha: a ramp).
inline TDirectBitmap* PhotoBitmap(int32_t w, int32_t h, TPixelFormat* format, uint32_t seed = 1) {
  TDirectBitmap* b = New<TDirectBitmap>(w, h, format);
  const int32_t bpp = format->BytesPerPixel();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = b->RowBytes(y);
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < bpp; ++c)
        row[x * bpp + c] = c == 3 ? static_cast<uint8_t>((x * 255) / std::max(w - 1, 1))
                                  : PhotoSample(x, y, c, seed);
  }
  return b;
}

// The same picture in a row-pointer wrapper that owns it (the caller holds the reference).
inline TSysBitmap* SysPhoto(int32_t w, int32_t h, TPixelFormat* format, uint32_t seed) {
  return New<TSysDirectWrapper>(PhotoBitmap(w, h, format, seed), true);
}

// The channels of a bitmap row by row as netpbm wants them: grey, or red, green, blue (from the
// stored blue, green, red order). Alpha is written as a separate grey picture.
inline std::string PnmOf(TSysBitmap* b, bool alphaOnly = false) {
  const int32_t bpp = b->BytesPerPixel();
  const bool grey = bpp == 1 || alphaOnly;
  std::string out = std::string(grey ? "P5\n" : "P6\n") + std::to_string(b->Width()) + " " +
                    std::to_string(b->Height()) + "\n255\n";
  for (int32_t y = 0; y < b->Height(); ++y) {
    const uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < b->Width(); ++x) {
      const uint8_t* p = row + x * bpp;
      if (alphaOnly) {
        out += static_cast<char>(p[3]);
      } else if (grey) {
        out += static_cast<char>(p[0]);
      } else {
        out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
      }
    }
  }
  return out;
}

// ImageMagick's bilinear sample of the picture file at the positions where the first and the last
// pixel of a width x height result lie on the first and the last source pixel: -fx with
// -interpolate Bilinear, 16-bit output. False when the tool is missing or fails.
inline bool MagickEndpointBilinear(const std::string& sourceFile, int32_t width, int32_t height, TPnm& result) {
  const std::string convert = MagickConvert();
  if (convert.empty()) return false;
  const std::string out = sourceFile + ".ref.pnm";
  const std::string fx = "v.p{i*(v.w-1)/max(w-1,1),j*(v.h-1)/max(h-1,1)}";
  const std::string cmd = convert + " -size " + std::to_string(width) + "x" + std::to_string(height) +
                          " xc:black '" + sourceFile + "' -interpolate Bilinear -fx '" + fx +
                          "' -depth 16 '" + out + "' 2>/dev/null";
  return RunShell(cmd) == 0 && ReadPnm(out, result);
}

// The largest difference between the bitmap's channels and the reference's (16-bit samples taken
// as fractions of 255); alphaOnly compares byte 3 with a grey reference.
inline double MaxDifference(TSysBitmap* b, const TPnm& ref, bool alphaOnly = false) {
  const int32_t bpp = b->BytesPerPixel();
  double worst = 0;
  for (int32_t y = 0; y < b->Height(); ++y)
    for (int32_t x = 0; x < b->Width(); ++x)
      for (int32_t c = 0; c < ref.Channels; ++c) {
        const uint8_t* p = b->ScanLine(y) + x * bpp;
        const int32_t ours = alphaOnly ? p[3] : (ref.Channels == 1 ? p[0] : p[2 - c]);
        const double theirs = ref.Raw(x, y, c) * 255.0 / ref.MaxVal;
        worst = std::max(worst, std::fabs(ours - theirs));
      }
  return worst;
}

}  // namespace slm::test
