/*
 * Moves one item into a trash folder on its own volume by a single rename, with a text record of
 * its origin beside it. MoveToTrash first normalizes the path and turns away items it cannot
 * handle, then picks the home trash or one at the top of the volume, creating folders as needed.
 * It next reserves a free name by creating the record file, writes the record, and only then
 * renames the item. Paths are handled as UTF-8 bytes inside and converted at the public functions.
 * Failures come back as text in the result.
 */
#include "foundation/desktop/winTrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "foundation/desktop/kvFileCopyUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Absolute and without "." and ".." parts, read as text: the last part is never resolved, so a
// link is trashed as the link.
std::string AbsolutePath(const std::string& path) {
  // Example: "/a/./b/../c/" becomes "/a/c". Dropping the trailing slash matters for links, because
  // lstat on "link/" would look at the target. A ".." at the root has nothing to remove and stays
  // there.
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    // The empty result is what MoveToTrash tests for, and errno still holds getcwd's reason for
    // its message.
    if (getcwd(cwd, sizeof cwd) == nullptr) return {};
    full = std::string(cwd) + "/" + full;
  }
  std::string out;
  size_t at = 0;
  while (at <= full.size()) {
    size_t next = full.find('/', at);
    if (next == std::string::npos) next = full.size();
    const std::string_view part(full.data() + at, next - at);
    if (part == "..") {
      const size_t slash = out.find_last_of('/');
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (!part.empty() && part != ".") {
      out += '/';
      out.append(part);
    }
    at = next + 1;
  }
  return out.empty() ? "/" : out;
}

// Percent-escapes everything but unreserved characters and "/", as the Path key wants.
std::string EscapePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: c >> 4 then stays within 0 to 15 for bytes above 127 too. A space
  // (0x20) becomes "%20", and a two-byte UTF-8 character becomes two escapes.
  for (const unsigned char c : path) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsRealFolder(const std::string& path, struct stat* st = nullptr) {
  struct stat s {};
  // lstat does not follow a link, so a link to a folder is refused. The caller's st is filled only
  // on success.
  if (lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) return false;
  if (st) *st = s;
  return true;
}

// A folder of ours (made with mode 0700 when missing): a real folder, no link, owned by us.
bool EnsureOwnFolder(const std::string& path) {
  // Creating first and checking afterwards covers both a new folder and one that was already
  // there; an existing folder keeps its mode.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat s {};
  return IsRealFolder(path, &s) && s.st_uid == getuid();
}

bool EnsureTrash(const std::string& trash) {
  // The order counts: mkdir makes a single level, so the trash itself must exist before its two
  // subfolders.
  return EnsureOwnFolder(trash) && EnsureOwnFolder(trash + "/files") && EnsureOwnFolder(trash + "/info");
}

bool EnsureFolderTree(const std::string& path) {
  if (IsRealFolder(path)) return true;
  if (path.empty() || path == "/") return false;
  if (!EnsureFolderTree(Parent(path))) return false;
  // EEXIST means that something has this name already, perhaps made by another process since the
  // first check, so its type is checked again.
  return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsRealFolder(path));
}

// The topmost folder above the path on the same volume.
std::string TopFolderOf(const std::string& path, dev_t device) {
  // Expects the item's folder to be on the given device, which MoveToTrash checks beforehand. With
  // a volume mounted at "/mnt/usb", "/mnt/usb/a/b.txt" climbs from "/mnt/usb/a" to "/mnt/usb" and
  // stops there, since "/mnt" is on another device.
  std::string top = Parent(path);
  while (top != "/") {
    const std::string up = Parent(top);
    struct stat s {};
    if (stat(up.c_str(), &s) != 0 || s.st_dev != device) break;
    top = up;
  }
  return top;
}

std::string DeletionDate() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string HomeTrashUtf8() {
  const std::u16string data = GetXdgBaseFolder(TXdgBaseDir::DataHome);
  return data.empty() ? std::string() : WideToUTF8(data) + "/Trash";
}

}  // namespace

std::u16string HomeTrashFolder() { return UTF8ToWide(HomeTrashUtf8()); }

