// Short spellings for the texts tests write: UTF-8 literals as wide strings and byte strings, and
// back, and the bytes of a string.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/text/kvByteString.h"
#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

inline std::u16string W(const std::string& utf8) { return UTF8ToWide(utf8); }
inline std::string U8(const std::u16string& wide) { return WideToUTF8(wide); }
inline TByteString B(const std::string& s) { return BufferToByteString(s.data(), 0, static_cast<int32_t>(s.size())); }
inline std::string S(const TByteString& b) { return b.ToStdString(); }
inline std::vector<uint8_t> BytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace slm::test
