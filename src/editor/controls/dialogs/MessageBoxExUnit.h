// The message box with caller-named buttons: the text beside an optional icon above a right-aligned
// row of buttons, each at least 88 x 27 scaled pixels and as wide as its caption needs.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TFormServices;

// Icon kinds: 0 none; 1 and 6 error; 2 question; 3 and 5 warning; 4 and 7 information; others none.
// Answers the index of the button pressed, or cancelIndex when the box was closed otherwise. The
// button at defaultIndex is the default (Enter) and has the focus; the one at cancelIndex is pressed
// by Esc. A cancelIndex outside the buttons makes a box that only a button closes. Without host
// forms nothing shows: cancelIndex.
int32_t MessageBoxEx(TFormServices* owner, const std::u16string& text, const std::u16string& caption,
                     const std::vector<std::u16string>& buttons, int32_t defaultIndex, int32_t cancelIndex,
                     int32_t iconKind);

}  // namespace slm
