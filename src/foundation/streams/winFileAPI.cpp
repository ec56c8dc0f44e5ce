/*
 * Gives Win32-style file calls on top of Linux system calls: UTF-16 names, access flags and
 * attribute bits come in, SysPath turns names into UTF-8, and mode bits and errno stand behind
 * what goes out. The TFileAPI methods are the lower layer, reached through the FileAPI pointer or,
 * for plain handle work such as Seek and Read, as static calls; the handle functions above them
 * turn failures into exceptions. Since errno carries the reason of a failure, clean-up code has to
 * preserve it. Safe writing has a fixed order: CreateSiblingTempFile, write and close, then
 * ReplaceFileWith or DiscardSiblingTempFile, with the temporary name noted from before the file
 * exists until it is renamed or discarded.
 */
#include "foundation/streams/winFileAPI.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/base/PlatformDebug.h"
#include "platform/base/PlatformSystem.h"
#include "foundation/streams/kvTempManager.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

namespace {

// Only the slash separates path parts here. A backslash is an ordinary name character until
// DocumentPathW converts it.
constexpr char16_t kSep = u'/';


// errno survives the clean-up code of a failed call.
class TKeepErrno {
 public:
  // The value is taken at construction and put back at the end of the scope, so the object must be
  // declared before the first clean-up call. That is why such clean-up often sits in a block of
  // its own.
  TKeepErrno() : mErrno(errno) {}
  ~TKeepErrno() { errno = mErrno; }

 private:
  int mErrno;
};

mode_t CurrentUmask() {
  // /proc tells the mask without changing it (umask() would, for every thread at once).
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    // Position 6 is just past "Umask:". The digits are octal: "Umask:\t0022" gives 022, which is
    // 18 in decimal.
    const size_t digits = line.find_first_not_of(" \t", 6);
    unsigned mask = 0;
    if (digits != std::string::npos &&
        std::from_chars(line.data() + digits, line.data() + line.size(), mask, 8).ec == std::errc())
      return static_cast<mode_t>(mask & 0777);
  }
  // Used when /proc cannot be read or has no such line; 022 is the customary mask.
  return 022;
}

// --- attributes and entries -------------------------------------------------------------------

struct TEntryStat {
  // False means that the entry could not be examined; errno then holds the reason and the other
  // fields mean nothing.
  bool Valid = false;
  mode_t Mode = 0;
  int64_t Size = 0;
  TFileTime Birth = 0, Access = 0, Write = 0;
};

// statx is tried first because it can report the time of birth, which fstatat cannot. A relative
// name is looked up in dirFd; AT_FDCWD stands for the current folder.
TEntryStat StatEntry(int dirFd, const char* name, bool follow) {
  TEntryStat s;
  int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  struct statx x {};
  if (::statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &x) == 0) {
    s.Valid = true;
    s.Mode = x.stx_mode;
    s.Size = static_cast<int64_t>(x.stx_size);
    s.Access = UnixTimeToFileTime(x.stx_atime.tv_sec, x.stx_atime.tv_nsec);
    s.Write = UnixTimeToFileTime(x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec);
    // A file system that keeps no birth time leaves the STATX_BTIME bit out of the answer's mask,
    // and the last write time stands in for it.
    s.Birth = (x.stx_mask & STATX_BTIME) ? UnixTimeToFileTime(x.stx_btime.tv_sec, x.stx_btime.tv_nsec) : s.Write;
    return s;
  }
  // ENOSYS comes from a kernel without statx, and EPERM can come from a sandbox that refuses the
  // call; both are worth a second try with fstatat. Other errors, such as ENOENT, are the real
  // answer.
  if (errno != ENOSYS && errno != EPERM) return s;
  struct stat st {};
  if (::fstatat(dirFd, name, &st, flags) != 0) return s;
  s.Valid = true;
  s.Mode = st.st_mode;
  s.Size = st.st_size;
  s.Access = UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  s.Write = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  s.Birth = s.Write;
  return s;
}

// The owner's write bit alone decides the read-only attribute, and a leading dot the hidden one. A
// regular file ".cfg" with mode 0444 gets ARCHIVE, READONLY and HIDDEN, while "." and ".." are not
// counted as hidden.
uint32_t AttributesOf(mode_t mode, const std::u16string& name) {
  uint32_t a = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if (!(mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == u'.' && !IsDotName(name)) a |= FILE_ATTRIBUTE_HIDDEN;
  return a;
}

// Describes one entry; a symbolic link by its target (when it has one) plus the reparse bit.
bool FillFindData(int dirFd, const char* name, const std::u16string& wideName, TFindData& data) {
  // The entry itself is examined first, without following a link, so that a dangling link still
  // counts as present.
  TEntryStat s = StatEntry(dirFd, name, false);
  if (!s.Valid) return false;
  uint32_t extra = 0;
  if (S_ISLNK(s.Mode)) {
    extra = FILE_ATTRIBUTE_REPARSE_POINT;
    TEntryStat t = StatEntry(dirFd, name, true);
    if (t.Valid) {
      s = t;
    } else {
      // The size the system reports for a link is the length of its target text, which is no use
      // as a file size.
      s.Size = 0;
    }
  }
  data = TFindData();
  data.Name = wideName;
  // If the target was found, s now holds the target's mode and no longer says "link". So extra
  // together with a non-link mode means a link that resolves.
  if (extra && !S_ISLNK(s.Mode)) {
    data.Attributes = AttributesOf(s.Mode, wideName) | extra;
  } else if (extra) {
    // A dangling link: only the link itself and its name.
    data.Attributes = extra | (wideName.size() > 0 && wideName[0] == u'.' ? FILE_ATTRIBUTE_HIDDEN : 0);
  } else {
    data.Attributes = AttributesOf(s.Mode, wideName);
  }
  data.Size = S_ISDIR(s.Mode) ? 0 : s.Size;
  data.CreationTime = s.Birth;
  data.LastAccessTime = s.Access;
  data.LastWriteTime = s.Write;
  return true;
}

// --- masks ------------------------------------------------------------------------------------

std::u32string CodePoints(const std::u16string& s) {
  // Joins surrogate pairs so that a "?" in a mask stands for one whole character. D83D DE00
  // becomes 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is passed on
  // unchanged.
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// Matches without recursion by remembering only the latest star, and on a mismatch lets that star
// take one more character. For "abcbd" and "a*bd", the first "b" fits but "c" is not "d", so the
// star grows to "b" and then "bc", after which "bd" matches to the end.
bool Glob(const std::u32string& name, const std::u32string& mask) {
  size_t n = 0, m = 0, starM = std::u32string::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == U'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u32string::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  // The name is used up, so whatever is left of the mask may only be stars; "ab" therefore fails
  // against "abc".
  return m == mask.size();
}

// mask is already case-folded.
bool MatchesMask(const std::u16string& name, const std::u32string& mask) {
  // Under Win32 rules "*.*" also takes names without a dot, which the plain matcher would refuse.
  if (mask == U"*" || mask == U"*.*") return true;
  std::u32string n = CodePoints(FoldCaseAllW(name));
  if (Glob(n, mask)) return true;
  size_t len = mask.size();
  // A mask ending in ".*" also takes a name without an extension: "readme.*" is tried again as
  // "readme".
  if (len >= 2 && mask[len - 2] == U'.' && mask[len - 1] == U'*') return Glob(n, mask.substr(0, len - 2));
  // A mask ending in a dot asks for names that have no dot at all: "read*." matches "readme" but
  // not "readme.txt".
  if (len >= 2 && mask[len - 1] == U'.' && n.find(U'.') == std::u32string::npos)
    return Glob(n, mask.substr(0, len - 1));
  return false;
}

// The state behind a TSearchHandle, which is this object's address as a number. FindFirst creates
// it and FindClose deletes it.
struct TSearch {
  DIR* Dir = nullptr;         // null for a search of one exact name (already answered)
  std::u32string FoldedMask;  // case-folded code points
};

// --- file creation helpers --------------------------------------------------------------------

int OpenCloexec(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started later, and O_NOCTTY keeps a terminal
    // opened by name from becoming the controlling one. An open interrupted by a signal is
    // repeated.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Copies from the current position of one descriptor to that of the other until the end of the
// input. On false, part of the data may already be written, so the caller has to drop the output.
bool CopyFileData(int from, int to) {
  static constexpr size_t kChunk = 1 << 16;
  std::vector<char> buf(kChunk);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), kChunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    // write may take fewer bytes than it is given, so the rest of the chunk is offered again from
    // where it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, buf.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += w;
    }
  }
}

