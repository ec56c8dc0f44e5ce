// Debugger output, tagged with the calling thread where asked.
#pragma once
#include <string>

namespace slm {

// Writes text to the debugger output (standard error here).
void DebugOutput(const std::u16string& text);
void DebugOutput(const std::string& utf8);
// "$" + thread id in upper-case hexadecimal (4 digits below 10000 hex, else 8) + " " + text.
void DebugTrace(const std::u16string& text);
void DebugTrace(const std::string& utf8);
// The prefix DebugTrace puts before the text of a thread.
std::string DebugTracePrefix(uint32_t threadId);

}  // namespace slm
