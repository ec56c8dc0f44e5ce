// File-system access: TFileAPI carries every file-system call of the library (reached through the
// replaceable FileAPI), the handle-level operations that raise the EFileError family, the path
// utilities, and the program's own file name and folder.
//
// Here the calls are POSIX calls with the Windows-shaped arguments mapped onto them:
// - A file handle is a file descriptor; kNoFileHandle (-1) is no file. Descriptors are opened
//   close-on-exec, so children inherit neither them nor their locks.
// - Failures leave the reason in errno (the thread's last system error); EFileError's text for a
//   code is strerror's (SystemErrorText).
// - Paths use "/" and are handed to the system as UTF-8; a root is "/" (PathRootLength 1). There are
//   no drive letters, UNC names or length limits: LongPathW and ShortPathW are text functions only
//   and no call applies them.
// - Share modes, as far as they mean "held by another process", are advisory flock locks on the
//   opened file: an opener that does not share writes (no FILE_SHARE_WRITE) takes LOCK_EX when it
//   asks for write access and LOCK_SH when it only reads; an opener that shares writes, or asks for
//   no access, takes none. A lock that cannot be had at once is a sharing violation: the open fails
//   with EBUSY. So readers sharing reads open together, a writer sharing reads excludes readers and
//   writers alike, and two writers exclude each other, in this process (per descriptor) as in others.
//   DeleteFile refuses (EBUSY) a file that such an opener holds, as the system refuses to delete an
//   open file.
// - Attributes are the Windows bits derived from lstat/stat: read-only when the owner may not write,
//   hidden for a name beginning with ".", directory, archive for everything that is no directory,
//   reparse point for a symbolic link (whose other bits, size and times are those of its target
//   when it has one). SetAttributes maps read-only and normal to the write permissions (chmod).
//   DeleteFile refuses a read-only file (EACCES), as the system does; ForceDeleteFile clears the
//   attribute and retries.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

using HMODULE = void*;

using TFileHandle = int32_t;
constexpr TFileHandle kNoFileHandle = -1;

// A search started by FindFirst; kNoSearchHandle when nothing was found.
using TSearchHandle = intptr_t;
constexpr TSearchHandle kNoSearchHandle = -1;

// Access, share, disposition, attribute, flag and origin values as the system numbers them.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t GENERIC_ALL = 0x10000000u;
constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t FILE_SHARE_DELETE = 4;
constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
// Lets CreateFile open a folder (it is refused without).
constexpr uint32_t FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;
constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 1;
// Across file systems: copy, then delete the old name (files only).
constexpr uint32_t MOVEFILE_COPY_ALLOWED = 2;

// A file time: 100-nanosecond intervals since 1601-01-01 UTC.
using TFileTime = int64_t;
constexpr TFileTime kFileTimeOfUnixEpoch = 116444736000000000LL;  // 1970-01-01
TFileTime UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds);

// A path as the system's calls take it (UTF-8), and a name or text the system gave back (any
// bytes: what is not UTF-8 is decoded by the system text conversion, never refused).
std::string SysPath(const std::u16string& path);
std::u16string WideFromSys(const std::string& text);
// "." and "..", the entries a listing skips.
bool IsDotName(const std::u16string& name);
bool HasWildcards(const std::u16string& name);

// One entry of a search.
struct TFindData {
  uint32_t Attributes = 0;
  TFileTime CreationTime = 0;  // the birth time where the file system keeps one, else the write time
  TFileTime LastAccessTime = 0;
  TFileTime LastWriteTime = 0;
  int64_t Size = 0;  // 0 for folders
  std::u16string Name;
  std::u16string AlternateName;  // short names do not exist here: always empty
};

// The table of file-system operations. It holds no state; FileAPI points at the one in use.
class TFileAPI {
 public:
  constexpr TFileAPI() = default;
  virtual ~TFileAPI() = default;

