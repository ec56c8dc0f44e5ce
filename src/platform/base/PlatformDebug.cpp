/*
 * Sends diagnostic text to an installed sink or to stderr, and tells which module holds a code
 * address and which file is running. One mutex guards the sink, for replacing it as well as for
 * calling it. The module and program lookups come in two forms: an ordinary one that returns
 * strings, and one for signal handlers that works in stack buffers and the caller's memory. The
 * signal form reads /proc/self/maps piece by piece, rebuilds its lines and parses them with the
 * small text helpers here.
 */
#include "platform/base/PlatformDebug.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <mutex>

namespace slm::platform {

namespace {
std::mutex& SinkLock() {
  static std::mutex m;
  return m;
}
DebugSink& Sink() {
  static DebugSink s;
  return s;
}
}  // namespace

// The sink runs with the lock held, so it must not call OutputDebugText or SetDebugSink itself. It
// gets the text unchanged; the line end is added for stderr alone.
void OutputDebugText(const std::string& utf8) {
  std::lock_guard<std::mutex> lock(SinkLock());
  if (Sink()) {
    Sink()(utf8);
    return;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  if (utf8.empty() || utf8.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

// Waits for a running sink call to finish, so the old sink is no longer in use on return.
void SetDebugSink(DebugSink sink) {
  std::lock_guard<std::mutex> lock(SinkLock());
  Sink() = std::move(sink);
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

bool ModuleOfAddress(const void* address, std::string& fileName, uintptr_t& base) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return false;
  fileName = info.dli_fname;
  base = reinterpret_cast<uintptr_t>(info.dli_fbase);
  return true;
}

std::string ProgramFileName() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating zero, so the returned length sets the end of the string.
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

namespace {

// Copies a text into a buffer of size bytes, cut to fit and ended by a zero.
void CopyCut(char* to, size_t size, const char* from, size_t length) {
  // Without room for the zero, size - 1 would wrap to a huge length.
  if (size == 0) return;
  if (length > size - 1) length = size - 1;
  for (size_t i = 0; i < length; ++i) to[i] = from[i];
  to[length] = '\0';
}

bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

// Reads a hexadecimal number at p; moves p past it.
uintptr_t ReadHex(const char*& p) {
  uintptr_t v = 0;
  for (;; ++p) {
    const char c = *p;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) return v;
    v = v * 16 + static_cast<uintptr_t>(d);
  }
}

void SkipField(const char*& p) {
  while (*p != '\0' && *p != ' ') ++p;
  while (*p == ' ') ++p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
struct TMapsLine {
  // Path points into the parsed line and is valid until that buffer is refilled.
  uintptr_t Start = 0, End = 0, Offset = 0;
  const char* Path = "";
};

TMapsLine ParseMapsLine(const char* line) {
  TMapsLine m;
  const char* p = line;
  m.Start = ReadHex(p);
  if (*p == '-') ++p;
  m.End = ReadHex(p);
  while (*p == ' ') ++p;
  SkipField(p);  // permissions
  m.Offset = ReadHex(p);
  while (*p == ' ') ++p;
  SkipField(p);  // device
  SkipField(p);  // inode
  m.Path = p;
  return m;
}

}  // namespace

bool ModuleOfAddressInSignal(const void* address, char* fileName, size_t size, uintptr_t& base) {
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  if (wanted == 0 || size == 0) return false;
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[2048];
  // Kept across reads, since a chunk may end in the middle of a line.
  char line[640];
  size_t length = 0;
  // The first mapping of a file (offset 0) is where it was loaded: the base of what follows.
  char loadedPath[512] = "";
  uintptr_t loadedBase = 0;
  bool found = false;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !found; ++i) {
      if (chunk[i] != '\n') {
        // Characters beyond the buffer are dropped, so an overlong line loses the end of its path.
        if (length < sizeof line - 1) line[length++] = chunk[i];
        continue;
      }
      line[length] = '\0';
      length = 0;
      const TMapsLine m = ParseMapsLine(line);
      // Anonymous memory and entries such as [stack] belong to no file.
      if (m.Path[0] != '/') continue;
      // Must come before the range test, so that an address inside the first mapping also finds
      // its base.
      if (m.Offset == 0) {
        CopyCut(loadedPath, sizeof loadedPath, m.Path, std::char_traits<char>::length(m.Path));
        loadedBase = m.Start;
      }
      if (wanted < m.Start || wanted >= m.End) continue;
      // A file mapped at 0x1000 with offset 0 and at 0x5000 with offset 0x3000 gives base 0x1000
      // for both. Without a matching first mapping the offset is subtracted: 0x2000 for the
      // second.
      base = SameText(loadedPath, m.Path) ? loadedBase : m.Start - m.Offset;
      CopyCut(fileName, size, m.Path, std::char_traits<char>::length(m.Path));
      found = true;
    }
    if (found) break;
  }
  ::close(fd);
  return found;
}

bool ProgramFileNameInSignal(char* fileName, size_t size) {
  if (size == 0) return false;
  const ssize_t n = ::readlink("/proc/self/exe", fileName, size - 1);
  if (n <= 0) {
    fileName[0] = '\0';
    return false;
  }
  fileName[n] = '\0';
  return true;
}

}  // namespace slm::platform
