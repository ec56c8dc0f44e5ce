// Helpers of the text-encoding tests: hexadecimal byte tables, samples made by Python's codecs,
// code-page settings that are put back, and decoding a whole input through a converter.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/text/kvTextConverter.h"
#include "foundation/text/kxAnsiConverter.h"
#include "foundation/text/kxStringUtils.h"
#include "support/TextTestSupport.h"

namespace slm::test {

inline std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// UTF-16LE bytes in hexadecimal as units.
inline std::u16string HexUTF16LE(const std::string& hex) {
  std::vector<uint8_t> b = HexBytes(hex);
  std::u16string out;
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  return out;
}


// Runs a Python program and returns what it prints; false when Python cannot run.
inline bool RunPython(const std::string& program, std::string& output) {
  std::string path = ::testing::TempDir() + "slm_encoding_" + std::to_string(getpid()) + ".py";
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fputs(program.c_str(), f);
  std::fclose(f);
  FILE* p = popen(("python3 " + path + " 2>/dev/null").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  int status = pclose(p);
  std::remove(path.c_str());
  return status == 0 && !output.empty();
}

// Sets the ANSI and OEM code pages and builds the converter tables for them; the previous
// settings and tables come back at the end of the scope.
class CodePageScope {
 public:
  CodePageScope(int ansi, int oem) {
    SetAnsiCodePage(ansi);
    SetOemCodePage(oem);
    RebuildAnsiTables();
  }
  ~CodePageScope() {
    SetAnsiCodePage(mAnsi);
    SetOemCodePage(mOem);
    RebuildAnsiTables();
  }
  CodePageScope(const CodePageScope&) = delete;
  CodePageScope& operator=(const CodePageScope&) = delete;

 private:
  int mAnsi = AnsiCodePage();
  int mOem = OemCodePage();
};

// Feeds bytes to a converter in pieces of at most chunk bytes and reads units in pieces of at most
// units; ok is false when a Read failed (the text is what came before).
inline std::u16string DecodeAll(TCommonConverter* converter, const std::vector<uint8_t>& bytes, bool& ok,
                                int32_t chunk = 1 << 20, int32_t units = 4096) {
  size_t pos = 0;
  converter->SetReader([&bytes, &pos, chunk](uint8_t* buffer, int32_t capacity, int32_t offset) {
    int32_t n = std::min<int32_t>({capacity - offset, chunk, static_cast<int32_t>(bytes.size() - pos)});
    if (n <= 0) return 0;
    std::memcpy(buffer + offset, bytes.data() + pos, static_cast<size_t>(n));
    pos += static_cast<size_t>(n);
    return n;
  });
  std::u16string text;
  std::vector<char16_t> piece(static_cast<size_t>(units));
  ok = true;
  for (;;) {
    int32_t done = 0;
    bool r = converter->Read(piece.data(), units, done);
    text.append(piece.data(), static_cast<size_t>(done));
    if (!r) {
      ok = false;
      break;
    }
    if (done == 0) break;
  }
  converter->SetReader(nullptr);
  return text;
}

}  // namespace slm::test
