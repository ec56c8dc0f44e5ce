/*
 * Checks the folder lookups and the expansion of path macros by setting the environment variables
 * they read and comparing the UTF-8 form of the results. Each test creates a FolderEnv before its
 * first lookup, and those that need real folders add a TempDir. Within a test the steps build on
 * one another: a variable, folder or file set early still counts in later expectations, so lines
 * cannot be moved freely. One test compares the reading of user-dirs.dirs with the answers of the
 * xdg-user-dir tool, which runs as a child process and so sees the same variables.
 */
#include "foundation/desktop/kxSystemFolders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "support/FileTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winFileAPI.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::TempDir;
using test::WriteBytes;

using test::EnvGuard;

// The variables the folder functions read, unset for one test and put back afterwards.
class FolderEnv : public EnvGuard {
 public:
  // A variable the lookups read has to be named here, or a value from the developer's session
  // would change the results: a real TMPDIR, for one, would break the expected default "/tmp".
  // Both spellings of TMP and TEMP are listed because the lookup ignores case.
  FolderEnv()
      : EnvGuard{"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "APPDATA", "SYSTEMROOT", "TMPDIR",
                 "TMP", "TEMP", "tmp", "temp"} {}
};

using test::U8;

// Asks the account database by user id, so the answer does not depend on $HOME; an account without
// an entry gives an empty text.
std::string AccountHome() {
  struct passwd* pw = ::getpwuid(::getuid());
  return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

TEST(kxSystemFolders, BaseFoldersFollowTheXdgRules) {
  FolderEnv env;
  env.Set("HOME", "/h/user/");
  EXPECT_EQ(U8(GetHomeFolder()), "/h/user");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::ConfigHome)), "/h/user/.config");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::DataHome)), "/h/user/.local/share");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::DataDirs)), "/usr/local/share");

  env.Set("XDG_CONFIG_HOME", "/c/conf/");
  env.Set("XDG_DATA_HOME", "relative/data");  // not absolute: ignored
  // The list is tried from the left: "rel/share" is not absolute, the next entry is empty, so
  // "/opt/share/" is the first that counts and loses its last slash. "/usr/share" is not reached.
  env.Set("XDG_DATA_DIRS", "rel/share::/opt/share/:/usr/share");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::ConfigHome)), "/c/conf");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::DataHome)), "/h/user/.local/share");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::DataDirs)), "/opt/share");

  // Without a usable $HOME the account's home folder counts.
  env.Set("HOME", "not/absolute");
  EXPECT_EQ(U8(GetHomeFolder()), AccountHome());
  env.Unset("HOME");
  EXPECT_EQ(U8(GetHomeFolder()), AccountHome());
  // The root is the one folder whose slash must stay. Joining a name to it must not double the
  // slash either, hence "/.local/share" below.
  env.Set("HOME", "/");
  EXPECT_EQ(U8(GetHomeFolder()), "/");
  EXPECT_EQ(U8(GetXdgBaseFolder(TXdgBaseDir::DataHome)), "/.local/share");
}

TEST(kxSystemFolders, AppDataAndWindowsFolders) {
  FolderEnv env;
  env.Set("HOME", "/h/u");
  env.Set("XDG_DATA_DIRS", "/srv/share");
  // The number picks the folder: 0 is the shared data folder, 1 the user's local data, 2 the
  // configuration. The flag asks for a slash at the end.
  EXPECT_EQ(U8(GetAppDataFolder(0, false)), "/srv/share");
  EXPECT_EQ(U8(GetAppDataFolder(1, true)), "/h/u/.local/share/");
  EXPECT_EQ(U8(GetAppDataFolder(2, false)), "/h/u/.config");
  EXPECT_EQ(U8(GetAppDataFolder(7, false)), "");
  // APPDATA is only the fallback for a number that names no folder, such as 7 or -1. Its own last
  // slash is dropped first, so the flag alone decides how the result ends.
  env.Set("APPDATA", "/from/env/");
  EXPECT_EQ(U8(GetAppDataFolder(7, false)), "/from/env");
  EXPECT_EQ(U8(GetAppDataFolder(-1, true)), "/from/env/");
  EXPECT_EQ(U8(GetAppDataFolder(2, false)), "/h/u/.config");  // the home folder comes first

  EXPECT_EQ(U8(GetWindowsFolder(false)), "/usr");
  EXPECT_EQ(U8(GetWindowsFolder(true)), "/usr/");
  env.Set("SYSTEMROOT", "/opt/sys");
  EXPECT_EQ(U8(GetWindowsFolder(true)), "/opt/sys/");
}