// The move of a file to another file system: a safe copy (mode and times kept), then the old name
// goes.
bool MoveAcross(const std::u16string& oldName, const std::u16string& newName, bool replace) {
  std::string from = SysPath(oldName);
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return false;
  // Only regular files are carried over by copying. Folders, links and devices fail with EXDEV,
  // the same error that the plain rename gave.
  if (!S_ISREG(st.st_mode)) {
    errno = EXDEV;
    return false;
  }
  struct stat existing {};
  // Checked before the copy so that a taken name costs no copying.
  if (!replace && ::lstat(SysPath(newName).c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  int in = OpenCloexec(from, O_RDONLY);
  if (in < 0) return false;
  std::u16string temp;
  int out = CreateSiblingTempFile(newName, temp);
  if (out < 0) {
    TKeepErrno keep;
    ::close(in);
    return false;
  }
  // These times were read before the copy, so reading the source does not show in the access time
  // that is carried over.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  // The order matters: the times are set after the data because writing would renew them, and
  // fsync comes last so that content, mode and times are flushed before the old name goes.
  bool ok = CopyFileData(in, out) && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0 &&
            ::fsync(out) == 0;
  {
    TKeepErrno keep;
    ::close(in);
    // Some file systems report a write error only at close, so a failing close counts as a failed
    // copy.
    if (::close(out) != 0) ok = false;
  }
  // The copy may have taken long, so the target name is looked up again; the rename that follows
  // would replace whatever is there.
  if (ok && !replace && ::lstat(SysPath(newName).c_str(), &existing) == 0) {
    errno = EEXIST;
    ok = false;
  }
  if (ok) ok = ReplaceFileWith(temp, newName);
  if (!ok) {
    DiscardSiblingTempFile(temp);
    return false;
  }
  // The source goes last. If it cannot be removed, the result is false and both files exist.
  return ::unlink(from.c_str()) == 0;
}

// Translates Win32 sharing into an flock mode, with 0 for no lock. An opener that lets others
// write takes none; otherwise writing takes an exclusive lock and reading a shared one, so two
// such readers coexist while a writer is refused. flock is advisory: it binds only those who ask
// for it.
int LockFor(uint32_t access, uint32_t shareMode) {
  if (shareMode & FILE_SHARE_WRITE) return 0;
  if (access & (GENERIC_WRITE | GENERIC_ALL)) return LOCK_EX;
  if (access & GENERIC_READ) return LOCK_SH;
  return 0;
}

}  // namespace

// A file time counts steps of 100 nanoseconds from an earlier epoch than Unix time. One second and
// 500 nanoseconds give 10000000 + 5 plus the epoch offset; a remainder below 100 nanoseconds is
// dropped.
TFileTime UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
  return seconds * 10000000 + nanoseconds / 100 + kFileTimeOfUnixEpoch;
}

// --- TFileAPI ---------------------------------------------------------------------------------

namespace {
// constinit has the object ready before any code runs, so static initialisers in other source
// files can already use FileAPI.
constinit TFileAPI gDefaultFileAPI;
}
TFileAPI* FileAPI = &gDefaultFileAPI;

// A null module means the program itself; otherwise the handle must come from dlopen, since dlinfo
// reads its link map. The main program's map has an empty name, so that case also ends at the
// program's file name.
std::u16string TFileAPI::GetModuleFileName(HMODULE module) {
  if (module != nullptr) {
    struct link_map* map = nullptr;
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0')
      return ShortPathW(WideFromSys(map->l_name));
  }
  return ShortPathW(WideFromSys(platform::ProgramFileName()));
}

// The kernel keeps the arguments apart with zero bytes. They are joined by blanks, and an empty
// argument or one with a blank or tab is put in quotes: prog, "my file" and "-x" become prog "my
// file" -x.
std::u16string TFileAPI::GetCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string line;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    std::u16string arg = WideFromSys(all.substr(start, end - start));
    if (!line.empty()) line += u' ';
    if (arg.empty() || arg.find_first_of(u" \t") != std::u16string::npos)
      line += u'"' + arg + u'"';
    else
      line += arg;
    // Steps over the zero byte. The one after the last argument ends the loop and adds no empty
    // argument.
    start = end + 1;
  }
  return line;
}

std::u16string TFileAPI::GetCurrentDir() {
  std::string dir;
  if (!platform::GetCurrentDirectory(dir)) return std::u16string();
  return ShortPathW(WideFromSys(dir));
}

bool TFileAPI::SetCurrentDir(const std::u16string& path) { return ::chdir(SysPath(path).c_str()) == 0; }

