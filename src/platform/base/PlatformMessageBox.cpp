/*
 * Answers message box requests through an installed handler, or by printing the box to stderr and
 * choosing its default button. The handler is shared by the process under a mutex, which is held
 * for copying or replacing it but not while it runs. A handler's answer of 0 leads to the same
 * default as having no handler.
 */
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

int32_t DefaultMessageBoxAnswer(uint32_t flags) {
  // The buttons of each box type in order; the default-button bits pick one.
  static const int32_t kButtons[6][3] = {{kAnswerOk, kAnswerOk, kAnswerOk},
                                         {kAnswerOk, kAnswerCancel, kAnswerCancel},
                                         {kAnswerAbort, kAnswerRetry, kAnswerIgnore},
                                         {kAnswerYes, kAnswerNo, kAnswerCancel},
                                         {kAnswerYes, kAnswerNo, kAnswerNo},
                                         {kAnswerRetry, kAnswerCancel, kAnswerCancel}};
  // Flags 0x104 give type 4 and default 1, so the answer is No (7). Rows with fewer than three
  // buttons repeat their last one.
  uint32_t type = flags & 0x0F;
  uint32_t def = (flags >> 8) & 0x0F;
  if (type > 5) type = 0;
  if (def > 2) def = 0;
  return kButtons[type][def];
}

int32_t ShowMessageBox(const std::string& caption, const std::string& text, TMessageBoxIcon icon, uint32_t flags,
                       HWND owner) {
  // Calling a copy outside the lock lets the handler show another box or replace itself without a
  // deadlock.
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(BoxLock());
    h = Handler();
  }
  if (h) {
    const int32_t answer = h(TMessageBoxRequest{caption, text, icon, flags, owner});
    return answer != 0 ? answer : DefaultMessageBoxAnswer(flags);
  }
  const char* kind = icon == TMessageBoxIcon::Error ? "error" : icon == TMessageBoxIcon::Warning ? "warning" : "message";
  std::fprintf(stderr, "[%s] %s: %s\n", kind, caption.c_str(), text.c_str());
  std::fflush(stderr);
  return DefaultMessageBoxAnswer(flags);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(BoxLock());
  MessageBoxHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

}  // namespace slm::platform
