// Pictures for reference-image tests: straight ARGB pixels taken from an image, written to and
// read from PNG through our own zlib stream and PNG codec, and compared with a channel tolerance
// and a share of pixels that may differ.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "imaging/codecs/kvZStreams.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/ColourTestSupport.h"

namespace slm::test {

namespace fs = std::filesystem;

// Straight (not premultiplied) 0xAARRGGBB pixels, rows from the top.
struct Picture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

// The pixels of anything with Width, Height and PixelAt (a window surface).
template <class TSurface>
Picture PictureOfSurface(TSurface* surface) {
  Picture picture;
  picture.Width = surface->Width();
  picture.Height = surface->Height();
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) picture.Pixels.push_back(surface->PixelAt(x, y));
  return picture;
}

// The screen's pixels of a rectangle, from xwd through ImageMagick (under X); an empty picture
// when the tools fail.
inline Picture ScreenPicture(const TRect& r) {
  const std::string command = "xwd -root -silent | convert xwd:- -crop " + std::to_string(r.Right - r.Left) + "x" +
                              std::to_string(r.Bottom - r.Top) + "+" + std::to_string(r.Left) + "+" +
                              std::to_string(r.Top) + " +repage -depth 8 rgb:- 2>/dev/null";
  Picture picture;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return picture;
  unsigned char rgb[3];
  while (std::fread(rgb, 1, 3, pipe) == 3)
    picture.Pixels.push_back(0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2]);
  ::pclose(pipe);
  if (picture.Pixels.size() != static_cast<size_t>(r.Right - r.Left) * (r.Bottom - r.Top)) picture.Pixels.clear();
  else picture.Width = r.Right - r.Left, picture.Height = r.Bottom - r.Top;
  return picture;
}

inline Picture PictureOf(TImage* image) {
  Picture picture;
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  if (bitmap == nullptr) return picture;
  picture.Width = bitmap->Width();
  picture.Height = bitmap->Height();
  const bool alpha = bitmap->PixelFormat()->BytesPerPixel() == 4;
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) {
      if (alpha) {
        picture.Pixels.push_back(bitmap->Row32(y)[x]);
      } else {
        const TRgbColor c = bitmap->Row24(y)[x];
        picture.Pixels.push_back(0xFF000000u | uint32_t(c.R) << 16 | uint32_t(c.G) << 8 | c.B);
      }
    }
  return picture;
}

// PNG through our zlib stream and our PNG codec.

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// 8-bit RGBA, each row with the "up" filter (it packs text rows better than none).
inline std::vector<uint8_t> EncodePng(const Picture& picture) {
  std::vector<uint8_t> raw;
  const size_t rowBytes = static_cast<size_t>(picture.Width) * 4;
  std::vector<uint8_t> previous(rowBytes, 0), row(rowBytes);
  for (int32_t y = 0; y < picture.Height; ++y) {
    for (int32_t x = 0; x < picture.Width; ++x) {
      const uint32_t p = picture.Pixels[static_cast<size_t>(y) * picture.Width + x];
      const uint8_t rgba[4] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)};
      std::copy(rgba, rgba + 4, row.begin() + x * 4);
    }
    raw.push_back(2);
    for (size_t i = 0; i < rowBytes; ++i) raw.push_back(static_cast<uint8_t>(row[i] - previous[i]));
    previous.swap(row);
  }
  auto compressed = MakeRef<TMemoryStream>();
  {
    auto z = New<TZCompressionStream>(compressed.Get(), kZLevelMax);
    z->WriteBuf(raw.data(), static_cast<int32_t>(raw.size()));
    z->Free();
  }
  std::vector<uint8_t> header;
  PutBigEndian(header, static_cast<uint32_t>(picture.Width));
  PutBigEndian(header, static_cast<uint32_t>(picture.Height));
  header.insert(header.end(), {8, COLOR_RGBALPHA, 0, 0, 0});
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", std::vector<uint8_t>(compressed->Memory(), compressed->Memory() + compressed->GetSize()));
  PutChunk(png, "IEND", {});
  return png;
}

