/*
 * Reads file details, folder listings and link targets, converts file times, and presents mounted
 * file systems as drives. To list drives it parses the mount table, classifies each mount and
 * builds a drive object for those worth showing. A watcher thread polls the mount table and posts
 * a device-change message to the application's window; the drive manager hooks that message, waits
 * with a timer until the messages pause, and then announces one change. The drive API object and
 * the current manager are process-wide pointers, each behind its own mutex.
 */
#include "foundation/streams/winDiskUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/base/PlatformSystem.h"
#include "foundation/app/kvEvents.h"
#include "foundation/core/kvLists.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/winDebug.h"
#include "foundation/app/winHooks.h"
#include "foundation/app/winWndAPI.h"

namespace slm {

namespace {

constexpr int kMaxLinkHops = 40;                                 // as the system's own limit



// A trailing "/" names the same entry; the root keeps its own.
std::u16string WithoutTrailingSlash(const std::u16string& path) {
  std::u16string p = path;
  while (p.size() > 1 && p.back() == u'/') p.pop_back();
  return p;
}

std::u16string LastComponent(const std::u16string& path) {
  size_t slash = path.rfind(u'/');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// The entry itself, found through the file API. The file API takes "*" and "?" in a name as a mask,
// so such a name is looked for among the mask's matches.
bool FindEntry(const std::u16string& path, TFindData& data) {
  TSearchHandle h = FileAPI->FindFirst(path, data);
  if (h == kNoSearchHandle) return false;
  const std::u16string name = LastComponent(path);
  // For a name without wildcards the first match is the entry. A file really called "a*" may come
  // after "ab" among the matches, so there the search goes on until the name is equal.
  bool found = !HasWildcards(name) || data.Name == name;
  while (!found && FileAPI->FindNext(h, data)) found = data.Name == name;
  FileAPI->FindClose(h);
  // The search itself worked and just held no such name. Clearing errno keeps GetFileParams from
  // taking an old value for a refused access.
  if (!found) errno = 0;
  return found;
}

void FillParams(const TFindData& data, TFileParams& params) {
  params = TFileParams();
  params.Name = data.Name;
  size_t dot = data.Name.rfind(u'.');
  // The position counts from 1 and points at the last dot: "photo.jpg" gives 6. Without a dot it
  // is one past the end, so "README" gives 7, which FileInfoExtension reads as no extension.
  params.ExtensionPos = static_cast<int32_t>(dot == std::u16string::npos ? data.Name.size() + 1 : dot + 1);
  params.ShortName = data.AlternateName.empty() ? data.Name : data.AlternateName;
  params.Attributes = static_cast<uint16_t>(data.Attributes);
  params.Folder = (data.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  params.Size = params.Folder ? 0 : data.Size;
  // No compression attribute exists here: the bytes on disk are reported as the size.
  params.SizeOnDisk = params.Size;
  // The results are ignored on purpose of the format: a time that cannot be converted leaves its
  // structure all zero.
  FileTimeToLocalSystemTime(data.CreationTime, params.Created);
  FileTimeToLocalSystemTime(data.LastAccessTime, params.Accessed);
  FileTimeToLocalSystemTime(data.LastWriteTime, params.Written);
}

bool DefaultListCallback(void* data, int32_t index, const TFileParams& params, bool&) {
  // The data pointer is the list handed in by ListFolderMask. Returning true counts the entry, so
  // the indexes in the list run from 0 without gaps.
  static_cast<TList*>(data)->Add(New<TFileInfo>(params, index));
  return true;
}

int32_t EnumFolderAt(void* data, const std::u16string& folder, const std::u16string& mask,
                     const TEnumFolderCallback& callback, int hops) {
  TFindData found;
  TSearchHandle h = FileAPI->FindFirst(JoinPathW(folder, mask), found);
  if (h == kNoSearchHandle) {
    // Saved at once, before another call can change it. A value of 0 means the folder was readable
    // but nothing matched the mask, which is an empty result and no error.
    const int error = errno;
    switch (error) {
      case 0:
        return 0;
      case ENOENT:
      case ENOTDIR:
        throw EFolderNotFound(error);
      case EACCES:
      case EPERM: {
        std::u16string target;
        bool junction = false;
        // A refused folder may be a link, in which case its target is listed instead. The hop
        // count goes up with each link followed, so links that point at each other end in the
        // exception and not in endless recursion.
        if (hops < kMaxLinkHops && ReadReparseTarget(WithoutTrailingSlash(folder), target, junction))
          return EnumFolderAt(data, target, mask, callback, hops + 1);
        throw EFolderAccessDenied(error);
      }
      default:
        throw EFolderError(error);
    }
  }
  // Closes the search on every way out, including an exception from the callback or from the error
  // check after the loop.
  struct TCloser {
    TSearchHandle Handle;
    ~TCloser() { FileAPI->FindClose(Handle); }
  } closer{h};
  int32_t count = 0;
  bool stop = false;
  bool more = true;
  while (more) {
    if (!IsDotName(found.Name)) {
      TFileParams params;
      FillParams(found, params);
      if (callback) {
        // The index passed is the number of entries accepted so far. If a is accepted, b rejected
        // and c accepted, they see 0, 1 and 1, and the count is 2.
        if (callback(data, count, params, stop)) ++count;
      } else {
        ++count;
      }
      // Leaving here keeps "more" true, so the errno check below is skipped after a stop asked for
      // by the callback.
      if (stop) break;
    }
    more = FileAPI->FindNext(h, found);
  }
  if (!more) {
    // FindNext returns false both at the end and on failure; only errno 0 marks the normal end.
    // Entries already passed to the callback are not taken back when this throws.
    const int error = errno;
    switch (error) {
      case 0:
        break;
      case ENOENT:
      case ENOTDIR:
        throw EFolderNotFound(error);
      case EACCES:
      case EPERM:
        throw EFolderAccessDenied(error);
      default:
        throw EFolderError(error);
    }
  }
  return count;
}

// Checked before mktime is used, because mktime would quietly turn 31 April into 1 May.
bool ValidSystemTime(const TSystemTime& t) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12) return false;
  // Century years are leap years only when divisible by 400: 2000 has a 29 February, 1900 has
  // none.
  const bool leap = (t.wYear % 4 == 0 && t.wYear % 100 != 0) || t.wYear % 400 == 0;
  const int days = kDays[t.wMonth - 1] + (t.wMonth == 2 && leap ? 1 : 0);
  return t.wDay >= 1 && t.wDay <= days && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 &&
         t.wMilliseconds < 1000;
}

// --- mounts ---------------------------------------------------------------------------------------

// Mountinfo writes blank, tab, newline and backslash as "\" and three octal digits.
std::string DecodeMountField(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // Three more characters must follow the backslash. "My\040Disk" gives 0*64 + 4*8 + 0 = 32, a
    // blank. The first digit stops at 3 so that the value fits in a byte; a sequence that does not
    // fit the pattern is kept as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  // The character after the folder's name must be a slash, so "/media2" does not count as being
  // under "/media". For the folder "/" this test fails for ordinary paths, which is why
  // GetVolumeInfo treats it separately.
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

// "/dev/" + prefix + digits.
bool IsNumberedDevice(const std::string& source, const std::string& prefix) {
  const std::string head = "/dev/" + prefix;
  // At least one character has to follow the prefix: with "sr", "/dev/sr0" passes and "/dev/sr"
  // does not.
  if (source.size() <= head.size() || source.compare(0, head.size(), head) != 0) return false;
  for (size_t i = head.size(); i < source.size(); ++i)
    if (source[i] < '0' || source[i] > '9') return false;
  return true;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (value == n) return true;
  return false;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  // Reads to the end without asking for the size first, since files under /proc and /sys do not
  // report a usable one. An empty file succeeds with empty text.
  all << in.rdbuf();
  text = all.str();
  return true;
}

// The block device of major:minor, or its disk for a partition, is marked removable.
bool IsRemovableDevice(uint32_t major, uint32_t minor) {
  // Major number 0 belongs to file systems without a block device of their own, such as tmpfs or
  // network mounts.
  if (major == 0) return false;
  const std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  std::string flag;
  if (ReadWholeFile(base + "/removable", flag)) return !flag.empty() && flag[0] == '1';
  // A partition's entry has no such file. The path is a link into the device tree, where the
  // parent folder of a partition is its disk.
  if (ReadWholeFile(base + "/../removable", flag)) return !flag.empty() && flag[0] == '1';
  return false;
}

std::string RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  // An unresolvable path is returned unchanged, so comparisons with it simply find no match.
  if (!resolved) return path;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// udev writes unusual characters of a label as "\x" and two hexadecimal digits.
std::string DecodeLabelName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // Both digits are looked at only when they lie inside the name. "USB\x20Stick" gives 2*16 + 0
    // = 32, a blank; an incomplete sequence is copied unchanged.
    const int high = i + 3 < name.size() ? HexDigitValue(static_cast<unsigned char>(name[i + 2])) : -1;
    const int low = i + 3 < name.size() ? HexDigitValue(static_cast<unsigned char>(name[i + 3])) : -1;
    if (name[i] == '\\' && name[i + 1] == 'x' && high >= 0 && low >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 3;
      continue;
    }
    out += name[i];
  }
  return out;
}

// The file-system label of a device, from /dev/disk/by-label.
std::u16string LabelOfDevice(const std::string& source) {
  // Sources such as "tmpfs" or "server:/share" are no device paths and have no label here.
  if (source.empty() || source[0] != '/') return std::u16string();
  const std::string device = RealPath(source);
  DIR* dir = ::opendir("/dev/disk/by-label");
  if (!dir) return std::u16string();
  std::u16string label;
  while (struct dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The entries in this folder are links to devices, and the source may be one too, so both
    // sides are resolved before they are compared.
    if (RealPath("/dev/disk/by-label/" + name) == device) {
      label = WideFromSys(DecodeLabelName(name));
      break;
    }
  }
  ::closedir(dir);
  return label;
}

std::u16string DriveRoot(const std::string& mountPoint) { return IncludeTrailingBackslashW(WideFromSys(mountPoint)); }

std::mutex gDriveAPILock;
TDriveAPI* gDriveAPI = nullptr;

std::mutex gDriveManagerLock;
TWinDriveManager* gManager = nullptr;  // the manager handed out; no reference of its own

TDriveManager* WinDriveManagerGetter() {
  // The new manager is constructed while the lock is held, so its constructor must not call this
  // getter. Dispose clears the pointer under the same lock, and the next call then makes a fresh
  // manager.
  std::lock_guard<std::mutex> guard(gDriveManagerLock);
  if (gManager) {
    gManager->AddRef();
    return gManager;
  }
  gManager = New<TWinDriveManager>();
  return gManager;
}

// The unit's start-up, whenever the unit is part of the program.
[[maybe_unused]] const TDriveManagerGetter gPreviousGetter = RegisterWinDriveManager();

}  // namespace

