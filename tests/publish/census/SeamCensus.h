// The process-wide hooks and seams the headers under src/ declare, each with the question whether
// the running program has filled it. The tables are made at build time by scripts/scan-seams.py,
// one per library, and register themselves as the test program starts.
#pragma once
#include <initializer_list>
#include <vector>

namespace slm::census {

struct TSeam {
  const char* Name;    // qualified, "slm::ShowFilePanelDriveHook"
  const char* Header;  // under src/
  bool (*Filled)();
};

inline std::vector<TSeam>& Seams() {
  static std::vector<TSeam> seams;
  return seams;
}

inline bool RegisterSeams(std::initializer_list<TSeam> seams) {
  Seams().insert(Seams().end(), seams.begin(), seams.end());
  return true;
}

}  // namespace slm::census
