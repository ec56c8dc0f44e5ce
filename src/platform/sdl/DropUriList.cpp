/*
 * Turns the text of a dropped URI list into local file paths, refusing whatever is doubtful. The
 * list is cut into lines, and each line passes through scheme and host checks, percent decoding, a
 * check for dot parts and a strict UTF-8 check before it becomes UTF-16. A failure at any stage
 * drops that entry alone. No state is kept between calls.
 */
#include "platform/sdl/DropUriList.h"

#include <cstdint>

#include "platform/base/PlatformSystem.h"

namespace slm::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// A "." or ".." part would name a file other than the one the source showed.
bool HasDotPart(std::string_view path) {
  size_t start = 0;
  // Reads "/a/.." as the parts "", "a" and "..". A last part without a slash sets start to size +
  // 1, which ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// The output is cleared first and filled only after the whole text has passed, so a failure leaves
// it empty.
bool StrictUtf8ToWide(std::string_view text, std::u16string& wide) {
  wide.clear();
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    uint32_t cp = 0;
    size_t len = 0;
    uint32_t least = 0;
    if (lead < 0x80)
      cp = lead, len = 1;
    else if ((lead & 0xE0) == 0xC0)
      cp = lead & 0x1F, len = 2, least = 0x80;
    else if ((lead & 0xF0) == 0xE0)
      cp = lead & 0x0F, len = 3, least = 0x800;
    else if ((lead & 0xF8) == 0xF0)
      cp = lead & 0x07, len = 4, least = 0x10000;
    else
      return false;
    // A sequence cut off by the end of the text must fail before its missing bytes are read.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // The least value catches overlong forms: C0 AF yields 0x2F, below the 0x80 a two-byte form
    // must reach.
    if (cp == 0 || cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  // Valid throughout: the system's own conversion gives the same characters.
  wide = SystemTextToWide(std::string(text));
  return true;
}

// An early refusal leaves path as it was; a failed UTF-8 check empties it.
bool FilePathOfUri(std::string_view uri, std::string_view hostName, std::u16string& path) {
  if (!StartsWithNoCase(uri, "file:")) return false;
  std::string_view rest = uri.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    const std::string_view host = rest.substr(0, slash);
    // A file of another machine is not one of ours, whatever its path says here.
    if (!host.empty() && !EqualsNoCase(host, "localhost") && (hostName.empty() || !EqualsNoCase(host, hostName)))
      return false;
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return false;
  // A query or fragment has no meaning for a file; a name with these characters comes escaped.
  if (rest.find_first_of("?#") != std::string_view::npos) return false;
  // Collects bytes, not characters: %C3%A9 is two escapes but one character, so conversion waits
  // until the end.
  std::string bytes;
  bytes.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (static_cast<uint8_t>(c) <= 0x20 || c == 0x7F) return false;
    if (c != '%') {
      bytes.push_back(c);
      continue;
    }
    // Both digits must exist: in "/a%4" the escape starts at 2, and 2 + 2 reaches the size 4.
    if (i + 2 >= rest.size()) return false;
    const int high = HexValue(rest[i + 1]), low = HexValue(rest[i + 2]);
    if (high < 0 || low < 0) return false;
    const char decoded = static_cast<char>(high * 16 + low);
    // An escaped "/" would join parts the source kept apart; NUL ends a name early.
    if (decoded == '\0' || decoded == '/') return false;
    bytes.push_back(decoded);
    i += 2;
  }
  // Checked after decoding, so that "%2e%2e" is caught like "..".
  if (HasDotPart(bytes)) return false;
  return StrictUtf8ToWide(bytes, path);
}

std::vector<std::u16string> FilePathsOfUriList(std::string_view list, std::string_view hostName) {
  std::vector<std::u16string> paths;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Moves on before the skip below, or an empty line or comment would repeat forever.
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    std::u16string path;
    if (FilePathOfUri(line, hostName, path)) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace slm::platform
