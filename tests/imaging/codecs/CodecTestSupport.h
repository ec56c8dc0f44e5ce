// Helpers of the decoder tests: outside tools that make and decode pictures at test time, a
// reader of the netpbm files those tools write, and the pieces of hand-made PNG files.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// Runs a command line through the shell (test pictures only; paths come from TempDir).
inline int RunShell(const std::string& command) {
  return ExitCodeOf(Spawn({"sh", "-c", command}));
}


// A PBM, PGM or PPM picture (P1 to P6) with its samples as read (PBM: 1 white, 0 black).
struct TPnm {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Channels = 0;
  int32_t MaxVal = 0;
  std::vector<uint16_t> Samples;

  uint16_t Raw(int32_t x, int32_t y, int32_t c) const {
    return Samples[(size_t(y) * size_t(Width) + size_t(x)) * size_t(Channels) + size_t(c)];
  }
  // The sample scaled to 8 bits: the high byte of 16-bit samples, exact scaling of narrower ones.
  uint8_t At8(int32_t x, int32_t y, int32_t c) const {
    uint32_t v = Raw(x, y, c);
    if (MaxVal == 255) return static_cast<uint8_t>(v);
    if (MaxVal > 255) return static_cast<uint8_t>(v * 65535u / uint32_t(MaxVal) >> 8);
    return static_cast<uint8_t>((v * 255u + uint32_t(MaxVal) / 2) / uint32_t(MaxVal));
  }
};

inline bool ReadPnm(const std::string& path, TPnm& pnm) {
  std::string data = ReadBytes(path);
  size_t pos = 0;
  auto skipSpace = [&] {
    for (;;) {
      while (pos < data.size() && isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos < data.size() && data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        return;
      }
    }
  };
  auto number = [&]() -> int32_t {
    skipSpace();
    int32_t v = 0;
    while (pos < data.size() && isdigit(static_cast<unsigned char>(data[pos]))) v = v * 10 + (data[pos++] - '0');
    return v;
  };
  if (data.size() < 3 || data[0] != 'P') return false;
  char kind = data[1];
  pos = 2;
  pnm.Channels = (kind == '3' || kind == '6') ? 3 : 1;
  pnm.Width = number();
  pnm.Height = number();
  const bool bitmap = kind == '1' || kind == '4';
  pnm.MaxVal = bitmap ? 1 : number();
  if (pnm.Width <= 0 || pnm.Height <= 0 || pnm.MaxVal <= 0) return false;
  size_t count = size_t(pnm.Width) * size_t(pnm.Height) * size_t(pnm.Channels);
  pnm.Samples.resize(count);
  if (kind == '4') {
    ++pos;
    const size_t rowBytes = (size_t(pnm.Width) + 7) / 8;
    if (data.size() < pos + rowBytes * size_t(pnm.Height)) return false;
    for (int32_t y = 0; y < pnm.Height; ++y)
      for (int32_t x = 0; x < pnm.Width; ++x) {
        uint8_t byte = static_cast<uint8_t>(data[pos + size_t(y) * rowBytes + size_t(x) / 8]);
        pnm.Samples[size_t(y) * size_t(pnm.Width) + size_t(x)] = ((byte >> (7 - x % 8)) & 1) ? 0 : 1;
      }
    return true;
  }
  if (kind == '1') {
    for (size_t i = 0; i < count; ++i) {
      skipSpace();
      pnm.Samples[i] = pos < data.size() && data[pos++] == '1' ? 0 : 1;
    }
    return true;
  }
  if (kind == '2' || kind == '3') {
    for (size_t i = 0; i < count; ++i) pnm.Samples[i] = static_cast<uint16_t>(number());
    return true;
  }
  ++pos;  // the single white-space character after the header
  const bool wide = pnm.MaxVal > 255;
  if (data.size() < pos + count * (wide ? 2 : 1)) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data() + pos);
  for (size_t i = 0; i < count; ++i) pnm.Samples[i] = wide ? uint16_t((p[2 * i] << 8) | p[2 * i + 1]) : p[i];
  return true;
}

// A PNG chunk: length (big-endian), type, data and the CRC of type and data.
inline std::string PngChunk(const std::string& type, const std::string& data) {
  std::string out;
  uint32_t len = uint32_t(data.size());
  out += {char(len >> 24), char(len >> 16), char(len >> 8), char(len)};
  out += type + data;
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), uInt(4 + data.size())));
  out += {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
  return out;
}

// The bytes as a zlib stream (zlib's default level).
inline std::string ZlibCompressed(const std::string& raw) {
  uLongf size = compressBound(uLong(raw.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
  out.resize(size);
  return out;
}

}  // namespace slm::test