TEST(kxSystemFolders, UserDirsFileIsRead) {
  FolderEnv env;
  TempDir home;
  env.Set("HOME", home.Path());
  env.Set("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "conf").c_str(), 0700);

  // Without the file every folder is its default in the home folder.
  const std::pair<TXdgUserDir, const char*> defaults[] = {
      {TXdgUserDir::Desktop, "Desktop"},     {TXdgUserDir::Download, "Downloads"},
      {TXdgUserDir::Templates, "Templates"}, {TXdgUserDir::PublicShare, "Public"},
      {TXdgUserDir::Documents, "Documents"}, {TXdgUserDir::Music, "Music"},
      {TXdgUserDir::Pictures, "Pictures"},   {TXdgUserDir::Videos, "Videos"},
  };
  // None of these folders exists in the new home, so the lookup must give the default path without
  // asking whether the folder is there.
  for (const auto& [dir, name] : defaults) EXPECT_EQ(U8(GetXdgUserFolder(dir)), home / name) << name;

  WriteBytes(home / "conf/user-dirs.dirs",
             "# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\\\ \\$x\"\n"
             "  XDG_MUSIC_DIR = \"/srv/music/\"\n"
             "XDG_PICTURES_DIR=\"$HOME/\"\n"
             "XDG_VIDEOS_DIR=\"$HOME/Old\"\n"
             "XDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
             "XDG_TEMPLATES_DIR=relative/path\n"
             "XDG_PUBLICSHARE_DIR=\"~/Public\"\n"
             "XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n"
             "XDG_DESKTOP_DIRX=\"$HOME/wrong\"\n");
  // The key must match up to its end: if XDG_DESKTOP_DIRX at the end of the file counted as the
  // desktop key, "wrong" would win as the later entry.
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Desktop)), home / "Schreibtisch");
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Documents)), home / "My \"Docs\" \\ $x");
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Music)), "/srv/music");
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Pictures)), "");  // set to the home folder: off
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Videos)), home / "Filme");  // the last entry wins
  // Lines of another form leave the default.
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Templates)), home / "Templates");
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::PublicShare)), home / "Public");
  EXPECT_EQ(U8(GetXdgUserFolder(TXdgUserDir::Download)), home / "Downloads");
  EXPECT_STREQ(XdgUserDirKey(TXdgUserDir::PublicShare), "PUBLICSHARE");

  // The first flag chooses the public folder in place of the user's documents, the second adds the
  // last slash.
  EXPECT_EQ(U8(GetDocumentsFolder(false, true)), home / "My \"Docs\" \\ $x/");
  EXPECT_EQ(U8(GetDocumentsFolder(true, false)), home / "Public");
}