// --- file information -------------------------------------------------------------------------------

bool FileTimeToLocalSystemTime(TFileTime time, TSystemTime& local) {
  local = TSystemTime();
  if (time < 0) return false;
  // File times count units of 100 nanoseconds, so 10000000 of them make a second.
  const int64_t sinceEpoch = time - kFileTimeOfUnixEpoch;
  int64_t seconds = sinceEpoch / 10000000;
  int64_t rest = sinceEpoch % 10000000;
  // Division rounds towards zero, so times before 1970 need a correction. One unit before the
  // epoch gives 0 seconds and rest -1, which becomes -1 seconds and rest 9999999, or 999
  // milliseconds.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return false;
  // The same year range that ValidSystemTime accepts; outside it the result stays all zero.
  if (tm.tm_year + 1900 < 1601 || tm.tm_year + 1900 > 30827) return false;
  local.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
  local.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  local.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  local.wDay = static_cast<uint16_t>(tm.tm_mday);
  local.wHour = static_cast<uint16_t>(tm.tm_hour);
  local.wMinute = static_cast<uint16_t>(tm.tm_min);
  local.wSecond = static_cast<uint16_t>(tm.tm_sec);
  local.wMilliseconds = static_cast<uint16_t>(rest / 10000);
  return true;
}

bool LocalSystemTimeToFileTime(const TSystemTime& local, TFileTime& time) {
  time = 0;
  if (!ValidSystemTime(local)) return false;
  struct tm tm {};
  tm.tm_year = local.wYear - 1900;
  tm.tm_mon = local.wMonth - 1;
  tm.tm_mday = local.wDay;
  tm.tm_hour = local.wHour;
  tm.tm_min = local.wMinute;
  tm.tm_sec = local.wSecond;
  // A negative value makes mktime work out for itself whether summer time applies on that date.
  tm.tm_isdst = -1;
  errno = 0;
  const time_t t = ::mktime(&tm);
  // The result -1 is also the valid time one second before the epoch. With errno cleared
  // beforehand, only a nonzero errno marks it as a failure.
  if (t == static_cast<time_t>(-1) && errno != 0) return false;
  time = static_cast<int64_t>(t) * 10000000 + local.wMilliseconds * 10000LL + kFileTimeOfUnixEpoch;
  return true;
}

