#include "foundation/desktop/winShellOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/desktop/winExec.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/winWndAPI.h"

namespace slm {

namespace {

namespace p = platform;

constexpr UINT WM_NCACTIVATE = 0x0086;
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

const char16_t* const kProhibitedMessage = u"Command line contains prohibited command and will not be performed.";

// The refusal's box is titled by the program, or as the system titles a box given none.
std::u16string ProhibitedCaption() {
  TApplication* app = GetApplication();
  const std::u16string title = app != nullptr ? app->GetTitle() : std::u16string();
  return title.empty() ? u"Error" : title;
}

std::atomic<TControlWindowGetter> gControlWindowGetter{nullptr};
std::atomic<TSysColorGetter> gSysColorGetter{nullptr};

std::u16string Trim(const std::u16string& s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] <= u' ') ++a;
  while (b > a && s[b - 1] <= u' ') --b;
  return s.substr(a, b - a);
}

std::u16string LowerAscii(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return out;
}

// One pair of enclosing double quotes removed.
std::u16string Unquote(const std::u16string& s) {
  if (s.size() >= 2 && s.front() == u'"' && s.back() == u'"') return s.substr(1, s.size() - 2);
  return s;
}

// The commands of a text: split at commas outside double quotes, each trimmed.
std::vector<std::u16string> SplitCommands(const std::u16string& text) {
  std::vector<std::u16string> out;
  if (text.find(u',') == std::u16string::npos) {
    out.push_back(text);
    return out;
  }
  std::u16string piece;
  bool quoted = false;
  for (char16_t c : text) {
    if (c == u'"') quoted = !quoted;
    if (c == u',' && !quoted) {
      out.push_back(Trim(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  out.push_back(Trim(piece));
  return out;
}

struct TCommandParts {
  std::u16string File;
  std::u16string Parameters;
};

// File and parameters of one command: a command that starts with a double quote has its file up
// to the closing quote (and quoted again), any other up to its first blank or quote. Quotes in the
// parameters are dropped, and parameters that held any are quoted as a whole.
TCommandParts SplitCommand(const std::u16string& command) {
  TCommandParts parts;
  const bool quotedStart = !command.empty() && command[0] == u'"';
  size_t i = 0;
  for (; i < command.size(); ++i) {
    char16_t c = command[i];
    if (c == u'"') {
      if (i > 0) {
        ++i;
        break;
      }
      continue;
    }
    if (!quotedStart && c == u' ' && i > 0) break;
    parts.File += c;
  }
  bool hadQuotes = false;
  for (; i < command.size(); ++i) {
    if (command[i] == u'"') {
      hadQuotes = true;
      continue;
    }
    parts.Parameters += command[i];
  }
  parts.File = Trim(parts.File);
  parts.Parameters = Trim(parts.Parameters);
  if (quotedStart) parts.File = u"\"" + parts.File + u"\"";
  if (hadQuotes) parts.Parameters = u"\"" + parts.Parameters + u"\"";
  return parts;
}

// --- the allow-list ---------------------------------------------------------------------------------

enum class TTargetKind { Path, Address, Refused };

// The scheme of "scheme:rest" in lower case; empty when the text has none. One letter before the
// colon is a drive letter, not a scheme.
std::u16string SchemeOf(const std::u16string& text) {
  size_t colon = text.find(u':');
  if (colon == std::u16string::npos || colon < 2) return {};
  std::u16string scheme = LowerAscii(text.substr(0, colon));
  for (size_t i = 0; i < scheme.size(); ++i) {
    char16_t c = scheme[i];
    bool letter = c >= u'a' && c <= u'z';
    bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    if (!letter && !(i > 0 && other)) return {};
  }
  return scheme;
}

// Mail programs attach local files named by an "attach" or "attachment" field of a mail address:
// an address from a document could send any file of the user's away.
bool HasAttachmentField(const std::u16string& address) {
  size_t query = address.find(u'?');
  if (query == std::u16string::npos) return false;
  size_t start = query + 1;
  while (start <= address.size()) {
    size_t end = address.find_first_of(u"&;", start);
    if (end == std::u16string::npos) end = address.size();
    std::u16string field = address.substr(start, end - start);
    std::u16string key;
    for (size_t i = 0; i < field.size() && field[i] != u'='; ++i) {
      char16_t c = field[i];
      if (c == u'%' && i + 2 < field.size() && HexDigitValue(field[i + 1]) >= 0 && HexDigitValue(field[i + 2]) >= 0) {
        c = static_cast<char16_t>(HexDigitValue(field[i + 1]) * 16 + HexDigitValue(field[i + 2]));
        i += 2;
      }
      key += c;
    }
    key = LowerAscii(Trim(key));
    if (key == u"attach" || key == u"attachment") return true;
    start = end + 1;
  }
  return false;
}

TTargetKind TargetKindOf(const std::u16string& target) {
  std::u16string scheme = SchemeOf(target);
  if (scheme.empty()) return TTargetKind::Path;
  for (char16_t c : target)
    if (c <= u' ' || c == 0x7F) return TTargetKind::Refused;
  std::u16string rest = target.substr(scheme.size() + 1);
  if (scheme == u"http" || scheme == u"https")
    return rest.size() > 2 && rest.compare(0, 2, u"//") == 0 && rest[2] != u'/' ? TTargetKind::Address
                                                                                 : TTargetKind::Refused;
  if (scheme == u"mailto")
    return rest.empty() || HasAttachmentField(rest) ? TTargetKind::Refused : TTargetKind::Address;
  return TTargetKind::Refused;
}

// Extensions of programs, scripts, installers, libraries and desktop entries: files of these kinds
// run code when the desktop opens them.
bool HasProgramExtension(const std::u16string& name) {
  static const char* const kExtensions[] = {
      "desktop", "directory", "kdelnk",   "sh",         "bash",        "zsh",    "csh",     "tcsh",   "ksh",
      "fish",    "command",   "py",       "pyc",        "pyo",         "pyw",    "pyz",     "pl",     "pm",
      "rb",      "php",       "lua",      "tcl",        "js",          "mjs",    "cjs",     "jse",    "jar",
      "class",   "exe",       "com",      "bat",        "cmd",         "msi",    "msp",     "scr",    "pif",
      "cpl",     "vbs",       "vbe",      "wsf",        "wsh",         "ps1",    "psm1",    "lnk",    "reg",
      "inf",     "hta",       "run",      "bin",        "appimage",    "deb",    "rpm",     "snap",   "flatpak",
      "flatpakref", "flatpakrepo", "apk", "so",         "ko",          "out",    "app",     "dmg",    "pkg",
      "workflow", "action",   "applescript", "scpt",    "xpi",         "crx",    "elf",     "jnlp"};
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot + 1 >= name.size()) return false;
  std::string ext = WideToUTF8(LowerAscii(name.substr(dot + 1)));
  return std::any_of(std::begin(kExtensions), std::end(kExtensions), [&](const char* e) { return ext == e; });
}

// The first bytes of a script, a program image or a desktop entry (an unreadable file counts:
// it is not opened either).
bool HasProgramContent(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return true;
  char head[64];
  ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return true;
  std::string_view h(head, static_cast<size_t>(n));
  if (h.starts_with("#!") || h.starts_with("\x7f"
                                            "ELF") ||
      h.starts_with("MZ"))
    return true;
  if (h.starts_with("\xef\xbb\xbf")) h.remove_prefix(3);
  while (!h.empty() && (h.front() == ' ' || h.front() == '\t' || h.front() == '\r' || h.front() == '\n'))
    h.remove_prefix(1);
  return h.starts_with("[Desktop Entry]");
}

// An existing folder, or a plain file that is a document by its permissions, name and content.
bool IsOpenablePath(const std::u16string& path) {
  std::string sys = SysPath(path);
  struct stat st {};
  if (::stat(sys.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & 0111) != 0) return false;
  if (HasProgramExtension(ExtractFileNameW(path))) return false;
  // The name a link points to counts as well: the opener may go by it.
  char* real = ::realpath(sys.c_str(), nullptr);
  if (real != nullptr) {
    bool program = HasProgramExtension(ExtractFileNameW(WideFromSys(real)));
    std::free(real);
    if (program) return false;
  }
  return !HasProgramContent(sys);
}

bool IsMissing(int32_t r) { return r == SE_ERR_FNF || r == SE_ERR_PNF; }

// The target a file or address opens: an address as given, a path made absolute (relative to
// directory) and found on disk. 0 when the allow-list takes it, else the SE_ERR code.
int32_t ResolveTarget(const std::u16string& file, const std::u16string& directory, std::u16string& target) {
  target = Trim(Unquote(Trim(file)));
  if (target.empty()) return SE_ERR_FNF;
  if (target.find(u'\0') != std::u16string::npos) return SE_ERR_ACCESSDENIED;
  switch (TargetKindOf(target)) {
    case TTargetKind::Refused: return SE_ERR_ACCESSDENIED;
    case TTargetKind::Address: return 0;
    case TTargetKind::Path: break;
  }
  std::u16string path = DocumentPathW(target);
  if (HasDriveLetterW(path)) return SE_ERR_PNF;
  if (PathRootLength(path) == 0) {
    std::u16string base = DocumentPathW(directory);
    if (PathRootLength(base) == 0) base = JoinPathW(GetCurrentDirW(false), base);
    path = JoinPathW(base, path);
  }
  if (FileAPI->GetAttributes(path) == -1) {
    std::u16string existing;
    if (!FindExistingPathW(path, existing)) return DirectoryExistsW(ExtractFilePathW(path, false)) ? SE_ERR_FNF : SE_ERR_PNF;
    path = existing;
  }
  if (!IsOpenablePath(path)) return SE_ERR_ACCESSDENIED;
  target = path;  // absolute: never read as an option
  return 0;
}

int32_t OpenTarget(const std::u16string& verb, const std::u16string& file, const std::u16string& parameters,
                   const std::u16string& directory) {
  if (!verb.empty() && LowerAscii(verb) != u"open") return SE_ERR_NOASSOC;
  if (!Trim(parameters).empty()) return SE_ERR_ACCESSDENIED;
  std::u16string target;
  if (const int32_t r = ResolveTarget(file, directory, target); r != 0) return r;
  return RunProgramArgs({u"xdg-open", target}, false) ? kShellExecOpened : SE_ERR_NOASSOC;
}

struct TOpenAttempt {
  std::u16string File, Directory;
};

// Where a command's target is looked for, in order: as given, by its name in the folder, by its
// path below the folder.
std::vector<TOpenAttempt> OpenAttempts(const std::u16string& command, const std::u16string& folder) {
  const std::u16string file = SplitCommand(command).File;  // allowed commands carry no parameters
  std::vector<TOpenAttempt> attempts{{file, u""}};
  const std::u16string bare = Trim(Unquote(file));
  if (folder.empty() || TargetKindOf(bare) != TTargetKind::Path) return attempts;
  const std::u16string name = ExtractFileNameW(DocumentPathW(bare));
  if (name.empty()) return attempts;
  attempts.push_back({name, folder});
  std::u16string base = DocumentPathW(folder);
  if (base.size() > 3) base = ExcludeTrailingBackslashW(base);
  attempts.push_back({JoinPathW(base, DocumentPathW(bare)), u""});
  return attempts;
}

// The first attempt whose target exists and is allowed; SE_ERR_ACCESSDENIED as soon as an existing
// one is refused, the missing code when none exists.
int32_t FindOpenAttempt(const std::vector<TOpenAttempt>& attempts, size_t& found) {
  int32_t r = SE_ERR_FNF;
  for (found = 0; found < attempts.size(); ++found) {
    std::u16string target;
    r = ResolveTarget(attempts[found].File, attempts[found].Directory, target);
    if (!IsMissing(r)) return r;
  }
  return r;
}

}  // namespace

// --- opening ------------------------------------------------------------------------------------------

bool IsAllowedCommand(const std::u16string& command) {
  if (command.find(u'>') != std::u16string::npos) return false;
  TCommandParts parts = SplitCommand(Trim(command));
  std::u16string file = Trim(Unquote(parts.File));
  if (!parts.Parameters.empty()) return false;
  if (file.empty()) return true;
  switch (TargetKindOf(file)) {
    case TTargetKind::Address: return true;
    case TTargetKind::Refused: return false;
    case TTargetKind::Path: break;
  }
  return !HasProgramExtension(ExtractFileNameW(DocumentPathW(file)));
}

int32_t ShellExec(HWND owner, const std::u16string& verb, const std::u16string& file,
                  const std::u16string& parameters, const std::u16string& directory, int32_t /*show*/) {
  bool topmost = owner != nullptr && (WndAPI()->GetWindowLong(owner, p::GWL_EXSTYLE) & p::WS_EX_TOPMOST) != 0;
  // Lets what the desktop opens come to the front.
  if (topmost) p::SetWindowPos(owner, HWND_NOTOPMOST, 0, 0, 0, 0, p::SWP_NOACTIVATE | p::SWP_NOMOVE | p::SWP_NOSIZE);
  int32_t r = OpenTarget(verb, file, parameters, directory);
  if (r <= 32 && topmost) p::SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, p::SWP_NOMOVE | p::SWP_NOSIZE);
  return r;
}

void ShellOpenCommands(const std::u16string& commands, const std::u16string& folder, HWND owner,
                       const TShellConfirm& confirm) {
  if (commands.empty()) return;
  std::vector<std::u16string> list = SplitCommands(commands);
  // Everything is checked before anybody is asked: a user never agrees to what is then refused.
  struct TPlanned {
    std::vector<TOpenAttempt> Attempts;
    size_t Found = 0;
    int32_t Result = 0;
  };
  std::vector<TPlanned> plan;
  for (const std::u16string& command : list) {
    TPlanned& item = plan.emplace_back();
    item.Attempts = OpenAttempts(command, folder);
    item.Result = IsAllowedCommand(command) ? FindOpenAttempt(item.Attempts, item.Found) : SE_ERR_ACCESSDENIED;
    if (item.Result == SE_ERR_ACCESSDENIED) {
      WndAPI()->MessageBox(owner, kProhibitedMessage, ProhibitedCaption(), p::MB_OK);
      return;
    }
  }
  for (const TPlanned& item : plan) {
    // A target missing everywhere is skipped silently.
    if (item.Result != 0) continue;
    const TOpenAttempt& attempt = item.Attempts[item.Found];
    if (confirm && !confirm(Trim(Unquote(item.Attempts.front().File)))) continue;
    ShellExec(owner, u"", attempt.File, u"", attempt.Directory, p::SW_SHOW);
  }
}

void ShellOpenCommandsFor(TObject* control, const std::u16string& commands, const std::u16string& folder,
                          const TShellConfirm& confirm) {
  HWND owner = nullptr;
  TControlWindowGetter getter = gControlWindowGetter.load();
  if (control != nullptr && getter != nullptr) owner = getter(control);
  if (owner != nullptr) WndAPI()->SendMessage(owner, WM_NCACTIVATE, 0, 0);
  ShellOpenCommands(commands, folder, owner, confirm);
}

void ShellOpenFile(const std::u16string& folderPart, const std::u16string& name, const std::u16string& retryFolder,
                   const TShellConfirm& confirm) {
  ShellOpenCommands(folderPart + name, retryFolder, nullptr, confirm);
}

// --- small helpers -------------------------------------------------------------------------------------

void CopyFileTo(const std::u16string& source, const std::u16string& target) {
  struct stat st {};
  // Only a plain file: a pipe or a device would block or never end.
  if (source.empty() || ::stat(SysPath(source).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::u16string to = target;
  if (DirectoryExistsW(to)) to = JoinPathW(to, ExtractFileNameW(source));
  std::u16string folder = ExtractFilePathW(to, false);
  if (!folder.empty()) ForceDirectoriesW(folder);
  constexpr uint32_t kFullSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  TRef<TFileStream> in =
      TRef<TFileStream>::Adopt(TFileStream::CreateOpen(source, GENERIC_READ, kFullSharing, OPEN_EXISTING));
  TRef<TSafeFileStream> out = MakeRef<TSafeFileStream>(to, kFullSharing);
  out->CopyFrom(in.Get(), kCopyAll);
  out->Commit();
}

uint32_t BlendColors(uint32_t first, uint32_t second, int32_t weight) {
  auto toRGB = [](uint32_t colour) -> uint32_t {
    if ((colour & 0xFF000000u) != 0xFF000000u) return colour & 0x00FFFFFFu;
    TSysColorGetter getter = gSysColorGetter.load();
    return getter != nullptr ? getter(static_cast<int32_t>(colour & 0xFF)) & 0x00FFFFFFu : 0;
  };
  uint32_t a = toRGB(first), b = toRGB(second);
  int32_t w = std::clamp(weight, 0, 256);
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    int32_t x = static_cast<int32_t>((a >> shift) & 0xFF);
    int32_t y = static_cast<int32_t>((b >> shift) & 0xFF);
    int32_t v = y + ((w * (x - y)) >> 8);
    out |= static_cast<uint32_t>(v & 0xFF) << shift;
  }
  return out;
}

int32_t DibFontHeight(int32_t pointSize) {
  // MulDiv rounds halves away from zero.
  int64_t scaled = static_cast<int64_t>(pointSize) * 96;
  int64_t rounded = scaled >= 0 ? (scaled + 36) / 72 : -((-scaled + 36) / 72);
  return static_cast<int32_t>(std::clamp<int64_t>(-rounded, INT32_MIN, INT32_MAX));
}

TControlWindowGetter SetControlWindowGetter(TControlWindowGetter getter) { return gControlWindowGetter.exchange(getter); }

TSysColorGetter SetSysColorGetter(TSysColorGetter getter) { return gSysColorGetter.exchange(getter); }

}  // namespace slm
