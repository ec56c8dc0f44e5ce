#include "platform/base/PlatformDebug.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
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
  if (n <= 0) return std::string();
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace slm::platform