bool GetFileParams(const std::u16string& path, TFileParams& params) {
  const std::u16string p = WithoutTrailingSlash(path);
  TFindData data;
  if (!FindEntry(p, data)) {
    // Only a refused access is worth a second try through the link target; a missing entry is
    // final. The parameters then carry the target's name, not the link's, and one link is followed
    // at most.
    if (errno != EACCES && errno != EPERM) return false;
    std::u16string target;
    bool junction = false;
    if (!ReadReparseTarget(p, target, junction) || !FindEntry(target, data)) return false;
  }
  if (IsDotName(data.Name)) return false;
  FillParams(data, params);
  return true;
}

bool ReadReparseTarget(const std::u16string& path, std::u16string& target, bool& isJunction) {
  target.clear();
  // No path through this function sets it to true.
  isJunction = false;
  const std::u16string p = WithoutTrailingSlash(path);
  const int32_t attributes = FileAPI->GetAttributes(p);
  if (attributes == -1 || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const std::string sys = SysPath(p);
  std::string buffer(256, '\0');
  // readlink cuts a long target without saying so. A result that fills the buffer may be
  // incomplete, so the buffer doubles from 256 bytes and the call is repeated; a target that still
  // fills 65536 bytes is a failure.
  for (;;) {
    ssize_t n = ::readlink(sys.c_str(), buffer.data(), buffer.size());
    if (n <= 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      break;
    }
    if (buffer.size() >= 65536) return false;
    buffer.resize(buffer.size() * 2);
  }
  std::u16string link = WideFromSys(buffer);
  // A relative target counts from the folder holding the link: "/a/b" pointing to "c" means
  // "/a/c". The target is not checked for existence.
  target = link[0] == u'/' ? link : JoinPathW(ExtractFilePathW(p, true), link);
  return true;
}

bool ReadFileAttributes(const std::u16string& path, uint32_t& attributes) {
  attributes = 0;
  const std::u16string p = WithoutTrailingSlash(path);
  const int32_t a = FileAPI->GetAttributes(p);
  if (a != -1) {
    attributes = static_cast<uint32_t>(a);
    return true;
  }
  // When the direct query fails, the entry may still be found by searching its folder, which can
  // supply the attributes too.
  TFindData data;
  if (!FindEntry(p, data) || IsDotName(data.Name)) return false;
  attributes = data.Attributes;
  return true;
}

bool SetFileAttributesQuiet(const std::u16string& path, uint32_t attributes) {
  return FileAPI->SetAttributes(path, attributes);
}

bool SetFileTimes(const std::u16string& path, const TSystemTime& created, const TSystemTime& accessed,
                  const TSystemTime& written) {
  (void)created;
  uint32_t attributes = 0;
  if (!ReadFileAttributes(path, attributes)) return false;
  TFileTime access = 0, write = 0;
  // Both times must convert before the file is touched, so an invalid one changes neither.
  if (!LocalSystemTimeToFileTime(accessed, access) || !LocalSystemTimeToFileTime(written, write)) return false;
  auto toTimespec = [](TFileTime t) {
    const int64_t since = t - kFileTimeOfUnixEpoch;
    int64_t seconds = since / 10000000;
    int64_t rest = since % 10000000;
    // The nanoseconds must not be negative, so times before 1970 borrow a second: a rest of -1
    // becomes 9999999, which is 999999900 nanoseconds.
    if (rest < 0) {
      rest += 10000000;
      --seconds;
    }
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
  };
  const struct timespec times[2] = {toTimespec(access), toTimespec(write)};
  // Without the no-follow flag the times are set on the file a link points to, not on the link.
  return ::utimensat(AT_FDCWD, SysPath(path).c_str(), times, 0) == 0;
}

int32_t EnumFolder(void* data, const std::u16string& folder, const std::u16string& mask,
                   const TEnumFolderCallback& callback) {
  return EnumFolderAt(data, folder, mask, callback, 0);
}

int32_t ListFolder(const std::u16string& folder, TList* list) { return ListFolderMask(folder, u"*.*", list); }

int32_t ListFolderMask(const std::u16string& folder, const std::u16string& mask, TList* list) {
  SLM_ASSERT(list != nullptr, "Assertion failure");
  return EnumFolder(list, folder, mask, &DefaultListCallback);
}

std::u16string FileInfoExtension(const TFileInfo* info) {
  if (!info) return std::u16string();
  const std::u16string& name = info->Params.Name;
  const int32_t pos = info->Params.ExtensionPos;
  // "photo.jpg" with position 6 gives ".jpg", dot included. "README" has position 7, beyond its 6
  // characters, and gives an empty text.
  if (pos < 1 || static_cast<size_t>(pos) > name.size()) return std::u16string();
  return name.substr(static_cast<size_t>(pos - 1));
}

int64_t GetFileSize64(const std::u16string& path) {
  TFileParams params;
  // A folder yields 0, because its size is never filled in; -1 is left for an entry that cannot be
  // read.
  return GetFileParams(path, params) ? params.Size : -1;
}

// --- drives -------------------------------------------------------------------------------------

bool TCDDrive::LoadMedia() { return DriveAPI()->LoadMedia(mDevice); }
bool TCDDrive::EjectMedia() { return DriveAPI()->EjectMedia(mDevice); }

void TWinDrives::Dispose() {
  std::vector<TDrive*> drives;
  // The member list is emptied before the drives are freed, so the object does not refer to
  // released drives in the meantime.
  drives.swap(mDrives);
  for (TDrive* d : drives) d->Free();
  TDrives::Dispose();
}

TDrive* TWinDrives::Items(int32_t index) {
  if (index < 0 || index >= Count()) SLM_FAIL("Assertion failure");
  return mDrives[static_cast<size_t>(index)];
}

std::vector<TMountEntry> ParseMountInfo(const std::string& text) {
  std::vector<TMountEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string f;
    while (in >> f) fields.push_back(f);
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source.
    if (fields.size() < 8) continue;
    // The number of optional fields varies, so the separator has to be searched for. In "36 25
    // 8:17 / /media/usb rw shared:7 - vfat /dev/sdb1 rw" it is field 7, the type is field 8 and
    // the source field 9. A line without a separator or a type is skipped.
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 1 >= fields.size()) continue;
    TMountEntry e;
    const std::string& device = fields[2];
    const size_t colon = device.find(':');
    if (colon == std::string::npos) continue;
    const char* text = device.data();
    const char* end = text + device.size();
    uint32_t major = 0, minor = 0;
    auto m = std::from_chars(text, text + colon, major);
    auto n = std::from_chars(text + colon + 1, end, minor);
    // Both numbers must use up their whole text: "8:17" is accepted, while "8:1x" drops the line.
    if (m.ec != std::errc() || m.ptr != text + colon || n.ec != std::errc() || n.ptr != end) continue;
    e.Major = major;
    e.Minor = minor;
    e.Root = DecodeMountField(fields[3]);
    e.MountPoint = DecodeMountField(fields[4]);
    e.FileSystem = DecodeMountField(fields[dash + 1]);
    if (dash + 2 < fields.size()) e.Source = DecodeMountField(fields[dash + 2]);
    entries.push_back(std::move(e));
  }
  return entries;
}

