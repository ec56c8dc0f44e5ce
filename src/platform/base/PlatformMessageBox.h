// Stand-in for the system's message box until windows exist: the box is written to stderr.
// The control toolkit installs a real box through SetMessageBoxHandler.
#pragma once
#include <functional>
#include <string>

namespace slm::platform {

enum class TMessageBoxIcon { None, Error, Warning, Information };

using MessageBoxHandler =
    std::function<void(const std::string& caption, const std::string& text, TMessageBoxIcon icon)>;

// Shows text under a caption (UTF-8); modal where a handler supports it.
void ShowMessageBox(const std::string& caption, const std::string& text, TMessageBoxIcon icon);

// Installs a handler; returns the previous one so that it can be restored.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace slm::platform
