// Unpacking of zip archives into folders (transition packs and style packages), and the opening of
// a transition file or transition archive as a document.
//
// The zip reader refuses by itself every entry whose name would leave the target folder (absolute
// names, drive letters, ".." parts), links, and entries beyond its size and ratio limits: such
// entries are skipped here and named in Skipped. A file is written beside its place and takes it
// only once its data passed the archive's check, so a damaged entry leaves no half-written file.
// Only the access and write times of a file can be set on this system; its creation time is not.
#pragma once
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TArchItem;
class TIniFile;
class TSafeFileStream;
class TStream;

class TFileUnzipper : public TRefObject {
 public:
  TFileUnzipper() = default;
  void Dispose() override;

  // Writes every file of the archive below the target folder (made with its parents when
  // missing), replacing files of the same names. A missing or unreadable archive, a broken
  // directory or a file that cannot be written raises (EFileError, EStreamError or EArchiveError);
  // what was complete before stays written.
  void Unzip(const std::u16string& archivePath, const std::u16string& targetFolder);

  // The entries of the last Unzip that were refused, with the reader's reason ("name: reason").
  std::vector<std::u16string> Skipped;

 protected:
  ~TFileUnzipper() override = default;

 private:
  void WriteItem(TArchItem* item, TStream* data);
  // The file of the previous entry takes its place (its data passed the check).
  void CommitPending();
  void DropPending();

  std::u16string mTarget;  // with a trailing "/"
  TSafeFileStream* mPending = nullptr;
  TArchItem* mPendingItem = nullptr;
};

// Appends the full path of every file of the folder whose name matches the mask (one wildcard
// mask, any case) in the order of the folder listing; with recurse, each subfolder is searched
// where the listing meets it. Links are neither listed nor followed. A missing folder adds nothing.
void FindFilesRecursive(const std::u16string& folder, const std::u16string& mask, std::vector<std::u16string>& files,
                        bool recurse);

// The transition document of a transition file (".slmf") or a transition archive (".zip" or
// ".slmeff", unpacked into a new temporary folder that goes at program exit; the first ".slmf"
// the listing meets is taken), opened through the version converters with the program's button
// folder and version text, its file references resolved against the transition file's folder.
// Nil for any other extension, an archive without transition file, a missing file and a file of
// a newer format. The caller holds the reference. Read errors raise.
TIniFile* OpenTransitionPack(const std::u16string& path);

}  // namespace slm
