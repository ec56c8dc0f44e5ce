// Start-up of the standard controls: the themed units take over the control hooks, the classic
// painters are installed and then replaced by their visual-styles forms (which draw classically
// while visual styles are off). The progress painter's visual-styles form comes only when the
// theme library loads.
#pragma once

namespace slm {

void InstallThemedControls();

}  // namespace slm
