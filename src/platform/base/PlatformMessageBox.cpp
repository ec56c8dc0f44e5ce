#include "platform/base/PlatformMessageBox.h"

#include <cstdio>
#include <mutex>

namespace slm::platform {

namespace {
std::mutex& BoxLock() {
  static std::mutex m;
  return m;
}
MessageBoxHandler& Handler() {
  static MessageBoxHandler h;
  return h;
}
}  // namespace

void ShowMessageBox(const std::string& caption, const std::string& text, TMessageBoxIcon icon) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(BoxLock());
    h = Handler();
  }
  if (h) {
    h(caption, text, icon);
    return;
  }
  const char* kind = icon == TMessageBoxIcon::Error ? "error" : icon == TMessageBoxIcon::Warning ? "warning" : "message";
  std::fprintf(stderr, "[%s] %s: %s\n", kind, caption.c_str(), text.c_str());
  std::fflush(stderr);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(BoxLock());
  MessageBoxHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

}  // namespace slm::platform
