/*
 * Copies single files, symbolic links and whole folder trees so that a target is replaced only
 * once its new content is complete. CopyFolder checks the two paths and starts CopyTree, which
 * calls itself for subfolders and hands entries to CopyFile or CopyLink. Both of these ask
 * MayReplace first, build the new entry under a temporary name beside the target and then put it
 * in place with ReplaceFileWith. The tree depth, byte and file counters and the copy buffer live
 * in the copier and are shared by these steps, so one copier serves one copy at a time.
 */
#include "foundation/desktop/kvFileCopyUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/base/PlatformSystem.h"
#include "foundation/core/kvLists.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

namespace {


// A descriptor closed when it goes out of scope.
struct TFd {
  int Fd = -1;
  TFd() = default;
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (Fd >= 0) ::close(Fd);
  }
};

// The new file beside the target: removed unless it was put in place.
struct TNewFile {
  // Empty until a temporary entry really exists, so the destructor has nothing to remove after a
  // failed creation.
  std::u16string Name;
  int Fd = -1;
  bool Placed = false;
  TNewFile() = default;
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;
  ~TNewFile() {
    if (Fd >= 0) ::close(Fd);
    if (!Placed && !Name.empty()) DiscardSiblingTempFile(Name);
  }
};

bool IsLink(const std::u16string& path) {
  struct stat st {};
  // The trailing separator has to go first: with it, lstat would follow the link and report the
  // folder behind it.
  return ::lstat(SysPath(ExcludeTrailingBackslashW(path)).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Gives the file its final size at once, so the file system can place it in one piece and a full
// disk shows before any data is written.
bool Preallocate(int fd, int64_t size) {
  if (size <= 0) return true;
  if (::fallocate(fd, 0, 0, size) == 0) return true;
  // Only a file system that lacks fallocate gets the ftruncate fallback, which sets the length
  // without reserving space; other errors, such as a full disk, fail here.
  if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
  return ::ftruncate(fd, size) == 0;
}

ssize_t ReadSome(int fd, uint8_t* buffer, size_t count) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool ReadLinkText(const std::string& path, std::string& text) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlink cuts silently and adds no terminator, so a completely filled buffer may hold a
    // shortened text. The buffer then doubles from 256 up to 65536 bytes, and a text that fills
    // even that fails.
    if (static_cast<size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    if (buffer.size() >= 65536) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// A symbolic link with the text, under a new hidden name beside target.
bool CreateSiblingLink(const std::string& text, const std::u16string& target, std::u16string& tempName) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::u16string candidate = NewSiblingTempName(target);
    if (candidate.empty()) return false;
    // The name is noted before the link exists, so there is no moment with an unrecorded temporary
    // entry; a failed attempt takes the note back.
    NoteSafeWriteFile(candidate);
    if (::symlink(text.c_str(), SysPath(candidate).c_str()) == 0) {
      tempName = candidate;
      return true;
    }
    // The clean-up call may change errno, so the value from symlink is kept across it.
    const int error = errno;
    ForgetSafeWriteFile(candidate);
    errno = error;
    // Only a name collision is worth another candidate; other errors would just repeat.
    if (error != EEXIST) return false;
  }
  return false;
}

// The path with "." and ".." parts resolved as text.
std::string NormalisePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that the loop also ends cleanly on an empty last part: "/a/./b/../c/"
  // becomes "/a/c". A ".." at the root is dropped.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The real path of a folder that may not exist yet: its deepest existing ancestor resolved, the
// rest appended. Empty when nothing of it can be resolved.
std::string RealFolderPath(const std::u16string& folder) {
  std::string path = SysPath(ExcludeTrailingBackslashW(folder));
  if (path.empty()) return {};
  if (path[0] != '/') {
    std::string cwd;
    if (!platform::GetCurrentDirectory(cwd)) return {};
    path = cwd + "/" + path;
  }
  path = NormalisePath(path);
  std::string rest;
  // Moves one part at a time from path to rest until realpath succeeds. If /data is a link to
  // /mnt/d and "new" does not exist, "/data/new/sub" goes through rest "/sub" and "/new/sub" and
  // gives "/mnt/d/new/sub".
  for (;;) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real != nullptr) {
      std::string out = NormalisePath(std::string(real) + rest);
      std::free(real);
      return out;
    }
    if (errno != ENOENT && errno != ENOTDIR) return {};
    size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/") return {};
    rest = path.substr(slash) + rest;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

bool IsSameOrInside(const std::string& folder, const std::string& base) {
  if (folder.empty() || base.empty()) return false;
  if (base == "/") return true;
  // The separator check keeps "/a/bc" from counting as inside "/a/b". Both paths must already be
  // normalised, without a trailing slash.
  return folder == base || (folder.size() > base.size() && folder.compare(0, base.size(), base) == 0 &&
                            folder[base.size()] == '/');
}

}  // namespace

