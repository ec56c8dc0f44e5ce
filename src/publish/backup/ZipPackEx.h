// TZipPackEx: a zip written in one pass from a list of files under chosen entry names, with
// progress. The zip goes to a temporary file beside its name and replaces it only when every entry
// was written: a failed or stopped write leaves the old zip (or none) and no partial file. Entry
// names are kept with "\" between folders here and written with "/", as zip readers expect.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TSafeFileStream;
class TZipArchive;

// LastError values.
constexpr int32_t kZipPackNotOpen = 1;    // an archive was already open, or none was
constexpr int32_t kZipPackNameTaken = 2;  // the entry name is in the list already

class TZipPackEx;
// (pack, source path, stop: set to abort, entry count, index of the entry being written).
using TZipPackProgress =
    std::function<void(TZipPackEx* pack, const std::string& source, bool& stop, int32_t count, int32_t index)>;

class TZipPackEx : public TRefObject {
 public:
  TZipPackEx() = default;
  void Dispose() override;

  // Starts a new zip (replacing the file once committed) with an empty entry list; false with
  // LastError 1 when an archive is open already or the file cannot be made beside its name.
  bool BeginArchive(const std::u16string& zipFile);
  // The entry is the zip folder, "\", the source's file name (the name alone for an empty folder).
  // False with LastError 1 without an open archive, 2 when the name is taken (ignoring case).
  bool AddFile(const std::u16string& source, const std::u16string& zipFolder);
  // Every file of the folder under the zip folder, subfolders under their own names when kept,
  // else under the same zip folder. True for a missing folder; otherwise true when every file of
  // this folder (not of its subfolders) was added. Links are not followed.
  bool AddFolder(const std::u16string& folder, const std::u16string& zipFolder, bool keepSubfolders);
  // Writes every entry, then closes the archive and empties the list: true when the zip is
  // complete and in place. A source that cannot be read, a full disk or a stop gives false and
  // ErrorText; the zip's name then still holds what it held before.
  bool Commit();

  const std::vector<std::u16string>& EntryNames() const { return mNames; }
  int32_t LastError = 0;
  // Why the last Commit failed (the system's text for the file that failed); empty after success.
  std::u16string ErrorText;
  TZipPackProgress OnProgress;
  int32_t EntryCount = 0;
  int32_t WrittenCount = 0;
  // Entry names in UTF-8 with the language-encoding flag.
  bool UTF8Names = true;

 protected:
  ~TZipPackEx() override = default;

 private:
  void Close();

  TSafeFileStream* mStream = nullptr;
  TZipArchive* mArchive = nullptr;
  std::vector<std::u16string> mNames;    // in the order added
  std::vector<std::u16string> mSources;  // parallel to mNames
};

}  // namespace slm
