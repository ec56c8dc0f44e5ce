// Helpers of the BMP tests: BMP files built byte by byte, pictures made and decoded by ImageMagick,
// and the RLE4 and top-down forms that the tools do not write.
#pragma once
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/StreamTestSupport.h"
#include "foundation/streams/kvStream.h"

namespace slm::test {

inline void PutLE16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
inline void PutLE32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t GetLE32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(static_cast<uint8_t>(s[at + i])) << (8 * i);
  return v;
}
inline void SetLE32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A BMP file: file header, 40-byte information header, masks (when given), palette, pixel data.
struct TBmpLayout {
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ColoursUsed = 0;
  std::vector<uint32_t> Masks;
  std::vector<uint32_t> Palette;
  std::string Pixels;
  int64_t FileSize = -1;  // -1: the real size
};

inline std::string MakeBmp(const TBmpLayout& layout) {
  std::string info;
  PutLE32(info, 40);
  PutLE32(info, static_cast<uint32_t>(layout.Width));
  PutLE32(info, static_cast<uint32_t>(layout.Height));
  PutLE16(info, 1);
  PutLE16(info, layout.BitCount);
  PutLE32(info, layout.Compression);
  PutLE32(info, static_cast<uint32_t>(layout.Pixels.size()));
  PutLE32(info, 2835);
  PutLE32(info, 2835);
  PutLE32(info, layout.ColoursUsed);
  PutLE32(info, 0);
  for (uint32_t m : layout.Masks) PutLE32(info, m);
  for (uint32_t c : layout.Palette) PutLE32(info, c);
  const uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  const uint32_t size = offset + static_cast<uint32_t>(layout.Pixels.size());
  std::string file = "BM";
  PutLE32(file, layout.FileSize >= 0 ? static_cast<uint32_t>(layout.FileSize) : size);
  PutLE32(file, 0);
  PutLE32(file, offset);
  return file + info + layout.Pixels;
}

// Stored rows of a palette picture: index(x, y) for y from the bottom row up, padded to 4 bytes.
template <class F>
std::string IndexRows(int32_t width, int32_t height, int32_t bits, F index) {
  std::string rows;
  const int32_t rowSize = ((bits * width + 31) / 32) * 4;
  for (int32_t r = 0; r < height; ++r) {
    std::string row(static_cast<size_t>(rowSize), '\0');
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = static_cast<uint8_t>(index(x, height - 1 - r));
      const int32_t bit = x * bits;
      row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - bits - bit % 8)));
    }
    rows += row;
  }
  return rows;
}

// A memory stream holding the bytes at position 0; the caller releases it.
inline TStream* StreamOf(const std::string& bytes) { return MemoryOf(bytes).Detach(); }

// Runs a program found on PATH; true when it exits with 0.
inline bool Run(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args, -1, true);
  return pid > 0 && ExitCodeOf(pid) == 0;
}

inline bool HaveConvert() {
  static const bool have = Run({"convert", "-version"});
  return have;
}

// The pixels of a picture as ImageMagick decodes it: 8-bit red, green, blue, alpha per pixel.
inline std::string MagickRgba(const TempDir& dir, const std::string& file, int32_t& width, int32_t& height) {
  const std::string raw = dir / "magick.rgba";
  const std::string size = dir / "magick.size";
  if (!Run({"convert", file, "-depth", "8", "RGBA:" + raw})) return {};
  const pid_t pid = Spawn({"sh", "-c", "identify -format '%w %h' '" + file + "[0]' > '" + size + "'"});
  if (pid <= 0 || ExitCodeOf(pid) != 0) return {};
  width = height = 0;
  std::sscanf(ReadBytes(size).c_str(), "%d %d", &width, &height);
  return ReadBytes(raw);
}

// The stored rows of a 4-bit BMP re-encoded as RLE4: runs, odd-length absolute blocks and end codes.
inline std::string EncodeRle4(const std::string& bmp4) {
  const uint32_t offset = GetLE32(bmp4, 10);
  const int32_t width = static_cast<int32_t>(GetLE32(bmp4, 18));
  const int32_t height = static_cast<int32_t>(GetLE32(bmp4, 22));
  const int32_t rowSize = ((4 * width + 31) / 32) * 4;
  std::string data;
  for (int32_t r = 0; r < height; ++r) {
    std::vector<uint8_t> px(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t b = static_cast<uint8_t>(bmp4[offset + size_t(r) * rowSize + x / 2]);
      px[size_t(x)] = (x & 1) ? (b & 15) : (b >> 4);
    }
    int32_t x = 0;
    int turn = 0;
    while (x < width) {
      int32_t n = 1;
      while (x + n < width && n < 255 && px[size_t(x + n)] == px[size_t(x)]) ++n;
      if (n >= 2) {
        data += static_cast<char>(n);
        data += static_cast<char>(px[size_t(x)] << 4 | px[size_t(x)]);
        x += n;
        continue;
      }
      const int kind = turn++ % 3;
      if (kind == 0 && width - x >= 3) {
        // An absolute block of 3, 5 or 7 pixels (odd counts exercise the nibble padding).
        int32_t m = std::min<int32_t>(width - x, 3 + 2 * (turn % 3));
        if (m % 2 == 0) --m;
        data += '\0';
        data += static_cast<char>(m);
        std::string block;
        for (int32_t k = 0; k < m; k += 2)
          block += static_cast<char>(px[size_t(x + k)] << 4 | (k + 1 < m ? px[size_t(x + k + 1)] : 0));
        if (block.size() % 2) block += '\0';
        data += block;
        x += m;
      } else if (kind == 1 && x + 1 < width) {
        // A run of two pixels alternating the two nibbles.
        data += static_cast<char>(2);
        data += static_cast<char>(px[size_t(x)] << 4 | px[size_t(x + 1)]);
        x += 2;
      } else {
        data += static_cast<char>(1);
        data += static_cast<char>(px[size_t(x)] << 4);
        x += 1;
      }
    }
    data += std::string("\0\0", 2);
  }
  data += std::string("\0\1", 2);
  std::string header = bmp4.substr(0, offset);
  SetLE32(header, 30, 2);
  SetLE32(header, 34, static_cast<uint32_t>(data.size()));
  SetLE32(header, 2, static_cast<uint32_t>(header.size() + data.size()));
  return header + data;
}

// The rows of an uncompressed BMP stored top-down (negative height).
inline std::string TopDown(const std::string& bmp) {
  const uint32_t offset = GetLE32(bmp, 10);
  const int32_t width = static_cast<int32_t>(GetLE32(bmp, 18));
  const int32_t height = static_cast<int32_t>(GetLE32(bmp, 22));
  const int32_t bits = static_cast<uint8_t>(bmp[28]) | (static_cast<uint8_t>(bmp[29]) << 8);
  const size_t rowSize = size_t(((bits * width + 31) / 32) * 4);
  std::string out = bmp.substr(0, offset);
  SetLE32(out, 22, static_cast<uint32_t>(-height));
  for (int32_t r = height - 1; r >= 0; --r) out += bmp.substr(offset + size_t(r) * rowSize, rowSize);
  return out;
}

}  // namespace slm::test