// --- TFileCopier --------------------------------------------------------------------------------------

void TFileCopier::Dispose() {
  if (mListing != nullptr) {
    mListing->FreeItems();
    FreeAndNil(mListing);
  }
  TRefObject::Dispose();
}

void TFileCopier::Progress(const std::u16string& source, bool& cancel, int64_t size, int64_t position,
                           const std::u16string& target) {
  if (!OnProgress) return;
  try {
    OnProgress(this, source, cancel, size, position, target);
  } catch (...) {
    // A failing progress display must not break the copy.
  }
}

// kCopyDone here means the copy may go on, not that anything was copied. Folders and special files
// are refused even when overwriting is on; a declined confirmation gives kCopyNotDone.
int32_t TFileCopier::MayReplace(const std::u16string& source, const std::u16string& target) {
  struct stat st {};
  if (::lstat(SysPath(target).c_str(), &st) != 0) return kCopyDone;  // nothing there (or unreachable: creation tells)
  if (S_ISDIR(st.st_mode)) return kCopyTargetError;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return kCopyTargetError;
  if (!mOverwrite) {
    if (!OnConfirmOverwrite) return kCopyTargetError;
    if (!OnConfirmOverwrite(this, source, target)) return kCopyNotDone;
  }
  return kCopyDone;
}

