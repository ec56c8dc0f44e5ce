// A file mapped into memory for reading and writing, shared with the other processes that map it:
// the stand-in for a named mapping over a file. Paths cross this layer as UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace slm::platform {

class TMappedFile {
 public:
  TMappedFile() = default;
  ~TMappedFile() { Close(); }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  // Makes the file new (never an existing file or a link: O_EXCL, mode 0600) at that size and maps
  // all of it; the file is removed again when the object closes. False, leaving no file, otherwise.
  bool CreateNew(const std::string& path, size_t size);
  // Maps the first size bytes of an existing plain file (not through a link); false when it is
  // smaller or cannot be opened.
  bool Open(const std::string& path, size_t size);
  // Unmaps; a file this object made is removed.
  void Close();

  uint8_t* View() const { return mView; }
  size_t Size() const { return mSize; }
  const std::string& Path() const { return mPath; }

 private:
  // Maps the open file (which then belongs to the object); on failure it is closed (and removed
  // when made here).
  bool Map(int fd, size_t size, const std::string& path, bool made);

  int mFd = -1;
  uint8_t* mView = nullptr;
  size_t mSize = 0;
  std::string mPath;
  bool mMade = false;
};

}  // namespace slm::platform
