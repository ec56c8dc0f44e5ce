// A print service of scripts for the printing tests.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "player/printing/portPrinters.h"
#include "support/FileTestSupport.h"

namespace slm::test {

// A print service of scripts on PATH: lpstat answers from the given text (or fails), lp records
// its arguments one per line and keeps a copy of the last file it was given.
class FakePrintService {
 public:
  FakePrintService(const std::string& printers, const std::string& defaultPrinter, int lpExit = 0) {
    Script("lpstat", printers.empty() && defaultPrinter.empty()
                         ? "exit 1\n"
                         : "case \"$1\" in\n  -e) printf '" + printers + "' ;;\n  -d) echo 'system default destination: " +
                               defaultPrinter + "' ;;\nesac\n");
    Script("lp", "for a in \"$@\"; do printf '%s\\n' \"$a\"; last=\"$a\"; done > " + dir / "lp-args" + "\ncp -- \"$last\" " +
                     dir / "page.png" + "\nexit " + std::to_string(lpExit) + "\n");
    const char* path = std::getenv("PATH");
    mSavedPath = path != nullptr ? path : "";
    ::setenv("PATH", (dir.Path() + ":" + mSavedPath).c_str(), 1);
    Printer()->Refresh();
  }
  ~FakePrintService() {
    ::setenv("PATH", mSavedPath.c_str(), 1);
    Printer()->Refresh();
  }
  std::vector<std::string> LpArgs() const {
    std::vector<std::string> args;
    std::ifstream in(dir / "lp-args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  test::TempDir dir;

 private:
  void Script(const std::string& name, const std::string& body) {
    test::WriteBytes(dir / name, "#!/bin/sh\n" + body);
    ::chmod((dir / name).c_str(), 0755);
  }
  std::string mSavedPath;
};

}  // namespace slm::test
