// Sizing of the document's dialogs in their host forms: the form is sized to its client area
// before it is first shown, when its root control does not know its size yet.
#pragma once
#include <cstdint>

namespace slm {

class TFormServices;
class TFrameControl;

// The dialog takes width x height at once (its content lays out at that size) and the host form
// gets that client size.
void SetDialogClientSize(TFrameControl* dialog, TFormServices* services, int32_t width, int32_t height);

}  // namespace slm
