/*
 * Works out the home, settings, data, media and temporary folders from environment variables, the
 * password database and user-dirs.dirs, and expands %NAME% macros in paths with them. The lookups
 * mostly build 8-bit paths in the system's bytes; the public functions widen them, and Finish sets
 * the trailing slash as asked. An empty string means "not known", and the fallback chains rest on
 * that. No result is kept here between calls, so a changed variable counts from the next one.
 */
#include "foundation/desktop/kxSystemFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/base/PlatformSystem.h"
#include "foundation/streams/kvFileUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {

// A variable of the XDG rules: set, not empty and absolute; else nothing.
bool XdgValue(const char* name, std::string& value) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return false;
  value = v;
  return true;
}

// The names of the system the suite comes from ignore case.
bool WindowsValue(const char* name, std::string& value) {
  return platform::GetEnvironmentValue(name, value) && !value.empty();
}

// The size test keeps the root: "/data//" becomes "/data", but "/" stays "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder8() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return StripTrailingSlashes(home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, so found must be tested too. pw_dir
  // points into buffer and is copied into the result before buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return StripTrailingSlashes(found->pw_dir);
  return {};
}

std::string InHome(const std::string& name) {
  std::string home = HomeFolder8();
  if (home.empty()) return {};
  // A root home already ends in its slash: "/" gives "/.config", not "//.config".
  return home == "/" ? "/" + name : home + "/" + name;
}

std::string BaseFolder8(TXdgBaseDir dir) {
  std::string value;
  switch (dir) {
    case TXdgBaseDir::ConfigHome:
      return XdgValue("XDG_CONFIG_HOME", value) ? StripTrailingSlashes(value) : InHome(".config");
    case TXdgBaseDir::DataHome:
      return XdgValue("XDG_DATA_HOME", value) ? StripTrailingSlashes(value) : InHome(".local/share");
    case TXdgBaseDir::DataDirs: {
      const char* v = std::getenv("XDG_DATA_DIRS");
      std::stringstream entries(v != nullptr ? v : "");
      std::string entry;
      // The first absolute entry wins and the rest are skipped over:
      // "share::/opt/share/:/usr/share" gives "/opt/share".
      while (std::getline(entries, entry, ':'))
        if (!entry.empty() && entry[0] == '/') return StripTrailingSlashes(entry);
      return "/usr/local/share";
    }
  }
  return {};
}

struct TUserDirInfo {
  const char* Key;
  const char* Default;
};

// Indexed by the value of TXdgUserDir, so the rows must stay in the order of that enumeration.
constexpr TUserDirInfo kUserDirs[] = {
    {"DESKTOP", "Desktop"}, {"DOWNLOAD", "Downloads"}, {"TEMPLATES", "Templates"}, {"PUBLICSHARE", "Public"},
    {"DOCUMENTS", "Documents"}, {"MUSIC", "Music"}, {"PICTURES", "Pictures"}, {"VIDEOS", "Videos"},
};

const TUserDirInfo& UserDirInfo(TXdgUserDir dir) { return kUserDirs[static_cast<int>(dir)]; }

// One line of user-dirs.dirs: XDG_<KEY>_DIR="$HOME/name" or XDG_<KEY>_DIR="/absolute", with "\"
// escaping the next character. False for a line of another key or another form.
bool ParseUserDirLine(const std::string& line, const std::string& variable, const std::string& home,
                      std::string& path) {
  size_t p = line.find_first_not_of(" \t");
  // Only the start is compared here; the "=" demanded next, after optional blanks, is what rules
  // out a longer variable name.
  if (p == std::string::npos || line.compare(p, variable.size(), variable) != 0) return false;
  p = line.find_first_not_of(" \t", p + variable.size());
  if (p == std::string::npos || line[p] != '=') return false;
  p = line.find_first_not_of(" \t", p + 1);
  if (p == std::string::npos || line[p] != '"') return false;
  ++p;
  std::string out;
  // The character after $HOME must be "/" or the closing quote, so that "$HOMEWORK/x" is not read
  // as the home folder followed by "WORK/x".
  if (line.compare(p, 5, "$HOME") == 0 && p + 5 < line.size() && (line[p + 5] == '/' || line[p + 5] == '"')) {
    if (home.empty()) return false;
    // A root home adds nothing, because the rest of the value brings its own slash: "$HOME/Music"
    // becomes "/Music".
    out = home == "/" ? std::string() : home;
    p += 5;
  } else if (p >= line.size() || line[p] != '/') {
    return false;
  }
  bool closed = false;
  for (; p < line.size(); ++p) {
    char c = line[p];
    if (c == '"') {
      closed = true;
      break;
    }
    // The escaped character is taken without the quote test above, so \" puts a quote into the
    // name instead of ending it.
    if (c == '\\' && p + 1 < line.size()) c = line[++p];
    out += c;
  }
  // path is written only after the closing quote was seen; a line cut short leaves it as it was.
  if (!closed) return false;
  path = StripTrailingSlashes(out);
  return true;
}

