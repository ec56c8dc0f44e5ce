// The application's message box as a dialog of the toolkit: the text line by line above the box's
// buttons, owned by the window BoxOwnerWindow picks and centred on the work area of its monitor,
// run modally; the button chosen is the answer. Installed as the platform's box handler. Main
// thread only.
#pragma once
#include <cstdint>
#include <functional>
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

// One line of text cut into the lines that show it within wrapWidth, as measure gives widths: words
// move to the next line whole, each line without the spaces at its end. A word wider than
// wrapWidth keeps a line of its own; only one wider than maxWidth is cut between characters
// (never inside a surrogate pair). An empty text gives one empty line.
std::vector<std::u16string> WrapTextLine(const std::u16string& text, int32_t wrapWidth, int32_t maxWidth,
                                         const std::function<int32_t(const std::u16string&)>& measure);

// Shows the box and returns the button chosen; 0 (the default button) where no window can be
// shown (no native window host).
int32_t ShowMessageBoxForm(const platform::TMessageBoxRequest& request);

// Makes ShowMessageBoxForm the platform's box handler (keeping the previous one); idempotent.
void InstallMessageBoxForms();
void FinalizeMessageBoxForms();

}  // namespace slm
