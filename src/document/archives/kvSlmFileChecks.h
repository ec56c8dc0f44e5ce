// Checks around saving, backing up and publishing: no two files of a project may share a file name
// (backups and some published forms keep files by name only), making a file writable before it is
// overwritten, and the names under which the editor stores its lower-panel mode.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace slm {

class TObject;

// True when the path begins with "%styles%" or "%effects%", ignoring case.
bool IsPathMacroName(const std::u16string& path);

// Shows the information box over the form services (filled by the editor at start-up; without it no
// box is shown).
using TFileCheckMessageHook =
    std::function<void(TObject* formServices, const std::u16string& text, const std::u16string& caption,
                       const std::u16string& button)>;
void SetFileCheckMessageHook(TFileCheckMessageHook hook);

// True, after telling the user which two paths collide (the later one first), when two files share a
// key: the whole path for macro paths, else the file name, lower-cased. False when all are distinct.
bool CheckDuplicateFileNames(TObject* formServices, const std::vector<std::u16string>& paths);

// Makes an existing file writable by its owner; other permission bits stay. Nothing for a missing
// file.
void ClearFileProtection(const std::u16string& fileName);

// "timeline" for mode 1, "slides" for any other.
std::u16string EditorModeName(int mode);
bool IsTimelineMode(const std::u16string& text);

}  // namespace slm
