// The built player program the tests run (SLM_BUILD_BIN names the build's program folder).
#pragma once
#include <cstdlib>
#include <string>

namespace slm::test {

inline std::string PlayerProgram() {
  const char* bin = std::getenv("SLM_BUILD_BIN");
  return std::string(bin != nullptr ? bin : "") + "/SlmViewer5";
}

}  // namespace slm::test
