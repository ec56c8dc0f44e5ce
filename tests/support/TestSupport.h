// Shared test fixtures: captured debugger output and message boxes.
#pragma once
#include <string>
#include <vector>

namespace slm::test {

// Captures debugger output and message boxes while alive (nothing reaches stderr meanwhile).
class CaptureReports {
 public:
  CaptureReports();
  ~CaptureReports();
  std::vector<std::string> DebugLines() const;
  std::vector<std::string> Boxes() const;  // "caption|text"

 private:
  struct State;
  State* mState;
};

}  // namespace slm::test
