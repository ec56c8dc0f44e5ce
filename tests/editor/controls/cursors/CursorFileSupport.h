// The editor cursors' picture files as ImageMagick reads them, for comparing with what is shown.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"

namespace slm::test {

// The picture's pixels as ARGB words, rows from the top; empty when it cannot be read.
inline std::vector<uint32_t> CursorFilePixels(const std::string& resource) {
  bool ok = false;
  const std::string bytes = RunOutput(
      {"convert", std::string(SLM_SOURCE_DIR) + "/data/builtin/editor/" + resource + ".png", "-depth", "8", "rgba:-"},
      &ok);
  std::vector<uint32_t> argb;
  if (!ok) return argb;
  for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
    auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + k])); };
    argb.push_back(at(3) << 24 | at(0) << 16 | at(1) << 8 | at(2));
  }
  return argb;
}

}  // namespace slm::test
