// The system's well-known folders, the folder macros of stored paths, and the XDG base and user
// directories they come from.
//
// The suite's folders map onto the XDG directories of the user:
//
// | the suite asks for                     | here                                                   |
// |----------------------------------------|--------------------------------------------------------|
// | Windows folder ("%SYSTEMROOT%")        | $SYSTEMROOT, else "/usr" (programs, libraries, fonts)  |
// | all-users application data (kind 0,    | the first absolute entry of $XDG_DATA_DIRS, else       |
// |   "%PROGRAMDATA%")                     |   "/usr/local/share"                                   |
// | local application data (kind 1,        | $XDG_DATA_HOME, else ~/.local/share                    |
// |   "%LOCALAPPDATA%")                    |                                                        |
// | roaming application data (kind 2,      | $XDG_CONFIG_HOME, else ~/.config                       |
// |   "%APPDATA%")                         |                                                        |
// | My Documents                           | XDG_DOCUMENTS_DIR, else ~/Documents                    |
// | all-users documents                    | XDG_PUBLICSHARE_DIR, else ~/Public                     |
// | My Pictures, My Music, My Videos       | XDG_PICTURES_DIR, XDG_MUSIC_DIR, XDG_VIDEOS_DIR, else  |
// |                                        |   ~/Pictures, ~/Music, ~/Videos                        |
// | desktop                                | XDG_DESKTOP_DIR, else ~/Desktop                        |
// | temporary folder ("%TEMP%")            | $TMPDIR, $TMP, $TEMP (the first existing folder), else |
// |                                        |   /tmp                                                 |
//
// The user directories (XDG_..._DIR) are read from $XDG_CONFIG_HOME/user-dirs.dirs, the file that
// xdg-user-dirs writes. An entry set to the home folder itself switches that folder off. An
// environment value that is not an absolute path is ignored, as the XDG rules say. "~" is $HOME,
// else the home folder of the user's account entry. The application-data folders fall back to
// $APPDATA only when there is no home folder at all; "WINDIR" has no role here (/tmp stands for
// its "TEMP" folder). Nothing is cached: every call reads the environment and the file anew.
//
// Paths use "/"; every function that takes withBackslash ends its answer in "/" exactly when it is
// set (an empty answer stays empty).
#pragma once
#include <string>

namespace slm {

// --- XDG base and user directories ----------------------------------------------------------------

// The user's home folder without a trailing "/"; empty when neither $HOME nor the account names one.
std::u16string GetHomeFolder();

enum class TXdgBaseDir {
  ConfigHome,  // $XDG_CONFIG_HOME, else ~/.config
  DataHome,    // $XDG_DATA_HOME, else ~/.local/share
  DataDirs,    // the first absolute entry of $XDG_DATA_DIRS, else /usr/local/share
};
// The folder without a trailing "/" (whether it exists or not); empty when it lies in the home
// folder and there is none.
std::u16string GetXdgBaseFolder(TXdgBaseDir dir);

enum class TXdgUserDir { Desktop, Download, Templates, PublicShare, Documents, Music, Pictures, Videos };
// The name of the entry in user-dirs.dirs: "DESKTOP", "DOWNLOAD", ... (as in XDG_DESKTOP_DIR).
const char* XdgUserDirKey(TXdgUserDir dir);
// The folder the user-dirs file names, else the default in the home folder ("Desktop", "Downloads",
// "Templates", "Public", "Documents", "Music", "Pictures", "Videos"), without a trailing "/" and
// whether it exists or not. Empty when the entry is switched off or there is no home folder.
std::u16string GetXdgUserFolder(TXdgUserDir dir);

// --- the suite's system folders ----------------------------------------------------------------

std::u16string GetWindowsFolder(bool withBackslash);
// kind 1 pictures, 2 music, 3 videos, any other the documents. The first of these that exists: the
// folder of the kind, the documents folder, the local application-data folder (that one also when
// it does not exist).
std::u16string GetMediaFolder(int kind, bool withBackslash);
// kind 0 all users, 1 local, 2 roaming (see the table); another kind, or no home folder: $APPDATA,
// else empty.
std::u16string GetAppDataFolder(int kind, bool withBackslash);
// The user's documents folder, or the all-users one; whether it exists or not.
std::u16string GetDocumentsFolder(bool allUsers, bool withBackslash);
// The first existing folder of $TMPDIR, $TMP, $TEMP and /tmp; else the folder "TEMP" in the
// program folder, created when missing; else the program folder.
std::u16string GetTempFolder(bool withBackslash);

// Replaces the folder macros "%APPDATA%", "%LOCALAPPDATA%", "%PROGRAMDATA%", "%SYSTEMROOT%" and
// "%TEMP%" (ASCII case ignored; a token of more than 14 characters with its "%" signs is none) by
// their folders with one "/" after them, swallowing a "/" that follows the macro. With onlyAtStart
// only a token at the very start is looked at. A macro whose folder is unknown stays as written.
// True when something was replaced.
bool ExpandPathMacros(std::u16string& path, bool onlyAtStart);

}  // namespace slm
