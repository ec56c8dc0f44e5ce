// The editor controls' units at program start, in link order: the shell icons, the dialog hooks,
// the host forms, the option props of colours and memos, the multi-timer, the task threads'
// destroyer, the command line's switch store, the draw device of host boxes and the message box
// forms. Each ends in reverse order at EndProgramUnits.
#pragma once

namespace slm {

void StartEditorControlsUnits();

}  // namespace slm