  // File name of a loaded module (a handle from LoadLibrary...); null is the program.
  virtual std::u16string GetModuleFileName(HMODULE module);
  // The arguments of the process joined with blanks; an argument holding blanks (or none) is quoted.
  virtual std::u16string GetCommandLine();
  virtual std::u16string GetCurrentDir();
  virtual bool SetCurrentDir(const std::u16string& path);
  // The folder part of the pattern is listed; its name part is matched as the system matches
  // masks: "*" any run of characters, "?" one character, case-insensitive by Unicode case folding,
  // "*.*" every name, a mask ending in ".*" also names without a point, one ending in "." only
  // names without a point. A name part without wildcards finds that exact entry alone (existence
  // stays exact). "." and ".." are entries like the others.
  // kNoSearchHandle when nothing matches: errno 0 when the folder was read, else the reason the
  // folder could not be (ENOENT for a missing folder).
  virtual TSearchHandle FindFirst(const std::u16string& pattern, TFindData& data);
  // False at the end (errno 0) or on an error (errno set).
  virtual bool FindNext(TSearchHandle handle, TFindData& data);
  virtual bool FindClose(TSearchHandle handle);
  // The attribute bits, -1 when the path does not exist.
  virtual int32_t GetAttributes(const std::u16string& path);
  virtual bool SetAttributes(const std::u16string& path, uint32_t attributes);
  virtual bool CreateDir(const std::u16string& path);
  virtual bool RemoveDir(const std::u16string& path);
  // A new file gets mode 0666 (0444 with FILE_ATTRIBUTE_READONLY) less the umask. Security and
  // template are not used. kNoFileHandle on failure.
  virtual TFileHandle CreateFile(const std::u16string& path, uint32_t access, uint32_t shareMode,
                                 const void* security, uint32_t disposition, uint32_t flagsAndAttributes,
                                 TFileHandle templateFile);
  // -1 on failure.
  virtual int64_t GetFileSize(TFileHandle handle);
  virtual bool CloseHandle(TFileHandle handle);
  // Without MOVEFILE_REPLACE_EXISTING an existing new name makes the move fail (EEXIST).
  virtual bool MoveFile(const std::u16string& oldName, const std::u16string& newName, uint32_t flags);
  virtual bool DeleteFile(const std::u16string& path);
  // Programs here carry no version resource: always -1.
  virtual int32_t GetFileVersion(const std::u16string& path);
  // There are no short names here: name8 is the path in the ANSI code page, and the answer False.
  virtual bool GetShortPath(const std::u16string& path, std::string& name8);

  // Operations on handles. Seek answers the new position or -1; Read and Write transfer count
  // bytes unless the end of the file or an error comes first, reporting the bytes moved in done.
  static int64_t Seek(TFileHandle handle, uint32_t origin, int64_t distance);
  static bool SetEndOfFile(TFileHandle handle);
  static bool Read(TFileHandle handle, void* buffer, int32_t count, int32_t& done);
  static bool Write(TFileHandle handle, const void* buffer, int32_t count, int32_t& done);
  // Writes the file's data through to the disk (fsync).
  static bool FlushBuffers(TFileHandle handle);
};

// The implementation serving every call; points at a TFileAPI from the start.
extern TFileAPI* FileAPI;

// --- file errors ------------------------------------------------------------------------------

// A failed file operation: the system error code and its text.
class EFileError : public Exception {
 public:
  // The calling thread's last system error.
  EFileError();
  // A given error code.
  explicit EFileError(int32_t code);
  int32_t ErrorCode = 0;

 protected:
  EFileError(std::string message, int32_t code) : Exception(std::move(message)), ErrorCode(code) {}
};
// Its message is the file name (UTF-8) and its code 0.
class EFileOpenError : public EFileError {
 public:
  // code: the system's error number (EBUSY: another opener's share mode refused this one), 0 unknown.
  explicit EFileOpenError(const std::u16string& fileName, int32_t code = 0);
};
class EFileSeekError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EFileReadError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EFileWriteError : public EFileError {
 public:
  using EFileError::EFileError;
};
class EFileAccessError : public EFileError {
 public:
  using EFileError::EFileError;
};

