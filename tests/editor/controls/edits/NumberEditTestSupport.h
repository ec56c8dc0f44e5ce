// Helpers of the number-edit tests: edit texts as 8-bit text for comparisons and messages, and a
// left press or release on one of an edit's buttons.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/edits/kvFrameEdit.h"

namespace slm::test {

// The texts here are ASCII.
inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// In the middle of button part 1 (down, or the drop-down button) or 2 (up).
inline void PressEditPart(TFrameEdit* edit, uint8_t kind, int32_t part) {
  const TRect r = edit->Layout().Parts[part].Rect;
  TRef<TMouseData> m = MakeRef<TMouseData>();
  m->Kind = kind;
  m->Button = kButtonLeft;
  m->Shift = kind == kMouseDown ? 0x10 : 0;
  m->LocalPt = TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  edit->MouseEvent(m.Get());
}

// A press and release.
inline void ClickEditPart(TFrameEdit* edit, int32_t part) {
  PressEditPart(edit, kMouseDown, part);
  PressEditPart(edit, kMouseUp, part);
}

}  // namespace slm::test
