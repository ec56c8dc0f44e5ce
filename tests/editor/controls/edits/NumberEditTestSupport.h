// Helpers of the number-edit tests: edit texts as 8-bit text for comparisons and messages.
#pragma once
#include <string>

namespace slm::test {

// The texts here are ASCII.
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

}  // namespace slm::test