TTrashResult MoveToTrash(const std::u16string& path) {
  TTrashResult result;
  const std::string item = AbsolutePath(WideToUTF8(path));
  struct stat st {};
  // lstat lets a link whose target is gone be trashed like any other item.
  if (item.empty() || lstat(item.c_str(), &st) != 0) {
    result.Error = ErrnoText("cannot read the item");
    return result;
  }
  // Tested by name because Parent("/") is "/" again, so the device comparison below would see no
  // difference.
  if (item == "/") {
    result.Error = "the root cannot be trashed";
    return result;
  }
  struct stat parent {};
  if (stat(Parent(item).c_str(), &parent) != 0) {
    result.Error = ErrnoText("cannot read the item's folder");
    return result;
  }
  // The root of a mounted volume reports that volume's device while the folder holding it reports
  // another.
  if (parent.st_dev != st.st_dev) {
    result.Error = "a mount point cannot be trashed";
    return result;
  }

  // The home trash when it shares the item's volume, else the volume's own.
  std::string trash;
  std::string recorded = item;
  const std::string home = HomeTrashUtf8();
  struct stat homeStat {};
  // The folders are created before stat because the device can only be read from something that
  // exists. Any failure here falls through to the volume's own trash and is not reported.
  if (!home.empty() && EnsureFolderTree(Parent(home)) && EnsureTrash(home) && stat(home.c_str(), &homeStat) == 0 &&
      homeStat.st_dev == st.st_dev) {
    trash = home;
  } else {
    const std::string top = TopFolderOf(item, st.st_dev);
    const std::string uid = std::to_string(getuid());
    // Empty for "/" so that the joins below do not start with two slashes and the substr further
    // down cuts the right length.
    const std::string base = top == "/" ? std::string() : top;
    struct stat shared {};
    // With the sticky bit, users who can all write to the shared folder still cannot rename or
    // remove each other's entries.
    if (IsRealFolder(base + "/.Trash", &shared) && (shared.st_mode & S_ISVTX) != 0 &&
        EnsureTrash(base + "/.Trash/" + uid))
      trash = base + "/.Trash/" + uid;
    else if (EnsureTrash(base + "/.Trash-" + uid))
      trash = base + "/.Trash-" + uid;
    else {
      result.Error = "no trash on the item's volume";
      return result;
    }
    // A volume trash records the path relative to the top folder: with base "/mnt/usb" (8
    // characters), "/mnt/usb/a/b.txt" is cut at 9 and gives "a/b.txt". The home trash keeps the
    // absolute path.
    recorded = item.substr(base.size() + 1);
  }
  // Covers the trash itself, anything inside it and any folder that contains it. The added slash
  // keeps a neighbour such as "Trash2" from matching "Trash".
  if (item == trash || item.compare(0, trash.size() + 1, trash + "/") == 0 ||
      trash.compare(0, item.size() + 1, item + "/") == 0) {
    result.Error = "the trash cannot be trashed";
    return result;
  }

  // Claim a name: the info file, made exclusively, reserves it for this item.
  const std::string name = BaseName(item);
  std::string infoPath;
  std::string target;
  int fd = -1;
  for (int n = 1; n < 10000 && fd < 0; ++n) {
    // The candidates for "a.txt" are "a.txt", "a.txt.2", "a.txt.3" and so on, up to 9999.
    const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
    target = trash + "/files/" + candidate;
    struct stat taken {};
    // A file can sit in the trash without a record, so a free record name alone does not prove
    // that the item's name is free.
    if (lstat(target.c_str(), &taken) == 0) continue;
    infoPath = trash + "/info/" + candidate + ".trashinfo";
    // O_EXCL makes checking and creating one step, so two processes cannot claim the same record;
    // the loser gets EEXIST and tries the next number.
    fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) {
      result.Error = ErrnoText("cannot write the trash information");
      return result;
    }
  }
  if (fd < 0) {
    result.Error = "no free name in the trash";
    return result;
  }
  const std::string info = "[Trash Info]\nPath=" + EscapePath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
  // The record is complete and flushed before the item moves, so an item does not arrive in the
  // trash without its origin.
  const bool written = WriteAll(fd, reinterpret_cast<const uint8_t*>(info.data()), info.size()) && fsync(fd) == 0;
  close(fd);
  // Never over an existing name, never by copying: the item stays put when the rename fails.
  if (!written || renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // The message is built before unlink, which could overwrite errno.
    result.Error = written ? ErrnoText("cannot move the item into the trash") : "cannot write the trash information";
    unlink(infoPath.c_str());  // our own record, never the item
    return result;
  }
  result.Ok = true;
  result.TrashedAs = UTF8ToWide(target);
  result.InfoFile = UTF8ToWide(infoPath);
  return result;
}

}  // namespace slm