int32_t TFileCopier::CopyFile(const std::u16string& source, const std::u16string& target) {
  const bool inTree = mTreeDepth > 0;
  // Read sharing: a writer that shares no reads keeps us out. Never blocks on a pipe.
  TFd in;
  // O_NONBLOCK keeps the open from hanging on a pipe, which the regular-file check then rejects.
  // Inside a tree O_NOFOLLOW refuses a link that took the file's place after listing.
  in.Fd = ::open(SysPath(source).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (inTree ? O_NOFOLLOW : 0));
  if (in.Fd < 0) return kCopySourceError;
  struct stat st {};
  if (::fstat(in.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return kCopySourceError;
  if (::flock(in.Fd, LOCK_SH | LOCK_NB) != 0) return kCopySourceError;
  const int64_t size = st.st_size;
  // A name that can only be a folder ("", "x/", "x/.", "x/..") is never written beside.
  const std::u16string targetName = ExtractFileNameW(target);
  if (targetName.empty() || targetName == u"." || targetName == u"..") return kCopyTargetError;

  // Inside a tree a link at the target is replaced itself; a single copy writes where it points.
  const std::u16string to = inTree ? target : SafeWriteTargetW(target);
  int32_t r = MayReplace(source, to);
  if (r != kCopyDone) return r;
  // Counting stops after the same checks as a real copy, adding the size without creating
  // anything.
  if (mCountOnly) {
    mByteCount += size;
    return kCopyDone;
  }

  // Hold the old target as a writer that shares nothing would, until the new one is in place.
  TFd old;
  struct stat oldStat {};
  bool replacing = ::lstat(SysPath(to).c_str(), &oldStat) == 0 && S_ISREG(oldStat.st_mode);
  if (replacing) {
    old.Fd = ::open(SysPath(to).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    // flock works on a descriptor of either access mode, so a target that can be written but not
    // read is still lockable.
    if (old.Fd < 0 && errno == EACCES) old.Fd = ::open(SysPath(to).c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (old.Fd < 0 || ::flock(old.Fd, LOCK_EX | LOCK_NB) != 0) return kCopyTargetError;
  }

  TNewFile out;
  out.Fd = CreateSiblingTempFile(to, out.Name);
  if (out.Fd < 0) return kCopyTargetError;
  if (!Preallocate(out.Fd, size)) return kCopyTargetError;

  const auto chunk = static_cast<size_t>(std::clamp(mBufferSize, kMinBufferSize, kMaxBufferSize));
  // Emptying and shrinking first releases the old block before the new one is allocated; the
  // contents need no preserving.
  if (mBuffer.size() != chunk) {
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    mBuffer.resize(chunk);
  }
  int64_t position = 0;
  int32_t result = kCopyDone;
  bool cancel = false;
  while (position < size) {
    Progress(source, cancel, size, position, target);
    if (cancel) {
      result = kCopyNotDone;
      break;
    }
    // The size taken at the start bounds the loop, so data appended meanwhile is not copied. A
    // 150000-byte file with a 65536-byte chunk is read as 65536, 65536 and 18928.
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), size - position));
    ssize_t got = ReadSome(in.Fd, mBuffer.data(), n);
    // Zero bytes before size is reached means the source became shorter, which counts as a read
    // error like a failed read.
    if (got <= 0) {
      result = kCopyReadError;
      break;
    }
    if (!WriteAll(out.Fd, mBuffer.data(), static_cast<size_t>(got))) {
      result = kCopyWriteError;
      break;
    }
    mByteCount += got;
    position += got;
  }
  // A cancelled copy also reports the full position, so the display can finish; a cancel request
  // made in this last call has no effect.
  if (result == kCopyDone || result == kCopyNotDone) {
    bool ignored = false;
    Progress(source, ignored, size, size, target);
  }
  if (result != kCopyDone) return result;  // the new file goes, the old target stays as it was

  // Times are set after the last write, because writing would move the modification time again.
  if (mKeepTimes) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.Fd, times);
  }
  // The source's mode is taken without its set-id and sticky bits. Otherwise a replaced file
  // passes on its own mode plus owner write: 0444 becomes 0644.
  if (mKeepAttributes) {
    ::fchmod(out.Fd, st.st_mode & 0777);
  } else if (replacing) {
    ::fchmod(out.Fd, (oldStat.st_mode & 07777) | S_IWUSR);
  }
  // The data must reach the disk before the old target is given up, or a crash could leave the
  // name pointing at incomplete content.
  if (::fsync(out.Fd) != 0) return kCopyWriteError;
  int fd = out.Fd;
  // Ownership is dropped before the close so that the destructor cannot close the number again.
  // The result of close counts because some file systems report write errors only then.
  out.Fd = -1;
  if (::close(fd) != 0) return kCopyWriteError;
  if (!ReplaceFileWith(out.Name, to)) return kCopyWriteError;
  // From here the destructor must leave the file alone; each earlier return lets it remove the
  // temporary entry.
  out.Placed = true;
  return kCopyDone;
}

