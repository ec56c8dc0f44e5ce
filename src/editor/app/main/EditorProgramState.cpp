/*
 * Keeps one editor state; a reset assigns over it, so references stay valid.
 */
#include "editor/app/main/EditorProgramState.h"

namespace slm {

namespace {
TEditorProgramState gEditorProgramState;
}

TEditorProgramState& EditorProgramState() { return gEditorProgramState; }

void ResetEditorProgramState() { gEditorProgramState = TEditorProgramState(); }

}  // namespace slm