std::vector<TMountEntry> ReadMountTable() {
  std::string text;
  if (!ReadWholeFile("/proc/self/mountinfo", text)) return {};
  return ParseMountInfo(text);
}

TMountClass ClassifyMount(const TMountEntry& entry, bool removableDevice) {
  const std::string& mp = entry.MountPoint;
  const std::string& fs = entry.FileSystem;
  if (mp.empty() || mp[0] != '/') return TMountClass::None;
  // The order of the tests decides the class. System places are ruled out first by path, then by
  // file system, and only then do network type, device and mount place count.
  for (const char* system : {"/proc", "/sys", "/dev", "/snap", "/boot"})
    if (IsUnder(mp, system)) return TMountClass::None;
  // Desktop systems mount removable media under /run/media, so that branch is spared from the
  // exclusion of /run.
  if (IsUnder(mp, "/run") && !IsUnder(mp, "/run/media")) return TMountClass::None;
  if (OneOf(fs, {"proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "mqueue", "hugetlbfs", "debugfs",
                 "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "binfmt_misc", "autofs",
                 "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs", "nfsd", "squashfs", "fuse.gvfsd-fuse",
                 "fuse.portal", "fuse.lxcfs"}))
    return TMountClass::None;
  // Of the memory file systems only the one mounted exactly at /tmp is shown as a drive.
  if (fs == "tmpfs" || fs == "ramfs") return mp == "/tmp" ? TMountClass::Memory : TMountClass::None;
  // Tested before the mount place, so an NFS share under /media is a network drive and not a
  // removable one.
  if (OneOf(fs, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "9p", "virtiofs", "glusterfs",
                 "davfs", "fuse.sshfs", "fuse.s3fs", "fuse.rclone", "fuse.davfs", "fuse.glusterfs"}))
    return TMountClass::Network;
  // The device name counts as well as the type, so a disc in /dev/sr0 with another file system is
  // still optical, even when mounted under /media.
  if (fs == "iso9660" || fs == "udf" || IsNumberedDevice(entry.Source, "sr")) return TMountClass::Optical;
  if (IsNumberedDevice(entry.Source, "fd")) return TMountClass::Floppy;
  if (IsUnder(mp, "/media") || IsUnder(mp, "/run/media") || removableDevice) return TMountClass::Removable;
  return TMountClass::Fixed;
}

