#include "foundation/streams/kvTempManager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {

const char16_t* const kTempRootName = u"KORVELL_TEMP_ROOT";

namespace {

constexpr int kCreateAttempts = 100;

struct TTempEntry {
  std::u16string Path;                  // as created, without a trailing "/"
  TFileHandle Lock = kNoFileHandle;     // the lock file, held exclusively; none once given up
};

struct TTempState {
  std::mutex Lock;
  std::u16string Root;  // with a trailing "/"; empty until the first request succeeded
  std::map<std::u16string, TTempEntry> Folders;  // by the case-folded path
  pid_t Owner = 0;
  bool ExitHookInstalled = false;
  std::u16string Journal;                          // the folder of the safe-write notes, once made
  std::map<std::u16string, std::u16string> Notes;  // temporary file -> its note
  uint64_t NoteCount = 0;
};

// A note of the journal: the prefix and a number; the file holds the temporary file's path.
constexpr char16_t kNotePrefix[] = u"write-";
constexpr size_t kMaxNoteSize = 8192;

// Never destroyed: the release at exit runs after static destructors may have begun.
TTempState& TempState() {
  static TTempState* state = new TTempState;
  return *state;
}


std::u16string KeyOf(const std::u16string& path) {
  std::u16string p = path;
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  return FoldCaseAllW(p);
}

std::u16string LockFileOf(const std::u16string& folder) { return folder + u".lock"; }

// A folder of our own, mode 0700: made when missing; refused when it is a symbolic link, no folder
// or another user's. False with errno set.
bool EnsurePrivateFolder(const std::u16string& path) {
  std::string p = SysPath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())) {
    errno = EPERM;
    ok = false;
  }
  // A root of ours that others may enter is closed to them again.
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  int code = errno;
  ::close(fd);
  errno = code;
  return ok;
}

// True when path still names the file open as fd: a lock taken on a file whose name has gone (or
// names another file now) guards nothing.
bool StillNamed(const std::string& path, int fd) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Drops a held lock file: the name goes while the lock is still held, so that no sweeper can
// take a lock of a folder that is about to vanish.
void DropLock(TTempEntry& entry) {
  ::unlink(SysPath(LockFileOf(entry.Path)).c_str());
  if (entry.Lock != kNoFileHandle) FileAPI->CloseHandle(entry.Lock);
  entry.Lock = kNoFileHandle;
}

bool FolderTreeGone(const std::u16string& folder) {
  try {
    return DeleteFolderTree(folder);
  } catch (const std::exception&) {
    return false;
  }
}

