// Stand-in for the system's message box until windows exist: the box is written to stderr and
// answered with its default button. The control toolkit installs a real box through
// SetMessageBoxHandler, whose answer then comes back to the caller.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm::platform {

enum class TMessageBoxIcon { None, Error, Warning, Information };

// The answers, as the system numbers its buttons.
enum TMessageBoxAnswer : int32_t {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// One box: texts in UTF-8; Flags as the system's box flags give them (the button set in bits 0-3:
// 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel; the default
// button in bits 8-11: 0 the first, 1 the second, 2 the third).
struct TMessageBoxRequest {
  std::string Caption;
  std::string Text;
  TMessageBoxIcon Icon = TMessageBoxIcon::None;
  uint32_t Flags = 0;
  // The window the box belongs to (its monitor is the box's); null for none.
  HWND Owner = nullptr;
};

// Returns the button the user chose; 0 (no answer, for instance a box that cannot be shown)
// stands for the default button.
using MessageBoxHandler = std::function<int32_t(const TMessageBoxRequest& request)>;

// The answer of the box's default button (OK for flags it does not know).
int32_t DefaultMessageBoxAnswer(uint32_t flags);

// Shows text under a caption (UTF-8); modal where a handler supports it. Returns the handler's
// answer, or the default button's without a handler.
int32_t ShowMessageBox(const std::string& caption, const std::string& text, TMessageBoxIcon icon,
                       uint32_t flags = 0, HWND owner = nullptr);

// Installs a handler; returns the previous one so that it can be restored.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace slm::platform
