// Stand-in for the file services the share modes of the system it comes from gave for free: an
// exclusive lock between processes on a lock file, and the identity of a file (what a later look
// compares to tell that another process replaced it). Paths cross this layer as UTF-8.
#pragma once
#include <cstdint>
#include <string>

namespace slm::platform {

// An exclusive lock held through an open lock file (flock). Waiting takes no polling: the call
// returns when the holder lets go or ends. The path is never followed through a symbolic link.
class TExclusiveFileLock {
 public:
  TExclusiveFileLock() = default;
  TExclusiveFileLock(const TExclusiveFileLock&) = delete;
  TExclusiveFileLock& operator=(const TExclusiveFileLock&) = delete;
  ~TExclusiveFileLock() { Release(false); }

  // Creates the lock file when missing and waits for the lock. It holds only while the path still
  // names the locked file: a holder that removed it meanwhile makes this start again on the new
  // one. False with errno when the file cannot be made or opened.
  bool Acquire(const std::string& path);
  // The same without waiting: false with errno EWOULDBLOCK when another holder has it.
  bool TryAcquire(const std::string& path);
  // Lets go; with remove, the lock file is deleted first, but only while the path still names the
  // file this lock holds (it is held, so no other process can hold it).
  void Release(bool remove);
  bool Held() const { return mFd >= 0; }

 private:
  bool Lock(const std::string& path, bool wait);

  int mFd = -1;
  std::string mPath;
};

// What tells two versions of a file apart without reading it: the file itself (device, inode), its
// size and its last-write time to the nanosecond. A file replaced by a rename is a new inode.
struct TFileIdentity {
  bool Exists = false;
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t WriteSeconds = 0;
  int64_t WriteNanoseconds = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// The identity of the path itself (a symbolic link is not followed); Exists false when missing.
TFileIdentity FileIdentity(const std::string& path);
// The path names a symbolic link.
bool IsSymbolicLink(const std::string& path);

}  // namespace slm::platform
