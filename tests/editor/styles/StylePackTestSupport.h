// What the package tests share: zips of any entries (names as given, links too) made by Python's
// zipfile, which keeps names that zip itself would clean up, and the entries a folder holds.
#pragma once
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/MediaTestSupport.h"

namespace slm::test {

// One entry: a file, or (Link) a symbolic link whose target is the content.
struct TCraftedEntry {
  std::string Name;
  std::string Content;
  bool Link = false;
};

// Writes the zip; true when Python made it.
inline bool CraftZip(const std::string& zip, const std::vector<TCraftedEntry>& entries) {
  const std::string script =
      "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\na=sys.argv[2:]\n"
      "for i in range(0,len(a),3):\n  info=zipfile.ZipInfo(a[i],(2020,1,2,3,4,6))\n"
      "  if a[i+2]=='1':\n    info.create_system=3\n    info.external_attr=0o120777<<16\n"
      "  z.writestr(info,a[i+1])\nz.close()\n";
  std::vector<std::string> args = {"python3", "-c", script, zip};
  for (const TCraftedEntry& e : entries) args.insert(args.end(), {e.Name, e.Content, e.Link ? "1" : "0"});
  return RunTool(args) == 0;
}

// Every entry below the folder (links too, not followed), relative, sorted.
inline std::vector<std::string> TreeOf(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    names.push_back(fs::relative(it->path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace slm::test
