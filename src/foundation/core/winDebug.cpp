/*
 * Passes text to the platform's debug output as UTF-8, converting wide text first and putting a
 * thread prefix before traces.
 */
#include "foundation/core/winDebug.h"

#include "platform/base/PlatformDebug.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

void DebugOutput(const std::u16string& text) { platform::OutputDebugText(WideToUTF8(text)); }
void DebugOutput(const std::string& utf8) { platform::OutputDebugText(utf8); }

std::string DebugTracePrefix(uint32_t threadId) {
  // Id 0x1A2B gives "$1A2B ", while 0x12345 no longer fits four digits and gives "$00012345 ".
  return threadId < 0x10000 ? FormatFmt("$%04X ", threadId) : FormatFmt("$%08X ", threadId);
}

void DebugTrace(const std::u16string& text) { DebugTrace(WideToUTF8(text)); }
void DebugTrace(const std::string& utf8) {
  platform::OutputDebugText(DebugTracePrefix(platform::CurrentThreadId()) + utf8);
}

}  // namespace slm
