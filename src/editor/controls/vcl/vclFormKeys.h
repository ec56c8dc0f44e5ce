// The form side of the VCL-side controls: the form's controls are known by their top-level window,
// so that the form can hand its dialog keys (Enter, Esc) round them until one takes the key, and
// tell them when its active control changed, whereupon its push buttons choose again which of them
// is the form's default. Keys the form's own frame tree leaves unhandled take the same round.
// Main thread only.
#pragma once
#include <cstdint>

#include "editor/controls/vcl/vclCustomControl.h"

namespace slm {

// A control with a window joins its form's list (in creation order); it leaves when its window goes.
void RegisterFormControl(TCustomControl* control);
void UnregisterFormControl(TCustomControl* control);

// The controls of the form that holds the window offered the key in creation order until one
// consumed it; true then.
bool SendDialogKey(HWND window, uint16_t key, TShiftState shift);
// The control of that form that holds the focus; nil when the focus lies elsewhere.
TCustomControl* ActiveFormControl(HWND window);
// Tells every control of the form which of them is active now (ActiveFormControl).
void FormFocusChanged(HWND window);

}  // namespace slm
