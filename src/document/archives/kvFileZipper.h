// Zips whole folders into a new zip file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileZipper;
using TFileZipperProgress =
    std::function<void(TFileZipper* sender, const std::string& fileName, bool& stop, int32_t count, int32_t index)>;

class TFileZipper : public TRefObject {
 public:
  // Every file below the paths ("/" separators), names relative to each path's folder (each folder
  // under its own name) when keepFolderName, else relative to the first path. The zip is written beside its
  // name and renamed over it only when complete. False, and no zip file, when there is no file,
  // a file cannot be read, or the user stops.
  bool ZipFiles(const std::u16string& zipFile, const std::vector<std::u16string>& paths, bool keepFolderName);
  bool ZipFolder(const std::u16string& zipFile, const std::u16string& folder, bool keepFolderName);

  TFileZipperProgress OnProgress;
  // The failure of the last call, empty after success.
  std::u16string LastError;

 protected:
  ~TFileZipper() override = default;
};

}  // namespace slm
