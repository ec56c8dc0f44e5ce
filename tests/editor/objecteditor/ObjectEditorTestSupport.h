// Helpers of the objects editor's tests.
#pragma once
#include <string>

#include "foundation/core/kxExceptions.h"

namespace slm::test {

// A test text as bytes for messages and comparisons (the texts here are ASCII).
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// The text of the assertion the call fails with; empty when it returns or throws anything else.
template <class TCall>
std::string AssertionOf(TCall call) {
  try {
    call();
  } catch (const EAbort& e) {
    return e.what();
  } catch (...) {
  }
  return "";
}

// Whether the call fails with an assertion whose text holds the message.
template <class TCall>
bool AssertsWith(TCall call, const std::string& message) {
  return AssertionOf(call).find("'" + message + "'") != std::string::npos;
}

}  // namespace slm::test