std::u16string Finish(const std::string& path8, bool withBackslash) {
  std::u16string path = platform::SystemTextToWide(path8);
  SetTrailingBackslash(path, withBackslash);
  return path;
}

std::u16string Finish(std::u16string path, bool withBackslash) {
  SetTrailingBackslash(path, withBackslash);
  return path;
}

// Kind 0 is the shared data folder, 1 the user's data and 2 the user's settings. Any other kind
// goes straight to APPDATA, which also serves 1 and 2 when no home is known; kind 0 always has a
// folder of its own.
std::string AppData8(int kind) {
  std::string folder;
  if (kind >= 0 && kind <= 2) {
    static constexpr TXdgBaseDir kDirs[] = {TXdgBaseDir::DataDirs, TXdgBaseDir::DataHome, TXdgBaseDir::ConfigHome};
    folder = BaseFolder8(kDirs[kind]);
  }
  if (folder.empty()) WindowsValue("APPDATA", folder);
  return folder;
}

bool IsFolder(const std::u16string& path) { return !path.empty() && DirectoryExistsW(path); }

// The token as the macro table sees it: ASCII letters upper-cased, every other character above
// ASCII a "?".
std::string MacroKey(const std::u16string& token) {
  std::string key;
  for (char16_t c : token) {
    if (c >= u'a' && c <= u'z') key += static_cast<char>(c - u'a' + 'A');
    else if (c < 128) key += static_cast<char>(c);
    else key += '?';
  }
  return key;
}

// The length of the longest name, %LOCALAPPDATA% with both percent signs; a longer macro needs a
// larger value here.
constexpr size_t kMaxMacroLength = 14;

// The folder of a macro token with its "/", empty for a token that is none or a folder not known.
std::u16string MacroFolder(const std::u16string& token) {
  if (token.size() > kMaxMacroLength) return {};
  std::string key = MacroKey(token);
  if (key == "%APPDATA%") return GetAppDataFolder(2, true);
  if (key == "%LOCALAPPDATA%") return GetAppDataFolder(1, true);
  if (key == "%PROGRAMDATA%") return GetAppDataFolder(0, true);
  if (key == "%SYSTEMROOT%") return GetWindowsFolder(true);
  if (key == "%TEMP%") return GetTempFolder(true);
  return {};
}

// Replaces the token ending before end (0-based, exclusive) by its folder; the position after the
// folder, or npos when the token is no macro.
size_t ReplaceMacro(std::u16string& path, size_t start, size_t end) {
  std::u16string folder = MacroFolder(path.substr(start, end - start));
  if (folder.empty()) return std::u16string::npos;
  // The folder brings its own "/", so one that follows the token is replaced with it: with /tmp as
  // the folder, "%TEMP%/x" becomes "/tmp/x", not "/tmp//x".
  if (end < path.size() && path[end] == u'/') ++end;
  path.replace(start, end - start, folder);
  return start + folder.size();
}

}  // namespace

std::u16string GetHomeFolder() { return platform::SystemTextToWide(HomeFolder8()); }

std::u16string GetXdgBaseFolder(TXdgBaseDir dir) { return platform::SystemTextToWide(BaseFolder8(dir)); }

const char* XdgUserDirKey(TXdgUserDir dir) { return UserDirInfo(dir).Key; }

