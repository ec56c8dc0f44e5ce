#include "document/archives/ResourceUtils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/text/kvUTF8.h"

namespace slm {

void TStepItem::Dispose() {
  Steps.clear();
  TRefObject::Dispose();
}

void TStepItem::Clear() {
  Steps.clear();
  Count = 0;
  Done = 0;
}

bool CopyExeWithIcon(const std::u16string& source, const std::u16string& target, const std::u16string& iconFile) {
  const std::string from = WideToUTF8(source), to = WideToUTF8(target);
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) ok = false;
      done += w;
    }
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    std::remove(to.c_str());
    return false;
  }
  ReplaceExeIcon(target, iconFile);
  return true;
}

bool ReplaceExeIcon(const std::u16string& program, const std::u16string&) {
  // A Windows executable starts with "MZ"; everything else has no resources to rewrite.
  const std::string name = WideToUTF8(program);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[2] = {};
  ssize_t got = ::read(fd, magic, 2);
  ::close(fd);
  if (got != 2 || magic[0] != 'M' || magic[1] != 'Z') return false;
  // No Windows stub is shipped: its resource section is not rewritten, the program stays as it was.
  return false;
}

}  // namespace slm
