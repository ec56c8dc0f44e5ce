// The application's message box as a dialog of the toolkit: the text line by line above the box's
// buttons, centred on the work area of its owner's monitor, run modally; the button chosen is the
// answer. Installed as the platform's box handler. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/PlatformMessageBox.h"

namespace slm {

struct TMessageBoxButton {
  std::u16string Caption;
  int32_t Answer = 0;
};

// The buttons of the flags' button set in reading order (an unknown set gives OK).
std::vector<TMessageBoxButton> MessageBoxButtons(uint32_t flags);
// The index of the default button among them (the first for an index beyond the set).
int32_t MessageBoxDefaultIndex(uint32_t flags);
// What closing the box or Esc answers: Cancel where the box has it, OK for the OK box, else the
// default button.
int32_t MessageBoxCloseAnswer(uint32_t flags);

// Shows the box and returns the button chosen; 0 (the default button) where no window can be
// shown (no native window host).
int32_t ShowMessageBoxForm(const platform::TMessageBoxRequest& request);

// Makes ShowMessageBoxForm the platform's box handler (keeping the previous one); idempotent.
void InstallMessageBoxForms();
void FinalizeMessageBoxForms();

}  // namespace slm
