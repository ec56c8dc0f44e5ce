// The file browser's units at program start: the editor's list look, before any list exists.
#pragma once

namespace slm {

void StartFileBrowserUnits();

}  // namespace slm
