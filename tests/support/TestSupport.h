// Shared test fixtures: captured debugger output and message boxes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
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

// A global the program reads (a version, a hook, a flag) changed for one test: the guard keeps
// the value it found and puts it back when it ends, however the test ends.
template <typename T>
class ValueGuard {
 public:
  explicit ValueGuard(T& value) : mValue(value), mSaved(value) {}
  ValueGuard(T& value, T set) : ValueGuard(value) { mValue = std::move(set); }
  ValueGuard(const ValueGuard&) = delete;
  ValueGuard& operator=(const ValueGuard&) = delete;
  ~ValueGuard() { mValue = std::move(mSaved); }

 private:
  T& mValue;
  T mSaved;
};

}  // namespace slm::test
