// The recovery copy: while a project is edited, the editor keeps a copy of the project's document
// in a file of its own in the per-user folder "RecoveredProjects" (a GUID + ".slm"). A normal exit
// deletes it; after a crash it stays, and the next editor finds it and reopens it.
//
// A copy belongs to a running editor exactly while that editor holds the file open: the owner
// holds an exclusive flock on it (a writer sharing only reads), which the system drops when the
// process ends in any way. A copy that can be opened that way is a crash's leftover. Each new copy
// is written beside the old one (its name + ".writing"), held from the start, and then renamed over
// it: a crash leaves the old copy whole; the next start deletes such a file that nobody holds.
//
// A start that reopens a copy first renames it (its name + ".reopened") and marks its own copy
// "Reopened" until the window has settled: when that start dies, neither file is offered again (a
// copy that kills the start would otherwise do so at every start); both stay for the user.
//
// The copy: the document as it stands in memory (temporary keys included), the show password
// only as its salted hash, in UTF-8 with a byte-order mark, followed by the section
// "RecoveryData": IsRecoveredProject=1, OriginalFN (the open project's file), SavedStamp (the
// SHA-256 of that file when the copy was written; empty when there was none), TextSize and
// TextHash (the length and SHA-256 of everything before the section). A copy is offered again only
// when those match (so a copy cut short by a crash is not taken for a whole one), it holds a
// project, and its project file has not been saved since (the file is gone, or still hashes to
// SavedStamp).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileStream;
class TIniFile;
class TSlmProject;
struct TRecoveryReport;

class TSlmRecoveryProject : public TRefObject {
 public:
  // The folder is the program's recovery folder (per-user data folder + "/RecoveredProjects")
  // unless one is given; the file name a new GUID there. Nothing is opened.
  explicit TSlmRecoveryProject(const std::u16string& folder = std::u16string());
  // Discard, then the inherited Dispose.
  void Dispose() override;

  // Writes the copy when the setting ":Main:sav_autorecovery:1" is on, after every undo state and
  // not only every few minutes: a crash then loses no change the user made. Forced and unforced
  // writes are the same. Every failure is swallowed.
  void Write(TIniFile* document, bool force);
  // The full path of every entry of the folder, in listing order; empty for a missing folder
  // (other listing errors raise EFolderError).
  std::vector<std::u16string> ListRecoveryFiles();
  // The first listed file that no running editor holds (it is opened and closed again at once);
  // empty when there is none.
  std::u16string FindOrphan();
  // Closes this editor's copy and deletes it; every error is swallowed.
  void Discard();
  // The start that reopened a left-over copy lived: this editor's copy loses its "Reopened" mark
  // (rewritten from the document when it exists).
  void Settle(TIniFile* document);
  // Whether this editor's copies carry the "Reopened" mark.
  bool Unsettled() const { return mUnsettled; }

  const std::u16string& GetFileName() const { return mFileName; }
  const std::u16string& GetFolder() const { return mFolder; }
  // Whether this editor's copy is open (written at least once since the last discard).
  bool HasCopy() const { return mFile != nullptr; }

 protected:
  ~TSlmRecoveryProject() override = default;

  friend bool RecoverLeftoverProject(TSlmRecoveryProject* recovery, TSlmProject* project, TRecoveryReport& report);

 private:
  bool mUnsettled = false;
  std::u16string mFileName;
  std::u16string mFolder;
  TFileStream* mFile = nullptr;
  std::u16string mPasswordClear;  // the last clear-text password hashed, and its hash
  std::u16string mPasswordHash;
};

// The process's recovery object: null until the editor makes one; freed (its copy deleted) when the
// program ends. Takes over the reference; null frees the current one.
TSlmRecoveryProject* GetRecoveryProject();
void SetRecoveryProject(TSlmRecoveryProject* recovery);

// What start-up found in the recovery folder.
struct TRecoveryReport {
  std::u16string Recovered;              // the left-over file that was reopened (now deleted)
  std::u16string OriginalFileName;       // its project's file; empty for a project never saved
  std::u16string DisplayName;            // that file's base name, or the text "DefaultProjectName"
  std::u16string CaptionSuffix;          // a blank and the text "RecoveredProject"
  std::vector<std::u16string> Damaged;     // not offered: cut short, not a copy, or no project
  std::vector<std::u16string> Superseded;  // not offered: their project was saved since
  std::vector<std::u16string> Failed;      // not offered: a start that reopened them died
};

// The editor's start-up: the first left-over copy that no running editor holds and that is offered
// (whole, a project, newer than its saved project, never reopened by a start that died) is
// loaded into the given empty project, whose file becomes the copy's original one; this editor's
// own copy is written from it (forced, marked "Reopened" until Settle) and the left-over file
// deleted. Copies that are not offered are left as they are. Missing media files
// do not stop it. True when a project was recovered.
bool RecoverLeftoverProject(TSlmRecoveryProject* recovery, TSlmProject* project, TRecoveryReport& report);

}  // namespace slm