inline void WritePng(const fs::path& path, const Picture& picture) {
  fs::create_directories(path.parent_path());
  const std::vector<uint8_t> png = EncodePng(picture);
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    ASSERT_TRUE(out.good()) << path;
  }
  fs::rename(temporary, path);
}

// False when the file is missing; PNG errors pass through.
inline bool ReadPng(const fs::path& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->SetPosition(0);
  TPNGObject png;
  png.LoadFromStream(stream.Get());
  if (png.Header().ColorType != COLOR_RGBALPHA && png.Header().ColorType != COLOR_RGB) return false;
  picture.Width = png.Width();
  picture.Height = png.Height();
  picture.Pixels.clear();
  for (int32_t y = 0; y < png.Height(); ++y) {
    const uint8_t* bgr = png.Scanline(y);
    const uint8_t* alpha = png.AlphaScanline(y);
    for (int32_t x = 0; x < png.Width(); ++x)
      picture.Pixels.push_back(uint32_t(alpha ? alpha[x] : 255) << 24 | uint32_t(bgr[3 * x + 2]) << 16 |
                               uint32_t(bgr[3 * x + 1]) << 8 | bgr[3 * x]);
  }
  return true;
}

struct Comparison {
  bool SameSize = false;
  int Differing = 0;  // pixels beyond the tolerance
  int Allowed = 0;
  int Worst = 0;  // largest channel difference
  bool Within() const { return SameSize && Differing <= Allowed; }
};

inline Comparison Compare(const Picture& actual, const Picture& expected, int tolerance, double differingShare,
                   int differingMinimum) {
  Comparison result;
  result.SameSize = actual.Width == expected.Width && actual.Height == expected.Height &&
                    actual.Pixels.size() == expected.Pixels.size();
  if (!result.SameSize) return result;
  const double share = static_cast<double>(actual.Pixels.size()) * differingShare;
  result.Allowed = std::max(differingMinimum, static_cast<int>(share));
  for (size_t i = 0; i < actual.Pixels.size(); ++i) {
    const int distance = ChannelDistance(actual.Pixels[i], expected.Pixels[i]);
    result.Worst = std::max(result.Worst, distance);
    result.Differing += distance > tolerance;
  }
  return result;
}

// A committed reference picture of the toolkit's tests.
inline fs::path ReferencePicturePath(const std::string& fileName) {
  return fs::path(SLM_SOURCE_DIR) / "tests/toolkit/data" / fileName;
}

// Where a picture that missed its reference is written: a folder of the build tree (the test
// program lives in its bin folder).
inline fs::path ActualPicturePath(const std::string& folder, const std::string& fileName) {
  std::error_code error;
  fs::path build = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path();
  if (error) build = fs::current_path();
  return build / folder / fileName;
}

// Writes the picture as its reference when asked (look at it before committing), else compares it
// with the reference and keeps a picture that missed in the build tree's actualFolder.
inline void ExpectMatchesReference(const Picture& actual, const std::string& file, bool update,
                                   const std::string& actualFolder, int tolerance = 0, double differingShare = 0.0,
                                   int differingMinimum = 0) {
  if (update) {
    WritePng(ReferencePicturePath(file), actual);
    return;
  }
  Picture expected;
  ASSERT_TRUE(ReadPng(ReferencePicturePath(file), expected)) << "no reference " << file;
  const Comparison result = Compare(actual, expected, tolerance, differingShare, differingMinimum);
  const fs::path actualPath = ActualPicturePath(actualFolder, file);
  if (!result.Within()) WritePng(actualPath, actual);
  EXPECT_TRUE(result.Within()) << file << ": " << result.Differing << " pixels differ, worst " << result.Worst
                               << "; actual picture written to " << actualPath;
}

}  // namespace slm::test