// Deletes the temporary files that the notes in an ended instance's folder name: only files (or
// links, never followed) that bear a safe write's temporary name.
void DeleteNotedFiles(const std::u16string& folder) {
  std::vector<std::u16string> notes;
  TFindData data;
  TSearchHandle h = FileAPI->FindFirst(folder + u"/" + kNotePrefix + u"*", data);
  if (h == kNoSearchHandle) return;
  do {
    if ((data.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0) notes.push_back(data.Name);
  } while (FileAPI->FindNext(h, data));
  FileAPI->FindClose(h);
  for (const std::u16string& note : notes) {
    int fd = ::open(SysPath(folder + u"/" + note).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[kMaxNoteSize];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) continue;
    const std::string path(buffer, static_cast<size_t>(n));
    if (path.empty() || path[0] != '/' || !IsDecodableUTF8(reinterpret_cast<const uint8_t*>(path.data()), path.size()))
      continue;
    if (!IsSiblingTempName(ExtractFileNameW(UTF8ToWide(path)))) continue;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(path.c_str());
  }
}

// Removes the folder of one lock file when nobody holds the lock.
void SweepOne(const std::u16string& root, const std::u16string& lockName) {
  std::u16string lockPath = root + lockName;
  std::u16string folder = lockPath.substr(0, lockPath.size() - 5);
  std::string lock8 = SysPath(lockPath);
  // No link is followed, and nothing waits for a lock.
  int fd = ::open(lock8.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  bool mine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
              StillNamed(lock8, fd);
  if (mine) {
    DeleteNotedFiles(folder);
    bool gone = FileAPI->GetAttributes(folder) == -1 || FolderTreeGone(folder);
    // A folder that stays keeps its lock file for the next sweep.
    if (gone) ::unlink(lock8.c_str());
  }
  ::close(fd);
}

// "[" + a GUID's 36 characters + "].lock": the only lock files a temporary folder has. Any other
// name ("..lock", ".lock") could name the root itself or something that is no temporary folder.
bool IsTempLockName(const std::u16string& name) {
  static constexpr char16_t kPattern[] = u"[XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX].lock";
  constexpr size_t kLength = sizeof kPattern / sizeof kPattern[0] - 1;
  if (name.size() != kLength) return false;
  for (size_t i = 0; i < kLength; ++i) {
    if (kPattern[i] == u'X' ? HexDigitValue(name[i]) < 0 : name[i] != kPattern[i]) return false;
  }
  return true;
}

void Sweep(const std::u16string& root) {
  std::vector<std::u16string> names;
  TFindData data;
  TSearchHandle h = FileAPI->FindFirst(root + u"*.lock", data);
  if (h != kNoSearchHandle) {
    do {
      bool plain = (data.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
      if (plain && IsTempLockName(data.Name)) names.push_back(data.Name);
    } while (FileAPI->FindNext(h, data));
    FileAPI->FindClose(h);
  }
  for (const std::u16string& name : names) {
    try {
      SweepOne(root, name);
    } catch (const std::exception&) {
      // One entry that cannot be swept does not stop the others.
    }
  }
}

// A release of one folder; the lock stays held when the folder cannot be deleted, unless
// giveUp (the end of the program) lets it go for the next sweep.
bool ReleaseEntry(TTempEntry& entry, bool giveUp) {
  if (FileAPI->GetAttributes(entry.Path) == -1) {
    DropLock(entry);
    return false;
  }
  if (!FolderTreeGone(entry.Path)) {
    if (giveUp && entry.Lock != kNoFileHandle) {
      FileAPI->CloseHandle(entry.Lock);
      entry.Lock = kNoFileHandle;
    }
    return false;
  }
  DropLock(entry);
  return true;
}

// A child made by fork without exec inherits the parent's lock descriptors: it owns none of the
// folders and must not delete them.
void ForgetInheritedFolders(TTempState& state) {
  pid_t self = ::getpid();
  if (state.Owner == self) return;
  for (auto& [key, entry] : state.Folders)
    if (entry.Lock != kNoFileHandle) ::close(entry.Lock);
  state.Folders.clear();
  state.Journal.clear();
  state.Notes.clear();
  state.Owner = self;
}

void ReleaseAll(TTempState& state) {
  ForgetInheritedFolders(state);
  for (auto& [key, entry] : state.Folders) ReleaseEntry(entry, true);
  state.Folders.clear();
  state.Journal.clear();
  state.Notes.clear();
}

// A thread that holds the registry while the program ends is not waited for long: the system
// lets the locks go with the process, and the next sweep removes the folders.
void ReleaseAllAtExit() {
  TTempState& state = TempState();
  for (int i = 0; i < 100; ++i) {
    if (state.Lock.try_lock()) {
      std::lock_guard<std::mutex> guard(state.Lock, std::adopt_lock);
      ReleaseAll(state);
      return;
    }
    SleepMs(10);
  }
}

// The root, made and swept on first use. Failures are assertions, or with quiet an empty result.
std::u16string RootLocked(TTempState& state, bool quiet = false) {
  ForgetInheritedFolders(state);
  if (!state.Root.empty()) return state.Root;
  std::u16string userRoot =
      JoinPathW(GetTempFolder(false), u"slidemill-" + UTF8ToWide(std::to_string(::geteuid())));
  std::u16string root = JoinPathW(userRoot, kTempRootName) + u"/";
  if (!EnsurePrivateFolder(userRoot) || !EnsurePrivateFolder(root)) {
    if (quiet) return std::u16string();
    SLM_FAIL("VendorTemp Create Error: " + WideToUTF8(root));
  }
  Sweep(root);
  if (!DirectoryExistsW(root)) {
    if (quiet) return std::u16string();
    SLM_FAIL("Temp Path not Found");
  }
  state.Root = root;
  if (!state.ExitHookInstalled) {
    state.ExitHookInstalled = true;
    std::atexit(ReleaseAllAtExit);
  }
  return root;
}

}  // namespace

std::u16string GetTempRoot() {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return RootLocked(state);
}

namespace {

std::u16string CreateFolderLocked(TTempState& state, const std::u16string& root, bool withBackslash) {
  int32_t lastError = 0;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::u16string guid = GUIDToStrW(NewGUID());
    std::u16string folder = root + u"[" + guid.substr(1, guid.size() - 2) + u"]";
    // The lock comes first and the folder second (and they go in the opposite order), so that a
    // folder never exists without a lock file.
    TFileHandle lock = FileAPI->CreateFile(LockFileOf(folder), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
    if (lock == kNoFileHandle) {
      lastError = errno;
      // Something (a cleaner of old temporary files) removed the root while we ran: make it again.
      if (lastError == ENOENT) {
        std::u16string userRoot = ExtractFilePathW(ExcludeTrailingBackslashW(root), false);
        if (!EnsurePrivateFolder(userRoot) || !EnsurePrivateFolder(root)) lastError = errno;
      }
      continue;
    }
    // A sweeper may have taken and removed the fresh, still unlocked file before our lock: that
    // lock would guard a name that is gone, and the folder would never be swept after a crash.
    if (!StillNamed(SysPath(LockFileOf(folder)), lock)) {
      lastError = EBUSY;
      FileAPI->CloseHandle(lock);
      continue;
    }
    TTempEntry entry{folder, lock};
    if (!FileAPI->CreateDir(folder)) {
      lastError = errno;
      DropLock(entry);
      continue;
    }
    state.Folders[KeyOf(folder)] = entry;
    return withBackslash ? folder + u"/" : folder;
  }
  throw EFileError(lastError);
}

// Writes a note of the journal; false when it cannot.
bool WriteNote(const std::u16string& note, const std::u16string& tempName) {
  const std::string path = WideToUTF8(tempName);
  int fd = ::open(SysPath(note).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::write(fd, path.data(), path.size()) == static_cast<ssize_t>(path.size());
  ::close(fd);
  if (!ok) ::unlink(SysPath(note).c_str());
  return ok;
}

}  // namespace

std::u16string CreateTempFolder(bool withBackslash) {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  return CreateFolderLocked(state, RootLocked(state), withBackslash);
}

void NoteSafeWriteFile(const std::u16string& tempName) {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  try {
    const std::u16string root = RootLocked(state, true);
    if (root.empty() || WideToUTF8(tempName).size() >= kMaxNoteSize) return;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (state.Journal.empty()) state.Journal = CreateFolderLocked(state, root, false);
      const std::u16string note =
          state.Journal + u"/" + kNotePrefix + UTF8ToWide(std::to_string(++state.NoteCount));
      if (WriteNote(note, tempName)) {
        state.Notes[tempName] = note;
        return;
      }
      // The folder went (a cleaner of old temporary files): a new one.
      state.Journal.clear();
    }
  } catch (const std::exception&) {
    // Unnoted, the write goes on; only a crash in it would leave its file behind.
  }
}

void ForgetSafeWriteFile(const std::u16string& tempName) {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  ForgetInheritedFolders(state);
  auto it = state.Notes.find(tempName);
  if (it == state.Notes.end()) return;
  ::unlink(SysPath(it->second).c_str());
  state.Notes.erase(it);
}

bool SweepTemporaryFiles() {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  try {
    const std::u16string root = RootLocked(state, true);
    if (root.empty()) return false;
    Sweep(root);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReleaseTempFolder(const std::u16string& path) {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  ForgetInheritedFolders(state);
  auto it = state.Folders.find(KeyOf(path));
  if (it == state.Folders.end()) return false;
  if (!ReleaseEntry(it->second, false)) return false;
  state.Folders.erase(it);
  return true;
}

void ReleaseAllTempFolders() {
  TTempState& state = TempState();
  std::lock_guard<std::mutex> guard(state.Lock);
  ReleaseAll(state);
}

}  // namespace slm