TSearchHandle TFileAPI::FindFirst(const std::u16string& pattern, TFindData& data) {
  size_t slash = pattern.rfind(kSep);
  std::u16string folder = slash == std::u16string::npos ? u"." : pattern.substr(0, slash + 1);
  std::u16string mask = slash == std::u16string::npos ? pattern : pattern.substr(slash + 1);
  if (mask.empty()) {
    errno = ENOENT;
    return kNoSearchHandle;
  }
  if (!HasWildcards(mask)) {
    // One exact name: that entry alone.
    if (!FillFindData(AT_FDCWD, SysPath(pattern).c_str(), mask, data)) {
      // A missing name in a folder that is there is "no match", as for masks.
      struct stat st {};
      if (errno == ENOENT && ::stat(SysPath(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) errno = 0;
      return kNoSearchHandle;
    }
    // The answer is already in data. The search object has no open folder, so the next FindNext
    // reports the end, yet the handle still has to go to FindClose.
    return reinterpret_cast<TSearchHandle>(new TSearch());
  }
  DIR* dir = ::opendir(SysPath(folder).c_str());
  if (dir == nullptr) return kNoSearchHandle;
  auto* search = new TSearch();
  search->Dir = dir;
  // The mask is folded once here; MatchesMask folds each name to the same form before comparing.
  search->FoldedMask = CodePoints(FoldCaseAllW(mask));
  auto handle = reinterpret_cast<TSearchHandle>(search);
  if (FindNext(handle, data)) return handle;
  {
    // Closing the search must not disturb the errno from FindNext, by which the caller tells "no
    // match" from an error.
    TKeepErrno keep;
    FindClose(handle);
  }
  return kNoSearchHandle;
}

// Moves on to the next matching entry. False with errno 0 is the normal end of the listing; false
// with another errno is a failure.
bool TFileAPI::FindNext(TSearchHandle handle, TFindData& data) {
  if (handle == kNoSearchHandle || handle == 0) {
    errno = EBADF;
    return false;
  }
  auto* search = reinterpret_cast<TSearch*>(handle);
  if (search->Dir == nullptr) {
    errno = 0;
    return false;
  }
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells which. It is
    // cleared on each round because the calls for the previous entry may have set it.
    errno = 0;
    struct dirent* entry = ::readdir(search->Dir);
    if (entry == nullptr) return false;  // errno 0 at the end
    std::u16string name = WideFromSys(entry->d_name);
    if (!MatchesMask(name, search->FoldedMask)) continue;
    // An entry that vanished since the listing is passed over.
    if (FillFindData(::dirfd(search->Dir), entry->d_name, name, data)) return true;
  }
}

// Frees the search object, so a handle may be closed once only and not used afterwards.
bool TFileAPI::FindClose(TSearchHandle handle) {
  if (handle == kNoSearchHandle || handle == 0) {
    errno = EBADF;
    return false;
  }
  auto* search = reinterpret_cast<TSearch*>(handle);
  bool ok = search->Dir == nullptr || ::closedir(search->Dir) == 0;
  delete search;
  return ok;
}

// Returns the attribute bits, or -1 if the entry cannot be examined. A caller must test for -1
// before looking at single bits, because -1 has all of them set.
int32_t TFileAPI::GetAttributes(const std::u16string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  TFindData data;
  if (!FillFindData(AT_FDCWD, SysPath(path).c_str(), ExtractFileNameW(path), data)) return -1;
  return static_cast<int32_t>(data.Attributes);
}

// Only the read-only attribute has an effect; the others have no counterpart in the mode bits.
// Links are followed, so the target's mode changes.
bool TFileAPI::SetAttributes(const std::u16string& path, uint32_t attributes) {
  std::string p = SysPath(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  // Read-only takes all three write bits away: 0644 becomes 0444. Clearing it gives back the
  // owner's bit and those the umask permits: 0444 becomes 0644 under umask 022 and 0664 under 002.
  mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~static_cast<mode_t>(0222))
                                                         : (mode | S_IWUSR | (0222 & ~CurrentUmask()));
  // Skipping a needless chmod lets a user who does not own the file succeed when nothing has to
  // change.
  if (wanted == mode) return true;
  return ::chmod(p.c_str(), wanted) == 0;
}

// The umask reduces 0777. Missing parent folders are not made; ForceDirectoriesW does that.
bool TFileAPI::CreateDir(const std::u16string& path) { return ::mkdir(SysPath(path).c_str(), 0777) == 0; }

bool TFileAPI::RemoveDir(const std::u16string& path) { return ::rmdir(SysPath(path).c_str()) == 0; }

// Opens in stages whose order matters: open without truncating, check type and read-only bit,
// return to blocking mode, lock, and only then cut the content. A refusal at any stage thus leaves
// an existing file's content as it was.
TFileHandle TFileAPI::CreateFile(const std::u16string& path, uint32_t access, uint32_t shareMode, const void*,
                                 uint32_t disposition, uint32_t flagsAndAttributes, TFileHandle) {
  bool wantsWrite = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
  bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  // ftruncate needs a descriptor open for writing, so a disposition that truncates opens for
  // reading and writing even if the caller asked only to read.
  int accessFlags = (access & GENERIC_ALL) || ((access & GENERIC_READ) && wantsWrite) || (truncates && !wantsWrite)
                        ? O_RDWR
                        : wantsWrite ? O_WRONLY : O_RDONLY;
  // Non-blocking only while opening, so that a pipe without a writer cannot hang the open.
  int flags = accessFlags | O_NONBLOCK;
  // The mode counts only when the file is created here. A file created as read-only can still be
  // written through this descriptor, because the mode is checked at later opens.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  std::string p = SysPath(path);
  // SysPath also returns an empty string for a name that holds a zero byte, so such names end here
  // as not found.
  if (p.empty()) {
    errno = ENOENT;
    return kNoFileHandle;
  }
  bool created = false;
  int fd = -1;
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes the check for an existing file and the creation one step, so created is true
      // only if this call made the file.
      fd = OpenCloexec(p, flags | O_CREAT | O_EXCL, mode);
      created = fd >= 0;
      break;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
      fd = OpenCloexec(p, flags);
      break;
    case OPEN_ALWAYS:
    case CREATE_ALWAYS:
      // Open first: whether the file was made here decides the checks below.
      for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // Another process may create the file between the failed open and the exclusive create, or
        // delete it before the next open, so the pair is repeated. The limit of 8 also ends the
        // case of a dangling link, where open says ENOENT and the exclusive create says EEXIST
        // each time.
        fd = OpenCloexec(p, flags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = OpenCloexec(p, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) created = true;
        else if (errno != EEXIST) break;
      }
      break;
    default:
      errno = EINVAL;
      return kNoFileHandle;
  }
  if (fd < 0) return kNoFileHandle;
  // The error code is passed as an argument and so read before close runs, which could overwrite
  // errno.
  auto fail = [fd](int code) {
    ::close(fd);
    errno = code;
    return kNoFileHandle;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(errno);
  // Linux opens a folder for reading without complaint, so the refusal has to be made here unless
  // the caller asks for folders by the backup flag.
  if (S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) return fail(EISDIR);
  // The read-only attribute refuses writing to an existing file (also to a privileged user).
  if (!created && S_ISREG(st.st_mode) && (wantsWrite || truncates) && !(st.st_mode & S_IWUSR)) return fail(EACCES);
  int fl = ::fcntl(fd, F_GETFL);
  // From here on, reads and writes wait for data as usual.
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return fail(errno);
  if (int lock = LockFor(access, shareMode)) {
    int r;
    do {
      // LOCK_NB refuses at once where a plain flock would wait for the other holder.
      r = ::flock(fd, lock | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    // A conflict with another opener is reported as EBUSY, the same code that DeleteFile uses for
    // a held file.
    if (r != 0) return fail(errno == EWOULDBLOCK ? EBUSY : errno);
  }
  // Only after the lock: a file held by another opener is never cut.
  if (truncates && !created && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) return fail(errno);
  return fd;
}

int64_t TFileAPI::GetFileSize(TFileHandle handle) {
  struct stat st {};
  if (::fstat(handle, &st) != 0) return -1;
  return st.st_size;
}

bool TFileAPI::CloseHandle(TFileHandle handle) {
  if (handle < 0) {
    errno = EBADF;
    return false;
  }
  // The descriptor is gone even when close reports an error; never close it twice.
  return ::close(handle) == 0 || errno == EINTR;
}

bool TFileAPI::MoveFile(const std::u16string& oldName, const std::u16string& newName, uint32_t flags) {
  std::string from = SysPath(oldName), to = SysPath(newName);
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  int r;
  if (replace) {
    r = ::rename(from.c_str(), to.c_str());
  } else {
    // The kernel checks for the new name and renames in one step, so no file can slip in between.
    r = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    // EINVAL also comes from moving a folder into itself; the plain rename below then fails with
    // the same error.
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace form.
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
      }
      r = ::rename(from.c_str(), to.c_str());
    }
  }
  if (r == 0) return true;
  // EXDEV means that the two names lie on different file systems, where rename cannot work. The
  // copy is made only if the caller permits it.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED)) return MoveAcross(oldName, newName, replace);
  return false;
}

bool TFileAPI::DeleteFile(const std::u16string& path) {
  std::string p = SysPath(path);
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return false;
  // Comes before the folder check, so that a link to a folder is removed as a link.
  if (S_ISLNK(st.st_mode)) return ::unlink(p.c_str()) == 0;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) return ::unlink(p.c_str()) == 0;
  // unlink asks only for write permission on the folder, so the file's own read-only state has to
  // be enforced here.
  if (!(st.st_mode & S_IWUSR)) {
    errno = EACCES;
    return false;
  }
  // A file that a non-sharing opener holds cannot be deleted.
  int fd = OpenCloexec(p, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
  // If the file cannot be opened, for instance without read permission, the lock test is skipped
  // and unlink decides.
  if (fd >= 0) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      ::close(fd);
      errno = EBUSY;
      return false;
    }
  }
  // The descriptor, and with it the exclusive lock, is kept until after unlink, so a non-sharing
  // CreateFile in between is refused.
  bool ok = ::unlink(p.c_str()) == 0;
  if (fd >= 0) {
    TKeepErrno keep;
    ::close(fd);
  }
  return ok;
}

