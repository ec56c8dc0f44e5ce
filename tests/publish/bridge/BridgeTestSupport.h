// What the bridge's tests share: AVI configuration files made by `gsf createole` (libgsf-bin) from
// their streams, and reading the frames of files back through ffmpeg.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

inline std::string Le32Bytes(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[size_t(i)] = char(v >> (8 * i));
  return b;
}
inline std::string Le16Bytes(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// The streams of a configuration: version, a 40-byte header, the rate, option byte and the 44
// bytes of compression settings, the compressor state, and sound off.
struct TAviConfig {
  uint32_t Version = 1;
  int32_t Width = 640, Height = 360;
  uint16_t Bits = 24;
  std::string Handler = "DIB ";
  int32_t Rate = 25000;
  uint8_t OptionByte = 1;
  int32_t StateSize = 0;
  std::string State;
  bool SoundOff = true;
  std::string CodecName = "No compression (PCM)";
  std::vector<std::string> Leave;  // streams left out

  std::map<std::string, std::string> Streams() const {
    std::map<std::string, std::string> s;
    s["Version"] = Le32Bytes(Version);
    s["Bitmap"] = Le32Bytes(40) + Le32Bytes(uint32_t(Width)) + Le32Bytes(uint32_t(Height)) + Le16Bytes(1) +
                  Le16Bytes(Bits) + Le32Bytes(0) + Le32Bytes(uint32_t(Width * Height * 3)) + std::string(16, '\0');
    std::string video = Le32Bytes(uint32_t(Rate)) + std::string(1, char(OptionByte)) + "vids" + Handler;
    for (int i = 0; i < 9; ++i) video += Le32Bytes(i == 5 ? 40 : 0);
    s["Video"] = video;
    s["ExtraVideo"] = Le32Bytes(uint32_t(StateSize)) + State;
    s["NotSound"] = std::string(1, SoundOff ? '\1' : '\0');
    s["Audio"] = Le32Bytes(0) + Le32Bytes(0) + Le16Bytes(1) + Le16Bytes(2) + Le32Bytes(44100) + Le32Bytes(176400) +
                 Le16Bytes(4) + Le16Bytes(16) + Le16Bytes(0);
    s["AcmName"] = Le32Bytes(uint32_t(CodecName.size())) + CodecName;
    for (const std::string& name : Leave) s.erase(name);
    return s;
  }
};

// A compound file of the streams, made by gsf; false when gsf failed.
inline bool WriteCompoundFile(const std::string& path, const std::map<std::string, std::string>& streams,
                              const TempDir& scratch) {
  const std::string folder = scratch / ("streams-" + std::to_string(streams.size()) + "-" +
                                        std::to_string(std::hash<std::string>{}(path)));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  // gsf names each stream after its file.
  std::vector<std::string> gsf{"gsf", "createole", path};
  for (const auto& [name, bytes] : streams) {
    WriteBytes(folder + "/" + name, bytes);
    gsf.push_back(folder + "/" + name);
  }
  return RunTool(gsf) == 0;
}

// ffmpeg's MD5 of each frame of a file ("-f framemd5", frames converted to bgr24), in order.
inline std::vector<std::string> FrameMd5s(const std::vector<std::string>& input, const std::string& out) {
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
  args.insert(args.end(), input.begin(), input.end());
  args.insert(args.end(), {"-pix_fmt", "bgr24", "-f", "framemd5", out});
  std::vector<std::string> sums;
  if (RunTool(args) != 0) return sums;
  const std::string text = ReadBytes(out);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    sums.push_back(line.substr(line.rfind(',') + 1));
  }
  return sums;
}

}  // namespace slm::test