// --- handle-level operations (each raises on failure) --------------------------------------------

// CreateFile with normal attributes; failure raises EFileOpenError with the name.
TFileHandle FileOpenHandle(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition);
int64_t FileSeekHandle(TFileHandle handle, uint32_t origin, int64_t distance);  // EFileSeekError
int64_t FileSizeHandle(TFileHandle handle);                                     // EFileError
// Sets the end of the file at size and keeps the position; EFileAccessError.
void FileSetSizeHandle(TFileHandle handle, int64_t size);
// Sets the end of the file at size, then the position; EFileAccessError.
void FileTruncateHandle(TFileHandle handle, int64_t position, int64_t size);
// Transfer up to count bytes between the file and buffer[offset...] (clipped to the buffer) and
// return the bytes moved: fewer at the end of the file. EFileReadError / EFileWriteError.
int32_t FileReadHandle(TFileHandle handle, std::span<uint8_t> buffer, int32_t offset, int32_t count);
int32_t FileWriteHandle(TFileHandle handle, std::span<const uint8_t> buffer, int32_t offset, int32_t count);
void FileCloseHandle(TFileHandle handle);  // EFileAccessError

// --- path forms ---------------------------------------------------------------------------------

// The system's extended-length form of a long path and back (text only, see the top of the file).
std::u16string LongPathW(const std::u16string& path);
std::u16string ShortPathW(const std::u16string& text);

// A path read from a document as a path of ours: every "\" becomes "/". A drive-letter path keeps
// its letter and colon ("C:\x" gives "C:/x"): such a path names nothing here, HasDriveLetterW tells
// it, and FindExistingPathW never resolves it (it is not taken as a folder "C:" of the current one).
std::u16string DocumentPathW(const std::u16string& path);
bool HasDriveLetterW(const std::u16string& path);
// The existing name of a path: the path itself when it exists; otherwise each component that is
// missing is looked up in its folder case-insensitively (SameFileNameW; of several candidates the
// one first in code-unit order) and the existing names are returned. False when some component is
// not found, and for drive-letter paths.
bool FindExistingPathW(const std::u16string& path, std::u16string& resolved);

// --- path utilities ("/" is the separator; names compare by Unicode case folding) ----------------

