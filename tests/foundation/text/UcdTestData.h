// Readers of the Unicode data files in /usr/share/unicode for the text tests (header only).
#pragma once
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace slm::test {

inline const char* UcdDir() { return "/usr/share/unicode"; }

inline std::vector<std::string> SplitFields(const std::string& line, char sep = ';') {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) {
    size_t a = field.find_first_not_of(' ');
    size_t b = field.find_last_not_of(' ');
    out.push_back(a == std::string::npos ? std::string() : field.substr(a, b - a + 1));
  }
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

// Lines of a data file without comments and blank lines; false when the file is missing.
inline bool ReadDataLines(const std::string& name, std::vector<std::string>& lines) {
  std::ifstream in(std::string(UcdDir()) + "/" + name);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    lines.push_back(line);
  }
  return true;
}

// The version that assigned each code point as major * 100 + minor (0: unassigned).
class TAges {
 public:
  bool Load() {
    std::vector<std::string> lines;
    if (!ReadDataLines("DerivedAge.txt", lines)) return false;
    mAge.assign(0x110000, 0);
    for (const std::string& line : lines) {
      auto f = SplitFields(line);
      if (f.size() < 2) continue;
      uint32_t first, last;
      size_t dots = f[0].find("..");
      first = std::stoul(f[0].substr(0, dots), nullptr, 16);
      last = dots == std::string::npos ? first : std::stoul(f[0].substr(dots + 2), nullptr, 16);
      size_t point = f[1].find('.');
      int age = std::stoi(f[1].substr(0, point)) * 100 + std::stoi(f[1].substr(point + 1));
      for (uint32_t c = first; c <= last && c < 0x110000; ++c) mAge[c] = age;
    }
    return true;
  }
  // Assigned in version major.minor or earlier.
  bool AssignedBy(uint32_t c, int major, int minor) const {
    return c < mAge.size() && mAge[c] != 0 && mAge[c] <= major * 100 + minor;
  }

 private:
  std::vector<int> mAge;
};

inline std::u16string ToUTF16(uint32_t c) {
  if (c < 0x10000) return std::u16string(1, static_cast<char16_t>(c));
  c -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

}  // namespace slm::test
