// Per-project side data of the editor: the folder the file panel showed for each project, kept in
// up to 127 small files shared by every editor of the user ("ProjectsExtraData" of the common data
// folder).
//
// A key is the project's file name ("NewProject" for an unnamed project). Its file is the decimal
// ElfHashW of the key modulo 127 followed by ".dat" ("NewProject" -> "116.dat"); keys that hash
// alike share a file, each in its own section named by the key escaped as the cache keys are
// (EscapedCacheKey). A file is an extended-INI document written as UTF-8 with a byte-order mark and
// CR LF line ends, cut at the end of the text.
//
// Several editors may run at once: a file is opened for reading and writing without sharing; a
// file held by another opener is tried again after 100 ms, 16 attempts in all. When all fail the
// operation gives up quietly. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFileStream;

// The wait between two attempts at a held side-data file (SysSleep by default); tests count the
// waits in its place.
using TExtraDataWaitHook = void (*)(uint32_t ms);
extern TExtraDataWaitHook ExtraDataWaitHook;

class TSlmProjectExtraData : public TRefObject {
 public:
  static constexpr int32_t kOpenAttempts = 16;
  static constexpr uint32_t kRetryMs = 100;
  static constexpr uint32_t kFileCount = 127;

  // The folder is made with its missing parents.
  explicit TSlmProjectExtraData(const std::u16string& folder);

  const std::u16string& Folder() const { return mFolder; }
  // The key of a project file name: the name itself, "NewProject" when it is empty.
  static std::u16string KeyOf(const std::u16string& projectFileName);
  // The path of the file that holds the key.
  std::u16string GetDataFileName(const std::u16string& key) const;
  // False when the file stayed held by another opener or could not be written.
  bool WriteFileListPath(const std::u16string& projectFileName, const std::u16string& folder);
  // Empty when the key or its value is absent, or the file stayed held.
  std::u16string ReadFileListPath(const std::u16string& projectFileName);

 protected:
  ~TSlmProjectExtraData() override = default;

 private:
  std::u16string mFolder;
  // The file opened exclusively (created when absent); nil when every attempt failed.
  TFileStream* OpenExclusive(const std::u16string& fileName);
};

}  // namespace slm
