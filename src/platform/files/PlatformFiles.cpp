#include "platform/files/PlatformFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace slm::platform {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool TExclusiveFileLock::Acquire(const std::string& path) { return Lock(path, true); }

bool TExclusiveFileLock::TryAcquire(const std::string& path) { return Lock(path, false); }

bool TExclusiveFileLock::Lock(const std::string& path, bool wait) {
  Release(false);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    int r;
    do {
      r = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    // The previous holder may have deleted the file it held (and another process made a new one):
    // a lock on a file the path no longer names excludes nobody.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named)) {
      mFd = fd;
      mPath = path;
      return true;
    }
    ::close(fd);
  }
}

void TExclusiveFileLock::Release(bool remove) {
  if (mFd < 0) return;
  if (remove) {
    struct stat held {}, named {};
    if (::fstat(mFd, &held) == 0 && ::lstat(mPath.c_str(), &named) == 0 && SameFile(held, named))
      ::unlink(mPath.c_str());
  }
  // Deleted before the close: a waiter that wakes on this file sees that the path lost it.
  ::close(mFd);
  mFd = -1;
  mPath.clear();
}

TFileIdentity FileIdentity(const std::string& path) {
  TFileIdentity id;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return id;
  id.Exists = true;
  id.Device = static_cast<uint64_t>(st.st_dev);
  id.Inode = static_cast<uint64_t>(st.st_ino);
  id.Size = static_cast<int64_t>(st.st_size);
  id.WriteSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  id.WriteNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return id;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace slm::platform