std::u16string GetXdgUserFolder(TXdgUserDir dir) {
  const TUserDirInfo& info = UserDirInfo(dir);
  std::string home = HomeFolder8();
  // The default name comes first and a line of the file replaces it. Without a home only an
  // absolute entry can give a folder.
  std::string path = home.empty() ? std::string() : InHome(info.Default);
  std::string config = BaseFolder8(TXdgBaseDir::ConfigHome);
  if (!config.empty()) {
    std::ifstream in(config + "/user-dirs.dirs");
    std::string variable = std::string("XDG_") + info.Key + "_DIR";
    std::string line, found;
    // The last entry of a key wins.
    while (std::getline(in, line))
      if (ParseUserDirLine(line, variable, home, found)) path = found;
  }
  // An entry that names the home folder itself means that the user has no such folder, so callers
  // get an empty path and not the whole home.
  if (!home.empty() && path == home) return {};
  return platform::SystemTextToWide(path);
}

std::u16string GetWindowsFolder(bool withBackslash) {
  std::string folder;
  if (!WindowsValue("SYSTEMROOT", folder)) folder = "/usr";
  return Finish(folder, withBackslash);
}

std::u16string GetMediaFolder(int kind, bool withBackslash) {
  std::u16string folder;
  if (kind == 1) folder = GetXdgUserFolder(TXdgUserDir::Pictures);
  else if (kind == 2) folder = GetXdgUserFolder(TXdgUserDir::Music);
  else if (kind == 3) folder = GetXdgUserFolder(TXdgUserDir::Videos);
  // A kind other than 1 to 3 leaves folder empty and so starts with Documents. Each step is taken
  // only when the folder before it does not exist; the last one, the user's data folder, is
  // returned without a test.
  if (!IsFolder(folder)) folder = GetXdgUserFolder(TXdgUserDir::Documents);
  if (!IsFolder(folder)) folder = GetAppDataFolder(1, false);
  return Finish(folder, withBackslash);
}

std::u16string GetAppDataFolder(int kind, bool withBackslash) { return Finish(AppData8(kind), withBackslash); }

std::u16string GetDocumentsFolder(bool allUsers, bool withBackslash) {
  return Finish(GetXdgUserFolder(allUsers ? TXdgUserDir::PublicShare : TXdgUserDir::Documents), withBackslash);
}

std::u16string GetTempFolder(bool withBackslash) {
  std::string value;
  // A relative value would name another folder with every change of the current directory.
  auto usable = [](const std::string& v) { return !v.empty() && v[0] == '/'; };
  // TMPDIR is asked first and by its exact name; TMP and TEMP follow, in that order, through the
  // lookup that ignores case. A value that is relative or names no existing folder is passed over.
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && usable(tmpdir) && IsFolder(platform::SystemTextToWide(tmpdir)))
    return Finish(StripTrailingSlashes(tmpdir), withBackslash);
  for (const char* name : {"TMP", "TEMP"})
    if (WindowsValue(name, value) && usable(value) && IsFolder(platform::SystemTextToWide(value)))
      return Finish(StripTrailingSlashes(value), withBackslash);
  if (IsFolder(u"/tmp")) return Finish(std::u16string(u"/tmp"), withBackslash);
  const std::u16string& program = ProgramFolder();
  std::u16string inProgram = JoinPathW(program, u"TEMP");
  // The last resort creates TEMP in the program folder; if that fails, the program folder itself
  // is the answer.
  if (!program.empty() && ForceDirectoriesW(inProgram)) return Finish(inProgram, withBackslash);
  return Finish(program, withBackslash);
}

bool ExpandPathMacros(std::u16string& path, bool onlyAtStart) {
  if (onlyAtStart) {
    if (path.empty() || path[0] != u'%') return false;
    int32_t position = 1;
    std::u16string token;
    if (!NextPercentToken(path, position, token, false)) return false;
    // position is 1-based and stands just after the token, so position - 1 is its exclusive
    // 0-based end: after "%TEMP%" it is 7 and the end is 6.
    return ReplaceMacro(path, 0, static_cast<size_t>(position - 1)) != std::u16string::npos;
  }
  bool replaced = false;
  int32_t position = 1;
  std::u16string token;
  while (NextPercentToken(path, position, token, false)) {
    size_t end = static_cast<size_t>(position - 1);
    // An unknown token stays in the text and position stays behind it, so the search goes on from
    // there.
    size_t next = ReplaceMacro(path, end - token.size(), end);
    if (next != std::u16string::npos) {
      replaced = true;
      // Goes on after the inserted folder, so percent signs inside it are not expanded again. With
      // /tmp as the folder, "a%TEMP%/b" becomes "a/tmp/b", next is 6 and position 7, the "b".
      position = static_cast<int32_t>(next) + 1;
    }
  }
  return replaced;
}

}  // namespace slm
