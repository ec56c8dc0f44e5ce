// Helpers of the container and cache tests: containers built byte by byte, raw deflate, pictures
// read back as RGBA rows, and PAM files.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm::test {

inline std::string RawDeflate(const std::string& raw, int level = 5) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(raw.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = uInt(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string GfxString(const std::string& s) {
  std::string out;
  PutLE16(out, static_cast<uint16_t>(s.size()));
  return out + s;
}

// A container of the given entries (in order) and payload bytes.
inline std::string MakeGfx(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& payload) {
  std::string out = "KVGF";
  PutLE16(out, static_cast<uint16_t>(entries.size()));
  for (const auto& e : entries) out += GfxString(e.first) + GfxString(e.second);
  return out + payload;
}

// A 24-bit bottom-up BMP whose pixel (x, y) is (r, g, b) = (x * 40, y * 40, 200).
inline std::string GradientBmp(int32_t w, int32_t h) {
  TBmpLayout layout;
  layout.Width = w;
  layout.Height = h;
  layout.BitCount = 24;
  const int32_t row = (w * 3 + 3) / 4 * 4;
  for (int32_t y = h - 1; y >= 0; --y) {
    std::string line;
    for (int32_t x = 0; x < w; ++x) {
      line += static_cast<char>(200);
      line += static_cast<char>(y * 40);
      line += static_cast<char>(x * 40);
    }
    line.resize(size_t(row), '\0');
    layout.Pixels += line;
  }
  return MakeBmp(layout);
}

inline std::string GfxOfBmp(const std::string& bmp, int32_t w, int32_t h, const std::string& file = "x.png") {
  return MakeGfx({{"File", file}, {"Width", std::to_string(w)}, {"Height", std::to_string(h)},
                  {"OriginalSize", std::to_string(bmp.size())}},
                 RawDeflate(bmp));
}

// RGBA bytes of level 0 of an image, read as "A8R8G8B8".
inline std::vector<uint8_t> RgbaOf(TImage* image) {
  std::vector<uint8_t> out;
  EnsurePixelFormats();
  TBitmap* b = image->Store()->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class());
  auto* s = static_cast<TSysBitmap*>(b);
  for (int32_t y = 0; y < s->Height(); ++y)
    for (int32_t x = 0; x < s->Width(); ++x) {
      const uint32_t p = s->ScanLine32(y)[x];
      out.push_back(uint8_t(p >> 16));
      out.push_back(uint8_t(p >> 8));
      out.push_back(uint8_t(p));
      out.push_back(uint8_t(p >> 24));
    }
  return out;
}

// A PAM file (P7) as RGBA bytes (RGB pictures get alpha 255).
inline bool ReadPamRgba(const std::string& path, int32_t& w, int32_t& h, std::vector<uint8_t>& rgba) {
  const std::string data = ReadBytes(path);
  const size_t end = data.find("ENDHDR\n");
  if (data.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
  int depth = 0;
  std::sscanf(data.c_str() + data.find("WIDTH"), "WIDTH %d", &w);
  std::sscanf(data.c_str() + data.find("HEIGHT"), "HEIGHT %d", &h);
  std::sscanf(data.c_str() + data.find("DEPTH"), "DEPTH %d", &depth);
  const size_t start = end + 7;
  if (data.size() != start + size_t(w) * size_t(h) * size_t(depth)) return false;
  rgba.clear();
  for (size_t i = start; i < data.size(); i += size_t(depth)) {
    for (int c = 0; c < 3; ++c) rgba.push_back(uint8_t(data[i + size_t(c)]));
    rgba.push_back(depth == 4 ? uint8_t(data[i + 3]) : 255);
  }
  return true;
}

}  // namespace slm::test
