// What the video-output tests share: small shows written as project files (pictures drawn by
// ImageMagick, plain colour slides, dissolves or hard cuts) and the picture comparisons against
// references that ImageMagick computes.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/pixels/SysBitmap.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

struct TVideoSlide {
  std::string Picture;        // a file, or empty for a plain colour
  uint32_t Colour = 0;        // "bcolor": blue-green-red
  int32_t End = 0;            // the slide's synchronisation point (ms)
  int32_t DissolveMs = 0;     // the transition into it; 0 cuts
};

// A project of the slides at width x height that plays once.
inline std::string WriteVideoShow(const std::string& path, int32_t width, int32_t height,
                                  const std::vector<TVideoSlide>& slides, const std::string& repeat = "stop") {
  std::string t = "\xEF\xBB\xBF[Main]\r\nMinorVersion=33\r\nopt_scr_full=0\r\nopt_scr_width=" + std::to_string(width) +
                  "\r\nopt_scr_height=" + std::to_string(height) + "\r\nopt_repeat=" + repeat +
                  "\r\nobject TheEffect:AnEffect\r\n  time=1000\r\n  object dissolve:dissolve\r\n    key=checked\r\n"
                  "    checked=1\r\n  end\r\nend\r\n[Times]\r\nopt_slidescount=" +
                  std::to_string(slides.size()) + "\r\n";
  for (size_t i = 0; i < slides.size(); ++i)
    t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(slides[i].End) + "\r\n";
  for (size_t i = 0; i < slides.size(); ++i) {
    const TVideoSlide& s = slides[i];
    t += "[Slide" + std::to_string(i + 1) + "]\r\n";
    t += s.Picture.empty() ? "bstyle=1\r\nbcolor=" + std::to_string(s.Colour) + "\r\n" : "bstyle=2\r\nbfn=" + s.Picture + "\r\n";
    t += s.DissolveMs > 0 ? "object TheEffect:AnEffect\r\n  ref=dissolve\r\n  time=" + std::to_string(s.DissolveMs) +
                                "\r\n  smoothline=0\r\nend\r\n"
                          : "object TheEffect:AnEffect\r\n  ref=quick\r\nend\r\n";
  }
  WriteBytes(path, t);
  return path;
}

// A smooth photo-like picture; false when ImageMagick failed.
inline bool MakePlasma(const std::string& path, int32_t width, int32_t height, const std::string& colours,
                       int seed) {
  return RunTool({"convert", "-seed", std::to_string(seed), "-size", std::to_string(width) + "x" + std::to_string(height),
                  "plasma:" + colours, "-blur", "0x2", path}) == 0;
}

// The pictures resized to width x height by ImageMagick and averaged, as 24-bit rows (blue
// first); empty when it failed.
inline std::string ReferenceBgr(const std::vector<std::string>& pictures, int32_t width, int32_t height,
                                const std::string& outPath) {
  std::vector<std::string> args{"convert"};
  for (const std::string& p : pictures) {
    args.push_back("(");
    args.push_back(p);
    args.push_back("-resize");
    args.push_back(std::to_string(width) + "x" + std::to_string(height) + "!");
    args.push_back(")");
  }
  if (pictures.size() > 1) {
    args.push_back("-evaluate-sequence");
    args.push_back("mean");
  }
  args.push_back("-depth");
  args.push_back("8");
  args.push_back("bgr:" + outPath);
  if (RunTool(args) != 0) return std::string();
  return ReadBytes(outPath);
}

// PSNR in dB of rows of 24-bit pixels against a reference of the same size (99 when equal).
inline double Psnr(const uint8_t* const* rows, int32_t width, int32_t height, const std::string& reference) {
  if (reference.size() != size_t(width) * size_t(height) * 3) return 0;
  double sum = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width * 3; ++x) {
      const double d = double(rows[y][x]) - double(uint8_t(reference[size_t(y) * size_t(width) * 3 + size_t(x)]));
      sum += d * d;
    }
  const double mse = sum / (double(width) * height * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}


// The mean of the bytes of a region of 24-bit rows.
inline double MeanByte(const uint8_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  double sum = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0 * 3; x < x1 * 3; ++x) sum += rows[y][x];
  return sum / (double(x1 - x0) * 3 * (y1 - y0));
}

inline std::vector<const uint8_t*> RowsOf(TSysBitmap* bitmap) {
  std::vector<const uint8_t*> rows;
  for (int32_t y = 0; y < bitmap->Height(); ++y) rows.push_back(bitmap->ScanLine(y));
  return rows;
}

inline std::vector<const uint8_t*> RowsOf(const uint8_t* pixels, int32_t width, int32_t height) {
  std::vector<const uint8_t*> rows;
  for (int32_t y = 0; y < height; ++y) rows.push_back(pixels + size_t(y) * size_t(width) * 3);
  return rows;
}

inline double Psnr(TSysBitmap* bitmap, const std::string& reference) {
  return Psnr(RowsOf(bitmap).data(), bitmap->Width(), bitmap->Height(), reference);
}

}  // namespace slm::test
