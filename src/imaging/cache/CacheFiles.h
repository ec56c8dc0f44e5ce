// TFilesCache: a folder of converted files shared by every process of the user, with an index
// document ("SlmCache.ini") that maps each source name to its converted file and the source's date
// stamp, and a lock file ("LockedSlmCache.plf") held while a process works with the cache.
//
// Index: one section "main"; keys and values are written escaped (EscapeCacheKey):
//   <source name>             = full path of its cache file
//   <file part>_Date?         = stamp of the source file when it was converted
//   <source name>_LastAccess? = stamp of the local time of the last look-up
// A source name is a path that may end in "|" and a selector; its file part is the text before
// the first "|". Keys are matched exactly, case included (the document's own look-ups ignore case,
// and two names differing only in case are two files here).
//
// Lock: a period between Lock and Unlock. The lock file is held with an exclusive flock; a lock file
// left by a process that ended is free and taken at once; one that a process holds makes Lock wait
// until it lets go. Unlock trims the folder, saves the index (safely) and deletes the lock file while
// still holding it, and only when the path still names the file it holds. The index is read again at
// a lock only when another process saved it since this one did, told by the file's identity (inode,
// size, time to the nanosecond), never by a time stamp alone. An exception never leaves the lock
// held: a failing Lock gives it back, and GetCachedFile gives it back (saving the index) when it
// fails.
//
// Writing: cache files and the index go to a temporary file beside the target that replaces it
// only when complete; temporary files left by a process that ended are removed at the next lock.
// A symbolic link in the folder is never written through (it is replaced) nor read as the index.
// Only files inside the folder are ever deleted, whatever the index says. Above the hard limit the
// files whose entries were used longest ago go first.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"
#include "platform/files/PlatformFiles.h"

namespace slm {

class TMemoryStream;
class TIniFile;
class TIniItem;
class TIniSection;
class TStringList;
class TFilesCache;

// Points at which a cache calls CacheHook (tests stop a process there).
enum class TCacheHookPoint {
  ConvertedFileHalfWritten,  // half of a converted file is in its temporary file
  EntryMade,                 // a converted file is in place and its keys are in the index in memory
  IndexWritten,              // the index is written to its temporary file, not yet in place
};
using TCacheHook = void (*)(TFilesCache* cache, TCacheHookPoint point);
extern TCacheHook CacheHook;

constexpr const char16_t* kCacheIndexName = u"SlmCache.ini";
constexpr const char16_t* kCacheLockName = u"LockedSlmCache.plf";
constexpr const char16_t* kCacheSection = u"main";

class TFilesCache : public TRefObject {
 public:
  // Sets the folder (a trailing "/" is dropped) and the index and lock paths; starts unlocked.
  explicit TFilesCache(const std::u16string& folder);
  // Unlocks, then releases the index and the used list.
  void Dispose() override;
  // The converted file for the source name, or nil; the base asserts.
  virtual TMemoryStream* Convert(const std::u16string& name);

  // The path of the cache file for the source, converting it first when needed; empty when
  // Convert gave nothing. Locks the cache when it is not locked.
  void GetCachedFile(const std::u16string& name, std::u16string& cachePath);
  void Lock();
  // Trims, saves the index and ends the lock period; nothing when not locked.
  void Unlock();
  // Removes old and surplus cache files by the limits, and the index entries of removed files.
  void Trim();

  int32_t SoftLimit() const { return mSoftLimit; }
  void SetSoftLimit(int32_t value) { mSoftLimit = value; }
  int32_t HardLimit() const { return mHardLimit; }
  void SetHardLimit(int32_t value) { mHardLimit = value; }
  const std::u16string& Extension() const { return mExtension; }
  void SetExtension(const std::u16string& value) { mExtension = value; }
  const std::u16string& Infix() const { return mInfix; }
  void SetInfix(const std::u16string& value) { mInfix = value; }
  const std::u16string& Folder() const { return mFolder; }
  const std::u16string& IndexPath() const { return mIndexPath; }
  const TSystemTime& IndexStamp() const { return mIndexStamp; }
  const std::u16string& LockPath() const { return mLockPath; }
  bool Locked() const { return mLocked; }
  TIniFile* Index() const { return mIndex; }
  bool Modified() const { return mModified; }
  TStringList* Used() const { return mUsed; }

  // Index values by unescaped key (exact match); empty when absent.
  std::u16string ReadIndexValue(const std::u16string& key);
  void WriteIndexValue(const std::u16string& key, const std::u16string& value);
  void RemoveIndexKey(const std::u16string& key);
  // The text before the first "|".
  static std::u16string FilePart(const std::u16string& name);
  // A direct child of the folder with the cache's extension.
  bool IsOwnCacheFile(const std::u16string& path) const;

 protected:
  ~TFilesCache() override = default;

  int32_t mSoftLimit = 0;
  int32_t mHardLimit = 0;
  std::u16string mExtension;
  std::u16string mInfix;

 private:
  std::u16string mFolder;
  std::u16string mIndexPath;
  TSystemTime mIndexStamp;
  // The index file as this process last saved or read it.
  platform::TFileIdentity mIndexIdentity;
  std::u16string mLockPath;
  platform::TExclusiveFileLock mLockFile;
  bool mLocked = false;
  TIniFile* mIndex = nullptr;
  bool mModified = false;
  TStringList* mUsed = nullptr;
  // The keys of section "main" by their exact (escaped) names; rebuilt after the document is read.
  std::unordered_map<std::u16string, TIniItem*> mKeys;
  bool mKeysValid = false;

  TIniSection* MainSection(bool create);
  TIniItem* FindExactKey(const std::u16string& escaped);
  bool IsEntryValid(const std::u16string& name, const std::u16string& filePart);
  void MakeEntry(const std::u16string& name, const std::u16string& filePart);
  void AcquireLockFile();
  void ReleaseLockFile();
  void SaveIndex();
  void RemoveStaleTemporaryFiles();
};

}  // namespace slm