int32_t DriveTypeOfClass(TMountClass mountClass) {
  switch (mountClass) {
    case TMountClass::Floppy:
    case TMountClass::Removable:
      return DRIVE_REMOVABLE;
    case TMountClass::Fixed:
      return DRIVE_FIXED;
    case TMountClass::Network:
      return DRIVE_REMOTE;
    case TMountClass::Optical:
      return DRIVE_CDROM;
    case TMountClass::Memory:
      return DRIVE_RAMDISK;
    case TMountClass::None:
      break;
  }
  return DRIVE_UNKNOWN;
}

bool TDriveAPI::LoadMedia(const std::u16string& device) {
  if (device.empty()) return false;
  // Opening without blocking lets the drive be reached when no disc is in it or the tray is open,
  // which is just when these commands are needed.
  const int fd = ::open(SysPath(device).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::ioctl(fd, CDROMCLOSETRAY, 0) == 0;
  ::close(fd);
  return ok;
}

bool TDriveAPI::EjectMedia(const std::u16string& device) {
  if (device.empty()) return false;
  const int fd = ::open(SysPath(device).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::ioctl(fd, CDROMEJECT, 0) == 0;
  ::close(fd);
  return ok;
}

bool TDriveAPI::GetVolumeInfo(const std::u16string& root, TVolumeInfo& info) {
  info = TVolumeInfo();
  const std::string path = SysPath(WithoutTrailingSlash(root));
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return false;
  // Only the low 32 bits of the file system id are kept, as the field holds no more.
  info.SerialNumber = static_cast<uint32_t>(vfs.f_fsid & 0xFFFFFFFFu);
  // The mount holding the folder: the last one of the longest mount point above it.
  const TMountEntry* best = nullptr;
  const std::vector<TMountEntry> table = ReadMountTable();
  for (const TMountEntry& e : table) {
    // Accepting equal lengths lets a later mount on the same point win, since it covers the
    // earlier one. For "/media/usb/x" the entry "/media/usb" beats "/". The chosen pointer refers
    // into the table, which therefore has to outlive its use below.
    if ((e.MountPoint == "/" || IsUnder(path, e.MountPoint)) &&
        (!best || e.MountPoint.size() >= best->MountPoint.size()))
      best = &e;
  }
  if (best) {
    info.FileSystemName = WideFromSys(best->FileSystem);
    info.VolumeName = LabelOfDevice(best->Source);
  }
  return true;
}

TDriveAPI* DriveAPI() {
  std::lock_guard<std::mutex> guard(gDriveAPILock);
  // Made on first use. The caller gets the shared object without a reference of its own and must
  // not keep the pointer past FinalizeDiskUtils.
  if (!gDriveAPI) gDriveAPI = New<TDriveAPI>();
  return gDriveAPI;
}

void FinalizeDiskUtils() {
  TDriveAPI* api = nullptr;
  {
    std::lock_guard<std::mutex> guard(gDriveAPILock);
    // Taken out under the lock but freed after it, so the object's release does not run with the
    // mutex held.
    api = std::exchange(gDriveAPI, nullptr);
  }
  Free(api);
}

// --- mount watcher --------------------------------------------------------------------------------

TMountWatcher::TMountWatcher(HWND window, platform::UINT message, std::string mountInfoPath)
    : mWindow(window), mMessage(message), mPath(std::move(mountInfoPath)) {}

bool TMountWatcher::Open() {
  // A watcher that is already open refuses a second call and keeps its descriptors.
  if (mTableFd >= 0) return false;
  mTableFd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (mTableFd < 0) return false;
  mWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Both descriptors have to exist before the thread starts, because Execute copies them at its
  // beginning. If either step fails, what was opened is closed again.
  if (mWakeFd < 0 || !Start()) {
    CloseHandles();
    return false;
  }
  return true;
}

void TMountWatcher::CloseHandles() {
  if (mTableFd >= 0) ::close(std::exchange(mTableFd, -1));
  if (mWakeFd >= 0) ::close(std::exchange(mWakeFd, -1));
}

void TMountWatcher::Terminate() {
  // The flag is set before the wake-up. The poll in Execute has no time limit, so without the
  // write the thread would sleep on until the mount table changes.
  TThread::Terminate();
  if (mWakeFd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(mWakeFd, &one, sizeof one);
  }
}

void TMountWatcher::Dispose() {
  // The thread has to end before its descriptors are closed; a closed number could be given to
  // another file while the poll still uses it.
  Terminate();
  // A thread that did not end keeps its descriptors (and TThread keeps the object for it).
  if (WaitForTimeout(kEndWaitMs)) CloseHandles();
  TThread::Dispose();
}

void TMountWatcher::Execute() {
  struct pollfd fds[2] = {{mTableFd, POLLPRI, 0}, {mWakeFd, POLLIN, 0}};
  while (!Terminated()) {
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      // An interrupted wait is no failure; the loop checks the flag and polls again.
      if (errno == EINTR) continue;
      DebugTrace("TMountWatcher: poll failed: " + SystemErrorText(errno));
      return;
    }
    // The wake-up value is never read back, since the thread ends as soon as it shows.
    if (fds[1].revents != 0) return;
    const short seen = fds[0].revents;
    // The kernel reports a changed table as "priority data with an error"; anything else ends it.
    if ((seen & (POLLPRI | POLLERR)) && !(seen & (POLLNVAL | POLLHUP))) {
      mChanges.fetch_add(1, std::memory_order_acq_rel);
      // Without a window a change is only counted.
      if (mWindow) WndAPI()->PostMessage(mWindow, mMessage, 0, 0);
    } else if (seen != 0) {
      return;
    }
  }
}

// --- drive manager ----------------------------------------------------------------------------------

TWinDriveManager::TWinDriveManager() {
  // Without an application there is neither a hook nor a watcher; the manager can still list
  // drives.
  if (TWinApplication* app = GetWinApplication()) {
    mHookOwner = app;
    app->AddMessageHooks({WM_DEVICECHANGE}, MsgHookMethod<&TWinDriveManager::WMDeviceChange>(this));
    mWatcher = New<TMountWatcher>(app->Handle(), WM_DEVICECHANGE);
    if (!mWatcher->Open()) {
      DebugTrace("TWinDriveManager: the mount table cannot be watched");
      // The manager works on without a watcher, and the hook still reacts to device-change
      // messages from elsewhere.
      FreeAndNil(mWatcher);
    }
  }
}

void TWinDriveManager::Dispose() {
  {
    // The shared pointer goes first, so the getter no longer hands out an object being taken down.
    // Then the hook is removed before the timer is freed, or a late message could create a new
    // timer.
    std::lock_guard<std::mutex> guard(gDriveManagerLock);
    if (gManager == this) gManager = nullptr;
  }
  if (mHookOwner) {
    HookManager()->RemoveMessageHooks(mHookOwner, {WM_DEVICECHANGE},
                                      MsgHookMethod<&TWinDriveManager::WMDeviceChange>(this));
    mHookOwner = nullptr;
  }
  FreeAndNil(mWatcher);
  FreeAndNil(mTimer);
  TDriveManager::Dispose();
}

void TWinDriveManager::WMDeviceChange(HWND, TMessage&, bool&) {
  // Others see the message too (handled stays as it is).
  if (mTimer) {
    // Switching the timer off and on again restarts its interval, so a burst of messages leads to
    // one announcement after the last of them.
    mTimer->SetEnabled(false);
  } else {
    TTimerCreator creator = GetTimerCreator();
    if (!creator) {
      // With no timer to wait on, each message is announced at once.
      Changed();
      return;
    }
    mTimer = creator();
    mTimer->SetInterval(kDebounceMs);
    mTimer->SetOnTimer([this](TObject* sender) { TimerFired(sender); });
  }
  mTimer->SetEnabled(true);
}

void TWinDriveManager::TimerFired(TObject*) {
  // The timer would fire repeatedly; turning it off makes it a single shot until the next message.
  mTimer->SetEnabled(false);
  Changed();
}

TDrives* TWinDriveManager::GetDrives() {
  TWinDrives* drives = New<TWinDrives>();
  bool rootListed = false;
  try {
    const std::vector<TMountEntry> table = ReadMountTable();
    for (size_t i = 0; i < table.size(); ++i) {
      const TMountEntry& e = table[i];
      // A mount point mounted again later is hidden by the later mount.
      bool hidden = false;
      for (size_t j = i + 1; j < table.size() && !hidden; ++j) hidden = table[j].MountPoint == e.MountPoint;
      if (hidden) continue;
      const TMountClass cls = ClassifyMount(e, IsRemovableDevice(e.Major, e.Minor));
      const std::u16string root = DriveRoot(e.MountPoint);
      TVolumeInfo info;
      switch (cls) {
        case TMountClass::None:
          break;
        case TMountClass::Floppy:
          drives->Add(New<TFloppyDrive>(root));
          break;
        case TMountClass::Network:
          drives->Add(New<TNetworkDrive>(root));
          break;
        case TMountClass::Memory:
          drives->Add(New<TMemoryDrive>(root));
          break;
        case TMountClass::Removable:
          // A removable or fixed mount whose volume cannot be read is left out of the list.
          if (DriveAPI()->GetVolumeInfo(root, info)) drives->Add(New<TRemovableDrive>(root, info));
          break;
        case TMountClass::Fixed:
          if (DriveAPI()->GetVolumeInfo(root, info)) drives->Add(New<THardDrive>(root, info));
          break;
        case TMountClass::Optical: {
          std::u16string label;
          // An optical drive is listed even when its volume cannot be read, just with an empty
          // label.
          if (DriveAPI()->GetVolumeInfo(root, info)) label = info.VolumeName;
          drives->Add(New<TCDDrive>(root, label, WideFromSys(e.Source)));
          break;
        }
      }
      // Looks at the drive just added instead of the class, so a root mount that was classed as
      // None or could not be read does not count as listed.
      if (root == u"/" && drives->Count() > 0 && drives->Items(drives->Count() - 1)->Root() == u"/") rootListed = true;
    }
    // Where the root is not in the mount table (a chroot, as packages are built and tested in) or
    // is a file system the table leaves out, it is still the drive everything else is on.
    TVolumeInfo info;
    // A root on squashfs, for example, is classed as None above and comes in here as a hard drive.
    if (!rootListed && DriveAPI()->GetVolumeInfo(u"/", info)) drives->Add(New<THardDrive>(u"/", info));
  } catch (...) {
    // The half-filled list is still owned here, so it is released before the exception goes on.
    drives->Free();
    throw;
  }
  return drives;
}

TDriveManagerGetter RegisterWinDriveManager() { return SetDriveManagerGetter(&WinDriveManagerGetter); }

}  // namespace slm
