// What the user-guide tests share: the desktop's opener replaced by a recording stand-in, and the
// download service on a loopback HTTPS server with the index document where the downloader asks
// for it.
#pragma once
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/HttpsTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

// A stand-in "xdg-open" first on PATH (of this process and the programs it starts) that appends
// its argument count, "|" and its first argument as one line to the file named by
// $GUIDE_OPENED_LOG, else to Log().
class TRecordingOpener {
 public:
  TRecordingOpener() {
    std::filesystem::create_directories(mDir / "bin");
    const std::string script = mDir / "bin/xdg-open";
    WriteBytes(script, "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"${GUIDE_OPENED_LOG:-" + Log() + "}\"\n");
    ::chmod(script.c_str(), 0755);
    const char* path = std::getenv("PATH");
    mPath = std::make_unique<ScopedEnv>("PATH", mDir / "bin" + ":" + (path ? path : "/usr/bin:/bin"));
  }
  std::string Log() const { return mDir / "opened.log"; }

  static std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The opener runs on its own: the lines once count of them are there (or the hang limit passed).
  static std::vector<std::string> WaitForLines(const std::string& log, size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangMs);
    while (Lines(log).size() < count && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Lines(log);
  }

 private:
  TempDir mDir;
  std::unique_ptr<ScopedEnv> mPath;
};

// The index document's path on the download service.
inline constexpr char kGuideIndexPath[] = "/files/slidemill/user-guides/userguide.ini";

inline void WriteServedFile(const TLoopbackHttpsServer& server, const std::string& path, const std::string& bytes) {
  const std::string file = server.Root() + path;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  WriteBytes(file, bytes);
}

// A small document that begins as a PDF file does, of about size bytes.
inline std::string GuidePdf(size_t size) {
  std::string text = "%PDF-1.4\n% the user guide\n";
  for (size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + " of the guide\n";
  return text;
}

}  // namespace slm::test