// Copies the link's own text and never opens what it points to. In counting mode it adds no bytes.
int32_t TFileCopier::CopyLink(const std::u16string& source, const std::u16string& target) {
  std::string text;
  struct stat st {};
  std::string src = SysPath(source);
  if (::lstat(src.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || !ReadLinkText(src, text)) return kCopySourceError;
  int32_t r = MayReplace(source, target);
  if (r != kCopyDone || mCountOnly) return r;
  TNewFile link;
  if (!CreateSiblingLink(text, target, link.Name)) return kCopyTargetError;
  if (mKeepTimes) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, SysPath(link.Name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  if (!ReplaceFileWith(link.Name, target)) return kCopyWriteError;
  link.Placed = true;
  return kCopyDone;
}

// All levels share one listing, used like a stack: each appends its entries from first on, and
// deeper levels add theirs behind and remove them before returning. A failed entry makes the
// result false but does not stop its siblings.
bool TFileCopier::CopyTree(const std::u16string& sourceFolder, const std::u16string& targetFolder, TList* listing) {
  if (listing == nullptr) return false;
  struct TDepth {
    int32_t& Depth;
    explicit TDepth(int32_t& depth) : Depth(depth) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(mTreeDepth);
  // This level's entries leave the listing however the level ends.
  const int32_t first = listing->Count();
  struct TRelease {
    TList* List;
    int32_t First;
    ~TRelease() {
      // Going backwards keeps the remaining indexes valid; with First 3 and five items, 4 goes
      // before 3 and the outer levels' entries 0 to 2 stay.
      for (int32_t i = List->Count() - 1; i >= First; --i) {
        TObject* item = List->GetItem(i);
        List->Delete(i);
        if (auto* ref = dynamic_cast<TRefObject*>(item)) ref->Free();
      }
    }
  } release{listing, first};

  // A folder reached below the top is never a link (it may have been swapped for one meanwhile).
  if (mTreeDepth > 1 && (IsLink(sourceFolder) || IsLink(targetFolder))) return false;
  try {
    ListFolder(sourceFolder, listing);
  } catch (const EFileError&) {
    return false;
  }
  if (!mCountOnly && !ForceDirectoriesW(targetFolder)) return false;

  bool ok = true;
  // Fixed before any recursion, so the loops see only this level's entries.
  const int32_t last = listing->Count();
  // Subfolders are handled in the first pass, the files of this level in the second.
  for (int pass = 0; pass < 2; ++pass) {
    const bool folders = pass == 0;
    for (int32_t i = first; i < last; ++i) {
      auto* info = static_cast<TFileInfo*>(listing->GetItem(i));
      if (info == nullptr || info->Params.Folder != folders) continue;
      // An entry the filter rejects is skipped without turning the result false.
      if (OnFilter && !OnFilter(this, sourceFolder, info)) continue;
      const std::u16string source = sourceFolder + info->Params.Name;
      const std::u16string target = targetFolder + info->Params.Name;
      // Tested before the folder branch, so a link to a folder is copied as a link and never
      // entered, which also rules out endless loops through links.
      if ((info->Params.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (CopyLink(source, target) == kCopyDone)
          ++mFileCount;
        else
          ok = false;
        continue;
      }
      if (!folders) {
        if (CopyFile(source, target) == kCopyDone)
          ++mFileCount;
        else
          ok = false;
        continue;
      }
      if (!CopyTree(source + u"/", target + u"/", listing)) {
        ok = false;
        continue;
      }
      if (mCountOnly) continue;
      struct stat st {};
      // Folder attributes and times come after the contents, since creating entries inside would
      // change the modification time. Owner access is always added, so 0555 becomes 0755.
      if (::lstat(SysPath(source).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      if (mKeepAttributes) ::chmod(SysPath(target).c_str(), (st.st_mode & 0777) | S_IRWXU);
      if (mKeepTimes) {
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, SysPath(target).c_str(), times, AT_SYMLINK_NOFOLLOW);
      }
    }
  }
  return ok;
}

bool TFileCopier::CopyFolder(const std::u16string& source, const std::u16string& target) {
  mFileCount = 0;
  mByteCount = 0;
  std::u16string from = IncludeTrailingBackslashW(source);
  std::u16string to = IncludeTrailingBackslashW(target);
  std::string realSource = RealFolderPath(from);
  // Copying a folder into itself would keep finding its own output. Comparing real paths also
  // catches a target that leads back through a link.
  if (IsSameOrInside(RealFolderPath(to), realSource)) return false;
  if (!ForceDirectoriesW(to)) return false;
  // The list object is kept for later calls and freed in Dispose.
  if (mListing == nullptr) mListing = New<TList>();
  bool ok = CopyTree(from, to, mListing);
  mListing->FreeItems();
  return ok;
}

// --- single calls ---------------------------------------------------------------------------------------

bool WriteAll(int fd, const uint8_t* buffer, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// No confirmation handler is attached, so without overwrite an existing target file gives
// kCopyTargetError instead of a question.
int32_t CopyOneFile(const std::u16string& source, const std::u16string& target, bool keepAttributes, bool keepTimes,
                    bool overwrite) {
  TRef<TFileCopier> copier = MakeRef<TFileCopier>();
  copier->SetKeepAttributes(keepAttributes);
  copier->SetKeepTimes(keepTimes);
  copier->SetOverwrite(overwrite);
  return copier->CopyFile(source, target);
}

// False can also mean a partial copy: entries that succeeded before or after a failed one stay in
// the target.
bool CopyFolderTree(const std::u16string& source, const std::u16string& target, bool keepAttributes, bool keepTimes,
                    bool overwrite) {
  TRef<TFileCopier> copier = MakeRef<TFileCopier>();
  copier->SetKeepAttributes(keepAttributes);
  copier->SetKeepTimes(keepTimes);
  copier->SetOverwrite(overwrite);
  return copier->CopyFolder(source, target);
}

}  // namespace slm
