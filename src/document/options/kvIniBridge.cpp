/*
 * Sends small settings either to the call-backs or, for the section "ColorCache", to a colour list
 * in memory. The base class turns integers into decimal text and passes Section along with the
 * key, so Section must be right before each call. The colour class serves its own section from
 * Colors and hands other sections down to the base. To restore a list, write the count before the
 * entries, because an entry beyond the current length is dropped.
 */
#include "document/options/kvIniBridge.h"

#include <algorithm>
#include <charconv>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

TIniBridgeColor* IniBridge = nullptr;

namespace {

// The whole text has to be a number: "12" and "+12" give 12, while "", "12a" and a value beyond 32
// bits fail. The plus sign is stepped over here because std::from_chars does not accept one.
bool ReadDecimal(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  if (*first == '+') ++first;
  auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool SameAscii(const std::string& a, const std::string& b) { return SameTextW(UTF8ToWide(a), UTF8ToWide(b)); }

// The N of "Color" + N (the prefix compared as asked); -1 when the key is no such name.
int32_t ColorIndex(const std::string& key, bool ignoreCase) {
  // Five characters are the bare prefix: "Color7" gives 7, "Color" and "Colorx" give -1.
  if (key.size() <= 5) return -1;
  std::string prefix = key.substr(0, 5);
  if (ignoreCase ? !SameAscii(prefix, "Color") : prefix != "Color") return -1;
  int32_t n = 0;
  return ReadDecimal(key.substr(5), n) && n >= 0 ? n : -1;
}

}  // namespace

void TIniBridge::BeginAccess() {
  if (Begin != nullptr) Begin(BeginData);
}

void TIniBridge::EndAccess() {
  if (End != nullptr) End(EndData);
}

int32_t TIniBridge::ReadInteger(const std::string& key, int32_t def) {
  if (Read == nullptr) return def;
  std::string text;
  Read(ReadData, Section, key, text, std::to_string(def));
  int32_t value = 0;
  return ReadDecimal(text, value) ? value : def;
}

void TIniBridge::WriteInteger(const std::string& key, int32_t value) {
  if (Write != nullptr) Write(WriteData, Section, key, std::to_string(value));
}

void TIniBridge::WriteBool(const std::string& key, bool flag) {
  if (Write != nullptr) Write(WriteData, Section, key, flag ? "1" : "0");
}

void TIniBridge::GetFileName(int32_t kind, std::u16string& fileName) {
  if (FileName != nullptr) FileName(FileNameData, kind, fileName);
}

int32_t TIniBridgeColor::ReadInteger(const std::string& key, int32_t def) {
  if (!SameAscii(Section, "ColorCache")) return TIniBridge::ReadInteger(key, def);
  if (SameAscii(key, "Count")) return static_cast<int32_t>(Colors.size());
  int32_t n = ColorIndex(key, true);
  return n >= 0 && n < static_cast<int32_t>(Colors.size()) ? Colors[static_cast<size_t>(n)] : def;
}

void TIniBridgeColor::WriteInteger(const std::string& key, int32_t value) {
  if (Section != "ColorCache") {
    TIniBridge::WriteInteger(key, value);
    return;
  }
  if (key == "Count") {
    // A count read from a settings file: no more entries than the dialog keeps.
    Colors.resize(static_cast<size_t>(std::clamp(value, 0, 4096)));
    return;
  }
  // After a count of 3, "Color2" is stored and "Color3" is ignored.
  int32_t n = ColorIndex(key, false);
  if (n >= 0 && n < static_cast<int32_t>(Colors.size())) Colors[static_cast<size_t>(n)] = value;
}

}  // namespace slm