// No version is looked up; the answer is -1 for any path.
int32_t TFileAPI::GetFileVersion(const std::u16string&) { return -1; }

// No short form is looked up: name8 receives the whole path in the ANSI code page, and the result
// is false each time. False therefore does not mean that name8 is unset.
bool TFileAPI::GetShortPath(const std::u16string& path, std::string& name8) {
  std::vector<uint8_t> bytes = WideToCodePage(path.data(), static_cast<int>(path.size()), CP_ACP);
  name8.assign(bytes.begin(), bytes.end());
  return false;
}

// Returns the new position counted from the start of the file, or -1 with errno set. An unknown
// origin gives EINVAL.
int64_t TFileAPI::Seek(TFileHandle handle, uint32_t origin, int64_t distance) {
  int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    errno = EINVAL;
    return -1;
  }
  off_t r = ::lseek(handle, static_cast<off_t>(distance), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

// Cuts or extends the file at the current position, which itself stays put. An extended part reads
// as zeros.
bool TFileAPI::SetEndOfFile(TFileHandle handle) {
  off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0) return false;
  int r;
  do {
    r = ::ftruncate(handle, pos);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Repeats short reads until count bytes have come or the input ends. True with done below count
// therefore means the end of the file, and on false done still tells how much arrived before the
// error.
bool TFileAPI::Read(TFileHandle handle, void* buffer, int32_t count, int32_t& done) {
  done = 0;
  auto* p = static_cast<char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return true;
}

bool TFileAPI::Write(TFileHandle handle, const void* buffer, int32_t count, int32_t& done) {
  done = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(handle, p + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write without progress is taken as a full disk; otherwise the loop would go on without
    // end.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<int32_t>(n);
  }
  return true;
}

bool TFileAPI::FlushBuffers(TFileHandle handle) {
  int r;
  do {
    r = ::fsync(handle);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// --- file errors ------------------------------------------------------------------------------

EFileError::EFileError() : EFileError(static_cast<int32_t>(errno)) {}

// The form without arguments passes errno on to this one, so it has to be constructed right after
// the failed call, before anything else can change errno.
EFileError::EFileError(int32_t code) : Exception(SystemErrorText(code)), ErrorCode(code) {}

EFileOpenError::EFileOpenError(const std::u16string& fileName, int32_t code) : EFileError(WideToUTF8(fileName), code) {}

// --- handle-level operations ------------------------------------------------------------------

TFileHandle FileOpenHandle(const std::u16string& name, uint32_t access, uint32_t shareMode, uint32_t disposition) {
  TFileHandle handle = kNoFileHandle;
  int32_t error = 0;
  try {
    handle = FileAPI->CreateFile(name, access, shareMode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, kNoFileHandle);
    // Saved at once, before other calls change it. The value has a meaning only if the handle is
    // negative.
    error = errno;
  } catch (...) {
    // An exception from CreateFile becomes an EFileOpenError like any other failure, with code 0
    // because no errno was saved.
    handle = kNoFileHandle;
  }
  if (handle < 0) throw EFileOpenError(name, error);
  return handle;
}

int64_t FileSeekHandle(TFileHandle handle, uint32_t origin, int64_t distance) {
  int64_t r = TFileAPI::Seek(handle, origin, distance);
  if (r == -1) throw EFileSeekError();
  return r;
}

int64_t FileSizeHandle(TFileHandle handle) {
  int64_t r = FileAPI->GetFileSize(handle);
  if (r == -1) throw EFileError();
  return r;
}

// SetEndOfFile works at the current position, so the position is noted, moved to the new size and
// put back. After shrinking from 100 to 10 bytes with the position at 50, it is 50 again, beyond
// the end.
void FileSetSizeHandle(TFileHandle handle, int64_t size) {
  int64_t position = TFileAPI::Seek(handle, FILE_CURRENT, 0);
  if (position == -1 || TFileAPI::Seek(handle, FILE_BEGIN, size) == -1 || !TFileAPI::SetEndOfFile(handle) ||
      TFileAPI::Seek(handle, FILE_BEGIN, position) == -1)
    throw EFileAccessError();
}

// Like FileSetSizeHandle, but the caller names the position to end at, so the present one is not
// asked for.
void FileTruncateHandle(TFileHandle handle, int64_t position, int64_t size) {
  if (TFileAPI::Seek(handle, FILE_BEGIN, size) == -1 || !TFileAPI::SetEndOfFile(handle) ||
      TFileAPI::Seek(handle, FILE_BEGIN, position) == -1)
    throw EFileAccessError();
}

namespace {
// The part of buffer[offset, offset + count) that lies inside the buffer.
int32_t ClipToBuffer(size_t bufferSize, int32_t offset, int32_t count) {
  // A buffer of 10 with offset 8 and count 5 has room for 2, so the result is 2. A negative
  // offset, or one beyond the end, gives 0.
  if (offset < 0 || count <= 0 || static_cast<size_t>(offset) > bufferSize) return 0;
  size_t room = bufferSize - static_cast<size_t>(offset);
  return static_cast<size_t>(count) > room ? static_cast<int32_t>(room) : count;
}
}  // namespace

int32_t FileReadHandle(TFileHandle handle, std::span<uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = ClipToBuffer(buffer.size(), offset, count);
  int32_t done = 0;
  // With nothing to transfer the offset is left out, so that a bad offset does not form a pointer
  // outside the buffer.
  if (!TFileAPI::Read(handle, buffer.data() + (n > 0 ? offset : 0), n, done)) throw EFileReadError();
  return done;
}

// The count is cut to what the buffer holds, without an error; a caller that must write everything
// has to compare the result with count.
int32_t FileWriteHandle(TFileHandle handle, std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  int32_t n = ClipToBuffer(buffer.size(), offset, count);
  int32_t done = 0;
  if (!TFileAPI::Write(handle, buffer.data() + (n > 0 ? offset : 0), n, done)) throw EFileWriteError();
  return done;
}

void FileCloseHandle(TFileHandle handle) {
  if (!FileAPI->CloseHandle(handle)) throw EFileAccessError();
}

// --- path forms -------------------------------------------------------------------------------

std::u16string LongPathW(const std::u16string& path) {
  // Paths of up to 247 UTF-16 units, and those that already carry the prefix, stay as they are.
  if (path.size() <= 247 || path.rfind(u"\\\\?\\", 0) == 0) return path;
  // A network path gives up one of its two backslashes: \\server\share becomes
  // \\?\UNC\server\share.
  if (path.rfind(u"\\\\", 0) == 0) return u"\\\\?\\UNC" + path.substr(1);
  return u"\\\\?\\" + path;
}

std::u16string ShortPathW(const std::u16string& text) {
  // The UNC form has to be tested before the plain prefix, or UNC would remain in the result as a
  // folder name. Position 7 is the backslash after UNC, so \\?\UNC\server\share becomes
  // \\server\share again.
  if (text.size() >= 8 && text.rfind(u"\\\\?\\", 0) == 0 && (text[4] == u'U' || text[4] == u'u') &&
      (text[5] == u'N' || text[5] == u'n') && (text[6] == u'C' || text[6] == u'c') && text[7] == u'\\')
    return u"\\" + text.substr(7);
  if (text.rfind(u"\\\\?\\", 0) == 0) return text.substr(4);
  return text;
}

bool HasDriveLetterW(const std::u16string& path) {
  return path.size() >= 2 && path[1] == u':' &&
         ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
}

std::u16string DocumentPathW(const std::u16string& path) {
  std::u16string out = path;
  std::replace(out.begin(), out.end(), u'\\', kSep);
  return out;
}

// Finds a path whose letter case may differ from the one on disk: "Img/Logo.PNG" can resolve to
// "img/logo.png". The exact spelling is tried first for the whole path, then for each component.
// On false, resolved is empty.
bool FindExistingPathW(const std::u16string& path, std::u16string& resolved) {
  resolved.clear();
  if (path.empty() || HasDriveLetterW(path)) return false;
  if (FileAPI->GetAttributes(path) != -1) {
    resolved = path;
    return true;
  }
  std::u16string out = PathRootLength(path) ? u"/" : u"";
  size_t pos = out.size();
  while (pos < path.size()) {
    size_t end = path.find(kSep, pos);
    if (end == std::u16string::npos) end = path.size();
    std::u16string part = path.substr(pos, end - pos);
    bool last = end >= path.size();
    // Empty parts from doubled slashes, "." and ".." are taken over as they stand. Only a
    // component that is missing in its exact spelling costs a folder listing.
    if (!part.empty() && !IsDotName(part) && FileAPI->GetAttributes(out + part) == -1) {
      // Look the component up in its folder, ignoring case.
      std::u16string folder = out.empty() ? u"./" : out;
      std::u16string best;
      TFindData data;
      TSearchHandle h = FileAPI->FindFirst(folder + u"*", data);
      if (h != kNoSearchHandle) {
        do {
          // Several names may differ only in case. The smallest one is taken, so that the result
          // does not depend on the order of the listing: "LOGO.png" wins over "logo.png".
          if (!IsDotName(data.Name) && SameFileNameW(data.Name, part) && (best.empty() || data.Name < best))
            best = data.Name;
        } while (FileAPI->FindNext(h, data));
        FileAPI->FindClose(h);
      }
      if (best.empty()) return false;
      part = best;
    }
    out += part;
    if (!last) out += kSep;
    pos = end + 1;
  }
  resolved = out;
  return true;
}

// --- path utilities ---------------------------------------------------------------------------

std::u16string IncludeTrailingBackslashW(const std::u16string& path) {
  // The separator is a slash despite the function's name. An empty path becomes "/", the root.
  if (!path.empty() && path.back() == kSep) return path;
  return path + kSep;
}

// Takes off one slash at most, and "/" becomes empty; callers that must keep the root treat it
// apart.
std::u16string ExcludeTrailingBackslashW(const std::u16string& path) {
  if (!path.empty() && path.back() == kSep) return path.substr(0, path.size() - 1);
  return path;
}

std::u16string GetCurrentDirW(bool withBackslash) {
  std::u16string dir = FileAPI->GetCurrentDir();
  if (withBackslash) return IncludeTrailingBackslashW(dir);
  return dir == u"/" ? dir : ExcludeTrailingBackslashW(dir);
}

bool SetCurrentDirW(const std::u16string& path) { return FileAPI->SetCurrentDir(path); }

int PathRootLength(const std::u16string& path) { return !path.empty() && path[0] == kSep ? 1 : 0; }

std::u16string ExtractPathRootW(const std::u16string& path) {
  return path.substr(0, static_cast<size_t>(PathRootLength(path)));
}

// The search starts before the last character, so a final slash does not count: "a/b/" gives "a/",
// or "a" without the separator. A name without a folder gives an empty string, and the root stays
// "/" in both forms.
std::u16string ExtractFilePathW(const std::u16string& path, bool withBackslash) {
  if (path.size() < 2) return std::u16string();
  size_t slash = path.rfind(kSep, path.size() - 2);
  if (slash == std::u16string::npos) return std::u16string();
  if (slash == 0) return u"/";
  return path.substr(0, withBackslash ? slash + 1 : slash);
}

std::u16string ExtractFileNameW(const std::u16string& path) {
  std::u16string p = ExcludeTrailingBackslashW(path);
  size_t slash = p.rfind(kSep);
  return slash == std::u16string::npos ? p : p.substr(slash + 1);
}

// Returns the 1-based position of the last dot in the last path part, or the length plus one if
// there is none: "a.txt" gives 2, and "a.b/c" gives 6.
int FindExtensionPosW(const std::u16string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    char16_t c = path[i - 1];
    if (c == u'.') return static_cast<int>(i);
    if (c == kSep) break;
  }
  return static_cast<int>(path.size()) + 1;
}

// Counts the dot: "a.txt" has position 2 and length 5, so 5 - 2 + 1 = 4. A dot at the very end is
// not an extension and gives 0, while ".profile" is all extension.
int FileExtLengthW(const std::u16string& path) {
  int pos = FindExtensionPosW(path);
  int len = static_cast<int>(path.size());
  if (pos > len || pos == len) return 0;
  return len - pos + 1;
}

std::u16string ExtractFileExtW(const std::u16string& path) {
  int n = FileExtLengthW(path);
  return n == 0 ? std::u16string() : path.substr(path.size() - static_cast<size_t>(n));
}

// Cuts before the dot and adds one if ext lacks it: "a.txt" with "png" becomes "a.png". Without an
// extension the position is the length plus one, so nothing is cut. An empty ext removes the dot
// too.
std::u16string ChangeFileExtW(const std::u16string& path, const std::u16string& ext) {
  std::u16string out = path.substr(0, static_cast<size_t>(FindExtensionPosW(path) - 1));
  if (ext.empty()) return out;
  if (ext[0] != u'.') out += u'.';
  return out + ext;
}

bool DirectoryExistsW(const std::u16string& path) {
  int32_t a = FileAPI->GetAttributes(path);
  return a != -1 && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExistsW(const std::u16string& path) {
  int32_t a = FileAPI->GetAttributes(path);
  return a != -1 && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// FileExistsW also accepts pipes and devices, since it only rules out folders; this accepts
// regular files alone, or links to them.
bool IsPlainFileW(const std::u16string& path) {
  struct stat st {};
  const std::string p = SysPath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsTextDocumentFileW(const std::u16string& path) {
  struct stat st {};
  const std::string p = SysPath(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxTextFileSize;
}

namespace {
// Another process may create the folder first, so a failed creation counts as success if the
// folder is there afterwards.
bool CreatedOrThere(const std::u16string& path) { return FileAPI->CreateDir(path) || DirectoryExistsW(path); }
}  // namespace

// Works up to the nearest existing folder and creates downwards from there: with only "/a"
// present, "/a/b/c" makes "/a/b" and then "/a/b/c". A relative path whose first folder is missing
// fails, because that folder has no parent part.
bool ForceDirectoriesW(const std::u16string& path) {
  if (path.empty()) return false;
  if (DirectoryExistsW(path)) return true;
  std::u16string dir = ExcludeTrailingBackslashW(path);
  std::u16string parent = ExtractFilePathW(dir, false);
  if (parent.empty()) return false;
  if (!DirectoryExistsW(parent) && !ForceDirectoriesW(parent)) return false;
  return CreatedOrThere(dir);
}

bool ForceDirectoriesDefW(const std::u16string& path, bool emptyResult) {
  if (path.empty()) return emptyResult;
  if (DirectoryExistsW(path)) return true;
  std::u16string dir = ExcludeTrailingBackslashW(path);
  std::u16string parent = ExtractFilePathW(dir, false);
  // Here the recursion has reached the first part of a relative path. With emptyResult true it is
  // created in the current folder, where ForceDirectoriesW would give up.
  if (parent.empty()) return emptyResult && CreatedOrThere(dir);
  if (parent != u"/" && !DirectoryExistsW(parent) && !ForceDirectoriesDefW(parent, emptyResult)) return false;
  return CreatedOrThere(dir);
}

// Tries a plain delete, then one more after clearing the read-only attribute. False means that the
// entry could not be examined, as when it does not exist; if it is there but cannot be deleted,
// its attributes are put back and an exception is thrown.
bool ForceDeleteFile(const std::u16string& path) {
  if (FileAPI->DeleteFile(path)) return true;
  int32_t attributes = FileAPI->GetAttributes(path);
  if (attributes == -1) return false;
  FileAPI->SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
  if (FileAPI->DeleteFile(path)) return true;
  // Saved before SetAttributes, which can overwrite errno.
  int32_t code = errno;
  FileAPI->SetAttributes(path, static_cast<uint32_t>(attributes));
  throw EFileAccessError(code);
}

bool RemoveFolder(const std::u16string& path) {
  std::u16string folder = IncludeTrailingBackslashW(path);
  int32_t attributes = FileAPI->GetAttributes(folder);
  bool readOnly = attributes != -1 && (attributes & FILE_ATTRIBUTE_READONLY);
  // The value passed lacks the read-only bit, and that is what makes the folder writable; the
  // directory bit itself has no effect in SetAttributes.
  if (readOnly && !FileAPI->SetAttributes(folder, FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (FileAPI->RemoveDir(folder)) return true;
  if (readOnly) {
    TKeepErrno keep;
    FileAPI->SetAttributes(folder, static_cast<uint32_t>(attributes));
  }
  return false;
}

namespace {

// Deletes what the open folder holds, by handles relative to it, so that an entry swapped for a
// link meanwhile is removed as a link and never followed. False at the first failure.
bool DeleteFolderContentAt(int folderFd) {
  struct stat st {};
  if (::fstat(folderFd, &st) != 0) return false;
  // A folder's entries can only go while the folder itself is writable.
  if (!(st.st_mode & S_IWUSR) && ::fchmod(folderFd, (st.st_mode & 07777) | S_IWUSR | (0222 & ~CurrentUmask())) != 0)
    return false;
  // closedir closes the descriptor it was given. The copy lets the listing end while folderFd,
  // which the calls below need, stays open for the caller.
  const int listFd = ::dup(folderFd);
  if (listFd < 0) return false;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    TKeepErrno keep;
    ::close(listFd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // Opens real folders only: a file gives ENOTDIR and a link ELOOP, and both go on to the
    // removal of a plain entry below.
    const int childFd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd >= 0) {
      // Each level of the tree holds two descriptors open, the folder and its listing, so a very
      // deep tree can reach the process limit and fail.
      ok = DeleteFolderContentAt(childFd);
      {
        TKeepErrno keep;
        ::close(childFd);
      }
      ok = ok && ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0;
      continue;
    }
    if (errno != ENOTDIR && errno != ELOOP) {
      ok = false;
      break;
    }
    // Not a folder (or a link to one): the entry itself goes. A file that a non-sharing opener
    // holds stays, as DeleteFile refuses it; a read-only file goes all the same.
    const int fileFd = ::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fileFd >= 0) {
      struct stat fileStat {};
      // Only a lock conflict counts as held. A file that cannot be opened or locked for another
      // reason goes on to unlinkat, which decides.
      const bool held = ::fstat(fileFd, &fileStat) == 0 && S_ISREG(fileStat.st_mode) &&
                        ::flock(fileFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fileFd);
      if (held) {
        errno = EBUSY;
        ok = false;
        break;
      }
    }
    // Without AT_REMOVEDIR this refuses a folder, so one put in the entry's place meanwhile is not
    // removed.
    ok = ::unlinkat(folderFd, name, 0) == 0;
  }
  {
    TKeepErrno keep;
    ::closedir(dir);
  }
  return ok;
}

}  // namespace

bool DeleteFolderTree(const std::u16string& path) {
  if (path.empty()) return false;
  // "/" keeps its slash, so that it yields an empty name below and is refused there.
  std::u16string folder = path.size() > 1 ? ExcludeTrailingBackslashW(path) : path;
  const std::string sys = SysPath(folder);
  if (sys.empty()) {
    errno = ENOENT;
    return false;
  }
  // The folder is opened by its name inside its parent, without following a link: a link given
  // as the tree (or put there meanwhile) is removed itself.
  const size_t slash = sys.rfind('/');
  // Splits at the last slash: "a/b" gives "a" and "b", "/b" gives "/" and "b", and a bare "b" has
  // the current folder as its parent.
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : sys.substr(0, slash);
  const std::string name = slash == std::string::npos ? sys : sys.substr(slash + 1);
  // The root, "." and ".." have no name of their own in a parent from which they could be removed.
  if (name.empty() || name == "." || name == "..") {
    errno = EINVAL;
    return false;
  }
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) return false;
  bool ok;
  const int folderFd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd >= 0) {
    ok = DeleteFolderContentAt(folderFd);
    {
      TKeepErrno keep;
      ::close(folderFd);
    }
    ok = ok && ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
  } else {
    struct stat st {};
    // Reached when the name is not a folder that can be opened. Only a link is removed here; a
    // plain file stays and gives false.
    ok = (errno == ELOOP || errno == ENOTDIR) && ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode) && ::unlinkat(parentFd, name.c_str(), 0) == 0;
  }
  {
    TKeepErrno keep;
    ::close(parentFd);
  }
  return ok;
}

// Compares upper-case copies, so case is ignored, but takes the result from the original path.
// From "/a/b" to "/a/c/d.txt" the common part is "/a/"; the remaining "b/" gives one "../", and
// the result is "../c/d.txt". If either path is relative, path comes back unchanged.
std::u16string ExtractRelativePathW(const std::u16string& baseFolder, const std::u16string& path) {
  std::u16string base = UpperCaseW(IncludeTrailingBackslashW(baseFolder));
  std::u16string upper = UpperCaseW(path);
  size_t root = static_cast<size_t>(PathRootLength(base));
  if (root == 0 || static_cast<size_t>(PathRootLength(upper)) != root || base.compare(0, root, upper, 0, root) != 0)
    return path;
  size_t i = root;
  size_t mark = root;
  while (i < base.size() && i < upper.size() && base[i] == upper[i]) {
    // mark moves only past a complete component: "/a/bc" and "/a/bd" share "/a/" and not "/a/b".
    if (base[i] == kSep) mark = i + 1;
    ++i;
  }
  // The path ends exactly where a folder of the base ends, so that folder is common as well. Base
  // "/a/b/c/" with path "/a/b" gives "../".
  if (i == upper.size() && i < base.size() && base[i] == kSep) mark = i + 1;
  std::u16string out;
  for (size_t k = mark; k < base.size(); ++k)
    if (base[k] == kSep) out += u"../";
  // mark was found in the upper-case copies but indexes the original here, so this relies on
  // UpperCaseW keeping the length.
  if (mark < path.size()) out += path.substr(mark);
  return out;
}

// Puts exactly one separator at the joint, so a name that starts with a slash still ends up below
// the folder: "a" and "/x" give "a/x". An empty name leaves the folder with a final slash.
std::u16string JoinPathW(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  bool folderEnds = folder.back() == kSep;
  bool nameStarts = !name.empty() && name[0] == kSep;
  if (folderEnds && nameStarts) return folder + name.substr(1);
  if (folderEnds || nameStarts) return folder + name;
  return folder + kSep + name;
}

std::u16string JoinPathPartsW(const std::vector<std::u16string>& parts, bool keepFinalBackslash) {
  std::u16string out;
  bool first = true;
  for (const std::u16string& part : parts) {
    out = first ? part : JoinPathW(out, part);
    first = false;
  }
  // The length check keeps a result of "/" from becoming empty.
  if (!keepFinalBackslash && out.size() > 1) out = ExcludeTrailingBackslashW(out);
  return out;
}

// MOVEFILE_REPLACE_EXISTING is not passed, so an existing newName makes the move fail with EEXIST.
bool FileMove(const std::u16string& oldName, const std::u16string& newName) {
  return FileAPI->MoveFile(oldName, newName, MOVEFILE_COPY_ALLOWED);
}

bool SameFileNameW(const std::u16string& a, const std::u16string& b) { return a.size() == b.size() && SameTextW(a, b); }

std::u16string FoldCaseAllW(const std::u16string& text) {
  return FoldCaseW(text, 1, static_cast<int>(text.size()));
}

// --- safe writing -----------------------------------------------------------------------------

std::u16string SafeWriteTargetW(const std::u16string& path) {
  std::string p = SysPath(path);
  struct stat st {};
  // A rename onto a link would replace the link itself. For a link, the file it leads to is
  // therefore returned, so that the link survives the write.
  if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(p.c_str(), nullptr);
  // A dangling link cannot be resolved and is returned as it stands.
  if (real == nullptr) return path;
  std::u16string out = WideFromSys(real);
  std::free(real);
  return out;
}

// The name lies in the target's own folder, so that the later rename stays within one file system.
// "report.txt" gives a name such as ".report.txt.0a1b2c3d4e5f.tmp"; an empty result means that no
// random bytes were to be had.
std::u16string NewSiblingTempName(const std::u16string& target) {
  std::u16string folder = ExtractFilePathW(target, true);
  std::u16string name = ExtractFileNameW(target);
  // Keep the name short enough for any file system's limit.
  if (name.size() > 40) {
    // 40 units take at most 120 bytes in UTF-8, and the dots, digits and ending add 18, well below
    // the usual limit of 255. The cut moves back by one unit if it would split a surrogate pair.
    size_t cut = 40;
    if (name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut;
    name.resize(cut);
  }
  uint8_t random[6] = {};
  if (!platform::RandomBytes(random, sizeof random)) return std::u16string();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3], random[4],
                random[5]);
  return folder + u"." + name + u"." + WideFromSys(hex) + u".tmp";
}

// Recognises the form that NewSiblingTempName makes and has to change along with it. The shortest
// such name has 19 characters: a dot, one character of the name, a dot, 12 digits and ".tmp".
bool IsSiblingTempName(const std::u16string& name) {
  static const std::u16string kTail = u".tmp";
  if (name.size() < 19 || name[0] != u'.' || name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const size_t hexStart = name.size() - kTail.size() - 12;
  if (name[hexStart - 1] != u'.') return false;
  for (size_t i = hexStart; i < hexStart + 12; ++i) {
    const char16_t c = name[i];
    // The digits are written with %02x, so upper-case letters do not belong to the form.
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  }
  return true;
}

TFileHandle CreateSiblingTempFile(const std::u16string& target, std::u16string& tempName) {
  tempName.clear();
  struct stat st {};
  // An existing target hands its mode on to the new file; without one, the umask applied to 0666
  // decides.
  bool keepMode = ::stat(SysPath(target).c_str(), &st) == 0;
  if (keepMode && !S_ISREG(st.st_mode)) {
    // Only a plain file is replaced: never a folder, a device or a pipe.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return kNoFileHandle;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::u16string candidate = NewSiblingTempName(target);
    if (candidate.empty()) return kNoFileHandle;
    // Noted before it exists: a writer killed at any point leaves nothing unnoted.
    NoteSafeWriteFile(candidate);
    // O_EXCL refuses a name that exists, even as a link, so no foreign file is opened or
    // overwritten.
    int fd = OpenCloexec(SysPath(candidate), O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      const int error = errno;
      ForgetSafeWriteFile(candidate);
      errno = error;
      // The name was taken by chance; a new random one is tried, 16 times at most.
      if (error == EEXIST) continue;
      return kNoFileHandle;
    }
    // The mode is set explicitly because the one given to open is reduced by the umask.
    if (keepMode && ::fchmod(fd, st.st_mode & 07777) != 0) {
      TKeepErrno keep;
      ::close(fd);
      DiscardSiblingTempFile(candidate);
      return kNoFileHandle;
    }
    tempName = candidate;
    return fd;
  }
  errno = EEXIST;
  return kNoFileHandle;
}

// rename swaps the file in one step, so a reader sees either the old content or the new. The data
// should be flushed beforehand, as MoveAcross does. On false the temporary file is still there and
// still noted, and the caller has to discard it.
bool ReplaceFileWith(const std::u16string& tempName, const std::u16string& target) {
  if (::rename(SysPath(tempName).c_str(), SysPath(target).c_str()) != 0) return false;
  ForgetSafeWriteFile(tempName);
  std::u16string folder = ExtractFilePathW(target, true);
  // Flushing the folder puts the rename itself on disk; flushing the file covers only its content.
  int dir = OpenCloexec(folder.empty() ? std::string(".") : SysPath(folder), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);  // some file systems cannot flush a folder; the rename stands either way
    ::close(dir);
  }
  return true;
}

// Called on the way out of a failed write, so the errno of the real failure is kept for the
// caller. The note is dropped even if the file could not be removed.
void DiscardSiblingTempFile(const std::u16string& tempName) {
  TKeepErrno keep;
  ::unlink(SysPath(tempName).c_str());
  ForgetSafeWriteFile(tempName);
}

// --- the program ------------------------------------------------------------------------------

const std::u16string& ProgramFileName() {
  // Worked out at the first call and kept, so replacing FileAPI later has no effect on it.
  static const std::u16string name = FileAPI->GetModuleFileName(nullptr);
  return name;
}

const std::u16string& ProgramFolder() {
  static const std::u16string folder = ExtractFilePathW(ProgramFileName(), true);
  return folder;
}

// An empty result stands for a name that must not be used; the system calls refuse an empty path
// with ENOENT.
std::string SysPath(const std::u16string& path) {
  // The system ends a name at a zero byte: "a.txt\0.png" would open a.txt. No file has such a name.
  if (path.find(u'\0') != std::u16string::npos) return {};
  return WideToUTF8(path);
}
std::u16string WideFromSys(const std::string& text) { return platform::SystemTextToWide(text); }
bool IsDotName(const std::u16string& name) { return name == u"." || name == u".."; }
// Linux allows both characters in real names, so FindFirst treats such a name as a mask and not as
// one exact entry.
bool HasWildcards(const std::u16string& name) { return name.find_first_of(u"*?") != std::u16string::npos; }

}  // namespace slm
