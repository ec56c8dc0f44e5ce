/*
 * A single process-wide atomic flag; the release store pairs with the acquire load, so a thread
 * that reads true also sees what was written before it was set.
 */
#include "editor/controls/forms/kvMainWindowState.h"

#include <atomic>

namespace slm {

namespace {
std::atomic<bool> gClosing{false};
}  // namespace

bool MainWindowClosing() { return gClosing.load(std::memory_order_acquire); }

void SetMainWindowClosing(bool closing) { gClosing.store(closing, std::memory_order_release); }

}  // namespace slm