std::u16string IncludeTrailingBackslashW(const std::u16string& path);
std::u16string ExcludeTrailingBackslashW(const std::u16string& path);
// The current directory; the root stays "/" without the trailing separator too.
std::u16string GetCurrentDirW(bool withBackslash);
bool SetCurrentDirW(const std::u16string& path);
// 1 for a path beginning with "/", else 0.
int PathRootLength(const std::u16string& path);
std::u16string ExtractPathRootW(const std::u16string& path);
// The folder part: everything up to the last "/" before the final character, with or without that
// "/" (the root stays "/" either way); '' without a folder.
std::u16string ExtractFilePathW(const std::u16string& path, bool withBackslash);
// The last component, one trailing "/" ignored.
std::u16string ExtractFileNameW(const std::u16string& path);
// 1-based position of the last point in the last component, or length + 1.
int FindExtensionPosW(const std::u16string& path);
// The extension's length with its point; 0 when there is none or the point is the last character.
int FileExtLengthW(const std::u16string& path);
std::u16string ExtractFileExtW(const std::u16string& path);
std::u16string ChangeFileExtW(const std::u16string& path, const std::u16string& ext);
bool DirectoryExistsW(const std::u16string& path);
// An existing entry that is no folder (a dangling symbolic link counts).
bool FileExistsW(const std::u16string& path);
// A plain file (through links): not a device, pipe or socket, which may never end or never answer.
bool IsPlainFileW(const std::u16string& path);
// No text document the programs read whole (a project, a show, settings) is larger than this, by
// far: a larger file is not read as one.
constexpr int64_t kMaxTextFileSize = 134217727;
// Whether a text document may be read from the file: a plain file of at most kMaxTextFileSize
// bytes. Looks at the file only (it is not opened, so a pipe without a writer does not block).
bool IsTextDocumentFileW(const std::u16string& path);
// Creates the folder and its missing parents; false for an empty path and for a relative path
// whose first folder is missing.
bool ForceDirectoriesW(const std::u16string& path);
// The same, except that the root counts as existing, an empty path gives emptyResult, and a path
// without a folder part is created only when emptyResult is True.
bool ForceDirectoriesDefW(const std::u16string& path, bool emptyResult);
// Deletes a file, clearing its read-only attribute when needed. False when it does not exist;
// EFileAccessError (attributes put back) when it cannot be deleted.
bool ForceDeleteFile(const std::u16string& path);
// Removes an empty folder, clearing its read-only attribute first.
bool RemoveFolder(const std::u16string& path);
// Deletes a folder with everything in it, stopping at the first failure. Symbolic links are
// deleted themselves, never followed (also when path is one).
bool DeleteFolderTree(const std::u16string& path);
// path relative to baseFolder ("../" for each folder to climb); unchanged when the base has no root
// or the path is relative. Compared ignoring case.
std::u16string ExtractRelativePathW(const std::u16string& baseFolder, const std::u16string& path);
// Exactly one "/" between folder and name; an empty folder gives the name.
std::u16string JoinPathW(const std::u16string& folder, const std::u16string& name);
// Joins with single separators; a trailing separator stays only with keepFinalBackslash (and the
// root "/" always).
std::u16string JoinPathPartsW(const std::vector<std::u16string>& parts, bool keepFinalBackslash);
// Moves or renames a file (also across file systems); an existing new name makes it fail.
bool FileMove(const std::u16string& oldName, const std::u16string& newName);
bool SameFileNameW(const std::u16string& a, const std::u16string& b);
std::u16string FoldCaseAllW(const std::u16string& text);

// --- safe writing ---------------------------------------------------------------------------------

// The file a safe write replaces: the final target of a symbolic link, else the path itself.
std::u16string SafeWriteTargetW(const std::u16string& path);
// Temporary files of safe writes are named "." + the target's name (at most 40 units) + "." + 12
// lower-case hexadecimal digits + ".tmp", beside the target. Each is noted in the writing process's
// journal under the temporary root (kvTempManager.h) from before it exists until it is renamed or
// deleted, so that the next start removes the files of a writer that died.
//
// A new unused name of that form for target (random); empty when no random bytes could be had.
std::u16string NewSiblingTempName(const std::u16string& target);
// True for a file name (no folder) of that form.
bool IsSiblingTempName(const std::u16string& name);
// Creates a new empty file with a unique hidden name in the folder of target, open for reading and
// writing, with mode 0666 less the umask, or the permissions of target when it exists. Its name
// goes to tempName; kNoFileHandle (errno set) when it cannot be made, and when target exists and is
// no plain file (EISDIR for a folder, EINVAL for a device or pipe).
TFileHandle CreateSiblingTempFile(const std::u16string& target, std::u16string& tempName);
// Renames a finished (flushed) file over target and makes the rename durable (the folder is
// flushed); false with errno when the rename fails.
bool ReplaceFileWith(const std::u16string& tempName, const std::u16string& target);
// Deletes a temporary file of a safe write that is not needed (errno kept) and drops its note.
void DiscardSiblingTempFile(const std::u16string& tempName);

// --- the program ------------------------------------------------------------------------------

// The running program's full file name and its folder with a trailing "/", found on first use.
const std::u16string& ProgramFileName();
const std::u16string& ProgramFolder();

}  // namespace slm
