// The names a drop from another program carries as a text/uri-list: local file URIs become paths;
// anything that is not plainly a local file (another scheme, another host, a broken escape, a "."
// or ".." part, bytes that are not UTF-8) is left out rather than guessed at.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace slm::platform {

// The local path of one file URI ("file:///p", "file://localhost/p", "file://<host>/p" with the
// given host name, or "file:/p"), percent escapes decoded. False when the URI is anything else.
bool FilePathOfUri(std::string_view uri, std::string_view hostName, std::u16string& path);
// The paths of a text/uri-list in order: lines end at CR LF or a lone LF, "#" lines are comments,
// entries that are not local files are skipped.
std::vector<std::u16string> FilePathsOfUriList(std::string_view list, std::string_view hostName);
// Strict UTF-8 to UTF-16 (no overlong forms, surrogates or NUL); false on any fault.
bool StrictUtf8ToWide(std::string_view text, std::u16string& wide);

}  // namespace slm::platform