// Reads the value that xdg-user-dir, the tool of xdg-user-dirs, gives for a key.
std::string ToolAnswer(const std::string& key) {
  // The child inherits this process's environment, so the HOME and XDG_CONFIG_HOME a test has set
  // lead the tool to the test's own file.
  std::string command = "xdg-user-dir " + key + " 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return "";
  char buffer[4096];
  std::string out;
  while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
  ::pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(kxSystemFolders, UserDirsAgreeWithTheXdgTool) {
  SLM_REQUIRE(::access("/usr/bin/xdg-user-dir", X_OK) == 0, "xdg-user-dirs is not installed");
  FolderEnv env;
  TempDir home;
  env.Set("HOME", home.Path());
  env.Set("XDG_CONFIG_HOME", home / "conf");
  ::mkdir((home / "conf").c_str(), 0700);
  // "\xc3\x9c" is the UTF-8 form of a capital U with two dots. The "b" and "e" after it are
  // written as \x62 and \x65 because a hex escape goes on over following hex digits and would
  // swallow them as plain letters.
  WriteBytes(home / "conf/user-dirs.dirs",
             "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/A \\\"quoted\\\" \\\\ name\"\n"
             "XDG_MUSIC_DIR=\"/srv/music\"\n"
             "XDG_VIDEOS_DIR=\"$HOME/first\"\n"
             "XDG_VIDEOS_DIR=\"$HOME/second\"\n"
             "XDG_PICTURES_DIR=\"$HOME/Bilder/\"\n"
             "XDG_TEMPLATES_DIR=\"$HOME/\xc3\x9c\x62\x65r\"\n");
  // Only keys the file sets are compared; the defaults for missing entries are checked in the test
  // before.
  for (TXdgUserDir dir : {TXdgUserDir::Desktop, TXdgUserDir::Documents, TXdgUserDir::Music, TXdgUserDir::Videos,
                          TXdgUserDir::Pictures, TXdgUserDir::Templates}) {
    // The functions drop a last slash, so the tool's answer is trimmed the same way before the
    // comparison; a lone "/" would be kept.
    std::string tool = ToolAnswer(XdgUserDirKey(dir));
    while (tool.size() > 1 && tool.back() == '/') tool.pop_back();
    EXPECT_EQ(U8(GetXdgUserFolder(dir)), tool) << XdgUserDirKey(dir);
  }
}

TEST(kxSystemFolders, MediaFoldersFallBackToDocumentsThenLocalData) {
  FolderEnv env;
  TempDir home;
  env.Set("HOME", home.Path());
  ::mkdir((home / "Videos").c_str(), 0700);
  ::mkdir((home / "Documents").c_str(), 0700);
  // Number 3 is the videos folder, which exists and is taken directly. Numbers 1 and 0 have no
  // folder of their own on disk here and 99 names none, so they end at Documents.
  EXPECT_EQ(U8(GetMediaFolder(3, true)), home / "Videos/");
  EXPECT_EQ(U8(GetMediaFolder(1, false)), home / "Documents");  // no Pictures folder
  EXPECT_EQ(U8(GetMediaFolder(0, false)), home / "Documents");
  EXPECT_EQ(U8(GetMediaFolder(99, false)), home / "Documents");
  ::rmdir((home / "Documents").c_str());
  // The local data folder is the last resort and is returned although it was never created.
  EXPECT_EQ(U8(GetMediaFolder(2, false)), home / ".local/share");
  // A media folder switched off in user-dirs.dirs is no folder either.
  ::mkdir((home / ".config").c_str(), 0700);
  // The Videos folder still exists on disk, so only this entry can keep it from being chosen.
  // Documents is gone by now, which leaves the local data folder.
  WriteBytes(home / ".config/user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME\"\n");
  EXPECT_EQ(U8(GetMediaFolder(3, false)), home / ".local/share");
}

TEST(kxSystemFolders, TempFolderIsTheFirstExistingCandidate) {
  FolderEnv env;
  TempDir a, b;
  EXPECT_EQ(U8(GetTempFolder(false)), "/tmp");
  EXPECT_EQ(U8(GetTempFolder(true)), "/tmp/");
  // The variables are set from the weakest to the strongest, so each new one has to displace the
  // one before: TEMP, then TMP, then TMPDIR, with "/tmp" when none is usable.
  env.Set("TEMP", b.Path());
  EXPECT_EQ(U8(GetTempFolder(false)), b.Path());
  env.Set("TMP", a.Path() + "/");
  // The value already ends in a slash, and asking for one must not give two.
  EXPECT_EQ(U8(GetTempFolder(true)), a.Path() + "/");
  env.Set("TMPDIR", b.Path());
  EXPECT_EQ(U8(GetTempFolder(false)), b.Path());
  // Missing folders and relative values are passed over.
  env.Set("TMPDIR", a / "missing");
  // TMPDIR names a folder that does not exist, so TMP is next. When TMP turns relative, TEMP
  // follows, and once that is unset the lower-case "temp" takes its place.
  EXPECT_EQ(U8(GetTempFolder(false)), a.Path());
  env.Set("TMP", "relative");
  EXPECT_EQ(U8(GetTempFolder(false)), b.Path());
  env.Unset("TEMP");
  env.Set("temp", a.Path());  // the system's names ignore case
  EXPECT_EQ(U8(GetTempFolder(false)), a.Path());
}

TEST(kxSystemFolders, ExpandPathMacros) {
  FolderEnv env;
  TempDir tmp;
  env.Set("HOME", "/h/u");
  env.Set("TMPDIR", tmp.Path());
  env.Set("XDG_DATA_DIRS", "/pd");
  const std::string t = tmp.Path();
  struct Case {
    std::u16string path;
    bool onlyAtStart;
    std::string expected;
    bool replaced;
  };
  // A macro's value ends in a slash and absorbs one that follows it, so "%APPDATA%/Korvell" and
  // "%APPDATA%Korvell" give the same path. A slash before a macro stays, which is why
  // "/b/%APPDATA%" becomes "/b//h/u/.config/". An unknown token is skipped with both its signs: in
  // "%x%TEMP%/y" the scan goes on at "TEMP%/y", where no opening sign is left for TEMP.
  const Case cases[] = {
      {u"%APPDATA%/Korvell/x.ini", false, "/h/u/.config/Korvell/x.ini", true},
      {u"%APPDATA%Korvell", false, "/h/u/.config/Korvell", true},
      {u"%appdata%/k", false, "/h/u/.config/k", true},
      {u"%LocalAppData%/Korvell/Styles", true, "/h/u/.local/share/Korvell/Styles", true},
      {u"%PROGRAMDATA%", false, "/pd/", true},
      {u"%SYSTEMROOT%/fonts", false, "/usr/fonts", true},
      {u"a/%TEMP%/b/%APPDATA%/c", false, "a/" + t + "/b//h/u/.config/c", true},
      {u"a/%TEMP%/b", true, "a/%TEMP%/b", false},
      {u"%TEMP%/x/%TEMP%", true, t + "/x/%TEMP%", true},
      {u"%TEMP%%TEMP%", false, t + "/" + t + "/", true},
      // The scan goes on after a token that is no macro.
      {u"%x%TEMP%/y", false, "%x%TEMP%/y", false},
      {u"%x%/%TEMP%/y", false, "%x%/" + t + "/y", true},
      {u"%NOTAMACROATALL%/%TEMP%", false, "%NOTAMACROATALL%/" + t + "/", true},
      {u"%TEMP", false, "%TEMP", false},
      {u"", true, "", false},
      // U+017F folds to "s" in Unicode, but only ASCII case is ignored here.
      {u"%SY\u017fTEMROOT%", false, "%SY\u017fTEMROOT%", false},
      {u"%WINDIR%/x", false, "%WINDIR%/x", false},
  };
  for (const Case& c : cases) {
    // The expansion changes its argument in place, so it works on a copy and the messages can
    // still show the original.
    std::u16string path = c.path;
    EXPECT_EQ(ExpandPathMacros(path, c.onlyAtStart), c.replaced) << U8(c.path);
    EXPECT_EQ(U8(path), c.expected) << U8(c.path);
  }
  // A macro of more than 14 characters with its signs is never one, whatever its text.
  std::u16string longToken = u"%LOCALAPPDATAX%";
  // %LOCALAPPDATA% has exactly 14 characters with its signs; the added X makes it 15, and the
  // known name inside must not match as a prefix.
  EXPECT_FALSE(ExpandPathMacros(longToken, false));
}

}  // namespace
}  // namespace slm
