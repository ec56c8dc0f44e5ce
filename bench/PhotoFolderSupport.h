// A folder of 12-megapixel JPEG photos made at run time for the thumbnail benchmarks: one smooth
// 4000 x 3000 picture with detail, encoded at a different quality for each file so that no two
// files are alike. Removed with the object.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace slm::bench {

inline std::string Magick() {
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (::access(path, X_OK) == 0) return path;
  return "convert";
}

struct TPhotoFolder {
  std::string Dir;
  std::vector<std::string> Files;
  bool HasVips = false;
  bool Ok = false;
  // count photos, or the number in the environment variable countVariable.
  TPhotoFolder(const std::string& name, int count, const char* countVariable) {
    Dir = (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir + "/out");
    if (const char* n = std::getenv(countVariable)) count = std::max(1, std::atoi(n));
    const std::string base = Dir + "/base.ppm";
    if (Run(Magick() + " -size 1000x750 plasma:fractal -seed 11 -resize 4000x3000! -attenuate 0.3 +noise Gaussian " +
            base + " 2>/dev/null") != 0)
      return;
    for (int i = 0; i < count; ++i) {
      const std::string file = Dir + "/p" + std::to_string(i) + ".jpg";
      if (Run("cjpeg -quality " + std::to_string(70 + i % 26) + " -outfile " + file + " " + base) != 0) return;
      Files.push_back(file);
    }
    std::filesystem::remove(base);
    HasVips = Run("command -v vipsthumbnail >/dev/null 2>&1") == 0;
    Ok = true;
  }
  ~TPhotoFolder() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  TPhotoFolder(const TPhotoFolder&) = delete;
  TPhotoFolder& operator=(const TPhotoFolder&) = delete;
};

}  // namespace slm::bench
