// Shared test fixtures: captured debugger output and message boxes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm::test {

// How long a test waits for what must happen before it calls the wait a hang.
constexpr uint32_t kHangMs = 20000;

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
