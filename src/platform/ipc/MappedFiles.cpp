/*
 * Maps a file read-write into memory and undoes it on closing: CreateNew and Open first drop what
 * the object held, then check the size and the descriptor and hand over to Map, which fills the
 * fields only once the mapping exists, so a failed call leaves the object closed.
 */
#include "platform/ipc/MappedFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace slm::platform {

bool TMappedFile::Map(int fd, size_t size, const std::string& path, bool made) {
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    if (made) unlink(path.c_str());
    close(fd);
    return false;
  }
  mFd = fd;
  mView = static_cast<uint8_t*>(view);
  mSize = size;
  mPath = path;
  mMade = made;
  return true;
}

bool TMappedFile::CreateNew(const std::string& path, size_t size) {
  Close();
  if (size == 0) return false;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A new file has no bytes, and touching a mapped page beyond a file's end raises SIGBUS, so it
  // gets its full length before Map.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    unlink(path.c_str());
    close(fd);
    return false;
  }
  return Map(fd, size, path, true);
}

bool TMappedFile::Open(const std::string& path, size_t size) {
  Close();
  if (size == 0) return false;
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Asks the descriptor, not the path, so the checks cover the very file that gets mapped.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < size) {
    close(fd);
    return false;
  }
  return Map(fd, size, path, false);
}

void TMappedFile::Close() {
  if (mView) munmap(mView, mSize);
  if (mFd >= 0) close(mFd);
  if (mMade) unlink(mPath.c_str());
  mFd = -1;
  mView = nullptr;
  mSize = 0;
  mPath.clear();
  mMade = false;
}

}  // namespace slm::platform
